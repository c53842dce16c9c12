// Our own documents, a teacher's course report and a question sheet, in the print preview as the
// client opens it: a dialog of the client's window whose pages are drawn from the document's
// layout (no PDF renderer), and whose Print, once the print dialog has chosen a printer (here one
// that prints to a file, as the dialog's PDF choice does), prints the saved PDF's pages: the text
// read back is the saved PDF's, page by page, and the preview's pages carry the saved PDF's ink.

#include "app/features/assessments/services/question_pdf_service.h"
#include "app/features/teacher_reports/data/report_exports.h"
#include "platform/docs/document_output.h"
#include "tests/app/features/assessments/questionsheet/sheet_rows.h"
#include "tests/platform/docs/docs_test_util.h"
#include "tests/platform/docs/preview_pictures.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tx::docs;

namespace {

std::shared_ptr<const PagedDocument> courseReport() {
  reportexports::PdfSection students;
  students.key = QStringLiteral("students");
  students.title = QStringLiteral("الطلاب المسجلون");
  students.headers = {QStringLiteral("الطالب"), QStringLiteral("البريد"), QStringLiteral("الحالة"),
                      QStringLiteral("الرسوم")};
  for (int i = 1; i <= 70; ++i)
    students.rows << QStringList{QStringLiteral("طالب رقم %1").arg(i), QStringLiteral("s%1@talvorix.demo").arg(i),
                                 i % 3 ? QStringLiteral("نشط") : QStringLiteral("موقوف"),
                                 QString::number(120 + i * 2.5, 'f', 1)};
  auto document = std::make_shared<const PagedDocument>(reportexports::pdf(
      {students}, QStringLiteral("الجبر للصف التاسع"), QDate(2026, 12, 17), reportexports::loadAssets()));
  document->pageCount();
  return document;
}

std::shared_ptr<const PagedDocument> questionSheet() {
  tx::JsonList rows = sheet_rows::mixedBank();
  for (int i = 1; i <= 6; ++i) rows.push_back(sheet_rows::row(sheet_rows::longQuestion(i)));
  return testing::await(QuestionPdfService::sheet(QStringLiteral("الرياضيات للصف التاسع"), rows, true,
                                                  QStringLiteral("بنك أسئلة المقرر")));
}

// One page of a PDF as poppler reads it back.
QString pageText(const QString& pdf, int page) {
  return docs_test::run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                                      QStringLiteral("-f"), QString::number(page),
                                                      QStringLiteral("-l"), QString::number(page), pdf,
                                                      QStringLiteral("-")})
      .out;
}

int pdfPages(const QString& pdf) {
  const QString info = docs_test::run(QStringLiteral("pdfinfo"), {pdf}).out;
  for (const QString& line : info.split(u'\n'))
    if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
  return -1;
}

}  // namespace

class TstDocumentPrinting : public QObject {
  Q_OBJECT

 private slots:
  void printsTheSavedPdfsPages_data() {
    QTest::addColumn<bool>("report");
    QTest::addColumn<QString>("name");
    QTest::addRow("course report") << true << QStringLiteral("تقرير المقرر");
    QTest::addRow("question sheet") << false << QStringLiteral("بنك أسئلة المقرر.pdf");
  }
  void printsTheSavedPdfsPages() {
    QFETCH(bool, report);
    QFETCH(QString, name);
    const std::shared_ptr<const PagedDocument> document = report ? courseReport() : questionSheet();
    const int pages = document->pageCount();
    QVERIFY2(pages >= 2, "the document should run over a page");
    QTemporaryDir dir;
    const QString saved = docs_test::writeTemp(report ? QStringLiteral("printing-report-saved.pdf")
                                                      : QStringLiteral("printing-sheet-saved.pdf"),
                                               document->toPdf());
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));

    QWidget window;
    window.setObjectName(QStringLiteral("TalvorApp"));
    window.resize(1024, 700);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    constexpr int kWidth = 1240;
    bool inside = false;
    int shownPages = -1;
    QList<QImage> shown;
    QTimer::singleShot(0, [&] {
      QPrintPreviewDialog* dialog = nullptr;
      QTRY_VERIFY((dialog = window.findChild<QPrintPreviewDialog*>(QStringLiteral("printPreviewDialog"))) &&
                  dialog->isVisible());
      inside = dialog->parentWidget() == &window && dialog->windowTitle() == name;
      auto* preview = dialog->findChild<QPrintPreviewWidget*>();
      QTRY_VERIFY(preview && preview->pageCount() > 0);
      shownPages = preview->pageCount();
      shown = docs_test::previewPictures(preview, kWidth);
      // The dialog as the user sees it, to look at.
      dialog->grab().save(docs_test::outputPath(QStringLiteral("test-output/docs"),
                                                QStringLiteral("printing-%1-dialog.png").arg(report ? "report" : "sheet")));
      // What the dialog's Print runs once the print dialog has been accepted, with its printer set
      // to print to a file.
      dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
      dialog->printer()->setOutputFileName(printed);
      preview->print();
      dialog->reject();
    });
    DialogDocumentOutput output;
    testing::await(output.printPreview(document, name));
    QVERIFY(inside);
    QCOMPARE(shownPages, pages);
    QCOMPARE(int(shown.size()), pages);

    QCOMPARE(pdfPages(printed), pages);
    QCOMPARE(pdfPages(saved), pages);
    for (int page = 1; page <= pages; ++page) {
      const QString text = pageText(saved, page);
      QVERIFY2(text.trimmed().size() > 40, qPrintable(text));
      QCOMPARE(pageText(printed, page), text);
      const QImage fromFile = docs_test::pdfPicture(saved, page, kWidth, dir.filePath(QStringLiteral("saved-%1").arg(page)));
      QVERIFY(!fromFile.isNull());
      // The preview's page, to look at.
      shown[page - 1].save(docs_test::outputPath(
          QStringLiteral("test-output/docs"),
          QStringLiteral("printing-%1-preview-%2.png").arg(report ? "report" : "sheet").arg(page)));
      const double ink = docs_test::matchingInk(shown[page - 1], fromFile);
      QVERIFY2(ink > 0.9, qPrintable(QStringLiteral("page %1: %2 of the ink shared").arg(page).arg(ink)));
    }
  }
};

QTEST_MAIN(TstDocumentPrinting)
#include "tst_document_printing.moc"
