// How long the course students page takes to open on a course with 10,000 enrollments, against
// the least work for the same job.
//
//   course_students_open_vs_read: from making the page to the page showing its summary and the
//     first rows of its table (the read over loopback HTTP, decoding, the teacher check, the
//     summary, the filter and the first paint) against the floor (bench::readFloor: the same read
//     sent over the same transport and decoded as the page decodes it, into row texts on the same
//     pool threads). The local server answers the read from memory: the query work a hosted backend does
//     on its own machines would otherwise run on the client's thread here.
// Each figure is the median of interleaved repetitions; the ratio is the median of the
// repetitions' own page / floor. The goal is at most 2.
//
//   course_students_100k: on 100,000 enrollments, the longest stretch the UI thread did not run a
//     5 ms timer while the page opens, while a search, a filter chip and clearing them are worked
//     out, and the process's peak resident memory over the opening and all that follows (less what it held before),
//     against the reply's size. Goals: each gap at most 100 ms, memory at most 4 x the reply.

#include "app/features/teacher/data/enrollment_repository.h"
#include "app/features/teacher/presentation/course_students_page.h"
#include "app/features/teacher/presentation/teacher_enrollment_pages.h"
#include "bench/bench_gauges.h"

#include <QPushButton>
#include <QToolButton>
#include "app/core/widgets/filter_chips.h"
#include "app/core/widgets/search_field.h"

#include "localbackend/database.h"
#include "platform/backend/backend_client.h"

namespace {

constexpr int kRows = 10000;
constexpr int kBigRows = 100000;
constexpr int kStudents = 250;

// The read the page makes.
const QString kColumns = QStringLiteral(
    "id, course_id, student_id, status, start_date, end_date, fee, paid, notes, created_at, "
    "course:courses(id, title, grade, teacher_id), "
    "student:students(id, student_number, grade, school_name, profile:profiles(id, full_name, phone, avatar_url))");

void seed(lb::Database& db, int rows) {
  db.insert("courses", tx::Json{{"id", "c1"}, {"title", "الجبر"}, {"grade", "10"}, {"teacher_id", "t-me"}});
  for (int s = 0; s < kStudents; ++s) {
    const std::string id = QStringLiteral("5f0c1a2e-0000-4000-8000-%1").arg(s, 12, 10, QLatin1Char('0')).toStdString();
    db.insert("profiles", tx::Json{{"id", id},
                                   {"full_name", "طالب رقم " + std::to_string(s)},
                                   {"phone", "+97059" + std::to_string(1000000 + s)},
                                   {"avatar_url", nullptr}});
    db.insert("students", tx::Json{{"id", id},
                                   {"student_number", "S-" + std::to_string(s)},
                                   {"grade", std::to_string(9 + s % 4)},
                                   {"school_name", "مدرسة " + std::to_string(s % 9)}});
  }
  for (int i = 0; i < rows; ++i) {
    const std::string student =
        QStringLiteral("5f0c1a2e-0000-4000-8000-%1").arg(i % kStudents, 12, 10, QLatin1Char('0')).toStdString();
    db.insert(
        "enrollments",
        tx::Json{
            {"id", QStringLiteral("9a1b2c3d-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString()},
            {"course_id", "c1"},
            {"student_id", student},
            {"status", i % 7 == 0 ? "pending" : "active"},
            {"start_date", "2024-09-01"},
            {"end_date", nullptr},
            {"fee", 250.5 + i % 3},
            {"paid", i % 5 * 50},
            {"notes", i % 3 == 0 ? tx::Json("دفعة أولى مستلمة") : tx::Json()},
            {"created_at",
             QStringLiteral("2024-09-01T08:%1:00.123456+00:00").arg(i % 60, 2, 10, QLatin1Char('0')).toStdString()}});
  }
}

tx::HttpRequest studentsRead(tx::BackendClient& client) {
  return client.from("enrollments")
      .select(kColumns)
      .neq("status", "cancelled")
      .eq("course_id", "c1")
      .order("created_at", tx::Order::Descending)
      .request();
}

void ratioAtTenThousand() {
  bench::PageFixture fx;
  seed(fx.backend.db(), kRows);
  fx.signInAs(testing::Role::Teacher, QStringLiteral("t-me"));
  auto repository = fx.services->get<EnrollmentRepository>();
  const QByteArray body = bench::savedReply(fx, studentsRead(*fx.client), kRows);
  bench::answerFromMemory(fx.backend, {{QStringLiteral("/enrollments"), &body}});

  bench::Window window;
  const auto openPage = [&] {
    QElapsedTimer t;
    t.start();
    auto* page = new TeacherCourseStudentsPage(*fx.services, repository, {}, QStringLiteral("c1"),
                                               QStringLiteral("الجبر"), &window.widget);
    window.layout->addWidget(page);
    CourseStudentsScreen* screen = page->screen();
    bench::waitUntil([&] { return !screen->isLoading() && !screen->isFiltering(); });
    if (screen->shownCount() != kRows) std::abort();
    window.paint();
    const double ms = bench::msSince(t);
    delete page;
    QCoreApplication::processEvents();
    return ms;
  };
  const auto decode = bench::readFloor(fx, {{studentsRead(*fx.client)}}, kRows);

  const bench::Medians m = bench::interleaved(bench::kShortRunRepetitions, openPage, decode);
  bench::printRatio("course_students_open_vs_read", "open", m, kRows, "enrollments", body.size());
}

void atOneHundredThousand() {
  bench::PageFixture fx;
  seed(fx.backend.db(), kBigRows);
  fx.signInAs(testing::Role::Teacher, QStringLiteral("t-me"));
  auto repository = fx.services->get<EnrollmentRepository>();
  const QByteArray body = bench::savedReply(fx, studentsRead(*fx.client), kBigRows);
  bench::answerFromMemory(fx.backend, {{QStringLiteral("/enrollments"), &body}});
  bench::Window window;

  TeacherCourseStudentsPage* page = nullptr;
  CourseStudentsScreen* screen = nullptr;
  const auto settled = [&] { return screen && !screen->isLoading() && !screen->isFiltering(); };
  const bench::Opening open = bench::measureOpening(
      [&] {
        page = new TeacherCourseStudentsPage(*fx.services, repository, {}, QStringLiteral("c1"),
                                             QStringLiteral("الجبر"), &window.widget);
        window.layout->addWidget(page);
        screen = page->screen();
      },
      settled);
  if (screen->shownCount() != kBigRows) std::abort();
  auto* search = screen->findChild<SearchField*>(QStringLiteral("studentSearch"));
  auto* chips = screen->findChild<FilterChips*>(QStringLiteral("filterChips"));
  const double searching = bench::longestGap([&] { bench::typeSearch(search, QStringLiteral("رقم 12")); }, settled);
  const double filtering = bench::longestGap([&] { chips->chip(QStringLiteral("paid"))->click(); }, settled);
  const double clearing = bench::longestGap(
      [&] {
        chips->chip(QStringLiteral("all"))->click();
        bench::typeSearch(search, QString());
      },
      settled);
  if (screen->shownCount() != kBigRows) std::abort();
  // A reload lets go of the rows it replaces.
  auto* refresh = screen->findChild<QToolButton*>(QStringLiteral("refreshButton"));
  const int loadsBefore = screen->loadCount();
  const double reloading =
      bench::longestGap([&] { refresh->click(); }, [&] { return screen->loadCount() > loadsBefore && settled(); });
  if (screen->shownCount() != kBigRows) std::abort();
  // The peak is read before the read alone: that read is the bench's own gauge, and its reply
  // would otherwise count against the page (as the teacher students bench already reads it).
  const qint64 growth = open.growth();
  const double transport = bench::transportGap(fx, studentsRead(*fx.client));
  bench::printBigList("course_students", kBigRows, body.size(), growth,
                      {{"open", open.gap},
                       {"search", searching},
                       {"filter", filtering},
                       {"clear", clearing},
                       {"reload", reloading},
                       {"read_alone", transport}});
  delete page;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bench::setUpApplication();
  ratioAtTenThousand();
  atOneHundredThousand();
  return 0;
}
