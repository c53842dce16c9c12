#include "app/core/widgets/floating_button.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>
#include <algorithm>

namespace {

const char* const kBaseMargin = "floatingBaseMargin";
constexpr int kEdge = 16;
constexpr int kGap = 8;

// The page's column ends above the button while it shows: a list or table scrolled to any place
// passes no row, and no row's actions, under it. Hidden, the page has its whole height back.
void keepStripFree(QWidget* page, const QWidget* button) {
  QLayout* layout = page->layout();
  if (!layout) return;
  if (!page->property(kBaseMargin).isValid()) page->setProperty(kBaseMargin, layout->contentsMargins().bottom());
  const int strip = button->isHidden() ? 0 : button->height() + kEdge + kGap;
  QMargins margins = layout->contentsMargins();
  const int wanted = page->property(kBaseMargin).toInt() + strip;
  if (margins.bottom() == wanted) return;
  margins.setBottom(wanted);
  layout->setContentsMargins(margins);
}

// A page that shows or hides its button between two placings gives its strip back or takes it.
class StripWatch : public QObject {
 public:
  StripWatch(QWidget* page, QWidget* button) : QObject(button), page_(page) {
    setObjectName(QStringLiteral("floatingStripWatch"));
    button->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
      keepStripFree(page_, static_cast<QWidget*>(watched));
    return false;
  }

 private:
  QWidget* page_;
};

}  // namespace

void placeFloatingButton(QWidget* page, QWidget* button) {
  if (!button) return;
  button->adjustSize();
  button->resize(std::max(button->width(), 150), 48);
  const int x = page->layoutDirection() == Qt::RightToLeft ? kEdge : page->width() - button->width() - kEdge;
  button->move(x, page->height() - button->height() - kEdge);
  button->raise();
  if (!button->findChild<QObject*>(QStringLiteral("floatingStripWatch"), Qt::FindDirectChildrenOnly))
    new StripWatch(page, button);
  keepStripFree(page, button);
}
