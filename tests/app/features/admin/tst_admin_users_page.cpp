/*
 * Drives the administration's user list through its widgets against an in-process backend and
 * checks both what the page shows and which requests it sends. Most tests start with open(), which
 * signs in, fills the tables, shows the page and waits for the first load; they then read or press
 * cards by account id through the small helpers. Deletion runs as a chain: preview() opens the
 * first dialog, confirmation() goes on to the second, and typeAndDelete() finishes it. The tests
 * share one member, the host, which owns backend and page and is closed after each test. Request
 * counts are taken from the last clearRequests(), so where a test clears them decides what its
 * numbers mean.
 */
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/search_field.h"
#include "app/features/admin/presentation/account_deletion_dialog.h"
#include "app/features/admin/presentation/admin_users_page.h"
#include "localbackend/demo_admin_teachers.h"
#include "localbackend/demo_admin_users.h"
#include "tests/app/features/admin/admin_cases.h"
#include "tests/support/action_row_finders.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace testing;
using tx::Json;

namespace {

// Accounts of every role; created_at orders the list (newest first): t1, t2, t3, s1, p1, a2, x1.
const char* kUserRows = R"json({
  "profiles": [
    {"id": "t1", "full_name": "منى الخطيب", "email": "mona@school.test", "phone": "0521111111", "role": "teacher",
     "status": "active", "city": "نابلس", "specialization": "رياضيات", "created_at": "2026-01-07T10:00:00Z"},
    {"id": "t2", "full_name": "  ", "email": "", "role": "teacher", "status": "blocked", "created_at": "2026-01-06T10:00:00Z"},
    {"id": "t3", "full_name": "سامر", "role": "teacher", "status": "pending", "created_at": "2026-01-05T10:00:00Z"},
    {"id": "s1", "full_name": "سارة أحمد", "email": "sara@school.test", "role": "student", "status": "active",
     "created_at": "2026-01-04T10:00:00Z"},
    {"id": "p1", "full_name": "أبو سارة", "role": "parent", "status": "suspended", "created_at": "2026-01-03T10:00:00Z"},
    {"id": "a2", "full_name": "مدير ثانٍ", "role": "admin", "status": "active", "created_at": "2026-01-02T10:00:00Z"},
    {"id": "x1", "full_name": "موظف", "role": "staff", "created_at": "2026-01-01T10:00:00Z"}
  ],
  "students": [{"id": "s1", "student_number": "S-1", "grade": "العاشر"}],
  "courses": [{"id": "c1", "title": "الجبر", "teacher_id": "t1"}],
  "enrollments": [{"id": "e1", "course_id": "c1", "student_id": "s1", "status": "active"}]
})json";

// Comparing the serialized text makes the kind of a value count as well: a null p_q does not equal
// an empty string. A failed comparison also prints both sides in full.
QString dumped(const Json& value) { return QString::fromStdString(value.dump()); }

}  // namespace

// A test that needs a page builds its own host, so rows changed or procedures replaced in one test
// do not reach the next.
class TstAdminUsersPage : public QObject {
  Q_OBJECT

  std::unique_ptr<PageHost> host;

  // Null before a host exists or when it shows another kind of page. The helpers below use the
  // result unchecked, so they may only be called after a successful open().
  AdminUsersPage* page() const { return host ? qobject_cast<AdminUsersPage*>(host->page()) : nullptr; }
  lb::LocalBackend& backend() { return host->backend; }

  // The page once its first load has answered; `permissions` are the assistant's keys (none for
  // an administrator).
  void open(std::optional<QStringList> permissions = std::nullopt) {
    // Assigning a new host drops an earlier one together with its backend, so pointers from page()
    // or backend() must not be kept across a second open().
    host = std::make_unique<PageHost>();
    host->signInAs(permissions ? Role::Assistant : Role::Admin);
    host->addRows(kUserRows);
    lb::registerDemoAdminTeachers(host->backend);
    lb::registerDemoAdminUsers(host->backend);
    // The keys are set in two places, the permissions procedure and the stored admin_assistants
    // row, so that both ways of asking give the same answer. The predicate accepts every row, so
    // the update needs no id.
    if (permissions) {
      host->backend.registerRpcResult(QStringLiteral("admin_assistant_my_permissions"), tx::toJson(*permissions));
      host->backend.db().update(
          "admin_assistants", [](const Json&) { return true; }, Json{{"permissions", tx::toJson(*permissions)}});
    }
    // Shown last because the page starts its first load by itself: account, rows and procedures
    // must already be in place when that load asks for them.
    host->show(new AdminUsersPage(host->app()));
    // Both conditions are needed: the count proves that a load has ended, the flag that no further
    // one is under way.
    QVERIFY(QTest::qWaitFor([&] { return page()->loadCount() >= 1 && !page()->isLoading(); }));
    // Lets work that the load has queued run before a test reads cards or positions.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // Keeps the order of the page's rows, so comparing the result checks sorting as well as
  // filtering.
  QStringList shownIds() const {
    QStringList ids;
    for (const auto& row : page()->rows()) ids << row.id();
    return ids;
  }
  // Empty when the card does not offer the button, which is how the tests tell "not offered" from
  // "offered but disabled or busy".
  std::optional<CardButtonLook> button(const QString& id, const char* name) const {
    return cardButton(page()->list(), id, QString::fromLatin1(name));
  }
  // A button that shows and takes clicks.
  bool live(const QString& id, const char* name) const {
    const auto shown = button(id, name);
    return shown && shown->enabled && !shown->busy;
  }
  bool press(const QString& id, const char* name) {
    return clickCardButton(page()->list(), id, QString::fromLatin1(name));
  }
  QString detail(const QString& id, const QString& label) const {
    return cardLine(cardLook(page()->list(), id), label);
  }
  // A missing card gives an empty title here, and an empty chip below, so a comparison fails with
  // a readable message instead of reading an empty optional.
  QString title(const QString& id) const { return cardLook(page()->list(), id).value_or(InfoCardLook{}).title; }
  QString chip(const QString& id) const { return cardLook(page()->list(), id).value_or(InfoCardLook{}).chip; }
  // Administrators and assistants list through different procedures. The sum lets a test say "no
  // list was asked for" without caring which of the two would have been used.
  int listCalls() {
    return requestCount(backend(), "/rest/v1/rpc/admin_list_users") +
           requestCount(backend(), "/rest/v1/rpc/admin_assistant_list_users");
  }
  // Opens the preview of the account and waits for its dialog.
  QDialog* preview(const QString& id) {
    // A press that does not land returns null at once instead of waiting for a dialog that cannot
    // come; callers check the pointer before using it.
    if (!press(id, "previewDeletionButton")) return nullptr;
    return waitForDialog(QStringLiteral("accountDeletionPreviewDialog"));
  }
  // The confirmation is reached only through the preview, as a user would, so the preview
  // procedure has to answer first.
  QDialog* confirmation(const QString& id) {
    QDialog* shown = preview(id);
    if (!shown || !tap(in<QWidget>(shown, "continueDeletionButton"))) return nullptr;
    return waitForDialog(QStringLiteral("accountDeletionConfirmDialog"));
  }
  // Expects the confirmation dialog, since the word field is used unchecked. The result says only
  // whether the button took the tap; the outcome arrives later and is awaited by the caller.
  static bool typeAndDelete(QDialog* dialog, const QString& word) {
    in<QLineEdit>(dialog, "deletionWordField")->setText(word);
    return tap(in<QWidget>(dialog, "deleteAccountButton"));
  }

 private slots:
  // The history outlives a single test, and two tests wait for the same deletion message. Left in
  // place, the first one's message would satisfy the second before its own deletion had run.
  void init() { tx::SnackBar::clearHistory(); }
  // Runs after failed tests too. The label test never makes a host, hence the check; otherwise the
  // page is closed only once it is idle, so no answer comes back to a page already gone.
  void cleanup() {
    if (host) QVERIFY(closeWhenIdle<AdminUsersPage>(host));
  }

  // ---- loading ------------------------------------------------------------------------------------

  // An administrator's load: the assistant question, the same question inside the repository,
  // then the list for a blank search (sent as null).
  void loadSequence() {
    open();
    // Newest first: the signed-in administrator was made last.
    QCOMPARE(shownIds(), QStringList({"u-admin", "t1", "t2", "t3", "s1", "p1", "a2", "x1"}));
    // Drops the requests of the first load, so that the three counted below belong to the refresh
    // alone.
    backend().clearRequests();
    page()->searchField()->setText(QStringLiteral("   "));
    tap(page()->findChild<QWidget*>("refreshButton"));
    QTRY_VERIFY(page()->loadCount() == 2 && !page()->isLoading());
    const QStringList requests = describedRequests(backend());
    QCOMPARE(requests.size(), 3);
    QVERIFY2(requests[0].startsWith("GET /rest/v1/admin_assistants"), qPrintable(requests[0]));
    QVERIFY2(requests[1].startsWith("GET /rest/v1/admin_assistants"), qPrintable(requests[1]));
    QCOMPARE(requests[2], QStringLiteral("POST /rest/v1/rpc/admin_list_users"));
    // The three blanks typed above are trimmed to nothing, and nothing is sent as null rather than
    // as an empty text.
    QCOMPARE(dumped(procedureParams(backend(), "admin_list_users")),
             dumped(Json{{"p_q", nullptr}, {"p_role", "all"}, {"p_status", "all"}}));
    // Typing alone loads nothing; Enter does, with the filters chosen.
    backend().clearRequests();
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it itself to start the load that brings the count to 3.
    page()->statusMenu()->setCurrentIndex(page()->statusMenu()->findData("active"));
    emit page()->statusMenu()->activated(page()->statusMenu()->currentIndex());
    QTRY_VERIFY(page()->loadCount() == 3 && !page()->isLoading());
    // Typed and not yet searched, the field says how to search; the search hides the word.
    auto* hint = page()->findChild<QLabel*>("usersSearchHint");
    QVERIFY(hint && !hint->isVisible());
    page()->searchField()->setText(QStringLiteral(" سارة "));
    // The one call is the load from the status menu; the text set just before has added none.
    QCOMPARE(listCalls(), 1);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), QStringLiteral("اضغط Enter أو زر البحث لعرض النتائج."));
    QTest::keyClick(page()->searchField(), Qt::Key_Return);
    QVERIFY(!hint->isVisible());
    QTRY_VERIFY(page()->loadCount() == 4 && !page()->isLoading());
    // Spaces around the text searched ask nothing new.
    page()->searchField()->setText(QStringLiteral("سارة  "));
    QVERIFY(!hint->isVisible());
    const auto calls = backend().requestsTo("/rest/v1/rpc/admin_list_users", "POST");
    // One call for the chosen status and one for Enter. The second carries the word without its
    // spaces and keeps the status chosen earlier.
    QCOMPARE(calls.size(), 2);
    QCOMPARE(dumped(calls[1].json()), dumped(Json{{"p_q", "سارة"}, {"p_role", "all"}, {"p_status", "active"}}));
    // The parent p1 also has this word in the name but is suspended, so a single result shows that
    // word and status are applied together.
    QCOMPARE(shownIds(), QStringList({"s1"}));
    // One magnifier, and it is the search button.
    int signs = 0;
    // Only visible actions count: the field may hold hidden ones without showing a second sign.
    for (QAction* action : page()->searchField()->actions()) signs += action->isVisible() ? 1 : 0;
    QCOMPARE(signs, 1);
    page()->searchField()->setText(QStringLiteral("أحمد"));
    // The sign searches without Enter, so it has to lead to a load of its own, the fifth. The last
    // request is the one that must carry the new word.
    page()->searchField()->searchSign()->trigger();
    QTRY_VERIFY(page()->loadCount() == 5 && !page()->isLoading());
    QCOMPARE(tx::textOf(backend().requestsTo("/rest/v1/rpc/admin_list_users", "POST").last().json(), "p_q"),
             QStringLiteral("أحمد"));
  }

  // An administrator has the administration among the types; an assistant does not.
  void typeMenu_data() {
    // The menu has no entry for other roles: the seeded staff account can be seen under "all" but
    // not filtered for.
    QTest::addColumn<bool>("assistant");
    QTest::addColumn<QStringList>("types");
    QTest::addRow("administrator") << false << QStringList{"all", "teacher", "student", "parent", "admin"};
    QTest::addRow("assistant") << true << QStringList{"all", "teacher", "student", "parent"};
  }
  void typeMenu() {
    QFETCH(bool, assistant);
    QFETCH(QStringList, types);
    open(assistant ? std::optional<QStringList>(QStringList{"manage_users"}) : std::nullopt);
    QStringList shown;
    // The item data holds the codes sent as p_role, not the visible labels; their order is
    // compared as well.
    for (int i = 0; i < page()->typeMenu()->count(); ++i) shown << page()->typeMenu()->itemData(i).toString();
    QCOMPARE(shown, types);
    QCOMPARE(page()->isAssistant(), assistant);
    // Nothing has been cleared since open(), so exactly one call means the first load asked this
    // caller's own procedure once.
    QCOMPARE(requestCount(backend(),
                          assistant ? "/rest/v1/rpc/admin_assistant_list_users" : "/rest/v1/rpc/admin_list_users"),
             1);
  }

  void assistantWithoutUsersKey() {
    open(QStringList{"manage_teachers"});
    // open() returns here as well, because a refused load still counts as a finished one. The
    // refusal comes before the list is requested, which the zero below confirms.
    QVERIFY(labelWithText(page(), QStringLiteral("Exception: لا تملك صلاحية إدارة المستخدمين.")));
    QCOMPARE(listCalls(), 0);
  }

  // ---- cards --------------------------------------------------------------------------------------

  void cards() {
    open();
    QCOMPARE(title("t1"), QStringLiteral("منى الخطيب"));
    QCOMPARE(chip("t1"), QStringLiteral("معلم"));
    QCOMPARE(detail("t1", "البريد"), QStringLiteral("mona@school.test"));
    QCOMPARE(detail("t1", "الحالة"), QStringLiteral("نشط"));
    QCOMPARE(detail("t1", "المدينة"), QStringLiteral("نابلس"));
    QCOMPARE(detail("t1", "التخصص"), QStringLiteral("رياضيات"));
    // The creation time is shown just as stored, with no date formatting.
    QCOMPARE(detail("t1", "تاريخ الإنشاء"), QStringLiteral("2026-01-07T10:00:00Z"));
    QCOMPARE(cardLook(page()->list(), "t1")->note, QStringLiteral("ID: t1"));
    // Blank name and e-mail show a dash; another status or role shows as it is.
    QCOMPARE(title("t2"), QStringLiteral("—"));
    // t2 has a name of two blanks and an e-mail without text; both count as missing. Its status,
    // in contrast, has a label of its own.
    QCOMPARE(detail("t2", "البريد"), QStringLiteral("—"));
    QCOMPARE(detail("t2", "الحالة"), QStringLiteral("محظور"));
    QCOMPARE(detail("t3", "الحالة"), QStringLiteral("pending"));
    // x1 has no status at all and gets the dash, while "pending" above is a value without a label
    // and is shown as the code itself.
    QCOMPARE(detail("x1", "الحالة"), QStringLiteral("—"));
    QCOMPARE(chip("x1"), QStringLiteral("staff"));
    QCOMPARE(chip("p1"), QStringLiteral("ولي أمر"));
    // A screen reader hears the card's texts.
    const QString spoken = page()
                               ->list()
                               ->model()
                               ->index(page()->list()->cards()->indexOfKey("t1"), 0)
                               .data(Qt::AccessibleTextRole)
                               .toString();
    // The spoken text joins label and value with a colon and includes the captions of the buttons,
    // so the actions on a card can be heard too.
    QVERIFY2(
        spoken.contains(QStringLiteral("البريد: mona@school.test")) && spoken.contains(QStringLiteral("إيقاف المعلم")),
        qPrintable(spoken));
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("admin_users_page")));
  }

  // A reload brings the cards in line: a changed row shows its new texts, and the list stays where
  // it was scrolled, with the same card current and the focus on it.
  void reloadKeepsPlace() {
    open();
    auto* list = page()->list();
    // The scroll bar clamps its value to its maximum. Without enough height the 300 set below
    // would become something smaller and the last check would fail for the wrong reason.
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 300);
    list->setFocus();
    // Made current before the scroll value is set, because making a card current can itself scroll
    // the view to it.
    list->setCurrentIndex(list->cards()->index(list->cards()->indexOfKey("t1")));
    list->verticalScrollBar()->setValue(300);
    // Written straight to the table, so the page knows nothing of the change until it loads again.
    backend().db().update(
        "profiles", [](const Json& r) { return tx::textOf(r, "id") == "t1"; },
        Json{{"status", "suspended"}, {"city", "جنين"}});
    // Taken before load(), so the wait below can only be ended by a load that finishes after this
    // point.
    const int loads = page()->loadCount();
    page()->load();
    QVERIFY(QTest::qWaitFor([&] { return page()->loadCount() > loads && !page()->isLoading(); }));
    // The button follows the stored status: suspended turns the offer from stopping the teacher
    // into activating.
    QCOMPARE(button("t1", "toggleTeacherButton")->text, QStringLiteral("تفعيل المعلم"));
    QCOMPARE(detail("t1", "الحالة"), QStringLiteral("موقوف"));
    QCOMPARE(detail("t1", "المدينة"), QStringLiteral("جنين"));
    QCOMPARE(list->cards()->keyAt(list->currentIndex().row()), QStringLiteral("t1"));
    // Asks the window for its focus widget rather than the application, so the check holds even
    // when the window is not the active one.
    QCOMPARE(list->window()->focusWidget(), list);
    QCOMPARE(scrollOf(host->page(), QStringLiteral("usersList")), 300);
  }

  // Read at the bottom of the list, another search (asked on Enter) shows its first match at the
  // top; the same search read again keeps the place.
  void newSearchStartsAtTheFirstMatch() {
    open();
    Json more = Json::array();
    // Thirty students whose names hold the word searched below. Their creation date is older than
    // that of the first accounts, so they land beneath them and make the list long enough to
    // scroll.
    for (int i = 0; i < 30; ++i)
      more.push_back(Json{{"id", "many" + std::to_string(i)}, {"full_name", "أحمد " + std::to_string(i)},
                          {"role", "student"}, {"status", "active"}, {"created_at", "2025-06-01T10:00:00Z"}});
    host->addRows(Json{{"profiles", more}});
    int loads = page()->loadCount();
    page()->load();
    QVERIFY(QTest::qWaitFor([&] { return page()->loadCount() > loads && !page()->isLoading(); }));
    auto* list = page()->list();
    QScrollBar* bar = list->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 1000);
    bar->setValue(bar->maximum());
    page()->searchField()->setText(QStringLiteral("أحمد"));
    loads = page()->loadCount();
    QTest::keyClick(page()->searchField(), Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return page()->loadCount() > loads && !page()->isLoading(); }));
    // The 30 added students plus s1, whose full name also contains the word.
    QCOMPARE(shownIds().size(), 31);
    // The results must be long enough to scroll as well; in a short list the bar would stand at 0
    // anyway and the check below would prove nothing.
    QTRY_VERIFY(bar->maximum() > 1000);
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), 0);
    // Halfway down, neither a jump to the top nor one to the end could pass for a kept place.
    bar->setValue(bar->maximum() / 2);
    const int place = bar->value();
    loads = page()->loadCount();
    QTest::keyClick(page()->searchField(), Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return page()->loadCount() > loads && !page()->isLoading(); }));
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), place);
  }

  // Which buttons a card offers, by role, status and the caller's keys.
  void cardButtons_data() {
    // For an administrator the toggle appears on teachers only, and each status other than active
    // offers activation. Deletion is offered for teachers and students, not for parents or
    // administrators. With only the users key, an assistant keeps deletion but loses the toggle.
    QTest::addColumn<bool>("assistant");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("toggle");
    QTest::addColumn<bool>("deletion");
    QTest::addRow("active teacher") << false << "t1"
                                    << "إيقاف المعلم" << true;
    QTest::addRow("blocked teacher") << false << "t2"
                                     << "تفعيل المعلم" << true;
    QTest::addRow("pending teacher") << false << "t3"
                                     << "تفعيل المعلم" << true;
    QTest::addRow("student") << false << "s1"
                             << "" << true;
    QTest::addRow("parent") << false << "p1"
                            << "" << false;
    QTest::addRow("administrator") << false << "a2"
                                   << "" << false;
    QTest::addRow("teacher, assistant without the teachers key") << true << "t1"
                                                                 << "" << true;
  }
  void cardButtons() {
    QFETCH(bool, assistant);
    QFETCH(QString, id);
    QFETCH(QString, toggle);
    QFETCH(bool, deletion);
    open(assistant ? std::optional<QStringList>(QStringList{"manage_users"}) : std::nullopt);
    const auto shown = button(id, "toggleTeacherButton");
    // A button that is not there reads as an empty text, so one column covers both the caption and
    // its absence.
    QCOMPARE(shown ? shown->text : QString(), toggle);
    QCOMPARE(button(id, "previewDeletionButton").has_value(), deletion);
  }

  // A blocked teacher is reactivated after the question; the row is busy until the list shows it.
  void blockedTeacherToggle() {
    open();
    backend().clearRequests();
    QVERIFY(press("t2", "toggleTeacherButton"));
    QDialog* question = waitForDialog(QStringLiteral("teacherStatusDialog"));
    QVERIFY(question);
    QCOMPARE(textIn(question, "dialogTitle"), QStringLiteral("تفعيل حساب المعلم"));
    // t2 has a blank name, so the question uses the same dash as the card's title.
    QCOMPARE(textIn(question, "dialogText"), QStringLiteral("هل تريد إعادة تفعيل حساب —؟"));
    QVERIFY(tap(in<QWidget>(question, "confirmButton")));
    // The request is answered asynchronously, so its parameters are read only after the message
    // has appeared.
    QTRY_COMPARE(lastSnack(), QStringLiteral("تم تحديث حالة الحساب."));
    const Json status = procedureParams(backend(), "admin_update_teacher_status");
    QCOMPARE(tx::textOf(status, "p_status"), QStringLiteral("active"));
    QCOMPARE(tx::textOf(status, "p_teacher_id"), QStringLiteral("t2"));
    // The new status shows up only once the list has been read again, after the message; the busy
    // mark is awaited separately because it may be lifted later still.
    QTRY_COMPARE(detail("t2", "الحالة"), QStringLiteral("نشط"));
    QTRY_VERIFY(page()->busyRowId().isEmpty());
    QCOMPARE(button("t2", "toggleTeacherButton")->text, QStringLiteral("إيقاف المعلم"));
    QVERIFY(live("t2", "toggleTeacherButton"));
  }

  // ---- account deletion ---------------------------------------------------------------------------

  void previewShowsTheAccount() {
    open();
    QDialog* dialog = preview("s1");
    QVERIFY(dialog);
    // The row is busy from the press until the dialogs are done, not only while a request runs, so
    // a second deletion cannot be started from the same card.
    QCOMPARE(page()->busyRowId(), QStringLiteral("s1"));
    QVERIFY(!live("s1", "previewDeletionButton"));
    QCOMPARE(in<QLabel>(dialog, "previewAccountName")->property("plainText").toString(),
             QStringLiteral("الحساب: سارة أحمد"));
    QCOMPARE(textIn(dialog, "previewAccountRole"), QStringLiteral("النوع: طالب"));
    // s1 has one row in students and one enrollment, e1. That gives two tables with one record
    // each, and 1 + 1 = 2 direct references below.
    QCOMPARE(labelTexts(dialog, "dependencyTable"), QStringList({"public.students", "public.enrollments"}));
    QCOMPARE(labelTexts(dialog, "dependencyColumn").value(1), QStringLiteral("العمود: student_id  •  السجلات: 1"));
    QCOMPARE(in<QLabel>(dialog, "previewDirectRows")->property("plainText").toString(),
             QStringLiteral("مراجع مباشرة: 2"));
    QVERIFY(saveDialogScreenshot(page(), dialog, QStringLiteral("admin_users_deletion_preview")));
    // Closing ends the run: nothing more is asked.
    backend().clearRequests();
    QVERIFY(tap(in<QWidget>(dialog, "closeButton")));
    // Waiting for the row to become free first makes the next check meaningful: by then the run is
    // over and could no longer send a late request.
    QTRY_VERIFY(page()->busyRowId().isEmpty());
    QVERIFY(backend().requests().isEmpty());
    QVERIFY(live("s1", "previewDeletionButton"));
  }

  // What a preview without its optional parts reads as, and the parts of the wrong kind it refuses.
  void previewShapes_data() {
    // An absent part counts as none, but a part of the wrong kind makes the whole reply invalid.
    // The four refusals share one message.
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("failure");
    QTest::addRow("bare object") << "{}"
                                 << "";
    QTest::addRow("dependencies not a list") << R"({"direct_dependencies": {"table": "x"}})"
                                             << "تعذرت معاينة أثر الحذف: Exception: استجابة معاينة الحذف غير صالحة.";
    QTest::addRow("storage not an object") << R"({"storage": 3})"
                                           << "تعذرت معاينة أثر الحذف: Exception: استجابة معاينة الحذف غير صالحة.";
    QTest::addRow("account not an object") << R"({"account": "x"})"
                                           << "تعذرت معاينة أثر الحذف: Exception: استجابة معاينة الحذف غير صالحة.";
    QTest::addRow("a list, not an object") << "[]"
                                           << "تعذرت معاينة أثر الحذف: Exception: استجابة معاينة الحذف غير صالحة.";
  }
  void previewShapes() {
    QFETCH(QString, reply);
    QFETCH(QString, failure);
    open();
    // Replaces the demo's answer for this procedure, so it has to come after open(), which
    // registers the demo, and before the press.
    backend().registerRpcResult("admin_preview_account_deletion", Json::parse(reply.toStdString()));
    QVERIFY(press("t1", "previewDeletionButton"));
    if (!failure.isEmpty()) {
      // The message is awaited before looking for the dialog; checked earlier, the dialog could be
      // missing merely because the reply was still on its way.
      QTRY_COMPARE(lastSnack(), failure);
      QTRY_VERIFY(page()->busyRowId().isEmpty());
      QVERIFY(!openDialog(QStringLiteral("accountDeletionPreviewDialog")));
      return;
    }
    QDialog* dialog = waitForDialog(QStringLiteral("accountDeletionPreviewDialog"));
    QVERIFY(dialog);
    QCOMPARE(in<QLabel>(dialog, "previewDirectRows")->property("plainText").toString(),
             QStringLiteral("مراجع مباشرة: 0"));
    QVERIFY(labelWithText(dialog, QStringLiteral("لم يتم العثور على مراجع مباشرة ذات مفاتيح أجنبية أحادية العمود.")));
    QCOMPARE(in<QLabel>(dialog, "previewStorageTotal")->property("plainText").toString(),
             QStringLiteral("ملفات التخزين المرصودة: 0"));
    QVERIFY(labelTexts(dialog, "previewBucket").isEmpty());
    QVERIFY(labelTexts(dialog, "previewLimitation").isEmpty());
    // The reply names no account, yet the name line is not left blank.
    QCOMPARE(textIn(dialog, "previewAccountName").isEmpty(), false);
    // Closes the preview so that the page's run can end; cleanup() waits for an idle page.
    dialog->reject();
  }

  // "حذف نهائي" waits for the word, trimmed and exact.
  void confirmationWord_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("enabled");
    QTest::addRow("the word with spaces") << " حذف " << true;
    QTest::addRow("the word") << "حذف" << true;
    QTest::addRow("an extra letter") << "حذفا" << false;
    QTest::addRow("empty") << "" << false;
    // The value the request carries is not the word the user has to type: entering it leaves the
    // button disabled.
    QTest::addRow("the confirmation value") << "DELETE" << false;
  }
  void confirmationWord() {
    QFETCH(QString, word);
    QFETCH(bool, enabled);
    open();
    // A guarded pointer, because the dialog may be deleted once it is answered.
    QPointer<QDialog> dialog = confirmation("t3");
    QVERIFY(dialog);
    QCOMPARE(
        textIn(dialog.data(), "dialogText"),
        QStringLiteral("سيتم حذف حساب سامر وجميع بياناته التعليمية وملفاته المرتبطة. لا يمكن التراجع عن هذه العملية."));
    in<QLineEdit>(dialog, "deletionWordField")->setText(word);
    QCOMPARE(in<QWidget>(dialog, "deleteAccountButton")->isEnabled(), enabled);
    if (word == QStringLiteral("حذف"))
      QVERIFY(saveDialogScreenshot(page(), dialog, QStringLiteral("admin_users_deletion_confirm")));
    backend().clearRequests();
    QVERIFY(tap(in<QWidget>(dialog, "cancelButton")));
    QTRY_VERIFY(page()->busyRowId().isEmpty());
    // Cancelling sends no deletion, also in the rows where the right word had already enabled the
    // button.
    QVERIFY(backend().requestsTo("/functions/v1/admin-delete-account").isEmpty());
  }

  // Enter in the typed word: without the word it says what is missing and the dialog stays with
  // what was typed (it closed, answering no, with nothing said); with the word it deletes, the
  // keyboard alone from the preview's "متابعة إلى تأكيد الحذف" on.
  void enterInTheTypedWord() {
    open();
    QDialog* shown = preview("s1");
    QVERIFY(shown);
    // The application reports a focus widget only for its active window, so the key presses below
    // need the dialog to be active first.
    QVERIFY(activated(shown));
    auto* onward = in<QWidget>(shown, "continueDeletionButton");
    // Walks the tab order as a keyboard user would. The limit of ten steps turns an unreachable
    // button into a failed comparison instead of an endless loop.
    for (int i = 0; i < 10 && QApplication::focusWidget() != onward; ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), onward);
    QTest::keyClick(onward, Qt::Key_Return);
    QPointer<QDialog> dialog = waitForDialog(QStringLiteral("accountDeletionConfirmDialog"));
    QVERIFY(dialog);
    QVERIFY(activated(dialog));
    auto* word = in<QLineEdit>(dialog, "deletionWordField");
    // The field has to receive the focus by itself, without a click; this may happen shortly after
    // the dialog is shown, hence the retry.
    QTRY_COMPARE(QApplication::focusWidget(), word);
    backend().clearRequests();
    // Two of the three letters; the third is inserted further down at the cursor, so the word is
    // completed only if the first two were kept.
    word->insert(QStringLiteral("حذ"));
    QTest::keyClick(word, Qt::Key_Return);
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(word->text(), QStringLiteral("حذ"));
    auto* missing = in<QLabel>(dialog, "deletionWordError");
    QVERIFY(missing && missing->isVisible());
    QCOMPARE(missing->text(), QStringLiteral("اكتب كلمة حذف كما هي لتأكيد الحذف النهائي."));
    QCOMPARE(QApplication::focusWidget(), word);
    word->insert(QStringLiteral("ف"));
    QVERIFY(!missing->isVisible());
    // The keypad's Enter is a different key code from Return, used above, and has to confirm as
    // well.
    QTest::keyClick(word, Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_COMPARE(lastSnack(), QStringLiteral("تم حذف حساب سارة أحمد وبياناته وملفاته المرتبطة."));
    // Enter was pressed twice since the requests were cleared, but only the press with the full
    // word may send a deletion.
    QCOMPARE(backend().requestsTo("/functions/v1/admin-delete-account").size(), 1);
  }

  // The card goes at once, without a reload, even when a reload would still return it.
  void deletionRemovesTheCard() {
    open();
    QDialog* dialog = confirmation("s1");
    QVERIFY(dialog);
    backend().clearRequests();
    QVERIFY(typeAndDelete(dialog, QStringLiteral(" حذف ")));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تم حذف حساب سارة أحمد وبياناته وملفاته المرتبطة."));
    const auto calls = backend().requestsTo("/functions/v1/admin-delete-account");
    QCOMPARE(calls.size(), 1);
    // The body holds the fixed confirmation value, not the word typed, which is only checked in
    // the dialog.
    QCOMPARE(dumped(calls[0].json()), dumped(Json{{"userId", "s1"}, {"confirmation", "DELETE"}}));
    QVERIFY(!cardLook(page()->list(), "s1"));
    QVERIFY(!shownIds().contains("s1"));
    // No list was requested since the clearing, so the card was taken out by the page itself and
    // not by a reload.
    QCOMPARE(listCalls(), 0);
    QTRY_VERIFY(page()->busyRowId().isEmpty());
    QVERIFY(backend().db().rowsWhere("profiles", "id", Json("s1")).isEmpty());
  }

  // A 2xx reply that says it failed: its message is told and the row stays.
  void deletionRefusedIn200() {
    open();
    // Registered after open() so that it takes the place of the demo's function. The HTTP status
    // alone would read as success; only the success field says otherwise.
    backend().registerFunction("admin-delete-account", [](const lb::Request&, const lb::Caller&) {
      return lb::Reply::json(200, Json{{"success", false}, {"message", "الحساب مرتبط بمقررات نشطة."}});
    });
    QDialog* dialog = confirmation("t1");
    QVERIFY(dialog);
    QVERIFY(typeAndDelete(dialog, QStringLiteral("حذف")));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تعذر إكمال الحذف: الحساب مرتبط بمقررات نشطة."));
    QVERIFY(cardLook(page()->list(), "t1"));
    QTRY_VERIFY(page()->busyRowId().isEmpty());
  }

  // The demo holds accounts of every role and status, and its administrator lists them all.
  void demo() {
    // Builds the host by hand instead of using open(), because the tables must hold the demo's
    // seed and nothing else.
    host = std::make_unique<PageHost>();
    host->backend.db().dropAll();
    host->backend.loadSeed(testing::demoSeed());
    lb::registerDemoAdminTeachers(host->backend);
    lb::registerDemoAdminUsers(host->backend);
    QSet<QString> kinds;
    // Collects pairs such as "teacher/active", so a role and a status that occur only on different
    // accounts do not count as a combination.
    for (const Json& row : host->backend.db().rows("profiles"))
      kinds << tx::textOf(row, "role") + QLatin1Char('/') + tx::textOf(row, "status");
    // Two roles by four statuses, so eight pairs have to be present.
    for (const char* role : {"teacher", "student"})
      for (const char* status : {"active", "pending", "suspended", "blocked"})
        QVERIFY2(kinds.contains(QString::fromLatin1(role) + QLatin1Char('/') + QString::fromLatin1(status)), role);
    for (const char* kind : {"admin/active", "parent/active", "parent/suspended", "staff/active"})
      QVERIFY2(kinds.contains(kind), kind);
    testing::await(host->client->auth().signInWithPassword("admin@talvorix.demo", "demo-admin-2026"));
    host->show(new AdminUsersPage(host->app()));
    QTRY_VERIFY(page()->loadCount() == 1 && !page()->isLoading());
    // As many rows as there are profiles: with the default filters the administrator's list leaves
    // no account out.
    QCOMPARE(page()->rows().size(), host->backend.db().rows("profiles").size());
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("admin_users_demo")));
  }

  void labels_data() {
    // Each value is read once as a role and once as a status, so a code known on one side only,
    // such as "admin", has a label there and appears unchanged on the other.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("status");
    QTest::addRow("null") << "null"
                          << "—"
                          << "—";
    QTest::addRow("admin / active") << "\"admin\""
                                    << "مدير"
                                    << "admin";
    QTest::addRow("suspended") << "\"suspended\""
                               << "suspended"
                               << "موقوف";
    QTest::addRow("other") << "\"staff\""
                           << "staff"
                           << "staff";
  }
  void labels() {
    QFETCH(QString, value);
    QFETCH(QString, role);
    QFETCH(QString, status);
    const Json json = Json::parse(value.toStdString());
    const Json row = Json{{"role", json}, {"status", json}};
    // The row wrapper extracts the code before it is labelled, so the null case covers both steps.
    // No page or host is needed.
    QCOMPARE(accountRoleLabel(AdminProfileRow(row).roleCode()), role);
    QCOMPARE(AdminUsersPage::statusLabel(AdminProfileRow(row).statusCode()), status);
  }
};

// Widgets need the QApplication this macro creates. The .moc include after it is required because
// a class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TstAdminUsersPage)
#include "tst_admin_users_page.moc"
