#include "app/core/widgets/page_frame.h"

#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"

#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

PageFrame framePage(QWidget* page, const PageFrameSpec& spec) {
  // Before the bar is made, so that every child starts out right to left.
  page->setLayoutDirection(Qt::RightToLeft);
  PageFrame frame;
  QList<QWidget*> actions = spec.actions;
  if (spec.reload) {
    frame.refresh = PageKit::refreshButton(page, spec.reload);
    if (spec.refreshTip) frame.refresh->setToolTip(*spec.refreshTip);
    actions << frame.refresh;
    if (spec.refreshKey) PageKit::addPullToRefresh(page, spec.reload);
  }
  frame.bar = makeAppBar(page, spec.title, spec.centred, actions);
  frame.host = PageKit::setUpPage(page, spec.name, frame.bar);
  return frame;
}

ScrollColumn scrollColumn(QWidget* parent, const QString& name) {
  ScrollColumn list;
  list.scroll = PageKit::scrollList(parent, name, list.column);
  list.content = list.scroll->widget();
  return list;
}
