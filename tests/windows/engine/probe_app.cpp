// A stand-in for the client's start-up inside the app library's hosting code
// (host/windows/app/hosted_app.cpp): it shows a small sign-in view, Arabic and right to left, so
// that the engine, the hosting code and the toolkit are tested under wine together without the
// whole client. What it sees is written, one line each, to the file named by TALVORIX_PROBE_LOG.
//
// Arguments: "fail-start" makes the start report a failure; "exit-at-start" asks the host to end
// as the client does when it hands its links to a client already running.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

void probeLog(const QString& line) {
  const QString path = qEnvironmentVariable("TALVORIX_PROBE_LOG");
  if (path.isEmpty()) return;
  QFile file(path);
  if (file.open(QIODevice::Append)) file.write(line.toUtf8() + '\n');
}

class ProbeWatcher : public QObject {
 public:
  ProbeWatcher(QWidget* root, QLineEdit* field, std::function<void(int)> exitRequested)
      : QObject(root), root_(root), field_(field), exitRequested_(std::move(exitRequested)) {
    root->installEventFilter(this);
    field->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == root_ && event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      probeLog(QStringLiteral("painted %1x%2").arg(root_->width()).arg(root_->height()));
    }
    if (object == field_ && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) probeLog(QStringLiteral("entered ") + field_->text());
      if (key == Qt::Key_Escape) exitRequested_(0);
    }
    return false;
  }

 private:
  QWidget* root_;
  QLineEdit* field_;
  std::function<void(int)> exitRequested_;
  bool painted_ = false;
};

}  // namespace

int talvorixStartHosted(const QStringList& arguments, std::function<void(int)> exitRequested) {
  probeLog(QStringLiteral("start ") + arguments.join(QLatin1Char('|')));
  if (arguments.contains(QStringLiteral("fail-start"))) return 1;
  if (arguments.contains(QStringLiteral("exit-at-start"))) {
    QTimer::singleShot(0, qApp, [exitRequested] { exitRequested(0); });
    return 0;
  }
  // The bundled font, as the client brings its own: wine's fonts have no Arabic.
  const QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/data/fonts"));
  for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")})) {
    const int id = QFontDatabase::addApplicationFont(fonts.filePath(name));
    if (id >= 0) QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(id).value(0), 14));
  }
  QApplication::setLayoutDirection(Qt::RightToLeft);

  auto* root = new QWidget;
  root->setObjectName(QStringLiteral("probeRoot"));
  root->setStyleSheet(QStringLiteral(
      "#probeRoot { background: #ffffff; } QLabel { color: #000000; font-size: 40px; }"
      "QLineEdit { border: 1px solid #c0c0c0; background: #ffffff; color: #000000; font-size: 20px; }"
      "QPushButton { background: #0a7d5a; color: #ffffff; border: none; padding: 12px; font-size: 22px; }"));
  auto* layout = new QVBoxLayout(root);
  auto* title = new QLabel(QStringLiteral("تسجيل الدخول إلى المنصة"));
  auto* field = new QLineEdit;
  auto* button = new QPushButton(QStringLiteral("دخول"));
  layout->addWidget(title);
  layout->addWidget(field);
  layout->addWidget(button);
  layout->addStretch();
  new ProbeWatcher(root, field, std::move(exitRequested));
  root->show();
  field->setFocus();
  return 0;
}

void talvorixStopHosted() { probeLog(QStringLiteral("stopped")); }
