// Lays out, shows and paints one formula in a math view, so that a formula which would overflow the
// stack takes down this process and not the test. The formula is `piece` repeated `count` times,
// then `tail`. Prints "<width> <height> <error pieces>" of the laid-out formula and exits 0.
//
// Usage: math_layout_child <piece> <count> [tail]
#include "platform/math/tex_math.h"

#include <QApplication>
#include <QPainter>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: math_layout_child <piece> <count> [tail]\n");
    return 2;
  }
  const QString tex = args.at(1).repeated(args.at(2).toInt()) + args.value(3);
  tx::math::MathView view(tex, 22);
  view.resize(view.sizeHint().boundedTo(QSize(4000, 4000)));
  view.show();
  // The view's own paint event, as a page would run it.
  const QImage shot = view.grab().toImage();
  const QImage picture = tx::math::renderFormula(tex);
  QImage page(800, 200, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&page);
  tx::math::paintFormula(painter, tex, QPointF(0, 0));
  painter.end();
  const QSizeF size = view.formula().size();
  std::printf("%.1f %.1f %lld\n", size.width(), size.height(), static_cast<long long>(view.formula().errors().size()));
  return shot.isNull() ? 1 : 0;
}
