#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QPainter;
class QPaintDevice;

namespace tx::math {

// How a formula is set. Sizes are in the logical units of the painter it is drawn with (pixels on
// a widget, points in a PDF page).
struct MathOptions {
  qreal fontSize = 22;
  QColor color = Qt::black;
  // Source that cannot be typeset (an unknown command, a stray brace, a group left open) is shown
  // as it was typed, in this colour, so the teacher sees what to mend.
  QColor errorColor = QColor(0xC6, 0x28, 0x28);
};

// The largest formula, in multiples of its font size: layout of any source ends within it, and
// what would lie beyond is cut off.
inline constexpr qreal kMaxFormulaWidthEm = 400;
inline constexpr qreal kMaxFormulaHeightEm = 40;
// renderFormula makes no picture of more pixels than this.
inline constexpr qint64 kMaxFormulaPixels = 16 * 1024 * 1024;

namespace detail {
struct Box;
}

// A formula in the TeX subset teachers type: rows, ^ and _ (braced or one token), \frac, \sqrt
// (with an optional [index]), Greek letters, relations, arrows and operators, \sin \cos \tan and
// the like, \text{...} (Arabic shaped and upright inside the left-to-right formula), Arabic letters
// and words, \left/\right delimiters and the TeX spaces. Laying out never throws, takes time in
// proportion to the source and recurses no deeper than a fixed nesting; whatever cannot be typeset
// is kept as red source text.
class Formula {
 public:
  Formula();
  // `device` gives the font metrics (the widget, image or PDF writer it will be painted on);
  // none means the screen.
  static Formula layout(const QString& tex, const MathOptions& options = {}, QPaintDevice* device = nullptr);

  const QString& source() const { return source_; }
  QSizeF size() const;
  // Distance from the top of the formula to its baseline.
  qreal ascent() const;
  bool isEmpty() const;
  // The pieces of source shown as errors, in reading order.
  const QStringList& errors() const { return errors_; }
  bool hasErrors() const { return !errors_.isEmpty(); }

  // Paints with the formula's top-left corner at `topLeft`, left to right whatever the painter's
  // layout direction.
  void paint(QPainter& painter, QPointF topLeft) const;

 private:
  QString source_;
  std::shared_ptr<const detail::Box> root_;
  QStringList errors_;
};

// Lays out and paints in one go on the painter's own device; gives the painted size.
QSizeF paintFormula(QPainter& painter, const QString& tex, QPointF topLeft, const MathOptions& options = {});

// The formula on an opaque image with `padding` around it (for previews, tests and documents); a
// null image when it would take more than kMaxFormulaPixels.
QImage renderFormula(const QString& tex, const MathOptions& options = {}, int padding = 4,
                     QColor background = Qt::white);

// A widget that shows one formula at its natural size, always left to right.
class MathView : public QWidget {
  Q_OBJECT
 public:
  explicit MathView(QWidget* parent = nullptr);
  explicit MathView(const QString& tex, qreal fontSize = 22, QWidget* parent = nullptr);

  void setTex(const QString& tex);
  const QString& tex() const { return tex_; }
  void setFontSize(qreal size);
  qreal fontSize() const { return options_.fontSize; }
  void setColor(const QColor& color);
  // The formula as laid out for this widget.
  const Formula& formula() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void relayout();

  QString tex_;
  MathOptions options_;
  mutable Formula formula_;
  mutable bool dirty_ = true;
};

}  // namespace tx::math
