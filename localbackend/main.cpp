// Serves a seed file on loopback as the hosted backend would, for demos and manual runs.
#include "localbackend/demo_handlers.h"
#include "localbackend/local_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Local stand-in for the hosted backend"));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("seed"),
                    QStringLiteral("JSON seed file (tables, users, buckets), or a folder of them taken in name order; "
                                   "repeat it to add the rows of further files"),
                    QStringLiteral("file")});
  parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (default 54321)"), QStringLiteral("port"), QStringLiteral("54321")});
  parser.addOption({QStringLiteral("key"), QStringLiteral("Publishable key the clients must send"), QStringLiteral("key")});
  parser.addOption({QStringLiteral("cert"), QStringLiteral("TLS certificate (PEM)"), QStringLiteral("file")});
  parser.addOption({QStringLiteral("private-key"), QStringLiteral("TLS private key (PEM)"), QStringLiteral("file")});
  parser.addOption({QStringLiteral("demo"), QStringLiteral("Answer the remote procedures the demo seed's pages call")});
  parser.addOption({QStringLiteral("media"),
                    QStringLiteral("Folder of the demo's protected-video segments (<variant>/<index>.mp4)"),
                    QStringLiteral("folder")});
  parser.process(app);

  lb::LocalBackend backend;
  if (parser.isSet(QStringLiteral("key"))) backend.setPublishableKey(parser.value(QStringLiteral("key")));
  if (parser.isSet(QStringLiteral("seed"))) {
    tx::Json seed = tx::Json::object();
    QStringList files;
    for (const QString& path : parser.values(QStringLiteral("seed"))) {
      if (QFileInfo(path).isDir()) {
        const QDir dir(path);
        for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) files << dir.filePath(name);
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
    backend.loadSeed(seed);
  }
  if (parser.isSet(QStringLiteral("demo"))) lb::registerDemoHandlers(backend);
  if (parser.isSet(QStringLiteral("media"))) lb::registerDemoVideo(backend, parser.value(QStringLiteral("media")));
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
  std::printf("talvorix-localbackend listening on %s\n", qPrintable(backend.baseUrl()));
  std::fflush(stdout);
  return app.exec();
}
