/*
 * Turns a Surface into one style sheet rule and sets it on a single widget. apply() finds the
 * class name for the selector and rule() writes the text, leaving out the colours that are not
 * valid and a negative padding. Each setter replaces the widget's whole sheet, so apply() and
 * paintText() on the same widget do not add up: the later call wins.
 */
#include "app/core/widgets/surface_style.h"

#include <QWidget>

namespace SurfaceStyle {

namespace {
// Opaque colours as #rrggbb, see-through ones with their alpha first.
QString surfaceColorText(const QColor& color) {
  // White with alpha 40 becomes #28ffffff.
  return color.alpha() == 255 ? color.name() : color.name(QColor::HexArgb);
}
}  // namespace

QString rule(const QString& className, const QString& objectName, const Surface& surface) {
  QString body;
  // An end colour without a valid ground draws no background at all.
  if (surface.ground.isValid() && surface.groundEnd.isValid())
    body += QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2); ")
                .arg(surfaceColorText(surface.ground), surfaceColorText(surface.groundEnd));
  else if (surface.ground.isValid()) body += QStringLiteral("background: %1; ").arg(surfaceColorText(surface.ground));
  if (surface.text.isValid()) body += QStringLiteral("color: %1; ").arg(surfaceColorText(surface.text));
  if (surface.border.isValid()) body += QStringLiteral("border: 1px solid %1; ").arg(surfaceColorText(surface.border));
  body += QStringLiteral("border-radius: %1px; ").arg(surface.radius);
  if (surface.padding >= 0) body += QStringLiteral("padding: %1px; ").arg(surface.padding);
  if (surface.bold) body += QStringLiteral("font-weight: bold; ");
  const QString selector = objectName.isEmpty() ? className : className + QLatin1Char('#') + objectName;
  return selector + QStringLiteral(" { ") + body + QLatin1Char('}');
}

void apply(QWidget* part, const Surface& surface) {
  // The nearest class the style sheet knows by name: a class of a page's own is styled as its base.
  const QMetaObject* meta = part->metaObject();
  // A page's own class derived from QFrame yields QFrame, whose selector also matches subclasses.
  // The walk stops at the first name starting with Q, or at the root class.
  while (meta->superClass() && !QString::fromLatin1(meta->className()).startsWith(QLatin1Char('Q')))
    meta = meta->superClass();
  part->setStyleSheet(rule(QString::fromLatin1(meta->className()), part->objectName(), surface));
}

void clear(QWidget* part) { part->setStyleSheet(QString()); }

void paintText(QWidget* text, const QColor& color) {
  // The QLabel selector means the colour reaches labels only.
  text->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(surfaceColorText(color)));
}

}  // namespace SurfaceStyle
