#pragma once

#include <QObject>
#include <QString>

class QWidget;

// What a screen reader announces for a control is what the user sees: a field is named by the
// label that stands before it (or whose buddy it is), a switch by the title beside it, an icon
// button by its tip, a focusable card by its texts. The toolkit falls back to nothing, and a reader
// then says the control's object name ("assistantNameField", "refreshButton"). Installed once on
// the application; a name a page sets itself is never replaced.
class AccessibleNameFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // The name the rule gives the widget; empty when it needs none (a label, a button with text) or
  // nothing names it.
  static QString nameFor(const QWidget* widget);
};
