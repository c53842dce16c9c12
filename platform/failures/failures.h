#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QString>
#include <exception>

namespace tx {

// Root of every failure the client raises. typeName() is the failure's class name as a
// diagnostic prints it and text() what the failure prints; error texts are derived from these two.
class Failure : public std::exception {
 public:
  explicit Failure(QString message = {});
  ~Failure() override;
  virtual QString typeName() const = 0;
  virtual QString text() const;
  const QString& message() const { return message_; }
  const char* what() const noexcept override;
  // A copy that keeps the dynamic type, so a failure can be stored and thrown again later.
  virtual std::exception_ptr toPtr() const = 0;

 protected:
  QString message_;

 private:
  mutable QByteArray what_;
};

#define TX_FAILURE_BOILERPLATE(Cls) \
  std::exception_ptr toPtr() const override { return std::make_exception_ptr(*this); }

// A plain failure that carries a finished message (what the data layer calls an operation failure).
class OperationFailure : public Failure {
 public:
  using Failure::Failure;
  QString typeName() const override { return QStringLiteral("_Exception"); }
  QString text() const override { return QStringLiteral("Exception: ") + message_; }
  TX_FAILURE_BOILERPLATE(OperationFailure)
};

class ArgumentError : public Failure {
 public:
  using Failure::Failure;
  QString typeName() const override { return QStringLiteral("ArgumentError"); }
  QString text() const override { return QStringLiteral("Invalid argument(s): ") + message_; }
  TX_FAILURE_BOILERPLATE(ArgumentError)
};

class StateError : public Failure {
 public:
  using Failure::Failure;
  QString typeName() const override { return QStringLiteral("StateError"); }
  QString text() const override { return QStringLiteral("Bad state: ") + message_; }
  TX_FAILURE_BOILERPLATE(StateError)
};

class FormatException : public Failure {
 public:
  using Failure::Failure;
  QString typeName() const override { return QStringLiteral("FormatException"); }
  TX_FAILURE_BOILERPLATE(FormatException)
};

// --- transport ---------------------------------------------------------------------------
// Host lookup, refused, reset or aborted connections, unreachable networks.
class SocketException : public Failure {
 public:
  using Failure::Failure;
  QString typeName() const override { return QStringLiteral("SocketException"); }
  TX_FAILURE_BOILERPLATE(SocketException)
};

class HandshakeException : public Failure {
 public:
  using Failure::Failure;
  QString typeName() const override { return QStringLiteral("HandshakeException"); }
  TX_FAILURE_BOILERPLATE(HandshakeException)
};

// Any other failure of the HTTP client.
class ClientException : public Failure {
 public:
  using Failure::Failure;
  QString typeName() const override { return QStringLiteral("ClientException"); }
  TX_FAILURE_BOILERPLATE(ClientException)
};

class TimeoutException : public Failure {
 public:
  using Failure::Failure;
  QString typeName() const override { return QStringLiteral("TimeoutException"); }
  TX_FAILURE_BOILERPLATE(TimeoutException)
};

// A request given up on purpose through an abort signal.
class AbortedException : public Failure {
 public:
  using Failure::Failure;
  QString typeName() const override { return QStringLiteral("RequestAbortedException"); }
  TX_FAILURE_BOILERPLATE(AbortedException)
};

// --- backend replies ---------------------------------------------------------------------
class PostgrestException : public Failure {
 public:
  PostgrestException(QString message, QString code, Json details, Json hint, int status);
  QString typeName() const override { return QStringLiteral("PostgrestException"); }
  QString text() const override;
  const QString& code() const { return code_; }
  const Json& details() const { return details_; }
  const Json& hint() const { return hint_; }
  int status() const { return status_; }
  TX_FAILURE_BOILERPLATE(PostgrestException)

 private:
  QString code_;
  Json details_, hint_;
  int status_;
};

class AuthException : public Failure {
 public:
  AuthException(QString message, int status = 0, QString code = {});
  QString typeName() const override { return QStringLiteral("AuthException"); }
  QString text() const override;
  int status() const { return status_; }
  const QString& code() const { return code_; }
  TX_FAILURE_BOILERPLATE(AuthException)

 protected:
  int status_;
  QString code_;
};

// The auth service answered with an error.
class AuthApiException : public AuthException {
 public:
  using AuthException::AuthException;
  QString typeName() const override { return QStringLiteral("AuthApiException"); }
  TX_FAILURE_BOILERPLATE(AuthApiException)
};

// The auth service could not be reached; worth trying again later.
class AuthRetryableFetchException : public AuthException {
 public:
  using AuthException::AuthException;
  QString typeName() const override { return QStringLiteral("AuthRetryableFetchException"); }
  TX_FAILURE_BOILERPLATE(AuthRetryableFetchException)
};

class StorageException : public Failure {
 public:
  StorageException(QString message, int status, QString error = {});
  QString typeName() const override { return QStringLiteral("StorageException"); }
  QString text() const override;
  int status() const { return status_; }
  const QString& error() const { return error_; }
  TX_FAILURE_BOILERPLATE(StorageException)

 private:
  int status_;
  QString error_;
};

// A server function answered outside 2xx (details = decoded body), or the request never reached
// it (status 0, details = the transport failure's text).
class FunctionException : public Failure {
 public:
  FunctionException(int status, Json details, QString reasonPhrase);
  QString typeName() const override { return QStringLiteral("FunctionException"); }
  QString text() const override;
  int status() const { return status_; }
  const Json& details() const { return details_; }
  const QString& reasonPhrase() const { return reasonPhrase_; }
  TX_FAILURE_BOILERPLATE(FunctionException)

 private:
  int status_;
  Json details_;
  QString reasonPhrase_;
};

// Type name and text of whatever was thrown, for classification and diagnostics.
struct FailureInfo {
  QString typeName;
  QString text;
};
FailureInfo describe(const std::exception_ptr& error);
FailureInfo describe(const std::exception& error);

}  // namespace tx
