// The report centre's workbook of a course with 100,000 attendance rows, made by the page's
// export, against the least work for the same bytes.
//
//   teacher_reports_100k_xlsx_vs_writer: from clicking "Excel" on the page (the report already
//     shown, every section ticked) to the save dialog being handed the workbook's bytes, against
//     the workbook writer called straight on the same report, filter and sections on one of the
//     pool's threads, as the page's export runs, with nothing else running (bench::onThePool).
//     The window must stay free while the page makes it: the longest stretch the UI thread did
//     not run a 5 ms timer is printed beside it (goal at most 100 ms).
//     Five runs each, taking turns; the ratio is the median of the turns' own ratios
//     (bench::takeTurns).

#include "app/features/teacher_reports/data/report_exports.h"
#include "app/features/teacher_reports/presentation/teacher_reports_page.h"
#include "bench/bench_gauges.h"
#include "tests/support/recording_output.h"

#include "localbackend/database.h"

namespace {

constexpr int kRows = 100000;
constexpr int kStudents = 1000;

QString uuid(int group, int n) {
  return QStringLiteral("%1-0000-4000-8000-%2").arg(group, 8, 10, QLatin1Char('0')).arg(n, 12, 10, QLatin1Char('0'));
}

void seed(lb::Database& db) {
  const std::string course = uuid(4, 0).toStdString();
  db.insert("courses", tx::Json{{"id", course}, {"title", "الجبر"}, {"grade", "10"}, {"teacher_id", "t-me"}});
  for (int s = 0; s < kStudents; ++s) {
    const std::string id = uuid(1, s).toStdString();
    db.insert("profiles", tx::Json{{"id", id}, {"full_name", "طالب رقم " + std::to_string(s)}});
    db.insert(
        "students",
        tx::Json{{"id", id}, {"student_number", "S-" + std::to_string(s)}, {"grade", "10"}, {"school_name", nullptr}});
    db.insert("enrollments", tx::Json{{"id", uuid(2, s).toStdString()},
                                      {"course_id", course},
                                      {"student_id", id},
                                      {"status", "active"},
                                      {"fee", 150},
                                      {"paid", 0},
                                      {"start_date", nullptr},
                                      {"end_date", nullptr},
                                      {"notes", nullptr},
                                      {"created_at", "2026-01-01T08:00:00+00:00"}});
  }
  // One row of another course in each table the report reads, so that the local backend knows
  // their columns; none of them is in this course's report.
  const std::string other = uuid(4, 1).toStdString();
  db.insert("exams", tx::Json{{"id", uuid(5, 0).toStdString()},
                              {"course_id", other},
                              {"title", "x"},
                              {"created_at", nullptr},
                              {"max_attempts", 1},
                              {"is_published", true}});
  db.insert("exam_attempts", tx::Json{{"id", uuid(6, 0).toStdString()},
                                      {"exam_id", uuid(5, 0).toStdString()},
                                      {"student_id", nullptr},
                                      {"started_at", nullptr},
                                      {"submitted_at", nullptr},
                                      {"score", 0},
                                      {"max_score", 0},
                                      {"result_published", false}});
  db.insert("assignments", tx::Json{{"id", uuid(7, 0).toStdString()},
                                    {"course_id", other},
                                    {"lesson_id", nullptr},
                                    {"title", "x"},
                                    {"due_at", nullptr},
                                    {"max_score", 10},
                                    {"created_at", nullptr}});
  db.insert("assignment_submissions", tx::Json{{"id", uuid(8, 0).toStdString()},
                                               {"assignment_id", uuid(7, 0).toStdString()},
                                               {"student_id", nullptr},
                                               {"score", nullptr},
                                               {"teacher_feedback", nullptr},
                                               {"submitted_at", nullptr},
                                               {"graded_at", nullptr}});
  db.insert("enrollment_monthly_fees", tx::Json{{"id", uuid(9, 0).toStdString()},
                                                {"enrollment_id", uuid(9, 1).toStdString()},
                                                {"fee_month", "2026-01-01"},
                                                {"amount", 1},
                                                {"paid", 0},
                                                {"due_date", nullptr},
                                                {"status", "unpaid"},
                                                {"notes", nullptr},
                                                {"created_at", nullptr}});
  db.insert("enrollment_payments", tx::Json{{"id", uuid(10, 0).toStdString()},
                                            {"monthly_fee_id", uuid(9, 0).toStdString()},
                                            {"amount", 1},
                                            {"payment_date", "2026-01-01"},
                                            {"payment_method", "cash"},
                                            {"reference_number", nullptr},
                                            {"receipt_number", nullptr},
                                            {"notes", nullptr},
                                            {"created_at", nullptr}});
  const char* statuses[] = {"present", "absent", "late", "excused"};
  for (int i = 0; i < kRows; ++i)
    db.insert("attendance", tx::Json{{"id", uuid(3, i).toStdString()},
                                     {"course_id", course},
                                     {"student_id", uuid(1, i % kStudents).toStdString()},
                                     {"attendance_date",
                                      QDate(2026, 1, 1).addDays(i / kStudents).toString(Qt::ISODate).toStdString()},
                                     {"status", statuses[i % 4]},
                                     {"method", "manual"},
                                     {"notes", nullptr},
                                     {"session_id", nullptr},
                                     {"recorded_at", "2026-01-01T08:00:00+00:00"}});
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bench::setUpApplication();
  bench::PageFixture fx;
  seed(fx.backend.db());
  fx.signInAs(testing::Role::Teacher, QStringLiteral("t-me"));
  auto output = std::make_shared<testing::RecordingOutput>();
  fx.services->setDocumentOutput(output);
  bench::Window window;

  auto* page = new TeacherReportsPage(*fx.services, &window.widget);
  window.layout->addWidget(page);
  bench::waitUntil([&] { return page->loadsFinished() >= 2 && !page->isLoading(); });
  if (page->report().value(QStringLiteral("attendance")).size() != kRows) {
    std::fprintf(stderr, "unexpected report: courses %lld, keys %s, attendance %lld\n",
                 static_cast<long long>(page->courses().size()), qPrintable(page->report().keys().join(',')),
                 static_cast<long long>(page->report().value(QStringLiteral("attendance")).size()));
    return 1;
  }
  window.paint();

  QByteArray direct;
  const bench::ExportTurns turns = bench::takeTurns(
      [&] {
        bench::onThePool(
            [&] { direct = reportexports::workbook(page->report(), page->filter(), page->tickedSections()).encode(); });
      },
      [&] {
        const int saves = output->saves;
        return bench::longestGap([&] { page->exportExcel(); },
                                 [&] { return output->saves == saves + 1 && !page->isExporting(); });
      });
  if (output->saved.isEmpty() || direct.isEmpty()) {
    std::fprintf(stderr, "no workbook\n");
    return 1;
  }
  std::printf(
      "teacher_reports_100k_xlsx_vs_writer ratio=%.2f (page %.0f ms, writer alone %.0f ms, %lld bytes; longest "
      "UI gap %.1f ms, goal <= 100; ratio goal <= 1.2)\n",
      turns.ratio, turns.page.ms, turns.writer.ms, static_cast<long long>(direct.size()), turns.page.gap);
  delete page;
  return 0;
}
