// Replies no backend should send, fed to every way the client reads one: nesting thousands of
// levels deep, numbers no double holds, JSON cut short, and a body shorter than its
// Content-Length. Each case runs in a child process of its own, so that a crash (a stack
// overflow above all) fails that case instead of taking the whole table down. The client must
// end each call with one of its own failures, whose page text is the usual one.
#include "app/core/errors/app_error_message.h"
#include "platform/backend/backend_client.h"
#include "platform/store/secure_store.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <cstdio>

namespace {

// What a reply carries where a value belongs.
QByteArray hostileValue(const QString& kind) {
  if (kind == QLatin1String("deep")) return QByteArray(12000, '[') + QByteArray(12000, ']');
  if (kind == QLatin1String("deep objects")) {
    QByteArray v;
    for (int i = 0; i < 12000; ++i) v += "{\"a\":";
    v += "1";
    v += QByteArray(12000, '}');
    return v;
  }
  if (kind == QLatin1String("huge number")) return "1e400";
  if (kind == QLatin1String("long number")) return "9" + QByteArray(5000, '0');
  return "1";
}

// The body of a reply for a way of reading, with the hostile value inside an object that has
// more keys after it.
QByteArray bodyFor(const QString& path, const QString& kind) {
  const QByteArray value = hostileValue(kind);
  QByteArray body;
  if (path == QLatin1String("rows") || path == QLatin1String("storage list"))
    body = "[{\"id\":\"r1\",\"v\":" + value + ",\"more\":1,\"and\":[1,2]}]";
  else if (path == QLatin1String("sign in") || path == QLatin1String("stored session"))
    body =
        "{\"access_token\":\"a\",\"refresh_token\":\"r\",\"expires_in\":3600,\"token_type\":\"bearer\","
        "\"user\":{\"id\":\"u1\",\"user_metadata\":" +
        value + ",\"email\":\"e@x.test\"},\"more\":1}";
  else body = "{\"id\":\"r1\",\"v\":" + value + ",\"more\":1,\"and\":[1,2]}";
  if (kind == QLatin1String("truncated")) body.chop(body.size() / 2);
  return body;
}

int statusFor(const QString& path) {
  return path == QLatin1String("error body") || path == QLatin1String("auth error body") ? 400 : 200;
}

// Answers every request with the same raw bytes; a short reply announces more than it sends and
// closes.
class RawServer : public QObject {
 public:
  RawServer(int status, QByteArray body, bool shortBody) : status_(status), body_(std::move(body)), short_(shortBody) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          buffer_ += socket->readAll();
          const int end = buffer_.indexOf("\r\n\r\n");
          if (end < 0) return;
          const int length = buffer_.left(end).toLower().indexOf("content-length:");
          qint64 wanted = 0;
          if (length >= 0)
            wanted = buffer_.mid(length + 15, buffer_.indexOf("\r\n", length) - length - 15).trimmed().toLongLong();
          if (buffer_.size() - end - 4 < wanted) return;
          buffer_.clear();
          const qint64 announced = body_.size() + (short_ ? 4096 : 0);
          socket->write("HTTP/1.1 " + QByteArray::number(status_) +
                        " X\r\nContent-Type: application/json\r\n"
                        "Content-Length: " +
                        QByteArray::number(announced) + "\r\nConnection: close\r\n\r\n" + body_);
          socket->flush();
          socket->disconnectFromHost();
        });
      }
    });
    server_.listen(QHostAddress::LocalHost, 0);
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

 private:
  QTcpServer server_;
  int status_;
  QByteArray body_;
  bool short_;
  QByteArray buffer_;
};

QCoro::Task<> readOnce(tx::BackendClient* client, QString path, tx::MemorySecureStore* store, QByteArray stored) {
  if (path == QLatin1String("rows")) {
    co_await client->from(QStringLiteral("t")).select().list();
  } else if (path == QLatin1String("single")) {
    co_await client->from(QStringLiteral("t")).select().single();
  } else if (path == QLatin1String("at most one")) {
    co_await client->from(QStringLiteral("t")).select().maybeSingle();
  } else if (path == QLatin1String("procedure")) {
    co_await client->rpc(QStringLiteral("p"));
  } else if (path == QLatin1String("function")) {
    co_await client->functions().invoke(QStringLiteral("f"));
  } else if (path == QLatin1String("storage list")) {
    co_await client->storage().from(QStringLiteral("b")).list();
  } else if (path == QLatin1String("error body")) {
    co_await client->from(QStringLiteral("t")).select().list();
  } else if (path == QLatin1String("sign in") || path == QLatin1String("auth error body")) {
    co_await client->auth().signInWithPassword(QStringLiteral("e@x.test"), QStringLiteral("pw"));
  } else if (path == QLatin1String("stored session")) {
    // A session written by an earlier run: unreadable, it is dropped and nobody is signed in.
    co_await store->write(QStringLiteral("sb-127-auth-token"), QString::fromUtf8(stored));
    co_await client->auth().initialize();
    if (!client->auth().isSignedIn()) throw tx::FormatException(QStringLiteral("stored session dropped"));
  }
}

// The child: one call against one reply; prints how it ended.
int runCase(const QString& path, const QString& kind) {
  const bool shortBody = kind == QLatin1String("short body");
  const QByteArray body = bodyFor(path, shortBody ? QStringLiteral("plain") : kind);
  RawServer server(statusFor(path), body, shortBody);
  tx::MemorySecureStore store;
  tx::BackendClient client(server.url(), QStringLiteral("k"), store);
  client.setIdleTimeout(std::chrono::milliseconds(20000));
  QByteArray line;
  try {
    testing::await(readOnce(&client, path, &store, body));
    line = "OK";
  } catch (const tx::Failure& f) {
    line = "FAILURE\t" + f.typeName().toUtf8() + "\t" + AppErrorMessage::safeMessage(f).toUtf8();
  } catch (const std::exception& e) {
    line = QByteArray("RAW\t") + e.what();
  }
  std::printf("RESULT\t%s\n", line.left(300).constData());
  std::fflush(stdout);
  return 0;
}

}  // namespace

class TstHostileReplies : public QObject {
  Q_OBJECT
 private slots:
  void everyDecodePath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    const QString generic = AppErrorMessage::genericMessage;
    const QString network = AppErrorMessage::networkMessage;
    const QStringList paths = {"rows",         "single",     "at most one", "procedure",       "function",
                               "storage list", "error body", "sign in",     "auth error body", "stored session"};
    for (const QString& path : paths) {
      for (const char* kind : {"deep", "deep objects", "huge number", "long number", "truncated", "short body"}) {
        if (path == QLatin1String("stored session") && QLatin1String(kind) == QLatin1String("short body")) continue;
        QString message = QLatin1String(kind) == QLatin1String("short body") ? network : generic;
        QTest::addRow("%s, %s", qPrintable(path), kind) << path << QString::fromLatin1(kind) << message;
      }
    }
  }
  void everyDecodePath() {
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), path, kind});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("the client crashed: ") +
                        QString::fromUtf8(child.readAllStandardError().right(400))));
    const int at = out.indexOf("RESULT\t");
    QVERIFY2(at >= 0, out.constData());
    const QList<QByteArray> fields = out.mid(at + 7).trimmed().split('\t');
    QVERIFY2(fields.value(0) == "FAILURE", out.mid(at).constData());
    QCOMPARE(QString::fromUtf8(fields.value(2)), message);
  }
};

int main(int argc, char** argv) {
  if (argc == 4 && qstrcmp(argv[1], "--case") == 0) {
    QCoreApplication app(argc, argv);
    return runCase(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]));
  }
  QCoreApplication app(argc, argv);
  TstHostileReplies test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_hostile_replies.moc"
