// The weekly timetable PDF, read back with poppler while the font address cannot be reached: one
// A4 landscape page, the seven day names from Sunday at the right-hand edge, the slots in their
// days' columns, the week of the calendar, and the fonts embedded; handed to the print dialog under
// its name, and a failure told on the page.

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/keyed_column.h"
#include "app/features/sections/presentation/section_rules.h"
#include "app/features/sections/presentation/teacher_sections_page.h"
#include "app/features/sections/presentation/timetable_pdf.h"
#include "app/features/sections/presentation/week_calendar.h"
#include "platform/docs/document_output.h"
#include "platform/docs/font_registry.h"
#include "tests/platform/docs/docs_test_util.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"
#include "tests/support/recording_output.h"

#include <QRegularExpression>
#include <QToolButton>

using namespace testing;
using namespace tx::docs;
using tx::Json;

namespace {

const QDateTime kPdfNow = QDateTime(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC);

const char* kPdfRows = R"({
  "courses": [{"id": "c1", "title": "Algebra", "grade": "10", "teacher_id": "t-me"},
              {"id": "c2", "title": "Physics", "teacher_id": "t-me"}],
  "course_sections": [{"id": "s1", "course_id": "c1", "name": "الشعبة أ", "is_active": true},
                      {"id": "s2", "course_id": "c2", "name": "الشعبة ب", "is_active": false}],
  "section_schedule": [
    {"id": "r1", "section_id": "s1", "weekday": 2, "starts_at": "10:00:00", "ends_at": "11:30:00", "effective_from": "2026-09-01",
     "location": "القاعة 3", "is_active": true},
    {"id": "r2", "section_id": "s1", "weekday": 6, "starts_at": "17:15:00", "ends_at": "18:00:00", "effective_from": "2026-09-01",
     "location": "  ", "is_active": true},
    {"id": "r3", "section_id": "s1", "weekday": 4, "starts_at": "12:00:00", "ends_at": "13:00:00", "effective_from": "2026-09-01",
     "is_active": false},
    {"id": "r4", "section_id": "s1", "weekday": 1, "starts_at": "14:00:00", "ends_at": "15:00:00", "effective_from": "2026-12-20",
     "is_active": true},
    {"id": "r5", "section_id": "s2", "weekday": 3, "starts_at": "09:00:00", "ends_at": "10:00:00", "effective_from": "2026-09-01",
     "is_active": true}]
})";

QString pdfPath(const QByteArray& pdf) { return docs_test::writeTemp(QStringLiteral("timetable.pdf"), pdf); }

QString pdfText(const QByteArray& pdf) {
  return docs_test::run(QStringLiteral("pdftotext"), {pdfPath(pdf), QStringLiteral("-")})
      .out.normalized(QString::NormalizationForm_KC)
      .remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
}

QString pdfInfo(const QByteArray& pdf) { return docs_test::run(QStringLiteral("pdfinfo"), {pdfPath(pdf)}).out; }

// Horizontal middles of the words of the page that hold `needle`.
QList<double> wordCentres(const QByteArray& pdf, const QString& needle) {
  const QString html =
      docs_test::run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfPath(pdf), QStringLiteral("-")}).out;
  QList<double> out;
  static const QRegularExpression word(
      QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(3).normalized(QString::NormalizationForm_KC).contains(needle))
      out << (m.captured(1).toDouble() + m.captured(2).toDouble()) / 2;
  }
  return out;
}

// The day column (0 = Sunday) a horizontal position falls in: seven equal columns across the
// 806 points between the margins, Sunday at the right.
int dayAt(double x) { return int((824 - x) / (806.0 / 7)); }

}  // namespace

class TstTimetablePdf : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  std::shared_ptr<testing::RecordingOutput> output;
  tx::ManualClock clock{kPdfNow};
  TeacherSectionsPage* page = nullptr;

  bool open() {
    host->addRows(kPdfRows);
    page = new TeacherSectionsPage(host->app());
    if (!host->showPage(page, true)) return false;
    return QTest::qWaitFor([&] { return page->loadCount() >= 1 && !page->isLoading(); });
  }
  QByteArray print() {
    const int before = int(output->previews.size());
    host->find<QToolButton>("pdfAction")->click();
    if (!QTest::qWaitFor([&] { return int(output->previews.size()) > before; }, 20000)) return {};
    return output->pdf;
  }

 private slots:
  void initTestCase() {
    tx::Clock::install(&clock);
    // Nothing listens there: the bundled copies of the fonts serve.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/").arg(deadLoopbackPort());
    TimetablePdf::fontAddresses() = {QUrl(dead + "NotoSansArabic-Regular.ttf"), QUrl(dead + "NotoSansArabic-Bold.ttf")};
  }
  void cleanupTestCase() { tx::Clock::install(nullptr); }
  void init() {
    tx::SnackBar::clearHistory();
    host = std::make_unique<PageHost>();
    host->signInAs(Role::Teacher, QStringLiteral("t-me"));
    output = std::make_shared<testing::RecordingOutput>();
    host->app().setDocumentOutput(output);
  }
  void cleanup() {
    QVERIFY(closeWhenIdle<TeacherSectionsPage>(host));
    output.reset();
  }

  void theWeekOnOnePage() {
    QVERIFY(open());
    const QByteArray pdf = print();
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(output->name, QStringLiteral("teacher_weekly_schedule.pdf"));
    const QString info = pdfInfo(pdf);
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Page size:\\s+841.89 x 595.276")) || info.contains("842 x 595"),
             qPrintable(info));
    const QString fonts = docs_test::run(QStringLiteral("pdffonts"), {pdfPath(pdf)}).out;
    QVERIFY2(fonts.contains("NotoSansArabic-Regular") && fonts.contains("NotoSansArabic-Bold"), qPrintable(fonts));
    for (const QString& line : fonts.split('\n').mid(2))
      if (!line.trimmed().isEmpty())
        QVERIFY2(line.contains(QRegularExpression("Identity-H\\s+yes\\b")), qPrintable(line));

    const QString text = pdfText(pdf);
    for (const QString& day : SectionRules::weekdayNames()) QVERIFY2(text.contains(day), qPrintable(day));
    QVERIFY(text.contains(QStringLiteral("الجدول الدراسي للمعلم")));
    QVERIFY(text.contains(QStringLiteral("تم إنشاء الجدول من رزنامة المعلم في Talvorix")));
    // A reader copies a label and its value in visual order: they are looked for one by one.
    QVERIFY(text.contains(QStringLiteral("القاعة 3")));
    QCOMPARE(text.count(QStringLiteral("المكان")), 1);
    QCOMPARE(text.count(QStringLiteral("الشعبة أ")), 2);
    QVERIFY(!text.contains(QStringLiteral("الشعبة ب")));
    // Five days without an event: the inactive slot, the inactive section's and the one that
    // starts next week give none.
    QCOMPARE(text.count(QStringLiteral("لا توجد مواعيد")), 5);
    // Each slot in its day's column, Sunday at the right-hand edge.
    QCOMPARE(wordCentres(pdf, "10:00").size(), 1);
    QCOMPARE(dayAt(wordCentres(pdf, "10:00").first()), 2);
    QCOMPARE(dayAt(wordCentres(pdf, "17:15").first()), 6);
    // The week line names the dates first; the day headers come after it.
    QCOMPARE(dayAt(wordCentres(pdf, QStringLiteral("13/12")).last()), 0);
    QCOMPARE(dayAt(wordCentres(pdf, QStringLiteral("19/12")).last()), 6);

    // The page as a picture, for a person to look at.
    const QString png =
        docs_test::outputPath(QStringLiteral("screenshots"), QStringLiteral("teacher_weekly_schedule_pdf"));
    QCOMPARE(docs_test::run(QStringLiteral("pdftoppm"), {"-png", "-r", "110", "-singlefile", pdfPath(pdf), png}).code,
             0);
  }

  // The document follows the calendar's week, and the page keeps its state.
  void theNextWeekFollowsTheCalendar() {
    QVERIFY(open());
    page->calendar()->nextWeek();
    const QByteArray pdf = print();
    const QString text = pdfText(pdf);
    QVERIFY(text.contains(QStringLiteral("20/12")));
    QVERIFY(!text.contains(QStringLiteral("13/12")));
    // The slot that starts on 20 December shows on Monday.
    QCOMPARE(dayAt(wordCentres(pdf, "14:00").first()), 1);
    QCOMPARE(page->calendar()->weekOffset(), 1);
    QVERIFY(!page->isSaving());
  }

  // The week line carries the Sunday's year.
  void aWeekOverNewYear() {
    const TimetablePdf::Fonts fonts = testing::await(TimetablePdf::fetchFonts());
    const QByteArray pdf = TimetablePdf::build(SectionsSnapshot(), QDate(2025, 12, 28), fonts).toPdf();
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains("2025"), qPrintable(text));
    QVERIFY(!text.contains("2026"));
    QVERIFY(text.contains("28/12") && text.contains("3/1"));
    QCOMPARE(text.count(QStringLiteral("لا توجد مواعيد")), 7);
  }

  // A day with more events than its column holds still gives one page.
  void aCrowdedDayStaysOnOnePage() {
    SectionsSnapshot state;
    state.courses = HeldRows<SectionCourseRow>(tx::JsonList{Json::parse(R"({"id": "c1", "title": "Algebra"})")});
    state.sections =
        HeldRows<SectionRow>(tx::JsonList{Json::parse(R"({"id": "s1", "course_id": "c1", "name": "A", "is_active": true})")});
    tx::JsonList week;
    for (int i = 0; i < 30; ++i)
      week << Json{
          {"id", std::to_string(i)},
          {"section_id", "s1"},
          {"weekday", 3},
          {"starts_at", QStringLiteral("%1:00:00").arg(7 + i % 15, 2, 10, QLatin1Char('0')).toStdString()},
          {"ends_at", "23:00:00"},
          {"location", "Room"},
          {"is_active", true}};
    state.schedulesBySection["s1"] = HeldRows<SlotRow>(week);
    const TimetablePdf::Fonts fonts = testing::await(TimetablePdf::fetchFonts());
    const QByteArray pdf = TimetablePdf::build(state, QDate(2026, 12, 13), fonts).toPdf();
    QVERIFY(pdfInfo(pdf).contains(QRegularExpression("Pages:\\s+1\\n")));
    QVERIFY(pdfText(pdf).contains(QStringLiteral("مواعيد أخرى")));
  }

  void aFailureIsTold() {
    QVERIFY(open());
    output->fail = true;
    host->find<QToolButton>("pdfAction")->click();
    QTRY_COMPARE(snackTexts().value(snackTexts().size() - 1),
                 QStringLiteral("تعذرت طباعة الجدول PDF: ") + AppErrorMessage::genericMessage);
    QCOMPARE(page->sectionCards()->count(), 2);
  }
};

QTEST_MAIN(TstTimetablePdf)
#include "tst_timetable_pdf.moc"
