/*
 * Exercises what a student can do from the home: join and leave courses, share, search, follow the
 * tiles to other pages and sign out. A test usually signs in with the base rows, clicks a widget
 * found by name and then waits for the message, dialog, page or request that must follow. The
 * backend's tables and recorded requests show what was really sent, and the launcher of the host
 * catches links instead of opening them. The withdrawal procedure is registered anew before each
 * test and records its calls in a list of the class. Cards may be rebuilt by a reload, so buttons
 * are looked up again after one.
 */
#include "app/core/data/notification_repository.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/messaging/presentation/course_private_messaging_page.h"
#include "app/core/routing/app_router.h"
#include "app/features/students/presentation/student_course_page.h"
#include "app/features/assessments/presentation/student_exam_list_page.h"
#include "app/main/talvor_app.h"
#include "home_rows.h"
#include "tests/support/widget_finders.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QUrlQuery>

using home::availableCard;
using home::baseRows;
using home::child;
using home::childText;
using home::fresh;
using home::Json;
using home::lastSnack;
using home::letOpenedPagesLoad;
using home::myCard;
using home::openHome;
using home::PageHost;
using home::portalTile;
using home::prepare;
using home::signIn;
using home::tableReads;
using home::testNow;
using home::text;
using home::waitHomeSettled;

namespace {

using testing::openDialog;

// The colour family of the floating message shown over the home.
QString snackGround(QWidget* page) {
  // A message without a colour of its own gives no valid colour here and is reported as "theme".
  const QColor c = tx::SnackBar::currentBackground(page);
  if (!c.isValid()) return QStringLiteral("theme");
  const int hue = c.hslHue();
  if (hue >= 80 && hue <= 160) return QStringLiteral("green");
  if (hue >= 20 && hue <= 45) return QStringLiteral("orange");
  // Hue is a circle of 360 degrees and red lies across its zero point, so 350 and 5 both belong
  // here.
  if (hue <= 10 || hue >= 345) return QStringLiteral("red");
  // A hue outside the three families returns its colour code, so a failing comparison shows which
  // colour it was.
  return c.name();
}

// Full decoding turns the escapes back into blanks, line breaks and Arabic letters, so that the
// tests can compare with the plain message.
QString decodedText(const QUrl& link) {
  return QUrlQuery(link).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
}

}  // namespace

// Join and withdrawal requests, sharing, search and every way out of the student home.
class TstStudentHomeActions : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // The services keep this clock's address, so the host is dropped in cleanupTestCase while the
  // clock is still there.
  tx::ManualClock clock{testNow()};
  // The parameters of the withdrawal calls in the order they arrived; the procedure registered in
  // init() fills it.
  QList<Json> withdrawalCalls;

  // Looks the button up at every call, because a reload may replace the card. The result is null
  // while the card or its button is missing.
  QPushButton* joinButton(const QString& courseId) {
    return child<QPushButton>(availableCard(*host, courseId), "availableCourseJoinButton");
  }
  // Gives an empty name when there is no page, so a waiting comparison simply tries again.
  QString pageName() const { return host->page() ? host->page()->objectName() : QString(); }
  // Signs in with the base rows. A test that needs additional rows puts them in before calling
  // this, and one that needs different rows calls signIn itself.
  StudentDashboardPage* open() {
    signIn(*host);
    return openHome(*host);
  }

 private slots:
  void initTestCase() {
    host = std::make_unique<PageHost>();
    prepare(*host, clock);
    letOpenedPagesLoad(*host);
  }
  void cleanupTestCase() { host.reset(); }
  // Registers the procedure for each test anew, since one of them replaces it with a failing one.
  void init() {
    fresh(*host);
    withdrawalCalls.clear();
    // The procedure records the request as the backend does, so that the reload finds it pending.
    lb::LocalBackend& backend = host->backend;
    // The handler refers to this object and to the host's backend, both of which stay until the
    // run ends.
    backend.registerRpc(QStringLiteral("submit_course_withdrawal_request"),
                        [this, &backend](const Json& params, const lb::Caller& caller) {
                          withdrawalCalls << params;
                          // The creation time equals the test's clock, later than the requests in
                          // the base rows. For e2 it thus outranks the rejected w3, and the newest
                          // request decides what the card shows.
                          backend.db().insert(QStringLiteral("course_withdrawal_requests"),
                                              Json{{"id", "w-new"},
                                                   {"enrollment_id", params.value("p_enrollment_id", "")},
                                                   {"student_id", tx::toStd(caller.userId)},
                                                   {"status", "pending"},
                                                   {"created_at", "2026-01-10T12:00:00+00:00"}});
                          return lb::Reply::json(200, Json());
                        });
  }
  // The status of an earlier enrollment in c4 decides: with none or a cancelled one the request
  // goes out, with a pending or expired one it is refused with a reason.
  void joinRequest_data() {
    QTest::addColumn<QString>("existing");  // status of an earlier enrollment in c4; empty: none
    QTest::addColumn<QString>("snack");
    QTest::addColumn<bool>("sent");
    const QString ok = QStringLiteral("تم إرسال طلب الانضمام إلى \"Geometry\" بنجاح. بانتظار موافقة المعلم.");
    QTest::addRow("no enrollment") << "" << ok << true;
    QTest::addRow("cancelled") << "cancelled" << ok << true;
    // A course asked for already still offers the button; the repository refuses a second request.
    QTest::addRow("pending") << "pending"
                             << "لديك طلب انضمام قيد المراجعة لهذا المقرر." << false;
    QTest::addRow("expired") << "expired"
                             << "انتهى التسجيل السابق. يلزم معالجة حالة التسجيل المنتهي قبل إرسال طلب انضمام جديد، مع "
                                "الحفاظ على السجل المالي السابق."
                             << false;
  }
  void joinRequest() {
    QFETCH(QString, existing);
    QFETCH(QString, snack);
    QFETCH(bool, sent);
    // The earlier enrollment must be in the table before the home opens and before the button is
    // clicked.
    if (!existing.isEmpty())
      host->addRows(Json{{"enrollments", Json::array({Json{{"id", "e9"},
                                                           {"course_id", "c4"},
                                                           {"student_id", "u-stu"},
                                                           {"status", tx::toStd(existing)},
                                                           {"fee", 0},
                                                           {"paid", 0},
                                                           {"created_at", "2025-07-01T10:00:00+00:00"}}})}});
    // A second course open to a request.
    host->addRows(Json{{"courses", Json::array({Json{{"id", "c5"},
                                                     {"title", "Physics"},
                                                     {"teacher_id", "t1"},
                                                     {"price", 50},
                                                     {"currency", "ILS"},
                                                     {"is_published", true}}})}});
    QVERIFY(open());
    // Counted once the home has settled, so the differences below belong to the click alone.
    const int loadsBefore = testing::requestCount(host->backend, "/rest/v1/enrollments", "GET");
    joinButton("c4")->click();
    // Every join button of the section shows that a request is on its way.
    for (const char* id : {"c4", "c5"}) {
      // Just c4 was clicked, yet c5 must change as well: while one request is under way, no second
      // one can be started.
      QCOMPARE(joinButton(id)->text(), QString("جاري إرسال الطلب..."));
      QVERIFY(!joinButton(id)->isEnabled());
    }
    QTRY_COMPARE(lastSnack(), snack);
    // A refusal is a hint to the student and appears in orange; red is kept for failures.
    QCOMPARE(snackGround(host->page()), sent ? QString("green") : QString("orange"));
    // The null check comes first because a reload may take the card away for a moment.
    QTRY_VERIFY(joinButton("c5") && joinButton("c5")->isEnabled());
    QCOMPARE(joinButton("c5")->text(), QString("الانضمام إلى المقرر"));
    // Sent or refused, the course keeps offering the request.
    QTRY_VERIFY(joinButton("c4") && joinButton("c4")->isEnabled());
    QCOMPARE(joinButton("c4")->text(), QString("الانضمام إلى المقرر"));
    const auto inserted = host->backend.requestsTo("/rest/v1/enrollments", "POST");
    // A cancelled enrollment is not revived: the request adds a new row, so one POST is expected
    // there too.
    QCOMPARE(inserted.size(), sent ? 1 : 0);
    if (sent) {
      const Json row = inserted.first().json();
      QCOMPARE(tx::textOf(row, "status"), QString("pending"));
      QCOMPARE(tx::textOf(row, "fee"), QString("0.0"));  // no price: fee 0
      // A sent request reloads the whole home (two enrollment reads: the request's check, the reload).
      QTRY_VERIFY(testing::requestCount(host->backend, "/rest/v1/enrollments", "GET") >= loadsBefore + 2);
    } else {
      // A refusal costs one read, the check for an earlier enrollment, and does not reload the
      // home.
      QCOMPARE(testing::requestCount(host->backend, "/rest/v1/enrollments", "GET"), loadsBefore + 1);
    }
  }

  // Goes through three rounds: a cancelled dialog, a confirmed request for e2 and a request for e3
  // that the backend refuses.
  void withdrawalRequest() {
    QVERIFY(open());
    // Looked up at each use, since the reload after a sent request may replace the card.
    auto button = [&] { return child<QPushButton>(myCard(*host, "e2"), "withdrawButton"); };

    // Cancelling sends nothing.
    button()->click();
    QTRY_VERIFY(openDialog("withdrawalDialog"));
    // The dialog takes its direction from the application, as every window does.
    QCOMPARE(openDialog("withdrawalDialog")->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(
        openDialog("withdrawalDialog")->findChild<QLabel*>("withdrawalDialogText")->text(),
        QString("هل تريد إرسال طلب انسحاب من \"Biology\"؟ سيبقى تسجيلك فعالًا حتى يراجع المعلم الطلب ويوافق عليه."));
    openDialog("withdrawalDialog")->findChild<QPushButton*>("withdrawalCancelButton")->click();
    QTRY_VERIFY(!openDialog("withdrawalDialog"));
    // Gives a request sent by mistake time to arrive before the list is checked for being empty.
    QTest::qWait(30);
    QVERIFY(withdrawalCalls.isEmpty());
    QCOMPARE(button()->text(), QString("طلب الانسحاب من المقرر"));

    button()->click();
    QTRY_VERIFY(openDialog("withdrawalDialog"));
    openDialog("withdrawalDialog")->findChild<QPushButton*>("withdrawalConfirmButton")->click();
    // The card's button shows the request on its way, in place.
    QTRY_COMPARE(button()->text(), QString("جارٍ إرسال الطلب..."));
    QVERIFY(!button()->isEnabled());
    QTRY_COMPARE(withdrawalCalls.size(), 1);
    // The dialog was confirmed without a note, and the parameter is then sent as null rather than
    // left out.
    QCOMPARE(tx::dumpJson(withdrawalCalls.first()), QByteArray(R"({"p_enrollment_id":"e2","p_student_note":null})"));
    QTRY_COMPARE(lastSnack(), QString("تم إرسال طلب الانسحاب إلى المعلم بنجاح."));
    QCOMPARE(snackGround(host->page()), QString("green"));
    // After the reload the card shows the request under review.
    QTRY_VERIFY(button() && button()->text() == QString("طلب الانسحاب قيد المراجعة"));
    // The recorded request is pending, so a second one for the same enrollment cannot be started.
    QVERIFY(!button()->isEnabled());

    // A failing procedure: the red message, and the button offers a new request again.
    host->backend.registerRpc("submit_course_withdrawal_request", [](const Json&, const lb::Caller&) {
      // Takes the place of the recording procedure for the rest of this test; init() restores that
      // one.
      return lb::postgrestError(400, "P0001", "refused");
    });
    // e3 has no withdrawal request in the base rows, so its button is free to start one.
    child<QPushButton>(myCard(*host, "e3"), "withdrawButton")->click();
    QTRY_VERIFY(openDialog("withdrawalDialog"));
    openDialog("withdrawalDialog")->findChild<QPushButton*>("withdrawalConfirmButton")->click();
    // Compares just the fixed beginning, because the rest of the message depends on the error.
    QTRY_VERIFY(lastSnack().startsWith(QString("تعذر إرسال الطلب: ")));
    QCOMPARE(snackGround(host->page()), QString("red"));
    QTRY_COMPARE(childText(myCard(*host, "e3"), "withdrawButton"), QString("طلب الانسحاب من المقرر"));
  }

  // Two kinds of card share through different buttons, and the message must leave out what is
  // unknown.
  void share_data() {
    QTest::addColumn<bool>("fromAvailable");
    QTest::addColumn<QString>("message");
    QTest::addRow("available course with its code")
        << true
        << "📚 أنصحك بالاطلاع على هذا المقرر في منصة Talvorix\n\nاسم المقرر: Geometry\nالمعلم: Ahmed Saleh\nالصف: 9\n"
           "كود الانضمام: GEO777\n\nيمكنك البحث عن المقرر داخل منصة Talvorix.\n";
    // c2 has no join code and its teacher no public profile, so both lines are dropped as a whole
    // instead of appearing with empty values.
    QTest::addRow("own course, no code, no teacher")
        << false
        << "📚 أنصحك بالاطلاع على هذا المقرر في منصة Talvorix\n\nاسم المقرر: Biology\nالصف: 11\n\n"
           "يمكنك البحث عن المقرر داخل منصة Talvorix.\n";
  }
  // Clicks the share button of a card and takes the resulting link apart twice: decoded for the
  // wording, encoded for the exact escapes.
  void share() {
    QFETCH(bool, fromAvailable);
    QFETCH(QString, message);
    QVERIFY(open());
    auto* button = fromAvailable ? child<QAbstractButton>(availableCard(*host, "c4"), "availableCourseShareButton")
                                 : child<QAbstractButton>(myCard(*host, "e2"), "courseShareButton");
    button->click();
    // The link goes to the launcher the page was handed.
    QTRY_COMPARE(host->launcher->launched.size(), 1);
    const QUrl link = host->launcher->launched.first();
    QCOMPARE(decodedText(link), message);
    const QByteArray encoded = link.toEncoded();
    // The host is the build's setting; the path and the query key are fixed.
    QVERIFY(encoded.startsWith("https://" + StudentDashboardPage::shareHost().toUtf8() + "/?text=%F0%9F%93%9A%20"));
    // The message ends with a line break, which must not be lost at the end of the link.
    QVERIFY(encoded.endsWith("%0A"));
    // When the link opens, the home stays silent.
    QVERIFY(lastSnack().isEmpty());
  }

  // A launcher that answers no and one that fails are two different outcomes with a message each.
  // The switches are set back by the setup of the next test.
  void shareFailures() {
    QVERIFY(open());
    host->launcher->answer = false;
    child<QAbstractButton>(myCard(*host, "e1"), "courseShareButton")->click();
    QTRY_COMPARE(lastSnack(), QString("تعذر فتح واتساب للمشاركة."));
    // The answer is still no from the step before, so the new message shows that the failure takes
    // precedence.
    host->launcher->fail = true;
    child<QAbstractButton>(myCard(*host, "e1"), "courseShareButton")->click();
    QTRY_COMPARE(lastSnack(), QString("حدث خطأ أثناء مشاركة المقرر."));
  }

  // Calls the static helpers directly with values the base rows do not contain.
  void shareEncoding() {
    Json course = {{"title", nullptr}, {"grade", "  "}};
    const QString message =
        StudentDashboardPage::shareMessage(CourseRow(course, CourseJoined{.teacherName = " A (b) "}));
    // A null title is replaced by a general name, while the blank grade below drops its line.
    QVERIFY(message.contains("اسم المقرر: مقرر تعليمي\n"));
    QVERIFY(!message.contains("الصف"));
    const QByteArray encoded = StudentDashboardPage::shareLink("a b\n-_.!~*'()é").toEncoded();
    // The blank becomes %20 and not a plus sign, the line break %0A, and the é its two UTF-8 bytes
    // %C3%A9. The marks -_.!~*'() stay as they are.
    QCOMPARE(encoded, "https://" + StudentDashboardPage::shareHost().toUtf8() + "/?text=a%20b%0A-_.!~*'()%C3%A9");
  }

  // Walks one field through typing, a hit, no hit, clearing, and a failure with a retry.
  void search() {
    QVERIFY(open());
    auto* field = host->find<QLineEdit>("availableCoursesSearch");
    auto* action = host->find<QToolButton>("availableCoursesSearchAction");
    QCOMPARE(action->toolTip(), QString("بحث"));
    // The count before typing is the measure for the claim that keystrokes alone send nothing.
    const int before = testing::requestCount(host->backend, "/rest/v1/courses", "GET");
    QTest::keyClicks(field, "geo");
    // Typing swaps the trailing button and does not search.
    QCOMPARE(action->toolTip(), QString("مسح البحث"));
    QTest::qWait(30);
    QCOMPARE(testing::requestCount(host->backend, "/rest/v1/courses", "GET"), before);
    QTest::keyClick(field, Qt::Key_Return);
    // Part of a title in lower case is enough: "geo" finds Geometry and leaves one course of
    // three.
    QTRY_COMPARE(text(*host, "availableCoursesCount"), QString("1 مقرر"));
    QVERIFY(availableCard(*host, "c4"));

    field->setText("zzz");
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(host->find("availableCoursesEmpty")->isVisible());
    QCOMPARE(text(*host, "availableCoursesEmptyText"), QString("لا توجد مقررات مطابقة للبحث"));
    QCOMPARE(text(*host, "availableCoursesEmptyHint"), QString("جرّب كتابة جزء آخر من اسم المقرر."));

    action->click();  // clears and brings every course back
    // The button empties the field itself, and the full list returns without Return being pressed.
    QCOMPARE(field->text(), QString());
    QTRY_COMPARE(text(*host, "availableCoursesCount"), QString("3 مقرر"));

    // A failed search says so; the retry reloads every course whatever the field holds.
    host->backend.db().createTable("courses", {"id"}, Json::object(), {"id"});
    field->setText("geo");
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(text(*host, "availableCoursesErrorText"), QString("حدث خطأ أثناء البحث عن المقرر."));
    // Leaves just the retry's own request to be counted at the end.
    host->backend.clearRequests();
    host->find<QPushButton>("availableCoursesRetry")->click();
    // The table is still damaged, so the retry fails too. The text changes from that of a failed
    // search to that of a failed load, which shows that "geo" in the field was not searched for
    // again.
    QTRY_COMPARE(text(*host, "availableCoursesErrorText"), QString("تعذر تحميل المقررات المتاحة."));
    QCOMPARE(tableReads(host->backend, "courses").size(), 1);
  }

  // Pairs a tile's key with the page it must open. The arguments matter for the messaging page
  // alone, which is opened without a course and in student mode.
  void tiles_data() {
    QTest::addColumn<QString>("tile");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("assignments") << "assignments"
                                 << "StudentAssignmentsPage" << QStringList{};
    QTest::addRow("attendance") << "attendance"
                                << "StudentQrAttendancePage" << QStringList{};
    QTest::addRow("finance") << "finance"
                             << "StudentFinancialPage" << QStringList{};
    QTest::addRow("schedule") << "schedule"
                              << "StudentSchedulePage" << QStringList{};
    QTest::addRow("notes") << "notes"
                           << "UserNotesStickersPage" << QStringList{};
    QTest::addRow("private messages") << "privateMessages"
                                      << "CoursePrivateMessagingPage" << QStringList{"null", "null", "true"};
    QTest::addRow("notifications") << "notifications"
                                   << "StudentNotificationsPage" << QStringList{};
  }
  // Opens a tile's page, leaves it with Escape and checks what the home reads again on return: the
  // unread count after the notification centre, nothing after the others.
  void tiles() {
    QFETCH(QString, tile);
    QFETCH(QString, page);
    QFETCH(QStringList, arguments);
    auto* home = open();
    QVERIFY(home);
    QTest::mouseClick(portalTile(*host, tile), Qt::LeftButton);
    QTRY_COMPARE(pageName(), page);
    QCOMPARE(QString::fromLatin1(host->page()->metaObject()->className()), page);
    // Missing optional values are written as "null", so the three settings can be compared with
    // the row as plain strings.
    if (auto* messaging = qobject_cast<CoursePrivateMessagingPage*>(host->page()))
      QCOMPARE((QStringList{messaging->givenCourseId().value_or("null"), messaging->givenCourseTitle().value_or("null"),
                            messaging->isStudentMode() ? "true" : "false"}),
               arguments);
    QTest::qWait(100);  // the pushed page's own first load, so that only the home's reads count below
    // Pages built on this body may still be loading after the fixed wait, and a late read would be
    // taken for one of the home's.
    if (auto* body = host->page()->findChild<PageBody*>())
      QTRY_VERIFY(body->current()->objectName() != QLatin1String("loadingView"));
    const int counts = testing::requestCount(host->backend, "/rest/v1/notifications");
    const int loads = testing::requestCount(host->backend, "/rest/v1/enrollments");
    // The rows change while the centre covers the home, so the return has something new to count.
    if (tile == "notifications")
      host->backend.db().update(
          "notifications", [](const Json&) { return true; }, Json{{"is_read", true}});
    // The user leaves the page as on any platform page.
    QVERIFY(testing::leavePage(host->navigator, testing::Leave::Escape));
    QTRY_COMPARE(host->page(), static_cast<QWidget*>(home));
    if (tile == "notifications") {
      // Back from the notification centre: recounted.
      QTRY_VERIFY(!host->find("notificationsBadge")->isVisible());
      QCOMPARE(text(*host, "highlightNotificationsValue"), QString("0"));
      QCOMPARE(testing::requestCount(host->backend, "/rest/v1/notifications"), counts + 1);
    } else {
      QTest::qWait(30);
      QCOMPARE(testing::requestCount(host->backend, "/rest/v1/notifications"), counts);
    }
    // No tile makes the home reload its courses, not even the notification centre.
    QCOMPARE(testing::requestCount(host->backend, "/rest/v1/enrollments"), loads);
  }

  // The bell keeps to what the notification centre would count while the home stays open: a new
  // notification of the student raises it, one marked read through this client (as the attendance
  // prompt does over any page) lowers it; another user's notification leaves it alone.
  void bellFollowsTheUnreadNotifications() {
    // The home stays on top throughout, so the changes of the bell cannot come from returning to
    // it.
    auto* home = open();
    QVERIFY(home);
    QTRY_COMPARE(text(*host, "notificationsBadge"), QString("2"));
    QTRY_VERIFY(host->find("notificationsBadge")->isVisible());
    // The other user's notification goes in first. Had it been counted, the bell would end at 4
    // and not at the 3 expected below.
    host->backend.db().insert("notifications", Json{{"id", "n-other"}, {"user_id", "u-other"}, {"is_read", false}});
    host->backend.db().insert("notifications",
                              Json{{"id", "n-new"}, {"user_id", "u-stu"}, {"is_read", false}, {"title", "جديد"}});
    QTRY_COMPARE(text(*host, "notificationsBadge"), QString("3"));
    QCOMPARE(text(*host, "highlightNotificationsValue"), QString("3"));
    // n1 is one of the two unread base notifications, so the count falls from 3 to 2.
    testing::await(host->app().get<NotificationRepository>()->markAsRead(QStringLiteral("n1")));
    QTRY_COMPARE(text(*host, "notificationsBadge"), QString("2"));
    testing::await(host->app().get<NotificationRepository>()->markAllAsRead());
    QTRY_VERIFY(!host->find("notificationsBadge")->isVisible());
    QCOMPARE(text(*host, "highlightNotificationsValue"), QString("0"));
  }

  // Coming back from the page for join codes reloads the home, even though no course was joined
  // here.
  void joinByCodeReloads() {
    auto* home = open();
    QVERIFY(home);
    host->navigator.activateWindow();
    // Without an active window the focus checks below could not hold.
    QVERIFY(QTest::qWaitForWindowActive(&host->navigator));
    host->find<QPushButton>("joinByCodeButton")->setFocus(Qt::TabFocusReason);
    // The button is pressed from the keyboard, which also shows that it can be used without a
    // mouse.
    QTest::keyClick(host->find<QPushButton>("joinByCodeButton"), Qt::Key_Space);
    QTRY_COMPARE(pageName(), QString("StudentJoinCoursePage"));
    // The page is for its one field: the caret is in it, and what is typed at once goes there.
    QTRY_COMPARE(QApplication::focusWidget(), host->find("joinCodeField"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("tvx"));
    // The field turns what is typed into capitals.
    QCOMPARE(host->find<QLineEdit>("joinCodeField")->text(), QString("TVX"));
    // The filter on active enrollments marks the home's own load among the reads of that table.
    const auto courseReads = [this] { return tableReads(host->backend, "enrollments").filter("status=eq.active"); };
    const qsizetype loads = courseReads().size();
    // Connected before the page is closed, so that the reload started by the return is caught.
    QSignalSpy reloaded(home, SIGNAL(dashboardLoadFinished()));
    host->navigator.pop();
    QTRY_COMPARE(reloaded.count(), 1);
    QCOMPARE(courseReads().size(), loads + 1);
  }

  void coursePicker_data() {
    QTest::addColumn<bool>("forExams");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("arguments");
    // Published enrolled courses, newest enrollment first: c2 (Biology), then c1 (Algebra).
    QTest::addRow("exams") << true << "اختر مقرر الاختبارات"
                           << "StudentExamListPage" << QStringList{"c2", "Biology"};
    QTest::addRow("lessons") << false << "اختر مقرر الدروس"
                             << "StudentCoursePage" << QStringList{"c2"};
  }
  // Opens the same picker twice, once to cancel and once to choose, and checks which course
  // reaches the page that opens.
  void coursePicker() {
    QFETCH(bool, forExams);
    QFETCH(QString, title);
    QFETCH(QString, page);
    QFETCH(QStringList, arguments);
    QVERIFY(open());
    const QString tile = forExams ? "exams" : "lessons";

    // Cancelling opens nothing.
    QTest::mouseClick(portalTile(*host, tile), Qt::LeftButton);
    QTRY_VERIFY(openDialog("coursePickerDialog"));
    auto* dialog = openDialog("coursePickerDialog");
    QCOMPARE(dialog->findChild<QLabel*>("coursePickerTitle")->text(), title);
    auto* list = dialog->findChild<QListWidget*>("coursePickerList");
    QCOMPARE(list->count(), 2);  // the unpublished c3 is no candidate
    QCOMPARE(list->item(0)->text(), QString("Biology"));
    // The second entry is c1, and its data role carries that course's grade.
    QCOMPARE(list->item(1)->data(Qt::UserRole).toString(), QString("10"));
    dialog->findChild<QPushButton*>("coursePickerCancel")->click();
    QTRY_VERIFY(!openDialog("coursePickerDialog"));
    // Leaves time for a page to open by mistake before the home is confirmed as still on top.
    QTest::qWait(30);
    QCOMPARE(pageName(), QString("StudentDashboardPage"));

    QTest::mouseClick(portalTile(*host, tile), Qt::LeftButton);
    QTRY_VERIFY(openDialog("coursePickerDialog"));
    // The first dialog is gone, so the list has to be fetched from the new one.
    list = openDialog("coursePickerDialog")->findChild<QListWidget*>("coursePickerList");
    // The signal is emitted directly, which stands for a click on the first entry without needing
    // its position.
    emit list->itemClicked(list->item(0));
    QTRY_COMPARE(pageName(), page);
    // The exam list also receives the title, the course page just the id, so the page's type
    // decides what is compared.
    if (auto* course = qobject_cast<StudentCoursePage*>(host->page()))
      QCOMPARE(QStringList{course->courseId()}, arguments);
    else if (auto* exams = qobject_cast<StudentExamListPage*>(host->page()))
      QCOMPARE((QStringList{exams->courseId(), exams->courseTitle()}), arguments);
    else QFAIL(host->page()->metaObject()->className());
  }

  void pickerWithoutPublishedCourses() {
    Json rows = baseRows();
    // The enrollments stay active; what takes the courses out of the picker is their publication
    // alone.
    for (Json& course : rows["courses"]) course["is_published"] = false;
    signIn(*host, rows);
    QVERIFY(openHome(*host));
    for (const char* tile : {"exams", "lessons"}) {
      // Both tiles give the same message, so without clearing, the first one would satisfy the
      // check for the second.
      tx::SnackBar::clearHistory();
      QTest::mouseClick(portalTile(*host, tile), Qt::LeftButton);
      QTRY_COMPARE(lastSnack(), QString("لا توجد مقررات منشورة مسجل بها حاليًا."));
      QVERIFY(!openDialog("coursePickerDialog"));
    }
    // Unpublished cards do not open when tapped.
    host->find<QScrollArea>("dashboardScroll")->ensureWidgetVisible(host->find("myCoursesSection"), 0, 0);
    QTRY_VERIFY(myCard(*host, "e1"));
    QTest::mouseClick(myCard(*host, "e1"), Qt::LeftButton);
    // A page opened by mistake would have appeared by the end of this wait.
    QTest::qWait(50);
    QCOMPARE(pageName(), QString("StudentDashboardPage"));
  }

  // The course opens from the student's own card and from the same course's card in the available
  // list.
  void courseCardsOpenTheirCourse() {
    QVERIFY(open());
    QTest::mouseClick(myCard(*host, "e1"), Qt::LeftButton);
    QTRY_COMPARE(pageName(), QString("StudentCoursePage"));
    QCOMPARE(qobject_cast<StudentCoursePage*>(host->page())->courseId(), QString("c1"));
    // The location proves that the card went through the route table by path instead of pushing a
    // page directly.
    QCOMPARE(host->navigator.currentLocation(), QString("/student/course/c1"));
    host->navigator.pop();
    QTRY_COMPARE(pageName(), QString("StudentDashboardPage"));
    // The student is already enrolled in c1, so its available card has a button to open it where
    // others offer to join.
    child<QPushButton>(availableCard(*host, "c1"), "availableCourseOpenButton")->click();
    QTRY_COMPARE(pageName(), QString("StudentCoursePage"));
  }

  void leavesWhenLaidOverAnotherPage_data() {
    QTest::addColumn<int>("how");
    QTest::addRow("back button") << int(testing::Leave::BackButton);
    QTest::addRow("escape") << int(testing::Leave::Escape);
  }
  // A home opened over another page (as the router does for a course path without an id) can be left.
  void leavesWhenLaidOverAnotherPage() {
    // The way of leaving travels through the table as an int and is cast back where it is used.
    QFETCH(int, how);
    signIn(*host);
    // Stands for the page underneath; at the end the navigator must show this very widget again.
    auto* below = new QWidget;
    host->show(below);
    auto* home = new StudentDashboardPage(host->app());
    host->push(home);
    QVERIFY(waitHomeSettled(home));
    // With a page underneath, the home shows its back button.
    QTRY_VERIFY(home->findChild<QToolButton*>("backButton")->isVisible());
    QVERIFY(testing::leavePage(host->navigator, testing::Leave(how)));
    QTRY_COMPARE(host->page(), below);
  }

  // Runs the whole application window instead of the host's navigator, because signing out has to
  // lead through the router to the login page.
  void signOut() {
    signIn(*host);
    // Shares the host's services, and with them the client that signIn has just signed in.
    TalvorApp app(host->services);
    app.resize(1280, 800);
    app.show();
    QSignalSpy navigated(&appRouter(), &tx::Router::navigationFinished);
    appRouter().go(QStringLiteral("/student"));
    // A finished navigation may be followed by another one, so the test also waits until the
    // router is at rest.
    QTRY_VERIFY(navigated.count() > 0 && !appRouter().isNavigating());
    auto* home = qobject_cast<StudentDashboardPage*>(app.navigator()->currentPage());
    QVERIFY(home);
    QVERIFY(waitHomeSettled(home));
    home->findChild<QToolButton*>("signOutButton")->click();
    QTRY_COMPARE(app.navigator()->currentPage()->objectName(), QString("LoginPage"));
    // Reaching the login page is not enough: the session itself must be gone.
    QVERIFY(!host->client->auth().currentSession());
  }
};

// The moc output included next needs the complete class above it.
QTEST_MAIN(TstStudentHomeActions)
#include "tst_student_home_actions.moc"
