/*
 * Drives the student home through clicks and keys against a local backend, then checks what the
 * student sees and which requests went out. One HomeFixture lives for the whole run and is
 * reseeded before each test, so a test starts by arranging rows, then opens the home, acts, and
 * compares. Effects that arrive through the event loop are awaited with QTRY macros. Where nothing
 * should happen, the test waits a few milliseconds first, so that a wrong request or page has time
 * to appear. Request counts are mostly taken as differences from a value read just before the
 * action.
 */
#include "app/features/students/presentation/student_course_page.h"
#include "home_fixture.h"
#include "app/features/placeholders/placeholder_pages.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QUrlQuery>
#include <functional>

using home::HomeFixture;
using tx::Json;

namespace {

// The open dialog of that name, if any.
QDialog* openDialog(const QString& name) {
  // Visibility is part of the match: a closed dialog can stay among the top-level widgets until it
  // is deleted, and must not count as open.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == name && d->isVisible()) return d;
  return nullptr;
}

// The colour family of the floating message shown over the home.
QString snackGround(QWidget* page) {
  // An invalid colour means the message set no background of its own, which is reported as
  // "theme".
  const QColor c = tx::SnackBar::currentBackground(page);
  if (!c.isValid()) return QStringLiteral("theme");
  const int hue = c.hslHue();
  if (hue >= 80 && hue <= 160) return QStringLiteral("green");
  if (hue >= 20 && hue <= 45) return QStringLiteral("orange");
  // Red sits where the hue circle wraps, so it needs both ends: 5 and 355 are both red.
  if (hue <= 10 || hue >= 345) return QStringLiteral("red");
  // A hue between the families, such as 60, comes back as its colour name, so a failed comparison
  // prints the actual colour.
  return c.name();
}

// Undoes the percent encoding of the "text" query value, so that messages with Arabic, emoji and
// line breaks can be compared as plain text.
QString decodedText(const QUrl& link) {
  return QUrlQuery(link).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
}

}  // namespace

// Join and withdrawal requests, sharing, search and every way out of the student home.
class TstStudentHomeActions : public QObject {
  Q_OBJECT
  std::unique_ptr<HomeFixture> s;

  // Looks the button up anew on each call, so that no pointer is kept across a reload of the home
  // that may replace the cards.
  QPushButton* joinButton(const QString& courseId) {
    return HomeFixture::child<QPushButton>(s->availableCard(courseId), "availableCourseJoinButton");
  }

 private slots:
  void initTestCase() { s = std::make_unique<HomeFixture>(QStringLiteral("studenthome_actions")); }
  void cleanupTestCase() { s.reset(); }
  // Qt calls this before every run of a test function, data rows included, so rows inserted or
  // updated by one case do not reach the next.
  void init() { s->reseed(); }

  void joinRequest_data() {
    QTest::addColumn<QString>("existing");  // status of an earlier enrollment in c4; empty: none
    QTest::addColumn<QString>("snack");
    QTest::addColumn<bool>("sent");
    const QString ok = QStringLiteral("تم إرسال طلب الانضمام إلى \"Geometry\" بنجاح. بانتظار موافقة المعلم.");
    QTest::addRow("no enrollment") << "" << ok << true;
    QTest::addRow("cancelled") << "cancelled" << ok << true;
    QTest::addRow("pending") << "pending" << "لديك طلب انضمام قيد المراجعة لهذا المقرر." << false;
    QTest::addRow("expired")
        << "expired"
        << "انتهى التسجيل السابق. يلزم معالجة حالة التسجيل المنتهي قبل إرسال طلب انضمام جديد، مع الحفاظ على السجل المالي السابق."
        << false;
  }
  void joinRequest() {
    QFETCH(QString, existing);
    QFETCH(QString, snack);
    QFETCH(bool, sent);
    // The earlier enrollment goes straight into the database before the home opens. It adds no
    // POST to the requests, which is why the "cancelled" case can still expect exactly one insert.
    if (!existing.isEmpty())
      s->backend().db().insert("enrollments", Json{{"id", "e9"}, {"course_id", "c4"}, {"student_id", "u-stu"},
                                                   {"status", tx::toStd(existing)}, {"fee", 0}, {"paid", 0},
                                                   {"created_at", "2025-07-01T10:00:00+00:00"}});
    QVERIFY(s->openHome());
    const int loadsBefore = s->requestsTo("/rest/v1/enrollments", "GET");
    // The texts after the click are compared without waiting, so the button has to change to its
    // busy state inside the click itself, before any reply comes in.
    joinButton("c4")->click();
    // Every join button of the section shows that a request is on its way.
    QCOMPARE(joinButton("c4")->text(), QString("جاري إرسال الطلب..."));
    QVERIFY(!joinButton("c4")->isEnabled());
    QTRY_COMPARE(s->lastSnack(), snack);
    QCOMPARE(snackGround(s->page()), sent ? QString("green") : QString("orange"));
    // The button must become usable again after a refusal too, not just after success. The null
    // check covers a moment in which the reload has no such card.
    QTRY_VERIFY(joinButton("c4") && joinButton("c4")->isEnabled());
    QCOMPARE(joinButton("c4")->text(), QString("الانضمام إلى المقرر"));
    const auto inserted = s->backend().requestsTo("/rest/v1/enrollments", "POST");
    // A pending or expired enrollment stops the request before anything is written: the refusal
    // comes from reading the enrollments, not from a failed insert.
    QCOMPARE(inserted.size(), sent ? 1 : 0);
    if (sent) {
      const Json row = inserted.first().json();
      QCOMPARE(tx::textOf(row, "status"), QString("pending"));
      QCOMPARE(tx::textOf(row, "fee"), QString("0.0"));  // no price: fee 0
      // A sent request reloads the whole home (two enrollment reads: the request's check, the reload).
      QTRY_VERIFY(s->requestsTo("/rest/v1/enrollments", "GET") >= loadsBefore + 2);
    }
  }

  void withdrawalRequest() {
    QVERIFY(s->openHome());
    // A lambda instead of a pointer, because the reload after a sent request may rebuild the card
    // of e2.
    auto button = [&] { return HomeFixture::child<QPushButton>(s->myCard("e2"), "withdrawButton"); };

    // Cancelling sends nothing.
    button()->click();
    QTRY_VERIFY(openDialog("withdrawalDialog"));
    QCOMPARE(openDialog("withdrawalDialog")->findChild<QLabel*>("withdrawalDialogText")->text(),
             QString("هل تريد إرسال طلب انسحاب من \"Biology\"؟ سيبقى تسجيلك فعالًا حتى يراجع المعلم الطلب ويوافق عليه."));
    openDialog("withdrawalDialog")->findChild<QPushButton*>("withdrawalCancelButton")->click();
    QTRY_VERIFY(!openDialog("withdrawalDialog"));
    // Time for a wrongly sent call to arrive; without it the empty list would prove little.
    QTest::qWait(30);
    QVERIFY(s->withdrawalCalls.isEmpty());
    QCOMPARE(button()->text(), QString("طلب الانسحاب من المقرر"));

    button()->click();
    QTRY_VERIFY(openDialog("withdrawalDialog"));
    openDialog("withdrawalDialog")->findChild<QPushButton*>("withdrawalConfirmButton")->click();
    QTRY_COMPARE(s->withdrawalCalls.size(), 1);
    // Compared byte for byte: the missing note travels as an explicit JSON null under its own key
    // and is not left out.
    QCOMPARE(tx::dumpJson(s->withdrawalCalls.first()), QByteArray(R"({"p_enrollment_id":"e2","p_student_note":null})"));
    QTRY_COMPARE(s->lastSnack(), QString("تم إرسال طلب الانسحاب إلى المعلم بنجاح."));
    QCOMPARE(snackGround(s->page()), QString("green"));
    // After the reload the card shows the request under review.
    QTRY_VERIFY(button() && button()->text() == QString("طلب الانسحاب قيد المراجعة"));
    QVERIFY(!button()->isEnabled());

    // A failing procedure: the red message, and the button offers a new request again.
    s->backend().registerRpc("submit_course_withdrawal_request", [](const Json&, const lb::Caller&) {
      return lb::postgrestError(400, "P0001", "refused");
    });
    auto* e3 = HomeFixture::child<QPushButton>(s->myCard("e3"), "withdrawButton");
    e3->click();
    QTRY_VERIFY(openDialog("withdrawalDialog"));
    openDialog("withdrawalDialog")->findChild<QPushButton*>("withdrawalConfirmButton")->click();
    // Just the fixed start of the message is checked; what follows the colon depends on the error.
    QTRY_VERIFY(s->lastSnack().startsWith(QString("تعذر إرسال الطلب: ")));
    QCOMPARE(snackGround(s->page()), QString("red"));
    QTRY_COMPARE(HomeFixture::childText(s->myCard("e3"), "withdrawButton"), QString("طلب الانسحاب من المقرر"));
  }

  void share_data() {
    QTest::addColumn<bool>("fromAvailable");
    QTest::addColumn<QString>("message");
    QTest::addRow("available course with its code")
        << true
        << "📚 أنصحك بالاطلاع على هذا المقرر في منصة Talvorix\n\nاسم المقرر: Geometry\nالمعلم: Ahmed Saleh\nالصف: 9\n"
           "كود الانضمام: GEO777\n\nيمكنك البحث عن المقرر داخل منصة Talvorix.\n";
    // Biology has neither a join code nor a teacher name to show, so both lines vanish from the
    // message entirely instead of appearing with an empty value.
    QTest::addRow("own course, no code, no teacher")
        << false << "📚 أنصحك بالاطلاع على هذا المقرر في منصة Talvorix\n\nاسم المقرر: Biology\nالصف: 11\n\n"
                    "يمكنك البحث عن المقرر داخل منصة Talvorix.\n";
  }
  void share() {
    QFETCH(bool, fromAvailable);
    QFETCH(QString, message);
    QVERIFY(s->openHome());
    auto* button = fromAvailable ? HomeFixture::child<QAbstractButton>(s->availableCard("c4"), "availableCourseShareButton")
                                 : HomeFixture::child<QAbstractButton>(s->myCard("e2"), "courseShareButton");
    button->click();
    QTRY_COMPARE(s->launcher->launched.size(), 1);
    const QUrl link = s->launcher->launched.first();
    // The decoded text is checked in full first; the encoded form is checked below at its two
    // ends, where the emoji with its space and the final line break sit.
    QCOMPARE(decodedText(link), message);
    const QByteArray encoded = link.toEncoded();
    // The host is the build's setting; the path and the query key are fixed.
    QVERIFY(encoded.startsWith("https://" + StudentDashboardPage::shareHost().toUtf8() + "/?text=%F0%9F%93%9A%20"));
    // The message ends in a line break, and it must survive as %0A and not be trimmed.
    QVERIFY(encoded.endsWith("%0A"));
    QVERIFY(s->lastSnack().isEmpty());
  }

  void shareFailures() {
    QVERIFY(s->openHome());
    // Two kinds of failure with separate messages: first the launcher answers false, then it fails
    // outright. The answer stays false in the second part, so the failure has to win. As the texts
    // differ, the second wait cannot be met by the first message.
    s->launcher->answer = false;
    HomeFixture::child<QAbstractButton>(s->myCard("e1"), "courseShareButton")->click();
    QTRY_COMPARE(s->lastSnack(), QString("تعذر فتح واتساب للمشاركة."));
    s->launcher->fail = true;
    HomeFixture::child<QAbstractButton>(s->myCard("e1"), "courseShareButton")->click();
    QTRY_COMPARE(s->lastSnack(), QString("حدث خطأ أثناء مشاركة المقرر."));
  }

  void shareEncoding() {
    // A null title falls back to a general course name, while a grade of blanks counts as missing
    // and drops its whole line.
    Json course = {{"title", nullptr}, {"grade", "  "}, {"teacher_name", " A (b) "}};
    const QString message = StudentDashboardPage::shareMessage(course);
    QVERIFY(message.contains("اسم المقرر: مقرر تعليمي\n"));
    QVERIFY(!message.contains("الصف"));
    const QByteArray encoded = StudentDashboardPage::shareLink("a b\n-_.!~*'()é").toEncoded();
    // A space becomes %20 and not a plus sign, a line break %0A, and é its two UTF-8 bytes %C3%A9.
    // The marks -_.!~*'() stay as they are.
    QCOMPARE(encoded, "https://" + StudentDashboardPage::shareHost().toUtf8() + "/?text=a%20b%0A-_.!~*'()%C3%A9");
  }

  void search() {
    QVERIFY(s->openHome());
    // Both pointers are used across several searches, so the field and its button must outlive a
    // reload of the results.
    auto* field = s->in<QLineEdit>("availableCoursesSearch");
    auto* action = s->in<QToolButton>("availableCoursesSearchAction");
    QCOMPARE(action->toolTip(), QString("بحث"));
    const int before = s->requestsTo("/rest/v1/courses", "GET");
    QTest::keyClicks(field, "geo");
    // Typing swaps the trailing button and does not search.
    QCOMPARE(action->toolTip(), QString("مسح البحث"));
    QTest::qWait(30);
    QCOMPARE(s->requestsTo("/rest/v1/courses", "GET"), before);
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(s->text("availableCoursesCount"), QString("1 مقرر"));
    QVERIFY(s->availableCard("c4"));

    // setText replaces the old term in one go; the search still starts with the Return key.
    field->setText("zzz");
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(s->in("availableCoursesEmpty")->isVisible());
    QCOMPARE(s->text("availableCoursesEmptyText"), QString("لا توجد مقررات مطابقة للبحث"));
    QCOMPARE(s->text("availableCoursesEmptyHint"), QString("جرّب كتابة جزء آخر من اسم المقرر."));

    action->click();  // clears and brings every course back
    QCOMPARE(field->text(), QString());
    QTRY_COMPARE(s->text("availableCoursesCount"), QString("3 مقرر"));
  }

  void tiles_data() {
    QTest::addColumn<QString>("tile");
    QTest::addColumn<QString>("page");
    // Expected constructor arguments as text; they are compared only when the opened page is a
    // placeholder.
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("assignments") << "assignments" << "StudentAssignmentsPage" << QStringList{};
    QTest::addRow("attendance") << "attendance" << "StudentQrAttendancePage" << QStringList{};
    QTest::addRow("finance") << "finance" << "StudentFinancialPage" << QStringList{};
    QTest::addRow("schedule") << "schedule" << "StudentSchedulePage" << QStringList{};
    QTest::addRow("notes") << "notes" << "UserNotesStickersPage" << QStringList{};
    QTest::addRow("private messages") << "privateMessages" << "CoursePrivateMessagingPage"
                                      << QStringList{"null", "null", "true"};
    QTest::addRow("notifications") << "notifications" << "StudentNotificationsPage" << QStringList{};
  }
  void tiles() {
    QFETCH(QString, tile);
    QFETCH(QString, page);
    QFETCH(QStringList, arguments);
    auto* home = s->openHome();
    QVERIFY(home);
    QTest::mouseClick(s->in("portalTile_" + tile), Qt::LeftButton);
    QTRY_COMPARE(s->pageName(), page);
    if (auto* placeholder = dynamic_cast<PlaceholderPage*>(s->page())) QCOMPARE(placeholder->arguments(), arguments);
    QTest::qWait(100);  // the pushed page's own first load, so that only the home's reads count below
    // Counts are taken while the other page is on top, so the differences below belong to the
    // return to the home.
    const int counts = s->requestsTo("/rest/v1/notifications");
    const int loads = s->requestsTo("/rest/v1/enrollments");
    // The notifications are marked read behind the interface's back. The home can learn of it just
    // by asking again, so a vanished badge proves a recount.
    if (tile == "notifications")
      s->backend().db().update("notifications", [](const Json&) { return true; }, Json{{"is_read", true}});
    QVERIFY(s->navigator()->pop());
    // Compares pointers: the return must show the same home object, not a newly built one.
    QTRY_COMPARE(s->page(), home);
    if (tile == "notifications") {
      // Back from the notification centre: recounted.
      QTRY_VERIFY(!s->in("notificationsBadge")->isVisible());
      QCOMPARE(s->text("highlightNotificationsValue"), QString("0"));
      QCOMPARE(s->requestsTo("/rest/v1/notifications"), counts + 1);
    } else {
      QTest::qWait(30);
      QCOMPARE(s->requestsTo("/rest/v1/notifications"), counts);
    }
    // No tile makes the home reload its courses, not even the notifications tile, which refreshes
    // its count alone.
    QCOMPARE(s->requestsTo("/rest/v1/enrollments"), loads);
  }

  // Unlike the tiles, coming back from the join page costs one more read of the enrollments, even
  // though no request was sent there.
  void joinByCodeReloads() {
    auto* home = s->openHome();
    QVERIFY(home);
    s->in<QPushButton>("joinByCodeButton")->click();
    QTRY_COMPARE(s->pageName(), QString("StudentJoinCoursePage"));
    const int loads = s->requestsTo("/rest/v1/enrollments");
    s->navigator()->pop();
    QTRY_COMPARE(s->requestsTo("/rest/v1/enrollments"), loads + 1);
  }

  void coursePicker_data() {
    QTest::addColumn<bool>("forExams");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("arguments");
    // Published enrolled courses, newest enrollment first: c2 (Biology), then c1 (Algebra).
    QTest::addRow("exams") << true << "اختر مقرر الاختبارات" << "StudentExamListPage" << QStringList{"c2", "Biology"};
    QTest::addRow("lessons") << false << "اختر مقرر الدروس" << "StudentCoursePage" << QStringList{"c2"};
  }
  void coursePicker() {
    QFETCH(bool, forExams);
    QFETCH(QString, title);
    QFETCH(QString, page);
    QFETCH(QStringList, arguments);
    QVERIFY(s->openHome());
    const QString tile = forExams ? "portalTile_exams" : "portalTile_lessons";

    // Cancelling opens nothing.
    QTest::mouseClick(s->in(tile), Qt::LeftButton);
    QTRY_VERIFY(openDialog("coursePickerDialog"));
    auto* dialog = openDialog("coursePickerDialog");
    QCOMPARE(dialog->findChild<QLabel*>("coursePickerTitle")->text(), title);
    auto* list = dialog->findChild<QListWidget*>("coursePickerList");
    QCOMPARE(list->count(), 2);  // the unpublished c3 is no candidate
    QCOMPARE(list->item(0)->text(), QString("Biology"));
    // The user role of an entry carries a second text beside the title, here "10" for Algebra.
    QCOMPARE(list->item(1)->data(Qt::UserRole).toString(), QString("10"));
    dialog->findChild<QPushButton*>("coursePickerCancel")->click();
    QTRY_VERIFY(!openDialog("coursePickerDialog"));
    QTest::qWait(30);
    QCOMPARE(s->pageName(), QString("StudentDashboardPage"));

    QTest::mouseClick(s->in(tile), Qt::LeftButton);
    QTRY_VERIFY(openDialog("coursePickerDialog"));
    // The list is looked up again because the first dialog was cancelled and its widgets may be
    // gone.
    list = openDialog("coursePickerDialog")->findChild<QListWidget*>("coursePickerList");
    // Emitting the signal picks the entry without depending on where the row is drawn.
    emit list->itemClicked(list->item(0));
    QTRY_COMPARE(s->pageName(), page);
    // Lessons lead to a real course page, which is asked for its id; exams lead to a placeholder,
    // which is asked for its recorded arguments.
    if (auto* course = qobject_cast<StudentCoursePage*>(s->page()))
      QCOMPARE(QStringList{course->courseId()}, arguments);
    else
      QCOMPARE(dynamic_cast<PlaceholderPage*>(s->page())->arguments(), arguments);
    s->navigator()->pop();
  }

  void pickerWithoutPublishedCourses() {
    // Done before the home opens, so that the first load already sees every course as unpublished.
    s->backend().db().update("courses", [](const Json&) { return true; }, Json{{"is_published", false}});
    QVERIFY(s->openHome());
    for (const char* tile : {"portalTile_exams", "portalTile_lessons"}) {
      // Both tiles give the same message. Without clearing the history, the second check would
      // pass on the message left by the first tile.
      tx::SnackBar::clearHistory();
      QTest::mouseClick(s->in(tile), Qt::LeftButton);
      QTRY_COMPARE(s->lastSnack(), QString("لا توجد مقررات منشورة مسجل بها حاليًا."));
      QVERIFY(!openDialog("coursePickerDialog"));
    }
    // Unpublished cards do not open when tapped.
    QTest::mouseClick(s->myCard("e1"), Qt::LeftButton);
    QTest::qWait(50);
    QCOMPARE(s->pageName(), QString("StudentDashboardPage"));
  }

  void courseCardsOpenTheirCourse() {
    QVERIFY(s->openHome());
    QTest::mouseClick(s->myCard("e1"), Qt::LeftButton);
    QTRY_COMPARE(s->pageName(), QString("StudentCoursePage"));
    QCOMPARE(qobject_cast<StudentCoursePage*>(s->page())->courseId(), QString("c1"));
    s->navigator()->pop();
    // The home has to be on top again before its cards are looked up for the second way in.
    QTRY_COMPARE(s->pageName(), QString("StudentDashboardPage"));
    // The student is already enrolled in c1, so its card among the available courses offers to
    // open the course instead of joining it.
    HomeFixture::child<QPushButton>(s->availableCard("c1"), "availableCourseOpenButton")->click();
    QTRY_COMPARE(s->pageName(), QString("StudentCoursePage"));
    s->navigator()->pop();
  }

  void signOut() {
    QVERIFY(s->openHome());
    s->in<QToolButton>("signOutButton")->click();
    QTRY_COMPARE(s->pageName(), QString("LoginPage"));
    // Checked without waiting: the session must be gone by the time the login page shows.
    QVERIFY(!s->auth().currentSession());
  }
};

// QTEST_MAIN creates the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstStudentHomeActions)
#include "tst_student_home_actions.moc"
