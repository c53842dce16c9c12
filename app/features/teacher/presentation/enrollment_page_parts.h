#pragma once

#include <QColor>
#include <QString>
#include <exception>

class QDialog;
class QFrame;
class QWidget;
enum class AppIcon;

// Pieces the enrollment pages share.
namespace enrollmentparts {

// A yes-or-no question over the page: the title, the text, a text button that answers no
// ("cancelButton") and a filled one that answers yes ("confirmButton"). Opened by tx::openDialog;
// only QDialog::Accepted means yes.
QDialog* makeConfirmDialog(QWidget* parent, const QString& name, const QString& title, const QString& text,
                           const QString& noText, const QString& yesText);

// A compact rounded chip: a line icon beside a short text, both in the colour on a tint of it.
// The text label is named `name`.
QFrame* iconChip(QWidget* parent, AppIcon icon, const QString& text, const QColor& color, const QString& name);

// Lays the screen inside a subscription gate of its own that fills the page.
void wrapInGate(QWidget* page, QWidget* screen);

// The lead of an action followed by the failure's safe message.
QString failureLine(const QString& lead, const std::exception& error);

}  // namespace enrollmentparts
