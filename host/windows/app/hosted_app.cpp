// The app library's side of being hosted by the Windows engine (host/windows/engine): the
// functions the engine looks up in it. The app starts as it does under the Linux launcher; its
// root view, the first plain top-level window it shows, is made a child of the engine's view
// window instead of a window of its own, and the engine hears of its frames.
#include <windows.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>

#include "app_library.h"

// The app's hosted start-up (app/main/main.h), declared here so that this file builds without
// the app's headers (the engine's tests link it with a small stand-in app).
int talvorixStartHosted(const QStringList& arguments, std::function<void(int)> exitRequested);
void talvorixStopHosted();

#define TALVORIX_HOSTED_EXPORT extern "C" __declspec(dllexport)

namespace {

class HostedRoot : public QObject {
 public:
  HostedRoot(const TalvorixAppHostParams& params) : params_(params) {
    parentWindow_.reset(QWindow::fromWinId(reinterpret_cast<WId>(params.parent)));
    qApp->installEventFilter(this);
  }

  ~HostedRoot() override {
    qApp->removeEventFilter(this);
    // The root view goes with the host's window; the app's other objects stay with the
    // application object, as they do when the launcher's loop ends.
    delete root_.data();
  }

  void Resize(int width, int height) {
    size_ = QSize(width, height);
    if (root_) root_->setGeometry(logicalRect());
  }

  // A frame is reported once the root view has been laid out and painted, or, while the host's
  // window is still hidden (nothing is painted in a hidden window), once it has been laid out.
  void Redraw() {
    frameWanted_ = true;
    if (!root_) return;
    root_->update();
    QTimer::singleShot(0, this, &HostedRoot::reportFrame);
  }

  void FontsChanged() {
    // The toolkit reads the installed fonts again when its font database is next asked; a
    // repaint takes up the change.
    if (root_) root_->update();
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    // The Show event comes before the native window is shown: re-parented now, the root view
    // never appears on the desktop as a window of its own.
    if (!root_ && event->type() == QEvent::Show && object->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(object);
      if (widget->windowType() == Qt::Window && !widget->inherits("QDialog")) embed(widget);
    } else if (root_ && object == root_.data() && event->type() == QEvent::Paint) {
      frameWanted_ = true;
      QTimer::singleShot(0, this, &HostedRoot::reportFrame);
    }
    return false;
  }

 private:
  QRect logicalRect() const {
    const qreal ratio = root_ ? root_->devicePixelRatioF() : 1.0;
    return QRect(0, 0, qRound(size_.width() / ratio), qRound(size_.height() / ratio));
  }

  void embed(QWidget* widget) {
    root_ = widget;
    if (!widget->windowHandle()) widget->winId();
    widget->windowHandle()->setParent(parentWindow_.get());
    widget->setGeometry(logicalRect());
    Redraw();
  }

  void reportFrame() {
    if (!frameWanted_ || !params_.frame_drawn) return;
    frameWanted_ = false;
    params_.frame_drawn(params_.user_data);
  }

  TalvorixAppHostParams params_;
  std::unique_ptr<QWindow> parentWindow_;
  QPointer<QWidget> root_;
  QSize size_{params_.width, params_.height};
  bool frameWanted_ = false;
};

HostedRoot* hosted = nullptr;

}  // namespace

TALVORIX_HOSTED_EXPORT int talvorix_app_start_hosted(int argc, char** argv, const TalvorixAppHostParams* params) {
  if (!params || !qApp || hosted) return 1;
  hosted = new HostedRoot(*params);
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromUtf8(argv[i]);
  const HWND top = GetAncestor(params->parent, GA_ROOT);
  // Where the app would leave its own loop (start-up stopped, or the links were handed to a
  // client already running), the host's window closes and its loop ends.
  const int failed = talvorixStartHosted(arguments, [top](int) { PostMessageW(top, WM_CLOSE, 0, 0); });
  if (failed) {
    // The engine unloads this library next: nothing of it may stay hooked into the toolkit.
    delete hosted;
    hosted = nullptr;
    talvorixStopHosted();
  }
  return failed;
}

TALVORIX_HOSTED_EXPORT void talvorix_app_resize(int width, int height) {
  if (hosted) hosted->Resize(width, height);
}

TALVORIX_HOSTED_EXPORT void talvorix_app_redraw() {
  if (hosted) hosted->Redraw();
}

TALVORIX_HOSTED_EXPORT void talvorix_app_fonts_changed() {
  if (hosted) hosted->FontsChanged();
}

TALVORIX_HOSTED_EXPORT void talvorix_app_stop() {
  delete hosted;
  hosted = nullptr;
  talvorixStopHosted();
}
