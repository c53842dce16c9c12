#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/features/admin/data/admin_permission_keys.h"
#include "app/features/admin/presentation/admin_assistants_page.h"
#include "localbackend/demo_admin_access.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace testing;
using tx::Json;

namespace {

// a1: active, two table keys and one the table does not know; a2: suspended (is_active as text),
// permissions not a list; a3: no user id.
const char* kAdminAssistantsPageRows = R"json({
  "profiles": [
    {"id": "a1", "full_name": "رنا العلي", "email": "rana@school.test", "role": "staff", "status": "active"},
    {"id": "a2", "full_name": "خالد يوسف", "email": "khaled@school.test", "role": "staff", "status": "active"}
  ],
  "admin_assistants": [
    {"user_id": "a1", "is_active": true, "permissions": ["support", "legacy_reports", "manage_teachers"]},
    {"user_id": "a2", "is_active": "true", "permissions": "support"}
  ]
})json";

QStringList keysOf(const Json& list) {
  QStringList keys;
  for (const Json& key : list) keys << tx::textOf(key);
  return keys;
}

QStringList allTableKeys() {
  QStringList keys;
  for (const auto& entry : AdminPermissionKeys::assistantKeys()) keys << entry.key;
  return keys;
}

}  // namespace

class TstAdminAssistantsPage : public QObject {
  Q_OBJECT

  std::unique_ptr<PageHost> host;

  AdminAssistantsPage* page() const { return host ? qobject_cast<AdminAssistantsPage*>(host->page()) : nullptr; }
  lb::LocalBackend& backend() { return host->backend; }

  void open(const char* rows = kAdminAssistantsPageRows) {
    host = std::make_unique<PageHost>();
    host->signInAs(Role::Admin);
    host->addRows(rows);
    // The signed-in administrator's own assistant row would be listed too: the fixture has none.
    lb::registerDemoAdminAccess(host->backend);
    host->show(new AdminAssistantsPage(host->app()));
    QVERIFY(QTest::qWaitFor([&] { return page()->loadCount() >= 1 && !page()->isLoading(); }));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    backend().clearRequests();
  }
  QWidget* card(const QString& id) const {
    for (QWidget* c : page()->findChildren<QWidget*>(QStringLiteral("assistantCard")))
      if (c->isVisible() && c->property("assistantId").toString() == id) return c;
    return nullptr;
  }
  bool reloaded(int before) {
    return QTest::qWaitFor([&] { return page()->loadCount() > before && !page()->isLoading() && !page()->isBusy(); });
  }
  // Whether the page is still busy when the next load finishes: a change stays busy until the
  // reload it starts has run.
  std::shared_ptr<bool> busyWhenReloaded() {
    auto busy = std::make_shared<bool>(false);
    connect(
        page()->findChild<PageLoad*>(), &PageLoad::finished, this, [this, busy] { *busy = page()->isBusy(); },
        Qt::SingleShotConnection);
    return busy;
  }
  QList<lb::Request> calls(const QString& name) {
    return backend().requestsTo(QStringLiteral("/rest/v1/rpc/") + name, "POST");
  }
  Json assistantRow(const QString& id) {
    return backend().db().rowsWhere("admin_assistants", "user_id", Json(tx::toStd(id))).value(0);
  }
  FormDialog* openPermissions(const QString& id) {
    if (!tap(in<QPushButton>(card(id), QStringLiteral("editPermissionsButton")))) return nullptr;
    return qobject_cast<FormDialog*>(waitForDialog(QStringLiteral("assistantPermissionsDialog")));
  }

 private slots:
  void cleanup() {
    if (host) QVERIFY(closeWhenIdle<AdminAssistantsPage>(host));
  }

  // Each card: the name, the e-mail, the state and the labels of the keys the table knows.
  void cards() {
    open();
    QVERIFY(card("a1") && card("a2"));
    QCOMPARE(textIn(card("a1"), "assistantName"), QString("رنا العلي"));
    QCOMPARE(textIn(card("a1"), "assistantEmail"), QString("rana@school.test"));
    QCOMPARE(textIn(card("a1"), "assistantStatus"), QString("نشط"));
    QCOMPARE(textIn(card("a1"), "assistantPermissions"), QString("الصلاحيات: الدعم الفني، إدارة المعلمين"));
    QCOMPARE(in<QPushButton>(card("a1"), "toggleActiveButton")->text(), QString("إيقاف الحساب"));
    // A text "true" is no active state, and a permission value that is no list holds nothing.
    QCOMPARE(textIn(card("a2"), "assistantStatus"), QString("موقوف"));
    QCOMPARE(textIn(card("a2"), "assistantPermissions"), QString("الصلاحيات: لا توجد صلاحيات"));
    QCOMPARE(in<QPushButton>(card("a2"), "toggleActiveButton")->text(), QString("تفعيل الحساب"));
    QVERIFY(!page()->findChild<QWidget*>("assistantsEmptyText")->isVisible());
    QVERIFY(saveScreenshot(page(), QStringLiteral("admin_assistants")));
  }

  void emptyList() {
    open(R"({"admin_assistants": []})");
    QVERIFY(page()->findChild<QWidget*>("assistantsInfo")->isVisible());
    QVERIFY(page()->findChild<QWidget*>("assistantsEmptyText")->isVisible());
    QVERIFY(page()->findChild<QWidget*>("addAssistantButton")->isVisible());
  }

  // "Grant all" shows ticked only while all twelve table keys are held; ticking it adds them after
  // what is held, clearing it empties the set, keys outside the table included.
  void grantAll_data() {
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<bool>("ticked");
    const QStringList all = allTableKeys();
    QStringList elevenAndOther = all.mid(0, 11);
    elevenAndOther << "legacy_reports";
    QTest::addRow("nothing") << QStringList{} << false;
    QTest::addRow("all twelve") << all << true;
    QTest::addRow("all twelve and a key outside the table") << (QStringList{"legacy_reports"} + all) << true;
    QTest::addRow("eleven and a key outside the table") << elevenAndOther << false;
    QTest::addRow("a key outside the table first") << QStringList{"legacy_reports", "support"} << false;
  }
  void grantAll() {
    QFETCH(QStringList, held);
    QFETCH(bool, ticked);
    AssistantKeyBoxes boxes(held);
    QCOMPARE(boxes.grantAll()->isChecked(), ticked);
    if (!ticked) {
      // Ticking adds the table's missing keys after those held, which stay where they were.
      boxes.grantAll()->click();
      QStringList expected = held;
      for (const QString& key : allTableKeys())
        if (!expected.contains(key)) expected << key;
      QCOMPARE(boxes.keys(), expected);
      QVERIFY(boxes.grantAll()->isChecked());
      // Clearing one box clears "grant all" with it.
      boxes.box("releases")->click();
      QVERIFY(!boxes.grantAll()->isChecked());
      boxes.box("releases")->click();
      QVERIFY(boxes.grantAll()->isChecked());
    }
    boxes.grantAll()->click();
    QVERIFY(boxes.keys().isEmpty());
    for (const QString& key : allTableKeys()) QVERIFY(!boxes.box(key)->isChecked());
  }

  // The key outside the table has no box, but is sent back with the saved set.
  void editKeepsUnknownKey() {
    open();
    FormDialog* dialog = openPermissions("a1");
    QVERIFY(dialog);
    QCOMPARE(textIn(dialog, "dialogTitle"), QString("صلاحيات رنا العلي"));
    auto* boxes = dialog->findChild<AssistantKeyBoxes*>();
    QVERIFY(boxes->box("support")->isChecked() && boxes->box("manage_teachers")->isChecked());
    QVERIFY(!boxes->box("manage_students")->isChecked());
    QVERIFY(!dialog->findChild<QCheckBox*>("key_legacy_reports"));
    boxes->box("manage_students")->click();
    boxes->box("support")->click();
    QVERIFY(saveDialogScreenshot(page(), dialog, QStringLiteral("admin_assistant_permissions_dialog")));
    const int before = page()->loadCount();
    const auto busy = busyWhenReloaded();
    QVERIFY(tap(dialog->saveButton()));
    QVERIFY(reloaded(before));
    QVERIFY(*busy);
    QCOMPARE(calls("admin_assistant_set_permissions").size(), 1);
    const Json body = calls("admin_assistant_set_permissions").first().json();
    QCOMPARE(tx::textOf(body, "p_assistant_id"), QString("a1"));
    QCOMPARE(keysOf(tx::field(body, "p_permissions")),
             (QStringList{"legacy_reports", "manage_teachers", "manage_students"}));
    QCOMPARE(textIn(card("a1"), "assistantPermissions"), QString("الصلاحيات: إدارة المعلمين، إدارة الطلاب"));
    QTRY_VERIFY(snackTexts().contains("تم حفظ صلاحيات المدير المساعد."));
  }

  // Clearing "grant all" in the dialog sends an empty set: the outside key goes too.
  void clearingGrantAllDropsEverything() {
    open();
    FormDialog* dialog = openPermissions("a1");
    QVERIFY(dialog);
    auto* boxes = dialog->findChild<AssistantKeyBoxes*>();
    boxes->grantAll()->click();
    QVERIFY(boxes->grantAll()->isChecked());
    boxes->grantAll()->click();
    const int before = page()->loadCount();
    QVERIFY(tap(dialog->saveButton()));
    QVERIFY(reloaded(before));
    QVERIFY(keysOf(tx::field(calls("admin_assistant_set_permissions").first().json(), "p_permissions")).isEmpty());
  }

  void createChecksFields_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("errors");  // name, e-mail, password
    QTest::addRow("all empty") << ""
                               << ""
                               << "" << QStringList{"أدخل الاسم", "أدخل بريداً صحيحاً", "ثمانية أحرف على الأقل"};
    QTest::addRow("blank name, e-mail without dot") << "   "
                                                    << "a@b"
                                                    << "12345678" << QStringList{"أدخل الاسم", "أدخل بريداً صحيحاً", ""};
    QTest::addRow("seven characters") << "سعاد"
                                      << " s@x.test "
                                      << "1234567" << QStringList{"", "", "ثمانية أحرف على الأقل"};
  }
  void createChecksFields() {
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QStringList, errors);
    open();
    QVERIFY(tap(page()->findChild<QWidget*>("addAssistantButton")));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("createAssistantDialog"));
    QVERIFY(dialog);
    in<QLineEdit>(dialog, "assistantNameField")->setText(name);
    in<QLineEdit>(dialog, "assistantEmailField")->setText(email);
    in<QLineEdit>(dialog, "assistantPasswordField")->setText(password);
    QVERIFY(tap(dialog->saveButton()));
    const auto shown = [&](const char* field) {
      auto* label = in<QLabel>(dialog, QString::fromLatin1(field) + "Error");
      return label->isVisible() ? label->text() : QString();
    };
    QCOMPARE((QStringList{shown("assistantNameField"), shown("assistantEmailField"), shown("assistantPasswordField")}),
             errors);
    // The first field in the wrong has the keyboard.
    const QString first = errors[0].isEmpty() ? (errors[1].isEmpty() ? "assistantPasswordField" : "assistantEmailField")
                                              : "assistantNameField";
    QTRY_COMPARE(QApplication::focusWidget(), in<QWidget>(dialog, first));
    QVERIFY(dialog->isVisible());
    QVERIFY(backend().requestsTo("/functions/v1/admin-create-assistant").isEmpty());
    dialog->reject();
  }

  // No key needs to be chosen; the new account is listed after the word that it was made.
  void createWithoutKeys() {
    open();
    QVERIFY(tap(page()->findChild<QWidget*>("addAssistantButton")));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("createAssistantDialog"));
    QVERIFY(dialog);
    QVERIFY(!dialog->findChild<QCheckBox*>("grantAllBox")->isChecked());
    in<QLineEdit>(dialog, "assistantNameField")->setText("  سعاد ناصر ");
    in<QLineEdit>(dialog, "assistantEmailField")->setText(" Suad@School.test ");
    in<QLineEdit>(dialog, "assistantPasswordField")->setText("long-pass-9");
    QVERIFY(saveDialogScreenshot(page(), dialog, QStringLiteral("admin_assistant_create_dialog")));
    const int before = page()->loadCount();
    const auto busy = busyWhenReloaded();
    QVERIFY(tap(dialog->saveButton()));
    QPointer<FormDialog> closed(dialog);
    QVERIFY(reloaded(before));
    QVERIFY(*busy);
    QTRY_VERIFY(!closed || !closed->isVisible());
    const auto created = backend().requestsTo("/functions/v1/admin-create-assistant");
    QCOMPARE(created.size(), 1);
    const Json body = created.first().json();
    QCOMPARE(tx::textOf(body, "fullName"), QString("سعاد ناصر"));
    QCOMPARE(tx::textOf(body, "email"), QString("suad@school.test"));
    QCOMPARE(tx::textOf(body, "password"), QString("long-pass-9"));
    QVERIFY(tx::field(body, "permissions").is_array() && tx::field(body, "permissions").empty());
    QVERIFY(snackTexts().contains("تم إنشاء حساب المدير المساعد."));
    QCOMPARE(page()->assistants().size(), 3);
  }

  // The whole form with the keyboard alone: typed fields, then the permission keys reached by Tab
  // in the order they stand and ticked by Space and Enter (Enter moved on, and Tab skipped them),
  // then "إنشاء الحساب" by Enter.
  void createWithTheKeyboardAlone() {
    open();
    QVERIFY(tap(page()->findChild<QWidget*>("addAssistantButton")));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("createAssistantDialog"));
    QVERIFY(dialog);
    QVERIFY(activated(dialog));
    const auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
    const auto tab = [&] {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      return focused();
    };
    QTRY_COMPARE(focused(), QString("assistantNameField"));
    // Arabic is typed through the input method, which the test's key events cannot speak.
    qobject_cast<QLineEdit*>(QApplication::focusWidget())->insert("سعاد ناصر");
    QCOMPARE(tab(), QString("assistantEmailField"));
    QTest::keyClicks(QApplication::focusWidget(), "suad@school.test");
    QCOMPARE(tab(), QString("assistantPasswordField"));
    QTest::keyClicks(QApplication::focusWidget(), "long-pass-9");
    QStringList stops;
    for (int i = 0; i < 4; ++i) stops << tab();
    QCOMPARE(stops, (QStringList{"grantAllBox", "key_manage_teachers", "key_manage_students", "key_manage_courses"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(focused(), QString("key_manage_courses"));
    QCOMPARE(tab(), QString("key_support"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    for (int i = 0; i < 20 && focused() != "saveButton"; ++i) tab();
    QCOMPARE(focused(), QString("saveButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(backend().requestsTo("/functions/v1/admin-create-assistant").size(), 1);
    const Json body = backend().requestsTo("/functions/v1/admin-create-assistant").first().json();
    QCOMPARE(tx::textOf(body, "fullName"), QString("سعاد ناصر"));
    QCOMPARE(QString::fromStdString(tx::field(body, "permissions").dump()), QString(R"(["manage_courses","support"])"));
    QTRY_VERIFY(snackTexts().contains("تم إنشاء حساب المدير المساعد."));
  }

  // A refusal of the server keeps the dialog and what was typed, and tells the server's text.
  void createRefused() {
    open();
    QVERIFY(tap(page()->findChild<QWidget*>("addAssistantButton")));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("createAssistantDialog"));
    in<QLineEdit>(dialog, "assistantNameField")->setText("رنا");
    in<QLineEdit>(dialog, "assistantEmailField")->setText("rana@school.test");
    in<QLineEdit>(dialog, "assistantPasswordField")->setText("long-pass-9");
    // The demo's function refuses an e-mail it already knows.
    backend().auth().createUser("rana@school.test", "whatever-1", Json::object());
    QVERIFY(tap(dialog->saveButton()));
    QTRY_VERIFY2(snackTexts().contains("البريد الإلكتروني مستخدم لحساب آخر."), qPrintable(snackTexts().join("|")));
    QTRY_VERIFY(!dialog->isSaving());
    QVERIFY(dialog->isVisible());
    QCOMPARE(in<QLineEdit>(dialog, "assistantNameField")->text(), QString("رنا"));
    QVERIFY(!page()->isBusy());
    // The address is what is to be put right: its field has the keyboard and the refusal beside it,
    // which goes once another address is typed.
    QTRY_COMPARE(QApplication::focusWidget(), in<QLineEdit>(dialog, "assistantEmailField"));
    QLabel* said = in<QLabel>(dialog, "assistantEmailFieldError");
    QVERIFY(said->isVisible());
    QCOMPARE(said->text(), QString("البريد الإلكتروني مستخدم لحساب آخر."));
    in<QLineEdit>(dialog, "assistantEmailField")->setText("rana2@school.test");
    QVERIFY(!said->isVisible());
    dialog->reject();
  }

  void toggle_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("subject");
    QTest::addRow("suspend") << "a1"
                             << "إيقاف المدير المساعد؟" << false << "موقوف" << "رنا العلي\nrana@school.test";
    QTest::addRow("reactivate") << "a2"
                                << "إعادة تفعيل المدير المساعد؟" << true << "نشط" << "خالد يوسف\nkhaled@school.test";
  }
  // The question names whose account it acts on.
  void toggle() {
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(bool, sent);
    QFETCH(QString, chip);
    QFETCH(QString, subject);
    open();
    QVERIFY(tap(in<QPushButton>(card(id), "toggleActiveButton")));
    QDialog* question = waitForDialog("assistantStatusDialog");
    QVERIFY(question);
    QCOMPARE(textIn(question, "dialogTitle"), title);
    QCOMPARE(textIn(question, "dialogSubject"), subject);
    if (!sent) QVERIFY(saveDialogScreenshot(page(), question, QStringLiteral("admin_assistant_suspend_question")));
    const int before = page()->loadCount();
    QVERIFY(tap(in<QPushButton>(question, "confirmButton")));
    QVERIFY(reloaded(before));
    const Json body = calls("admin_assistant_set_status").first().json();
    QVERIFY(tx::field(body, "p_is_active") == Json(sent));
    QCOMPARE(textIn(card(id), "assistantStatus"), chip);
    QVERIFY(snackTexts().isEmpty());
  }

  // A row without a user id shows its card, but its buttons start nothing.
  void rowWithoutId() {
    open(R"({"admin_assistants": []})");
    backend().registerRpc("admin_assistant_list", [](const Json&, const lb::Caller&) {
      return lb::Reply::json(200, Json::parse(R"([{"full_name": null, "email": "x@school.test", "is_active": true}])"));
    });
    const int before = page()->loadCount();
    page()->load();
    QVERIFY(reloaded(before));
    auto* shown = page()->findChild<QWidget*>("assistantCard");
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(textIn(shown, "assistantName"), QString("بدون اسم"));
    QVERIFY(tap(in<QPushButton>(shown, "editPermissionsButton")));
    QVERIFY(tap(in<QPushButton>(shown, "toggleActiveButton")));
    QTest::qWait(50);
    QVERIFY(!openDialog("assistantPermissionsDialog") && !openDialog("assistantStatusDialog"));
  }

  // A failed list shows the failure's own text with the retry; the floating button stays.
  void loadFailure() {
    open();
    backend().setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path.endsWith("admin_assistant_list")) return lb::Reply::json(400, Json{{"message", "boom"}});
      return std::nullopt;
    });
    const int before = page()->loadCount();
    page()->load();
    QVERIFY(reloaded(before));
    QWidget* retry = page()->findChild<QWidget*>("retryButton");
    QVERIFY(retry && retry->isVisible());
    QVERIFY(labelTexts(page()).filter("boom").size() == 1);
    QVERIFY(!labelTexts(page()).filter("Exception: ").size());
    QVERIFY(page()->findChild<QWidget*>("addAssistantButton")->isEnabled());
    backend().setInterceptor({});
  }
};

QTEST_MAIN(TstAdminAssistantsPage)
#include "tst_admin_assistants_page.moc"
