#pragma once

#include "app/core/widgets/kit_fwd.h"

#include <QColor>
#include <QLoggingCategory>
#include <QPushButton>
#include <QString>

class BusyIndicator;
class QHBoxLayout;
enum class AppIcon;

Q_DECLARE_LOGGING_CATEGORY(lcStudentHome)

// What the home's state and its section views share.
namespace studenthome {

inline const QString unnamedCourse = QStringLiteral("مقرر بدون اسم");
inline const QColor green{0x2E, 0x7D, 0x32};
inline const QColor amber{0xB2, 0x6A, 0x00};
inline const QColor red{0xC6, 0x28, 0x28};

// The theme's colours.
const QColor& primary();
const QColor& onSurface();
const QColor& onSurfaceVariant();
const QColor& outline();
const QColor& errorColor();

// A plain-text label that starts at the right, as the page does, whatever the text's language.
QLabel* textLabel(const QString& text, QWidget* parent, const QString& name = {}, int pixelSize = 0, bool bold = false,
                  const QColor& color = {});
// A card of the body (white, rounded).
QFrame* sectionCard(QWidget* parent, const QString& name);
// The same look for a card class of its own.
void lookLikeSectionCard(QFrame* frame, const QString& name);
// The column of a section card.
QVBoxLayout* sectionLayout(QFrame* frame);
// A small rounded counter or tag.
QLabel* chip(const QString& text, QWidget* parent, const QString& name);
// A section's heading in the row: its icon, then its title over a subtitle; gives the subtitle.
QLabel* sectionHeading(QHBoxLayout* row, QWidget* parent, AppIcon icon, const QString& title, const QString& titleName,
                       const QString& subtitle, const QString& subtitleName);
// An icon and a line of text (more lines up to `lines`).
QWidget* iconLine(AppIcon icon, const QColor& color, const QString& text, QWidget* parent, const QString& name,
                  int lines = 1);
// An icon-only button of a bar or card, with its tooltip.
QToolButton* toolButton(AppIcon icon, const QString& tooltip, const QString& name, QWidget* parent);
// Brings the style sheet in line with a changed property of the widget.
void restyle(QWidget* widget);

// A full-width button of the home whose icon stands right beside its label at the start side,
// however wide the button (the style centres a wide button's icon and label apart); while its
// request is on its way a small turning indicator takes the icon's place. text() is the label.
class WideButton : public QPushButton {
  Q_OBJECT
 public:
  WideButton(QWidget* parent, const QString& name);
  // variant: the style sheet's look ("filled", "danger", "warn" or empty for outlined); colour:
  // of the icon and the label.
  void setLook(AppIcon icon, const QColor& color, const QString& text, bool enabled, const char* variant);
  void setSending(const QString& text, const QColor& color, const char* variant);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void setVariant(const char* variant);
  void setLabel(const QString& text, const QColor& color);
  QLabel* icon_;
  BusyIndicator* spinner_;
  QLabel* label_;
};

}  // namespace studenthome
