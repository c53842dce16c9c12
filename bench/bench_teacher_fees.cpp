// How long the fees page takes to open on 10,000 monthly fees and then to apply a filter and a
// sort, against decoding the same reply alone.
//
//   teacher_fees_open_filter_sort_vs_decode: from making the page to the page showing its figures
//     and the first rows of its table (the reads over loopback HTTP, decoding, the teacher check,
//     the student names, the figures, the drop-downs' options, the filter and the first paint),
//     then choosing the status "partial" and the sort "remaining" with a paint after each, against
//     tx::decodeRows on the bytes of the fees reply. The local server answers the fees read from
//     memory: the query work a hosted backend does on its own machines would otherwise run on the
//     client's thread here.
// Each figure is the median of interleaved repetitions; the ratio is page / decode. The goal is
// at most 2.

#include "app/features/fees/presentation/teacher_financial_page.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "tests/support/app_fixture.h"

#include "localbackend/database.h"
#include "platform/backend/backend_client.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRows = 10000;
constexpr int kStudents = 250;
constexpr int kMonths = 10;

// The read the page makes (TeacherRepository::getMyMonthlyFees).
const QString kColumns = QStringLiteral(
    "id, enrollment_id, fee_month, amount, paid, due_date, status, notes, created_at, updated_at, "
    "enrollment:enrollments(id, course_id, student_id, status, fee, paid, course:courses(id, title, grade, teacher_id))");

QString uuid(int group, int n) {
  return QStringLiteral("%1-0000-4000-8000-%2").arg(group, 8, 10, QLatin1Char('0')).arg(n, 12, 10, QLatin1Char('0'));
}

void seed(lb::Database& db) {
  const char* titles[] = {"الجبر", "الهندسة", "الفيزياء", "الكيمياء"};
  for (int c = 0; c < 4; ++c)
    db.insert("courses", tx::Json{{"id", "c" + std::to_string(c)}, {"title", titles[c]}, {"grade", "10"}, {"teacher_id", "t-me"}});
  for (int s = 0; s < kStudents; ++s) {
    const std::string id = uuid(1, s).toStdString();
    db.insert("profiles", tx::Json{{"id", id}, {"full_name", "طالب رقم " + std::to_string(s)}, {"phone", nullptr}, {"avatar_url", nullptr}});
    db.insert("students", tx::Json{{"id", id}, {"student_number", "S-" + std::to_string(s)}, {"grade", std::to_string(9 + s % 4)},
                                   {"school_name", nullptr}});
  }
  const int enrollments = kRows / kMonths;
  for (int e = 0; e < enrollments; ++e)
    db.insert("enrollments", tx::Json{{"id", uuid(2, e).toStdString()}, {"course_id", "c" + std::to_string(e % 4)},
                                      {"student_id", uuid(1, e % kStudents).toStdString()}, {"status", "active"},
                                      {"fee", 150}, {"paid", 0}});
  const char* statuses[] = {"paid", "partial", "unpaid", "waived"};
  for (int i = 0; i < kRows; ++i) {
    const int status = i % 4;
    db.insert("enrollment_monthly_fees",
              tx::Json{{"id", uuid(3, i).toStdString()},
                       {"enrollment_id", uuid(2, i / kMonths).toStdString()},
                       {"fee_month", QStringLiteral("2026-%1-01").arg(i % kMonths + 1, 2, 10, QLatin1Char('0')).toStdString()},
                       {"amount", 150},
                       {"paid", status == 0 ? 150.0 : status == 1 ? 40.5 + i % 50 : 0.0},
                       {"due_date", nullptr},
                       {"status", statuses[status]},
                       {"notes", nullptr},
                       {"created_at", "2026-01-01T08:00:00.123456+00:00"},
                       {"updated_at", nullptr}});
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void choose(QComboBox* combo, const QString& value) {
  const int index = combo->findData(value);
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setLayoutDirection(Qt::RightToLeft);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

  testing::AppFixture fx;
  seed(fx.backend.db());
  fx.signInAs(testing::Role::Teacher, QStringLiteral("t-me"));

  // The bytes of the fees reply the page gets.
  tx::HttpRequest raw = fx.client->from("enrollment_monthly_fees")
                            .select(kColumns)
                            .order("fee_month", tx::Order::Descending)
                            .request();
  raw.setHeader("apikey", fx.backend.publishableKey().toUtf8());
  const QByteArray body = testing::await(tx::Http::send(raw)).body;
  if (tx::decodeRows(body).size() != kRows) {
    std::fprintf(stderr, "unexpected reply\n");
    return 1;
  }

  // From here on the fees reply comes from memory: what a hosted backend spends on the query
  // happens elsewhere, while the in-process local server would spend it on this very thread.
  fx.backend.setInterceptor([&body](const lb::Request& r) -> std::optional<lb::Reply> {
    if (r.method != QLatin1String("GET") || !r.path.endsWith(QLatin1String("/enrollment_monthly_fees"))) return std::nullopt;
    lb::Reply reply;
    reply.body = body;
    return reply;
  });

  QWidget window;
  window.resize(1280, 800);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  window.show();
  QCoreApplication::processEvents();

  const auto openPage = [&] {
    QElapsedTimer t;
    t.start();
    auto* page = new TeacherFinancialPage(*fx.services);
    layout->addWidget(page);
    const double made = double(t.nsecsElapsed()) / 1e6;
    while (page->isLoading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (page->shownCount() != kRows) std::abort();
    const double loaded = double(t.nsecsElapsed()) / 1e6;
    window.repaint();
    QCoreApplication::processEvents();
    const double painted = double(t.nsecsElapsed()) / 1e6;
    choose(page->findChild<QComboBox*>(QStringLiteral("statusFilter")), QStringLiteral("partial"));
    window.repaint();
    const double filtered = double(t.nsecsElapsed()) / 1e6;
    choose(page->findChild<QComboBox*>(QStringLiteral("sortOrder")), QStringLiteral("remaining"));
    window.repaint();
    QCoreApplication::processEvents();
    // TALVORIX_BENCH_STAGES=1 prints where each opening spends its time.
    if (qEnvironmentVariableIsSet("TALVORIX_BENCH_STAGES"))
      std::printf("made %.1f loaded %.1f painted %.1f filtered %.1f sorted %.1f\n", made, loaded, painted, filtered,
                  double(t.nsecsElapsed()) / 1e6);
    if (page->shownCount() != kRows / 4) std::abort();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    delete page;
    QCoreApplication::processEvents();
    return ms;
  };
  const auto decode = [&] {
    QElapsedTimer t;
    t.start();
    tx::JsonList rows = tx::decodeRows(body);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (rows.size() != kRows) std::abort();
    return ms;
  };

  openPage();  // warm-up: fonts, icons, styles
  std::vector<double> opened, decoded;
  for (int rep = 0; rep < 9; ++rep) {
    if (rep % 2) {
      decoded.push_back(decode());
      opened.push_back(openPage());
    } else {
      opened.push_back(openPage());
      decoded.push_back(decode());
    }
  }
  const double openMs = median(opened), decodeMs = median(decoded);
  std::printf("teacher_fees_open_filter_sort_vs_decode ratio=%.2f (open, filter and sort %.2f ms, decodeRows %.2f ms, "
              "%d fees, %lld bytes; goal <= 2)\n",
              openMs / decodeMs, openMs, decodeMs, kRows, static_cast<long long>(body.size()));
  return 0;
}
