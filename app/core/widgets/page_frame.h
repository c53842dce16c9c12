#pragma once

#include <QList>
#include <QMargins>
#include <QString>
#include <functional>
#include <optional>

class AppBar;
class QColor;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;
enum class AppIcon;

// What a page says about its frame. Everything else (right to left, the page background, the bar
// over the body host) is the same on every page, so it is said once, in framePage.
struct PageFrameSpec {
  QString name{};  // the page's object name
  QString title{};
  bool centred = true;  // where the title stands in the bar
  // The bar's buttons; the refresh button, when there is one, comes after them.
  QList<QWidget*> actions{};
  // Set: a refresh button ("refreshButton") at the bar's end runs it, and so does F5.
  std::function<void()> reload{};
  // The refresh button's tip where it is not the kit's "تحديث" (an empty text: no tip).
  std::optional<QString> refreshTip{};
};

// A button of the bar: the icon in the colour, its tip also the name a screen reader says. A card's
// or a header's own buttons are the same at a smaller `iconSize`.
QToolButton* barButton(QWidget* parent, AppIcon icon, const QColor& color, const QString& tip, const QString& name,
                       int iconSize = 24);

struct PageFrame {
  AppBar* bar = nullptr;
  QToolButton* refresh = nullptr;  // null without a reload
  QVBoxLayout* host = nullptr;     // under the bar: where the page's body goes
};

PageFrame framePage(QWidget* page, const PageFrameSpec& spec);

// A home page's heading in its bar's title place: `emblem` beside the bar's title in the heading's
// type, the title's label named `titleName`.
void setHomeHeading(AppBar* bar, QWidget* emblem, const QString& titleName);

// A scrolling column named `name` (16 from the edges, 12 between items): the scroll area, the
// column and the widget it lays out, which is what the column's cards are made in.
struct ScrollColumn {
  QScrollArea* scroll = nullptr;
  QVBoxLayout* column = nullptr;
  QWidget* content = nullptr;
};
ScrollColumn scrollColumn(QWidget* parent, const QString& name);
// The same column in a dialog or a sheet, whose ground shows through it, with its own margins and
// spacing.
ScrollColumn dialogScrollColumn(QWidget* dialog, const QString& name, const QMargins& margins = {16, 16, 16, 16},
                                int spacing = 12);
