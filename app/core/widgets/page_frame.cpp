/*
 * Assembles the frame around a page's body, along with bar buttons, scrolling columns and a home
 * heading. In framePage the order matters: the refresh button joins the actions before the bar is
 * made from them, and the bar must exist before PageKit::setUpPage puts it over the host layout.
 */
#include "app/core/widgets/page_frame.h"
#include "platform/ui/plain_text.h"

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

QToolButton* barButton(QWidget* parent, AppIcon icon, const QColor& color, const QString& tip, const QString& name,
                       int iconSize) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(tx::plainToolTip(tip));
  button->setAccessibleName(tip);
  button->setIcon(appIcon(icon, color));
  button->setIconSize({iconSize, iconSize});
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

PageFrame framePage(QWidget* page, const PageFrameSpec& spec) {
  PageFrame frame;
  // A copy, because the spec is const and the refresh button has to go behind the caller's own
  // buttons.
  QList<QWidget*> actions = spec.actions;
  if (spec.reload) {
    frame.refresh = PageKit::refreshButton(page, spec.reload);
    if (spec.refreshTip) frame.refresh->setToolTip(tx::plainToolTip(*spec.refreshTip));
    actions << frame.refresh;
    // F5 does what the refresh button does, on every page that has one.
    PageKit::addPullToRefresh(page, spec.reload);
  }
  frame.bar = makeAppBar(page, spec.title, spec.centred, actions);
  frame.host = PageKit::setUpPage(page, spec.name, frame.bar);
  return frame;
}

ScrollColumn scrollColumn(QWidget* parent, const QString& name) {
  ScrollColumn list;
  // scrollList takes the column by reference and fills it in; the content widget is then read back
  // from the scroll area.
  list.scroll = PageKit::scrollList(parent, name, list.column);
  list.content = list.scroll->widget();
  return list;
}

ScrollColumn dialogScrollColumn(QWidget* dialog, const QString& name, const QMargins& margins, int spacing) {
  ScrollColumn list = scrollColumn(dialog, name);
  PageKit::makeTransparent(list.scroll);
  list.column->setContentsMargins(margins);
  list.column->setSpacing(spacing);
  return list;
}

void setHomeHeading(AppBar* bar, QWidget* emblem, const QString& titleName) {
  auto* heading = new QWidget(bar);
  auto* row = new QHBoxLayout(heading);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  emblem->setParent(heading);
  row->addWidget(emblem);
  // The text is read from the bar's title label once, at this point, so the bar must already have
  // its title.
  row->addWidget(PageKit::label(heading, bar->titleLabel()->text(), titleName, 20, true));
  bar->setHeading(heading);
}
