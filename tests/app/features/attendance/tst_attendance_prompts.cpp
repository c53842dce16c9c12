#include "app/core/format/value_text.h"
#include "app/features/attendance/presentation/attendance_prompt_listener.h"
#include "localbackend/realtime_service.h"
#include "tests/support/shell_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <time.h>

using shell::ShellFixture;
using testing::AppFixture;
using testing::Role;
using tx::Json;

namespace {

const QString kRpc = QStringLiteral("student_confirm_attendance_request");

QString channelOf(const QString& userId) { return QStringLiteral("attendance-prompts-") + userId; }

}  // namespace

// The real listener inside the real root view, over the local backend and its realtime service.
class TstAttendancePrompts : public QObject {
  Q_OBJECT
  std::unique_ptr<ShellFixture> s;
  QString studentA, studentB;
  int serial = 0;
  // What the confirmation procedure answers next: an object, or a failure when null.
  Json confirmReply = Json{{"already_registered", false}};

  AttendancePromptListener* listener() const { return s->app->findChild<AttendancePromptListener*>(); }
  lb::RealtimeService& server() { return s->backend().realtime(); }
  lb::Database& db() { return s->backend().db(); }

  // The visible prompt dialogs (never more than one is expected).
  QList<QDialog*> prompts() const {
    QList<QDialog*> open;
    for (QDialog* d : s->app->findChildren<QDialog*>(QStringLiteral("attendancePromptDialog")))
      if (d->isVisible()) open << d;
    return open;
  }
  QDialog* prompt() const {
    const auto open = prompts();
    return open.size() == 1 ? open.first() : nullptr;
  }
  QString promptText() const {
    QDialog* d = prompt();
    return d ? d->findChild<QLabel*>(QStringLiteral("attendancePromptText"))->text() : QString();
  }
  void answer(const char* button) {
    QDialog* d = prompt();
    QVERIFY(d);
    d->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    QTRY_VERIFY(prompts().isEmpty() || prompt() != d);
  }

  // A fresh notification id for this test.
  QString nextId() { return QStringLiteral("n%1").arg(++serial); }
  Json promptRow(const QString& id, const QString& userId, const QString& body, const QString& createdAt,
                 const Json& expiresAt = Json()) {
    Json data{{"request_id", tx::toStd(QStringLiteral("rq-") + id)}};
    if (!expiresAt.is_null()) data["expires_at"] = expiresAt;
    Json row{{"id", tx::toStd(id)},
             {"user_id", tx::toStd(userId)},
             {"title", "طلب تأكيد حضور"},
             {"type", "attendance_confirmation"},
             {"data", data},
             {"is_read", false},
             {"created_at", tx::toStd(createdAt)}};
    if (!body.isNull()) row["body"] = tx::toStd(body);
    return row;
  }
  Json rowOf(const QString& id) const {
    const auto rows =
        s->backend().db().rowsWhere(QStringLiteral("notifications"), QStringLiteral("id"), Json(tx::toStd(id)));
    return rows.isEmpty() ? Json() : rows.first();
  }
  bool isRead(const QString& id) const {
    const Json row = rowOf(id);
    return row.is_object() && row["is_read"] == true;
  }
  QStringList confirmedRequests() const {
    QStringList ids;
    for (const auto& r : s->backend().requestsTo(QStringLiteral("/rest/v1/rpc/") + kRpc))
      ids << tx::textOf(r.json(), "p_request_id");
    return ids;
  }
  // Signs in one of the fixture's students; the requests its sign-in causes stay recorded.
  void signInAs(const QString& who) {
    testing::await(s->auth().signInWithPassword(AppFixture::emailOf(who), AppFixture::password));
  }
  void signOut() {
    if (s->auth().isSignedIn()) testing::await(s->auth().signOut());
  }
  void waitSubscribed(const QString& userId) { QTRY_COMPARE(server().memberCount(channelOf(userId)), 1); }

 private slots:
  void initTestCase() {
    // The expiry is shown in local time.
    qputenv("TZ", "Asia/Jerusalem");
    tzset();
    s = std::make_unique<ShellFixture>();
    testing::await(s->auth().initialize());
    QVERIFY(listener());
    QCOMPARE(listener()->child(), static_cast<QWidget*>(s->navigator()));
    studentA = s->fx.addUser(Role::Student, QStringLiteral("student-a"));
    studentB = s->fx.addUser(Role::Student, QStringLiteral("student-b"));
    s->backend().registerRpc(kRpc, [this](const Json&, const lb::Caller&) {
      if (confirmReply.is_null())
        return lb::postgrestError(400, QStringLiteral("P0001"), QStringLiteral("request expired"));
      return lb::Reply::json(200, confirmReply);
    });
  }
  void cleanupTestCase() { s.reset(); }
  void init() {
    s->setOnline(true);
    signOut();
    QTRY_VERIFY(s->fx.client->realtime().channels().isEmpty());
    QTRY_COMPARE(server().socketCount(), 0);  // the last leave has reached the server
    QTRY_VERIFY(prompts().isEmpty());
    db().clear(QStringLiteral("notifications"));
    db().setPolicy(QStringLiteral("notifications"), nullptr);
    confirmReply = Json{{"already_registered", false}};
    tx::SnackBar::hideCurrent(s->app.get());
    s->backend().clearRequests();
    server().clearReceived();
  }

  // The unread requests that came while the client was closed: the read asks for exactly the
  // user's unread prompts, newest first, ten at most, and they open one dialog after another.
  void backlogOpensDialogsNewestFirst() {
    db().insert("notifications", promptRow(nextId(), studentA, "الأقدم", "2025-03-07T08:00:00Z"));
    db().insert("notifications", promptRow(nextId(), studentA, "الأحدث", "2025-03-07T10:00:00Z"));
    db().insert("notifications", promptRow(nextId(), studentA, "الأوسط", "2025-03-07T09:00:00Z"));
    Json read = promptRow(nextId(), studentA, "مقروء", "2025-03-07T11:00:00Z");
    read["is_read"] = true;
    db().insert("notifications", read);
    Json other = promptRow(nextId(), studentA, "إعلان", "2025-03-07T11:00:00Z");
    other["type"] = "announcement";
    db().insert("notifications", other);
    db().insert("notifications", promptRow(nextId(), studentB, "لغيره", "2025-03-07T11:00:00Z"));
    // The newest names no request: it is passed over and stays unread.
    const QString noRequest = nextId();
    Json bare = promptRow(noRequest, studentA, "بلا طلب", "2025-03-07T10:30:00Z");
    bare["data"] = Json::object();
    db().insert("notifications", bare);

    signInAs("student-a");
    QTRY_COMPARE(promptText(), QString("الأحدث"));
    // The home page behind the prompts reads notifications of its own; only the backlog read counts.
    QList<lb::Request> reads;
    for (const auto& r : s->backend().requestsTo(QStringLiteral("/rest/v1/notifications"), QStringLiteral("GET")))
      if (r.queryValue("type") == QLatin1String("eq.attendance_confirmation")) reads << r;
    QCOMPARE(reads.size(), 1);
    QCOMPARE(reads[0].queryValue("select"), QString("id,user_id,title,body,type,data,is_read,created_at"));
    QCOMPARE(reads[0].queryValue("user_id"), QStringLiteral("eq.") + studentA);
    QCOMPARE(reads[0].queryValue("type"), QString("eq.attendance_confirmation"));
    QCOMPARE(reads[0].queryValue("is_read"), QString("eq.false"));
    QCOMPARE(reads[0].queryValue("order"), QString("created_at.desc.nullslast"));
    QCOMPARE(reads[0].queryValue("limit"), QString("10"));

    QDialog* first = prompt();
    QCOMPARE(first->findChild<QLabel*>("attendancePromptTitle")->text(), QString("تأكيد الحضور"));
    QCOMPARE(first->findChild<QPushButton*>("attendancePromptCancel")->text(), QString("إلغاء"));
    QCOMPARE(first->findChild<QPushButton*>("attendancePromptConfirm")->text(), QString("تأكيد الحضور"));
    QCOMPARE(listener()->queuedCount(), 2);
    answer("attendancePromptCancel");
    QTRY_COMPARE(promptText(), QString("الأوسط"));
    answer("attendancePromptCancel");
    QTRY_COMPARE(promptText(), QString("الأقدم"));
    answer("attendancePromptCancel");
    QTRY_COMPARE(s->backend().requestsTo(QStringLiteral("/rest/v1/notifications"), QStringLiteral("PATCH")).size(), 3);
    QVERIFY(prompts().isEmpty());
    QVERIFY(!isRead(noRequest));
    QCOMPARE(channelOf(studentA), s->fx.client->realtime().channels().first()->name());
  }

  // A row seen in the backlog and again live opens one dialog; rows of another type or another
  // user open nothing; two live prompts open two dialogs, one after the other.
  void liveRowsOpenOneDialogEach() {
    const QString backlog = nextId();
    const Json row = promptRow(backlog, studentA, "من قبل", "2025-03-07T10:00:00Z");
    db().insert("notifications", row);
    signInAs("student-a");
    QTRY_COMPARE(promptText(), QString("من قبل"));
    waitSubscribed(studentA);
    server().broadcastInsert("notifications", row);

    Json other = promptRow(nextId(), studentA, "إعلان", "2025-03-07T11:00:00Z");
    other["type"] = "announcement";
    const QString first = nextId(), second = nextId();
    const Json rows[] = {other, promptRow(nextId(), studentB, "لغيره", "2025-03-07T11:00:00Z"),
                         promptRow(first, studentA, "الأول", "2025-03-07T11:01:00Z"),
                         promptRow(second, studentA, "الثاني", "2025-03-07T11:02:00Z")};
    // The platform's procedures write these rows (a student may not), and the feed sends them on.
    for (const Json& r : rows) db().insert("notifications", r);
    QTRY_COMPARE(listener()->queuedCount(), 2);
    QCOMPARE(prompts().size(), 1);

    answer("attendancePromptCancel");
    QTRY_COMPARE(promptText(), QString("الأول"));
    answer("attendancePromptCancel");
    QTRY_COMPARE(promptText(), QString("الثاني"));
    answer("attendancePromptCancel");
    QTRY_VERIFY(isRead(second));
    QVERIFY(prompts().isEmpty());
    QCOMPARE(listener()->queuedCount(), 0);
    QVERIFY(isRead(backlog) && isRead(first));
    QCOMPARE(s->backend().requestsTo(QStringLiteral("/rest/v1/notifications"), QStringLiteral("PATCH")).size(), 3);
  }

  // The dialog's text: the body or its stand-in, and the expiry in local time when there is one.
  void dialogText_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expiresAt");  // empty: no expires_at
    QTest::addColumn<QString>("text");
    QTest::addRow("body, no expiry") << "احضر الآن"
                                     << ""
                                     << "احضر الآن";
    QTest::addRow("no body") << QString() << ""
                             << "يرجى تأكيد حضورك في الحصة.";
    QTest::addRow("expiry in winter, microseconds") << "احضر الآن"
                                                    << "2099-03-07T10:05:00.123456Z"
                                                    << "احضر الآن\n\nينتهي الطلب: 2099-03-07 12:05:00.123456";
    QTest::addRow("expiry with an offset") << QString() << "2099-07-01 08:00:00+03"
                                           << "يرجى تأكيد حضورك في الحصة.\n\nينتهي الطلب: 2099-07-01 08:00:00.000";
    QTest::addRow("unreadable expiry") << "احضر"
                                       << "soon"
                                       << "احضر";
  }
  void dialogText() {
    QFETCH(QString, body);
    QFETCH(QString, expiresAt);
    QFETCH(QString, text);
    const QString id = nextId();
    db().insert("notifications", promptRow(id, studentA, body, "2025-03-07T10:00:00Z",
                                           expiresAt.isEmpty() ? Json() : Json(tx::toStd(expiresAt))));
    signInAs("student-a");
    QTRY_VERIFY(prompt());
    QCOMPARE(promptText(), text);
    answer("attendancePromptCancel");
    QTRY_VERIFY(isRead(id));
  }

  // A request past its expiry, waiting behind an open dialog, is marked read without a dialog of
  // its own and the next one follows; when that marking fails the next one follows all the same.
  void expiredPromptIsMarkedRead_data() {
    QTest::addColumn<bool>("markingFails");
    QTest::addRow("marked") << false;
    QTest::addRow("marking refused") << true;
  }
  void expiredPromptIsMarkedRead() {
    QFETCH(bool, markingFails);
    const QString open = nextId(), expired = nextId(), valid = nextId();
    db().insert("notifications", promptRow(open, studentA, "مفتوح", "2025-03-07T12:00:00Z"));
    db().insert("notifications", promptRow(expired, studentA, "انتهى", "2025-03-07T11:00:00Z", "2020-01-01T00:00:00Z"));
    db().insert("notifications", promptRow(valid, studentA, "صالح", "2025-03-07T10:00:00Z"));
    if (markingFails) {
      db().setPolicy(
          QStringLiteral("notifications"), [expired](const Json& row, const lb::Caller&, const QString& action) {
            return !(action == QLatin1String("update") && tx::textOf(row, "id") == expired && row["is_read"] == true);
          });
    }
    signInAs("student-a");
    QTRY_COMPARE(promptText(), QString("مفتوح"));
    QCOMPARE(listener()->queuedCount(), 2);
    answer("attendancePromptCancel");
    QTRY_COMPARE(promptText(), QString("صالح"));  // the expired one opened nothing
    const auto patches = s->backend().requestsTo(QStringLiteral("/rest/v1/notifications"), QStringLiteral("PATCH"));
    QCOMPARE(patches.size(), 2);
    QCOMPARE(patches[0].queryValue("id"), QStringLiteral("eq.") + open);
    QCOMPARE(patches[1].queryValue("id"), QStringLiteral("eq.") + expired);
    QCOMPARE(isRead(expired), !markingFails);
    answer("attendancePromptCancel");
    QTRY_VERIFY(isRead(valid));
    QVERIFY(confirmedRequests().isEmpty());
  }

  // Each answer: its procedure call, its message, and the notification marked read.
  void answers_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("reply");  // the procedure's answer; empty for a failure
    QTest::addColumn<bool>("confirms");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("read");
    QTest::addRow("confirm, new") << "attendancePromptConfirm"
                                  << R"({"already_registered":false,"session_id":"ss1"})" << true
                                  << "تم تأكيد حضورك بنجاح." << true;
    QTest::addRow("confirm, already") << "attendancePromptConfirm"
                                      << R"({"already_registered":true})" << true << "حضورك مسجل مسبقًا." << true;
    QTest::addRow("confirm, flag not a boolean")
        << "attendancePromptConfirm"
        << R"({"already_registered":"true"})" << true << "تم تأكيد حضورك بنجاح." << true;
    QTest::addRow("cancel") << "attendancePromptCancel"
                            << R"({"already_registered":true})" << false << "" << true;
    QTest::addRow("confirm fails") << "attendancePromptConfirm"
                                   << "" << true << "تعذر تأكيد الحضور: تعذر إتمام العملية. يرجى المحاولة مرة أخرى."
                                   << false;
  }
  void answers() {
    QFETCH(QString, button);
    QFETCH(QString, reply);
    QFETCH(bool, confirms);
    QFETCH(QString, message);
    QFETCH(bool, read);
    confirmReply = reply.isEmpty() ? Json() : tx::parseJson(reply.toUtf8());
    tx::SnackBar::clearHistory();
    const QString id = nextId();
    db().insert("notifications", promptRow(id, studentA, "احضر", "2025-03-07T10:00:00Z"));
    signInAs("student-a");
    QTRY_VERIFY(prompt());
    answer(button.toLatin1().constData());
    if (!message.isEmpty()) QTRY_COMPARE(tx::SnackBar::history(), QStringList{message});
    QTRY_COMPARE(s->backend().requestsTo(QStringLiteral("/rest/v1/notifications"), QStringLiteral("PATCH")).size(),
                 read ? 1 : 0);
    QCOMPARE(isRead(id), read);
    QCOMPARE(confirmedRequests(), confirms ? QStringList{QStringLiteral("rq-") + id} : QStringList());
    if (message.isEmpty()) QVERIFY(tx::SnackBar::history().isEmpty());
    QVERIFY(prompts().isEmpty());
  }

  // The prompt opens over whatever the student was typing: an Enter or a Space meant for the page
  // answers nothing; Tab reaches "إلغاء", then "تأكيد الحضور", which Enter presses.
  void strayKeysAnswerNothing() {
    const QString id = nextId();
    db().insert("notifications", promptRow(id, studentA, "احضر", "2025-03-07T10:00:00Z"));
    signInAs("student-a");
    QTRY_VERIFY(prompt());
    QDialog* d = prompt();
    QTRY_VERIFY(QApplication::focusWidget());
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
      QTest::keyClick(QApplication::focusWidget(), key);
    QCoreApplication::processEvents();
    QCOMPARE(prompt(), d);
    QVERIFY(!isRead(id));
    QVERIFY(confirmedRequests().isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("attendancePromptCancel"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("attendancePromptConfirm"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(confirmedRequests(), QStringList{QStringLiteral("rq-") + id});
    QTRY_VERIFY(prompts().isEmpty());
  }

  // A request whose confirmation failed is shown again the next time the backlog is read.
  void failedConfirmationComesBack() {
    confirmReply = Json();
    const QString id = nextId();
    db().insert("notifications", promptRow(id, studentA, "احضر", "2025-03-07T10:00:00Z"));
    signInAs("student-a");
    QTRY_VERIFY(prompt());
    answer("attendancePromptConfirm");
    QTRY_VERIFY(tx::SnackBar::currentText(s->app.get()).startsWith(QStringLiteral("تعذر تأكيد الحضور: ")));
    QVERIFY(prompts().isEmpty());
    confirmReply = Json{{"already_registered", true}};
    signOut();
    signInAs("student-a");
    QTRY_COMPARE(promptText(), QString("احضر"));
    answer("attendancePromptConfirm");
    QTRY_VERIFY(isRead(id));
    QCOMPARE(confirmedRequests(), (QStringList{QStringLiteral("rq-") + id, QStringLiteral("rq-") + id}));
  }

  // Another student signing in takes the channel over and drops the first student's open dialog
  // and queue, leaving their requests unread; a sign-out removes the channel.
  void userSwitchDropsThePreviousQueue() {
    const QString a1 = nextId(), a2 = nextId(), b1 = nextId();
    db().insert("notifications", promptRow(a1, studentA, "أ-١", "2025-03-07T11:00:00Z"));
    db().insert("notifications", promptRow(a2, studentA, "أ-٢", "2025-03-07T10:00:00Z"));
    db().insert("notifications", promptRow(b1, studentB, "ب-١", "2025-03-07T09:00:00Z"));
    signInAs("student-a");
    QTRY_COMPARE(promptText(), QString("أ-١"));
    QCOMPARE(listener()->queuedCount(), 1);
    waitSubscribed(studentA);

    signInAs("student-b");
    QTRY_COMPARE(promptText(), QString("ب-١"));
    QCOMPARE(listener()->queuedCount(), 0);
    QCOMPARE(listener()->attachedUser(), studentB);
    QTRY_COMPARE(server().memberCount(channelOf(studentA)), 0);
    waitSubscribed(studentB);
    QVERIFY(!isRead(a1) && !isRead(a2));
    // A row for the first student now reaches no channel of theirs.
    db().insert("notifications", promptRow(nextId(), studentA, "أ-٣", "2025-03-07T12:00:00Z"));
    answer("attendancePromptCancel");
    const QString b2 = nextId();
    db().insert("notifications", promptRow(b2, studentB, "ب-٢", "2025-03-07T12:01:00Z"));
    QTRY_COMPARE(promptText(), QString("ب-٢"));
    answer("attendancePromptCancel");
    QTRY_VERIFY(isRead(b2));
    QVERIFY(confirmedRequests().isEmpty());
    QVERIFY(!isRead(a1) && !isRead(a2));

    signOut();
    QTRY_COMPARE(server().memberCount(channelOf(studentB)), 0);
    QTRY_VERIFY(s->fx.client->realtime().channels().isEmpty());
    QCOMPARE(listener()->attachedUser(), QString());
    // Each student's prompt channel was left once (the homes' unread-count channels come and go
    // with them and are not the listener's).
    const auto promptLeaves = [this] {
      int n = 0;
      for (const Json& m : server().received("phx_leave"))
        if (tx::textOf(m, "topic").startsWith(QLatin1String("realtime:attendance-prompts-"))) ++n;
      return n;
    };
    QCOMPARE(promptLeaves(), 2);
    QVERIFY(prompts().isEmpty());

    // The first student's requests come back for them.
    signInAs("student-a");
    QTRY_COMPARE(promptText(), QString("أ-٣"));
    answer("attendancePromptCancel");
    QTRY_COMPARE(promptText(), QString("أ-١"));
    answer("attendancePromptCancel");
    QTRY_COMPARE(promptText(), QString("أ-٢"));
    answer("attendancePromptCancel");
    QTRY_VERIFY(isRead(a2));
  }

  // Timestamps as the backend's clients read them; what cannot be read is no expiry.
  void timestamps_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("local");  // empty: none
    QTest::addRow("utc") << "2025-03-07T10:05:00Z"
                         << "2025-03-07 12:05:00.000";
    QTest::addRow("offset without colon") << "2025-07-01T08:00:00+0300"
                                          << "2025-07-01 08:00:00.000";
    QTest::addRow("negative offset") << "2025-03-07T10:05:00-01:30"
                                     << "2025-03-07 13:35:00.000";
    QTest::addRow("no zone is local") << "2025-03-07 10:05:00"
                                      << "2025-03-07 10:05:00.000";
    QTest::addRow("date only") << "2025-03-07"
                               << "2025-03-07 00:00:00.000";
    QTest::addRow("seven fraction digits") << "2025-03-07T10:05:00.1234567Z"
                                           << "2025-03-07 12:05:00.123456";
    QTest::addRow("microseconds only") << "2025-03-07T10:05:00.000001Z"
                                       << "2025-03-07 12:05:00.000001";
    QTest::addRow("month past its range") << "2025-13-01T00:00:00Z"
                                          << "2026-01-01 02:00:00.000";
    QTest::addRow("empty") << ""
                           << "";
    QTest::addRow("words") << "tomorrow"
                           << "";
    QTest::addRow("trailing space") << "2025-03-07T10:05:00Z "
                                    << "";
  }
  void timestamps() {
    QFETCH(QString, text);
    QFETCH(QString, local);
    const auto parsed = ValueText::microsOf(text);
    QCOMPARE(parsed ? ValueText::localMicrosText(*parsed) : QString(), local);
  }
};

QTEST_MAIN(TstAttendancePrompts)
#include "tst_attendance_prompts.moc"
