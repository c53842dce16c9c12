// How fast the loopback segment server hands a 20 MB segment to a local reader, against a plain
// loopback socket copy of the same bytes in the same run.
//
//   loopback_server_vs_socket_copy: a GET of the whole segment from the segment server (request
//     parsing, the token guard, headers, and the body written piece by piece as the socket drains)
//     against a bare QTcpServer that writes the same bytes into the socket at once; both read by
//     the same raw socket client until the server closes.
// Each figure is the median of interleaved repetitions; the ratio is server / bare copy.

#include "app/features/video/data/kyr_segment_server.h"
#include "platform/net/loopback_http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kSegmentBytes = 20 * 1024 * 1024;
constexpr int kRounds = 9;

// Sends `request` (nothing when empty) and reads until the peer closes; gives the bytes read and
// the elapsed seconds.
std::pair<qint64, double> fetch(quint16 port, const QByteArray& request) {
  QTcpSocket socket;
  QEventLoop loop;
  qint64 received = 0;
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll().size(); });
  QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
  QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
  QObject::connect(&socket, &QTcpSocket::connected, [&] {
    if (!request.isEmpty()) socket.write(request);
  });
  QElapsedTimer timer;
  timer.start();
  socket.connectToHost(QHostAddress::LocalHost, port);
  loop.exec();
  received += socket.readAll().size();
  return {received, double(timer.nsecsElapsed()) / 1e9};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

  QByteArray segment(kSegmentBytes, Qt::Uninitialized);
  for (qint64 i = 0; i < segment.size(); ++i) segment[i] = char(i * 131 % 251);

  const QString token = makeKyrAccessToken();
  tx::LoopbackHttpServer server(
      [segment, token](const tx::LoopbackRequest& r) { return handleKyrSegmentRequest(r, segment, token); });
  server.listen();
  const QUrl url = kyrSegmentUrl(server.port(), token);
  const QByteArray request = "GET " + url.path().toUtf8() + '?' + url.query(QUrl::FullyEncoded).toUtf8() +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

  QTcpServer bare;
  bare.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&bare, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = bare.nextPendingConnection()) {
      s->write(segment);
      s->disconnectFromHost();
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
  });

  std::vector<double> served, copied;
  for (int round = 0; round < kRounds; ++round) {
    const auto [a, ta] = fetch(server.port(), request);
    const auto [b, tb] = fetch(bare.serverPort(), QByteArray());
    if (a < kSegmentBytes || b != kSegmentBytes) {
      std::fprintf(stderr, "short read: server %lld, copy %lld\n", a, b);
      return 1;
    }
    served.push_back(ta);
    copied.push_back(tb);
  }
  const double s = median(served), c = median(copied);
  const double mb = double(kSegmentBytes) / (1024.0 * 1024.0);
  std::printf("segment server: %.1f MB/s (%.2f ms), socket copy: %.1f MB/s (%.2f ms) for %.0f MB\n", mb / s, s * 1000,
              mb / c, c * 1000, mb);
  std::printf("loopback_server_vs_socket_copy ratio=%.3f\n", s / c);
  return 0;
}
