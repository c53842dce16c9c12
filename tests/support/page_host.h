#pragma once

#include "app/core/theme/app_theme.h"
#include "app/features/subscriptions/presentation/teacher_subscription_gate.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "tests/support/app_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>

namespace testing {

// The ways a user leaves a page: the app bar's back button, Esc, Alt+Left and the mouse's back
// button, each sent where the user would send it.
enum class Leave { BackButton, Escape, AltLeft, MouseBack };

inline bool leavePage(tx::Navigator& navigator, Leave how) {
  QWidget* page = navigator.currentPage();
  if (!page) return false;
  switch (how) {
    case Leave::BackButton: {
      QAbstractButton* back = nullptr;
      for (auto* b : page->findChildren<QAbstractButton*>(QStringLiteral("backButton")))
        if (b->isVisibleTo(page)) back = b;
      if (!back) return false;
      back->click();
      return true;
    }
    case Leave::Escape:
    case Leave::AltLeft: {
      QWidget* target = QApplication::focusWidget();
      if (!target || !page->isAncestorOf(target)) target = navigator.window();
      const auto key = how == Leave::Escape ? Qt::Key_Escape : Qt::Key_Left;
      QTest::keyClick(target, key, how == Leave::Escape ? Qt::NoModifier : Qt::AltModifier);
      return true;
    }
    case Leave::MouseBack: {
      QWidget* target = page->childAt(page->width() / 2, page->height() / 2);
      if (!target) target = page;
      QTest::mouseClick(target, Qt::BackButton, Qt::NoModifier, QPoint(2, 2));
      return true;
    }
  }
  return false;
}

// A navigator showing pages at 1280x800 over the one fixture: the pages are handed its services.
struct PageHost : AppFixture {
  tx::Navigator navigator;

  PageHost() {
    tx::SnackBar::clearHistory();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The client's own look, so that screenshots show what a user sees.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) AppTheme::apply(*app);
    navigator.resize(1280, 800);
    navigator.show();
  }
  ~PageHost() {
    navigator.replaceAll(new QWidget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A host signed in as `role` whose backend holds `rows`: how a page's case usually starts.
  static std::unique_ptr<PageHost> with(Role role, const char* rows) {
    auto host = std::make_unique<PageHost>();
    host->signInAs(role);
    host->addRows(rows);
    return host;
  }

  AppServices& app() { return *services; }
  // Shows the page; a teacher page is shown once its subscription gates have let the teacher in
  // (or shut), so that the case starts on the page as a user would see it.
  void show(QWidget* page) {
    navigator.replaceAll(page);
    waitForGates(page);
  }
  // Lays the page over the one shown, as a page that opens another does.
  // A teacher page is on top once its subscription gates have let the teacher in (or shut).
  void push(QWidget* page) {
    const bool gated = qobject_cast<TeacherSubscriptionGate*>(page) || page->findChild<TeacherSubscriptionGate*>();
    tx::detach(pushed(page), "test push");
    if (gated && QTest::qWaitFor([&] { return this->page() == page; })) waitForGates(page);
  }
  QWidget* page() const { return navigator.currentPage(); }
  // Shows the page, or lays it over a stand-in home as the app does (so its back button shows);
  // false when it is not on top in time.
  bool showPage(QWidget* page, bool pushed) {
    if (!pushed) {
      show(page);
      return true;
    }
    show(new QWidget);
    push(page);
    const bool onTop = QTest::qWaitFor([&] { return this->page() == page; });
    if (onTop) waitForGates(page);
    return onTop;
  }
  // Waits until every subscription gate in the page has answered its first check.
  static void waitForGates(QWidget* page) {
    QList<TeacherSubscriptionGate*> gates = page->findChildren<TeacherSubscriptionGate*>();
    if (auto* gate = qobject_cast<TeacherSubscriptionGate*>(page)) gates << gate;
    // A gate that never answers is the test's own failure to find: the page shows its waiting state.
    for (QPointer<TeacherSubscriptionGate> gate : gates)
      (void)QTest::qWaitFor([&gate] { return !gate || gate->finishedChecks() > 0; });
  }
  // Leaves a pushed page by its back button, back to the page under it.
  bool leaveByBackButton() {
    return leavePage(navigator, Leave::BackButton) && QTest::qWaitFor([&] { return navigator.depth() == 1; });
  }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return page() ? page()->findChild<T*>(name) : nullptr;
  }

 private:
  QCoro::Task<> pushed(QWidget* page) { co_await navigator.push(page); }
};

// Ends a case's host once its page of type Page is idle (not loading, nor saving when it can
// save): a reload after a write may still be talking to the backend when a case ends, and the
// backend client goes with the host. False when the page stayed busy.
template <typename Page>
bool closeWhenIdle(std::unique_ptr<PageHost>& host) {
  const bool idle = QTest::qWaitFor([&] {
    auto* page = qobject_cast<Page*>(host->page());
    if (!page) return true;
    if constexpr (requires { page->isSaving(); })
      if (page->isSaving()) return false;
    return !page->isLoading();
  });
  host.reset();
  return idle;
}

// Text of a label on the widget (or one of its children) found by name; empty when none.
template <typename Root>
QString textIn(Root* root, const QString& name) {
  if (!root) return {};
  auto* label = root->template findChild<QLabel*>(name);
  return label ? label->text() : QString();
}

inline QStringList snackTexts() { return tx::SnackBar::history(); }
// The newest snack bar text, empty when none has shown.
inline QString lastSnack() { return snackTexts().value(snackTexts().size() - 1); }

// Requests to a path prefix (/rest/v1/<table>) with the given method.
inline int requestCount(const lb::LocalBackend& backend, const QString& pathPrefix, const QString& method = {}) {
  return int(backend.requestsTo(pathPrefix, method).size());
}

// Clicks a widget (taps a card, presses a button).
inline bool tap(QWidget* widget) {
  if (!widget || !widget->isEnabled()) return false;
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->click();
    return true;
  }
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  return true;
}

// The vertical scroll position of the scroll area (or list) found by name; -1 when none.
inline int scrollOf(QWidget* root, const QString& name) {
  if (!root) return -1;
  auto* area = root->findChild<QAbstractScrollArea*>(name);
  return area ? area->verticalScrollBar()->value() : -1;
}

}  // namespace testing
