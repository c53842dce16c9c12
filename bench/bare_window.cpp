// The yardstick of the start-up benchmark: a plain Qt window with the sign-in page's name and
// line, started the same way as the client. It says when its first frame is painted; it measures
// nothing itself.
#include "app/main/window_frame.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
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
  // The client's texts are in the bundled UI family, which no system has installed: a window
  // showing the same texts in the same letters registers the same files and takes that family,
  // plainly, on its one thread.
  // Beside the bundle in a build folder; inside the shipped folder when the Windows benchmark puts
  // it next to the client.
  QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/../bundle/data/assets/fonts"));
  if (!fonts.exists()) fonts.setPath(QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/fonts"));
  int registered = 0;
  for (const QString& file : fonts.entryList({QStringLiteral("Cairo_*.ttf")}, QDir::Files))
    registered += QFontDatabase::addApplicationFont(fonts.filePath(file)) >= 0;
  if (registered == 0) std::fprintf(stderr, "bare window: no bundled font in %s\n", qPrintable(fonts.path()));
  QFont font(QStringLiteral("Cairo"));
  font.setPixelSize(14);
  app.setFont(font);
  QApplication::setLayoutDirection(Qt::RightToLeft);
  Window window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Talvorix"), &window));
  layout->addWidget(new QLabel(QStringLiteral("منصتك الذكية للتعلم"), &window));
  // The same frame the client opens in, so that both paint a first frame of the same size.
  window.setGeometry(firstWindowFrame(QGuiApplication::primaryScreen()));
  window.show();
  return app.exec();
}
