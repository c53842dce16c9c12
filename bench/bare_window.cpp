// The yardstick of the start-up benchmark: a plain Qt window with one label, started the same way
// as the client. It says when its first frame is painted; it measures nothing itself.
#include "app/main/window_frame.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>

namespace {
class Window : public QWidget {
 protected:
  void paintEvent(QPaintEvent* event) override {
    QWidget::paintEvent(event);
    if (!painted_) {
      painted_ = true;
      std::fprintf(stderr, "first frame of the bare window\n");
      std::fflush(stderr);
    }
  }

 private:
  bool painted_ = false;
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Talvorix"), &window));
  // The same frame the client opens in, so that both paint a first frame of the same size.
  window.setGeometry(firstWindowFrame(QGuiApplication::primaryScreen()));
  window.show();
  return app.exec();
}
