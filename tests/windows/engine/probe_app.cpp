// A stand-in for the client's start-up inside the app library's hosting code
// (host/windows/app/hosted_app.cpp): it shows a small sign-in view, Arabic and right to left, so
// that the engine, the hosting code and the toolkit are tested under wine together without the
// whole client. What it sees is written, one line each, to the file named by TALVORIX_PROBE_LOG.
//
// Arguments: "fail-start" makes the start report a failure; "exit-at-start" asks the host to end
// as the client does when it hands its links to a client already running. F2 in the field opens a
// dialog of the root view, which says whose window it belongs to and closes again; F3 maximises the
// program's window, minimises it, and asks the host to bring it back (as a later start of the
// client does), then says how it came back.
#include <windows.h>

#include <QApplication>
#include <QDialog>
#include <QWindow>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <functional>

#include "app/main/hosted_start.h"

namespace {

void probeLog(const QString& line) {
  const QString path = qEnvironmentVariable("TALVORIX_PROBE_LOG");
  if (path.isEmpty()) return;
  QFile file(path);
  if (file.open(QIODevice::Append)) file.write(line.toUtf8() + '\n');
}

class ProbeWatcher : public QObject {
 public:
  ProbeWatcher(QWidget* root, QLineEdit* field, std::function<void(int)> exitRequested,
               std::function<void()> bringToFront)
      : QObject(root),
        root_(root),
        field_(field),
        exitRequested_(std::move(exitRequested)),
        bringToFront_(std::move(bringToFront)) {
    root->installEventFilter(this);
    field->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == root_ && event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      probeLog(QStringLiteral("painted %1x%2").arg(root_->width()).arg(root_->height()));
      // Where the root view's own window lies in the engine's view, as the system has it.
      const HWND native = reinterpret_cast<HWND>(root_->winId());
      const HWND view = GetParent(native);
      RECT placed{}, room{};
      GetWindowRect(native, &placed);
      MapWindowPoints(HWND_DESKTOP, view, reinterpret_cast<POINT*>(&placed), 2);
      GetClientRect(view, &room);
      probeLog(QStringLiteral("placed %1,%2,%3x%4 in %5x%6")
                   .arg(placed.left)
                   .arg(placed.top)
                   .arg(placed.right - placed.left)
                   .arg(placed.bottom - placed.top)
                   .arg(room.right)
                   .arg(room.bottom));
    }
    if (object == field_ && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) probeLog(QStringLiteral("entered ") + field_->text());
      if (key == Qt::Key_Escape) exitRequested_(0);
      if (key == Qt::Key_F2) openDialog();
      if (key == Qt::Key_F3) minimiseAndBringBack();
    }
    return false;
  }

 private:
  void openDialog() {
    auto* dialog = new QDialog(root_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->resize(300, 200);
    dialog->show();
    const QWindow* owner = dialog->windowHandle() ? dialog->windowHandle()->transientParent() : nullptr;
    // Centred over the root view on the screen, give or take the dialog's frame.
    const QPoint middle = dialog->frameGeometry().center() - root_->mapToGlobal(root_->rect().center());
    probeLog(QStringLiteral("dialog owner=%1 offset=%2")
                 .arg(owner && owner == root_->windowHandle() ? QStringLiteral("root") : QStringLiteral("none"))
                 .arg(std::abs(middle.x()) <= 20 && std::abs(middle.y()) <= 40
                          ? QStringLiteral("centred")
                          : QStringLiteral("off(%1,%2)").arg(middle.x()).arg(middle.y())));
    QTimer::singleShot(0, dialog, &QDialog::close);
  }

  void minimiseAndBringBack() {
    const HWND top = GetAncestor(reinterpret_cast<HWND>(root_->winId()), GA_ROOT);
    ShowWindow(top, SW_MAXIMIZE);
    ShowWindow(top, SW_MINIMIZE);
    const bool minimised = IsIconic(top);
    QTimer::singleShot(200, this, [this, top, minimised] {
      bringToFront_();
      probeLog(QStringLiteral("brought back from minimised=%1: iconic=%2 zoomed=%3 foreground=%4")
                   .arg(minimised)
                   .arg(IsIconic(top) ? 1 : 0)
                   .arg(IsZoomed(top) ? 1 : 0)
                   .arg(GetForegroundWindow() == top ? 1 : 0));
    });
  }

  QWidget* root_;
  QLineEdit* field_;
  std::function<void(int)> exitRequested_;
  std::function<void()> bringToFront_;
  bool painted_ = false;
};

}  // namespace

int talvorixStartHosted(const QStringList& arguments, HostedWindow host) {
  probeLog(QStringLiteral("start ") + arguments.join(QLatin1Char('|')));
  // What the toolkit warns of, in the log the test reads.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) probeLog(QStringLiteral("warning ") + message);
  });
  if (arguments.contains(QStringLiteral("fail-start"))) return 1;
  if (arguments.contains(QStringLiteral("exit-at-start"))) {
    QTimer::singleShot(0, qApp, [exit = host.exitRequested] { exit(0); });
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
  new ProbeWatcher(root, field, host.exitRequested, host.bringToFront);
  host.showRoot(root);
  field->setFocus();
  return 0;
}

void talvorixStopHosted() { probeLog(QStringLiteral("stopped")); }
