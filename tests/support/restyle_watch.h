#pragma once

#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QWidget>

namespace testing {

// Under the application's style sheet, a widget that moves to another parent once styled is
// unstyled and styled again with everything in it. While it lives, this counts those widgets and
// names the moves. A combo box's own pop-up list, which Qt moves into its frame itself, is left out,
// and so is the theme's focus ring: a childless frame that stands beside whichever control has the
// keyboard, and so moves with the focus by design.
class RestyleWatch : public QObject {
 public:
  RestyleWatch() { qApp->installEventFilter(this); }
  ~RestyleWatch() override { qApp->removeEventFilter(this); }

  int restyled = 0;
  QStringList moves;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ParentChange || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->parentWidget() && widget->parentWidget()->inherits("QComboBoxPrivateContainer")) return false;
    if (widget->inherits("QFocusFrame") && widget->objectName() == QLatin1String("focusMark")) return false;
    int styled = widget->testAttribute(Qt::WA_WState_Polished) ? 1 : 0;
    for (const QWidget* child : widget->findChildren<QWidget*>())
      if (child->testAttribute(Qt::WA_WState_Polished)) ++styled;
    if (styled == 0) return false;
    restyled += styled;
    moves << QStringLiteral("%1 '%2' (%3 styled)")
                 .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                 .arg(styled);
    return false;
  }
};

}  // namespace testing
