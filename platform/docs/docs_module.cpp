// The documents module: built as docs.so and loaded on first use (see docs_module.h). It links
// only Qt and the printing, PDF, spreadsheet and QR code libraries, never the app library.
#include "platform/docs/docs_module.h"
#include "platform/docs/paged_document.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <memory>
#include <qrencode.h>
#include <xlsxwriter.h>

namespace {

using tx::docs::XlsxCell;
using tx::docs::XlsxWorkbook;

QDialog* printPreview(const QString& title, const QPageLayout& layout, std::function<void(QPagedPaintDevice*)> render,
                      QWidget* parent) {
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  tx::docs::preparePrinterFor(*printer, title, layout);
  auto* dialog = new QPrintPreviewDialog(printer.get(), parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(title);
  QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [printer, title, layout, render](QPrinter* p) {
    // The document's own page, whatever the dialog proposed.
    tx::docs::preparePrinterFor(*p, title, layout);
    render(p);
  });
  return dialog;
}

QDialog* pdfPreview(const QByteArray& pdf, const QString& documentName, QWidget* parent) {
  auto source = std::make_shared<QPdfDocument>();
  auto buffer = std::make_shared<QBuffer>();
  buffer->setData(pdf);
  buffer->open(QIODevice::ReadOnly);
  source->load(buffer.get());
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  printer->setDocName(documentName);
  printer->setFullPage(true);
  auto* dialog = new QPrintPreviewDialog(printer.get(), parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(documentName);
  QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [printer, source, buffer](QPrinter* p) {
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
  return dialog;
}

QString writeXlsx(const std::vector<const XlsxWorkbook::Sheet*>& sheets, const QByteArray& path, const QByteArray& scratchFolder) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_FALSE;
  options.tmpdir = const_cast<char*>(scratchFolder.constData());
  lxw_workbook* book = workbook_new_opt(path.constData(), &options);
  if (!book) return QStringLiteral("the workbook could not be made");
  bool ok = true;
  // A workbook needs at least one sheet to be a valid file.
  if (sheets.empty()) ok = workbook_add_worksheet(book, "Sheet1") != nullptr;
  QByteArray utf8;
  for (const XlsxWorkbook::Sheet* s : sheets) {
    const QByteArray sheetName = s->name().toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(book, sheetName.constData());
    if (!ws) {
      ok = false;
      break;
    }
    lxw_row_t r = 0;
    for (const auto& row : s->rows()) {
      lxw_col_t c = 0;
      for (const XlsxCell& cell : row) {
        if (const QString* t = std::get_if<QString>(&cell)) {
          if (!t->isEmpty()) {
            utf8 = t->toUtf8();
            worksheet_write_string(ws, r, c, utf8.constData(), nullptr);
          }
        } else if (const double* d = std::get_if<double>(&cell)) {
          worksheet_write_number(ws, r, c, *d, nullptr);
        }
        ++c;
      }
      ++r;
    }
  }
  const lxw_error closed = workbook_close(book);
  if (closed != LXW_NO_ERROR) return QString::fromUtf8(lxw_strerror(closed));
  if (!ok) return QStringLiteral("a sheet was refused");
  return {};
}

bool encodeQr(const QByteArray& data, int* width, std::vector<bool>* modules) {
  QRcode* raw = QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0, QR_ECLEVEL_M);
  if (!raw) return false;
  *width = raw->width;
  modules->resize(size_t(raw->width) * raw->width);
  for (size_t i = 0; i < modules->size(); ++i) (*modules)[i] = raw->data[i] & 1;
  QRcode_free(raw);
  return true;
}

}  // namespace

const tx::docs::DocsModule* talvorix_docs_module() {
  static const tx::docs::DocsModule module{&printPreview, &pdfPreview, &writeXlsx, &encodeQr};
  return &module;
}
