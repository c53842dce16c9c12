#include "app_error_message.h"

#include "platform/failures/failures.h"

#include <array>

const QString AppErrorMessage::networkMessage =
    QStringLiteral("الاتصال بالإنترنت غير متوفر أو انقطع. تحقق من اتصالك ثم حاول مجدداً.");
const QString AppErrorMessage::genericMessage = QStringLiteral("تعذر إتمام العملية. يرجى المحاولة مرة أخرى.");

namespace {
const std::array<QString, 18>& markers() {
  static const std::array<QString, 18> list = {
      QStringLiteral("socketexception"),
      QStringLiteral("failed host lookup"),
      QStringLiteral("no address associated with hostname"),
      QStringLiteral("connection refused"),
      QStringLiteral("connection reset"),
      QStringLiteral("connection aborted"),
      QStringLiteral("network is unreachable"),
      QStringLiteral("network request failed"),
      QStringLiteral("clientexception"),
      QStringLiteral("xmlhttprequest error"),
      QStringLiteral("failed to fetch"),
      QStringLiteral("authretryablefetchexception"),
      QStringLiteral("handshakeexception"),
      QStringLiteral("connection timed out"),
      QStringLiteral("timed out"),
      QStringLiteral("timeout"),
      QStringLiteral("الاتصال بالإنترنت غير متوفر"),
      QStringLiteral("انقطع الاتصال بالإنترنت"),
  };
  return list;
}

// Lower-cases Latin letters only; every other character stays as it is.
QString latinLower(const QString& s) {
  QString out = s;
  for (QChar& c : out)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
  return out;
}
}  // namespace

bool AppErrorMessage::isNetworkError(const QString& typeName, const QString& text) {
  const QString type = latinLower(typeName);
  const QString own = latinLower(text);
  for (const QString& marker : markers())
    if (type.contains(marker) || own.contains(marker)) return true;
  return false;
}

bool AppErrorMessage::isNetworkError(const std::exception& error) {
  auto info = tx::describe(error);
  return isNetworkError(info.typeName, info.text);
}

bool AppErrorMessage::isNetworkError(const std::exception_ptr& error) {
  auto info = tx::describe(error);
  return isNetworkError(info.typeName, info.text);
}

QString AppErrorMessage::safeMessage(const std::exception& error) {
  return isNetworkError(error) ? networkMessage : genericMessage;
}

QString AppErrorMessage::safeMessage(const std::exception_ptr& error) {
  return isNetworkError(error) ? networkMessage : genericMessage;
}
