// How long the fees page takes to open on 10,000 monthly fees and then to apply a filter and a
// sort, against the least work for the same job.
//
//   teacher_fees_open_filter_sort_vs_read: from making the page to the page showing its figures
//     and the first rows of its table (the reads over loopback HTTP, decoding, the teacher check,
//     the student names, the figures, the drop-downs' options, the filter and the first paint),
//     then choosing the status "partial" and the sort "remaining" with a paint after each, against
//     the floor (bench::readFloor: the fees read sent over the same transport and decoded as the
//     page decodes it, into row texts on the same pool threads, then the reads of their students
//     and names side by side, as the page makes them). The local server answers the fees read from
//     memory: the query work a hosted backend does on its own machines would otherwise run on the
//     client's thread here.
// Each figure is the median of interleaved repetitions; the ratio is the median of the
// repetitions' own page / floor. The goal is at most 2.
//
//   teacher_fees_100k: on 100,000 fees, the longest stretch the UI thread did not run a 5 ms timer
//     while the page opens, while a search, a status filter and a sort are worked out, and the
//     process's peak resident memory over the opening and all that follows (less what it held before) against the
//     reply's size. Goals: each gap at most 100 ms, memory at most 4 x the reply.
//
//   teacher_fees_100k_pdf_vs_writer, teacher_fees_100k_xlsx_vs_writer: the fee statement and the
//     spreadsheet of those 100,000 rows made by clicking the page's export (the window must stay
//     free: longest UI gap at most 100 ms) against the same shown rows parsed and handed to the
//     same writer on one of the pool's threads, as the page's export runs, with nothing else
//     running (bench::onThePool). Five runs each, taking turns; the ratio is the median of the
//     turns' own ratios (bench::takeTurns). The statement's line also prints how far the peak
//     resident memory rose while each side made it (the highest of its runs).

#include "app/features/fees/presentation/teacher_financial_page.h"
#include "app/features/fees/data/fee_exports.h"
#include "app/features/fees/data/fee_rows.h"
#include "app/features/fees/data/fees_repository.h"
#include "app/core/data/backend_access.h"
#include "tests/support/recording_output.h"
#include "bench/bench_gauges.h"
#include "app/core/widgets/data_table.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/search_field.h"

#include "localbackend/database.h"
#include "platform/backend/backend_client.h"

#include <QComboBox>

namespace {

constexpr int kRows = 10000;
constexpr int kBigRows = 100000;
constexpr int kStudents = 250;
constexpr int kMonths = 10;

// The read the page makes (FeesRepository::getMyMonthlyFees).
const QString kColumns = QStringLiteral(
    "id, enrollment_id, fee_month, amount, paid, due_date, status, notes, created_at, updated_at, "
    "enrollment:enrollments(id, course_id, student_id, status, fee, paid, course:courses(id, title, grade, "
    "teacher_id))");

QString uuid(int group, int n) {
  return QStringLiteral("%1-0000-4000-8000-%2").arg(group, 8, 10, QLatin1Char('0')).arg(n, 12, 10, QLatin1Char('0'));
}

void seed(lb::Database& db, int rows) {
  const char* titles[] = {"الجبر", "الهندسة", "الفيزياء", "الكيمياء"};
  const char* courseIds[] = {"c0", "c1", "c2", "c3"};
  for (int c = 0; c < 4; ++c)
    db.insert("courses", tx::Json{{"id", courseIds[c]}, {"title", titles[c]}, {"grade", "10"}, {"teacher_id", "t-me"}});
  for (int s = 0; s < kStudents; ++s) {
    const std::string id = uuid(1, s).toStdString();
    db.insert(
        "profiles",
        tx::Json{
            {"id", id}, {"full_name", "طالب رقم " + std::to_string(s)}, {"phone", nullptr}, {"avatar_url", nullptr}});
    db.insert("students", tx::Json{{"id", id},
                                   {"student_number", "S-" + std::to_string(s)},
                                   {"grade", std::to_string(9 + s % 4)},
                                   {"school_name", nullptr}});
  }
  const int enrollments = rows / kMonths;
  for (int e = 0; e < enrollments; ++e)
    db.insert("enrollments", tx::Json{{"id", uuid(2, e).toStdString()},
                                      {"course_id", courseIds[e % 4]},
                                      {"student_id", uuid(1, e % kStudents).toStdString()},
                                      {"status", "active"},
                                      {"fee", 150},
                                      {"paid", 0}});
  const char* statuses[] = {"paid", "partial", "unpaid", "waived"};
  for (int i = 0; i < rows; ++i) {
    const int status = i % 4;
    db.insert("enrollment_monthly_fees",
              tx::Json{{"id", uuid(3, i).toStdString()},
                       {"enrollment_id", uuid(2, i / kMonths).toStdString()},
                       {"fee_month",
                        QStringLiteral("2026-%1-01").arg(i % kMonths + 1, 2, 10, QLatin1Char('0')).toStdString()},
                       {"amount", 150},
                       {"paid", status == 0   ? 150.0
                                : status == 1 ? 40.5 + i % 50
                                              : 0.0},
                       {"due_date", nullptr},
                       {"status", statuses[status]},
                       {"notes", nullptr},
                       {"created_at", "2026-01-01T08:00:00.123456+00:00"},
                       {"updated_at", nullptr}});
  }
}

void choose(QComboBox* combo, const QString& value) {
  const int index = combo->findData(value);
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

// The read the page makes.
tx::HttpRequest feesRead(tx::BackendClient& client) {
  return client.from("enrollment_monthly_fees").select(kColumns).order("fee_month", tx::Order::Descending).request();
}

// The reads of the fees' students and their names that the page makes once the fees are in.
tx::HttpRequest studentsRead(tx::BackendClient& client, const QStringList& ids) {
  return client.from("students")
      .select("id, student_number, grade, school_name")
      .in("id", ids, tx::InQuoting::Always)
      .request();
}
tx::HttpRequest profilesRead(tx::BackendClient& client, const QStringList& ids) {
  return client.from("profiles")
      .select("id, full_name, phone, avatar_url")
      .in("id", ids, tx::InQuoting::Always)
      .request();
}

// Gives false when the arguments asked for one side alone (which then ran instead of the ratio).
bool ratioAtTenThousand(const QStringList& arguments) {
  bench::PageFixture fx;
  seed(fx.backend.db(), kRows);
  fx.signInAs(testing::Role::Teacher, QStringLiteral("t-me"));

  // The bytes of the fees reply the page gets, answered from memory from here on.
  const QByteArray body = bench::savedReply(fx, feesRead(*fx.client), kRows);
  bench::answerFromMemory(fx.backend, {{QStringLiteral("/enrollment_monthly_fees"), &body}});

  bench::Window window;
  const auto openPage = [&] {
    QElapsedTimer t;
    t.start();
    auto* page = new TeacherFinancialPage(*fx.services, &window.widget);
    window.layout->addWidget(page);
    const double made = bench::msSince(t);
    bench::waitUntil([&] { return !page->isLoading() && !page->isFiltering(); });
    if (page->shownCount() != kRows) std::abort();
    const double loaded = bench::msSince(t);
    window.paint();
    const double painted = bench::msSince(t);
    choose(page->findChild<QComboBox*>(QStringLiteral("statusFilter")), QStringLiteral("partial"));
    bench::waitUntil([&] { return !page->isFiltering(); });
    window.widget.repaint();
    const double filtered = bench::msSince(t);
    choose(page->findChild<QComboBox*>(QStringLiteral("sortOrder")), QStringLiteral("remaining"));
    bench::waitUntil([&] { return !page->isFiltering(); });
    window.paint();
    // TALVORIX_BENCH_STAGES=1 prints where each opening spends its time.
    if (qEnvironmentVariableIsSet("TALVORIX_BENCH_STAGES"))
      std::printf("made %.1f loaded %.1f painted %.1f filtered %.1f sorted %.1f\n", made, loaded, painted, filtered,
                  bench::msSince(t));
    if (page->shownCount() != kRows / 4) std::abort();
    const double ms = bench::msSince(t);
    delete page;
    QCoreApplication::processEvents();
    return ms;
  };
  // The page cannot show a fee without its student's name and number: the floor reads them too,
  // once the fees are in, for the same students.
  QStringList studentIds;
  for (const tx::Json& row : tx::decodeRows(body)) studentIds << feerows::studentIdOf(row);
  studentIds = BackendAccess::cleanIds(studentIds);
  const auto decode = bench::readFloor(
      fx, {{feesRead(*fx.client)}, {studentsRead(*fx.client, studentIds), profilesRead(*fx.client, studentIds)}},
      kRows);

  if (bench::runOneSide(arguments, "teacher_fees_open_filter_sort", openPage, decode)) return false;
  const bench::Medians m = bench::interleaved(bench::kShortRunRepetitions, openPage, decode);
  bench::printRatio("teacher_fees_open_filter_sort_vs_read", "open, filter and sort", m, kRows, "fees", body.size());
  return true;
}

// One export of the shown rows as the page makes it (clicked, the shown rows parsed from the
// texts the page keeps and written on the pool, handed to the output) against the same rows
// parsed and written straight on a thread of the same pool, waited for with nothing else to do:
// the least work for the same bytes.
// `peaks`: how far the process's peak resident memory rose while the page made the file and while
// the writer alone did (printed when given).
struct Peaks {
  qint64 page = -1, writer = -1;
};
void printExport(const char* name, const bench::ExportTurns& turns, qint64 bytes, Peaks peaks = {}) {
  std::printf("%s ratio=%.2f (page %.0f ms, writer alone %.0f ms, %lld bytes; longest UI gap %.1f ms, goal <= 100; ",
              name, turns.ratio, turns.page.ms, turns.writer.ms, static_cast<long long>(bytes), turns.page.gap);
  if (peaks.page >= 0)
    std::printf("peak memory +%.0f MB, writer alone +%.0f MB; ", bench::mb(peaks.page), bench::mb(peaks.writer));
  std::printf("ratio goal <= 1.2)\n");
  std::fflush(stdout);
}

void exportsOf(bench::PageFixture& fx, TeacherFinancialPage& page) {
  auto output = std::make_shared<testing::RecordingOutput>();
  fx.services->setDocumentOutput(output);
  const QDate today = fx.services->clock().nowUtc().toLocalTime().date();
  const feeexports::StatementFonts fonts = feeexports::loadStatementFonts();

  // The statement is laid out and written a page at a time: its peak is the rows parsed for it,
  // the bytes written and a page, not the document.
  QByteArray direct;
  const bench::ExportTurns pdf = bench::takeTurns(
      [&] {
        bench::onThePool(
            [&] { direct = feeexports::statement(page.table()->model()->shownHeld<FeeRow>(), feeColumns(), fonts, today).toPdf(); });
      },
      [&] {
        const int shares = output->shares;
        return bench::longestGap([&] { page.exportPdf(); }, [&] { return output->shares == shares + 1; });
      });
  printExport("teacher_fees_100k_pdf_vs_writer", pdf, output->pdf.size(), Peaks{pdf.page.peak, pdf.writer.peak});

  const bench::ExportTurns sheet = bench::takeTurns(
      [&] { bench::onThePool([&] { direct = feeexports::workbook(page.table()->model()->shownHeld<FeeRow>(), feeColumns()).encode(); }); },
      [&] {
        const int saves = output->saves;
        return bench::longestGap([&] { page.exportExcel(); }, [&] { return output->saves == saves + 1; });
      });
  printExport("teacher_fees_100k_xlsx_vs_writer", sheet, output->saved.size());
}

void atOneHundredThousand() {
  bench::PageFixture fx;
  seed(fx.backend.db(), kBigRows);
  fx.signInAs(testing::Role::Teacher, QStringLiteral("t-me"));
  const QByteArray body = bench::savedReply(fx, feesRead(*fx.client), kBigRows);
  bench::answerFromMemory(fx.backend, {{QStringLiteral("/enrollment_monthly_fees"), &body}});
  bench::Window window;

  TeacherFinancialPage* page = nullptr;
  const auto settled = [&] { return page && !page->isLoading() && !page->isFiltering(); };
  const bench::Opening open = bench::measureOpening(
      [&] {
        page = new TeacherFinancialPage(*fx.services, &window.widget);
        window.layout->addWidget(page);
      },
      settled);
  if (page->shownCount() != kBigRows) std::abort();
  auto* search = page->findChild<SearchField*>(QStringLiteral("feesSearch"));
  const double searching = bench::longestGap([&] { bench::typeSearch(search, QStringLiteral("رقم 12")); }, settled);
  const double filtering = bench::longestGap(
      [&] { choose(page->findChild<QComboBox*>(QStringLiteral("statusFilter")), QStringLiteral("partial")); }, settled);
  const double sorting = bench::longestGap(
      [&] { choose(page->findChild<QComboBox*>(QStringLiteral("sortOrder")), QStringLiteral("remaining")); }, settled);
  const double clearing = bench::longestGap([&] { page->resetFilters(); }, settled);
  if (page->shownCount() != kBigRows) std::abort();
  bench::printBigList(
      "teacher_fees", kBigRows, body.size(), open.growth(),
      {{"open", open.gap}, {"search", searching}, {"filter", filtering}, {"sort", sorting}, {"reset", clearing}});
  // After the list's memory figure, which the exports' own files and parsed rows should not carry.
  exportsOf(fx, *page);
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
