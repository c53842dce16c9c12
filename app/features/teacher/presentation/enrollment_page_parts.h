#pragma once

#include <QColor>
#include <QString>

class AppServices;
class QFrame;
class QWidget;
enum class AppIcon;

// Pieces the enrollment pages share.
namespace enrollmentparts {

// A compact rounded chip: a line icon beside a short text, both in the colour on a tint of it.
// The text label is named `name`.
QFrame* iconChip(QWidget* parent, AppIcon icon, const QString& text, const QColor& color, const QString& name);

// Lays the screen inside a subscription gate of its own that fills the page.
void wrapInGate(AppServices& services, QWidget* page, QWidget* screen);

}  // namespace enrollmentparts
