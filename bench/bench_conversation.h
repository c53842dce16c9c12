// What the conversation benches share: the backend on a thread of its own with a signed-in client
// on the UI thread, the burst of live rows, its removal after each run, and the user's drag of the
// list up to its first message, page after page.
#pragma once

#include "app/core/data/conversation_feed.h"
#include "app/core/network/network_status_service.h"
#include "app/core/services/app_services.h"
#include "bench/bench_harness.h"
#include "localbackend/access_rules.h"
#include "localbackend/auth_service.h"
#include "localbackend/database.h"
#include "localbackend/local_backend.h"
#include "platform/json/json.h"
#include "tests/support/app_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QScopeGuard>
#include <QScrollBar>
#include <QThread>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace bench {

// The local backend, its loopback server and realtime sockets, made, used and destroyed on a thread
// of their own: its queries, rules and encoding run beside the client, as a hosted backend's run on
// its own machines, and neither the page's time nor its UI gaps hold them. The database is not
// safe across threads: everything the bench does to it goes through run() or post().
class ServerThread {
 public:
  explicit ServerThread(testing::AccessRules rules) {
    thread_.setObjectName(QStringLiteral("bench backend"));
    thread_.start();
    context_ = new QObject;
    context_->moveToThread(&thread_);
    invoke([&] {
      backend_ = std::make_unique<lb::LocalBackend>();
      // The fixture's schema and rules, as the page tests have them.
      backend_->loadSeed(testing::sharedSeed());
      if (rules == testing::AccessRules::Enforced) lb::installAccessRules(*backend_);
      backend_->registerRpcResult(QStringLiteral("student_can_access_portal"), true);
      if (!backend_->listen()) qFatal("the bench backend cannot listen");
      baseUrl_ = backend_->baseUrl();
      key_ = backend_->publishableKey();
    });
  }
  ~ServerThread() {
    invoke([&] { backend_.reset(); });
    context_->deleteLater();
    thread_.quit();
    thread_.wait();
  }
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  const QString& baseUrl() const { return baseUrl_; }
  const QString& publishableKey() const { return key_; }

  // Runs `work` with the backend on its thread and waits for it; gives what it gives, throws what
  // it throws.
  template <typename Work>
  auto run(Work&& work) {
    using Result = std::invoke_result_t<Work, lb::LocalBackend&>;
    if constexpr (std::is_void_v<Result>) {
      invoke([&] { work(*backend_); });
    } else {
      std::optional<Result> result;
      invoke([&] { result.emplace(work(*backend_)); });
      return std::move(*result);
    }
  }
  // Hands `work` to the backend's thread and goes on at once.
  void post(std::function<void(lb::LocalBackend&)> work) {
    QMetaObject::invokeMethod(
        context_, [this, work = std::move(work)] { work(*backend_); }, Qt::QueuedConnection);
  }

  // From here on a table read (GET under /rest/v1/) made while no live row is stored is answered
  // with the bytes the backend gave the first time it was asked for it: the tables are then as
  // seeded, so the answer is the same, and what the local backend spends filtering, ordering and
  // encoding ten thousand rows for each page (a hosted backend's indexed query on its own machines)
  // is on neither side's path. While live rows are in, every read is answered afresh.
  void answerReadsFromMemory() {
    invoke([this] {
      auto memory = std::make_shared<QHash<QByteArray, lb::Reply>>();
      auto asking = std::make_shared<bool>(false);
      lb::LocalBackend* backend = backend_.get();
      backend->setInterceptor([this, memory, asking, backend](const lb::Request& r) -> std::optional<lb::Reply> {
        if (*asking || live_ || r.method != QLatin1String("GET") || !r.path.startsWith(QLatin1String("/rest/v1/")))
          return std::nullopt;
        const QByteArray key = r.path.toUtf8() + '?' + r.rawQuery.toUtf8() + '\n' + r.header("accept") + '\n' +
                               r.header("range") + '\n' + r.header("prefer") + '\n' + r.header("authorization");
        if (const auto kept = memory->constFind(key); kept != memory->cend()) return *kept;
        // Asked once through the backend itself, which passes this interceptor by.
        *asking = true;
        const auto done = qScopeGuard([&] { *asking = false; });
        lb::Reply reply = backend->handle(r);
        if (reply.status / 100 == 2 && !reply.heldId && !reply.hang && !reply.dropConnection)
          memory->insert(key, reply);
        return reply;
      });
    });
  }

  // Stores the rows without waiting (the UI thread is not held while the backend stores them and
  // sends each to the channels that listen).
  void insertLive(const QString& table, tx::JsonList rows) {
    post([this, table, rows = std::move(rows)](lb::LocalBackend& backend) {
      live_ = true;
      for (const tx::Json& row : rows) backend.db().insert(table, row);
    });
  }
  // Removes the rows whose ids begin with "live-" and waits for it.
  void dropLive(const QString& table) {
    run([&](lb::LocalBackend& backend) {
      backend.db().remove(table,
                          [](const tx::Json& row) { return tx::textOf(row, "id").startsWith(QLatin1String("live-")); });
      live_ = false;
    });
  }

 private:
  void invoke(const std::function<void()>& work) {
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        context_,
        [&] {
          try {
            work();
          } catch (...) {
            failure = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
  }

  QThread thread_;
  QObject* context_ = nullptr;
  std::unique_ptr<lb::LocalBackend> backend_;
  // Live rows are stored (read and written on the backend's thread only).
  bool live_ = false;
  QString baseUrl_;
  QString key_;
};

// A client on the UI thread, signed in on the backend of the server thread, and the services
// object a page is handed: what testing::AppFixture gives a page, with the backend elsewhere.
struct RemoteFixture {
  explicit RemoteFixture(testing::AccessRules rules) : server(rules) {
    client = std::make_unique<tx::BackendClient>(server.baseUrl(), server.publishableKey(), *secrets);
    services = std::make_shared<AppServices>(*client, NetworkStatusService::instance(), launcher);
  }
  ~RemoteFixture() {
    // The client and its sockets go before the server they talk to.
    services.reset();
    client.reset();
  }

  // A teacher with an active profile and a current subscription (as AppFixture::signInAs makes
  // one), signed in on the client.
  void signInTeacher(const QString& id) {
    server.run([&](lb::LocalBackend& backend) {
      backend.auth().createUser(testing::AppFixture::emailOf(id), testing::AppFixture::password, tx::Json::object(),
                                tx::Json::object(), id);
      const std::string idText = id.toStdString();
      backend.db().insert(QStringLiteral("profiles"), {{"id", idText},
                                                       {"email", testing::AppFixture::emailOf(id).toStdString()},
                                                       {"full_name", idText},
                                                       {"role", "teacher"},
                                                       {"status", "active"}});
      backend.db().insert(QStringLiteral("teacher_subscriptions"), {{"id", "sub-" + idText},
                                                                    {"teacher_id", idText},
                                                                    {"status", "active"},
                                                                    {"starts_at", "2000-01-01T00:00:00Z"},
                                                                    {"ends_at", "2999-12-31T00:00:00Z"},
                                                                    {"plan_name", "bench"}});
    });
    testing::await(client->auth().signInWithPassword(testing::AppFixture::emailOf(id), testing::AppFixture::password));
  }

  ServerThread server;
  std::shared_ptr<tx::MemorySecureStore> secrets = std::make_shared<tx::MemorySecureStore>();
  std::shared_ptr<testing::RecordingLauncher> launcher = std::make_shared<testing::RecordingLauncher>();
  std::unique_ptr<tx::BackendClient> client;
  std::shared_ptr<AppServices> services;
};

// `count` rows whose ids begin with "live-" and differ from one round to the next.
inline tx::JsonList liveBurst(int round, int count,
                              const std::function<tx::Json(const QString&, int, const QDateTime&)>& row) {
  const QDateTime start(QDate(2026, 12, 20), QTime(8, 0), Qt::UTC);
  tx::JsonList live;
  for (int i = 0; i < count; ++i)
    live << row(QStringLiteral("live-%1-%2").arg(round).arg(i, 4, 10, QLatin1Char('0')), i, start.addSecs(i));
  return live;
}

inline void dropLiveRows(ServerThread& server, const QString& table) {
  server.dropLive(table);
  QCoreApplication::processEvents();
}

// How each conversation bench starts: the backend on its thread, seeded by `seed`, with the
// teacher "t-me" signed in on the client, its table reads answered from memory unless
// "--reads-computed" is among the arguments (the backend then computes every read, its work lying
// on both sides' paths, though on its own thread), the window the page goes into, and a burst of
// `live` rows of `table` for each run.
class ConversationBench {
 public:
  using Row = std::function<tx::Json(const QString& id, int i, const QDateTime& at)>;
  ConversationBench(const QStringList& arguments, const std::function<void(lb::LocalBackend&)>& seed, QString table,
                    int live, Row row)
      : fx(testing::AccessRules::Off), table_(std::move(table)), live_(live), row_(std::move(row)) {
    fx.server.run(seed);
    fx.signInTeacher(QStringLiteral("t-me"));
    if (!arguments.contains(QStringLiteral("--reads-computed"))) fx.server.answerReadsFromMemory();
  }

  // The next run's burst: ids no run used before.
  tx::JsonList liveRows() { return liveBurst(++round_, live_, row_); }
  void insertLive(tx::JsonList rows) { fx.server.insertLive(table_, std::move(rows)); }
  void dropLive() { dropLiveRows(fx.server, table_); }

  RemoteFixture fx;
  Window window;

 private:
  QString table_;
  int live_ = 0;
  Row row_;
  int round_ = 0;
};

// Up to the first message, as a user drags the list to its top page after page.
inline void scrollToFirstMessage(ConversationModel* model, QScrollBar* bar,
                                 const std::function<bool()>& fetchingOlder) {
  while (model->hasOlder()) {
    const int before = model->rowCount();
    if (bar->value() == 0) model->fetchOlder();
    bar->setValue(0);
    waitUntil([&] { return !fetchingOlder() && (model->rowCount() > before || !model->hasOlder()); });
    QCoreApplication::processEvents();
  }
}

}  // namespace bench
