#include "document_output.h"

#include "platform/async/async.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>

namespace tx::docs {

namespace {
std::shared_ptr<DocumentOutput>& processOutput() {
  static std::shared_ptr<DocumentOutput> output = std::make_shared<DialogDocumentOutput>();
  return output;
}

// Opens the dialog without blocking and waits for its end; a dialog destroyed with its parent
// counts as closed.
QCoro::Task<int> finished(QPointer<QDialog> dialog) {
  Completer<int> done;
  QObject::connect(dialog, &QDialog::finished, dialog, [done](int result) mutable { done.complete(result); });
  QObject::connect(dialog, &QObject::destroyed, [done]() mutable { done.complete(int(QDialog::Rejected)); });
  dialog->open();
  co_return co_await done;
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

QCoro::Task<void> DialogDocumentOutput::printPreview(std::shared_ptr<const PagedDocument> document) {
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  document->preparePrinter(*printer);
  QPointer<QPrintPreviewDialog> dialog = new QPrintPreviewDialog(printer.get(), QApplication::activeWindow());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(document->title());
  QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [document](QPrinter* p) {
    // The document's own page, whatever the dialog proposed.
    document->preparePrinter(*p);
    try {
      document->render(p);
    } catch (const std::exception&) {
      // The layout was proven before the preview opened; nothing is painted otherwise.
    }
  });
  co_await finished(QPointer<QDialog>(dialog.data()));
}

QCoro::Task<void> DialogDocumentOutput::printPreviewPdf(QByteArray pdf, QString documentName) {
  auto source = std::make_shared<QPdfDocument>();
  auto buffer = std::make_shared<QBuffer>();
  buffer->setData(pdf);
  buffer->open(QIODevice::ReadOnly);
  source->load(buffer.get());
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  printer->setDocName(documentName);
  printer->setFullPage(true);
  QPointer<QPrintPreviewDialog> dialog = new QPrintPreviewDialog(printer.get(), QApplication::activeWindow());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(documentName);
  QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [source, buffer](QPrinter* p) {
    QPainter painter;
    if (!painter.begin(p)) return;
    for (int i = 0; i < source->pageCount(); ++i) {
      if (i > 0) p->newPage();
      const QRectF target = p->pageLayout().fullRectPixels(p->resolution());
      const QSizeF placed = source->pagePointSize(i).scaled(target.size(), Qt::KeepAspectRatio);
      // Pages are rasterised at no more than 200 dots per inch: sharp on paper, and a preview
      // of a long report does not take seconds per page.
      const qreal dpi = std::min<qreal>(p->resolution(), 200);
      const QSize pixels = (source->pagePointSize(i) * dpi / 72).toSize();
      painter.drawImage(QRectF(target.topLeft(), placed), source->render(i, pixels));
    }
    painter.end();
  });
  co_await finished(QPointer<QDialog>(dialog.data()));
}

QCoro::Task<std::optional<QString>> DialogDocumentOutput::save(SaveRequest request, QByteArray bytes) {
  QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), request.title);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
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
    if (!request.extensions.contains(suffix, Qt::CaseInsensitive)) path += QLatin1Char('.') + request.extensions.first();
  }
  writeFileAtomically(path, bytes);
  co_return path;
}

QCoro::Task<void> DialogDocumentOutput::share(QByteArray pdf, QString fileName) {
  SaveRequest request;
  request.title = fileName;
  request.suggestedName = fileName;
  request.extensions = {QStringLiteral("pdf")};
  co_await save(request, pdf);
}

}  // namespace tx::docs
