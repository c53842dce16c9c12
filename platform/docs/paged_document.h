#pragma once

#include "platform/docs/bidi_text.h"
#include "platform/docs/font_registry.h"
#include "platform/failures/failures.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QPainter;
class QPaintDevice;
class QPagedPaintDevice;

namespace tx::docs {

// Sets a printer to a document's page, full page, under the document's name. A template, so that
// only code that prints (the documents module, tests) links the printing library.
template <typename Printer>
void preparePrinterFor(Printer& printer, const QString& title, const QPageLayout& layout) {
  printer.setDocName(title);
  printer.setCreator(QStringLiteral("Talvorix"));
  printer.setFullPage(true);
  printer.setPageLayout(layout);
}

// A block that must stay on one page is taller than a page's room for content.
class PageOverflowException : public Failure {
 public:
  using Failure::Failure;
  QString typeName() const override { return QStringLiteral("PageOverflowException"); }
  QString text() const override { return QStringLiteral("Exception: ") + message_; }
  TX_FAILURE_BOILERPLATE(PageOverflowException)
};

// Horizontal placement. Start and End follow the text direction; Left and Right are physical
// sides whatever the direction.
enum class Align { Start, Center, End, Left, Right };

struct TextStyle {
  // The first family draws the text; the others, in order, any character it lacks.
  QStringList families{};
  qreal size = 11;  // points
  bool bold = false;
  bool italic = false;
  QColor color = Qt::black;

  // A style drawn with a registered font, with further registered fonts as fallbacks.
  static TextStyle of(const LoadedFont& font, qreal size, QColor color = Qt::black,
                      const std::vector<LoadedFont>& fallbacks = {});
};

// What a block sees while it is measured and painted: the device (for font metrics), its
// resolution and the document's direction. Sizes are in points.
struct RenderContext {
  QPaintDevice* device = nullptr;
  qreal dpi = 72;
  Qt::LayoutDirection direction = Qt::RightToLeft;
  QFont font(const TextStyle& style) const;
  // The physical alignment flag of an Align in this direction.
  Qt::Alignment horizontal(Align align) const;
};

// One block of a page. Heights depend on the width given; naturalWidth() < 0 means the block
// takes whatever width it is given.
class Element {
 public:
  virtual ~Element() = default;
  virtual qreal height(const RenderContext& ctx, qreal width) = 0;
  virtual qreal naturalWidth(const RenderContext&) { return -1; }
  virtual void paint(const RenderContext& ctx, QPainter& painter, const QRectF& rect) = 0;
};
using ElementPtr = std::shared_ptr<Element>;

struct TextOptions {
  Align align = Align::Start;
  // The paragraph's own direction; by default the document's.
  std::optional<Qt::LayoutDirection> direction{};
  // In a right-to-left paragraph, Latin runs and TeX sources are isolated so they stay readable.
  bool isolateLatin = true;
};

struct BoxStyle {
  QColor fill{};         // invalid: none
  QColor borderColor{};  // invalid: none
  qreal borderWidth = 0;
  qreal radius = 0;
  QMarginsF padding{};
  qreal width = -1;   // fixed outer width; < 0: as given
  qreal height = -1;  // fixed outer height; < 0: as the content needs
  qreal minHeight = 0;
  Qt::Alignment contentAlignment = Qt::AlignTop;  // vertical placement of the content
};

struct FlexChild {
  ElementPtr element{};
  int flex = 0;  // 0: its natural width; otherwise a share of the width left over
};

enum class CrossAlign { Top, Center, Stretch };

// Building blocks.
ElementPtr text(QString text, TextStyle style, TextOptions options = {});
ElementPtr gap(qreal height);
// A horizontal line `top` points below the block's top, across its width.
ElementPtr rule(qreal thickness, QColor color, qreal top = 0);
// A picture scaled to fit `maxHeight` and the width, placed by `align`.
ElementPtr picture(QImage image, qreal maxHeight, Align align = Align::Center);
ElementPtr box(ElementPtr child, BoxStyle style);
ElementPtr column(std::vector<ElementPtr> children, qreal spacing = 0);
// Children in reading order: the first at the start side (the right in a right-to-left document).
ElementPtr row(std::vector<FlexChild> children, qreal spacing = 0, CrossAlign cross = CrossAlign::Top);
// Children in reading order, wrapped onto further lines when the width runs out.
ElementPtr wrap(std::vector<ElementPtr> children, qreal spacing, qreal runSpacing);
// A TeX-subset formula, left to right, at a size in points.
ElementPtr formula(QString tex, qreal size, QColor color = Qt::black, Align align = Align::Start);

struct Table {
  QStringList headers{};
  QList<QStringList> rows{};
  // Rows made as they are laid out, instead of `rows`: `rowCount` of them, row n given by
  // `rowAt(n)`. A long table then holds the texts of the page being laid out, not of every row.
  // `rowAt` runs on the thread that lays the document out, once or twice for each row (twice when
  // the pages are counted before they are painted), so what it reads must stay as it is while the
  // document lives.
  std::function<QStringList(qsizetype row)> rowAt{};
  qsizetype rowCount = 0;
  QList<qreal> flex{};   // column width shares; empty: equal
  QList<Align> align{};  // per column; empty: Start
  TextStyle headerStyle{};
  TextStyle bodyStyle{};
  QColor headerFill{};     // invalid: none
  QColor alternateFill{};  // fill of the 2nd, 4th, ... data row; invalid: none
  qreal borderWidth = 0.5;
  QColor borderColor = Qt::black;
  QMarginsF cellPadding = QMarginsF(4, 3, 4, 3);
  bool repeatHeader = true;
  // Columns follow the reading order (the first at the right in a right-to-left document)
  // unless they are laid out physically from left to right.
  bool leftToRight = false;
};

struct PageSetup {
  QPageSize pageSize = QPageSize(QPageSize::A4);
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
  QMarginsF margins = QMarginsF(56.69, 56.69, 56.69, 56.69);  // points: left, top, right, bottom

  QSizeF pageSizePoints() const;
  static PageSetup a4(QPageLayout::Orientation orientation, QMarginsF margins);
};

// A document whose content flows over as many pages as it needs: blocks kept whole, paragraphs
// split between lines, tables split between rows with their header row repeated. The same pages
// are painted to PDF bytes and to a printer. Pages are laid out, painted and let go one at a time:
// a table of a hundred thousand rows holds the laid-out text of one page, not of the document.
// Where a footer needs the page count ("page n of N"), or the pages go to a device the document
// does not own (a printer, which must stay untouched when a block does not fit), a first pass
// counts the pages (laying each out and letting it go) before any is painted.
class PagedDocument {
 public:
  explicit PagedDocument(PageSetup setup = {});
  ~PagedDocument();
  PagedDocument(PagedDocument&&) noexcept;
  PagedDocument& operator=(PagedDocument&&) noexcept;

  void setDirection(Qt::LayoutDirection direction) {
    direction_ = direction;
    counted_ = -1;
    pdf_.clear();
  }
  Qt::LayoutDirection direction() const { return direction_; }
  void setTitle(const QString& title) {
    title_ = title;
    pdf_.clear();
  }
  const QString& title() const { return title_; }
  const PageSetup& setup() const { return setup_; }
  // The footer of page n of N, `gap` points below the content's room.
  void setFooter(std::function<ElementPtr(int page, int pageCount)> footer, qreal gap = 0);

  // A block kept whole on one page; one taller than a page's room fails the layout.
  void add(ElementPtr block);
  // A paragraph that may continue on the next page between two lines.
  void addParagraph(QString text, TextStyle style, TextOptions options = {});
  void addTable(Table table);

  // The width and height that content has on a page (footer excluded).
  QSizeF contentSize() const;
  // A block's height at the content width.
  qreal measure(const ElementPtr& block) const;

  int pageCount() const;                         // throws PageOverflowException
  // The same bytes every time while the content stays as it is: the copy a page stores and the
  // one the print preview saves are one file (a second writing would differ in its creation time).
  QByteArray toPdf() const;                      // throws PageOverflowException
  void render(QPagedPaintDevice* device) const;  // paints every page; throws as above
  // The document's page without margins (the document draws its own).
  QPageLayout pageLayout() const {
    return QPageLayout(setup_.pageSize, setup_.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
  }
  // Sets the printer to the document's page, full-page, and its document name.
  template <typename Printer>
  void preparePrinter(Printer& printer) const {
    preparePrinterFor(printer, title_, pageLayout());
  }

 private:
  struct Item;
  struct Placement;
  struct Frame;
  using Page = std::vector<Placement>;
  Frame frame(const RenderContext& ctx) const;
  // Lays the content out page after page, handing each page, once complete, to `done` (its index
  // from 0) and letting it go; gives the page count. Throws PageOverflowException.
  int flow(const RenderContext& ctx, const Frame& frame, const std::function<void(int, const Page&)>& done) const;
  // `count` is the page count, or -1 when the pages were not counted first (no footer needs it).
  void paintPage(const RenderContext& ctx, QPainter& painter, const Frame& frame, const Page& page, int index,
                 int count) const;
  // Paints every page; gives the page count. `count` is the count when known beforehand, or -1,
  // and with `countFirst` it is found before the first page is painted.
  int paintTo(QPagedPaintDevice* device, int count, bool countFirst) const;
  RenderContext measuringContext() const;

  PageSetup setup_;
  Qt::LayoutDirection direction_ = Qt::RightToLeft;
  QString title_;
  std::function<ElementPtr(int, int)> footer_;
  qreal footerGap_ = 0;
  std::vector<std::shared_ptr<Item>> items_;
  mutable std::unique_ptr<QIODevice> measurerSink_;  // outlives the writer that points at it
  mutable std::unique_ptr<QPaintDevice> measurer_;
  // The page count of the last layout on a 72-dpi PDF writer (the measurer's metrics, and those
  // of toPdf's own writer), or -1: a count asked after the bytes were made, or bytes made after
  // a count, lay the pages out once, not twice. Whatever changes the content forgets it.
  mutable int counted_ = -1;
  // The PDF once made; whatever changes the content forgets it.
  mutable QByteArray pdf_;
};

}  // namespace tx::docs
