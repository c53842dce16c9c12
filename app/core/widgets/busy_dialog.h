#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

// A dialog that only shows that something runs while a page waits for what it needs before it
// can go on (a load, a link being prepared), with a line saying what when there is one. The user
// cannot close it (Esc and its close button are refused); the page that opened it closes it with
// finish() once the work has answered or failed.
class BusyDialog : public QDialog {
  Q_OBJECT
 public:
  // The line, when not empty, is named `textName`.
  explicit BusyDialog(QWidget* parent, const QString& name = QStringLiteral("progressDialog"), const QString& text = {},
                      const QString& textName = QStringLiteral("busyDialogText"));
  // Opens one over the page without waiting for it; it is deleted once finished.
  static QPointer<BusyDialog> showOver(QWidget* page, const QString& name = QStringLiteral("progressDialog"),
                                       const QString& text = {},
                                       const QString& textName = QStringLiteral("busyDialogText"));
  void finish();
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool finishing_ = false;
};
