/*
 * Builds the printed text of failures and reduces whatever was thrown to a type name and a text.
 * what() goes through the virtual text(), so a subclass that overrides text() changes both.
 * describe() takes an exception or a stored exception pointer; the pointer form rethrows to learn
 * the type and hands standard exceptions to the other form.
 */
#include "failures.h"

namespace tx {

Failure::Failure(QString message) : message_(std::move(message)) {}
Failure::~Failure() = default;

QString Failure::text() const { return message_.isEmpty() ? typeName() : typeName() + QStringLiteral(": ") + message_; }

const char* Failure::what() const noexcept {
  // The UTF-8 bytes are kept in the object because the caller gets a bare pointer; a later call to
  // what() replaces them, and with them what an earlier pointer pointed at.
  what_ = text().toUtf8();
  return what_.constData();
}

PostgrestException::PostgrestException(QString message, QString code, Json details, Json hint, int status)
    : Failure(std::move(message)),
      code_(std::move(code)),
      details_(std::move(details)),
      hint_(std::move(hint)),
      status_(status) {}

QString PostgrestException::text() const {
  // One arg() call with four strings fills the places in a single pass, so a "%2" inside the
  // message is not taken for a place.
  return QStringLiteral("PostgrestException(message: %1, code: %2, details: %3, hint: %4)")
      .arg(message_, code_, nestedTextOf(details_), nestedTextOf(hint_));
}

AuthException::AuthException(QString message, int status, QString code)
    : Failure(std::move(message)), status_(status), code_(std::move(code)) {}

QString AuthException::text() const {
  return QStringLiteral("%1(message: %2, statusCode: %3, code: %4)")
      .arg(typeName(), message_, status_ ? QString::number(status_) : QStringLiteral("null"),
           code_.isEmpty() ? QStringLiteral("null") : code_);
}

StorageException::StorageException(QString message, int status, QString error)
    : Failure(std::move(message)), status_(status), error_(std::move(error)) {}

QString StorageException::text() const {
  return QStringLiteral("StorageException(message: %1, statusCode: %2, error: %3)")
      .arg(message_, QString::number(status_), error_.isEmpty() ? QStringLiteral("null") : error_);
}

// The base is built before the members, so textOf() reads details before it is moved into
// details_.
FunctionException::FunctionException(int status, Json details, QString reasonPhrase)
    : Failure(textOf(details)), status_(status), details_(std::move(details)), reasonPhrase_(std::move(reasonPhrase)) {}

QString FunctionException::text() const {
  return QStringLiteral("FunctionException(status: %1, details: %2, reasonPhrase: %3)")
      .arg(QString::number(status_), nestedTextOf(details_),
           reasonPhrase_.isEmpty() ? QStringLiteral("null") : reasonPhrase_);
}

FailureInfo describe(const std::exception& error) {
  if (auto f = dynamic_cast<const Failure*>(&error)) return {f->typeName(), f->text()};
  return {QStringLiteral("Exception"), QString::fromUtf8(error.what())};
}

FailureInfo describe(const std::exception_ptr& error) {
  if (!error) return {QStringLiteral("Null"), QStringLiteral("null")};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return describe(e);
  } catch (...) {
    return {QStringLiteral("Object"), QStringLiteral("Instance of 'Object'")};
  }
}

}  // namespace tx
