// The fees page's exports, read back with real readers: the PDF statement with poppler (title
// block once, header row on every page, columns in order, totals of the shown rows only) and the
// spreadsheet with openpyxl (the empty "Sheet1", then the report with text and number cells); the
// file names, the save dialog's request, and the failures.

#include "app/core/errors/app_error_message.h"
#include "app/features/fees/data/fee_exports.h"
#include "app/features/fees/data/fee_rows.h"
#include "app/features/fees/presentation/teacher_financial_page.h"
#include "platform/docs/document_output.h"
#include "platform/docs/font_registry.h"
#include "tests/app/features/fees/fee_page_rows.h"
#include "tests/platform/docs/docs_test_util.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"
#include "tests/support/recording_output.h"

#include <QComboBox>
#include <QToolButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace testing;
using namespace tx::docs;
using tx::Json;

namespace {

// The page's text as a reader copies it: presentation forms folded, direction marks dropped.
QString pdfText(const QByteArray& pdf, int page = 0) {
  const QString path = docs_test::writeTemp(QStringLiteral("fees.pdf"), pdf);
  QStringList args;
  if (page > 0) args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
  args << path << QStringLiteral("-");
  return docs_test::run(QStringLiteral("pdftotext"), args)
      .out.normalized(QString::NormalizationForm_KC)
      .remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
}

int pdfPages(const QByteArray& pdf) {
  const QString path = docs_test::writeTemp(QStringLiteral("fees.pdf"), pdf);
  const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                     .match(docs_test::run(QStringLiteral("pdfinfo"), {path}).out);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pageSize(const QByteArray& pdf) {
  const QString path = docs_test::writeTemp(QStringLiteral("fees.pdf"), pdf);
  const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+ x [\\d.]+)"))
                     .match(docs_test::run(QStringLiteral("pdfinfo"), {path}).out);
  return m.captured(1);
}

// Left edges of the words of page 1 holding `needle` (Latin and digits come as whole words).
QList<double> wordLefts(const QByteArray& pdf, const QString& needle) {
  const QString path = docs_test::writeTemp(QStringLiteral("fees.pdf"), pdf);
  const QString html = docs_test::run(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                       QStringLiteral("-l"), QStringLiteral("1"), path, QStringLiteral("-")})
                           .out;
  QList<double> out;
  static const QRegularExpression word(QStringLiteral("<word xMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(2).contains(needle)) out << m.captured(1).toDouble();
  }
  return out;
}

// Whether a line holding the label holds the value too: poppler places the neutral marks and the
// numbers of a right-to-left line by their visual side, so a line is not compared whole.
bool lineHas(const QString& text, const QString& label, const QString& value) {
  for (const QString& line : text.split(u'\n'))
    if (line.contains(label) && line.contains(value)) return true;
  return false;
}

// {"sheets": [...], "rows": [[[type, value], ...], ...], "rightToLeft": bool, "styled": bool} of the
// report sheet as openpyxl reads it ("styled": a cell carries a format of its own).
QJsonObject readBook(const QByteArray& bytes) {
  const QString path = docs_test::writeTemp(QStringLiteral("fees.xlsx"), bytes);
  const QString script = QStringLiteral(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[-1]
out = {"sheets": wb.sheetnames, "first": [[c.value for c in r] for r in wb.worksheets[0].iter_rows()],
       "rows": [[[c.data_type, c.value] for c in r] for r in ws.iter_rows()],
       "rightToLeft": bool(ws.sheet_view.rightToLeft),
       "styled": any(c.has_style for r in ws.iter_rows() for c in r)}
print(json.dumps(out, ensure_ascii=False))
)");
  const auto r = docs_test::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
  if (r.code != 0) QTest::qFail(qPrintable(QStringLiteral("the xlsx reader failed: ") + r.err), __FILE__, __LINE__);
  return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

}  // namespace

class TstFeeExports : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  std::shared_ptr<testing::RecordingOutput> output;
  TeacherFinancialPage* page = nullptr;

  bool open() {
    page = new TeacherFinancialPage(host->app());
    if (!host->showPage(page, true)) return false;
    return QTest::qWaitFor([&] { return !page->isLoading(); });
  }
  // Many fees of one student, for a statement over several pages.
  void addManyFees(int count) {
    Json fees = Json::array();
    for (int i = 0; i < count; ++i)
      fees.push_back(
          Json{{"id", QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')).toStdString()},
               {"enrollment_id", "e1"},
               {"fee_month", QStringLiteral("2023-%1-01").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).toStdString()},
               {"amount", 10},
               {"paid", 0},
               {"status", "unpaid"}});
    host->addRows(Json{{"enrollment_monthly_fees", fees}});
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  void init() {
    host = std::make_unique<PageHost>();
    host->addRows(feepagerows::kRows);
    host->signInAs(Role::Teacher, QStringLiteral("t-me"));
    output = std::make_shared<testing::RecordingOutput>();
    host->app().setDocumentOutput(output);
  }
  void cleanup() {
    QVERIFY(closeWhenIdle<TeacherFinancialPage>(host));
    output.reset();
  }

  // First, before any font of the statement is registered: a missing font file names the fonts.
  void missingFontsAreNamed() {
    QTemporaryDir empty;
    FontRegistry::setAssetRoot(empty.path());
    QVERIFY(open());
    page->exportPdf();
    QTRY_VERIFY(lastSnack().startsWith(QStringLiteral("لتصدير PDF، تأكد من وجود الخطوط NotoSansArabic-Regular.ttf")));
    QCOMPARE(lastSnack(),
             QStringLiteral("لتصدير PDF، تأكد من وجود الخطوط NotoSansArabic-Regular.ttf و NotoSansArabic-Bold.ttf و "
                            "NotoSans-Regular.ttf و NotoSans-Bold.ttf داخل assets/fonts وتسجيل مجلد الخطوط في "
                            "app/CMakeLists.txt."));
    QCOMPARE(output->shares, 0);
    FontRegistry::setAssetRoot({});
  }

  // A search that leaves three fees exports those three, with their own totals.
  void statementOfTheShownRows() {
    QVERIFY(open());
    host->find<QLineEdit>("feesSearch")->setText("omar");
    QCOMPARE(page->shownCount(), 3);
    page->exportPdf();
    QTRY_COMPARE(output->shares, 1);
    QCOMPARE(output->pdfName,
             QStringLiteral("Talvorix_Financial_") + QDate::currentDate().toString("yyyyMMdd") + ".pdf");
    QCOMPARE(pageSize(output->pdf), QStringLiteral("842 x 595"));
    const QString text = pdfText(output->pdf);
    QVERIFY2(text.contains(QStringLiteral("Talvorix")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("التقرير المالي للمعلم")));
    QVERIFY(lineHas(text, QStringLiteral("تاريخ التقرير"), QDate::currentDate().toString("yyyy-MM-dd")));
    // Totals of the three (150 + 120 + 40 owed, nothing paid), not of all seven fees.
    QVERIFY(lineHas(text, QStringLiteral("عدد السجلات"), QStringLiteral("3")));
    QVERIFY(lineHas(text, QStringLiteral("إجمالي الرسوم"), QStringLiteral("₪ 310.00")));
    QVERIFY(lineHas(text, QStringLiteral("إجمالي المحصل"), QStringLiteral("₪ 0.00")));
    QVERIFY(lineHas(text, QStringLiteral("إجمالي المتبقي"), QStringLiteral("₪ 310.00")));
    // Amounts without a currency sign in the table; the status without one and the unknown one.
    for (const QString& cell :
         {QStringLiteral("150.00"), QStringLiteral("120.00"), QStringLiteral("40.00"), QStringLiteral("late")})
      QVERIFY2(text.contains(cell), qPrintable(cell));
    QCOMPARE(text.count(QStringLiteral("₪")), 3);
    // Columns laid out from the left: status, remaining, paid, amount, month, course, student.
    const double status = wordLefts(output->pdf, QStringLiteral("late")).value(0, -1);
    const double amount = wordLefts(output->pdf, QStringLiteral("120.00")).value(0, -1);
    const double course = wordLefts(output->pdf, QStringLiteral("Algebra")).value(0, -1);
    const double student = wordLefts(output->pdf, QStringLiteral("Omar")).value(0, -1);
    QVERIFY2(status >= 0 && status < amount && amount < course && course < student,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(status).arg(amount).arg(course).arg(student)));
  }

  void longStatementRepeatsItsHeader() {
    addManyFees(120);
    QVERIFY(open());
    QVERIFY(choose(host->find<QComboBox>("sortOrder"), "month"));
    page->exportPdf();
    QTRY_COMPARE(output->shares, 1);
    const int pages = pdfPages(output->pdf);
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    for (int p = 1; p <= pages; ++p) {
      const QString text = pdfText(output->pdf, p);
      for (const QString& header :
           {QStringLiteral("الحالة"), QStringLiteral("المتبقي"), QStringLiteral("المدفوع"), QStringLiteral("الرسوم"),
            QStringLiteral("الشهر"), QStringLiteral("المقرر"), QStringLiteral("الطالب")})
        QVERIFY2(text.contains(header), qPrintable(QStringLiteral("page %1 lacks %2").arg(p).arg(header)));
      QCOMPARE(text.contains(QStringLiteral("Talvorix")), p == 1);
    }
    QVERIFY(lineHas(pdfText(output->pdf, 1), QStringLiteral("عدد السجلات"), QStringLiteral("127")));
    // The first page, for a person to look at.
    const QString pdf = docs_test::writeTemp(QStringLiteral("fees-statement.pdf"), output->pdf);
    const QString png =
        docs_test::outputPath(QStringLiteral("screenshots"), QStringLiteral("teacher_financial_statement"));
    QCOMPARE(
        docs_test::run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                                    QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                    QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, png})
            .code,
        0);
  }

  void spreadsheetOfTheShownRows() {
    QVERIFY(open());
    QVERIFY(choose(host->find<QComboBox>("sortOrder"), "status"));
    page->exportExcel();
    QTRY_COMPARE(output->saves, 1);
    QCOMPARE(output->request.title, QStringLiteral("حفظ التقرير المالي بصيغة Excel"));
    QCOMPARE(output->request.suggestedName,
             QStringLiteral("Talvorix_Financial_") + QDate::currentDate().toString("yyyyMMdd") + ".xlsx");
    QCOMPARE(output->request.extensions, QStringList({"xlsx"}));
    // Told with where it went and a way to its folder.
    QTRY_COMPARE(lastSnack(), tx::docs::savedText(QStringLiteral("/tmp/") + output->request.suggestedName,
                                                  QStringLiteral("تم تجهيز تقرير Excel.")));
    QCOMPARE(tx::SnackBar::currentAction(page), QStringLiteral("فتح المجلد"));
    QVERIFY(testing::saveScreenshot(host->page()->window(), QStringLiteral("teacher_financial_excel_saved")));
    const QJsonObject book = readBook(output->saved);
    QCOMPARE(book["sheets"].toArray(), (QJsonArray{"Sheet1", "التقرير المالي"}));
    QVERIFY(book["first"].toArray().isEmpty());
    // The sheet is as a new one: no right-to-left setting and no formats.
    QCOMPARE(book["rightToLeft"].toBool(), false);
    QCOMPARE(book["styled"].toBool(), false);
    const QJsonArray rows = book["rows"].toArray();
    QCOMPARE(rows.size(), 8);
    QStringList header;
    for (const auto& c : rows[0].toArray()) header << c.toArray()[1].toString();
    QCOMPARE(header, QStringList({"اسم الطالب", "رقم الطالب", "الصف", "المقرر", "الشهر", "الرسوم", "المدفوع", "المتبقي",
                                  "حالة الدفع"}));
    // In the status order: "-" first (Omar's Physics fee without month), then "late", ...
    const auto cells = [&](int row) {
      QStringList out;
      for (const auto& c : rows[row].toArray()) {
        const QJsonArray pair = c.toArray();
        const QJsonValue v = pair[1];
        out << pair[0].toString() + QLatin1Char(':') + (v.isDouble() ? QString::number(v.toDouble()) : v.toString());
      }
      return out;
    };
    QCOMPARE(cells(1), QStringList({"s:Omar", "s:2002", "n:", "s:Physics", "s:-", "n:40", "n:0", "n:40", "s:-"}));
    QCOMPARE(cells(2),
             QStringList({"s:Omar", "s:2002", "n:", "s:Algebra", "s:مايو 2024", "n:120", "n:0", "n:120", "s:late"}));
    QCOMPARE(cells(7), QStringList({"s:Sara", "s:AB-12", "s:10", "s:مقرر غير محدد", "s:فبراير 2024", "n:80", "n:0",
                                    "n:80", "s:معفى"}));
    // A row's cell in the column of the fees table's list named `key`.
    const auto at = [&](int row, const QString& key) {
      return cells(row).value(int(columnIndex(columnsIn(feeColumns(), TableOutput::Sheet), key)), "<none>");
    };
    // The student without a name and without a number.
    bool nameless = false;
    for (int r = 1; r < rows.size(); ++r)
      if (at(r, "student") == QStringLiteral("s:طالب")) {
        nameless = true;
        QCOMPARE((QStringList{at(r, "number"), at(r, "grade"), at(r, "course")}),
                 QStringList({"n:", "s:11", "s:Physics"}));
        QCOMPARE((QStringList{at(r, "amount"), at(r, "paid"), at(r, "remaining")}),
                 QStringList({"n:200", "n:50", "n:150"}));
      }
    QVERIFY(nameless);
    // 0.30 remains as a number.
    bool point3 = false;
    for (int r = 1; r < rows.size(); ++r) point3 = point3 || at(r, "remaining") == QLatin1String("n:0.3");
    QVERIFY(point3);
  }

  // A column added to the list reaches the outputs it names, under their headers, and no other.
  void aColumnIsOneEntryOfTheList() {
    ColumnList columns = feeColumns();
    columns.insert(1, TableColumn{.key = "id",
                                  .header = "المعرّف",
                                  .value = [](const RowView& row) { return viewOfRow<FeeRow>(row).id(); },
                                  .outputs = TableOutput::Sheet | TableOutput::Screen,
                                  .sheetHeader = "رمز الرسوم"});
    const HeldRows<FeeRow> rows(tx::JsonList{Json{{"id", "f-77"}, {"amount", 20}, {"paid", 5}, {"status", "partial"}}},
                                QList<feerows::FeeStudent>{feerows::FeeStudent{.name = "Rami"}});
    const XlsxWorkbook book = feeexports::workbook(rows, columns);
    const QJsonArray sheet = readBook(book.encode())["rows"].toArray();
    QCOMPARE(sheet.size(), 2);
    QCOMPARE(sheet[0].toArray()[1].toArray()[1].toString(), QStringLiteral("رمز الرسوم"));
    QCOMPARE(sheet[1].toArray()[0].toArray()[1].toString(), QStringLiteral("Rami"));
    QCOMPARE(sheet[1].toArray()[1].toArray()[1].toString(), QStringLiteral("f-77"));
    QCOMPARE(sheet[1].toArray().size(), 10);
    // Not in the statement: its header and its cell stay out.
    const QString text =
        pdfText(feeexports::statement(rows, columns, feeexports::loadStatementFonts(), QDate(2024, 3, 5)).toPdf());
    QVERIFY2(text.contains(QStringLiteral("Rami")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("f-77")));
    QVERIFY(!text.contains(QStringLiteral("المعرّف")));
  }

  // The file is made away from the window: while it is, both export actions wait, and a second
  // click makes no second file.
  void anExportRunsOnceAtATime() {
    QVERIFY(open());
    auto* pdf = host->find<QToolButton>("exportPdfAction");
    auto* excel = host->find<QToolButton>("exportExcelAction");
    page->exportExcel();
    QVERIFY(!pdf->isEnabled() && !excel->isEnabled());
    page->exportExcel();
    page->exportPdf();
    QTRY_COMPARE(output->saves, 1);
    QTRY_VERIFY(pdf->isEnabled() && excel->isEnabled());
    QCOMPARE(output->shares, 0);
    QCOMPARE(output->saves, 1);
    page->exportPdf();
    QTRY_COMPARE(output->shares, 1);
  }

  void cancelledSaveSaysNothing() {
    output->cancel = true;
    QVERIFY(open());
    const int before = int(snackTexts().size());
    page->exportExcel();
    QTRY_COMPARE(output->saves, 1);
    QTest::qWait(30);
    QCOMPARE(int(snackTexts().size()), before);
  }

  void nothingToExport() {
    QVERIFY(open());
    host->find<QLineEdit>("feesSearch")->setText("zzz");
    page->exportExcel();
    QTRY_COMPARE(lastSnack(), QStringLiteral("لا توجد بيانات لتصديرها."));
    QCOMPARE(output->saves, 0);
  }

 private:
  static bool choose(QComboBox* combo, const QString& value) {
    const int index = combo ? combo->findData(value) : -1;
    if (index < 0) return false;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    return true;
  }
};

QTEST_MAIN(TstFeeExports)
#include "tst_fee_exports.moc"
