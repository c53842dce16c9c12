// The save dialog writes the bytes where the user chose, under the suggested name and with the
// allowed extension; cancelling writes nothing and is no failure.

#include "docs_test_util.h"
#include "preview_pictures.h"
#include "platform/docs/document_output.h"
#include "platform/docs/temporary_documents.h"
#include "platform/docs/xlsx_workbook.h"
#include "platform/docs/font_registry.h"
#include "platform/modules/bundled_module.h"
#include "platform/docs/bidi_text.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/url_launcher.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_finders.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QFile>
#include <QLockFile>
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tx::docs;

namespace {
QPrintPreviewDialog* openPreview() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QPrintPreviewDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

// What a poppler tool prints for a file; empty when it fails.
QString popplerOutput(const QString& tool, const QStringList& arguments) {
  QProcess process;
  process.start(tool, arguments);
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Whether the tool bar shows the action's button whole, not in its overflow menu.
bool showsWhole(QToolBar* bar, QAction* action) {
  QWidget* button = action ? bar->widgetForAction(action) : nullptr;
  return button && button->isVisible() && bar->rect().contains(button->geometry());
}
}  // namespace

class TstDocsOutput : public QObject {
  Q_OBJECT

 private slots:
  void savesTheBytesUnderTheChosenName() {
    QTemporaryDir dir;
    QString suggested;
    QTimer::singleShot(0, [&] {
      QTRY_VERIFY(testing::openFileDialog());
      QFileDialog* d = testing::openFileDialog();
      suggested = d->selectedFiles().value(0);
      QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
      QVERIFY(d->nameFilters().join(u' ').contains(QStringLiteral("*.xlsx")));
      d->selectFile(dir.filePath(QStringLiteral("تقرير")));
      static_cast<QDialog*>(d)->accept();
    });
    DialogDocumentOutput output;
    const auto path = testing::await(output.save(SaveRequest{QStringLiteral("حفظ التقرير المالي بصيغة Excel"),
                                                             QStringLiteral("Talvorix_Financial_20240305.xlsx"),
                                                             {QStringLiteral("xlsx")}},
                                                 QByteArray("PK-bytes")));
    QVERIFY(suggested.endsWith(QStringLiteral("Talvorix_Financial_20240305.xlsx")));
    QVERIFY(path);
    QCOMPARE(*path, dir.filePath(QStringLiteral("تقرير.xlsx")));
    QFile f(*path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("PK-bytes"));
  }

  // A PDF handed over by file name (the fees statement) is saved and told over the window it came
  // from, with where it went and a way to its folder; a cancelled save tells nothing.
  void shareTellsWhereItSaved_data() {
    QTest::addColumn<bool>("chosen");
    QTest::addRow("saved") << true;
    QTest::addRow("cancelled") << false;
  }
  void shareTellsWhereItSaved() {
    QFETCH(bool, chosen);
    QWidget window;
    window.resize(640, 480);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTemporaryDir dir;
    QTimer::singleShot(0, [&] {
      QTRY_VERIFY(testing::openFileDialog());
      QFileDialog* d = testing::openFileDialog();
      if (!chosen) return static_cast<QDialog*>(d)->reject();
      d->selectFile(dir.filePath(QStringLiteral("الرسوم")));
      static_cast<QDialog*>(d)->accept();
    });
    tx::SnackBar::clearHistory();
    DialogDocumentOutput output;
    testing::await(output.share(QByteArray("%PDF-1.4"), QStringLiteral("Talvorix_Financial_20240305.pdf")));
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("الرسوم.pdf"))), chosen);
    const QString saved = QDir::toNativeSeparators(dir.filePath(QStringLiteral("الرسوم.pdf")));
    QCOMPARE(tx::SnackBar::history(),
             chosen ? QStringList{QStringLiteral("تم حفظ ملف PDF. حُفظ في: ") + isolateLtr(saved)} : QStringList());
    if (!chosen) return;
    auto launcher = std::make_shared<testing::RecordingLauncher>();
    tx::UrlLauncher::install(launcher);
    auto* action = window.findChild<QPushButton*>(QStringLiteral("snackBarAction"));
    QVERIFY(action && action->isVisible());
    QCOMPARE(action->text(), QStringLiteral("فتح المجلد"));
    action->click();
    tx::UrlLauncher::install(nullptr);
    QCOMPARE(launcher->launched, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
    QVERIFY(tx::SnackBar::currentText(&window).isEmpty());
  }

  // The words of every saved file: the caller's lead (or the plain one), then the path.
  void savedTextSaysWhere_data() {
    QTest::addColumn<QString>("lead");
    QTest::addColumn<QString>("text");
    const QString where = isolateLtr(QDir::toNativeSeparators(QStringLiteral("/home/u/Documents/a b.xlsx")));
    QTest::addRow("plain") << QString() << QStringLiteral("تم حفظ الملف في: ") + where;
    QTest::addRow("sentence") << QStringLiteral("تم تجهيز تقرير Excel.")
                              << QStringLiteral("تم تجهيز تقرير Excel. حُفظ في: ") + where;
    QTest::addRow("open lead") << QStringLiteral("تم تجهيز تقرير Excel للمقرر: الجبر")
                               << QStringLiteral("تم تجهيز تقرير Excel للمقرر: الجبر، حُفظ في: ") + where;
  }
  void savedTextSaysWhere() {
    QFETCH(QString, lead);
    QFETCH(QString, text);
    QCOMPARE(savedText(QStringLiteral("/home/u/Documents/a b.xlsx"), lead), text);
  }

  void cancelIsSilent() {
    QTimer::singleShot(0, [] {
      QTRY_VERIFY(testing::openFileDialog());
      testing::openFileDialog()->reject();
    });
    DialogDocumentOutput output;
    const std::optional<QString> path = testing::await(
        output.save(SaveRequest{QStringLiteral("حفظ"), QStringLiteral("a.pdf"), {QStringLiteral("pdf")}}, "x"));
    QVERIFY(!path);
  }

  void printPreviewShowsTheDocumentsOwnPages() {
    const LoadedFont font = FontRegistry::load(QStringLiteral("assets/fonts/Amiri-Regular.ttf"));
    auto doc = std::make_shared<PagedDocument>(PageSetup::a4(QPageLayout::Landscape, QMarginsF(18, 18, 18, 18)));
    doc->setTitle(QStringLiteral("teacher_weekly_schedule.pdf"));
    for (int i = 0; i < 3; ++i) {
      BoxStyle page;
      page.height = doc->contentSize().height();
      doc->add(box(text(QStringLiteral("صفحة %1").arg(i + 1), TextStyle::of(font, 20)), page));
    }
    int shownPages = -1;
    QString title;
    QTimer::singleShot(0, [&] {
      QPrintPreviewDialog* dialog = nullptr;
      QTRY_VERIFY((dialog = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<QPrintPreviewDialog*>(w); d && d->isVisible()) return d;
        return static_cast<QPrintPreviewDialog*>(nullptr);
      }()));
      title = dialog->windowTitle();
      auto* preview = dialog->findChild<QPrintPreviewWidget*>();
      QTRY_VERIFY(preview && preview->pageCount() > 0);
      shownPages = preview->pageCount();
      QCOMPARE(dialog->printer()->docName(), QStringLiteral("teacher_weekly_schedule.pdf"));
      QCOMPARE(dialog->printer()->pageLayout().orientation(), QPageLayout::Landscape);
      dialog->reject();
    });
    DialogDocumentOutput output;
    testing::await(output.printPreview(doc, QStringLiteral("teacher_weekly_schedule.pdf")));
    QCOMPARE(title, QStringLiteral("teacher_weekly_schedule.pdf"));
    QCOMPARE(shownPages, 3);

    // Finished bytes previewed as they are.
    shownPages = -1;
    QTimer::singleShot(0, [&] {
      QTRY_VERIFY(QApplication::activeModalWidget() || !QApplication::topLevelWidgets().isEmpty());
      QPrintPreviewWidget* preview = nullptr;
      QTRY_VERIFY([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<QPrintPreviewDialog*>(w); d && d->isVisible())
            preview = d->findChild<QPrintPreviewWidget*>();
        return preview && preview->pageCount() > 0;
      }());
      shownPages = preview->pageCount();
      static_cast<QDialog*>(preview->window())->reject();
    });
    testing::await(output.printPreviewPdf(doc->toPdf(), QStringLiteral("support_report.pdf")));
    QCOMPARE(shownPages, 3);
  }

  // Both previews open wide enough to show printing and the saving of the document's own PDF;
  // that save writes the PDF the documents layer made (fonts and text), not pictures of pages.
  void previewsPrintAndSaveTheVectorPdf_data() {
    QTest::addColumn<bool>("finishedBytes");
    QTest::addRow("document") << false;
    QTest::addRow("finished PDF") << true;
  }
  void previewsPrintAndSaveTheVectorPdf() {
    QFETCH(bool, finishedBytes);
    const LoadedFont font = FontRegistry::load(QStringLiteral("assets/fonts/Amiri-Regular.ttf"));
    auto doc = std::make_shared<PagedDocument>(PageSetup::a4(QPageLayout::Portrait, QMarginsF(18, 18, 18, 18)));
    doc->setTitle(QStringLiteral("question_sheet"));
    doc->add(text(QStringLiteral("ورقة الأسئلة Quiz 7"), TextStyle::of(font, 20)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.pdf"));
    bool printShown = false, saveShown = false, readable = false, saveFits = false, told = false;
    QString size;
    QTimer::singleShot(0, [&] {
      QPrintPreviewDialog* dialog = nullptr;
      QTRY_VERIFY((dialog = openPreview()));
      // Within the screen, most of its height, the page at the view's width.
      const QRect room = dialog->screen()->availableGeometry();
      auto* view = dialog->findChild<QPrintPreviewWidget*>();
      size = QStringLiteral("%1x%2 on %3x%4, zoom %5")
                 .arg(dialog->width())
                 .arg(dialog->height())
                 .arg(room.width())
                 .arg(room.height())
                 .arg(view->zoomFactor());
      readable = dialog->width() <= room.width() && dialog->height() <= room.height() &&
                 dialog->height() >= room.height() / 2 && view->zoomMode() == QPrintPreviewWidget::FitToWidth;
      auto* bar = dialog->findChild<QToolBar*>();
      QVERIFY(bar);
      QAction *print = nullptr, *save = nullptr;
      for (QAction* a : bar->actions()) {
        if (a->text().remove(u'&') == QLatin1String("Print")) print = a;
        if (a->objectName() == QLatin1String("savePdfAction")) save = a;
      }
      printShown = showsWhole(bar, print);
      saveShown = showsWhole(bar, save);
      QVERIFY(save);
      save->trigger();
      QTRY_VERIFY(testing::openFileDialog());
      saveFits = testing::openFileDialog()->height() <= room.height() && testing::openFileDialog()->width() <= room.width();
      QVERIFY(testing::openFileDialog()->nameFilters().join(u' ').contains(QStringLiteral("*.pdf")));
      testing::openFileDialog()->selectFile(path);
      static_cast<QDialog*>(testing::openFileDialog())->accept();
      QTRY_VERIFY(QFile::exists(path));
      // The save says so over the preview.
      QTRY_VERIFY((told = tx::SnackBar::history().contains(savedText(path, QStringLiteral("تم حفظ ملف PDF.")))));
      dialog->reject();
    });
    DialogDocumentOutput output;
    if (finishedBytes) testing::await(output.printPreviewPdf(doc->toPdf(), QStringLiteral("question_sheet.pdf")));
    else testing::await(output.printPreview(doc, QStringLiteral("question_sheet")));
    QVERIFY(printShown);
    QVERIFY(saveShown);
    QVERIFY2(readable, qPrintable(size));
    QVERIFY(saveFits);
    QVERIFY(told);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().startsWith("%PDF"));
    // pdffonts lists a font under its two header lines; pdftotext reads the Latin words back.
    QVERIFY(popplerOutput(QStringLiteral("pdffonts"), {path}).trimmed().split(u'\n').size() >= 3);
    QVERIFY(popplerOutput(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).contains(QStringLiteral("Quiz 7")));
  }

  // The previews above came through the documents module; a module or entry point that is not
  // there fails with the caller's lead and the reason, never with a crash.
  void modulesThatCannotBeLoadedFailClearly() {
    QVERIFY(tx::bundledModuleEntry(QStringLiteral("docs.so"), "talvorix_docs_module", QStringLiteral("lead. ")));
    const auto failure = [](const QString& file, const char* entry) -> QString {
      try {
        tx::bundledModuleEntry(file, entry, QStringLiteral("The module could not be loaded. "));
      } catch (const tx::StateError& e) {
        return e.text();
      }
      return QStringLiteral("loaded");
    };
    QCOMPARE(failure(QStringLiteral("no-such-module.so"), "talvorix_docs_module"),
             QStringLiteral("Bad state: The module could not be loaded. "));
    QVERIFY(
        failure(QStringLiteral("docs.so"), "no_such_entry").endsWith(QStringLiteral("docs.so has no no_such_entry")));
  }

  // The preview draws a document's pages from its layout, and shows what the saved PDF shows: a
  // right-to-left line drawn onto the preview's pages as text came out as
  // ":تاريخ إنشاء التقرير2026/12/17" (the preview keeps text as text and lays it out again, left
  // to right), while the saved PDF read right.
  void previewShowsTheSavedPdfsInk() {
    const LoadedFont font = FontRegistry::load(QStringLiteral("assets/fonts/Amiri-Regular.ttf"));
    const auto page = [&](Qt::LayoutDirection direction) {
      auto doc = std::make_shared<PagedDocument>(PageSetup::a4(QPageLayout::Portrait, QMarginsF(18, 18, 18, 18)));
      doc->setDirection(direction);
      doc->add(text(QStringLiteral("تاريخ إنشاء التقرير: ") + isolateLtr(QStringLiteral("2026/12/17")),
                    TextStyle::of(font, 28)));
      doc->add(formula(QStringLiteral("\\frac{1}{2} + x^2"), 28));
      return doc;
    };
    const auto doc = page(Qt::RightToLeft);
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.pdf"));
    const QString misread = dir.filePath(QStringLiteral("misread.pdf"));
    QVERIFY(writeFile(saved, doc->toPdf()));
    QVERIFY(writeFile(misread, page(Qt::LeftToRight)->toPdf()));
    QList<QImage> shown;
    QTimer::singleShot(0, [&] {
      QPrintPreviewDialog* dialog = nullptr;
      QTRY_VERIFY((dialog = openPreview()));
      auto* preview = dialog->findChild<QPrintPreviewWidget*>();
      QTRY_VERIFY(preview && preview->pageCount() > 0);
      shown = docs_test::previewPictures(preview, 300);
      dialog->reject();
    });
    DialogDocumentOutput output;
    testing::await(output.printPreview(doc, QStringLiteral("teacher_reports")));
    QCOMPARE(int(shown.size()), 1);
    const QImage fromFile = docs_test::pdfPicture(saved, 1, 300, dir.filePath(QStringLiteral("saved")));
    const QImage wrong = docs_test::pdfPicture(misread, 1, 300, dir.filePath(QStringLiteral("misread")));
    QVERIFY(!fromFile.isNull() && !wrong.isNull());
    QVERIFY2(docs_test::sharedInk(wrong, fromFile) < 0.2, qPrintable(QString::number(docs_test::sharedInk(wrong, fromFile))));
    const double ink = docs_test::matchingInk(shown[0], fromFile);
    QVERIFY2(ink > 0.9, qPrintable(QString::number(ink)));
  }

  // What the preview prints of a right-to-left line is what the saved PDF shows: its page, drawn
  // by the preview onto paper, has the saved PDF's ink where the saved PDF has it, so the date and
  // its colon stand on the sides they stand on in the file.
  void previewPageReadsAsTheSavedPdf() {
    const LoadedFont font = FontRegistry::load(QStringLiteral("assets/fonts/Amiri-Regular.ttf"));
    const auto page = [&](Qt::LayoutDirection direction) {
      auto doc = std::make_shared<PagedDocument>(PageSetup::a4(QPageLayout::Portrait, QMarginsF(18, 18, 18, 18)));
      doc->setDirection(direction);
      doc->setTitle(QStringLiteral("teacher_reports"));
      doc->add(text(QStringLiteral("تاريخ إنشاء التقرير: ") + isolateLtr(QStringLiteral("2026/12/17")),
                    TextStyle::of(font, 28)));
      return doc;
    };
    const auto doc = page(Qt::RightToLeft);
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.pdf"));
    const QString previewed = dir.filePath(QStringLiteral("previewed.pdf"));
    const QString misread = dir.filePath(QStringLiteral("misread.pdf"));
    const auto write = [](const QString& path, const QByteArray& bytes) {
      QFile file(path);
      return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(saved, doc->toPdf()));
    // The same line laid out left to right: what a preview that misread the line would show.
    QVERIFY(write(misread, page(Qt::LeftToRight)->toPdf()));

    // The preview draws its page onto a printer of its own paper, here one that prints to a file.
    bool drawn = false;
    QTimer::singleShot(0, [&] {
      QPrintPreviewDialog* dialog = nullptr;
      QTRY_VERIFY((dialog = openPreview()));
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(previewed);
      printer.setFullPage(true);
      printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
      emit dialog->paintRequested(&printer);
      drawn = true;
      dialog->reject();
    });
    DialogDocumentOutput output;
    testing::await(output.printPreview(doc, QStringLiteral("teacher_reports")));
    QVERIFY(drawn);

    // Each page as a picture, and the share of ink two pictures have in common.
    const auto picture = [&](const QString& pdf) {
      const QString stem = pdf.chopped(4);
      const QString tool = popplerOutput(QStringLiteral("pdftoppm"),
                                         {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-gray"),
                                          QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, stem});
      Q_UNUSED(tool);
      return QImage(stem + QStringLiteral(".png"));
    };
    using docs_test::sharedInk;
    const QImage fromFile = picture(saved);
    const QImage shown = picture(previewed);
    const QImage wrong = picture(misread);
    QVERIFY(!fromFile.isNull() && !shown.isNull() && !wrong.isNull());
    QCOMPARE(shown.size(), fromFile.size());
    // The measure tells the two orders apart at all.
    QVERIFY2(sharedInk(wrong, fromFile) < 0.2, qPrintable(QString::number(sharedInk(wrong, fromFile))));
    // The printed page is the document drawn again at the printer's resolution, so its letters'
    // edges move by a pixel here and there: most of the ink is shared, against next to none for
    // the other order.
    QVERIFY2(sharedInk(shown, fromFile) > 0.4, qPrintable(QString::number(sharedInk(shown, fromFile))));
  }

  // Files with people's data go to our own temporary folder only: what this run wrote goes when
  // the client ends, what an ended run left goes at the next start, what another running client
  // keeps there stays, and a workbook's scratch files go as soon as it is written.
  void temporaryDocumentsLeaveNothingBehind() {
    QTemporaryDir temp;
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString folder = temporaryDocumentsFolder();
    QCOMPARE(folder, temp.path() + QStringLiteral("/talvorix-documents"));
    const auto write = [&folder](const QString& name) {
      QVERIFY(QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + name).absolutePath()));
      QFile file(folder + QLatin1Char('/') + name);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("%PDF- another run's");
    };
    // What ended runs left: a viewer's copy of an older client, and the folder of a run that
    // ended while a viewer held a file open, its lock gone with the run.
    write(QStringLiteral("تقرير-Ab12Cd.pdf"));
    write(QStringLiteral("run-ended/workbook-a1b2c3/workbook.xlsx"));
    // Another client, running now: its viewer's copy and the workbook it is writing.
    QLockFile otherClient(folder + QStringLiteral("/run-other.lock"));
    QVERIFY(otherClient.tryLock(0));
    write(QStringLiteral("run-other/كشف-Xy12Zw.pdf"));
    write(QStringLiteral("run-other/workbook-d4e5f6/workbook.xlsx"));

    const QString mine =
        writeTemporaryDocument("%PDF- this run's", QStringLiteral("كشف: الرسوم"), QStringLiteral("pdf"));
    QVERIFY2(QFileInfo(mine).fileName().startsWith(QStringLiteral("كشف_ الرسوم-")), qPrintable(mine));
    const QString run = QFileInfo(mine).absolutePath();
    QCOMPARE(QFileInfo(run).absolutePath(), folder);
    QVERIFY(mine.endsWith(QLatin1String(".pdf")));
    XlsxWorkbook workbook;
    workbook.sheet(QStringLiteral("الرسوم")).appendTextRow({QStringLiteral("الطالب")});
    QVERIFY(workbook.encode().startsWith("PK"));
    const auto entries = [](const QString& path) {
      return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    };
    const QString runName = QFileInfo(run).fileName();
    QString live;
    {
      // A scratch folder in use while the sweep runs (a workbook written on the pool) is kept.
      const ScratchFolder scratch(QStringLiteral("workbook"));
      QVERIFY(scratch.isValid());
      QCOMPARE(QFileInfo(scratch.path()).absolutePath(), run);
      live = QFileInfo(scratch.path()).fileName();
      sweepTemporaryDocuments();
      QStringList expected{runName, runName + ".lock", "run-other", "run-other.lock"};
      expected.sort();
      QCOMPARE(entries(folder), expected);
      expected = QStringList{QFileInfo(mine).fileName(), live};
      expected.sort();
      QCOMPARE(entries(run), expected);
      QCOMPARE(entries(folder + "/run-other"), (QStringList{"workbook-d4e5f6", "كشف-Xy12Zw.pdf"}));
    }
    QCOMPARE(entries(run), QStringList{QFileInfo(mine).fileName()});
    // This run's files go with its folder and lock; the other client's stay until it has ended.
    removeTemporaryDocuments();
    QCOMPARE(entries(folder), (QStringList{"run-other", "run-other.lock"}));
    sweepTemporaryDocuments();
    QCOMPARE(entries(folder), (QStringList{"run-other", "run-other.lock"}));
    otherClient.unlock();
    sweepTemporaryDocuments();
    QVERIFY(QDir(folder).isEmpty());
    if (before.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", before);
  }

  void safeFileNames() {
    QCOMPARE(safeFileName(QStringLiteral(" بنك/أسئلة: الوحدة*1? \"أ\" <ب> | ج\\ ")),
             QStringLiteral("بنك_أسئلة_ الوحدة_1_ _أ_ _ب_ _ ج_"));
  }
};

QTEST_MAIN(TstDocsOutput)
#include "tst_docs_output.moc"
