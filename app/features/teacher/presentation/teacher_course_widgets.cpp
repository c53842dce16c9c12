/*
 * Small helpers that turn a yes-or-no dialog into one awaitable bool, pass backend text as JSON to
 * the shared time reader, and format numbers, moments and labels.
 */
#include "app/features/teacher/presentation/teacher_course_widgets.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/format/value_text.h"
#include "platform/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace teachercourse {

using P = PageKit;

QCoro::Task<bool> confirm(QWidget* parent, QString name, QString title, QString text, QString yesText, bool redYes) {
  // Named before the co_await: GCC 12 mishandles a braced temporary inside a co_await expression.
  ConfirmSpec spec{name, title, text, yesText, std::nullopt, redYes};
  const bool yes = co_await askConfirm(parent, std::move(spec));
  co_return yes;
}

std::optional<QDateTime> readTime(const QString& text) { return ValueText::instantOf(tx::toJson(text)); }

// The width is a minimum: 7 gives "07", while 123 stays "123".
QString two(int number) { return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')); }

QString localStamp(const QDateTime& moment) { return ValueText::stampText(moment); }

QLabel* startAligned(QLabel* label) {
  // AlignAbsolute keeps Qt from mirroring the flag again in a right-to-left layout. The direction
  // is read once, here, so a later change of direction needs another call.
  label->setAlignment((label->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                      Qt::AlignAbsolute | Qt::AlignVCenter);
  return label;
}

}  // namespace teachercourse
