/*
 * Hands a caller a table of page recipes instead of pages: pushedPageRows calls back with a tag, a
 * role and a Factory, and no page exists until the caller runs that factory with the services and
 * a parent widget. Student rows come first, then teacher rows, and no two tags are alike, so a tag
 * can name a test row. The ids and titles are literals shared between rows, such as c1 with
 * Algebra, so the data a test puts in its backend has to use the same ids if the pages are to find
 * it. pushLocation stands apart from the table and goes through the process's router by location.
 */
#pragma once

// Every page the built pages lay over another, for the tests that walk them all (leaving each,
// what each shows).
#include "app/core/routing/app_router.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/messaging/presentation/course_private_messaging_page.h"
#include "app/features/course_chat/presentation/student_course_chat_page.h"
#include "app/features/notifications/presentation/send_notifications_page.h"
#include "app/features/notifications/presentation/student_notifications_page.h"
#include "app/features/notifications/presentation/teacher_notifications_page.h"
#include "app/features/fees/presentation/teacher_financial_page.h"
#include "app/features/support/presentation/support_ticket_list.h"
#include "app/features/sections/presentation/teacher_sections_page.h"
#include "app/features/shares/presentation/student_course_shares_page.h"
#include "app/features/shares/presentation/teacher_course_posts_review_page.h"
#include "app/features/subscriptions/presentation/teacher_subscription_gate.h"
#include "app/features/assessments/presentation/question_bank_page.h"
#include "app/features/video/presentation/kyr_video_player_page.h"
#include "app/features/students/presentation/student_assignment_page.h"
#include "app/features/students/presentation/student_assignments_page.h"
#include "app/features/students/presentation/student_course_page.h"
#include "app/features/assessments/presentation/student_exam_details_page.h"
#include "app/features/assessments/presentation/student_exam_list_page.h"
#include "app/features/assessments/presentation/student_exam_page.h"
#include "app/features/students/presentation/student_financial_page.h"
#include "app/features/students/presentation/student_join_course_page.h"
#include "app/features/students/presentation/student_lesson_page.h"
#include "app/features/attendance/presentation/attendance_management_page.h"
#include "app/features/attendance/presentation/student_qr_attendance_page.h"
#include "app/features/attendance/presentation/teacher_student_presence_page.h"
#include "app/features/students/presentation/student_schedule_page.h"
#include "app/features/students/presentation/user_notes_stickers_page.h"
#include "app/features/video/presentation/teacher_video_preview_page.h"
#include "app/features/teacher_reports/presentation/teacher_withdrawal_requests_page.h"
#include "app/features/teacher_reports/presentation/teacher_reports_page.h"
#include "app/features/teacher/data/enrollment_repository.h"
#include "app/features/teacher/data/grading_repository.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "app/features/teacher/presentation/teacher_enrollment_pages.h"
#include "app/features/teacher/presentation/teacher_course_pages.h"
#include "app/features/assessments/presentation/exam_list_page.h"
#include "app/features/assessments/presentation/exam_questions_page.h"
#include "app/features/assessments/presentation/exam_results_page.h"
#include "app/features/assessments/presentation/question_editor_page.h"
#include "app/core/services/app_services.h"
#include "tests/support/app_fixture.h"

#include <QWidget>
#include <functional>

namespace testing {

// A page made in `parent`, the navigator it is shown in.
using Factory = std::function<QWidget*(AppServices&, QWidget* parent)>;

// The location is taken by value because a coroutine's parameters are copied into its frame: a
// reference could dangle once the push suspends and the caller's string is gone. The task finishes
// when the router's own push does, so a caller that wants to go on while the page is still open
// must not await it blindly.
QCoro::Task<> pushLocation(QString location) { co_await appRouter().push(location); }

// Every page the built pages lay over another, each as `add(tag, role, make)`.
inline void pushedPageRows(const std::function<void(const char*, int, const Factory&)>& add) {
  // The callback takes the role as a plain int, so the enum is cast once here, and a receiver that
  // needs a Role has to cast it back.
  const int student = int(Role::Student), teacher = int(Role::Teacher);
  // The factories in this table capture nothing and use only the services and parent passed when
  // they run, so a copy may outlive this call. The Factory passed to `add` is a temporary that
  // dies when `add` returns: a receiver that keeps it for later must store a copy, not the
  // reference.
  add("course", student, Factory([](AppServices& a, QWidget* in) { return new StudentCoursePage(a, "c1", in); }));
  add("lesson", student, Factory([](AppServices& a, QWidget* in) { return new StudentLessonPage(a, "l1", in); }));
  add("join", student, Factory([](AppServices& a, QWidget* in) { return new StudentJoinCoursePage(a, in); }));
  add("schedule", student, Factory([](AppServices& a, QWidget* in) { return new StudentSchedulePage(a, in); }));
  add("payments", student, Factory([](AppServices& a, QWidget* in) { return new StudentFinancialPage(a, in); }));
  add("notes", student, Factory([](AppServices& a, QWidget* in) { return new UserNotesStickersPage(a, in); }));
  add("qr attendance", student,
      Factory([](AppServices& a, QWidget* in) { return new StudentQrAttendancePage(a, in); }));
  add("player", student,
      Factory([](AppServices& a, QWidget* in) { return new KyrVideoPlayerPage(a, "v1", "Video", in); }));
  add("assignments", student, Factory([](AppServices& a, QWidget* in) { return new StudentAssignmentsPage(a, in); }));
  add("assignment", student,
      Factory([](AppServices& a, QWidget* in) { return new StudentAssignmentPage(a, "a1", in); }));
  add("exams", student,
      Factory([](AppServices& a, QWidget* in) { return new StudentExamListPage(a, "c1", "Algebra", in); }));
  add("course chat", student,
      Factory([](AppServices& a, QWidget* in) { return new StudentCourseChatPage(a, "c1", "Algebra", in); }));
  add("course shares", student,
      Factory([](AppServices& a, QWidget* in) { return new StudentCourseSharesPage(a, "c1", "Algebra", in); }));
  add("notifications", student,
      Factory([](AppServices& a, QWidget* in) { return new StudentNotificationsPage(a, in); }));
  add("private messages", student, Factory([](AppServices& a, QWidget* in) {
        return new CoursePrivateMessagingPage(a, "c1", "Algebra", true, in);
      }));
  add("exam details", student,
      Factory([](AppServices& a, QWidget* in) { return new StudentExamDetailsPage(a, "x1", "Algebra", in); }));
  // This page takes rows instead of an id, so the row carries its own data: exam x1, one
  // short-answer question q1 and attempt at1. The JSON is parsed anew on each run of the factory,
  // so pages made from it don't start from rows another page has held.
  add("exam", student, Factory([](AppServices& a, QWidget* in) {
        // Both duration_minutes and started_at are null, so these rows hold no numbers from which
        // an end time could be worked out. Giving them values would make the page depend on the
        // time at which the test runs.
        return new StudentExamPage(
            a, Held<ExamRow>(tx::Json::parse(R"({"id": "x1", "title": "Quiz", "duration_minutes": null})")),
            HeldRows<QuestionRow>(tx::JsonList{
                tx::Json::parse(R"({"id": "q1", "question_text": "2+2?", "question_type": "short_answer"})")}),
            Held<AttemptRow>(tx::Json::parse(R"({"id": "at1", "started_at": null})")), in);
      }));
  add("video library", teacher,
      Factory([](AppServices& a, QWidget* in) { return new TeacherVideoPreviewPage(a, in); }));
  // The same page class appears in two rows. Here both optional arguments are empty, so the page
  // is made without a course; the next row passes c1 and Algebra. Keep both, as each covers a
  // different way of making the page.
  add("enrollment requests", teacher, Factory([](AppServices& a, QWidget* in) {
        return new TeacherEnrollmentRequestsPage(a, a.get<EnrollmentRepository>(), std::nullopt, std::nullopt, in);
      }));
  add("course enrollment requests", teacher, Factory([](AppServices& a, QWidget* in) {
        return new TeacherEnrollmentRequestsPage(a, a.get<EnrollmentRepository>(), QStringLiteral("c1"),
                                                 QStringLiteral("Algebra"), in);
      }));
  add("course students", teacher, Factory([](AppServices& a, QWidget* in) {
        // The repository is looked up inside the lambda, so it comes from the services the factory
        // is run with, and building the table itself touches no services. The empty braces pass a
        // default-made third argument.
        return new TeacherCourseStudentsPage(a, a.get<EnrollmentRepository>(), {}, QStringLiteral("c1"),
                                             QStringLiteral("Algebra"), in);
      }));
  add("teacher course", teacher, Factory([](AppServices& a, QWidget* in) {
        return new TeacherCoursePage(a, a.get<TeacherRepository>(), "c1", "Algebra", in);
      }));
  add("teacher lesson", teacher, Factory([](AppServices& a, QWidget* in) {
        return new TeacherLessonPage(a, a.get<TeacherRepository>(), "l1", "Lesson 1", in);
      }));
  add("homework overview", teacher, Factory([](AppServices& a, QWidget* in) {
        return new TeacherHomeworkOverviewPage(a, a.get<TeacherRepository>(), in);
      }));
  add("submissions", teacher, Factory([](AppServices& a, QWidget* in) {
        // The row holds only an id and a max_score of 10. A page change that reads another field
        // of the assignment will find it absent here, so add it to this JSON if the page comes to
        // need it.
        return new TeacherAssignmentSubmissionsPage(a, a.get<GradingRepository>(),
                                                    Held<TeacherAssignmentRow>(tx::Json::parse(R"({"id": "a1", "max_score": 10})")), in);
      }));
  add("teacher exams", teacher,
      Factory([](AppServices& a, QWidget* in) { return new ExamListPage(a, "c1", "Algebra", in); }));
  add("question bank", teacher,
      Factory([](AppServices& a, QWidget* in) { return new QuestionBankPage(a, "c1", "Algebra", in); }));
  // The stand-ins the teacher home opens until their pages are built.
  const QList<std::pair<const char*, Factory>> teacherPages = {
      {"send notifications",
       [](AppServices& a, QWidget* in) -> QWidget* { return new SendNotificationsPage(a, false, in); }},
      {"teacher notifications",
       [](AppServices& a, QWidget* in) -> QWidget* { return new TeacherNotificationsPage(a, in); }},
      {"student presence",
       [](AppServices& a, QWidget* in) -> QWidget* { return new TeacherStudentPresencePage(a, in); }},
      {"attendance", [](AppServices& a, QWidget* in) -> QWidget* { return new AttendanceManagementPage(a, in); }},
      {"withdrawals", [](AppServices& a, QWidget* in) -> QWidget* { return new TeacherWithdrawalRequestsPage(a, in); }},
      {"posts review", [](AppServices& a, QWidget* in) -> QWidget* { return new TeacherCoursePostsReviewPage(a, in); }},
      {"sections", [](AppServices& a, QWidget* in) -> QWidget* { return new TeacherSectionsPage(a, in); }},
      {"teacher finance", [](AppServices& a, QWidget* in) -> QWidget* { return new TeacherFinancialPage(a, in); }},
      {"reports in the gate",
       [](AppServices& a, QWidget* in) -> QWidget* {
         // The gate gets a builder instead of a finished page, and the reports page is parented to
         // the widget the gate passes as `into`, not to `in`. The builder holds the services by
         // reference and may be called after this factory has returned, so the services must
         // outlive the gate.
         return new TeacherSubscriptionGate(
             a, [&a](QWidget* into) { return new TeacherReportsPage(a, into); }, in);
       }},
      {"support", [](AppServices& a, QWidget* in) -> QWidget* { return new TeacherSupportPage(a, in); }},
  };
  // The tags point to string literals, which last for the whole program, but `make` refers into
  // the local list and is gone when this function returns. A receiver has to copy the factory here
  // too. Each entry of the list is added with the teacher role, so a student page doesn't belong
  // in it.
  for (const auto& [tag, make] : teacherPages) add(tag, teacher, make);
  // Four strings stand side by side: the exam's id and title, then the course's. Swapping the
  // pairs would still compile, so check the order against the constructor when changing it.
  add("exam questions", teacher,
      Factory([](AppServices& a, QWidget* in) { return new ExamQuestionsPage(a, "x1", "Quiz", "c1", "Algebra", in); }));
  add("exam results", teacher,
      Factory([](AppServices& a, QWidget* in) { return new ExamResultsPage(a, "x1", "Quiz", in); }));
  // The optional argument is empty, so the editor is given nothing but the course to start from.
  add("question editor", teacher, Factory([](AppServices& a, QWidget* in) {
        return new QuestionEditorPage(a, "c1", "Algebra", std::nullopt, in);
      }));
}

}  // namespace testing

// Lets a Factory be stored in a QVariant, which QtTest data columns need. The macro has to stand
// outside the namespace, and it specialises a template for the underlying std::function type, so
// declaring another alias of the same signature in one translation unit would be a redefinition.
Q_DECLARE_METATYPE(testing::Factory)
