#include "app_error_message.h"

#include "platform/failures/failures.h"

#include <array>

const QString AppErrorMessage::networkMessage =
    QStringLiteral("الاتصال بالإنترنت غير متوفر أو انقطع. تحقق من اتصالك ثم حاول مجدداً.");
const QString AppErrorMessage::genericMessage = QStringLiteral("تعذر إتمام العملية. يرجى المحاولة مرة أخرى.");
const QString AppErrorMessage::refusedMessage = QStringLiteral("رُفض الطلب: لا تملك صلاحية تنفيذ هذه العملية.");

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

// Words meant for people: the backend's procedures and functions speak Arabic to them, its
// internals English.
bool forPeople(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) return true;
  return false;
}

// What the backend said, without the wrapper its failure prints. A refusal in the backend's own
// English ("permission denied for function ...") is told in the refusal text.
QString backendWords(const QString& message, bool refused) {
  const QString words = message.trimmed();
  if (forPeople(words) || (!refused && !words.isEmpty())) return words;
  return refused ? AppErrorMessage::refusedMessage : AppErrorMessage::genericMessage;
}

// A server function's reply body: the first of message, error and details that it holds, or its
// own text.
QString functionWords(const tx::Json& body) {
  if (body.is_string()) return tx::textOf(body);
  for (const char* key : {"message", "error", "details"}) {
    const tx::Json& value = tx::field(body, key);
    if (value.is_string()) return tx::textOf(value);
  }
  return {};
}

// Lower-cases Latin letters only; every other character stays as it is.
QString latinLower(const QString& s) {
  QString out = s;
  for (QChar& c : out)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
  return out;
}
// Words the backend wrote for a person: Arabic, and short enough for a message line. An English
// database text ("permission denied for function ...") is for its developers, not the reader.
std::optional<QString> readerWords(const QString& text) {
  constexpr int longest = 300;
  const QString words = text.trimmed();
  if (words.isEmpty() || words.size() > longest) return std::nullopt;
  for (const QChar c : words)
    if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) return words;
  return std::nullopt;
}

bool refusedStatus(int status) { return status == 401 || status == 403; }

// What a refusal says, when the failure is one: its own words where it has them for a reader,
// else an empty text (the refused message).
std::optional<QString> refusalOf(const std::exception& error) {
  if (const auto* e = dynamic_cast<const tx::PostgrestException*>(&error)) {
    // A procedure's raise with a reason in Arabic is a rule of the backend, told as it wrote it.
    if (e->code() == QLatin1String("P0001")) {
      if (auto words = readerWords(e->message())) return words;
      return std::nullopt;
    }
    if (e->code() == QLatin1String("42501") || refusedStatus(e->status()))
      return readerWords(e->message()).value_or(QString());
    return std::nullopt;
  }
  if (const auto* e = dynamic_cast<const tx::FunctionException*>(&error)) {
    if (!refusedStatus(e->status())) return std::nullopt;
    return readerWords(functionWords(e->details())).value_or(QString());
  }
  if (const auto* e = dynamic_cast<const tx::StorageException*>(&error)) {
    if (!refusedStatus(e->status())) return std::nullopt;
    return readerWords(e->message()).value_or(QString());
  }
  if (const auto* e = dynamic_cast<const tx::AuthApiException*>(&error)) {
    if (!refusedStatus(e->status())) return std::nullopt;
    return readerWords(e->message()).value_or(QString());
  }
  // A refusal already told, carried on in a new failure, stays a refusal.
  if (tx::describe(error).text.contains(AppErrorMessage::refusedMessage)) return QString();
  return std::nullopt;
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

std::optional<QString> AppErrorMessage::refusalText(const std::exception& error) {
  if (isNetworkError(error)) return std::nullopt;
  const std::optional<QString> words = refusalOf(error);
  if (!words) return std::nullopt;
  return words->isEmpty() ? refusedMessage : *words;
}

bool AppErrorMessage::isRefusal(const std::exception& error) { return refusalText(error).has_value(); }

bool AppErrorMessage::isRefusal(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return isRefusal(e);
  } catch (...) {
    return false;
  }
}

QString AppErrorMessage::safeMessage(const std::exception& error) {
  if (isNetworkError(error)) return networkMessage;
  return refusalText(error).value_or(genericMessage);
}

QString AppErrorMessage::safeMessage(const std::exception_ptr& error) {
  if (!error) return genericMessage;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return safeMessage(e);
  } catch (...) {
    return isNetworkError(error) ? networkMessage : genericMessage;
  }
}

QString AppErrorMessage::ownText(const std::exception& error) {
  if (const auto* p = dynamic_cast<const tx::PostgrestException*>(&error))
    return backendWords(p->message(),
                        p->code() == QLatin1String("42501") || p->status() == 401 || p->status() == 403);
  if (const auto* f = dynamic_cast<const tx::FunctionException*>(&error)) {
    // Status 0: the request never reached the function.
    if (f->status() == 0) return isNetworkError(error) ? networkMessage : genericMessage;
    return backendWords(functionWords(f->details()), f->status() == 401 || f->status() == 403);
  }
  if (const auto* s = dynamic_cast<const tx::StorageException*>(&error))
    return backendWords(s->message(), s->status() == 401 || s->status() == 403);
  if (dynamic_cast<const tx::AuthRetryableFetchException*>(&error)) return networkMessage;
  if (const auto* a = dynamic_cast<const tx::AuthException*>(&error))
    return backendWords(a->message(), a->status() == 401 || a->status() == 403);
  if (dynamic_cast<const tx::SocketException*>(&error) || dynamic_cast<const tx::HandshakeException*>(&error) ||
      dynamic_cast<const tx::ClientException*>(&error) || dynamic_cast<const tx::TimeoutException*>(&error))
    return networkMessage;
  if (dynamic_cast<const tx::Failure*>(&error)) return tx::describe(error).text;
  return safeMessage(error);
}

QString AppErrorMessage::ownText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return ownText(e);
  } catch (...) {
  }
  return genericMessage;
}
