#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>
#include <QString>
#include <optional>

class IconButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;
enum class AppIcon;

// Parts shared by the teacher's course content pages.
namespace teachercourse {

// A form dialog: a title, a column of fields and, at its foot, a cancel button and a save button
// with its icon. While saving, every input it was told of and both buttons are disabled and the
// save button turns busy. A dialog that is not dismissible cannot be closed by Esc while it saves.
class FormDialog : public QDialog {
  Q_OBJECT
 public:
  FormDialog(QWidget* parent, const QString& name, const QString& title, const QString& saveText, AppIcon saveIcon,
             bool dismissible, int width = 520);
  QVBoxLayout* column() const { return column_; }
  IconButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }
  void addInput(QWidget* input) { inputs_ << input; }
  void setSaving(bool saving, const QString& busyText);
  bool isSaving() const { return saving_; }
  // Shows a snack bar over the window the dialog was opened from.
  void tell(const QString& text);
  void reject() override;

  // A labelled one-line field, a labelled text area of `lines` lines, and the error line under a
  // field (hidden while empty).
  QLineEdit* addLine(const QString& label, const QString& name, const QString& hint = {});
  QPlainTextEdit* addArea(const QString& label, const QString& name, int lines, const QString& hint = {});
  QLabel* addErrorLine(const QString& name);

 signals:
  void saveRequested();

 private:
  QVBoxLayout* column_;
  IconButton* save_;
  QPushButton* cancel_;
  QList<QWidget*> inputs_;
  bool saving_ = false;
  bool dismissible_;
};

// Runs the dialog's write while it shows its saving state (busyText on the save button): closes it
// with yes on success, or shows the lead and the safe message and lets it be edited again. A dialog
// closed meanwhile is left alone; the write still completes.
QCoro::Task<> saveWithin(QPointer<FormDialog> dialog, std::function<QCoro::Task<>()> write, QString busyText,
                         QString lead);
template <typename T>
QCoro::Task<> ignoreResult(QCoro::Task<T> task) {
  co_await std::move(task);
}

// Asks a yes-or-no question; true only for the confirming button.
QCoro::Task<bool> confirm(QWidget* parent, QString name, QString title, QString text, QString yesText, bool redYes);

// A moment read from backend text (ISO-8601, a space allowed for the "T"); none when it does not read.
std::optional<QDateTime> readTime(const QString& text);
QString two(int number);
// yyyy/MM/dd - HH:mm in local time.
QString localStamp(const QDateTime& moment);

// Leading text of a label that stands at the page's start side also when it is in a left-to-right script.
QLabel* startAligned(QLabel* label);

}  // namespace teachercourse
