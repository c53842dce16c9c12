// The documents module: built as docs.so and loaded on first use (see docs_module.h). It links
// only Qt and the printing, PDF, spreadsheet and QR code libraries, never the app library.
#include "platform/docs/docs_module.h"
#include "platform/docs/paged_document.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QPainter>
#ifndef Q_OS_WIN
#include <QPdfDocument>
#endif
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <qrencode.h>
#include <xlsxwriter.h>

namespace {

using tx::docs::XlsxCell;
using tx::docs::XlsxWorkbook;

// The preview's own save writes its pictures of the pages into a PDF (no text, no fonts); the
// action put beside printing saves the PDF the documents layer wrote instead. The dialog's own
// size (two thirds of the screen, or a strip over a small window) cuts its tool bar short of
// printing and shows the page too small to read: it is sized from the bar and the screen.
void completePreview(QPrintPreviewDialog* dialog, std::function<void()> savePdf) {
  auto* bar = dialog->findChild<QToolBar*>();
  if (bar && savePdf) {
    bar->addSeparator();
    QAction* save =
        bar->addAction(dialog->style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("حفظ PDF"));
    save->setObjectName(QStringLiteral("savePdfAction"));
    save->setToolTip(QStringLiteral("حفظ المستند بصيغة PDF"));
    QObject::connect(save, &QAction::triggered, dialog, [savePdf] { savePdf(); });
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(save)))
      button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }
  if (!bar) return;
  int width = bar->sizeHint().width();
  if (dialog->layout()) {
    const QMargins m = dialog->layout()->contentsMargins();
    width += m.left() + m.right();
  }
  width += 16;  // room so that no action goes into the bar's overflow menu
  // A readable page from the start, whatever window it was opened over: most of the screen's
  // height, at least three quarters of its width, and never beyond it; the page fills the
  // view's width.
  if (const QScreen* screen = dialog->screen()) {
    const QRect room = screen->availableGeometry();
    width = std::min(std::max(width, room.width() * 3 / 4), room.width());
    dialog->resize(width, room.height() * 9 / 10);
  } else if (dialog->width() < width) {
    dialog->resize(width, dialog->height());
  }
  // Through the bar's own action, so that its fit buttons say what the view does.
  if (auto* fitWidth = dialog->findChild<QAction*>(QStringLiteral("fitWidthAction"))) fitWidth->trigger();
  else if (auto* view = dialog->findChild<QPrintPreviewWidget*>()) view->fitToWidth();
}

QDialog* printPreview(const QString& title, const QPageLayout& layout, std::function<void(QPagedPaintDevice*)> render,
                      std::function<void()> savePdf, QWidget* parent) {
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  tx::docs::preparePrinterFor(*printer, title, layout);
  auto* dialog = new QPrintPreviewDialog(printer.get(), parent);
  dialog->setObjectName(QStringLiteral("printPreviewDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(title);
  QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [printer, title, layout, render](QPrinter* p) {
    // The document's own page, whatever the dialog proposed.
    tx::docs::preparePrinterFor(*p, title, layout);
    render(p);
  });
  completePreview(dialog, std::move(savePdf));
  return dialog;
}

// Qt PDF cannot be built with MinGW: on Windows a received PDF goes to the system's viewer from the
// platform's own code (system_pdf_viewer.h), and the table has no entry for it.
#ifndef Q_OS_WIN
QDialog* pdfPreview(const QByteArray& pdf, const QString& documentName, std::function<void()> savePdf,
                    QWidget* parent) {
  auto source = std::make_shared<QPdfDocument>();
  auto buffer = std::make_shared<QBuffer>();
  buffer->setData(pdf);
  buffer->open(QIODevice::ReadOnly);
  source->load(buffer.get());
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  printer->setDocName(documentName);
  printer->setFullPage(true);
  // The paper of the document's first page, turned as it is: a landscape report is previewed and
  // printed landscape, not shrunk onto a portrait sheet.
  if (source->pageCount() > 0) {
    const QSizeF points = source->pagePointSize(0);
    if (points.width() > 0 && points.height() > 0) {
      const bool wide = points.width() > points.height();
      const QPageSize paper(wide ? points.transposed() : points, QPageSize::Point, QString(), QPageSize::FuzzyMatch);
      printer->setPageLayout(
          QPageLayout(paper, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    }
  }
  auto* dialog = new QPrintPreviewDialog(printer.get(), parent);
  dialog->setObjectName(QStringLiteral("pdfPreviewDialog"));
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
  completePreview(dialog, std::move(savePdf));
  return dialog;
}
#endif

// A spreadsheet reads "_xHHHH_" in a text as the character U+HHHH and "_x005F_" as an underscore:
// a text holding such a sequence literally keeps its underscore by writing it as "_x005F_".
// (libxlsxwriter writes control characters in that form itself, but leaves literal sequences as
// they are.) A text longer than a cell holds is cut at the limit, "…" last. The limit is
// counted on the text as written, escapes included, as libxlsxwriter counts it.
constexpr qsizetype kCellTextLimit = 32767;

// A text a right-to-left cell would turn round: one whose first letter is Latin ("W1-9001", an id),
// or one without letters whose figures a hyphen, sign or slash joins ("-3", "2026-12-16",
// "5.50 / 8"). Such a cell is read left to right, as the same text is on screen and on paper; the
// text itself is kept. A list of numbers joined by Arabic commas ("-3، 0، 2.5، 7") runs right to
// left there, and so here.
bool readsLeftToRight(const QString& text) {
  bool figures = false;
  for (const QChar c : text) {
    const QChar::Direction d = c.direction();
    if (d == QChar::DirR || d == QChar::DirAL || c == u'\u060C') return false;
    if (d == QChar::DirL && c.isLetter()) return true;
    figures = figures || c.isDigit();
  }
  return figures && (text.contains(u'-') || text.contains(u'+') || text.contains(u'/'));
}

QByteArray xlsxCellText(const QString& text) {
  auto literalEscape = [&](qsizetype i) {
    if (text[i] != u'_' || i + 6 >= text.size() || text[i + 1] != u'x' || text[i + 6] != u'_') return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
      if (text[k].unicode() > 0x7f || !std::isxdigit(text[k].unicode())) return false;
    return true;
  };
  static const QString escapedUnderscore = QStringLiteral("_x005F");
  qsizetype written = text.size();
  for (qsizetype i = 0; i < text.size(); ++i)
    if (literalEscape(i)) written += escapedUnderscore.size();
  const bool cut = written > kCellTextLimit;
  const qsizetype room = cut ? kCellTextLimit - 1 : kCellTextLimit;
  QString out;
  out.reserve(std::min(written, kCellTextLimit));
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A pair of surrogates is one character; it is never split at the cut.
    const qsizetype step = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const bool escape = literalEscape(i);
    if (out.size() + step + (escape ? escapedUnderscore.size() : 0) > room) break;
    if (escape) out += escapedUnderscore;
    out += QStringView(text).mid(i, step);
    i += step - 1;
  }
  if (cut) out += QStringLiteral("…");
  return out.toUtf8();
}

QString cellName(lxw_row_t row, qsizetype column) {
  QString letters;
  for (qsizetype c = column + 1; c > 0; c = (c - 1) / 26) letters.prepend(QChar(char16_t(u'A' + (c - 1) % 26)));
  return letters + QString::number(qulonglong(row) + 1);
}

QString writeXlsx(const std::vector<const XlsxWorkbook::Sheet*>& sheets, const QByteArray& path,
                  const QByteArray& scratchFolder) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_FALSE;
  options.tmpdir = const_cast<char*>(scratchFolder.constData());
  lxw_workbook* book = workbook_new_opt(path.constData(), &options);
  if (!book) return QStringLiteral("the workbook could not be made");
  // Every write is checked: the first refusal ends the workbook, which is then not offered.
  QString failure;
  // A workbook needs at least one sheet to be a valid file.
  if (sheets.empty() && !workbook_add_worksheet(book, "Sheet1"))
    failure = QStringLiteral("the sheet \"Sheet1\" was refused");
  // Made with the first right-to-left sheet: a workbook of left-to-right sheets holds no format.
  lxw_format* leftToRight = nullptr;
  for (size_t si = 0; si < sheets.size() && failure.isEmpty(); ++si) {
    const XlsxWorkbook::Sheet* s = sheets[si];
    const QByteArray sheetName = s->name().toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(book, sheetName.constData());
    if (!ws) {
      failure = QStringLiteral("the sheet \"%1\" was refused").arg(s->name());
      break;
    }
    const bool rightToLeft = s->rightToLeft();
    if (rightToLeft) {
      worksheet_right_to_left(ws);
      if (!leftToRight) {
        leftToRight = workbook_add_format(book);
        format_set_reading_order(leftToRight, 1);
      }
    }
    if (s->rows().size() > size_t(LXW_ROW_MAX)) {
      failure = QStringLiteral("the sheet \"%1\" has %2 rows; a sheet holds %3")
                    .arg(s->name())
                    .arg(s->rows().size())
                    .arg(LXW_ROW_MAX);
      break;
    }
    lxw_row_t r = 0;
    for (const auto& row : s->rows()) {
      if (row.size() > size_t(LXW_COL_MAX)) {
        failure = QStringLiteral("row %1 of the sheet \"%2\" has %3 cells; a row holds %4")
                      .arg(qulonglong(r) + 1)
                      .arg(s->name())
                      .arg(row.size())
                      .arg(LXW_COL_MAX);
        break;
      }
      for (size_t c = 0; c < row.size(); ++c) {
        const XlsxCell& cell = row[c];
        lxw_error written = LXW_NO_ERROR;
        if (const QString* t = std::get_if<QString>(&cell)) {
          if (!t->isEmpty())
            written = worksheet_write_string(ws, r, lxw_col_t(c), xlsxCellText(*t).constData(),
                                             rightToLeft && readsLeftToRight(*t) ? leftToRight : nullptr);
        } else if (const double* d = std::get_if<double>(&cell)) {
          // No spreadsheet reads a not-a-number or an infinity as a number: such a cell stays empty.
          if (std::isfinite(*d)) written = worksheet_write_number(ws, r, lxw_col_t(c), *d, nullptr);
        }
        if (written != LXW_NO_ERROR) {
          failure = QStringLiteral("the cell %1 of the sheet \"%2\" was refused: %3")
                        .arg(cellName(r, qsizetype(c)), s->name(), QString::fromUtf8(lxw_strerror(written)));
          break;
        }
      }
      if (!failure.isEmpty()) break;
      ++r;
    }
  }
  const lxw_error closed = workbook_close(book);
  if (!failure.isEmpty()) return failure;
  if (closed != LXW_NO_ERROR)
    return QStringLiteral("the workbook could not be written: %1").arg(QString::fromUtf8(lxw_strerror(closed)));
  return {};
}

bool encodeQr(const QByteArray& data, int* width, std::vector<bool>* modules) {
  QRcode* raw =
      QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0, QR_ECLEVEL_M);
  if (!raw) return false;
  *width = raw->width;
  modules->resize(size_t(raw->width) * raw->width);
  for (size_t i = 0; i < modules->size(); ++i) (*modules)[i] = raw->data[i] & 1;
  QRcode_free(raw);
  return true;
}

}  // namespace

int pdfPageCount(const QByteArray& pdf) {
#ifdef Q_OS_WIN
  // Without Qt PDF: the page objects the file declares ("/Type /Page", not the "/Pages" tree nodes).
  // Pages kept inside compressed object streams are not seen; a file that is no PDF counts none.
  if (!pdf.startsWith("%PDF-")) return 0;
  static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![A-Za-z])"));
  const QString text = QString::fromLatin1(pdf);
  int pages = 0;
  for (auto it = page.globalMatch(text); it.hasNext(); it.next()) ++pages;
  return pages;
#else
  QBuffer buffer;
  buffer.setData(pdf);
  if (!buffer.open(QIODevice::ReadOnly)) return 0;
  QPdfDocument document;
  document.load(&buffer);
  return document.error() == QPdfDocument::Error::None ? std::max(0, document.pageCount()) : 0;
#endif
}

const tx::docs::DocsModule* talvorix_docs_module() {
#ifdef Q_OS_WIN
  static const tx::docs::DocsModule module{&printPreview, nullptr, &writeXlsx, &encodeQr, &pdfPageCount};
#else
  static const tx::docs::DocsModule module{&printPreview, &pdfPreview, &writeXlsx, &encodeQr, &pdfPageCount};
#endif
  return &module;
}
