#pragma once

#include "platform/async/async.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <exception>
#include <functional>

class IconButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
enum class AppIcon;

// A form in a dialog: a title, a column of fields and, at its foot, a cancel button
// ("cancelButton") and a save button with its icon ("saveButton"). While it saves, every input it
// was told of and both buttons are disabled and the save button turns busy; a saving dialog
// refuses Esc, its close button and a second submit, so a write in flight is never orphaned or
// sent twice. A failed save leaves what was typed in place.
class FormDialog : public QDialog {
  Q_OBJECT
 public:
  // A dismissible dialog may still be closed while it saves (the write then completes unseen).
  FormDialog(QWidget* parent, const QString& name, const QString& title, const QString& saveText, AppIcon saveIcon,
             bool dismissible = false, int width = 520);
  QVBoxLayout* column() const { return column_; }
  IconButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }
  void addInput(QWidget* input) { inputs_ << input; }
  void setSaving(bool saving, const QString& busyText);
  bool isSaving() const { return saving_; }
  // Shows a snack bar over the window the dialog was opened from.
  void tell(const QString& text);
  // How saveWithin and saveWithinTelling show a failed save: in the default colour unless the
  // form's failures are told in the error colour.
  void setFailuresInErrorColor(bool on) { failuresInErrorColor_ = on; }
  void tellFailure(const QString& text);
  void reject() override;

  // A labelled one-line field, a labelled text area of `lines` lines, and the error line under a
  // field (hidden while empty).
  QLineEdit* addLine(const QString& label, const QString& name, const QString& hint = {});
  QPlainTextEdit* addArea(const QString& label, const QString& name, int lines, const QString& hint = {});
  QLabel* addErrorLine(const QString& name);
  // Scrolls the fields so that this one (a message just shown, say) is in sight.
  void showField(QWidget* field);

 signals:
  void saveRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void growToFields();
  void growTo(int height);
  // Asks for the whole height of its fields; the dialog's maximum height decides whether they scroll.
  class FieldsArea : public QScrollArea {
   public:
    explicit FieldsArea(QWidget* parent);
    QSize sizeHint() const override;
  };
  FieldsArea* fields_;
  QVBoxLayout* column_;
  IconButton* save_;
  QPushButton* cancel_;
  QList<QWidget*> inputs_;
  bool saving_ = false;
  bool failuresInErrorColor_ = false;
  bool dismissible_;
};

// What a failure prints without its leading "Exception: ": the finished text a repository gave it.
QString ownFailureText(const std::exception& failure);
