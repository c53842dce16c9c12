#include "document_output.h"

#include "platform/async/async.h"
#include "platform/docs/bidi_text.h"
#include "platform/docs/docs_module.h"
#ifdef Q_OS_WIN
#include "platform/docs/system_pdf_viewer.h"
#endif
#include "platform/ui/file_dialogs.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/url_launcher.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

namespace tx::docs {

namespace {
Q_LOGGING_CATEGORY(lcOutput, "talvorix.docs.output")

std::shared_ptr<DocumentOutput>& processOutput() {
  static std::shared_ptr<DocumentOutput> output = std::make_shared<DialogDocumentOutput>();
  return output;
}

// Opens the dialog without blocking and waits for its end; a dialog destroyed with its parent
// counts as closed.
QCoro::Task<int> finished(QPointer<QDialog> dialog) {
  // Nothing to wait for (a document handed to another program).
  if (!dialog) co_return int(QDialog::Rejected);
  Completer<int> done;
  QObject::connect(dialog, &QDialog::finished, dialog, [done](int result) mutable { done.complete(result); });
  QObject::connect(dialog, &QObject::destroyed, [done]() mutable { done.complete(int(QDialog::Rejected)); });
  dialog->open();
  co_return co_await done;
}

// A saved PDF is told where the eye is; a save dialog closed without a file says nothing.
void tellSavedPdf(QWidget* over, const std::optional<QString>& path) {
  if (over && path) tellSaved(over, *path, QStringLiteral("تم حفظ ملف PDF."));
}

// The preview's own save action: nobody awaits it, so it tells its outcome itself, a failed write
// included, over the preview it was chosen from, or over the window that opened the preview when
// the preview has closed meanwhile (the "no PDF viewer" message closes as its "حفظ" is pressed).
QCoro::Task<void> saveFromPreview(DialogDocumentOutput* output, QByteArray pdf, QString documentName,
                                  std::shared_ptr<QPointer<QWidget>> preview, QPointer<QWidget> opener) {
  std::optional<QString> path;
  try {
    path = co_await output->savePdf(std::move(pdf), std::move(documentName));
  } catch (const std::exception&) {
    if (QWidget* over = *preview ? preview->data() : opener.data())
      SnackBar::show(over, QStringLiteral("تعذر حفظ ملف PDF."));
    co_return;
  }
  tellSavedPdf(*preview ? preview->data() : opener.data(), path);
}
}  // namespace

DocumentOutput& DocumentOutput::instance() { return *processOutput(); }

void DocumentOutput::install(std::shared_ptr<DocumentOutput> output) {
  processOutput() = output ? std::move(output) : std::make_shared<DialogDocumentOutput>();
}

QString savedText(const QString& path, const QString& lead) {
  const QString where = isolateLtr(QDir::toNativeSeparators(path));
  if (lead.isEmpty()) return QStringLiteral("تم حفظ الملف في: ") + where;
  const QString joint = lead.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral("، ");
  return lead + joint + QStringLiteral("حُفظ في: ") + where;
}

void tellSaved(QWidget* over, const QString& path, const QString& lead) {
  if (!over) return;
  // The folder as it was when saved: the message may be acted on after the file has moved.
  const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
  SnackBar::showWithAction(over, savedText(path, lead), QStringLiteral("فتح المجلد"), [folder] {
    detach(UrlLauncher::instance().launch(folder), "opening a saved file's folder");
  });
}

QString safeFileName(const QString& name) {
  QString out = name;
  for (QChar& c : out)
    if (QStringLiteral("\\/:*?\"<>|").contains(c)) c = u'_';
  return out.trimmed();
}

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw OperationFailure(QStringLiteral("could not write the file: ") + file.errorString());
}

QCoro::Task<void> DialogDocumentOutput::printPreview(std::shared_ptr<const PagedDocument> document,
                                                     QString documentName) {
  auto preview = std::make_shared<QPointer<QWidget>>();
  // The pages are painted afresh for the preview and again for the printer, from the layout the
  // PDF is written from (a printer that prints to a file gets the PDF's own pages).
  auto render = [document](QPagedPaintDevice* device) {
    try {
      document->render(device);
    } catch (const std::exception& e) {
      // Callers lay the document out before they hand it over; this is a safety net only.
      qCWarning(lcOutput) << "the document could not be painted:" << e.what();
    }
  };
  const QPointer<QWidget> opener = QApplication::activeWindow();
  auto savePdf = [this, document, documentName, preview, opener] {
    detach(saveFromPreview(this, document->toPdf(), documentName, preview, opener), "saving a previewed document");
  };
  QPointer<QDialog> dialog = docsModule().printPreview(documentName, document->pageLayout(), std::move(render),
                                                       std::move(savePdf), opener);
  *preview = dialog.data();
  co_await finished(dialog);
}

QCoro::Task<void> DialogDocumentOutput::printPreviewPdf(QByteArray pdf, QString documentName) {
  auto preview = std::make_shared<QPointer<QWidget>>();
  const QPointer<QWidget> opener = QApplication::activeWindow();
  auto savePdf = [this, pdf, documentName, preview, opener] {
    detach(saveFromPreview(this, pdf, documentName, preview, opener), "saving a previewed document");
  };
#ifdef Q_OS_WIN
  QPointer<QDialog> dialog = showInSystemPdfViewer(pdf, documentName, std::move(savePdf), opener);
#else
  QPointer<QDialog> dialog = docsModule().pdfPreview(pdf, documentName, std::move(savePdf), opener);
#endif
  *preview = dialog.data();
  co_await finished(dialog);
}

QCoro::Task<std::optional<QString>> DialogDocumentOutput::savePdf(QByteArray pdf, QString documentName) {
  SaveRequest request;
  request.title = documentName;
  QString name = safeFileName(documentName);
  if (name.isEmpty()) name = QStringLiteral("document");
  if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) name += QStringLiteral(".pdf");
  request.suggestedName = name;
  request.extensions = {QStringLiteral("pdf")};
  co_return co_await save(std::move(request), std::move(pdf));
}

QCoro::Task<std::optional<QString>> DialogDocumentOutput::save(SaveRequest request, QByteArray bytes) {
  QPointer<QFileDialog> dialog = makeFileDialog(QApplication::activeWindow(), request.title, FileDialogKind::Save);
  if (!request.extensions.isEmpty()) {
    QStringList patterns;
    for (const QString& ext : request.extensions) patterns << QStringLiteral("*.") + ext;
    dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    dialog->setDefaultSuffix(request.extensions.first());
  }
  dialog->selectFile(request.suggestedName);
  const int result = co_await finished(QPointer<QDialog>(dialog.data()));
  if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) co_return std::nullopt;
  QString path = dialog->selectedFiles().first();
  if (!request.extensions.isEmpty()) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!request.extensions.contains(suffix, Qt::CaseInsensitive))
      path += QLatin1Char('.') + request.extensions.first();
  }
  writeFileAtomically(path, bytes);
  co_return path;
}

QCoro::Task<void> DialogDocumentOutput::share(QByteArray pdf, QString fileName) {
  SaveRequest request;
  request.title = fileName;
  request.suggestedName = fileName;
  request.extensions = {QStringLiteral("pdf")};
  const QPointer<QWidget> over = QApplication::activeWindow();
  const std::optional<QString> path = co_await save(request, pdf);
  tellSavedPdf(over, path);
}

}  // namespace tx::docs
