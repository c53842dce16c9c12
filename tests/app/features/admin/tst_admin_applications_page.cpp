/*
 * Drives the administrator's applications page against a local backend and checks both sides of
 * each action: the requests the backend logged and what the cards then show. Most tests begin with
 * open(), which builds a host with five known rows, signs in, waits for the first load and empties
 * the log. They then act through the real widgets and wait on the page's load count before
 * comparing. The host is shared state that the helpers reach through, so it must exist before they
 * are used. The last test builds its own host from the demo seed and shows three administration
 * pages in turn.
 */
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/search_field.h"
#include "app/features/admin/presentation/admin_applications_page.h"
#include "app/features/admin/presentation/admin_assistants_page.h"
#include "app/features/admin/presentation/admin_teacher_permissions_page.h"
#include "localbackend/demo_admin_access.h"
#include "localbackend/demo_admin_teachers.h"
#include "localbackend/local_backend.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace testing;
using tx::Json;

namespace {

// p1 and p2 pending (p2 without a phone), a1 approved, x1 "Pending" in another case, n1 without a
// status; newest first: n1, x1, p2, a1, p1.
const char* kAdminApplicationsPageRows = R"json({
  "teacher_applications": [
    {"id": "p1", "full_name": "سلمى حداد", "email": "salma@x.test", "phone": "0591234567", "city": "نابلس",
     "specialization": "كيمياء", "stage": "ثانوي", "experience": "ست سنوات", "notes": "مساءً", "status": "pending",
     "admin_notes": "بانتظار الشهادة", "created_at": "2026-12-01T09:00:00Z"},
    {"id": "a1", "full_name": "ماهر عودة", "email": "maher@x.test", "phone": "0597", "city": "جنين",
     "specialization": "فيزياء", "status": "approved", "created_at": "2026-12-02T09:00:00Z"},
    {"id": "p2", "full_name": "عمر الشامي", "email": "omar@x.test", "phone": "  ", "city": "رام الله",
     "specialization": "English*", "status": "pending", "created_at": "2026-12-03T09:00:00Z"},
    {"id": "x1", "full_name": "دعاء", "email": "duaa@x.test", "status": "Pending", "created_at": "2026-12-04T09:00:00Z"},
    {"id": "n1", "full_name": null, "email": "anon@x.test", "status": null, "created_at": "2026-12-05T09:00:00Z"}
  ]
})json";

}  // namespace

// Qt Test runs the private slots as tests, apart from cleanup() and the _data tables. The members
// above them are plain helpers, and it does not call those by itself.
class TstAdminApplicationsPage : public QObject {
  Q_OBJECT

  std::unique_ptr<PageHost> host;

  // Null before a host exists and also while the host shows a page of another type, as in the
  // first parts of demoPages().
  AdminApplicationsPage* page() const { return host ? qobject_cast<AdminApplicationsPage*>(host->page()) : nullptr; }
  lb::LocalBackend& backend() { return host->backend; }

  void open() {
    host = std::make_unique<PageHost>();
    host->signInAs(Role::Admin);
    // The session and the rows are in place before the page is built, so its first load already
    // finds them.
    host->addRows(kAdminApplicationsPageRows);
    lb::registerDemoAdminAccess(host->backend);
    host->show(new AdminApplicationsPage(host->app()));
    // A new page has loaded nothing yet, so 0 is the count to get past here.
    QVERIFY(settled(0));
    // Lets events still queued after the load run now, so a request they cause falls before the
    // log is emptied.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    // From here the log holds only what the test itself causes. The checks that nothing was
    // requested depend on this.
    backend().clearRequests();
  }
  // Takes the load count read before the action and waits until it has grown and no load is
  // running. With a count of 1 before a click, it passes at 2 once loading ends. Checking
  // isLoading() alone could pass before the new load had begun. Gives false when the wait times
  // out.
  bool settled(int before) {
    return QTest::qWaitFor([&] { return page()->loadCount() > before && !page()->isLoading(); });
  }
  // Searches the page's widgets on each call and keeps no pointer, so a check made after a reload
  // gets the card that stands for the id now. Hidden cards are passed over; null when no visible
  // card has the id.
  QWidget* card(const QString& id) const {
    for (QWidget* c : page()->findChildren<QWidget*>(QStringLiteral("applicationCard")))
      if (c->isVisible() && c->property("applicationId").toString() == id) return c;
    return nullptr;
  }
  // The ids in the order the page holds its rows, so comparing the list checks the sorting as well
  // as the filtering.
  QStringList shownIds() const {
    QStringList ids;
    for (const auto& row : page()->applications()) ids << row.id();
    return ids;
  }
  // The or-filter of the newest read. It is empty when there was no read at all, so a caller must
  // first wait for a load if empty is to mean a read without a condition.
  QString lastQuery() {
    const auto reads = backend().requestsTo(QStringLiteral("/rest/v1/teacher_applications"), "GET");
    return reads.isEmpty() ? QString() : reads.last().queryValue("or");
  }

 private slots:
  // Qt Test calls this after each test function and after each data row, also after a failed one;
  // the host may not have been made by then.
  void cleanup() {
    if (host) QVERIFY(closeWhenIdle<AdminApplicationsPage>(host));
  }

  void cards() {
    open();
    // The rows are seeded in another order (p1, a1, p2, x1, n1), so this order comes from sorting
    // by created_at, newest first.
    QCOMPARE(shownIds(), (QStringList{"n1", "x1", "p2", "a1", "p1"}));
    QCOMPARE(textIn(card("p1"), "applicationStatus"), QString("قيد المراجعة"));
    QCOMPARE(textIn(card("a1"), "applicationStatus"), QString("مقبول"));
    // A status is matched with its case: "Pending" is not the known "pending" and is shown as it
    // is stored, while a null status gets a wording of its own.
    QCOMPARE(textIn(card("x1"), "applicationStatus"), QString("Pending"));
    QCOMPARE(textIn(card("n1"), "applicationStatus"), QString("غير محدد"));
    QCOMPARE(textIn(card("n1"), "applicantName"), QString("—"));
    // The stored phone is two spaces, which counts as no value and shows the same dash as the null
    // name.
    QCOMPARE(textIn(card("p2"), "value_phone"), QString("—"));
    QCOMPARE(textIn(card("p1"), "value_created_at"), QString("2026-12-01T09:00:00Z"));
    QCOMPARE(textIn(card("p1"), "value_admin_notes"), QString("بانتظار الشهادة"));
    // Only an exactly pending application can be approved.
    for (const char* id : {"p1", "p2"}) QVERIFY(card(id)->findChild<QPushButton*>("approveButton"));
    for (const char* id : {"a1", "x1", "n1"}) QVERIFY(!card(id)->findChild<QPushButton*>("approveButton"));
    QVERIFY(saveScreenshot(page(), QStringLiteral("admin_applications")));
  }

  // Typing alone searches nothing; submitting sends the text quoted inside the one or-filter, the
  // characters the filter cannot hold taken out.
  void search_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");  // "" for no search condition
    QTest::addColumn<QStringList>("ids");
    QTest::addRow("plain") << "نابلس"
                           << "%نابلس%" << QStringList{"p1"};
    // The comma, both brackets, the star and the percent sign each become a space, the quote and
    // the backslash get a backslash before them, and the ends are trimmed. So "om,(" gives "om"
    // and two spaces, and the trailing star and percent sign vanish.
    QTest::addRow("every special character") << "om,(a)\"r\\*%"
                                             << "%om  a \\\"r\\\\%" << QStringList{};
    QTest::addRow("the star is no wildcard") << "o*r"
                                             << "%o r%" << QStringList{};
    QTest::addRow("a star in the data is found as text") << "English"
                                                         << "%English%" << QStringList{"p2"};
    // The text is blank once the characters are out, so no condition is sent and all five rows
    // come back.
    QTest::addRow("only characters that are taken out") << " ,()%* "
                                                        << "" << QStringList{"n1", "x1", "p2", "a1", "p1"};
  }
  void search() {
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QStringList, ids);
    open();
    page()->searchField()->setText(text);
    // Gives a search started by typing the time to reach the backend before the log is checked.
    QTest::qWait(20);
    QVERIFY(backend().requestsTo(QStringLiteral("/rest/v1/teacher_applications")).isEmpty());
    const int before = page()->loadCount();
    QTest::keyClick(page()->searchField(), Qt::Key_Return);
    QVERIFY(settled(before));
    // One arg() call fills all five places marked %1 and does not scan the inserted text again, so
    // the percent signs around the pattern stay as they are.
    const QString expected = pattern.isEmpty() ? QString()
                                               : QStringLiteral(
                                                     "(full_name.ilike.\"%1\",email.ilike.\"%1\",phone.ilike.\"%1\","
                                                     "city.ilike.\"%1\",specialization.ilike.\"%1\")")
                                                     .arg(pattern);
    QCOMPARE(lastQuery(), expected);
    QCOMPARE(shownIds(), ids);
    QVERIFY(backend().unhandled().isEmpty());
  }

  void statusFilter_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QStringList>("ids");
    // x1 is left out, since the condition compares the stored text exactly and its status is
    // "Pending".
    QTest::addRow("pending") << 1 << "eq.pending" << QStringList{"p2", "p1"};
    QTest::addRow("approved") << 2 << "eq.approved" << QStringList{"a1"};
    QTest::addRow("rejected") << 3 << "eq.rejected" << QStringList{};
    QTest::addRow("all") << 0 << "" << QStringList{"n1", "x1", "p2", "a1", "p1"};
  }
  void statusFilter() {
    QFETCH(int, index);
    QFETCH(QString, condition);
    QFETCH(QStringList, ids);
    open();
    const int before = page()->loadCount();
    page()->statusFilter()->setCurrentIndex(index);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex(), so
    // the test emits it itself. This also covers index 0, where the index may not change at all.
    emit page()->statusFilter()->activated(index);
    QVERIFY(settled(before));
    QCOMPARE(backend().requestsTo(QStringLiteral("/rest/v1/teacher_applications")).last().queryValue("status"),
             condition);
    QCOMPARE(shownIds(), ids);
    if (ids.isEmpty()) QVERIFY(labelWithText(page(), "لا توجد طلبات مطابقة."));
  }

  // The dialog starts from the stored notes and takes at most 2000 characters; the trimmed notes
  // go with the approval, and the list comes back with the application approved.
  void approveWithNotes() {
    open();
    QVERIFY(tap(card("p1")->findChild<QPushButton*>("approveButton")));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("approveApplicationDialog"));
    QVERIFY(dialog);
    QVERIFY(textIn(dialog, "approveText").endsWith("\n\nسلمى حداد"));
    auto* notes = in<QPlainTextEdit>(dialog, "adminNotesField");
    QCOMPARE(notes->toPlainText(), QString("بانتظار الشهادة"));
    notes->setPlainText(QString(2500, QChar('x')));
    QCOMPARE(notes->toPlainText().size(), AdminApplicationsPage::maxNotesLength);
    notes->setPlainText("  تم التحقق من الشهادات  ");
    QVERIFY(saveDialogScreenshot(page(), dialog, QStringLiteral("admin_application_approve_dialog")));
    const int before = page()->loadCount();
    QVERIFY(tap(dialog->saveButton()));
    // Waits for the reload that follows the approval, so the card checked below is drawn from the
    // newly read row.
    QVERIFY(settled(before));
    const auto calls = backend().requestsTo(QStringLiteral("/rest/v1/rpc/admin_approve_teacher_application"), "POST");
    QCOMPARE(calls.size(), 1);
    const Json body = calls.first().json();
    QCOMPARE(tx::textOf(body, "p_application_id"), QString("p1"));
    QCOMPARE(tx::textOf(body, "p_admin_notes"), QString("تم التحقق من الشهادات"));
    QVERIFY(snackTexts().contains("تم اعتماد طلب المعلم بنجاح."));
    QCOMPARE(textIn(card("p1"), "applicationStatus"), QString("مقبول"));
    QVERIFY(!card("p1")->findChild<QPushButton*>("approveButton"));
    QVERIFY(page()->approvingId().isEmpty());
  }

  // Blank notes are sent as null; a refusal shows the failure's own text and changes nothing.
  void approveRefused() {
    open();
    // Refuses only the approval call; nullopt passes every other request on to the backend's usual
    // answer.
    backend().setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path.endsWith("admin_approve_teacher_application"))
        return lb::Reply::json(400, Json{{"message", "not allowed"}});
      return std::nullopt;
    });
    QVERIFY(tap(card("p2")->findChild<QPushButton*>("approveButton")));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("approveApplicationDialog"));
    in<QPlainTextEdit>(dialog, "adminNotesField")->setPlainText("   ");
    QVERIFY(tap(dialog->saveButton()));
    QTRY_VERIFY(!snackTexts().filter(QRegularExpression("^تعذر اعتماد الطلب: .*not allowed")).isEmpty());
    // Awaited separately from the message, because the button is checked below and must be usable
    // again once no approval is running.
    QTRY_VERIFY(page()->approvingId().isEmpty());
    const Json body =
        backend().requestsTo(QStringLiteral("/rest/v1/rpc/admin_approve_teacher_application")).first().json();
    QVERIFY(tx::field(body, "p_admin_notes").is_null());
    QVERIFY(card("p2")->findChild<QPushButton*>("approveButton")->isEnabled());
    backend().setInterceptor({});
  }

  void cancelChangesNothing() {
    open();
    QVERIFY(tap(card("p1")->findChild<QPushButton*>("approveButton")));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("approveApplicationDialog"));
    in<QPlainTextEdit>(dialog, "adminNotesField")->setPlainText("new");
    QVERIFY(tap(dialog->cancelButton()));
    // A call sent in spite of the cancel gets time to show up in the log.
    QTest::qWait(20);
    QVERIFY(backend().requestsTo(QStringLiteral("/rest/v1/rpc/")).isEmpty());
    QCOMPARE(textIn(card("p1"), "value_admin_notes"), QString("بانتظار الشهادة"));
  }

  // The demo's administrator finds assistants (one suspended), teachers with and without a
  // permission row, and pending applications.
  void demoPages() {
    host = std::make_unique<PageHost>();
    // The demo seed must stand alone here, so whatever the host brought with it is dropped first;
    // open() is not used for the same reason.
    host->backend.db().dropAll();
    host->backend.loadSeed(testing::demoSeed());
    lb::registerDemoAdminTeachers(host->backend);
    lb::registerDemoAdminAccess(host->backend);
    testing::await(host->client->auth().signInWithPassword("admin@talvorix.demo", "demo-admin-2026"));

    auto* assistants = new AdminAssistantsPage(host->app());
    host->show(assistants);
    QVERIFY(QTest::qWaitFor([&] { return assistants->loadCount() >= 1 && !assistants->isLoading(); }));
    QVERIFY(assistants->assistants().size() >= 3);
    int suspended = 0;
    // Each row that is not active adds one, as the negated bool counts as 1.
    for (const auto& row : assistants->assistants()) suspended += !AdminAssistantsPage::isActive(row);
    QVERIFY(suspended >= 1);
    QVERIFY(saveScreenshot(assistants, QStringLiteral("admin_assistants_demo")));

    auto* permissions = new AdminTeacherPermissionsPage(host->app());
    host->show(permissions);
    QVERIFY(QTest::qWaitFor([&] { return permissions->permissionLoadCount() >= 1 && !permissions->isLoading(); }));
    QVERIFY(!permissions->selectedTeacherId().isEmpty());
    QVERIFY(!permissions->errorText());
    // Counted in the database, not on the page, which works with one selected teacher.
    const int rows = int(host->backend.db().rows("teacher_permissions").size());
    QVERIFY(rows >= 3);
    QVERIFY(saveScreenshot(permissions, QStringLiteral("admin_teacher_permissions_demo")));

    auto* applications = new AdminApplicationsPage(host->app());
    host->show(applications);
    QVERIFY(QTest::qWaitFor([&] { return applications->loadCount() >= 1 && !applications->isLoading(); }));
    int pending = 0;
    // Only the exact text "pending" counts, the same rule that gives a card its approve button.
    for (const auto& row : applications->applications()) pending += row.status() == "pending";
    QVERIFY(pending >= 2);
    QVERIFY(saveScreenshot(applications, QStringLiteral("admin_applications_demo")));
  }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstAdminApplicationsPage)
#include "tst_admin_applications_page.moc"
