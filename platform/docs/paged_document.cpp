/*
 * Lays out text, pictures, formulas, boxes and tables in points, breaks them into pages and paints
 * those to a paged device or a PDF. Elements share one contract: height for a given width, a
 * natural width that is negative when the element takes whatever it is given, and painting into a
 * rectangle. A document keeps its content as items. One routine, flow, walks them and hands over
 * finished pages, both for counting and for painting, so the two passes break alike on the same
 * device. The page count and PDF bytes are cached, and adding content or setting a footer drops
 * them.
 */
#include "paged_document.h"

#include "platform/docs/arabic_forms.h"
#include "platform/docs/bidi_text.h"
#include "platform/math/tex_math.h"

#include <QBuffer>
#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace tx::docs {

namespace {

// Slack, in points, for comparing sums of heights or widths with the room, so that rounding does
// not push out something that fits exactly.
constexpr qreal kEps = 0.01;

}  // namespace

TextStyle TextStyle::of(const LoadedFont& font, qreal size, QColor color, const std::vector<LoadedFont>& fallbacks) {
  TextStyle s;
  // The main font goes first and the fallbacks follow in the order given, as Qt tries the families
  // in list order. Bold and italic come from the main font alone.
  s.families << font.family;
  for (const LoadedFont& f : fallbacks) s.families << f.family;
  s.size = size;
  s.bold = font.bold;
  s.italic = font.italic;
  s.color = color;
  return s;
}

// Turns a size in layout points into a point size for the device. Qt multiplies a point size by
// dpi / 72, and paintTo scales the painter by the same factor, so one of them has to be undone
// here. For 12 points at 300 dpi the font is set to 2.88, which measures 12 units, and the
// painter's scale makes that 50 device pixels.
QFont RenderContext::font(const TextStyle& style) const {
  QFont f;
  if (!style.families.isEmpty()) f.setFamilies(style.families);
  // The floor of 0.5 keeps the size positive, since Qt refuses a point size of zero or less.
  f.setPointSizeF(std::max<qreal>(style.size, 0.5) * 72.0 / dpi);
  f.setBold(style.bold);
  f.setItalic(style.italic);
  // Fractional advances: the layout is in points and must not follow a screen's pixel grid.
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// Start and End follow the reading direction, while Left and Right are physical sides and stay
// put. In a right-to-left document Start gives the right side.
Qt::Alignment RenderContext::horizontal(Align align) const {
  const bool rtl = direction == Qt::RightToLeft;
  switch (align) {
    case Align::Start: return rtl ? Qt::AlignRight : Qt::AlignLeft;
    case Align::End: return rtl ? Qt::AlignLeft : Qt::AlignRight;
    case Align::Left: return Qt::AlignLeft;
    case Align::Right: return Qt::AlignRight;
    case Align::Center: return Qt::AlignHCenter;
  }
  return Qt::AlignLeft;
}

// ---- elements --------------------------------------------------------------------------------

namespace {

// The page's text layer is written from the font's character map: a glyph no character maps to
// reads back as nothing. In an Arabic run, Amiri draws the full stop (a decimal point, an option's
// "أ.") with a variant of its own that is in no map, so "2.5" was copied as "2 5". Those variants
// are drawn as the map's own glyph of the same character, at the place the shaper gave them.
using GlyphSwaps = QHash<quint32, quint32>;

// Documents are laid out on the pool as well as on the window's thread, so the cache is shared
// under a lock and handed out by value (a copy of an implicitly shared hash): a reference into it
// would not survive another thread's insert.
GlyphSwaps unmappedVariants(const QRawFont& raw) {
  static QMutex lock;
  static QHash<QString, GlyphSwaps> cache;
  // The size is left out of the key because glyph indexes belong to the font face and are the same
  // at every size.
  const QString key = raw.familyName() + u'|' + raw.styleName() + u'|' + QString::number(raw.weight());
  {
    // The lock is held for the lookup and again for the insert, but not while probing. Two threads
    // may therefore probe the same font at once, and the later insert replaces the earlier entry
    // under the same key.
    QMutexLocker held(&lock);
    auto it = cache.constFind(key);
    if (it != cache.cend()) return *it;
  }
  GlyphSwaps swaps;
  // A QTextLayout takes a QFont and not a QRawFont, so the same face is asked for again by family,
  // style and weight. The pixel size has no bearing on the result, as only glyph indexes are
  // compared.
  QFont probeFont(raw.familyName());
  probeFont.setStyleName(raw.styleName());
  probeFont.setWeight(QFont::Weight(raw.weight()));
  probeFont.setPixelSize(20);
  const auto glyphsOf = [&](const QString& text) {
    QTextLayout layout(text, probeFont);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QSet<quint32> glyphs;
    // Runs drawn from another family are skipped: their glyph numbers index a different font and
    // would be mistaken for glyphs of this one.
    for (const QGlyphRun& run : layout.glyphRuns())
      if (run.rawFont().familyName() == raw.familyName())
        for (const quint32 g : run.glyphIndexes()) glyphs.insert(g);
    return glyphs;
  };
  // U+0628 is the Arabic letter beh. Standing first, it puts the character under test in an Arabic
  // context.
  const QString letter(QChar(0x0628));
  for (const QChar c : QStringLiteral(".,:;!?%/")) {
    const quint32 own = raw.glyphIndexesForString(QString(c)).value(0);
    // Glyph 0 is the missing glyph. The font has no such character, so there is nothing to swap
    // to.
    if (own == 0) continue;
    // After an Arabic letter and between the digits of an Arabic run, where the variants are
    // chosen: the one glyph the character adds to the same text without it.
    for (const auto& [with, without] :
         {std::pair{letter + c, letter},
          std::pair{letter + QStringLiteral(" 1") + c + u'1', letter + QStringLiteral(" 11")}}) {
      // What remains after the subtraction is what the character brought in. Exactly one glyph
      // that differs from the mapped one is taken as the variant. None, or several, cannot be tied
      // to the character and are left alone.
      const QSet<quint32> added = glyphsOf(with) - glyphsOf(without);
      if (added.size() == 1 && *added.begin() != own) swaps.insert(*added.begin(), own);
    }
  }
  QMutexLocker held(&lock);
  // The copy is made before the lock is released, because the return value is built before the
  // locals are destroyed.
  return *cache.insert(key, swaps);
}

// Whether the painter records its pages as pictures (the print preview does). A picture keeps a
// line's text and lays it out again, left to right, when it is shown: "تاريخ إنشاء التقرير:
// 2026/12/17" came out with its colon and date on the wrong sides. Glyph runs it keeps as the
// glyphs' outlines, where the layout put them.
bool recordsPictures(const QPainter& painter) {
  // The engine is null while the painter is not active, hence the check before its type is read.
  const QPaintEngine* engine = painter.paintEngine();
  return engine && engine->type() == QPaintEngine::Picture;
}

// Draws lines [from, to) of the layout. A line holding unmapped variants is drawn glyph run by
// glyph run with the map's own glyph in each variant's place, centred in the variant's room so
// that no gap wide enough to read as a space opens on either side. The invisible marks that keep
// Latin runs and numbers in their order are left out there, as the layout leaves them out: the
// shaper gives each the space glyph of a font that has one, which would read back as a space.
// Onto a picture every line goes glyph run by glyph run.
void drawLines(QPainter& painter, const QTextLayout& layout, QPointF offset, int from, int to) {
  // Tells the fonts the style asked for from those the system put in for missing characters. Space
  // glyphs are dropped from the latter alone, so the real spaces of the style's own fonts stay.
  const QStringList ownFamilies =
      layout.font().families().isEmpty() ? QStringList{layout.font().family()} : layout.font().families();
  const bool byRuns = recordsPictures(painter);
  for (int i = from; i < to; ++i) {
    const QTextLine line = layout.lineAt(i);
    // These are copies of the layout's runs. Swapping glyphs in them leaves the layout as it was,
    // and a repaint starts again from the shaper's result.
    QList<QGlyphRun> runs = line.glyphRuns();
    bool swappedAny = false;
    for (QGlyphRun& run : runs) {
      const GlyphSwaps swaps = unmappedVariants(run.rawFont());
      if (swaps.isEmpty()) continue;
      QList<quint32> glyphs = run.glyphIndexes();
      QList<QPointF> positions = run.positions();
      bool changed = false;
      for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
        const auto hit = swaps.constFind(glyphs[g]);
        if (hit == swaps.constEnd()) continue;
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(QList<quint32>{glyphs[g], *hit});
        // Half the difference in advance centres the new glyph. A variant 6 wide replaced by a
        // glyph 4 wide moves right by 1. Positions are absolute within the run, so the glyphs
        // after it do not shift.
        if (advances.size() == 2) positions[g].rx() += (advances[0].x() - advances[1].x()) / 2;
        glyphs[g] = *hit;
        changed = true;
      }
      if (!changed) continue;
      run.setGlyphIndexes(glyphs);
      run.setPositions(positions);
      swappedAny = true;
    }
    // With nothing swapped and no picture being recorded, Qt draws the line itself, and the
    // run-by-run path below is skipped.
    if (!swappedAny && !byRuns) {
      line.draw(&painter, offset);
      continue;
    }
    for (QGlyphRun& run : runs) {
      if (!ownFamilies.contains(run.rawFont().familyName())) {
        const quint32 space = run.rawFont().glyphIndexesForString(QStringLiteral(" ")).value(0);
        QList<quint32> glyphs;
        QList<QPointF> positions;
        const QList<quint32> all = run.glyphIndexes();
        const QList<QPointF> at = run.positions();
        for (qsizetype g = 0; g < all.size() && g < at.size(); ++g) {
          if (all[g] == space) continue;
          glyphs << all[g];
          positions << at[g];
        }
        // The run held nothing but space glyphs, so there is nothing left to draw.
        if (glyphs.isEmpty()) continue;
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
      }
      painter.drawGlyphRun(offset, run);
    }
  }
}

// Text that wraps to the width it is given. The laid-out lines are kept for the last width and
// device, so measuring and then painting at the same width shapes the text once. The natural width
// is cached apart from them, as it depends on the device but not on the width.
class TextElement : public Element {
 public:
  TextElement(QString text, TextStyle style, TextOptions options)
      : text_(std::move(text)), style_(std::move(style)), options_(options) {}

  qreal height(const RenderContext& ctx, qreal width) override {
    ensure(ctx, width);
    return height_;
  }

  // Lays the text out on lines of practically endless width, so that only its own line breaks
  // split it, and takes the widest line. The result is rounded up to a hundredth with half a point
  // to spare, which keeps the last word from wrapping when the text is later given exactly this
  // width: 41.237 becomes 41.74.
  qreal naturalWidth(const RenderContext& ctx) override {
    if (natural_ < 0 || naturalDevice_ != ctx.device) {
      QTextLayout probe(shown(ctx), ctx.font(style_), ctx.device);
      probe.setTextOption(option(ctx));
      probe.beginLayout();
      qreal w = 0;
      for (QTextLine line = probe.createLine(); line.isValid(); line = probe.createLine()) {
        line.setLineWidth(1e6);
        w = std::max(w, line.naturalTextWidth());
      }
      probe.endLayout();
      natural_ = std::ceil(w * 100) / 100 + 0.5;
      naturalDevice_ = ctx.device;
    }
    return natural_;
  }

  void paint(const RenderContext& ctx, QPainter& painter, const QRectF& rect) override {
    // A no-op when height was asked for the same width and device just before. Otherwise the lines
    // are made again, since alignment depends on the width.
    ensure(ctx, rect.width());
    painter.setPen(style_.color);
    drawLines(painter, *layout_, rect.topLeft(), 0, layout_->lineCount());
  }

  // Line-wise access for paragraphs that continue on the next page.
  int lineCount(const RenderContext& ctx, qreal width) {
    ensure(ctx, width);
    return layout_->lineCount();
  }
  // This and lineTop read the layout as it stands and take no context. Call lineCount for the
  // wanted width first: before that there is no layout, and after a call with another width the
  // lines are different ones.
  qreal lineHeight(int i) const { return layout_->lineAt(i).height(); }
  qreal lineTop(int i) const { return layout_->lineAt(i).y(); }
  void paintLines(const RenderContext& ctx, QPainter& painter, QPointF topLeft, qreal width, int from, int to) {
    ensure(ctx, width);
    painter.setPen(style_.color);
    // Moves the whole layout up so that line `from` lands on topLeft. If that line starts at 42 in
    // the layout and the area at 50, the offset is 8 and the line is drawn at 50.
    const QPointF shift = topLeft - QPointF(0, lineTop(from));
    drawLines(painter, *layout_, shift, from, to);
  }

 private:
  // A direction set on the text itself wins over the document's.
  Qt::LayoutDirection dir(const RenderContext& ctx) const { return options_.direction.value_or(ctx.direction); }

  // The string that is really laid out. Measuring and painting both go through here, so they agree
  // on its width.
  QString shown(const RenderContext& ctx) const {
    QString s = dir(ctx) == Qt::RightToLeft && options_.isolateLatin ? keepOwnOrder(text_) : text_;
    // QTextLayout handles a single paragraph and breaks at a line separator, not at a newline
    // character.
    s.replace(u'\n', QChar::LineSeparator);
    return toPresentationForms(s);
  }

  QTextOption option(const RenderContext& ctx) const {
    // The copy carries the text's own direction, so Start and End are resolved by it. A
    // left-to-right text with Start stands at the left even in a right-to-left document.
    RenderContext own = ctx;
    own.direction = dir(ctx);
    QTextOption o;
    o.setTextDirection(own.direction);
    // Physical sides: without AlignAbsolute a right alignment in a right-to-left line lands left.
    o.setAlignment(own.horizontal(options_.align) | Qt::AlignAbsolute);
    // Breaks between words where possible and inside a word that is wider than the line, so that a
    // long link or number stays within its column.
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Advances come from the font's design units and are not rounded to the device, which keeps
    // line breaks from depending on its resolution.
    o.setUseDesignMetrics(true);
    return o;
  }

  // Builds the layout unless the one at hand was made for this width and device. Methods that use
  // layout_ rely on this having run.
  void ensure(const RenderContext& ctx, qreal width) {
    if (layout_ && std::abs(width_ - width) < 1e-6 && device_ == ctx.device) return;
    layout_ = std::make_unique<QTextLayout>(shown(ctx), ctx.font(style_), ctx.device);
    layout_->setTextOption(option(ctx));
    layout_->setCacheEnabled(true);
    layout_->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
      // A width below 1, such as a column eaten up by its padding, is laid out as 1 point.
      line.setLineWidth(std::max<qreal>(width, 1));
      // QTextLayout does not stack its lines, so each is placed under the one before. The final y
      // is the height of the text.
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout_->endLayout();
    height_ = y;
    width_ = width;
    device_ = ctx.device;
  }

  QString text_;
  TextStyle style_;
  TextOptions options_;
  std::unique_ptr<QTextLayout> layout_;
  // Negative values mean nothing has been computed yet. No real width is negative, so the first
  // call always computes.
  qreal width_ = -1, height_ = 0, natural_ = -1;
  QPaintDevice* device_ = nullptr;
  QPaintDevice* naturalDevice_ = nullptr;
};

// Blank vertical space. Its natural width of 0 keeps it from widening a column or turning it
// flexible.
class GapElement : public Element {
 public:
  explicit GapElement(qreal h) : h_(h) {}
  qreal height(const RenderContext&, qreal) override { return h_; }
  qreal naturalWidth(const RenderContext&) override { return 0; }
  void paint(const RenderContext&, QPainter&, const QRectF&) override {}

 private:
  qreal h_;
};

// A horizontal band with blank space above it. That space counts in the height: 4 above a
// thickness of 1 takes 5 points.
class RuleElement : public Element {
 public:
  RuleElement(qreal t, QColor c, qreal top) : t_(t), c_(c), top_(top) {}
  qreal height(const RenderContext&, qreal) override { return top_ + t_; }
  void paint(const RenderContext&, QPainter& p, const QRectF& r) override {
    p.fillRect(QRectF(r.left(), r.top() + top_, r.width(), t_), c_);
  }

 private:
  qreal t_;
  QColor c_;
  qreal top_;
};

class PictureElement : public Element {
 public:
  PictureElement(QImage image, qreal maxHeight, Align align)
      : image_(std::move(image)), maxH_(maxHeight), align_(align) {}
  // Scales the picture to touch the tighter of the two limits, keeping its proportions. An 800 by
  // 400 picture in a width of 200 with a height limit of 150 scales by min(0.25, 0.375) and comes
  // out 200 by 100. The factor can exceed 1, so a small picture is enlarged. A null picture takes
  // no room, and the early return also avoids a division by zero.
  QSizeF fitted(qreal width) const {
    if (image_.isNull() || image_.width() <= 0 || image_.height() <= 0) return {};
    const qreal s = std::min(width / image_.width(), maxH_ / image_.height());
    return QSizeF(image_.width() * s, image_.height() * s);
  }
  qreal height(const RenderContext&, qreal width) override { return fitted(width).height(); }
  // With so large a width the height limit decides: 800 by 400 under a limit of 150 is 300 wide.
  qreal naturalWidth(const RenderContext&) override { return fitted(1e6).width(); }
  void paint(const RenderContext& ctx, QPainter& p, const QRectF& r) override {
    const QSizeF s = fitted(r.width());
    const Qt::Alignment h = ctx.horizontal(align_);
    const qreal x = h & Qt::AlignLeft    ? r.left()
                    : h & Qt::AlignRight ? r.right() - s.width()
                                         : r.left() + (r.width() - s.width()) / 2;
    p.drawImage(QRectF(QPointF(x, r.top()), s), image_);
  }

 private:
  QImage image_;
  qreal maxH_;
  Align align_;
};

// Padding, fill and border around an optional child. Negative width and height in the style mean
// "not fixed": the box then fills the width it is given and takes its height from the child.
class BoxElement : public Element {
 public:
  BoxElement(ElementPtr child, BoxStyle style) : child_(std::move(child)), s_(style) {}
  // A fixed width is still capped at the room given, so the box does not stick out of a narrower
  // parent.
  qreal outerWidth(qreal given) const { return s_.width >= 0 ? std::min(s_.width, given) : given; }
  qreal innerWidth(qreal given) const {
    return std::max<qreal>(outerWidth(given) - s_.padding.left() - s_.padding.right(), 0);
  }
  qreal height(const RenderContext& ctx, qreal width) override {
    // A fixed height wins over both the content and minHeight.
    if (s_.height >= 0) return s_.height;
    const qreal inner = child_ ? child_->height(ctx, innerWidth(width)) : 0;
    return std::max(s_.minHeight, inner + s_.padding.top() + s_.padding.bottom());
  }
  qreal naturalWidth(const RenderContext& ctx) override {
    if (s_.width >= 0) return s_.width;
    const qreal inner = child_ ? child_->naturalWidth(ctx) : 0;
    // A flexible child makes the box flexible too. Adding the padding to -1 would give something
    // like 19, which a row would take for a real width.
    return inner < 0 ? -1 : inner + s_.padding.left() + s_.padding.right();
  }
  void paint(const RenderContext& ctx, QPainter& p, const QRectF& given) override {
    QRectF r(given.topLeft(), QSizeF(outerWidth(given.width()), given.height()));
    // A box narrower than its room stands at the reading start, which is the right side here.
    if (s_.width >= 0 && given.width() > r.width() && ctx.direction == Qt::RightToLeft) r.moveRight(given.right());
    if (s_.fill.isValid() || (s_.borderColor.isValid() && s_.borderWidth > 0)) {
      p.save();
      p.setRenderHint(QPainter::Antialiasing);
      const qreal bw = s_.borderColor.isValid() ? s_.borderWidth : 0;
      // A pen strokes half its width on either side of the path. Drawing the path half a border
      // inside keeps the whole stroke within the box.
      const QRectF shape = r.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
      p.setBrush(s_.fill.isValid() ? QBrush(s_.fill) : Qt::NoBrush);
      p.setPen(bw > 0 ? QPen(s_.borderColor, bw) : Qt::NoPen);
      if (s_.radius > 0) p.drawRoundedRect(shape, s_.radius, s_.radius);
      else p.drawRect(shape);
      p.restore();
    }
    if (!child_) return;
    const QRectF inner = r.marginsRemoved(s_.padding);
    const qreal h = child_->height(ctx, inner.width());
    qreal y = inner.top();
    // The offset is held at 0 when the child is taller than the room, so the child starts at the
    // top instead of above the box.
    if (s_.contentAlignment & Qt::AlignVCenter) y += std::max<qreal>((inner.height() - h) / 2, 0);
    else if (s_.contentAlignment & Qt::AlignBottom) y += std::max<qreal>(inner.height() - h, 0);
    // The child gets the room from its top down to the inner bottom edge, so that a nested box can
    // fill it. With 100 points inside and a child of 40 centred, y moves by 30 and the child is
    // given 70.
    child_->paint(ctx, p, QRectF(inner.left(), y, inner.width(), std::max(h, inner.height() - (y - inner.top()))));
  }

 private:
  ElementPtr child_;
  BoxStyle s_;
};

// Stacks its children from top to bottom at the full width.
class ColumnElement : public Element {
 public:
  ColumnElement(std::vector<ElementPtr> kids, qreal spacing) : kids_(std::move(kids)), spacing_(spacing) {}
  qreal height(const RenderContext& ctx, qreal width) override {
    qreal h = 0;
    for (const auto& k : kids_) h += k->height(ctx, width);
    // Spacing goes between children, not after the last. The clamp keeps an empty column at height
    // 0.
    return h + spacing_ * std::max<int>(int(kids_.size()) - 1, 0);
  }
  qreal naturalWidth(const RenderContext& ctx) override {
    qreal w = 0;
    for (const auto& k : kids_) {
      const qreal n = k->naturalWidth(ctx);
      // One child that takes whatever width it is given makes the whole column do so.
      if (n < 0) return -1;
      w = std::max(w, n);
    }
    return w;
  }
  void paint(const RenderContext& ctx, QPainter& p, const QRectF& r) override {
    qreal y = r.top();
    for (const auto& k : kids_) {
      const qreal h = k->height(ctx, r.width());
      k->paint(ctx, p, QRectF(r.left(), y, r.width(), h));
      y += h + spacing_;
    }
  }

 private:
  std::vector<ElementPtr> kids_;
  qreal spacing_;
};

// Sets children side by side. Height, painting and the share of each child all start from
// widths(), so a child is painted at the width it was measured with.
class RowElement : public Element {
 public:
  RowElement(std::vector<FlexChild> kids, qreal spacing, CrossAlign cross)
      : kids_(std::move(kids)), spacing_(spacing), cross_(cross) {}

  // Works in two passes. Children with a natural width are served first, in order, each capped at
  // what is left; the rest is then shared by flex. In 300 points with spacing 10, a child 80 wide
  // and two with flex 1 and 2, the fixed part is 20 + 80, and the remaining 200 is split into 66.7
  // and 133.3.
  std::vector<qreal> widths(const RenderContext& ctx, qreal width) const {
    std::vector<qreal> w(kids_.size(), 0);
    qreal fixed = spacing_ * std::max<int>(int(kids_.size()) - 1, 0);
    int flexSum = 0;
    for (size_t i = 0; i < kids_.size(); ++i) {
      const qreal n = kids_[i].flex > 0 ? -1 : kids_[i].element->naturalWidth(ctx);
      if (n < 0) {
        // A child without flex but with a negative natural width counts as flex 1.
        flexSum += std::max(kids_[i].flex, 1);
      } else {
        w[i] = std::min(n, std::max<qreal>(width - fixed, 0));
        fixed += w[i];
      }
    }
    const qreal left = std::max<qreal>(width - fixed, 0);
    for (size_t i = 0; i < kids_.size(); ++i) {
      const qreal n = kids_[i].flex > 0 ? -1 : kids_[i].element->naturalWidth(ctx);
      // flexSum is not zero here: a child that reaches this division added at least 1 to it in the
      // first pass.
      if (n < 0) w[i] = left * std::max(kids_[i].flex, 1) / flexSum;
    }
    return w;
  }
  qreal height(const RenderContext& ctx, qreal width) override {
    const auto w = widths(ctx, width);
    qreal h = 0;
    for (size_t i = 0; i < kids_.size(); ++i) h = std::max(h, kids_[i].element->height(ctx, w[i]));
    return h;
  }
  qreal naturalWidth(const RenderContext& ctx) override {
    qreal total = spacing_ * std::max<int>(int(kids_.size()) - 1, 0);
    for (const auto& k : kids_) {
      // The row has no width of its own once a child shares in leftover room.
      if (k.flex > 0) return -1;
      const qreal n = k.element->naturalWidth(ctx);
      if (n < 0) return -1;
      total += n;
    }
    return total;
  }
  void paint(const RenderContext& ctx, QPainter& p, const QRectF& r) override {
    const auto w = widths(ctx, r.width());
    const qreal rowH = r.height();
    const bool rtl = ctx.direction == Qt::RightToLeft;
    // x is the edge at which the next child starts and moves in reading direction. From a right
    // edge of 500, a child 80 wide covers 420 to 500, and with spacing 10 the next one ends at
    // 410.
    qreal x = rtl ? r.right() : r.left();
    for (size_t i = 0; i < kids_.size(); ++i) {
      const qreal h = kids_[i].element->height(ctx, w[i]);
      const qreal left = rtl ? x - w[i] : x;
      // Unless centred or stretched, a child keeps its own height at the top of the row. The row
      // itself may be taller than its children when a parent hands it more room.
      qreal y = r.top(), hh = h;
      if (cross_ == CrossAlign::Center) y += std::max<qreal>((rowH - h) / 2, 0);
      if (cross_ == CrossAlign::Stretch) hh = std::max(h, rowH);
      kids_[i].element->paint(ctx, p, QRectF(left, y, w[i], hh));
      x = rtl ? x - w[i] - spacing_ : x + w[i] + spacing_;
    }
  }

 private:
  std::vector<FlexChild> kids_;
  qreal spacing_;
  CrossAlign cross_;
};

// Sets children in reading order and starts a new run when the next one does not fit.
class WrapElement : public Element {
 public:
  WrapElement(std::vector<ElementPtr> kids, qreal spacing, qreal runSpacing)
      : kids_(std::move(kids)), spacing_(spacing), run_(runSpacing) {}
  struct Placed {
    size_t i;
    qreal x, y, w, h;
  };
  // Works out the places for both height and paint, so that the two agree. x counts from the
  // reading start and is mirrored only when painting. In a width of 100 with spacing 5 and
  // children of 40, 40 and 30, the second starts at 45 and ends at 85; the third would end at 120
  // and opens a new run.
  std::vector<Placed> place(const RenderContext& ctx, qreal width, qreal& total) const {
    std::vector<Placed> out;
    qreal x = 0, y = 0, lineH = 0;
    bool first = true;
    for (size_t i = 0; i < kids_.size(); ++i) {
      qreal w = kids_[i]->naturalWidth(ctx);
      // A flexible child, or one wider than the room, gets the full width and so a run to itself,
      // unless the rest have no width.
      if (w < 0 || w > width) w = width;
      if (!first && x + spacing_ + w > width + kEps) {
        y += lineH + run_;
        x = 0;
        lineH = 0;
        // Keeps the spacing from being put before the first child of a run.
        first = true;
      }
      if (!first) x += spacing_;
      const qreal h = kids_[i]->height(ctx, w);
      out.push_back({i, x, y, w, h});
      x += w;
      lineH = std::max(lineH, h);
      first = false;
    }
    total = kids_.empty() ? 0 : y + lineH;
    return out;
  }
  qreal height(const RenderContext& ctx, qreal width) override {
    qreal total = 0;
    place(ctx, width, total);
    return total;
  }
  void paint(const RenderContext& ctx, QPainter& p, const QRectF& r) override {
    qreal total = 0;
    for (const Placed& pl : place(ctx, r.width(), total)) {
      // In a right-to-left document the distance is counted from the right edge, and the child's
      // own width is taken off to get its left side.
      const qreal left = ctx.direction == Qt::RightToLeft ? r.right() - pl.x - pl.w : r.left() + pl.x;
      kids_[pl.i]->paint(ctx, p, QRectF(left, r.top() + pl.y, pl.w, pl.h));
    }
  }

 private:
  std::vector<ElementPtr> kids_;
  qreal spacing_, run_;
};

// A formula set on its natural size and aligned within the width it is given.
class FormulaElement : public Element {
 public:
  FormulaElement(QString tex, qreal size, QColor color, Align align) : tex_(std::move(tex)), align_(align) {
    options_.fontSize = size;
    options_.color = color;
  }
  // Lays the formula out at first use and again when the device changes. The reference points at
  // the member, so its content is replaced by a later call with another device.
  const math::Formula& formula(const RenderContext& ctx) {
    if (device_ != ctx.device) {
      f_ = math::Formula::layout(tex_, options_, ctx.device);
      device_ = ctx.device;
    }
    return f_;
  }
  // The width is ignored, as the formula is not wrapped to it.
  qreal height(const RenderContext& ctx, qreal) override { return formula(ctx).size().height(); }
  qreal naturalWidth(const RenderContext& ctx) override { return formula(ctx).size().width(); }
  void paint(const RenderContext& ctx, QPainter& p, const QRectF& r) override {
    const qreal w = formula(ctx).size().width();
    const Qt::Alignment h = ctx.horizontal(align_);
    const qreal x = h & Qt::AlignLeft ? r.left() : h & Qt::AlignRight ? r.right() - w : r.left() + (r.width() - w) / 2;
    formula(ctx).paint(p, QPointF(x, r.top()));
  }

 private:
  QString tex_;
  math::MathOptions options_;
  Align align_;
  math::Formula f_;
  QPaintDevice* device_ = nullptr;
};

}  // namespace

// Elements are handed out as shared pointers and keep their layouts in themselves without a lock,
// so documents laid out on different threads must not share one.
ElementPtr text(QString t, TextStyle style, TextOptions options) {
  return std::make_shared<TextElement>(std::move(t), std::move(style), options);
}
ElementPtr gap(qreal height) { return std::make_shared<GapElement>(height); }
ElementPtr rule(qreal thickness, QColor color, qreal top) {
  return std::make_shared<RuleElement>(thickness, color, top);
}
ElementPtr picture(QImage image, qreal maxHeight, Align align) {
  return std::make_shared<PictureElement>(std::move(image), maxHeight, align);
}
ElementPtr box(ElementPtr child, BoxStyle style) { return std::make_shared<BoxElement>(std::move(child), style); }
ElementPtr column(std::vector<ElementPtr> children, qreal spacing) {
  return std::make_shared<ColumnElement>(std::move(children), spacing);
}
ElementPtr row(std::vector<FlexChild> children, qreal spacing, CrossAlign cross) {
  return std::make_shared<RowElement>(std::move(children), spacing, cross);
}
ElementPtr wrap(std::vector<ElementPtr> children, qreal spacing, qreal runSpacing) {
  return std::make_shared<WrapElement>(std::move(children), spacing, runSpacing);
}
ElementPtr formula(QString tex, qreal size, QColor color, Align align) {
  return std::make_shared<FormulaElement>(std::move(tex), size, color, align);
}

// ---- document --------------------------------------------------------------------------------

QSizeF PageSetup::pageSizePoints() const {
  // The size is taken upright and turned for landscape: 595 by 842 becomes 842 by 595.
  const QSizeF s = pageSize.size(QPageSize::Point);
  return orientation == QPageLayout::Landscape ? s.transposed() : s;
}

PageSetup PageSetup::a4(QPageLayout::Orientation orientation, QMarginsF margins) {
  PageSetup s;
  s.orientation = orientation;
  s.margins = margins;
  return s;
}

// One piece of content. `kind` tells which fields are in use: `block` for a unit that is not
// split, `paragraph` for text split between lines, and `table`, `columns` and `header` for a table
// split between rows. The header cells are made once, because they may be painted on several
// pages.
struct PagedDocument::Item {
  enum Kind { Block, Paragraph, TableRows } kind = Block;
  ElementPtr block;
  std::shared_ptr<TextElement> paragraph;
  Table table;
  int columns = 0;
  std::vector<std::shared_ptr<TextElement>> header;

  // A row callback takes precedence over the stored rows, and a negative count is read as no rows.
  qsizetype rowCount() const { return table.rowAt ? std::max<qsizetype>(table.rowCount, 0) : table.rows.size(); }
  // With a callback, the same row is asked for again in each counting or painting pass, so it must
  // give the same texts every time or the page breaks will move.
  QStringList rowTexts(qsizetype r) const { return table.rowAt ? table.rowAt(r) : table.rows.at(r); }
  // The cells of body row r, made when the row is laid out and let go with the page it is on.
  std::vector<std::shared_ptr<TextElement>> cellsOf(qsizetype r) const {
    const QStringList texts = rowTexts(r);
    std::vector<std::shared_ptr<TextElement>> cells;
    cells.reserve(size_t(columns));
    TextOptions options;
    for (int c = 0; c < columns; ++c) {
      options.align = c < table.align.size() ? table.align[c] : Align::Start;
      // A row shorter than the table is filled up with empty cells, and texts beyond the last
      // column are left out.
      cells.push_back(std::make_shared<TextElement>(c < texts.size() ? texts[c] : QString(), table.bodyStyle, options));
    }
    return cells;
  }
};

// The area of a page that content may fill, in points: margins, footer and the gap above the
// footer are already taken off.
struct PagedDocument::Frame {
  qreal width = 0, room = 0;
};

// Where a piece of an item stands on a page. y counts from the top of the content area, not of the
// sheet. The item is a plain pointer into the document's list, so a placement must not outlive it.
struct PagedDocument::Placement {
  const Item* item = nullptr;
  qsizetype from = 0, to = 0;  // paragraph lines [from, to); table row `from` (-1: the header row)
  qreal y = 0, h = 0;
  std::vector<std::shared_ptr<TextElement>> cells{};  // a table body row's, for this page only
};

PagedDocument::PagedDocument(PageSetup setup) : setup_(std::move(setup)) {}
PagedDocument::~PagedDocument() = default;
PagedDocument::PagedDocument(PagedDocument&&) noexcept = default;
PagedDocument& PagedDocument::operator=(PagedDocument&&) noexcept = default;

// The footer is called with the page number, counted from 1, and the page count. It takes room
// from every page, so an earlier count no longer holds.
void PagedDocument::setFooter(std::function<ElementPtr(int, int)> footer, qreal gap) {
  footer_ = std::move(footer);
  footerGap_ = gap;
  // -1 stands for "not counted yet".
  counted_ = -1;
  pdf_.clear();
}

void PagedDocument::add(ElementPtr block) {
  auto item = std::make_shared<Item>();
  // The block must not be null, as flow calls it without a check. It is kept whole: one taller
  // than a page is an error when the document is laid out.
  item->block = std::move(block);
  items_.push_back(item);
  counted_ = -1;
  pdf_.clear();
}

// Unlike a text element passed to add, this text may continue on the next page, split between
// lines.
void PagedDocument::addParagraph(QString t, TextStyle style, TextOptions options) {
  auto item = std::make_shared<Item>();
  item->kind = Item::Paragraph;
  item->paragraph = std::make_shared<TextElement>(std::move(t), std::move(style), options);
  items_.push_back(item);
  counted_ = -1;
  pdf_.clear();
}

void PagedDocument::addTable(Table table) {
  auto item = std::make_shared<Item>();
  item->kind = Item::TableRows;
  item->table = std::move(table);
  const Table& t = item->table;
  // The header row gives the columns; a table without one takes them from its widest row.
  int columns = int(t.headers.size());
  // Without headers each row is fetched once here just to learn the widest, which with a row
  // callback means running through all of them.
  if (columns == 0)
    for (qsizetype r = 0; r < item->rowCount(); ++r) columns = std::max(columns, int(item->rowTexts(r).size()));
  item->columns = columns;
  TextOptions cellOptions;
  for (int c = 0; c < int(t.headers.size()); ++c) {
    cellOptions.align = c < t.align.size() ? t.align[c] : Align::Start;
    item->header.push_back(std::make_shared<TextElement>(t.headers[c], t.headerStyle, cellOptions));
  }
  items_.push_back(item);
  counted_ = -1;
  pdf_.clear();
}

// The device for measuring outside a render. At 72 dpi one device unit is one point, so font sizes
// pass through unscaled. It is made once and kept, because elements tie their cached layouts to
// the device's address.
RenderContext PagedDocument::measuringContext() const {
  if (!measurer_) {
    // Never written: the writer only answers metrics here. Each document has its own, so that
    // documents laid out on different threads share no device.
    measurerSink_ = std::make_unique<QBuffer>();
    // The writer holds a pointer to the sink, so the buffer has to live as long as the writer
    // does.
    auto writer = std::make_unique<QPdfWriter>(measurerSink_.get());
    writer->setResolution(72);
    measurer_ = std::move(writer);
  }
  RenderContext ctx;
  ctx.device = measurer_.get();
  ctx.dpi = 72;
  ctx.direction = direction_;
  return ctx;
}

// The same area as frame() gives, but without an exception when no room is left.
QSizeF PagedDocument::contentSize() const {
  const RenderContext ctx = measuringContext();
  const QSizeF page = setup_.pageSizePoints();
  const qreal w = page.width() - setup_.margins.left() - setup_.margins.right();
  qreal footer = 0;
  if (footer_) footer = footer_(1, 1)->height(ctx, w) + footerGap_;
  return QSizeF(w, page.height() - setup_.margins.top() - setup_.margins.bottom() - footer);
}

// The height a block would take at this document's content width, without adding it.
qreal PagedDocument::measure(const ElementPtr& block) const {
  return block->height(measuringContext(), contentSize().width());
}

namespace {
// Shares the width by flex when there is one value per column and their sum is positive, and
// equally otherwise. A width of 500 with flex 1, 1 and 3 gives 100, 100 and 300.
std::vector<qreal> columnWidths(const Table& t, int n, qreal width) {
  std::vector<qreal> w(n, n ? width / n : 0);
  if (t.flex.size() == n && n > 0) {
    qreal sum = 0;
    for (qreal f : t.flex) sum += f;
    if (sum > 0)
      for (int i = 0; i < n; ++i) w[i] = width * t.flex[i] / sum;
  }
  return w;
}

// The tallest cell decides. Cells are measured at the column width less the padding, with a floor
// of 1, just as paintPage does, so the layout made here is reused for painting.
qreal rowHeight(const RenderContext& ctx, const Table& t, const std::vector<std::shared_ptr<TextElement>>& cells,
                const std::vector<qreal>& widths) {
  qreal h = 0;
  const qreal padH = t.cellPadding.left() + t.cellPadding.right();
  for (size_t c = 0; c < cells.size(); ++c)
    h = std::max(h, cells[c]->height(ctx, std::max<qreal>(widths[c] - padH, 1)));
  return h + t.cellPadding.top() + t.cellPadding.bottom();
}

[[noreturn]] void overflow(qreal need, qreal room) {
  throw PageOverflowException(QStringLiteral("a block %1 points high does not fit on a page with %2 points of room")
                                  .arg(need, 0, 'f', 1)
                                  .arg(room, 0, 'f', 1));
}
}  // namespace

// The footer is measured as page 1 of 1, and that height is reserved on all pages. A page 842 high
// with margins of 40, a footer of 12 and a gap of 8 leaves 742.
PagedDocument::Frame PagedDocument::frame(const RenderContext& ctx) const {
  Frame f;
  const QSizeF page = setup_.pageSizePoints();
  f.width = page.width() - setup_.margins.left() - setup_.margins.right();
  const qreal footerHeight = footer_ ? footer_(1, 1)->height(ctx, f.width) : 0;
  f.room = page.height() - setup_.margins.top() - setup_.margins.bottom() - footerHeight - (footer_ ? footerGap_ : 0);
  // Flow counts on positive room, so a page eaten up by margins and footer stops here.
  if (f.room <= 0) overflow(0, f.room);
  return f;
}

// Places the items one after the other and calls `done` with each page once it is full, in order,
// starting at index 0. With an empty `done` it only counts. The page is cleared after the call, so
// the callback must not keep references into it. A block, line or row that fits no page throws,
// which can happen after earlier pages were already handed over.
int PagedDocument::flow(const RenderContext& ctx, const Frame& frame,
                        const std::function<void(int, const Page&)>& done) const {
  const qreal room = frame.room;
  Page page;
  int index = 0;
  qreal y = 0;
  auto newPage = [&] {
    if (done) done(index, page);
    page.clear();
    ++index;
    y = 0;
  };
  for (const auto& holder : items_) {
    const Item* item = holder.get();
    switch (item->kind) {
      case Item::Block: {
        const qreal h = item->block->height(ctx, frame.width);
        if (h > room + kEps) overflow(h, room);
        // At the top of a page no new one is started, as that would leave a blank page behind.
        // With 700 points of room and y at 650, a block of 80 goes to the next page.
        if (y + h > room + kEps && y > 0) newPage();
        page.push_back({item, 0, 0, y, h});
        y += h;
        break;
      }
      case Item::Paragraph: {
        const int n = item->paragraph->lineCount(ctx, frame.width);
        int i = 0;
        while (i < n) {
          // Takes as many lines as still fit. With 100 points of room, y at 70 and lines of 14,
          // two lines end at 98 and the third, which would end at 112, waits for the next page.
          int j = i;
          qreal used = 0;
          while (j < n && y + used + item->paragraph->lineHeight(j) <= room + kEps)
            used += item->paragraph->lineHeight(j++);
          if (j == i) {
            // A line that does not fit on an empty page will fit on none. Without this exception
            // the loop would go on adding pages forever.
            if (y == 0) overflow(item->paragraph->lineHeight(i), room);
            newPage();
            // The same line is tried again on the fresh page.
            continue;
          }
          page.push_back({item, i, j, y, used});
          y += used;
          i = j;
          // Lines left over mean this page is full. After the last line the page stays open for
          // the next item.
          if (i < n) newPage();
        }
        break;
      }
      case Item::TableRows: {
        const Table& t = item->table;
        const auto widths = columnWidths(t, item->columns, frame.width);
        const qreal headerH = t.headers.isEmpty() ? 0 : rowHeight(ctx, t, item->header, widths);
        const auto addHeader = [&] {
          if (headerH <= 0) return;
          // Row -1 marks the header, which paintPage draws from the item's shared cells.
          page.push_back({item, -1, 0, y, headerH});
          y += headerH;
        };
        const qsizetype n = item->rowCount();
        // A table without rows still shows its header, if it has one.
        if (n == 0) {
          if (headerH > room + kEps) overflow(headerH, room);
          if (y + headerH > room + kEps && y > 0) newPage();
          addHeader();
          break;
        }
        for (qsizetype r = 0; r < n; ++r) {
          auto cells = item->cellsOf(r);
          const qreal h = rowHeight(ctx, t, cells, widths);
          if (r == 0) {
            // The header row never stands at the foot of a page without a row under it.
            const qreal firstNeed = headerH + h;
            if (firstNeed > room + kEps) overflow(firstNeed, room);
            if (y + firstNeed > room + kEps && y > 0) newPage();
            addHeader();
          } else if (y + h > room + kEps) {
            newPage();
            if (t.repeatHeader) addHeader();
            // Checked again after the break because the repeated header takes room too. With 700
            // points, a header of 30 and a row of 680 need 710 and throw, though the row alone
            // would fit.
            if (y + h > room + kEps) overflow(y + h, room);
          }
          // The cells move into the placement, so they are freed when the page is cleared and a
          // long table holds no more than one page of them.
          page.push_back({item, r, 0, y, h, std::move(cells)});
          y += h;
        }
        break;
      }
    }
  }
  // The last page is handed over even when it is empty, so a document without items still has one
  // page.
  if (done) done(index, page);
  return index + 1;
}

// Paints one page as flow placed it. The index counts from 0. The count matters to the footer
// alone and may be -1 when there is none.
void PagedDocument::paintPage(const RenderContext& ctx, QPainter& painter, const Frame& frame, const Page& page,
                              int index, int count) const {
  const QSizeF size = setup_.pageSizePoints();
  const qreal left = setup_.margins.left(), top = setup_.margins.top();
  const bool rtl = direction_ == Qt::RightToLeft;
  for (const Placement& pl : page) {
    const Item* item = pl.item;
    const QRectF area(left, top + pl.y, frame.width, pl.h);
    switch (item->kind) {
      case Item::Block: item->block->paint(ctx, painter, area); break;
      case Item::Paragraph:
        item->paragraph->paintLines(ctx, painter, area.topLeft(), frame.width, int(pl.from), int(pl.to));
        break;
      case Item::TableRows: {
        const Table& t = item->table;
        const auto widths = columnWidths(t, item->columns, frame.width);
        const bool header = pl.from < 0;
        const auto& cells = header ? item->header : pl.cells;
        // The stripe goes by the row's place in the whole table, counted from 0, so the second,
        // fourth and later even rows get it and the pattern carries on across a page break.
        const QColor fill = header ? t.headerFill : (pl.from % 2 == 1 ? t.alternateFill : QColor());
        if (fill.isValid()) painter.fillRect(area, fill);
        // A table marked leftToRight keeps its first column at the left even in a right-to-left
        // document.
        const bool fromLeft = t.leftToRight || !rtl;
        qreal x = fromLeft ? area.left() : area.right();
        // The row's borders go in one stroke after its texts: a pen change per cell is a
        // graphics-state change written into the page for every cell.
        QVarLengthArray<QRectF, 12> borders;
        for (size_t c = 0; c < cells.size(); ++c) {
          // x is the edge the next column starts from. Going leftwards, the column's width is
          // taken off to get its left side.
          const qreal cx = fromLeft ? x : x - widths[c];
          const QRectF cell(cx, area.top(), widths[c], area.height());
          const QRectF inner = cell.marginsRemoved(t.cellPadding);
          const qreal h = cells[c]->height(ctx, std::max<qreal>(inner.width(), 1));
          // Each text is centred in the height of its row, which the tallest cell has set.
          cells[c]->paint(ctx, painter, QRectF(inner.left(), inner.top() + (inner.height() - h) / 2, inner.width(), h));
          borders.append(cell);
          x = fromLeft ? x + widths[c] : x - widths[c];
        }
        if (t.borderWidth > 0) {
          painter.save();
          painter.setPen(QPen(t.borderColor, t.borderWidth));
          painter.setBrush(Qt::NoBrush);
          painter.drawRects(borders.constData(), int(borders.size()));
          painter.restore();
        }
        break;
      }
    }
  }
  if (footer_) {
    const ElementPtr f = footer_(index + 1, count);
    const qreal h = f->height(ctx, frame.width);
    // The footer stands on the bottom margin and is measured anew for its page. One taller than
    // the height reserved in frame() grows upwards into the gap.
    f->paint(ctx, painter, QRectF(left, size.height() - setup_.margins.bottom() - h, frame.width, h));
  }
}

int PagedDocument::pageCount() const {
  if (counted_ >= 0) return counted_;
  const RenderContext ctx = measuringContext();
  // Lays the document out on the measuring device with no callback. The result stays until a
  // change sets counted_ back to -1.
  counted_ = flow(ctx, frame(ctx), {});
  return counted_;
}

// Passes no count, so the pages are counted on this very device and not taken from an earlier
// count made on another one.
void PagedDocument::render(QPagedPaintDevice* device) const { paintTo(device, -1, true); }

// Paints the whole document and returns the number of pages. A negative count with countFirst set
// costs one extra layout pass, needed when a footer prints the total.
int PagedDocument::paintTo(QPagedPaintDevice* device, int count, bool countFirst) const {
  RenderContext ctx;
  ctx.device = device;
  ctx.dpi = device->logicalDpiY();
  ctx.direction = direction_;
  const Frame f = frame(ctx);
  // Counting lays every page out once more (each let go as soon as it is counted); the pages
  // painted after it break at the same places, laid out on the same device.
  if (count < 0 && countFirst) count = flow(ctx, f, {});
  QPainter painter;
  // The painter could not start, for instance because the device is already being painted on or
  // its output cannot be opened.
  if (!painter.begin(device)) throw StateError(QStringLiteral("the page device could not be painted on"));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const qreal scale = ctx.dpi / 72.0;
  // From here on, coordinates are points. At 600 dpi the scale is about 8.33, which the font sizes
  // from RenderContext::font allow for.
  painter.scale(scale, scale);
  const int painted = flow(ctx, f, [&](int index, const Page& page) {
    // A paged device starts out on its first page, so a new one is asked for from the second
    // onwards.
    if (index > 0) device->newPage();
    paintPage(ctx, painter, f, page, index, count);
  });
  painter.end();
  return painted;
}

QByteArray PagedDocument::toPdf() const {
  if (!pdf_.isEmpty()) return pdf_;
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    // The writer lives in a block of its own, so it is finished with the buffer before the bytes
    // are read.
    QPdfWriter writer(&buffer);
    // The same resolution as the measuring device, so a count from pageCount can be used for these
    // pages.
    writer.setResolution(72);
    writer.setPageLayout(pageLayout());
    writer.setTitle(title_);
    writer.setCreator(QStringLiteral("Talvorix"));
    // The bytes are dropped when a block does not fit, so without a footer to count for, each
    // page is painted as soon as it is laid out.
    counted_ = paintTo(&writer, counted_, bool(footer_));
  }
  pdf_ = buffer.data();
  return pdf_;
}

}  // namespace tx::docs
