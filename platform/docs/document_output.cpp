#include "document_output.h"

#include "platform/async/async.h"
#include "platform/docs/docs_module.h"
#ifdef Q_OS_WIN
#include "platform/docs/system_pdf_viewer.h"
#endif
#include "platform/ui/file_dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>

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

// A saved PDF is told where the eye is, by its file name; a save dialog closed without a file
// says nothing.
void tellSaved(QWidget* over, const std::optional<QString>& path) {
  if (over && path) SnackBar::show(over, QStringLiteral("تم حفظ ملف PDF: ") + QFileInfo(*path).fileName());
}

// The preview's own save action: nobody awaits it, so it tells its outcome itself, a failed write
// included, over the preview it was chosen from.
QCoro::Task<void> saveFromPreview(DialogDocumentOutput* output, QByteArray pdf, QString documentName,
                                  std::shared_ptr<QPointer<QWidget>> preview) {
  std::optional<QString> path;
  try {
    path = co_await output->savePdf(std::move(pdf), std::move(documentName));
  } catch (const std::exception&) {
    if (*preview) SnackBar::show(*preview, QStringLiteral("تعذر حفظ ملف PDF."));
    co_return;
  }
  tellSaved(*preview, path);
}
}  // namespace

DocumentOutput& DocumentOutput::instance() { return *processOutput(); }

void DocumentOutput::install(std::shared_ptr<DocumentOutput> output) {
  processOutput() = output ? std::move(output) : std::make_shared<DialogDocumentOutput>();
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
  auto savePdf = [this, document, documentName, preview] {
    detach(saveFromPreview(this, document->toPdf(), documentName, preview), "saving a previewed document");
  };
  QPointer<QDialog> dialog = docsModule().printPreview(documentName, document->pageLayout(), std::move(render),
                                                       std::move(savePdf), QApplication::activeWindow());
  *preview = dialog.data();
  co_await finished(dialog);
}

QCoro::Task<void> DialogDocumentOutput::printPreviewPdf(QByteArray pdf, QString documentName) {
  auto preview = std::make_shared<QPointer<QWidget>>();
  auto savePdf = [this, pdf, documentName, preview] {
    detach(saveFromPreview(this, pdf, documentName, preview), "saving a previewed document");
  };
#ifdef Q_OS_WIN
  QPointer<QDialog> dialog = showInSystemPdfViewer(pdf, documentName, std::move(savePdf), QApplication::activeWindow());
#else
  QPointer<QDialog> dialog =
      docsModule().pdfPreview(pdf, documentName, std::move(savePdf), QApplication::activeWindow());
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
  tellSaved(over, path);
}

}  // namespace tx::docs
