#pragma once

#include "platform/async/async.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class IconButton;
class QAbstractScrollArea;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
enum class AppIcon;

// Enter in a dialog's form moves on to the next field (in the order they stand), and from the last
// one runs `submit`; it never presses a button the user did not choose (the cancel button, say),
// so what was typed is never thrown away by a key. A multi-line field keeps Enter as a new line, a
// one-line field that answers Enter itself (a search, a field the page moves on from) keeps it,
// and a focused button is pressed. `around`, when given, runs before (true) and after (false) the
// field and the dialog have handled an Enter.
void enterMovesThroughFields(QDialog* dialog, std::function<void()> submit,
                             std::function<void(bool before)> around = {});

// A form in a dialog: a title, a column of fields and, at its foot, a cancel button
// ("cancelButton") and a save button with its icon ("saveButton"). While it saves, every input it
// was told of and both buttons are disabled and the save button turns busy; a saving dialog
// refuses Esc, its close button and a second submit, so a write in flight is never orphaned or
// sent twice. A failed save leaves what was typed in place. Enter moves through the fields as
// enterMovesThroughFields says, and submits from the last one. The fields scroll in one place (a
// column that scrolls of its own inside them is the one that scrolls). A message a submit shows
// (a label shown or reworded) is brought into sight, the dialog grown first while the window has
// room, and the field it stands under takes the focus (or the one the page names, focusField),
// shown with its name above it. A message a page put under a column that scrolls of its own stays
// under the fields, in sight, while they scroll.
// The form opens with its first field focused, what it holds selected, unless the page focused one.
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
  // A form that edits what is already stored: what its inputs hold now (texts trimmed) is noted,
  // and a save that changes none of it writes nothing; the form stays open and says so (the kit's
  // write action asks refusedUnchanged once the page's checks have passed). Called once the inputs
  // hold the stored values.
  void saveOnlyChanges();
  // True, and the form says so, when the form edits stored values and none was changed.
  bool refusedUnchanged();
  static inline const QString unchangedText = QStringLiteral("لم تُجرِ أي تعديل بعد، فلا يوجد ما يُحفظ.");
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
  // Scrolls the fields so that this one (a message just shown, say) is in sight, once the dialog
  // has grown to what its fields ask for; the focused field stays in sight with it.
  void showField(QWidget* field);
  // The field a failed check speaks of takes the focus and is brought into sight (with its
  // message, when both fit): the next key typed goes where the problem is.
  void focusField(QWidget* field);
  // A message a submit showed under a field goes as soon as its field is right: each edit of the
  // form, while one of `messages` shows, asks `stillWrong` which of them still hold and hides the
  // others. A new problem waits for the next submit.
  void clearMessagesWhenRight(QList<QLabel*> messages, std::function<QList<QLabel*>()> stillWrong);

 signals:
  void saveRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void growToFields();
  void growTo(int height);
  // Runs a submit between a look at the labels before and one after, bringing what it showed in sight.
  void submitWatched(const std::function<void()>& submit);
  void noteLabels();
  void revealNewMessages();
  void reveal();
  // A column that scrolls of its own inside the fields scrolls with them, in one bar.
  void scrollInOnePlace();
  void pinWhatIsSaidUnder();
  void fitFlattened();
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
  // What the inputs held when saveOnlyChanges was called; empty for a form of new things.
  QStringList inputValues() const;
  QList<QWidget*> inputs_;
  QStringList stored_;
  bool saving_ = false;
  bool failuresInErrorColor_ = false;
  // What the labels said before a submit, and the message a submit showed while it is brought into sight.
  QList<std::pair<QPointer<QLabel>, QString>> labelsBefore_;
  QPointer<QWidget> revealing_;
  QPointer<QWidget> focusBefore_;
  QList<QPointer<QScrollArea>> flattened_;
  bool dismissible_;
};

// Once its message shows, a one-line field's message goes as soon as the field is right again
// (`check` gives the message for a text, empty when it is right), and the field's red border
// (its "error" property) with it. A new problem waits for the next submit.
void clearMessageWhenRight(QLineEdit* field, QLabel* message, std::function<QString(const QString&)> check);

// What a failure prints without its leading "Exception: ": the finished text a repository gave it.
QString ownFailureText(const std::exception& failure);
