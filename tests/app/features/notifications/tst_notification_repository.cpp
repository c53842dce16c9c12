/*
 * Runs the notification repository against the fixture's backend and judges it by three things:
 * the values it returns, the exact requests it sends, and the rows left in the table. Each test
 * builds its own fixture, signs in where the case needs a user, and then creates the repository on
 * the fixture's client, so no test sees another's writes. The expected ids and counts all follow
 * from the four seeded rows, and changing a row there means revisiting them.
 */
#include "app/core/data/notification_repository.h"
#include "tests/support/app_fixture.h"
#include "tests/support/request_text.h"

#include <QTest>
#include <functional>

using tx::Json;
using tx::JsonList;
using namespace testing;

namespace {

const QString kMe = QStringLiteral("u-me");
const QString kOther = QStringLiteral("u-other");

// Three notifications of the signed-in user (one read) and one of another user.
struct NotificationRepositoryFixture : AppFixture {
  // The dates do not follow the ids: newest first, the user's rows are n2 (3 May), n3 (2 May), n1
  // (1 May), so an answer in insertion order fails. The other user's n4 is both unread and the
  // newest of all, so a missing user filter shows in the list as well as in the count.
  NotificationRepositoryFixture() {
    addRows(R"json({"notifications": [
      {"id": "n1", "user_id": "u-me", "title": "t1", "body": "b1", "type": "announcement", "data": {"course_id": "c1"},
       "is_read": false, "created_at": "2024-05-01T10:00:00+00:00"},
      {"id": "n2", "user_id": "u-me", "title": "t2", "body": "b2", "type": "attendance_request", "data": {},
       "is_read": true, "created_at": "2024-05-03T10:00:00+00:00"},
      {"id": "n3", "user_id": "u-me", "title": "t3", "body": "b3", "type": "exam", "data": null,
       "is_read": false, "created_at": "2024-05-02T10:00:00+00:00"},
      {"id": "n4", "user_id": "u-other", "title": "t4", "body": "b4", "type": "exam", "data": null,
       "is_read": false, "created_at": "2024-05-04T10:00:00+00:00"}
    ]})json");
  }
  // Reads the table directly, past the repository and its user filter, so other users' rows are
  // included. The ids come in table order, which the expected lists rely on.
  QStringList unreadIds() {
    QStringList out;
    for (const auto& row : backend.db().rows("notifications"))
      if (row["is_read"] == false) out << tx::textOf(row, "id");
    return out;
  }
};

}  // namespace

class TstNotificationRepository : public QObject {
  Q_OBJECT
 private slots:
  void readsSendTheirQueries() {
    NotificationRepositoryFixture fx;
    fx.signInAs(Role::Student, kMe);
    NotificationRepository repo(*fx.client);

    const JsonList rows = testing::await(repo.getMyNotifications()).replyRows();
    QCOMPARE(idsOf(rows), (QStringList{"n2", "n3", "n1"}));
    // Comparing the dumped text fixes the order of the keys as well as the values; it is the order
    // of the select list below.
    QCOMPARE(tx::dumpJson(rows.last()),
             QByteArray(R"({"id":"n1","user_id":"u-me","title":"t1","body":"b1","type":"announcement",)"
                        R"("data":{"course_id":"c1"},"is_read":false,"created_at":"2024-05-01T10:00:00+00:00"})"));
    auto requests = dataRequests(fx.backend);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QStringLiteral("GET"));
    QCOMPARE(requests[0].path, QStringLiteral("/rest/v1/notifications"));
    QCOMPARE(queryOf(requests[0]), (QStringList{"select=id,user_id,title,body,type,data,is_read,created_at",
                                                "user_id=eq.u-me", "order=created_at.desc.nullslast"}));

    // Without this the list's own GET would still be counted below.
    fx.backend.clearRequests();
    // n1 and n3 count; n2 is read and n4 belongs to the other user.
    QCOMPARE(testing::await(repo.getUnreadCount()), 2);
    requests = dataRequests(fx.backend);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(queryOf(requests[0]), (QStringList{"select=id", "user_id=eq.u-me", "is_read=eq.false"}));
  }

  void writesSetTheReadFlagOfTheUsersRowsOnly() {
    NotificationRepositoryFixture fx;
    fx.signInAs(Role::Student, kMe);
    NotificationRepository repo(*fx.client);

    testing::await(repo.markAsRead("n1"));
    auto requests = dataRequests(fx.backend);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QStringLiteral("PATCH"));
    // The user filter beside the id is what turns the later call for n4 into a write that matches
    // no row.
    QCOMPARE(queryOf(requests[0]), (QStringList{"id=eq.n1", "user_id=eq.u-me"}));
    QCOMPARE(requests[0].body, QByteArray(R"({"is_read":true})"));
    QCOMPARE(fx.unreadIds(), (QStringList{"n3", "n4"}));

    // Already read, or another user's: no failure and no change.
    testing::await(repo.markAsRead("n2"));
    testing::await(repo.markAsRead("n4"));
    QCOMPARE(fx.unreadIds(), (QStringList{"n3", "n4"}));

    fx.backend.clearRequests();
    testing::await(repo.markAllAsRead());
    requests = dataRequests(fx.backend);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QStringLiteral("PATCH"));
    // Only unread rows are addressed, so n2, already read, is not written again.
    QCOMPARE(queryOf(requests[0]), (QStringList{"user_id=eq.u-me", "is_read=eq.false"}));
    QCOMPARE(requests[0].body, QByteArray(R"({"is_read":true})"));
    QCOMPARE(fx.unreadIds(), (QStringList{"n4"}));
    // n4 is still unread in the table, yet the count is of the signed-in user's rows only.
    QCOMPARE(testing::await(repo.getUnreadCount()), 0);
  }

  void userWithoutNotifications() {
    NotificationRepositoryFixture fx;
    fx.signInAs(Role::Student, "u-new");
    NotificationRepository repo(*fx.client);
    QVERIFY(testing::await(repo.getMyNotifications()).isEmpty());
    QCOMPARE(testing::await(repo.getUnreadCount()), 0);
  }

  // Without a user the count falls back to 0, while the list and both writes fail with a message
  // of their own. All of this is decided before the network: no request is recorded and the three
  // unread rows stay unread.
  void signedOut() {
    NotificationRepositoryFixture fx;
    NotificationRepository repo(*fx.client);
    QCOMPARE(testing::await(repo.getUnreadCount()), 0);
    QCOMPARE(outcomeOf(repo.getMyNotifications()), operationFailure("يجب تسجيل الدخول لعرض الإشعارات."));
    QCOMPARE(outcomeOf(repo.markAsRead("n1")), operationFailure("يجب تسجيل الدخول أولاً."));
    QCOMPARE(outcomeOf(repo.markAllAsRead()), operationFailure("يجب تسجيل الدخول أولاً."));
    QVERIFY(fx.backend.requests().isEmpty());
    QCOMPARE(fx.unreadIds(), (QStringList{"n1", "n3", "n4"}));
  }

  void backendFailuresPassUnchanged() {
    NotificationRepositoryFixture fx;
    fx.signInAs(Role::Student, kMe);
    // The tables go only after the sign-in, so the calls below get past the signed-in check and
    // fail at the backend.
    fx.backend.db().dropAll();
    NotificationRepository repo(*fx.client);
    // Only the start of the outcome is compared: the kind of exception must come through as it is,
    // not turned into the repository's own operation failure.
    QVERIFY(outcomeOf(repo.getUnreadCount()).startsWith("PostgrestException|"));
    QVERIFY(outcomeOf(repo.markAllAsRead()).startsWith("PostgrestException|"));
  }
};

QTEST_MAIN(TstNotificationRepository)
#include "tst_notification_repository.moc"
