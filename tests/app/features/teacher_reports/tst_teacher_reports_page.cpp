// The teacher's reports page against the local backend: the course list and the report of the
// newest course, the eight figures over the whole report, and what each filter and tick box does
// to the exports, read back with real readers: the PDF with poppler (head, sections, the line of
// an empty section, a table over several pages with its header on each) and the workbook with
// openpyxl (sheet names in order, number and text cells, no "Sheet1").

#include "app/features/teacher_reports/presentation/teacher_reports_page.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/summary_tiles.h"
#include "platform/docs/document_output.h"
#include "tests/platform/docs/docs_test_util.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"
#include "tests/support/recording_output.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <ctime>

using namespace testing;
using namespace tx::docs;
using tx::Json;

namespace {

// The order matters beyond the names: filtersNarrowTheExports compares a list of row counts with
// this list by position, so {3, 3, 3, 2, 2, 3} reads as students, attendance, exam scores,
// assignments, fees, payments. Reordering it means reordering those lists too.
const QStringList kAllSheets = {"الطلاب",      "الحضور والغياب", "درجات الاختبارات", "الواجبات والتسليم",
                                "جدول الرسوم", "المدفوعات"};

// Teacher t1 owns c1 (the full report, the newest course) and c3 (nothing); c2 is t2's. In c1, s1
// and s2 are active and s4 cancelled; x1 (Midterm) is older than x2 (Final); t3 is not submitted.
const char* kReportRows = R"json({
  "courses": [
    {"id": "c1", "title": "الجبر", "teacher_id": "t1", "created_at": "2024-05-01T00:00:00+00:00"},
    {"id": "c3", "title": "مقرر فارغ", "teacher_id": "t1", "created_at": "2024-02-01T00:00:00+00:00"},
    {"id": "c2", "title": "ليس لك", "teacher_id": "t2", "created_at": "2024-06-01T00:00:00+00:00"}],
  "profiles": [{"id": "s1", "full_name": "Sara"}, {"id": "s2", "full_name": "Omar"}, {"id": "s4", "full_name": "Lina"}],
  "students": [
    {"id": "s1", "student_number": "101", "grade": "10", "school_name": "North"},
    {"id": "s2", "student_number": "102", "grade": "11", "school_name": "South"},
    {"id": "s4", "student_number": "104", "grade": "10", "school_name": "West"}],
  "enrollments": [
    {"id": "en1", "course_id": "c1", "student_id": "s1", "status": "active", "start_date": "2024-01-02", "fee": 100, "paid": 100,
     "created_at": "2024-01-02T08:00:00+00:00"},
    {"id": "en2", "course_id": "c1", "student_id": "s2", "status": "active", "start_date": null, "fee": 80, "paid": 30,
     "created_at": "2024-01-03T08:00:00+00:00"},
    {"id": "en4", "course_id": "c1", "student_id": "s4", "status": "cancelled", "start_date": null, "fee": 80, "paid": 0,
     "created_at": "2024-01-04T08:00:00+00:00"}],
  "attendance": [
    {"id": "at1", "course_id": "c1", "student_id": "s1", "attendance_date": "2024-02-01", "status": "present", "method": "manual", "notes": null},
    {"id": "at2", "course_id": "c1", "student_id": "s2", "attendance_date": "2024-02-03", "status": "absent", "method": "qr", "notes": "مريض"},
    {"id": "at3", "course_id": "c1", "student_id": "s1", "attendance_date": "2024-03-01", "status": "present", "method": "qr", "notes": null}],
  "exams": [
    {"id": "x1", "course_id": "c1", "title": "Midterm", "created_at": "2024-01-10T00:00:00+00:00", "max_attempts": 1, "is_published": true},
    {"id": "x2", "course_id": "c1", "title": "Final", "created_at": "2024-02-10T00:00:00+00:00", "max_attempts": 1, "is_published": true}],
  "exam_attempts": [
    {"id": "t1", "exam_id": "x1", "student_id": "s1", "submitted_at": "2024-03-01T08:00:00+00:00", "score": 8, "max_score": 10, "result_published": true},
    {"id": "t2", "exam_id": "x2", "student_id": "s2", "submitted_at": "2024-03-05T08:00:00+00:00", "score": 9, "max_score": 10, "result_published": false},
    {"id": "t3", "exam_id": "x1", "student_id": "s2", "submitted_at": null, "score": null, "max_score": null, "result_published": null}],
  "assignments": [
    {"id": "as1", "course_id": "c1", "lesson_id": null, "title": "HW1", "due_at": null, "max_score": 10, "created_at": "2024-01-05T08:00:00+00:00"}],
  "assignment_submissions": [
    {"id": "sb1", "assignment_id": "as1", "student_id": "s1", "score": 7, "teacher_feedback": null, "submitted_at": "2024-04-01T08:00:00+00:00", "graded_at": null}],
  "enrollment_monthly_fees": [
    {"id": "f1", "enrollment_id": "en1", "fee_month": "2024-02-01", "amount": 100, "paid": 100, "due_date": "2024-02-10", "status": "paid", "notes": null, "created_at": "2024-02-01T08:00:00+00:00"},
    {"id": "f2", "enrollment_id": "en2", "fee_month": "2024-03-01", "amount": 80, "paid": 30, "due_date": null, "status": "partial", "notes": "قسط", "created_at": "2024-03-01T08:00:00+00:00"}],
  "enrollment_payments": [
    {"id": "p1", "monthly_fee_id": "f1", "amount": 60, "payment_date": "2024-02-10", "payment_method": "cash", "reference_number": null, "receipt_number": "R1", "notes": null, "created_at": "2024-02-10T08:00:00+00:00"},
    {"id": "p2", "monthly_fee_id": "f1", "amount": 40, "payment_date": "2024-02-20", "payment_method": "bank", "reference_number": "X9", "receipt_number": null, "notes": null, "created_at": "2024-02-20T08:00:00+00:00"},
    {"id": "p3", "monthly_fee_id": "f2", "amount": 30, "payment_date": "2024-03-12", "payment_method": "cash", "reference_number": null, "receipt_number": "R3", "notes": null, "created_at": "2024-03-12T08:00:00+00:00"}]
})json";

// The page's text as a reader copies it: presentation forms folded, direction marks dropped.
QString reportPdfText(const QByteArray& pdf, int page = 0) {
  // Page 0 stands for the whole document. For any other number the same page is given as first and
  // last, and the closing "-" makes pdftotext write to its standard output, where run() picks it
  // up.
  const QString path = docs_test::writeTemp(QStringLiteral("reports.pdf"), pdf);
  QStringList args;
  if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
  args << path << "-";
  // The folding lets contains() match ordinary Arabic literals: a PDF may yield the joined letter
  // shapes as code points of their own, and an unseen direction mark inside a word would break the
  // match as well.
  return docs_test::run("pdftotext", args)
      .out.normalized(QString::NormalizationForm_KC)
      .remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
}

QString reportPdfInfo(const QByteArray& pdf, const QString& field) {
  const QString path = docs_test::writeTemp(QStringLiteral("reports.pdf"), pdf);
  // Takes the rest of the line after "field:". The field goes into the pattern unescaped, so it
  // must hold no regular expression signs. When nothing matches the result is an empty string,
  // which a later toInt() turns into 0.
  const auto m =
      QRegularExpression(field + QStringLiteral(":\\s+([^\\n]+)")).match(docs_test::run("pdfinfo", {path}).out);
  return m.captured(1).trimmed();
}

int reportPdfImages(const QByteArray& pdf) {
  const QString path = docs_test::writeTemp(QStringLiteral("reports.pdf"), pdf);
  // Each image takes one row below the headings, so three lines mean one image. If the tool prints
  // nothing the result is -2, which still fails a check for at least one image.
  const QStringList lines = docs_test::run("pdfimages", {"-list", path}).out.split('\n', Qt::SkipEmptyParts);
  return int(lines.size()) - 2;  // two heading lines
}

// {"sheets": [...], "cells": {sheet: [[[type, value], ...], ...]}, "rightToLeft": [sheet, ...]} as
// openpyxl reads the book ("rightToLeft": the sheets that open right to left).
QJsonObject readReportBook(const QByteArray& bytes) {
  const QString path = docs_test::writeTemp(QStringLiteral("reports.xlsx"), bytes);
  // openpyxl gives a cell without a value the type "n" and the value None, which arrives here as
  // null. That is why an empty cell and a number share the letter "n" in the expectations, and
  // only the part after the colon tells them apart.
  const QString script = QStringLiteral(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames,
       "cells": {ws.title: [[[c.data_type, c.value] for c in r] for r in ws.iter_rows()] for ws in wb.worksheets},
       "rightToLeft": [ws.title for ws in wb.worksheets if ws.sheet_view.rightToLeft]}
print(json.dumps(out, ensure_ascii=False))
)");
  // With -c, sys.argv[0] is "-c" itself, so the path of the workbook is sys.argv[1] in the script.
  const auto r = docs_test::run("/usr/bin/python3", {"-c", script, path});
  // qFail records the failure but does not leave this function. Output that is not JSON then
  // parses to an empty object, and the caller sees a book without sheets.
  if (r.code != 0) QTest::qFail(qPrintable("the xlsx reader failed: " + r.err), __FILE__, __LINE__);
  return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

QStringList sheetNames(const QJsonObject& book) {
  QStringList out;
  for (const QJsonValue& v : book["sheets"].toArray()) out << v.toString();
  return out;
}

// Rows of one sheet without the header: each cell as "type:value".
QList<QStringList> sheetRows(const QJsonObject& book, const QString& sheet, bool withHeader = false) {
  QList<QStringList> out;
  // A sheet that is missing gives an empty list, just like a sheet with a header alone. Compare
  // sheetNames first wherever a count of 0 is expected.
  const QJsonArray rows = book["cells"].toObject()[sheet].toArray();
  for (int i = withHeader ? 0 : 1; i < rows.size(); ++i) {
    QStringList cells;
    for (const QJsonValue& cell : rows[i].toArray()) {
      const QJsonArray pair = cell.toArray();
      const QJsonValue value = pair[1];
      // A number is written with QString::number, so 80 becomes "n:80"; null is no double and its
      // toString() is empty, so it becomes "n:". The default of six significant digits is enough
      // for the amounts here, but 1234567 would read 1.23457e+06.
      cells << pair[0].toString() + ":" + (value.isDouble() ? QString::number(value.toDouble()) : value.toString());
    }
    out << cells;
  }
  return out;
}

}  // namespace

class TstTeacherReportsPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // Shared with the app, so the test can read back what the page handed over: the saved bytes, the
  // printed document, the save request and the two counters.
  std::shared_ptr<testing::RecordingOutput> output;
  TeacherReportsPage* page = nullptr;

  // Waits for a finished load and for no load still running, since the first finished load alone
  // does not mean that the chosen course's report is there. It sets page, which the helpers below
  // use, so each test calls it before them.
  bool open() {
    page = new TeacherReportsPage(host->app());
    if (!host->showPage(page, true)) return false;
    return QTest::qWaitFor([&] { return page->loadsFinished() >= 1 && !page->isLoading(); });
  }
  template <typename T = QWidget>
  T* find(const QString& name) {
    // Gives null when the page has no child of that name and type. Most callers use the result at
    // once, so an object name changed in the page has to be changed here as well.
    return page->findChild<T*>(name);
  }
  // Sets all six boxes, not just the listed ones, so the outcome does not depend on what was
  // ticked before: tick({"fees"}) leaves one section and tick({}) none. The keys are the ends of
  // the boxes' object names.
  void tick(const QStringList& keys) {
    for (const QString& key : QStringList{"enrollments", "attendance", "attempts", "assignments", "fees", "payments"})
      find<QCheckBox>("section_" + key)->setChecked(keys.contains(key));
  }
  // Drives the real picker: open, choose the day, confirm. It returns only once the dialog is
  // gone, so that a second pick or an export does not start under an open dialog. False means that
  // the button could not be tapped or that the dialog did not open or close in time.
  bool pickDate(const QString& button, const QString& dialogName, const QDate& day) {
    if (!tap(find<QPushButton>(button))) return false;
    QDialog* dialog = waitForDialog(dialogName);
    if (!dialog) return false;
    dialog->findChild<QCalendarWidget*>("pickerCalendar")->setSelectedDate(day);
    dialog->findChild<QPushButton*>("confirmButton")->click();
    return QTest::qWaitFor([&] { return !openDialog(dialogName); });
  }
  QJsonObject exportBook() {
    // Counted from the present value so that one test can export several times. The wait asks for
    // exactly one save more and for the page to be idle; on a timeout the empty object makes the
    // caller's comparison of sheets fail.
    const int before = output->saves;
    page->exportExcel();
    if (!QTest::qWaitFor([&] { return output->saves == before + 1 && !page->isExporting(); })) return {};
    return readReportBook(output->saved);
  }
  QByteArray exportPdf() {
    // The same waiting as in exportBook, on the print counter. The recorder holds the document
    // rather than a file, so the PDF bytes are made here; a timeout gives empty bytes.
    const int before = output->prints;
    page->exportPdf();
    if (!QTest::qWaitFor([&] { return output->prints == before + 1 && !page->isExporting(); })) return {};
    return output->printed->toPdf();
  }

 private slots:
  void initTestCase() {
    // Fixes the local zone, so that a conversion to local time gives the same day on every
    // machine: 08:00 UTC in the rows is 10:00 or 11:00 here. tzset() makes the C library take up
    // the changed variable.
    qputenv("TZ", "Asia/Jerusalem");
    tzset();
  }
  void init() {
    // The snack history outlives a single test. Without clearing it, lastSnack() could answer with
    // the text of the test before, and cancelledSaveSaysNothing would find texts that are not its
    // own.
    tx::SnackBar::clearHistory();
    host = std::make_unique<PageHost>();
    host->addUser(Role::Teacher, "t2");
    host->signInAs(Role::Teacher, "t1");
    host->addRows(kReportRows);
    // A new recorder for each test starts the counters afresh, which the checks for 0 prints or
    // saves rely on. With it in place the exports reach neither a real save dialog nor a printer.
    output = std::make_shared<testing::RecordingOutput>();
    host->app().setDocumentOutput(output);
  }
  void cleanup() {
    QVERIFY(closeWhenIdle<TeacherReportsPage>(host));
    output.reset();
  }

  // The newest course is chosen and its whole report read; the figures count all of it and stay
  // when the filters change.
  void newestCourseAndItsFigures() {
    QVERIFY(open());
    QCOMPARE(host->page()->findChild<QLabel*>("appBarTitle")->text(), QString("مركز تقارير المعلم"));
    // c2 is newer still (June against May) but belongs to t2, so this also shows that the choice
    // is made among the teacher's own courses. The box lists just two: c1 of May, then c3 of
    // February.
    QCOMPARE(page->selectedCourseId().value_or(""), QString("c1"));
    auto* courses = find<QComboBox>("courseBox");
    QCOMPARE(courses->count(), 2);
    QCOMPARE(courses->currentText(), QString("الجبر"));
    QCOMPARE(courses->itemText(1), QString("مقرر فارغ"));
    auto* exams = find<QComboBox>("examFilterBox");
    QVERIFY(find<QWidget>("examFilterBoxField")->isVisible());
    // After the entry for all exams the newer one comes first: Final of 10 February, then Midterm
    // of 10 January. Index 2 therefore means x1, here and in the rows of
    // filtersNarrowTheExports_data.
    QCOMPARE((QStringList{exams->itemText(0), exams->itemText(1), exams->itemText(2)}),
             (QStringList{"جميع الاختبارات", "Final", "Midterm"}));
    QCOMPARE(textIn(page, "exportContentsTitle"), QString("محتويات التصدير"));
    QStringList ticks;
    for (const QString& key : QStringList{"enrollments", "attendance", "attempts", "assignments", "fees", "payments"}) {
      auto* box = find<QCheckBox>("section_" + key);
      QVERIFY(box->isChecked());
      ticks << box->text();
    }
    QCOMPARE(ticks, (QStringList{"قائمة الطلاب وتواريخ التسجيل", "الحضور والغياب", "درجات الاختبارات",
                                 "الواجبات والطلاب الذين سلّموا أو لم يسلّموا", "جدول الرسوم الشهرية والمستحقات",
                                 "تفاصيل الدفعات والإيصالات"}));
    const QStringList names = {"activeStudentsFigure", "attendanceRecordsFigure", "examAttemptsFigure",
                               "assignmentsFigure",    "presentFigure",           "feesTotalFigure",
                               "paidTotalFigure",      "paymentsFigure"};
    // In the order of names: s1 and s2 are active (s4 is cancelled); three marks; three attempts,
    // the unsubmitted t3 included; one assignment; at1 and at3 present; fees 100 + 80; paid 100 +
    // 30; three payments. The enrollments' own fees would add up to 260, so 180.00 shows that the
    // monthly fees are summed.
    const QStringList expected = {"2", "3", "3", "1", "2", "180.00", "130.00", "3"};
    // Reads the labels anew on each call, so the same comparison can be made before and after the
    // filters are set.
    const auto figures = [&] {
      QStringList out;
      for (const QString& name : names) out << textIn(page, name);
      return out;
    };
    QCOMPARE(figures(), expected);
    QCOMPARE(textIn(page, "feesTotalFigureTitle"), QString("إجمالي الرسوم الشهرية"));
    QVERIFY(saveScreenshot(page, "teacher_reports"));

    find<QLineEdit>("reportSearch")->setText("omar");
    exams->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which QComboBox keeps for a user's choice. The test
    // emits it by hand so that the page takes the change as one made by the user.
    emit exams->activated(2);
    QVERIFY(pickDate("fromDateButton", "fromDatePicker", QDate(2024, 2, 1)));
    QCOMPARE(find<QPushButton>("fromDateButton")->text(), QString("2024/02/01"));
    QVERIFY(find<QWidget>("clearDatesButton")->isVisible());
    QCOMPARE(page->filter().examId, QString("x1"));
    // By now the search, the exam and the first date are all set, and each of them would reduce a
    // count if the figures followed the filters.
    QCOMPARE(figures(), expected);
    QVERIFY(saveScreenshot(page, "teacher_reports_filtered"));
    // A cancelled picker changes nothing; it starts at today within 2000..2100.
    QVERIFY(tap(find<QPushButton>("toDateButton")));
    QDialog* picker = waitForDialog("toDatePicker");
    QVERIFY(picker);
    auto* calendar = picker->findChild<QCalendarWidget*>("pickerCalendar");
    QCOMPARE(calendar->selectedDate(), QDate::currentDate());
    QCOMPARE(calendar->minimumDate(), QDate(2000, 1, 1));
    QCOMPARE(calendar->maximumDate(), QDate(2100, 1, 1));
    QVERIFY(saveDialogScreenshot(page, picker, "teacher_reports_date_picker"));
    picker->findChild<QPushButton*>("cancelButton")->click();
    QTRY_VERIFY(!openDialog("toDatePicker"));
    // The upper bound is still unset after the cancel, while the lower one from the earlier pick
    // remains. That one date is enough to keep the clear button in view for the next step.
    QVERIFY(!page->filter().to);
    QCOMPARE(find<QPushButton>("toDateButton")->text(), QString("إلى تاريخ"));
    QVERIFY(tap(find<QPushButton>("clearDatesButton")));
    QCOMPARE(find<QPushButton>("fromDateButton")->text(), QString("من تاريخ"));
    QVERIFY(!find<QWidget>("clearDatesButton")->isVisible());
  }

  // Another course resets the exam filter and loads its report; the search and ticks stay.
  void otherCourseResetsTheExamOnly() {
    QVERIFY(open());
    find<QLineEdit>("reportSearch")->setText("sara");
    auto* exams = find<QComboBox>("examFilterBox");
    // Index 1 is Final, so the exam filter holds something other than "all" before the course
    // changes; otherwise the reset below would prove nothing.
    exams->setCurrentIndex(1);
    emit exams->activated(1);
    find<QCheckBox>("section_fees")->setChecked(false);
    auto* courses = find<QComboBox>("courseBox");
    courses->setCurrentIndex(1);
    emit courses->activated(1);
    // The counter runs on from the loads made while the page opened, so 3 is the total and not the
    // number of loads this change causes.
    QTRY_VERIFY(page->loadsFinished() == 3 && !page->isLoading());
    QCOMPARE(page->selectedCourseId().value_or(""), QString("c3"));
    // x1 and x2 belong to c1. A filter left on one of them would point to an exam that c3 does not
    // have.
    QCOMPARE(page->filter().examId, QString("all"));
    QCOMPARE(page->filter().search, QString("sara"));
    QCOMPARE(find<QLineEdit>("reportSearch")->text(), QString("sara"));
    QVERIFY(!find<QCheckBox>("section_fees")->isChecked());
    // c3 has no exams, so there is nothing to choose from and the field goes. The zeros below show
    // that no figure of c1 is left standing.
    QVERIFY(!find<QWidget>("examFilterBoxField")->isVisible());
    QCOMPARE(textIn(page, "activeStudentsFigure"), QString("0"));
    QCOMPARE(textIn(page, "feesTotalFigure"), QString("0.00"));
  }

  void teacherWithoutCourses() {
    // Replaces the sign-in of init() before the page is made. t9 owns none of the courses in the
    // rows.
    host->signInAs(Role::Teacher, "t9");
    QVERIFY(open());
    QVERIFY(labelWithText(page, "لا توجد مقررات مرتبطة بحسابك."));
    // isVisibleTo(page) looks only at the widgets up to the page, so the answer does not depend on
    // whether the window itself is on the screen.
    QVERIFY(!find<QWidget>("exportExcelButton")->isVisibleTo(page));
    QVERIFY(!find<QWidget>("courseBox")->isVisibleTo(page));
    // Without a course there is no report to read, so the enrollments must not even be asked for.
    QCOMPARE(requestCount(host->backend, "/rest/v1/enrollments"), 0);
  }

  // One sheet per ticked section, in the fixed order and names; the default sheet is gone.
  void sheetsFollowTheTicks_data() {
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QStringList>("sheets");
    QTest::addRow("all six") << QStringList{"enrollments", "attendance", "attempts", "assignments", "fees", "payments"}
                             << kAllSheets;
    QTest::addRow("fees only") << QStringList{"fees"} << QStringList{"جدول الرسوم"};
    // The ticks are named in the reverse of the sheets' order on purpose: the book must follow its
    // own fixed order and not the order of the list.
    QTest::addRow("payments and students")
        << QStringList{"payments", "enrollments"} << QStringList{"الطلاب", "المدفوعات"};
  }
  void sheetsFollowTheTicks() {
    QFETCH(QStringList, ticked);
    QFETCH(QStringList, sheets);
    QVERIFY(open());
    tick(ticked);
    const QJsonObject book = exportBook();
    QCOMPARE(sheetNames(book), sheets);
    QVERIFY(!sheetNames(book).contains("Sheet1"));
    QCOMPARE(output->request.title, QString("حفظ تقارير Talvorix"));
    QCOMPARE(output->request.extensions, QStringList{"xlsx"});
    // Only the shape of the name is checked, anchored at both ends: the prefix, thirteen digits
    // and the extension. The check of the snack below then uses the name as it came.
    QVERIFY2(QRegularExpression("^Talvorix_Reports_\\d{13}\\.xlsx$").match(output->request.suggestedName).hasMatch(),
             qPrintable(output->request.suggestedName));
    // The expected text is built with savedText from the path under /tmp and the lead, so the page
    // has to pass on the path of the saved file and name the chosen course.
    QCOMPARE(lastSnack(), tx::docs::savedText("/tmp/" + output->request.suggestedName,
                                              QString("تم تجهيز تقرير Excel للمقرر: الجبر")));
    QCOMPARE(tx::SnackBar::currentAction(page), QString("فتح المجلد"));
  }

  // Numbers stay number cells, dates and statuses are texts, a missing value an empty cell.
  void sheetCells() {
    QVERIFY(open());
    const QJsonObject book = exportBook();
    QCOMPARE(sheetNames(book), kAllSheets);
    // Each section's table opens right to left, its first column at the right, as in the report.
    QCOMPARE(book["rightToLeft"].toArray(), book["sheets"].toArray());
    QCOMPARE(sheetRows(book, "جدول الرسوم", true).value(0),
             (QStringList{"s:اسم الطالب", "s:رقم الطالب", "s:الشهر", "s:الرسوم", "s:المدفوع", "s:الحالة",
                          "s:تاريخ الاستحقاق", "s:ملاحظات"}));
    // The later month comes first, March before February. The two rows also show two kinds of
    // missing value: a missing due date is the text "—", while a missing note is an empty cell.
    // The status stays as stored.
    QCOMPARE(
        sheetRows(book, "جدول الرسوم"),
        (QList<QStringList>{{"s:Omar", "s:102", "s:2024/03/01", "n:80", "n:30", "s:partial", "s:—", "s:قسط"},
                            {"s:Sara", "s:101", "s:2024/02/01", "n:100", "n:100", "s:paid", "s:2024/02/10", "n:"}}));
    // By date p2 (20 February) lies between p1 (10 February) and p3 (12 March), so it is the
    // middle row. Only its first six columns are compared.
    const QList<QStringList> payments = sheetRows(book, "المدفوعات");
    QCOMPARE(payments.size(), 3);
    // p2 has no receipt: an empty cell.
    QCOMPARE(payments[1].mid(0, 6), (QStringList{"s:Sara", "n:40", "s:2024/02/20", "s:bank", "s:X9", "n:"}));
    // The latest submission comes first and the unsubmitted t3 last. The last column tells whether
    // the result is published: false (t2) and null (t3) both read "لا", and only true (t1) reads
    // "نعم".
    const QList<QStringList> attempts = sheetRows(book, "درجات الاختبارات");
    QCOMPARE(attempts.size(), 3);
    QCOMPARE(attempts[0], (QStringList{"s:Final", "s:Omar", "s:102", "n:9", "n:10", "s:2024/03/05", "s:لا"}));
    QCOMPARE(attempts[1].last(), QString("s:نعم"));
    QCOMPARE(attempts[2], (QStringList{"s:Midterm", "s:Omar", "s:102", "n:", "n:", "s:—", "s:لا"}));
    // One row for each pair of assignment and active student, handed in or not. Omar therefore has
    // a row with an empty score but the full 10 as its maximum, and s4, who is cancelled, has
    // none.
    QCOMPARE(sheetRows(book, "الواجبات والتسليم"),
             (QList<QStringList>{{"s:HW1", "s:Sara", "s:101", "s:سلّم", "n:7", "n:10", "s:2024/04/01"},
                                 {"s:HW1", "s:Omar", "s:102", "s:لم يسلّم", "n:", "n:10", "s:—"}}));
    // Unlike the assignments, the list of students keeps the cancelled enrollment, so s4 makes the
    // third row.
    QCOMPARE(sheetRows(book, "الطلاب").size(), 3);
    QCOMPARE(sheetRows(book, "الطلاب").value(0),
             (QStringList{"s:Sara", "s:101", "s:10", "s:active", "s:2024/01/02", "s:2024/01/02", "n:100", "n:100"}));
  }

  // Each filter narrows the exported rows of the sections it concerns.
  void filtersNarrowTheExports_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("exam");  // index in the exam drop-down
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QList<int>>("rows");  // per sheet, in the order of all six
    // The base for the rows below: three enrollments, marks and attempts, one assignment times two
    // active students, two fees and three payments.
    QTest::addRow("nothing") << "" << 0 << QDate() << QDate() << QList<int>{3, 3, 3, 2, 2, 3};
    // Typed in capitals against the stored "Omar", so the search must ignore case. His rows are
    // en2, at2, the attempts t2 and t3, his line for HW1, f2 and p3.
    QTest::addRow("search omar") << "OMAR" << 0 << QDate() << QDate() << QList<int>{1, 1, 2, 1, 1, 1};
    // Only the fee f2 has the status "partial", so one section keeps a row and the others run
    // empty.
    QTest::addRow("search a status") << "partial" << 0 << QDate() << QDate() << QList<int>{0, 0, 0, 0, 1, 0};
    // Midterm keeps t1 and t3 and drops t2, which is for Final. The other sections have no exam
    // and keep their full counts.
    QTest::addRow("exam Midterm: attempts only") << "" << 2 << QDate() << QDate() << QList<int>{3, 3, 2, 2, 2, 3};
    // February: two attendance marks, the unsubmitted attempt, HW1 not handed in by Omar (dated
    // January) out, February's fee and two payments.
    QTest::addRow("February") << "" << 0 << QDate(2024, 2, 1) << QDate(2024, 2, 29) << QList<int>{0, 2, 1, 0, 1, 2};
    // Both bounds are part of the range, as a single day still finds at3, t1 and the fee of March.
    // The second attempt is t3: it has no submission date, and a row without a date passes a date
    // filter.
    QTest::addRow("one day") << "" << 0 << QDate(2024, 3, 1) << QDate(2024, 3, 1) << QList<int>{0, 1, 2, 0, 1, 0};
    // The bounds are not swapped: from 1 February to 1 March there would be three marks. As no
    // date can lie in such a range, only the undated t3 is left.
    QTest::addRow("reversed") << "" << 0 << QDate(2024, 3, 1) << QDate(2024, 2, 1) << QList<int>{0, 0, 1, 0, 0, 0};
  }
  void filtersNarrowTheExports() {
    QFETCH(QString, search);
    QFETCH(int, exam);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QList<int>, rows);
    QVERIFY(open());
    find<QLineEdit>("reportSearch")->setText(search);
    auto* exams = find<QComboBox>("examFilterBox");
    exams->setCurrentIndex(exam);
    emit exams->activated(exam);
    // An invalid QDate in the data means that the picker is not opened and that this side of the
    // range stays open.
    if (from.isValid()) QVERIFY(pickDate("fromDateButton", "fromDatePicker", from));
    if (to.isValid()) QVERIFY(pickDate("toDateButton", "toDatePicker", to));
    const QJsonObject book = exportBook();
    // A section left without rows still has its sheet with the header. Checking the names first
    // makes sure that a count of 0 below means an empty sheet and not a missing one.
    QCOMPARE(sheetNames(book), kAllSheets);
    QList<int> counts;
    for (const QString& sheet : kAllSheets) counts << int(sheetRows(book, sheet).size());
    QCOMPARE(counts, rows);
  }

  // The A4 portrait document: the head, the course and the date, a table per ticked section, and
  // the line of a section the filters left empty.
  void pdfSections() {
    QVERIFY(open());
    tick({"attendance", "fees", "payments"});
    find<QLineEdit>("reportSearch")->setText("sara");
    // The press shows at once, before the report is laid out: both buttons off, the progress shown.
    find<QPushButton>("exportPdfButton")->click();
    QVERIFY(!find<QPushButton>("exportPdfButton")->isEnabled() && !find<QPushButton>("exportExcelButton")->isEnabled());
    QVERIFY(find<QWidget>("exportProgress")->isVisible());
    // click() runs its handlers before it returns. No print at this point means that the work
    // waits for a later turn of the event loop, which gives the window the chance to paint the
    // progress first.
    QCOMPARE(output->prints, 0);
    QTRY_VERIFY(output->prints == 1 && !page->isExporting());
    const QByteArray pdf = output->printed->toPdf();
    QVERIFY(!pdf.isEmpty());
    // pdfinfo adds the unit and the name of the paper after the two numbers, so only the start is
    // compared.
    QVERIFY2(reportPdfInfo(pdf, "Page size").startsWith("595 x 842"), qPrintable(reportPdfInfo(pdf, "Page size")));
    const PageSetup& setup = output->printed->setup();
    QCOMPARE(setup.orientation, QPageLayout::Portrait);
    // A4 (595.28 by 841.89 points), which the documents layer writes in whole points.
    QVERIFY(qAbs(setup.pageSizePoints().width() - 595.28) < 1 && qAbs(setup.pageSizePoints().height() - 841.89) < 1);
    QCOMPARE(setup.margins, QMarginsF(56.69, 56.69, 56.69, 56.69));
    QVERIFY(reportPdfImages(pdf) >= 1);
    const QString text = reportPdfText(pdf);
    for (const QString& expected :
         {QStringLiteral("Talvorix"), QStringLiteral("تقارير المعلم"), QStringLiteral("الحضور والغياب"),
          QStringLiteral("طريقة التسجيل"), QStringLiteral("جدول الرسوم"), QStringLiteral("الاستحقاق"),
          QStringLiteral("100.00"), QStringLiteral("المدفوعات"), QStringLiteral("رقم الإيصال"), QStringLiteral("R1"),
          QStringLiteral("60.00"), QStringLiteral("manual")})
      QVERIFY2(text.contains(expected), qPrintable(expected + "\n" + text));
    // poppler places the colon of a right-to-left line by its visual side: lines are not compared whole.
    const auto lineHas = [&text](const QString& label, const QString& value) {
      for (const QString& line : text.split('\n'))
        if (line.contains(label) && line.contains(value)) return true;
      return false;
    };
    QVERIFY(lineHas("المقرر", "الجبر"));
    QVERIFY(lineHas("تاريخ إنشاء التقرير", QDate::currentDate().toString("yyyy/MM/dd")));
    // Not ticked, and not Sara's.
    for (const QString& absent : {QStringLiteral("قائمة الطلاب"), QStringLiteral("درجات الاختبارات"),
                                  QStringLiteral("Omar"), QStringLiteral("80.00")})
      QVERIFY2(!text.contains(absent), qPrintable(absent));
    // Sara has rows in all three ticked sections, so the line for an empty section must not appear
    // at all.
    QVERIFY(!text.contains("لا توجد بيانات ضمن الفلاتر الحالية"));

    // No name or other text matches this, so each of the three ticked sections shows its line
    // once. The second print also shows that a later export takes the search as it stands then.
    find<QLineEdit>("reportSearch")->setText("nobody");
    const QString empty = reportPdfText(exportPdf());
    QCOMPARE(empty.count("لا توجد بيانات ضمن الفلاتر الحالية"), 3);
  }

  void longTableRunsOverPages() {
    // One mark a day from 1 January to 8 June 2024, each with an id of its own. They go in before
    // open(), as the page reads its report while it opens.
    Json marks = Json::array();
    for (int i = 0; i < 160; ++i)
      marks.push_back(Json{{"id", QString("m%1").arg(i).toStdString()},
                           {"course_id", "c1"},
                           {"student_id", "s1"},
                           {"attendance_date", QDate(2024, 1, 1).addDays(i).toString(Qt::ISODate).toStdString()},
                           {"status", "present"},
                           {"method", "manual"}});
    host->addRows(Json{{"attendance", marks}});
    QVERIFY(open());
    tick({"attendance"});
    const QByteArray pdf = exportPdf();
    const int pages = reportPdfInfo(pdf, "Pages").toInt();
    // Three pages is the least that has a page which is neither the first nor the last. An
    // unreadable count comes out as 0 and fails here too, before the loop could pass without a
    // single turn.
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    // The first page, for a person to look at.
    docs_test::run("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile",
                                docs_test::writeTemp("reports_long.pdf", pdf),
                                docs_test::outputPath("screenshots", "teacher_reports_pdf")});
    // Pages count from 1, and 0 would make reportPdfText read the whole document. The column title
    // has to be on every page, while the head with the name belongs to the first page alone.
    for (int p = 1; p <= pages; ++p) {
      const QString text = reportPdfText(pdf, p);
      QVERIFY2(text.contains("طريقة التسجيل"), qPrintable(QString("page %1 lacks the header").arg(p)));
      QCOMPARE(text.contains("Talvorix"), p == 1);
    }
  }

  // With nothing ticked both exports fail with their lead and the safe text, and hand nothing on.
  void nothingTicked_data() {
    QTest::addColumn<bool>("pdf");
    QTest::addRow("pdf") << true;
    QTest::addRow("excel") << false;
  }
  void nothingTicked() {
    QFETCH(bool, pdf);
    QVERIFY(open());
    tick({});
    if (pdf) page->exportPdf();
    else page->exportExcel();
    QTRY_VERIFY(!snackTexts().isEmpty() && !page->isExporting());
    // The lead tells which export failed, and after it comes the general text instead of the
    // cause.
    QCOMPARE(lastSnack(), (pdf ? QString("تعذر إنشاء PDF: ") : QString("تعذر تصدير Excel: ")) + kGeneric);
    QCOMPARE(tx::SnackBar::currentBackground(page), PageKit::red);
    // Neither counter goes below zero, so a sum of 0 means that both are 0.
    QCOMPARE(output->prints + output->saves, 0);
    QVERIFY(find<QPushButton>("exportPdfButton")->isEnabled());
    QVERIFY(find<QPushButton>("exportExcelButton")->isEnabled());
  }

  // A cancelled save dialog says nothing.
  void cancelledSaveSaysNothing() {
    QVERIFY(open());
    // The recorder now answers like a save dialog that was cancelled. It still counts the attempt,
    // so the wait below shows that the export got as far as the dialog.
    output->cancel = true;
    page->exportExcel();
    QTRY_VERIFY(output->saves == 1 && !page->isExporting());
    // That something does not appear cannot be waited for, so a late snack is given a short time
    // to show up before the check.
    QTest::qWait(20);
    QVERIFY(snackTexts().isEmpty());
  }
};

QTEST_MAIN(TstTeacherReportsPage)
#include "tst_teacher_reports_page.moc"
