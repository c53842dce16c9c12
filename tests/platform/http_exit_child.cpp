// Fetches one answer from a loopback server through the HTTP transport, then ends as a program
// does, by leaving main. Prints "<status> <left>": the answer's status, and how many network
// managers the application object still owns when its last part goes, after it has torn down
// what a manager's transport thread needs to stop cleanly.
#include "platform/async/async.h"
#include "platform/net/http.h"
#include "platform/net/loopback_http_server.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

namespace {

QCoro::Task<> fetchOnce(quint16 port, int* status) {
  tx::HttpRequest request;
  request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/ping").arg(port));
  try {
    *status = (co_await tx::Http::send(request)).status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QObject::connect(&app, &QObject::destroyed, [](QObject* gone) {
    int left = 0;
    for (const QObject* child : gone->children()) left += child->inherits("QNetworkAccessManager") ? 1 : 0;
    std::printf(" %d\n", left);
    std::fflush(stdout);
  });
  tx::LoopbackHttpServer server([](const tx::LoopbackRequest&) {
    tx::LoopbackResponse response;
    response.body = "pong";
    response.length = response.body.size();
    return response;
  });
  server.listen();
  int status = 0;
  tx::detach(fetchOnce(server.port(), &status), "exit child fetch");
  app.exec();
  std::printf("%d", status);
  std::fflush(stdout);
  return 0;
}
