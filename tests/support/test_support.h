#pragma once

#include "localbackend/auth_service.h"
#include "localbackend/database.h"
#include "localbackend/local_backend.h"
#include "localbackend/storage_service.h"
#include "platform/backend/backend_client.h"
#include "platform/store/secure_store.h"
#include "platform/ui/url_launcher.h"
#include "tests/support/await_task.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QTest>
#include <optional>
#include <memory>

namespace testing {

// The safe message of any failure that is not a network one.
inline const QString kGeneric = QStringLiteral("تعذر إتمام العملية. يرجى المحاولة مرة أخرى.");

// A URL launcher that remembers the links it is asked to open and answers as told.
class RecordingLauncher : public tx::UrlLauncher {
 public:
  QList<QUrl> launched;
  bool answer = true;
  bool fail = false;  // throws instead of answering, as a desktop without a launcher does
  QCoro::Task<bool> launch(QUrl url) override {
    launched << url;
    if (fail) throw tx::StateError(QStringLiteral("no launcher"));
    co_return answer;
  }
};

// The failure a task ends with: type name and text; empty type name when it succeeded.
template <typename T>
tx::FailureInfo failureOf(QCoro::Task<T>&& task) {
  try {
    await(std::move(task));
  } catch (const std::exception& e) {
    return tx::describe(e);
  }
  return {};
}

// The exception a task ends with, for typed checks; nullptr when it succeeded.
template <typename T>
std::exception_ptr errorOf(QCoro::Task<T>&& task) {
  try {
    await(std::move(task));
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// The failure of type E a task ends with. Any other outcome fails the current test and gives a
// stand-in made by `standIn(outcome)` that no expectation matches.
template <typename E, typename T, typename StandIn>
E failureAs(QCoro::Task<T>&& task, const char* expected, StandIn standIn) {
  QString outcome = QStringLiteral("the call succeeded");
  try {
    await(std::move(task));
  } catch (const E& e) {
    return e;
  } catch (const std::exception& e) {
    const auto info = tx::describe(e);
    outcome = info.typeName + QStringLiteral(": ") + info.text;
  }
  QTest::qFail(qPrintable(QStringLiteral("expected a %1, ").arg(QLatin1String(expected)) + outcome), __FILE__,
               __LINE__);
  return standIn(outcome);
}

// A local backend on a free loopback port and a client talking to it, with the session kept in
// a memory secure store.
struct BackendFixture {
  BackendFixture();
  ~BackendFixture();
  lb::LocalBackend backend;
  std::shared_ptr<tx::MemorySecureStore> secrets = std::make_shared<tx::MemorySecureStore>();
  std::unique_ptr<tx::BackendClient> client;

  // A fresh client on the same backend and secure store (a restart of the program).
  std::unique_ptr<tx::BackendClient> newClient();
  // A client on the same secure store, with the session signed in so far restored, whose backend
  // is out of reach: every request it sends fails in transport.
  std::unique_ptr<tx::BackendClient> offlineClient();
};

// A loopback port on which nothing listens, the same for the whole process.
quint16 deadLoopbackPort();

// Replaces a table by one holding only its key column and no row, so that a read of any other
// column fails as a read against a changed schema does.
void breakTable(lb::Database& db, const QString& table, const QString& key = QStringLiteral("id"));

// A certificate for 127.0.0.1 made with openssl for this run, that nobody was told to trust.
QSslConfiguration makeLoopbackTls(const QString& scratchName);
// The same, trusted by the client's transport like any other certificate authority (verification
// stays on).
QSslConfiguration makeTrustedLoopbackTls(const QString& scratchName);

// Folder for files a test writes (inside the build tree, emptied at start).
QString scratchDir(const QString& name);

// Starts a writer process that prints one line per finished write, kills it once it has printed at
// least `lines` lines, and gives back every whole line it printed; a cut last line may stand for a
// write that finished or not, so it is left out. Nothing (with the failure recorded) when the
// process does not start, print or die as expected.
std::optional<QList<QByteArray>> linesBeforeKill(const QString& program, const QStringList& arguments, int lines);

// The demo seed as scripts/run.sh gives it: the base file, then the files of seed.d/ in name order.
tx::Json demoSeed();

}  // namespace testing
