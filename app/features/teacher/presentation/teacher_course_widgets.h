#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"
#include "app/core/widgets/form_dialog.h"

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

// The kit's form dialog and its save helper, under the names these pages have long used.
using ::FormDialog;
using ::saveWithin;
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
