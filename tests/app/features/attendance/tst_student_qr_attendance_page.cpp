/*
 * Pushes the QR attendance page over a plain label in a test host, checks its texts, icon and only
 * button, then leaves it and checks that the label is back untouched. The case runs once for each
 * way of leaving, with a fresh host each time, so neither run sees the other's pages or requests.
 */
#include "app/features/attendance/presentation/student_qr_attendance_page.h"
#include "tests/support/page_host.h"

#include <QAbstractButton>
#include <QLabel>

using namespace testing;

namespace {}  // namespace

// The page over a page that stands for the student home.
class TstStudentQrAttendancePage : public QObject {
  Q_OBJECT

 private slots:
  // It explains where QR attendance is registered, offers only the way back, and opening and
  // closing it sends nothing and leaves the page under it as it was.
  void explainsAndGoesBack_data() {
    // Leave travels as an int, which needs no metatype declaration, and is cast back where the
    // page is left.
    QTest::addColumn<int>("how");
    QTest::addRow("back button") << int(Leave::BackButton);
    QTest::addRow("escape") << int(Leave::Escape);
  }
  void explainsAndGoesBack() {
    QFETCH(int, how);
    PageHost host;
    host.signInAs(Role::Student);
    auto* home = new QLabel(QStringLiteral("home"));
    home->setObjectName(QStringLiteral("home"));
    host.show(home);
    auto* page = new StudentQrAttendancePage(host.app());
    // Turns null once the page is deleted, so the end of the test can check that without touching
    // a dangling pointer.
    QPointer<QWidget> guard = page;
    auto closed = host.navigator.push(page);
    QCOMPARE(host.page(), static_cast<QWidget*>(page));
    QCOMPARE(page->objectName(), QString("StudentQrAttendancePage"));
    QCOMPARE(textIn(page, "appBarTitle"), QString("تسجيل الحضور عبر QR"));
    QCOMPARE(textIn(page, "qrAttendanceText"), QString("ماسح الكاميرا متاح على الأجهزة المدعومة، مثل Android وiOS. "
                                                       "افتح هذه الصفحة من هاتفك لتسجيل الحضور عبر QR."));
    auto* icon = page->findChild<QLabel*>("qrAttendancePhoneIcon");
    QVERIFY(icon && !icon->pixmap().isNull());
    const auto buttons = page->findChildren<QAbstractButton*>();
    // A failed compare returns from the test, so first() below never runs on an empty list.
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->objectName(), QString("backButton"));
    QTRY_VERIFY(buttons.first()->isVisible());
    QCOMPARE(page->layoutDirection(), Qt::RightToLeft);
    if (how == int(Leave::BackButton)) QVERIFY(testing::saveScreenshot(page, QStringLiteral("student_qr_attendance")));

    QVERIFY(leavePage(host.navigator, Leave(how)));
    QTRY_COMPARE(host.page(), static_cast<QWidget*>(home));
    QCOMPARE(host.navigator.depth(), 1);
    QCOMPARE(home->findChild<QWidget*>(), nullptr);
    QCOMPARE(home->text(), QString("home"));
    // Deletion may come only after home is showing again, so this keeps the event loop running
    // until it happens.
    QTRY_VERIFY(!guard);
    QVERIFY(await(std::move(closed)).isNull());
    QVERIFY(host.backend.requests().isEmpty());
  }
};

QTEST_MAIN(TstStudentQrAttendancePage)
#include "tst_student_qr_attendance_page.moc"
