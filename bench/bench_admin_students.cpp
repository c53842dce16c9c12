// How long the administration's students page takes to open on 10,000 students and filter them,
// against the least work for the same job.
//
//   admin_students_open_filter_vs_read: from making the page to the page showing its table
//     (the read of the profiles with their students rows over loopback HTTP, decoding, completing
//     each profile from its students row, the count and the first paint), then one search typed and
//     painted, against the floor (bench::readFloor: the same read sent over the same transport and
//     decoded as the page decodes it, into row texts on the same pool threads). The local server
//     answers the read from memory: the query work a hosted backend does on its own machines would
//     otherwise run on the client's thread here.
// Each figure is the median of bench::kShortRunRepetitions interleaved repetitions; the ratio is
// the median of the repetitions' own page / floor. The goal is at most 2. With BENCH_STEPS set,
// the parts are printed to stderr first: the read alone, the repository's load and the search,
// and when the page had loaded and painted.
//
//   admin_students_100k: on 100,000 students, the longest stretch the UI thread did not run a 5 ms
//     timer while the page opens, while a search is worked out and while it is cleared, and the
//     process's peak resident memory over the opening and all that follows (less what it held before) against the
//     reply's size. Goals: each gap at most 100 ms, memory at most 4 x the reply. The page has a
//     search and no filter or sort. Beside them, read_alone: the read sent alone, the part of a
//     gap that is the bench's own server and transport on this thread.

#include "app/core/widgets/data_table.h"
#include "app/core/widgets/search_field.h"
#include "app/features/admin/data/admin_accounts_repository.h"
#include "app/features/admin/presentation/admin_students_page.h"
#include "bench/bench_gauges.h"

#include "localbackend/database.h"
#include "platform/backend/backend_client.h"

namespace {

constexpr int kStudents = 10000;
constexpr int kBigStudents = 100000;

QString studentId(int i) { return QStringLiteral("7c4e2a10-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }

void seed(lb::Database& db, int students) {
  for (int i = 0; i < students; ++i) {
    const std::string id = studentId(i).toStdString();
    db.insert("profiles", tx::Json{{"id", id},
                                   {"full_name", "طالب رقم " + std::to_string(i)},
                                   {"phone", "+97059" + std::to_string(1000000 + i)},
                                   {"role", "student"},
                                   {"status", i % 9 == 0 ? "pending" : "active"},
                                   {"avatar_url", nullptr}});
    db.insert("students", tx::Json{{"id", id},
                                   {"student_number", "S-" + std::to_string(i)},
                                   {"grade", "الصف " + std::to_string(7 + i % 6)},
                                   {"school_name", "مدرسة " + std::to_string(i % 40)}});
  }
}

// The read the page makes (AdminAccountsRepository::getStudents).
tx::QueryBuilder studentsRead(tx::BackendClient& client) {
  return client.from("profiles")
      .select("id,full_name,phone,status,avatar_url,student:students(student_number,grade,school_name)")
      .eq("role", "student")
      .order("full_name", tx::Order::Descending);
}

// Gives false when the arguments asked for one side alone (which then ran instead of the ratio).
bool ratioAtTenThousand(const QStringList& arguments) {
  bench::PageFixture fx;
  seed(fx.backend.db(), kStudents);
  fx.signInAs(testing::Role::Admin);

  // The bytes of the reply the page gets, answered from memory from here on.
  const QByteArray body = bench::savedReply(fx, studentsRead(*fx.client).request(), kStudents);
  bench::answerFromMemory(fx.backend, {{QStringLiteral("/profiles"), &body}});

  bench::Window window;
  const auto openPage = [&] {
    QElapsedTimer t;
    t.start();
    auto* page = new AdminStudentsPage(*fx.services, &window.widget);
    window.layout->addWidget(page);
    bench::waitUntil([&] { return page->loadCount() >= 1 && !page->isLoading() && !page->isFiltering(); });
    if (page->table()->rowCount() != kStudents) std::abort();
    const double loaded = bench::msSince(t);
    window.paint();
    const double painted = bench::msSince(t);
    if (qEnvironmentVariableIsSet("BENCH_STEPS")) std::fprintf(stderr, "loaded %.1f painted %.1f\n", loaded, painted);
    bench::typeSearch(page->searchField(), QStringLiteral("مدرسة 3"));
    bench::waitUntil([&] { return !page->isFiltering(); });
    if (page->table()->rowCount() != 11 * kStudents / 40) std::abort();
    window.paint();
    const double ms = bench::msSince(t);
    delete page;
    QCoreApplication::processEvents();
    return ms;
  };
  const auto decode = bench::readFloor(fx, {{studentsRead(*fx.client).request()}}, kStudents);

  if (qEnvironmentVariableIsSet("BENCH_STEPS")) {
    auto repository = fx.services->get<AdminAccountsRepository>();
    for (int i = 0; i < 3; ++i) {
      QElapsedTimer t;
      t.start();
      const tx::JsonList only = testing::await(studentsRead(*fx.client).list());
      const double read = bench::msSince(t);
      t.restart();
      const HeldRows<AdminStudentRow> rows = testing::await(repository->getStudents());
      const double load = bench::msSince(t);
      t.restart();
      const HeldRows<AdminStudentRow> kept = AdminStudentsPage::filterStudents(rows, QStringLiteral("مدرسة 3"));
      std::fprintf(stderr, "read %.1f getStudents %.1f filter %.1f (%lld rows)\n", read, load, bench::msSince(t),
                   static_cast<long long>(only.size()));
    }
  }
  if (bench::runOneSide(arguments, "admin_students_open_filter", openPage, decode)) return false;
  const bench::Medians m = bench::interleaved(bench::kShortRunRepetitions, openPage, decode);
  bench::printRatio("admin_students_open_filter_vs_read", "open and filter", m, kStudents, "students", body.size());
  return true;
}

void atOneHundredThousand() {
  bench::PageFixture fx;
  seed(fx.backend.db(), kBigStudents);
  fx.signInAs(testing::Role::Admin);
  const QByteArray body = bench::savedReply(fx, studentsRead(*fx.client).request(), kBigStudents);
  bench::answerFromMemory(fx.backend, {{QStringLiteral("/profiles"), &body}});
  bench::Window window;

  AdminStudentsPage* page = nullptr;
  const auto settled = [&] { return page && page->loadCount() >= 1 && !page->isLoading() && !page->isFiltering(); };
  const bench::Opening open = bench::measureOpening(
      [&] {
        page = new AdminStudentsPage(*fx.services, &window.widget);
        window.layout->addWidget(page);
      },
      settled);
  if (page->table()->rowCount() != kBigStudents) std::abort();
  const double searching =
      bench::longestGap([&] { bench::typeSearch(page->searchField(), QStringLiteral("مدرسة 3")); }, settled);
  const double clearing = bench::longestGap([&] { bench::typeSearch(page->searchField(), QString()); }, settled);
  if (page->table()->rowCount() != kBigStudents) std::abort();
  // The peak is read before the read alone: that read is the bench's own gauge, and its reply
  // would otherwise count against the page (as the teacher students bench already reads it).
  const qint64 growth = open.growth();
  const double transport = bench::transportGap(fx, studentsRead(*fx.client).request());
  // The page has a search and nothing else to filter or sort by.
  bench::printBigList("admin_students", kBigStudents, body.size(), growth,
                      {{"open", open.gap}, {"search", searching}, {"clear", clearing}, {"read_alone", transport}});
  delete page;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bench::setUpApplication();
  // "--only page" or "--only floor" (with "--runs N") runs one side of the 10,000-row line alone, for a profile.
  if (!ratioAtTenThousand(app.arguments())) return 0;
  atOneHundredThousand();
  return 0;
}
