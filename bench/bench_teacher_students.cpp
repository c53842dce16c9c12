// How the teacher's students page copes with 5,000, 10,000 and 100,000 enrollments.
//
//   teacher_students_open_vs_read_<n>: from making the page to the page showing every enrollment,
//     painted: the two reads over loopback HTTP (answered from memory: the query work a hosted
//     backend does on its own machines would otherwise run on this thread), decoding, the course
//     check, the list and the first paint; against the floor (bench::readFloor: the courses read,
//     then the enrollments read, sent over the same transport and decoded as the page decodes
//     them, into row texts on the same pool threads). The ratio is the median of the repetitions'
//     own open / floor; the goal is at most 2.
//   teacher_students_100k (and teacher_students_gap_5000): the longest stretch the UI thread could
//     not run a 5 ms timer while the page opened, while a search typed into it was answered, while
//     it was cleared and while a status filter read the enrollments again; at 100,000 also the
//     growth of the process's peak resident size over all of it (the reply's bytes made before),
//     against the reply's size, measured first in the process. Goals: each gap at most 100 ms,
//     memory at most 4 x the reply. Beside them, read_alone: the read sent alone, the part of a
//     gap that is the bench's own server and transport on this thread. The page has no sort.
// Each open figure is the median of interleaved repetitions: bench::kShortRunRepetitions up to
// 10,000 enrollments, 3 at 100,000.

#include "app/core/widgets/search_field.h"
#include "app/features/teacher/presentation/teacher_students_page.h"
#include "bench/bench_harness.h"
#include "bench/bench_gauges.h"

#include <QApplication>
#include <QComboBox>
#include <cstdio>

namespace {

const QString kCourseId = QStringLiteral("c1");

QByteArray coursesBody() {
  tx::Json rows = tx::Json::array();
  rows.push_back(tx::Json{{"id", "c1"},
                          {"title", "الجبر"},
                          {"description", nullptr},
                          {"grade", "10"},
                          {"cover_url", nullptr},
                          {"duration_days", 90},
                          {"is_published", true},
                          {"created_at", "2024-09-01T08:00:00+00:00"},
                          {"subject", nullptr}});
  return QByteArray::fromStdString(rows.dump());
}

// Written as text: a document built first would leave its freed memory with the allocator, and
// the memory measured after would reuse it unseen.
QByteArray enrollmentsBody(int count) {
  QByteArray body = "[";
  for (int i = 0; i < count; ++i) {
    if (i) body += ',';
    const QString student = QStringLiteral("5f0c1a2e-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    body += QStringLiteral(R"({"id":"9a1b2c3d-0000-4000-8000-%1","course_id":"c1","student_id":"%2","status":"%3",)"
                           R"("start_date":"2024-09-01","end_date":null,"fee":%4,"paid":%5,"notes":null,)"
                           R"("created_at":"2024-09-01T08:00:00.123456+00:00",)"
                           R"("course":{"id":"c1","title":"الجبر","grade":"10","teacher_id":"t-me"},)"
                           R"("student":{"id":"%2","student_number":"S-%6","grade":"%7","school_name":"مدرسة %8",)"
                           R"("profile":{"id":"%2","full_name":"طالب رقم %6","phone":"+97059%9","avatar_url":null}}})")
                .arg(i, 12, 10, QLatin1Char('0'))
                .arg(student, i % 7 == 0 ? QStringLiteral("pending") : QStringLiteral("active"))
                .arg(250.5 + i % 3, 0, 'f', 1)
                .arg(i % 5 * 50)
                .arg(i)
                .arg(9 + i % 4)
                .arg(i % 9)
                .arg(1000000 + i)
                .toUtf8();
  }
  return body + ']';
}

struct Bodies {
  QByteArray courses = coursesBody();
  QByteArray enrollments;
};

TeacherStudentsPage* openPage(testing::AppFixture& fx, bench::Window& window, int count) {
  auto* page = new TeacherStudentsPage(*fx.services, &window.widget);
  window.layout->addWidget(page);
  bench::waitUntil([&] { return page->loadCount() > 0 && !page->isLoading() && !page->isSearching(); });
  if (page->shownCount() != count) std::abort();
  window.paint();
  return page;
}

void serve(testing::AppFixture& fx, const Bodies& bodies) {
  bench::answerFromMemory(fx.backend, {{QStringLiteral("/enrollments"), &bodies.enrollments},
                                       {QStringLiteral("/courses"), &bodies.courses}});
}

void ratio(testing::AppFixture& fx, bench::Window& window, int count) {
  Bodies bodies;
  bodies.enrollments = enrollmentsBody(count);
  serve(fx, bodies);
  const auto timedOpen = [&] {
    QElapsedTimer t;
    t.start();
    TeacherStudentsPage* page = openPage(fx, window, count);
    const double ms = bench::msSince(t);
    delete page;
    QCoreApplication::processEvents();
    return ms;
  };
  const bench::Medians m = bench::interleaved(count > 10000 ? 3 : bench::kShortRunRepetitions, timedOpen,
                                              bench::readFloor(fx,
                                                               {{fx.client->from("courses").select("*").request()},
                                                                {fx.client->from("enrollments").select("*").request()}},
                                                               count));
  std::printf(
      "teacher_students_open_vs_read_%d ratio=%.2f (open %.2f ms, fetch and pool decode %.2f ms, %lld bytes; goal <= "
      "2)\n",
      count, m.ratio(), m.page, m.baseline, static_cast<long long>(bodies.enrollments.size()));
}

// The gaps, and the peak memory when `memory` (run first in the process, before freed memory of
// other runs is held by the allocator). The filter is the status chosen, which reads the
// enrollments again: the saved reply answers every read, so it brings back every row, the
// heaviest a filter can be.
void gapAndMemory(testing::AppFixture& fx, bench::Window& window, int count, bool memory) {
  Bodies bodies;
  bodies.enrollments = enrollmentsBody(count);
  serve(fx, bodies);
  const qint64 before = bench::restartPeak();
  bench::GapMeter probe;
  probe.start();
  TeacherStudentsPage* page = openPage(fx, window, count);
  const double openGap = probe.stop();
  auto* field = page->findChild<SearchField*>(QStringLiteral("studentSearch"));
  const auto searched = [&] { return !page->isSearching(); };
  const double searchGap = bench::longestGap([&] { bench::typeSearch(field, QStringLiteral("رقم 77")); }, searched);
  window.paint();
  const double clearGap = bench::longestGap([&] { bench::typeSearch(field, QString()); }, searched);
  window.paint();
  auto* status = page->findChild<QComboBox*>(QStringLiteral("statusFilter"));
  const int loads = page->loadCount();
  const double filterGap = bench::longestGap(
      [&] {
        status->setCurrentIndex(1);
        emit status->activated(1);
      },
      [&] { return page->loadCount() > loads && !page->isLoading() && !page->isSearching(); });
  if (page->shownCount() != count) std::abort();
  const qint64 peak = bench::peakBytes();
  // The read alone: the part of the page's gaps that is the bench's own server and transport.
  const double transport = bench::transportGap(fx, fx.client->from(QStringLiteral("enrollments")).select().request());
  delete page;
  QCoreApplication::processEvents();
  if (memory)
    bench::printBigList("teacher_students", count, bodies.enrollments.size(), peak - before,
                        {{"open", openGap},
                         {"search", searchGap},
                         {"clear", clearGap},
                         {"filter", filterGap},
                         {"read_alone", transport}});
  else
    std::printf("teacher_students_gap_%d open=%.1f ms search=%.1f ms clear=%.1f ms filter=%.1f ms (goal <= 100)\n",
                count, openGap, searchGap, clearGap, filterGap);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bench::setUpApplication();
  bench::PageFixture fx;
  fx.signInAs(testing::Role::Teacher, QStringLiteral("t-me"));
  bench::Window window;
  gapAndMemory(fx, window, 100000, true);
  gapAndMemory(fx, window, 5000, false);
  for (int count : {5000, 10000, 100000}) ratio(fx, window, count);
  return 0;
}
