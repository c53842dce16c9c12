// How the teacher's students page copes with 5,000 and 100,000 enrollments.
//
//   teacher_students_open_vs_decode_<n>: from making the page to the page showing every enrollment,
//     painted: the two reads over loopback HTTP (answered from memory: the query work a hosted
//     backend does on its own machines would otherwise run on this thread), decoding, the course
//     check, the list and the first paint; against tx::decodeRows on the same bytes. The ratio is
//     open / decode; the goal is at most 2.
//   teacher_students_gap_<n>: the longest stretch the UI thread could not run a 5 ms timer while
//     the page opened, and while a search typed into it was answered and painted and then cleared.
//     The goal is at most 100 ms.
//   teacher_students_memory_100000: the growth of the process's peak resident size over one
//     opening and search, against the reply's size. The goal is at most 4.
// Each open figure is the median of interleaved repetitions.

#include "app/core/widgets/search_field.h"
#include "app/features/teacher/presentation/teacher_students_page.h"
#include "bench/bench_harness.h"
#include "bench/list_bench_probes.h"

#include <QApplication>
#include <cstdio>

namespace {

const QString kCourseId = QStringLiteral("c1");

QByteArray coursesBody() {
  tx::Json rows = tx::Json::array();
  rows.push_back(tx::Json{{"id", "c1"}, {"title", "الجبر"}, {"description", nullptr}, {"grade", "10"},
                          {"cover_url", nullptr}, {"duration_days", 90}, {"is_published", true},
                          {"created_at", "2024-09-01T08:00:00+00:00"}, {"subject", nullptr}});
  return QByteArray::fromStdString(rows.dump());
}

QByteArray enrollmentsBody(int count) {
  tx::Json rows = tx::Json::array();
  for (int i = 0; i < count; ++i) {
    const std::string student = QStringLiteral("5f0c1a2e-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString();
    rows.push_back(tx::Json{
        {"id", QStringLiteral("9a1b2c3d-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString()},
        {"course_id", "c1"},
        {"student_id", student},
        {"status", i % 7 == 0 ? "pending" : "active"},
        {"start_date", "2024-09-01"},
        {"end_date", nullptr},
        {"fee", 250.5 + i % 3},
        {"paid", i % 5 * 50},
        {"notes", nullptr},
        {"created_at", "2024-09-01T08:00:00.123456+00:00"},
        {"course", {{"id", "c1"}, {"title", "الجبر"}, {"grade", "10"}, {"teacher_id", "t-me"}}},
        {"student",
         {{"id", student},
          {"student_number", "S-" + std::to_string(i)},
          {"grade", std::to_string(9 + i % 4)},
          {"school_name", "مدرسة " + std::to_string(i % 9)},
          {"profile",
           {{"id", student}, {"full_name", "طالب رقم " + std::to_string(i)}, {"phone", "+97059" + std::to_string(1000000 + i)},
            {"avatar_url", nullptr}}}}}});
  }
  return QByteArray::fromStdString(rows.dump());
}

void run(testing::AppFixture& fx, bench::Window& window, int count) {
  const QByteArray courses = coursesBody();
  const QByteArray enrollments = enrollmentsBody(count);
  bench::answerFromMemory(fx.backend, {{QStringLiteral("/enrollments"), &enrollments}, {QStringLiteral("/courses"), &courses}});

  const auto open = [&] {
    auto* page = new TeacherStudentsPage(*fx.services);
    window.layout->addWidget(page);
    bench::waitUntil([&] { return page->loadCount() > 0 && !page->isLoading() && !page->isSearching(); });
    if (page->shownCount() != count) std::abort();
    window.paint();
    return page;
  };
  const auto timedOpen = [&] {
    QElapsedTimer t;
    t.start();
    TeacherStudentsPage* page = open();
    const double ms = bench::msSince(t);
    delete page;
    QCoreApplication::processEvents();
    return ms;
  };
  const bench::Medians m = bench::interleaved(count > 10000 ? 3 : 7, timedOpen, bench::decodeTimer({&enrollments}, count));
  std::printf("teacher_students_open_vs_decode_%d ratio=%.2f (open %.2f ms, decodeRows %.2f ms, %lld bytes; goal <= 2)\n",
              count, m.ratio(), m.page, m.baseline, static_cast<long long>(enrollments.size()));

  bench::resetPeakMemory();
  const qint64 before = bench::statusKb("VmRSS");
  bench::GapProbe probe;
  probe.start();
  TeacherStudentsPage* page = open();
  const double openGap = probe.stop();
  auto* field = page->findChild<SearchField*>(QStringLiteral("studentSearch"));
  probe.start();
  for (const QString& query : {QStringLiteral("رقم 77"), QString()}) {
    field->setText(query);
    field->flush();
    bench::waitUntil([&] { return !page->isSearching(); });
    window.paint();
  }
  const double searchGap = probe.stop();
  const qint64 peak = bench::statusKb("VmHWM");
  delete page;
  QCoreApplication::processEvents();
  std::printf("teacher_students_gap_%d open=%.1f ms search=%.1f ms (goal <= 100)\n", count, openGap, searchGap);
  if (count >= 100000)
    std::printf("teacher_students_memory_%d ratio=%.2f (peak growth %lld kB, reply %lld kB; goal <= 4)\n", count,
                double(peak - before) * 1024.0 / double(enrollments.size()), static_cast<long long>(peak - before),
                static_cast<long long>(enrollments.size() / 1024));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bench::setUpApplication();
  testing::AppFixture fx;
  fx.signInAs(testing::Role::Teacher, QStringLiteral("t-me"));
  bench::Window window;
  run(fx, window, 5000);
  run(fx, window, 100000);
  return 0;
}
