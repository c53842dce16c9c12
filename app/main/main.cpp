#include "app/main/main.h"
#include "app/main/window_frame.h"

#include "app/core/config/app_config.h"
#include "app/core/config/demo_backend.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/network/network_status_service.h"
#include "app/core/routing/app_router.h"
#include "platform/ui/navigator.h"
#include "app/core/theme/app_theme.h"
#include "app/main/talvor_app.h"
#include "app/features/auth/data/auth_repository.h"
#include "platform/docs/temporary_documents.h"
#include "platform/net/loopback_http_server.h"
#include "platform/ui/deep_links.h"
#include "platform/ui/link_forwarding.h"
#include "platform/store/box_store.h"
#include "platform/store/secure_store.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMutex>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

Q_LOGGING_CATEGORY(lcMain, "talvorix.main")
// Where the user is: each page opened and each control the keyboard reaches. Off unless asked
// (QT_LOGGING_RULES="talvorix.whereabouts.debug=true"): for whoever drives the client from outside,
// a test of the shipped program on a display of its own above all, which sees only pixels.
Q_LOGGING_CATEGORY(lcWhereabouts, "talvorix.whereabouts", QtInfoMsg)

void startConnectivityAfterFirstFrame(QWidget* root);

namespace {

// Each platform service is set up on its own; one that fails is logged and the others still come up.
void registerPlatformServices(const QString& dataDirectory) {
  struct Registration {
    const char* name;
    std::function<void()> run;
  };
  const Registration registrations[] = {
      {"file picker", [] {}},
      // Without a keychain service the session stays in a file of the data folder that only
      // this user can read, so a restart does not sign the user out.
      {"secure key store",
       [&] {
         tx::SecureStore::install(tx::makeSystemSecureStore(dataDirectory + QStringLiteral("/secure-store.json")));
       }},
      {"platform folders", [] {}},
      {"preferences store", [] {}},
      {"URL launcher", [] {}},
      {"video player", [] {}},
  };
  for (const auto& r : registrations) {
    try {
      r.run();
    } catch (const std::exception& e) {
      qCWarning(lcMain) << "registering" << r.name << "failed:" << tx::describe(e).typeName;
    }
  }
}

// The scheme of the links that bring the client back (the password-reset mail).
const QString linkScheme = QStringLiteral("talvorix");

// The host that runs the loop and owns the window, when there is one (empty under the launcher).
HostedWindow host;

// Where the start-up leaves the event loop: a host that runs the loop itself is asked to end it.
void leaveEventLoop(int code) {
  if (host.exitRequested) {
    host.exitRequested(code);
  } else {
    QCoreApplication::exit(code);
  }
}

QCoro::Task<> showRootView(QString dataDirectory, QStringList arguments) {
  // One running client per user and data folder: a later start hands its links (the reset link
  // opened from a mail) to the running client and ends. The running client does not look at the
  // link it was itself started with.
  const QString instanceName = tx::LinkForwardingServer::serverName(dataDirectory);
  if (co_await tx::LinkForwardingServer::forwardToRunning(instanceName, arguments)) {
    qCInfo(lcMain) << "handed over to the running client";
    leaveEventLoop(0);
    co_return;
  }
  auto* forwarding = new tx::LinkForwardingServer(linkScheme, tx::DeepLinkReceiver::instance(), qApp);
  if (!forwarding->listen(instanceName)) qCWarning(lcMain) << "links from later starts cannot be received";
  try {
    QWidget* root = co_await startClient(dataDirectory, AppConfig::backendUrl, AppConfig::publishableKey);
    root->setGeometry(firstWindowFrame(root->screen() ? root->screen() : QGuiApplication::primaryScreen()));
    QObject::connect(forwarding, &tx::LinkForwardingServer::activationRequested, root, [root] {
      if (host.bringToFront) host.bringToFront();
      else bringWindowBack(root);
    });
    if (host.showRoot) host.showRoot(root);
    else root->show();
    startConnectivityAfterFirstFrame(root);
  } catch (const std::exception& e) {
    auto info = tx::describe(e);
    qCCritical(lcMain).noquote() << "start-up stopped:" << info.text;
    leaveEventLoop(1);
  }
}

}  // namespace

std::shared_ptr<AppServices> installationServices() { return AppServices::forInstalledClient(); }

QCoro::Task<QWidget*> startClient(QString dataDirectory, QString backendUrl, QString publishableKey) {
  AppConfig::validateUrl(backendUrl);

  // The folder is checked now (an unusable one stops start-up); the database opens with the first
  // box or just after the first frame, so SQLite is not loaded before the sign-in page shows.
  tx::BoxStore::initializeOnFirstUse(dataDirectory);

  co_await AuthRepository::openSession(backendUrl, publishableKey);

  // On the demo backend (or any backend on loopback, as in tests) the loopback server stands for
  // the internet: a machine without a way out still reaches everything the client needs, and
  // nothing is sent to the public probe endpoints.
  if (DemoBackend::isDemoBuild() || tx::isLoopbackAddress(QUrl(backendUrl).host()))
    DemoBackend::probeBackendForReachability(backendUrl, publishableKey);
  co_return new TalvorApp;
}

namespace {
// Starts the connectivity service and opens the local box store once the root view has painted
// its first frame (or after a second, should it never paint): the first probe loads the TLS
// library and the store loads SQLite, neither of which need hold up the first frame; the status
// the probe brings is shown when it comes in either way. The sweep of the temporary documents
// waits with them.
class StartAfterFirstFrame : public QObject {
 public:
  explicit StartAfterFirstFrame(QWidget* root) : QObject(root) {
    root->installEventFilter(this);
    QTimer::singleShot(1000, this, &StartAfterFirstFrame::start);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)
      QTimer::singleShot(0, this, &StartAfterFirstFrame::start);
    return false;
  }

 private:
  void start() {
    if (started_) return;
    started_ = true;
    tx::detach(NetworkStatusService::instance().start(), "connectivity service start");
    // Documents an earlier run handed to another program (the system's PDF viewer) and could not
    // remove, as it held them open or the run did not end cleanly.
    tx::docs::sweepTemporaryDocuments();
    try {
      tx::BoxStore::ensureOpen();
    } catch (const std::exception& e) {
      // Each use of a box tries again and reports its own failure.
      qCWarning(lcMain).noquote() << "the local box store could not be opened:" << tx::describe(e).text;
    }
    deleteLater();
  }
  bool started_ = false;
};
}  // namespace

void startConnectivityAfterFirstFrame(QWidget* root) { new StartAfterFirstFrame(root); }

namespace {

// The names pick the data folder; they are set before anything that keeps files there.
// The log into a file the environment names (TALVORIX_LOG_FILE), line by line as it is written:
// a Windows program started without a console has no standard error to write it to.
void logToFileWhenAsked() {
  static QFile* file = nullptr;
  const QString path = qEnvironmentVariable("TALVORIX_LOG_FILE");
  if (path.isEmpty() || file) return;
  file = new QFile(path);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
    delete file;
    file = nullptr;
    return;
  }
  static QMutex writing;
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
    const QMutexLocker locked(&writing);
    const QString category = context.category ? QString::fromLatin1(context.category) : QString();
    const QString line = (category.isEmpty() || category == QLatin1String("default") ? QString() : category + QStringLiteral(": ")) +
                         message + QLatin1Char('\n');
    file->write(line.toUtf8());
    file->flush();
  });
}

QString prepareApplication() {
  logToFileWhenAsked();
  QCoreApplication::setApplicationName(QStringLiteral("talvorix"));
  QCoreApplication::setOrganizationName(QStringLiteral("talvorix"));
  const QString dataDirectory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  registerPlatformServices(dataDirectory);
  return dataDirectory;
}

// A control as a person would name it (its accessible name, its own text, its tip or its object
// name), with its object name for a program to find it by.
QString controlName(const QWidget* widget) {
  if (!widget) return QStringLiteral("-");
  QString name = widget->accessibleName();
  if (name.isEmpty()) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) name = button->text();
    else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) name = field->placeholderText();
  }
  if (name.isEmpty()) name = widget->toolTip();
  if (name.isEmpty()) name = widget->objectName();
  QString line = QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), name.simplified());
  if (!widget->objectName().isEmpty()) line += QStringLiteral(" #") + widget->objectName();
  return line;
}

// The page a control is on: the widget that a navigator holds as one of its pages.
QString pageName(const QWidget* widget) {
  for (; widget; widget = widget->parentWidget()) {
    if (qobject_cast<const tx::Navigator*>(widget->parentWidget())) return QString::fromLatin1(widget->metaObject()->className());
  }
  return QStringLiteral("-");
}

void logWhereabouts() {
  // Also asked for by TALVORIX_WHEREABOUTS=1, for a host whose environment does not carry Qt's
  // logging rules to the toolkit (the Windows program under wine).
  if (qEnvironmentVariableIntValue("TALVORIX_WHEREABOUTS") == 1)
    const_cast<QLoggingCategory&>(lcWhereabouts()).setEnabled(QtDebugMsg, true);
  if (!lcWhereabouts().isDebugEnabled()) return;
  QObject::connect(&appRouter(), &tx::Router::locationChanged, qApp,
                   [](const QString& location) { qCDebug(lcWhereabouts).noquote() << "page:" << location; });
  QObject::connect(qApp, &QApplication::focusChanged, qApp,
                   [](QWidget*, QWidget* now) {
                     if (now) qCDebug(lcWhereabouts).noquote() << "focus:" << controlName(now) << "on" << pageName(now);
                   });
}

// The start-up once the application object is there, up to the event loop.
int startUp(const QString& dataDirectory, const QStringList& arguments) {
  // The configuration check comes first: with a bad URL nothing else is set up.
  try {
    AppConfig::validate();
  } catch (const tx::Failure& e) {
    qCCritical(lcMain).noquote() << e.text();
    return 1;
  }
  if (DemoBackend::isDemoBuild()) DemoBackend::trustCertificate();
  logWhereabouts();
  tx::detach(showRootView(dataDirectory, arguments), "start-up");
  return 0;
}

// The hosted start's font thread, joined by talvorixStopHosted.
std::jthread hostedFonts;

}  // namespace

int talvorixMain(int argc, char** argv) {
  const QString dataDirectory = prepareApplication();
  // The host passes the arguments without the program name. They are not options: the toolkit
  // gets the program name alone, so "-platform", "-style" or "-reverse" on a command line change
  // nothing. Only a link to this client among them is handed to the running instance.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromUtf8(argv[i]);
  static char programName[] = "talvorix";
  static char* toolkitArgs[] = {programName, nullptr};
  int toolkitArgc = 1;
  QApplication app(toolkitArgc, toolkitArgs);
  // Joined before the QApplication goes (declared after it).
  const std::jthread fonts = AppTheme::loadFontsInBackground();

  if (const int failed = startUp(dataDirectory, arguments)) return failed;
  return app.exec();
}

int talvorixStartHosted(const QStringList& arguments, HostedWindow hostedWindow) {
  const QString dataDirectory = prepareApplication();
  hostedFonts = AppTheme::loadFontsInBackground();
  host = std::move(hostedWindow);
  return startUp(dataDirectory, arguments);
}

void talvorixStopHosted() {
  hostedFonts = {};
  host = {};
}
