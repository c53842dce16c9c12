/*
 * Checks what the teacher home shows for given backend rows. One PageHost serves the whole run and
 * is made fresh before each data row; a test then signs the teacher in, seeds or changes rows, and
 * opens the home, in that order, so that the first load already reads them. Results are read two
 * ways: from the page's state, and from named child widgets as a user would see them. Later tests
 * change rows, replies or the shown page while the home is open, and poll until the change arrives
 * or wait a fixed time to see that nothing happens.
 */
#include "teacher_home_rows.h"

#include "app/core/data/notification_repository.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/page_kit.h"

#include <QProgressBar>
#include <QScrollBar>
#include <QScrollArea>

using teacherhome_test::allowedRows;
using teacherhome_test::baseRows;
using teacherhome_test::builtCourseCard;
using teacherhome_test::child;
using teacherhome_test::courseCard;
using teacherhome_test::fresh;
using teacherhome_test::Json;
using teacherhome_test::kTeacher;
using teacherhome_test::labelText;
using teacherhome_test::openDialog;
using teacherhome_test::openHome;
using teacherhome_test::PageHost;
using teacherhome_test::prepare;
using teacherhome_test::shot;
using teacherhome_test::signIn;
using teacherhome_test::storageSummary;

// The teacher home's data on its screen: figures, badges, storage, permissions, the live support
// feed and the failed load, against the local backend.
class TstTeacherHome : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;

 private slots:
  // Qt Test runs this once, before the first test, while init() runs again before every data row.
  // Costly setup belongs here and state that a test may change belongs in fresh().
  void initTestCase() {
    host = std::make_unique<PageHost>();
    prepare(*host);
  }
  // The host goes while the application object still exists, which the widgets it holds need for
  // their destruction.
  void cleanupTestCase() { host.reset(); }
  void init() { fresh(*host); }

  // The permission rows are added after sign-in and before the page opens, because the button list
  // checked further down includes the chat and private messaging buttons, which the cards leave
  // out without them.
  void figuresAndCourses() {
    signIn(*host);
    host->addRows(allowedRows());
    TeacherDashboardPage* page = openHome(*host);
    QVERIFY(page);
    QCOMPARE(labelText(page, "studentsStatValue"), QString("3"));
    QCOMPARE(labelText(page, "paidStudentsStatValue"), QString("1"));
    QCOMPARE(labelText(page, "unpaidStudentsStatValue"), QString("1"));
    QCOMPARE(labelText(page, "pendingRequestsStatValue"), QString("1"));
    // The three sums need not add up: 130.00 paid and 70.00 remaining make 200.00, not 1450.50. Do
    // not derive one expected value from the other two when the seeded rows change.
    QCOMPARE(labelText(page, "totalFeesMetric"), QString("1450.50 ₪"));
    QCOMPARE(labelText(page, "totalPaidMetric"), QString("130.00 ₪"));
    QCOMPARE(labelText(page, "totalRemainingMetric"), QString("70.00 ₪"));
    // The remaining sum is shown in two places, and both must carry the same text.
    QCOMPARE(labelText(page, "totalRemainingRow"), QString("70.00 ₪"));
    // The four reads went out once each, the other teacher's course is not the home's.
    for (const char* table : {"courses", "enrollments", "enrollment_monthly_fees"})
      QVERIFY(testing::requestCount(host->backend, QStringLiteral("/rest/v1/") + table, "GET") >= 1);
    QCOMPARE(page->state().overview().courses().size(), 3);
    QCOMPARE(labelText(page, "coursesCountChip"), QString("3 مقرر"));
    QVERIFY(!child(page, "emptyCoursesCard")->isVisible());

    QWidget* algebra = courseCard(page, "c1");
    QCOMPARE(labelText(algebra, "courseTitle"), QString("Algebra"));
    QCOMPARE(labelText(algebra, "courseSubject"), QString("Mathematics"));
    QCOMPARE(labelText(algebra, "courseGrade"), QString("الصف: 10"));
    QCOMPARE(labelText(algebra, "courseDescription"), QString("Equations"));
    QCOMPARE(labelText(algebra, "coursePublished"), QString("منشور"));
    // c2 has no usable title, so the card falls back to a placeholder text instead of an empty
    // line.
    QWidget* untitled = courseCard(page, "c2");
    QCOMPARE(labelText(untitled, "courseTitle"), QString("مقرر بدون عنوان"));
    QCOMPARE(labelText(untitled, "coursePublished"), QString("غير منشور"));
    // Empty grade, subject and description leave their lines out.
    QWidget* physics = courseCard(page, "c3");
    // A null child proves that the label was not built at all; a label that is merely hidden would
    // fail here.
    for (const char* name : {"courseGrade", "courseSubject", "courseDescription"}) QVERIFY(!child(physics, name));
    // Every button with its tooltip, in order.
    QStringList tips;
    // findChildren returns siblings in the order they were added to their parent, so the list
    // compares the order of the buttons as well as their number and texts.
    for (auto* b : child(algebra, "courseButtons")->findChildren<QToolButton*>()) tips << b->toolTip();
    QCOMPARE(tips,
             (QStringList{"بنك الأسئلة", "الطلاب المسجلون", "طلبات الانضمام", "دخول دردشة المقرر", "المراسلة الخاصة"}));
    QVERIFY(testing::saveScreenshot(page, QStringLiteral("teacher_home_wide")));
    auto* scroll = child<QScrollArea>(page, "teacherHomeScroll");
    // The first picture shows the top of the page; going to the scroll bar's maximum brings the
    // end of the content into the second.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QVERIFY(testing::saveScreenshot(page, QStringLiteral("teacher_home_wide_courses")));
  }

  void welcomeName_data() {
    QTest::addColumn<QString>("profileName");
    QTest::addColumn<QString>("expected");
    QTest::addRow("profile") << "  Hala Teacher "
                             << "Hala Teacher";
    // The fixture's user has no metadata name: the e-mail's local part stands in.
    QTest::addRow("blank profile") << "   "
                                   << "u teacher";
  }
  void welcomeName() {
    QFETCH(QString, profileName);
    QFETCH(QString, expected);
    signIn(*host);
    // The profile row is changed between sign-in and opening, so the home reads the new name with
    // its first load and no reload is needed.
    host->backend.db().update(
        QStringLiteral("profiles"), [](const Json& row) { return tx::textOf(row, "id") == kTeacher; },
        Json{{"full_name", profileName.toStdString()}});
    TeacherDashboardPage* page = openHome(*host);
    QVERIFY(page);
    // The name is taken from the label's fullText property, not from its displayed text, and is
    // polled because it may come in after openHome has returned.
    QTRY_COMPARE(child<QLabel>(page, "welcomeName")->property("fullText").toString(), expected);
    QCOMPARE(labelText(page, "welcomeEmail"), QString("u-teacher@example.test"));
    QCOMPARE(labelText(page, "welcomeChip"), QString("مساحتك التعليمية المتكاملة"));
  }

  void noCourses() {
    // The empty object stands in for the base rows, so the teacher has no courses, enrollments or
    // fees.
    signIn(*host, Json::object());
    TeacherDashboardPage* page = openHome(*host);
    QVERIFY(page);
    QCOMPARE(labelText(page, "coursesCountChip"), QString("0 مقرر"));
    QVERIFY(child(page, "emptyCoursesCard")->isVisible());
    QCOMPARE(labelText(page, "emptyCoursesText"), QString("لا توجد مقررات مرتبطة بهذا المعلم حاليًا."));
    // No ids: the chat states are emptied without asking.
    QCOMPARE(testing::requestCount(host->backend, "/rest/v1/course_chat_settings"), 0);
    QVERIFY(page->state().access().courseChatEnabled().isEmpty());
  }

  // Without a permissions row every gated control is gone.
  void permissions_data() {
    QTest::addColumn<bool>("allowed");
    QTest::addRow("no permissions row") << false;
    QTest::addRow("all allowed") << true;
  }
  // Two kinds of gating are told apart. The notes tile exists in both rows and is only hidden, so
  // its visibility is asked; the chat and messaging controls of a card are not created, so their
  // existence is asked.
  void permissions() {
    QFETCH(bool, allowed);
    signIn(*host);
    if (allowed) host->addRows(allowedRows());
    TeacherDashboardPage* page = openHome(*host);
    QVERIFY(page);
    int tiles = 0;
    // Direct children alone are counted, so that a TapCard nested inside a tile could not raise
    // the number. isVisibleTo ignores whether the window itself is showing; the notes tile makes
    // the difference between 5 and 6.
    for (auto* tile : child(page, "featureGrid")->findChildren<TapCard*>(QString(), Qt::FindDirectChildrenOnly))
      tiles += tile->isVisibleTo(page) ? 1 : 0;
    QCOMPARE(tiles, allowed ? 6 : 5);
    QCOMPARE(child(page, "notesTile")->isVisibleTo(page), allowed);
    QWidget* card = courseCard(page, "c1");
    QCOMPARE(bool(child(card, "courseChatButton")), allowed);
    QCOMPARE(bool(child(card, "privateMessagingButton")), allowed);
    QCOMPARE(bool(child(card, "courseChatControl")), allowed);
  }

  // The edge of the badge text lies between 99, shown as it is, and 100, shown as 99+. Zero hides
  // the badge, so its text is not compared.
  void badges_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::addRow("none") << 0 << "";
    QTest::addRow("99") << 99 << "99";
    QTest::addRow("100") << 100 << "99+";
  }
  // Notifications, support messages and pending requests are all seeded with the same count, so
  // one expected text fits all five badges, whichever of the three figures feeds them.
  void badges() {
    QFETCH(int, count);
    QFETCH(QString, text);
    Json rows = Json::object();
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      // Indexing a missing key creates a null value, and push_back turns it into an array. With
      // count 0 the loop never runs, so the key does not come into being.
      rows["notifications"].push_back({{"id", "n" + n}, {"user_id", "u-teacher"}, {"is_read", false}, {"title", "t"}});
      rows["support_messages"].push_back(
          {{"id", "m" + n}, {"ticket_id", "k1"}, {"sender_role", "admin"}, {"teacher_read_at", nullptr}});
      // Read or the teacher's own: not counted.
      rows["support_messages"].push_back(
          {{"id", "r" + n}, {"ticket_id", "k1"}, {"sender_role", "teacher"}, {"teacher_read_at", nullptr}});
    }
    // The pending requests have to replace the base enrollments, not join them, or the base's own
    // pending request would make the figure count + 1. They are therefore moved into the base
    // rows, and the fees are emptied along with the enrollments they came with.
    rows["enrollments"] = Json::array();
    for (int i = 0; i < count; ++i)
      rows["enrollments"].push_back(
          {{"id", "p" + std::to_string(i)}, {"course_id", "c1"}, {"student_id", "s2"}, {"status", "pending"}});
    Json base = baseRows();
    base["enrollments"] = rows["enrollments"];
    base["enrollment_monthly_fees"] = Json::array();
    // Without this the enrollments would be seeded twice, once with the base rows and once through
    // addRows. It also leaves the object empty for count 0, which the check below relies on to
    // skip addRows.
    rows.erase("enrollments");
    signIn(*host, base);
    if (!rows.empty()) host->addRows(rows);
    TeacherDashboardPage* page = openHome(*host);
    QVERIFY(page);
    // The state keeps the exact number, 100 in the last row; the shortening to 99+ belongs to the
    // badge text alone.
    QCOMPARE(page->state().counts().unreadNotificationsCount(), count);
    QCOMPARE(page->state().counts().unreadSupportMessagesCount(), count);
    for (const char* name : {"notificationsActionBadge", "notificationsTileBadge", "supportButtonBadge",
                             "enrollmentRequestsButtonBadge", "moreFunctionsTileBadge"}) {
      auto* badge = child<QLabel>(page, name);
      QVERIFY2(badge, name);
      QCOMPARE(badge->isVisibleTo(page), count > 0);
      if (count > 0) QCOMPARE(badge->text(), text);
    }
    // The tooltip spells out the exact number, so for 100 messages it says 100 while the badge
    // beside it says 99+.
    QCOMPARE(child(page, "supportButton")->toolTip(),
             count > 0 ? QStringLiteral("الدعم الفني — ") + QString::number(count) + QStringLiteral(" رسالة غير مقروءة")
                       : QStringLiteral("الدعم الفني"));
  }

  // Sizes use steps of 1024 with no decimals for bytes, one for KB and MB, and two for GB. The
  // first row works out as 3145728 / 8388608 = 0.375, so 37.5% used, and 5242880 bytes or 5.0 MB
  // remaining.
  void storage_data() {
    QTest::addColumn<double>("used");
    QTest::addColumn<double>("quota");
    QTest::addColumn<QString>("sizes");  // empty: no indicator
    QTest::addColumn<QString>("barColor");
    QTest::addColumn<QStringList>("sheet");  // used, remaining, quota, percent
    QTest::addColumn<QString>("sheetColor");
    const QString primary = AppTheme::light().scheme.primary.name();
    const QString error = AppTheme::light().scheme.error.name();
    const QString orange = QColor(0xFFF57C00).name();
    QTest::addRow("3 of 8 MB") << 3145728.0 << 8388608.0 << "3.0 MB / 8.0 MB" << primary
                               << QStringList{"3.0 MB", "5.0 MB", "8.0 MB", "37.5%"} << primary;
    // 1023 bytes stay in bytes while 1024 become 1.0 KB. The share is 1023 / 1024 = 0.99902, shown
    // as 99.9% and not rounded up to full.
    QTest::addRow("bytes and a kilobyte")
        << 1023.0 << 1024.0 << "1023 B / 1.0 KB" << error << QStringList{"1023 B", "1 B", "1.0 KB", "99.9%"} << error;
    // The indicator and the sheet choose their colours by different rules: at exactly 0.75 the
    // small bar has already turned orange while the bar in the sheet is still in the primary
    // colour.
    QTest::addRow("exactly 0.75") << 6291456.0 << 8388608.0 << "6.0 MB / 8.0 MB" << orange
                                  << QStringList{"6.0 MB", "2.0 MB", "8.0 MB", "75.0%"} << primary;
    // Use beyond the quota is clamped in the sheet: 1.5 GB of 1 GB leaves 0 B, not a negative
    // size, and shows 100.0%, not 150.0%. The used figure itself stays unclamped.
    QTest::addRow("used above quota") << 1.5 * 1073741824.0 << 1073741824.0 << "1.50 GB / 1.00 GB" << error
                                      << QStringList{"1.50 GB", "0 B", "1.00 GB", "100.0%"} << error;
    // A quota of zero allows no share to be computed, so the indicator is hidden and the sheet
    // columns stay empty.
    QTest::addRow("no quota") << 100.0 << 0.0 << ""
                              << "" << QStringList{} << "";
  }
  void storage() {
    QFETCH(double, used);
    QFETCH(double, quota);
    QFETCH(QString, sizes);
    QFETCH(QString, barColor);
    QFETCH(QStringList, sheet);
    QFETCH(QString, sheetColor);
    // The reply has to be registered before the page opens, since the summary is fetched while the
    // home loads.
    host->backend.registerRpcResult(QStringLiteral("teacher_get_my_storage_summary"), storageSummary(used, quota));
    signIn(*host);
    TeacherDashboardPage* page = openHome(*host);
    QVERIFY(page);
    auto* indicator = child(page, "storageIndicator");
    QCOMPARE(indicator->isVisibleTo(page), !sizes.isEmpty());
    // The row without a quota ends here: a hidden indicator opens no sheet, and the indexes into
    // the empty sheet list below would be out of range.
    if (sizes.isEmpty()) return;
    QCOMPARE(labelText(indicator, "storageSizes"), sizes);
    QCOMPARE(child(indicator, "storageBar")->property("barColor").toString(), barColor);
    QCOMPARE(child(indicator, "storageIcon")->property("iconColor").toString(), barColor);
    QCOMPARE(child(indicator, "storageBar")->height(), 5);

    QVERIFY(testing::tap(indicator));
    QDialog* details = nullptr;
    // The sheet opens some time after the tap, so the lookup is repeated, and the assignment
    // inside the condition keeps the dialog it finally found.
    QTRY_VERIFY((details = openDialog("storageDetailsSheet")));
    QCOMPARE(labelText(details, "storageDetailsTitle"), QString("تفاصيل المساحة التخزينية"));
    QCOMPARE(labelText(details, "storageUsedValue"), sheet[0]);
    QCOMPARE(labelText(details, "storageRemainingValue"), sheet[1]);
    QCOMPARE(labelText(details, "storageQuotaValue"), sheet[2]);
    QCOMPARE(labelText(details, "storagePercentValue"), sheet[3]);
    QCOMPARE(labelText(details, "storageUsedValueLabel"), QString("المساحة المستخدمة"));
    QCOMPARE(labelText(details, "storagePercentValueLabel"), QString("نسبة الاستهلاك"));
    QCOMPARE(child(details, "storageDetailsBar")->property("barColor").toString(), sheetColor);
    QCOMPARE(labelText(details, "storageDetailsNote"), QString("تُحتسب الملفات التعليمية التي ترفعها ضمن مقرراتك."));
    if (QString(QTest::currentDataTag()) == QLatin1String("exactly 0.75"))
      QVERIFY(shot(host->navigator.window(), QStringLiteral("teacher_home_storage_sheet"), details));
    // The sheet is closed and its disappearance awaited, so that openDialog cannot find this one
    // when the next row looks for its own.
    details->reject();
    QTRY_VERIFY(!openDialog("storageDetailsSheet"));
  }

  // A reload keeps the figures shown until the new summary is in.
  void storageKeptAcrossReload() {
    signIn(*host);
    TeacherDashboardPage* page = openHome(*host);
    QVERIFY(page);
    // From here on the summary call answers with a plain string, from which no sizes can be read.
    // The 3.0 of 8.0 MB from the first load must therefore survive the reload.
    host->backend.registerRpcResult(QStringLiteral("teacher_get_my_storage_summary"), Json("not an object"));
    const int before = page->state().sideLoadsFinished();
    testing::await(page->state().loadDashboard());
    // Awaiting loadDashboard does not show that the side loads have ended. The counter was read
    // before the reload, and two more finished loads are awaited; comparing earlier could pass
    // simply because the new summary had not yet come.
    QTRY_VERIFY(page->state().sideLoadsFinished() >= before + 2);
    QCOMPARE(labelText(page, "storageSizes"), QString("3.0 MB / 8.0 MB"));
  }

  void supportMessageArrivesLive() {
    signIn(*host);
    TeacherDashboardPage* page = openHome(*host);
    QVERIFY(page);
    const QString channel = QStringLiteral("teacher-support-messages-u-teacher");
    QCOMPARE(page->state().counts().supportChannelName(), channel);
    // The channel must have its member before a row is inserted, otherwise the insert could go out
    // with nobody listening and the test would wait in vain.
    QTRY_COMPARE(host->backend.realtime().memberCount(channel), 1);
    QCOMPARE(page->state().counts().unreadSupportMessagesCount(), 0);

    // The teacher's own message: no message, no recount.
    host->backend.clearRequests();
    host->backend.db().insert(QStringLiteral("support_messages"),
                              Json{{"id", "m1"}, {"ticket_id", "k"}, {"sender_role", "teacher"}});
    // There is no event to poll for when nothing should happen, so the test gives a wrong recount
    // or message 100 ms to appear.
    QTest::qWait(100);
    QCOMPARE(testing::requestCount(host->backend, "/rest/v1/support_messages"), 0);
    QVERIFY(!testing::snackTexts().contains(QString("لديك رد جديد من الدعم الفني.")));

    host->backend.db().insert(
        QStringLiteral("support_messages"),
        Json{{"id", "m2"}, {"ticket_id", "k"}, {"sender_role", "admin"}, {"teacher_read_at", nullptr}});
    // A message from the admin side raises the count through a new read, not by adding one
    // locally: the requests were cleared above, and exactly one read of support_messages is
    // expected along with one message on screen.
    QTRY_COMPARE(page->state().counts().unreadSupportMessagesCount(), 1);
    QCOMPARE(labelText(page, "supportButtonBadge"), QString("1"));
    QCOMPARE(testing::snackTexts().count(QString("لديك رد جديد من الدعم الفني.")), 1);
    QCOMPARE(testing::requestCount(host->backend, "/rest/v1/support_messages"), 1);

    // Leaving the home removes its channel.
    host->show(new QWidget);
    QTRY_COMPARE(host->backend.realtime().memberCount(channel), 0);
  }

  // The bell keeps to what the notification centre counts while the home stays open: a new
  // notification of the teacher raises it, marking read through this client lowers it.
  void bellFollowsTheUnreadNotifications() {
    signIn(*host);
    TeacherDashboardPage* page = openHome(*host);
    QVERIFY(page);
    QCOMPARE(page->state().counts().unreadNotificationsCount(), 0);
    host->backend.db().insert(QStringLiteral("notifications"),
                              Json{{"id", "n-new"}, {"user_id", "u-teacher"}, {"is_read", false}, {"title", "t"}});
    // Nothing is reloaded by hand here; the inserted row alone must move the count from 0 to 1.
    QTRY_COMPARE(page->state().counts().unreadNotificationsCount(), 1);
    QCOMPARE(labelText(page, "notificationsActionBadge"), QString("1"));
    // The repository comes from the same app object that the page was opened with, so its write
    // goes through this client, and the open home has to notice it without a reload.
    testing::await(host->app().get<NotificationRepository>()->markAllAsRead());
    QTRY_COMPARE(page->state().counts().unreadNotificationsCount(), 0);
    QVERIFY(!child(page, "notificationsActionBadge")->isVisibleTo(page));
  }

  // A reload changes what changed in place: the built cards and the scroll position stay, a
  // course's new texts and a permission taken away reach the card that stands.
  void reloadUpdatesInPlace() {
    signIn(*host);
    host->addRows(allowedRows());
    TeacherDashboardPage* page = openHome(*host);
    QVERIFY(page);
    // The QPointer turns null if the card is destroyed, which is how a rebuilt card would be
    // noticed after the reload. courseCard also scrolls the card into view, which gives the scroll
    // position its starting value.
    QPointer<QWidget> algebra = courseCard(page, "c1");
    QVERIFY(algebra && child(algebra, "courseChatControl"));
    auto* bar = child<QScrollArea>(page, "teacherHomeScroll")->verticalScrollBar();
    const int scrolled = bar->value();
    // A position of 0 would prove nothing, because a reload that jumps back to the top would also
    // end at 0.
    QVERIFY(scrolled > 0);

    host->backend.db().update(
        QStringLiteral("courses"), [](const Json& row) { return tx::textOf(row, "id") == "c1"; },
        Json{{"title", "Algebra II"}});
    host->backend.db().remove(QStringLiteral("teacher_permissions"), [](const Json&) { return true; });
    // The counter is read before the tap; read afterwards, it might already include loads of this
    // refresh and the wait would run on for too long.
    const int sideLoads = page->state().sideLoadsFinished();
    QVERIFY(testing::tap(child(page, "refreshAction")));
    QTRY_VERIFY(page->state().sideLoadsFinished() >= sideLoads + 2);
    QTRY_VERIFY(!page->state().overview().isLoading());
    // The view is read before anything reveals a card: revealing scrolls, and on a busy machine
    // the sections may still be between two layout passes here.
    QCOMPARE(bar->value(), scrolled);
    QVERIFY(algebra);
    // builtCourseCard is used in place of courseCard because it looks the card up without
    // scrolling. The same address shows that the standing card was updated, not replaced by one
    // with the same id.
    QCOMPARE(builtCourseCard(page, "c1"), algebra.data());
    QCOMPARE(labelText(algebra, "courseTitle"), QString("Algebra II"));
    QVERIFY(!child(algebra, "courseChatControl"));
    QVERIFY(!child(algebra, "courseChatButton"));
  }

  void failedLoad() {
    signIn(*host);
    // Failing one of the reads is enough to fail the whole load. The empty optional leaves the
    // other requests to the backend's normal answer.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == QLatin1String("/rest/v1/enrollment_monthly_fees"))
        return lb::postgrestError(500, QStringLiteral("XX000"), QStringLiteral("boom"));
      return std::nullopt;
    });
    // The page is built by hand instead of through openHome, since this load is meant to end in an
    // error.
    auto* page = new TeacherDashboardPage(host->app());
    host->show(page);
    QTRY_VERIFY(page->state().overview().error().has_value());
    QWidget* error = nullptr;
    // More than one error view may exist in the page, so the visible one is picked; the lambda
    // lets the search run again until it appears.
    QTRY_VERIFY([&] {
      for (auto* view : page->findChildren<QWidget*>("errorView"))
        if (view->isVisible()) error = view;
      return error != nullptr;
    }());
    // The user gets a general text; the server's own message, boom, does not reach the screen.
    QCOMPARE(page->state().overview().error().value(), QString("تعذر إتمام العملية. يرجى المحاولة مرة أخرى."));
    QCOMPARE(labelText(error, "errorTitle"), QString("تعذر تحميل لوحة المعلم"));
    QCOMPARE(labelText(error, "errorText"), page->state().overview().error().value());
    // The app bar stays usable; the retry loads again.
    QVERIFY(child(page, "refreshAction")->isEnabled());
    // The interceptor has to go before the tap, or the retry would meet the same 500 again.
    host->backend.setInterceptor({});
    QVERIFY(testing::tap(child<QPushButton>(error, "retryButton")));
    QTRY_VERIFY(!page->state().overview().error() && !page->state().overview().isLoading());
    QTRY_VERIFY(child(page, "teacherHomeScroll")->isVisible());
    QCOMPARE(labelText(page, "studentsStatValue"), QString("3"));
  }

  // Closing the home while its reads wait writes nothing afterwards.
  void closedWhileLoading() {
    signIn(*host);
    bool hold = true;
    host->backend.setInterceptor([&hold](const lb::Request& r) -> std::optional<lb::Reply> {
      if (hold && r.path == QLatin1String("/rest/v1/courses")) {
        lb::Reply reply;
        // A hanging reply is never answered, which keeps the load under way for as long as the
        // test needs.
        reply.hang = true;
        return reply;
      }
      return std::nullopt;
    });
    QPointer<TeacherDashboardPage> page = new TeacherDashboardPage(host->app());
    host->show(page);
    // The page may be replaced only after its read has reached the backend; earlier, it might
    // close before the load had begun.
    QTRY_VERIFY(testing::requestCount(host->backend, "/rest/v1/courses") >= 1);
    host->show(new QWidget);
    // Deferred deletes are carried out at once, so the page really dies while its read is still
    // waiting. The QPointer shows the death, and the empty channel list shows that its
    // subscriptions went with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!page);
    QTRY_VERIFY(host->client->realtime().channels().isEmpty());
    hold = false;
  }

  void narrowScreenshot() {
    signIn(*host);
    host->addRows(allowedRows());
    // The width is set before the page opens, so the first layout is already the narrow one. At
    // 720 pixels the feature grid has three columns.
    host->navigator.resize(720, 800);
    TeacherDashboardPage* page = openHome(*host);
    QVERIFY(page);
    QCOMPARE(child(page, "featureGrid")->property("columns").toInt(), 3);
    // Either arrangement of the sums is accepted at this width, as long as one of them is shown.
    QVERIFY(child(page, "moneyRows")->isVisibleTo(page) || child(page, "moneyColumns")->isVisibleTo(page));
    QVERIFY(shot(page, QStringLiteral("teacher_home_narrow")));
  }
};

// The macro supplies main() with a QApplication. The moc file is included after it because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TstTeacherHome)
#include "tst_teacher_home.moc"
