// The app library's side of being hosted by the Windows engine (host/windows/engine): the
// functions the engine looks up in it. The app starts as it does under the Linux launcher; its
// root view is put into the engine's view window instead of a window of its own, and the engine
// hears of its frames.
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>

#include "app/main/hosted_start.h"
#include "app_library.h"

#define TALVORIX_HOSTED_EXPORT extern "C" __declspec(dllexport)

namespace {

// The toolkit's own mark of a top-level window that lives inside a native window of another
// program part (its ActiveX embedding): made as a frameless child of that window from the start.
constexpr char kEmbeddedIn[] = "_q_embedded_native_parent_handle";

class HostedRoot : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit HostedRoot(const TalvorixAppHostParams& params) : params_(params) {
    qApp->installEventFilter(this);
    qApp->installNativeEventFilter(this);
  }

  ~HostedRoot() override {
    qApp->removeNativeEventFilter(this);
    qApp->removeEventFilter(this);
    // The root view goes with the host's window; the app's other objects stay with the
    // application object, as they do when the launcher's loop ends.
    delete root_.data();
  }

  // The root view, not yet shown, becomes the only child of the engine's view and fills it. It is
  // made a native child there at once, while the toolkit still takes it for a top-level window:
  // re-parented after it was made as a window with a frame, the toolkit kept adding that frame's
  // margins to every geometry it set (the page sat a caption's height too high, with an empty band
  // below it), and the app's dialogs, which belong to the root view's window, were refused a
  // window that was no longer top-level ("must be a top level window") and floated unowned.
  void show(QWidget* root) {
    if (root_) return;
    root_ = root;
    const QVariant parent = QVariant::fromValue(WId(params_.parent));
    root->setProperty(kEmbeddedIn, parent);
    if (QWindow* window = root->windowHandle()) window->setProperty(kEmbeddedIn, parent);
    root->setGeometry(logicalRect());
    root->show();
    rootWindow_ = reinterpret_cast<HWND>(root->winId());
    // The engine's view took the keyboard when the host put it into its window, before the root
    // view was there to pass it on to: it goes on to the root view now, so that typing at once
    // reaches the page.
    if (GetFocus() == params_.parent) SetFocus(reinterpret_cast<HWND>(root->winId()));
    Redraw();
  }

  // Brought back as the user left it: out of the task bar (maximised again if it was), in front.
  void bringToFront() {
    const HWND top = GetAncestor(params_.parent, GA_ROOT);
    if (!top) return;
    if (IsIconic(top)) ShowWindow(top, SW_RESTORE);
    else if (!IsWindowVisible(top)) ShowWindow(top, SW_SHOW);
    SetForegroundWindow(top);
  }

  void Resize(int width, int height) {
    // A minimised window has no client area: the page keeps its size and its layout until the
    // window is back.
    if (width <= 0 || height <= 0) return;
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
  // The toolkit holds a top-level window whose layout has a height for its width at least at that
  // height (it kept the maximised page on a 1024 x 700 screen 7 pixels taller than the window, its
  // bottom cut off); the root view is a view inside the host's window, sized by it alone, so its
  // size changes do not go through that.
  bool nativeEventFilter(const QByteArray&, void* message, qintptr* result) override {
    const auto* msg = static_cast<const MSG*>(message);
    if (!rootWindow_ || msg->hwnd != rootWindow_ || msg->message != WM_WINDOWPOSCHANGING) return false;
    *result = 0;
    return true;
  }

  bool eventFilter(QObject* object, QEvent* event) override {
    if (!root_) return false;
    if (object == root_.data() && event->type() == QEvent::Paint) {
      frameWanted_ = true;
      QTimer::singleShot(0, this, &HostedRoot::reportFrame);
    } else if (event->type() == QEvent::Show && object->isWidgetType()) {
      centreOverRoot(static_cast<QWidget*>(object));
    }
    return false;
  }

 private:
  QRect logicalRect() const {
    const qreal ratio = root_ ? root_->devicePixelRatioF() : 1.0;
    return QRect(0, 0, qRound(size_.width() / ratio), qRound(size_.height() / ratio));
  }

  // The toolkit places a dialog of an embedded window around the window's position inside its
  // native parent, which is the top left corner of the screen here: a dialog the app did not place
  // itself is centred over the root view on the screen instead, kept on the screen. It then
  // counts as placed (this runs before the dialog's own show handling, which would otherwise
  // place it again).
  void centreOverRoot(QWidget* widget) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (!dialog || dialog->testAttribute(Qt::WA_Moved) || !dialog->parentWidget() ||
        dialog->parentWidget()->window() != root_.data())
      return;
    const QRect over(root_->mapToGlobal(QPoint(0, 0)), root_->size());
    QRect frame(QPoint(0, 0), dialog->frameGeometry().size());
    frame.moveCenter(over.center());
    if (const QScreen* screen = root_->screen()) {
      const QRect room = screen->availableGeometry();
      frame.moveLeft(std::max(room.left(), std::min(frame.left(), room.right() - frame.width() + 1)));
      frame.moveTop(std::max(room.top(), std::min(frame.top(), room.bottom() - frame.height() + 1)));
    }
    dialog->move(frame.topLeft());
  }

  void reportFrame() {
    if (!frameWanted_ || !params_.frame_drawn) return;
    frameWanted_ = false;
    params_.frame_drawn(params_.user_data);
  }

  TalvorixAppHostParams params_;
  QPointer<QWidget> root_;
  HWND rootWindow_ = nullptr;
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
  HostedWindow host;
  // Where the app would leave its own loop (start-up stopped, or the links were handed to a
  // client already running), the host's window closes and its loop ends.
  host.exitRequested = [top](int) { PostMessageW(top, WM_CLOSE, 0, 0); };
  host.showRoot = [](QWidget* root) {
    if (hosted) hosted->show(root);
  };
  host.bringToFront = [] {
    if (hosted) hosted->bringToFront();
  };
  const int failed = talvorixStartHosted(arguments, std::move(host));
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
