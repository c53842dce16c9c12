/*
 * Drives a router and the navigator it fills through whole navigations, with a guard whose answers
 * the tests script. The route table builds plain labels that record the path, pattern and parent
 * they were made with, so a test can tell from the current page which route was taken. A
 * navigation asks the guard first, follows its redirects, then shows a page. Results come through
 * the event loop, so the tests wait for the finished signal or for a changed location or depth.
 */
#include "platform/ui/navigator.h"
#include "platform/ui/router.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

// A page that remembers how it was built.
QWidget* pageFor(const tx::RouteState& state, QWidget* parent) {
  auto* page = new QLabel(state.path, parent);
  // The pattern, not the path, names the page: "/item/9" gives a page called "/item/:id".
  page->setObjectName(state.pattern);
  page->setProperty("params", QVariant::fromValue(state.params.value(QStringLiteral("id"))));
  page->setProperty("query", state.query.queryItemValue(QStringLiteral("tab")));
  // The parent at construction is kept as a property, so moving the page later would not hide
  // where it was made.
  page->setProperty("madeIn", QVariant::fromValue<QObject*>(parent));
  return page;
}

QList<tx::Route> testRoutes() {
  QList<tx::Route> list;
  for (const char* p : {"/", "/a", "/b", "/slow", "/fast", "/item/:id", "/item/:id/edit", "/detail", "/login"})
    list.append({QString::fromLatin1(p), pageFor});
  return list;
}

}  // namespace

class TstRouter : public QObject {
  Q_OBJECT
  std::unique_ptr<tx::Navigator> navigator;
  std::unique_ptr<tx::Router> router;
  // What the guard answers, by path; a completer holds the answer back.
  QHash<QString, QString> redirects;
  std::optional<tx::Completer<void>> hold;
  QString holdPath;
  int guardRuns = 0;

  // The state is taken by value because the coroutine may be suspended long after its caller's
  // copy is gone.
  QCoro::Task<std::optional<QString>> guard(tx::RouteState state) {
    ++guardRuns;
    if (hold && state.path == holdPath) {
      // The wait uses a copy in the coroutine's own frame, so resetting or replacing the member
      // meanwhile does not pull it away.
      auto gate = *hold;
      co_await gate;
    }
    if (redirects.contains(state.path)) co_return redirects.value(state.path);
    co_return std::nullopt;
  }
  // Writes the result only once the pushed page has closed, so an empty optional means the opener
  // is still waiting. The optional must outlive the task; the tests declare it first.
  QCoro::Task<> pushLocation(QString location, std::optional<QVariant>* out) { *out = co_await router->push(location); }
  QCoro::Task<> pushPage(QWidget* page, std::optional<QVariant>* out) { *out = co_await navigator->push(page); }
  void goAndSettle(const QString& location) {
    // The spy exists before go() runs, so a navigation that finishes inside that call is counted
    // too. A timeout here returns from this helper only, and the calling test goes on.
    QSignalSpy spy(router.get(), &tx::Router::navigationFinished);
    router->go(location);
    QTRY_VERIFY(spy.count() > 0 && !router->isNavigating());
  }

 private slots:
  // The path in holdPath is left as it was: the guard ignores it while hold is empty.
  void init() {
    navigator = std::make_unique<tx::Navigator>();
    router = std::make_unique<tx::Router>(testRoutes(), QStringLiteral("/login"));
    router->setNavigator(navigator.get());
    router->setGuard([this](tx::RouteState s) { return guard(std::move(s)); });
    redirects.clear();
    hold.reset();
    guardRuns = 0;
  }
  void cleanup() {
    // The router was given a bare pointer to the navigator, so it goes first.
    router.reset();
    navigator.reset();
  }

  void matching_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("tab");
    QTest::addRow("root") << "/"
                          << "/"
                          << ""
                          << "";
    QTest::addRow("empty is root") << ""
                                   << "/"
                                   << ""
                                   << "";
    QTest::addRow("parameter") << "/item/42"
                               << "/item/:id"
                               << "42"
                               << "";
    QTest::addRow("percent-decoded parameter") << "/item/a%20b"
                                               << "/item/:id"
                                               << "a b"
                                               << "";
    // The slash decides: "/item/" has an empty last segment that fills the id, while "/item" below
    // has none and matches nothing.
    QTest::addRow("empty parameter") << "/item/"
                                     << "/item/:id"
                                     << ""
                                     << "";
    QTest::addRow("deeper route") << "/item/7/edit?tab=x"
                                  << "/item/:id/edit"
                                  << "7"
                                  << "x";
    // An empty pattern is how match() reports that no route fits.
    QTest::addRow("no match") << "/item"
                              << ""
                              << ""
                              << "";
    QTest::addRow("no prefix match") << "/a/b"
                                     << ""
                                     << ""
                                     << "";
  }
  void matching() {
    QFETCH(QString, location);
    QFETCH(QString, pattern);
    QFETCH(QString, id);
    QFETCH(QString, tab);
    const auto state = router->match(location);
    QCOMPARE(state.pattern, pattern);
    QCOMPARE(state.param(QStringLiteral("id")), id);
    QCOMPARE(state.query.queryItemValue(QStringLiteral("tab")), tab);
  }

  // A page is made in the navigator that shows it, not moved there.
  void startsAtTheInitialLocation() {
    router->start();
    QTRY_COMPARE(router->currentLocation(), QString("/login"));
    QCOMPARE(navigator->currentPage()->objectName(), QString("/login"));
    QCOMPARE(navigator->currentPage()->property("madeIn").value<QObject*>(), navigator.get());
  }

  // Redirects are followed; an answer equal to the location stays; a run longer than the limit
  // ends on the router's error page.
  void redirects_() {
    redirects = {{"/", "/a"}, {"/a", "/b"}, {"/b", "/b"}};
    goAndSettle(QStringLiteral("/"));
    QCOMPARE(router->currentLocation(), QString("/b"));
    // The guard is asked for "/", "/a" and "/b"; the last answers with its own path, which ends
    // the run.
    QCOMPARE(guardRuns, 3);

    redirects = {{"/a", "/b"}, {"/b", "/a"}};
    goAndSettle(QStringLiteral("/a"));
    QCOMPARE(navigator->currentPage()->objectName(), QString("routerErrorPage"));
    // The loop asks about /a, /b, /a, /b, /a, /b: five redirects are followed and the sixth ends
    // on the error page, which makes six runs on top of the earlier three.
    QCOMPARE(guardRuns, 3 + 6);

    // Five redirects in a row are still fine.
    redirects = {
        {"/", "/item/1"}, {"/item/1", "/item/2"}, {"/item/2", "/item/3"}, {"/item/3", "/item/4"}, {"/item/4", "/a"}};
    // The sixth question is about "/a", which has no entry left in the table, so the run ends
    // there within the limit.
    goAndSettle(QStringLiteral("/"));
    QCOMPARE(router->currentLocation(), QString("/a"));
  }

  void unknownPathShowsTheErrorPage() {
    goAndSettle(QStringLiteral("/nowhere"));
    QCOMPARE(navigator->currentPage()->objectName(), QString("routerErrorPage"));
    QCOMPARE(router->currentLocation(), QString("/nowhere"));
  }

  // A navigation that is still waiting for its guard is dropped when a newer one starts.
  void newerNavigationWins() {
    hold = tx::Completer<void>();
    holdPath = QStringLiteral("/slow");
    // This copy releases the same wait as the one the guard holds.
    auto gate = *hold;
    router->go(QStringLiteral("/slow"));
    QVERIFY(router->isNavigating());
    goAndSettle(QStringLiteral("/fast"));
    gate.complete();
    // One turn of the event loop lets the late answer for "/slow" arrive, so that a wrong page
    // change would show in the checks below.
    QTest::qWait(1);
    QCOMPARE(router->currentLocation(), QString("/fast"));
    QCOMPARE(navigator->depth(), 1);
  }

  // A refresh asks the guard about where the user is, and keeps the page when it may stay.
  void refreshRunsTheGuardAgain() {
    goAndSettle(QStringLiteral("/a"));
    QWidget* page = navigator->currentPage();
    QSignalSpy spy(router.get(), &tx::Router::navigationFinished);
    router->refresh();
    QTRY_VERIFY(spy.count() > 0 && !router->isNavigating());
    // Comparing pointers proves the page was kept, not rebuilt for the same location.
    QCOMPARE(navigator->currentPage(), page);
    redirects = {{"/a", "/login"}};
    router->refresh();
    QTRY_COMPARE(router->currentLocation(), QString("/login"));
  }

  // A pushed location lies over the current one and hands its result to the opener.
  void pushedPageGivesAResult() {
    goAndSettle(QStringLiteral("/a"));
    std::optional<QVariant> result;
    auto task = pushLocation(QStringLiteral("/item/9"), &result);
    QTRY_COMPARE(navigator->depth(), 2);
    QCOMPARE(router->currentLocation(), QString("/item/9"));
    QVERIFY(!result);
    QVERIFY(navigator->pop(QVariant(42)));
    QTRY_VERIFY(result.has_value());
    QCOMPARE(result->toInt(), 42);
    QCOMPARE(router->currentLocation(), QString("/a"));
    // The last page cannot be popped.
    QVERIFY(!navigator->pop());
  }

  // Pages pushed with arguments: a page replaced by a "go" resolves its opener with nothing.
  void replacedPageResolvesEmpty() {
    goAndSettle(QStringLiteral("/a"));
    std::optional<QVariant> result;
    auto* pushed = new QLabel(QStringLiteral("pushed"));
    auto task = pushPage(pushed, &result);
    QCOMPARE(navigator->currentPage(), pushed);
    // A page pushed as a widget has no location of its own, so the one beneath it stays current.
    QCOMPARE(router->currentLocation(), QString("/a"));
    goAndSettle(QStringLiteral("/b"));
    QTRY_VERIFY(result.has_value());
    // The optional is filled but its QVariant is invalid, which tells "closed without a result"
    // from "still waiting".
    QVERIFY(!result->isValid());
    QCOMPARE(navigator->depth(), 1);
  }
};

QTEST_MAIN(TstRouter)
#include "tst_router.moc"
