#pragma once

#include "localbackend/auth_service.h"
#include "localbackend/database.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/url_launcher.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <memory>

// Helpers shared by the student page tests: a navigator showing the page over a local backend,
// a signed-in student, a URL launcher that records, and lookups by object name.
namespace studentpages {

inline const QString kStudentId = QStringLiteral("u-me");
// The safe message of any failure that is not a network one.
inline const QString kGeneric = QStringLiteral("تعذر إتمام العملية. يرجى المحاولة مرة أخرى.");
inline const QString kPassword = QStringLiteral("secret-pass-1");

using testing::RecordingLauncher;

// A navigator over a fresh local backend; the process-wide client points at it while it lives.
struct PageHost {
  testing::BackendFixture fx;
  tx::Navigator navigator;
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();

  PageHost() {
    tx::BackendClient::setInstance(fx.client.get());
    tx::UrlLauncher::install(launcher);
    tx::SnackBar::clearHistory();
    navigator.resize(900, 700);
    navigator.show();
  }
  ~PageHost() {
    navigator.replaceAll(new QWidget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tx::UrlLauncher::install(nullptr);
    tx::BackendClient::setInstance(nullptr);
  }

  lb::LocalBackend& backend() { return fx.backend; }

  void signIn(const QString& id = kStudentId) {
    const QString email = id + QStringLiteral("@example.test");
    fx.backend.auth().createUser(email, kPassword, tx::Json::object(), tx::Json::object(), id);
    testing::await(fx.client->auth().signInWithPassword(email, kPassword));
    fx.backend.clearRequests();
  }

  void show(QWidget* page) { navigator.replaceAll(page); }
  QWidget* page() const { return navigator.currentPage(); }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return page() ? page()->findChild<T*>(name) : nullptr;
  }
};

// Text of a label on the widget (or one of its children) found by name; empty when none.
template <typename Root>
QString textIn(Root* root, const QString& name) {
  if (!root) return {};
  auto* label = root->template findChild<QLabel*>(name);
  return label ? label->text() : QString();
}

inline QStringList snackTexts() { return tx::SnackBar::history(); }

// Requests to a table (path prefix /rest/v1/<table>) with the given method.
inline int requestCount(const lb::LocalBackend& backend, const QString& pathPrefix, const QString& method = {}) {
  return int(backend.requestsTo(pathPrefix, method).size());
}

// Clicks a widget found by name (taps a card, presses a button).
inline bool tap(QWidget* widget) {
  if (!widget || !widget->isEnabled()) return false;
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->click();
    return true;
  }
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  return true;
}

}  // namespace studentpages
