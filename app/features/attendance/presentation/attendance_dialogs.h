#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

enum class AppIcon;

// The dialogs of the attendance screen. Each is opened without blocking and answers what was
// chosen, or nothing when it was closed any other way than by its confirm button.
namespace attendancedialogs {

struct NewSession {
  QString title;  // as typed
  QString type;   // onsite or online
};
// "createSessionDialog": the title (prefilled, focused) and the attendance type.
QCoro::Task<std::optional<NewSession>> askNewSession(QWidget* parent, QString prefilledTitle);

// A dialog that asks for a number of minutes from a fixed list.
struct MinutesQuestion {
  QString name;
  QString title;
  QString text;  // above the chooser; none when empty
  QString chooserLabel;
  QList<QPair<int, QString>> choices;
  int preselected = 5;
  QString note;  // small, under the chooser; none when empty
  QString cancelText;
  QString confirmText;
  std::optional<AppIcon> confirmIcon;
};
QCoro::Task<std::optional<int>> askMinutes(QWidget* parent, MinutesQuestion question);

// The QR settings ("qrSettingsDialog") and the confirmation request ("confirmationDialog").
MinutesQuestion qrSettingsQuestion();
MinutesQuestion confirmationQuestion();

// Side of the QR code in a window that wide: the width less 32, kept between 150 and 260.
int qrSide(int windowWidth);
// "qrDialog": the code of the bare token for the students to scan, its session and its expiry,
// sized for the window the page stands in. Closed only by its own button.
QDialog* makeQrDialog(QWidget* parent, const QString& sessionTitle, const QByteArray& token, const QString& expiry);

}  // namespace attendancedialogs
