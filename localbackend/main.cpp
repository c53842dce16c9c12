// Serves a seed file on loopback as the hosted backend would, for demos and manual runs.
#include "localbackend/auth_service.h"
#include "localbackend/access_rules.h"
#include "localbackend/demo_backend.h"
#include "localbackend/demo_handlers.h"
#include "localbackend/local_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslKey>
#include <cstdio>
#include <optional>

namespace {

// Seed texts may name the backend's own address as ${DEMO_BASE_URL} (public links of seeded
// storage objects, such as question pictures), so that they hold whichever port the demo runs on.
void putBaseUrl(tx::Json& value, const std::string& baseUrl) {
  static const std::string token = "${DEMO_BASE_URL}";
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + baseUrl.size()))
      text.replace(at, token.size(), baseUrl);
    value = text;
  } else if (value.is_structured()) {
    for (auto& element : value) putBaseUrl(element, baseUrl);
  }
}

// The demo's sign-in state between runs: one file, readable by its owner only, rewritten
// whole (a cut write leaves the previous one) whenever a session opens, refreshes or ends.
class KeptAuthState {
 public:
  KeptAuthState(lb::LocalBackend& backend, QString folder)
      : backend_(backend), path_(QDir(folder).filePath(QStringLiteral("auth-state.json"))) {
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // Puts back what an earlier run kept; a missing or unreadable file starts afresh.
  void restore() {
    QFile f(path_);
    if (f.open(QIODevice::ReadOnly)) {
      try {
        backend_.auth().restoreState(tx::parseJson(f.readAll()));
      } catch (const std::exception& e) {
        std::fprintf(stderr, "ignoring the unreadable state file %s: %s\n", qPrintable(path_), e.what());
      }
    }
    save();
  }

  void save() {
    const QByteArray text = tx::dumpJson(backend_.auth().persistentState());
    if (text == written_) return;
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        f.write(text) != text.size() || !f.commit()) {
      std::fprintf(stderr, "cannot write the state file %s\n", qPrintable(path_));
      return;
    }
    written_ = text;
  }

 private:
  lb::LocalBackend& backend_;
  QString path_;
  QByteArray written_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Local stand-in for the hosted backend"));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("seed"),
                    QStringLiteral("JSON seed file (tables, users, buckets), or a folder of them taken in name order; "
                                   "repeat it to add the rows of further files"),
                    QStringLiteral("file")});
  parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (default 54321)"), QStringLiteral("port"),
                    QStringLiteral("54321")});
  parser.addOption(
      {QStringLiteral("key"), QStringLiteral("Publishable key the clients must send"), QStringLiteral("key")});
  parser.addOption({QStringLiteral("cert"), QStringLiteral("TLS certificate (PEM)"), QStringLiteral("file")});
  parser.addOption({QStringLiteral("private-key"), QStringLiteral("TLS private key (PEM)"), QStringLiteral("file")});
  parser.addOption({QStringLiteral("demo"), QStringLiteral("Answer the remote procedures the demo seed's pages call")});
  parser.addOption({QStringLiteral("media"),
                    QStringLiteral("Folder of the demo's protected-video segments (<variant>/<index>.mp4)"),
                    QStringLiteral("folder")});
  parser.addOption(
      {QStringLiteral("state"),
       QStringLiteral("Folder in which the token-signing secret and the open sessions are kept between runs "
                      "(without it each run starts with a new secret)"),
       QStringLiteral("folder")});
  parser.process(app);

  lb::LocalBackend backend;
  std::optional<tx::Json> seeded;
  if (parser.isSet(QStringLiteral("key"))) backend.setPublishableKey(parser.value(QStringLiteral("key")));
  if (parser.isSet(QStringLiteral("seed"))) {
    tx::Json seed = tx::Json::object();
    QStringList files;
    for (const QString& path : parser.values(QStringLiteral("seed"))) {
      if (QFileInfo(path).isDir()) {
        const QDir dir(path);
        for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
          files << dir.filePath(name);
      } else {
        files << path;
      }
    }
    for (const QString& path : files) {
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read seed file %s\n", qPrintable(path));
        return 2;
      }
      try {
        lb::mergeSeed(seed, tx::parseJson(f.readAll()));
      } catch (const std::exception& e) {
        std::fprintf(stderr, "bad seed file %s: %s\n", qPrintable(path), e.what());
        return 2;
      }
    }
    seeded = std::move(seed);
  }
  // The program stands in for the hosted project, whose rules every request meets.
  lb::installAccessRules(backend);
  // A name registered twice stops the start: one handler would silently answer for another.
  backend.setStrictRegistration(true);
  try {
    if (parser.isSet(QStringLiteral("demo")))
      lb::registerDemoBackend(backend, parser.value(QStringLiteral("media")));
    else if (parser.isSet(QStringLiteral("media")))
      lb::registerDemoVideo(backend, parser.value(QStringLiteral("media")));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot set up the demo handlers: %s\n", e.what());
    return 1;
  }
  std::optional<KeptAuthState> kept;
  if (parser.isSet(QStringLiteral("state"))) kept.emplace(backend, parser.value(QStringLiteral("state")));
  const quint16 port = quint16(parser.value(QStringLiteral("port")).toUInt());
  bool ok;
  if (parser.isSet(QStringLiteral("cert"))) {
    QFile cf(parser.value(QStringLiteral("cert"))), kf(parser.value(QStringLiteral("private-key")));
    if (!cf.open(QIODevice::ReadOnly) || !kf.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read the TLS certificate or key\n");
      return 2;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(cf.readAll(), QSsl::Pem));
    tls.setPrivateKey(QSslKey(kf.readAll(), QSsl::Rsa, QSsl::Pem));
    ok = backend.listenTls(tls, port);
  } else {
    ok = backend.listen(port);
  }
  if (!ok) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", unsigned(port));
    return 1;
  }
  // Loaded once the port is known (port 0 picks one), before the first request can arrive.
  if (seeded) {
    putBaseUrl(*seeded, backend.baseUrl().toStdString());
    backend.loadSeed(*seeded);
  }
  // After the seed, whose users the kept sessions belong to.
  if (kept) {
    kept->restore();
    QObject::connect(&backend, &lb::LocalBackend::requestHandled, &app, [&kept] { kept->save(); });
  }
  std::printf("talvorix-localbackend listening on %s\n", qPrintable(backend.baseUrl()));
  std::fflush(stdout);
  return app.exec();
}
