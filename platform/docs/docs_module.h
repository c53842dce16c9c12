#pragma once

#include "platform/docs/xlsx_workbook.h"

#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <functional>
#include <vector>

class QDialog;
class QPagedPaintDevice;
class QWidget;

namespace tx::docs {

// What needs the printing, PDF, spreadsheet and QR code libraries lives in the documents module
// (docs.so beside the app library), loaded the first time a document is printed or previewed, a
// workbook written or a code drawn: those libraries, and the cryptography library the spreadsheet
// writer brings, then cost nothing at start-up. Only Qt and standard types cross, and only through
// this table: the app library exports none of its own symbols to the module.
struct DocsModule {
  // A print preview, not yet shown, whose printer is set to `layout`, full page, under the name
  // `title`; `render` paints the pages. Its tool bar offers saving the document's own PDF beside
  // printing (`savePdf` is called for it), and it opens wide enough to show that whole tool bar.
  QDialog* (*printPreview)(const QString& title, const QPageLayout& layout,
                           std::function<void(QPagedPaintDevice*)> render, std::function<void()> savePdf,
                           QWidget* parent);
  // The same for finished PDF bytes; null where the toolkit has no PDF renderer (Windows).
  QDialog* (*pdfPreview)(const QByteArray& pdf, const QString& documentName, std::function<void()> savePdf,
                         QWidget* parent);
  // Writes the sheets as an .xlsx file at `path`, with scratch files in `scratchFolder`; an empty
  // text when written, else what went wrong.
  QString (*writeXlsx)(const std::vector<const XlsxWorkbook::Sheet*>& sheets, const QByteArray& path,
                       const QByteArray& scratchFolder);
  // The modules of a QR code of `data` (8-bit mode, error correction M, the smallest version that
  // holds it), row by row; false when it cannot be encoded.
  bool (*encodeQr)(const QByteArray& data, int* width, std::vector<bool>* modules);
  // How many pages the PDF bytes hold; 0 when they are no PDF the preview can draw.
  int (*pdfPageCount)(const QByteArray& pdf);
};

// The module's table, the module loaded on first use. Throws StateError when it cannot be loaded.
const DocsModule& docsModule();

}  // namespace tx::docs

// The documents module's one entry point.
extern "C" __attribute__((visibility("default"))) const tx::docs::DocsModule* talvorix_docs_module();
