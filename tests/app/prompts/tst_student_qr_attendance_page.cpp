#include "app/features/students/presentation/student_qr_attendance_page.h"
#include "platform/ui/navigator.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QToolButton>

// The page over a page that stands for the student home, inside a navigator.
class TstStudentQrAttendancePage : public QObject {
  Q_OBJECT
  std::unique_ptr<testing::BackendFixture> fx;
  std::unique_ptr<tx::Navigator> navigator;
  // Does not own the page, which is handed to the navigator; the pointer turns null if the page is
  // destroyed.
  QPointer<QWidget> home;

 private slots:
  void init() {
    fx = std::make_unique<testing::BackendFixture>();
    // The fixture keeps ownership; the process-wide instance only points at its client.
    tx::BackendClient::setInstance(fx->client.get());
    navigator = std::make_unique<tx::Navigator>();
    home = new QLabel(QStringLiteral("home"));
    home->setObjectName(QStringLiteral("home"));
    navigator->replaceAll(home);
    navigator->resize(800, 600);
    navigator->show();
  }
  // Widgets go first, then the process-wide pointer, then the client it points to; freeing the
  // fixture earlier would leave that pointer dangling.
  void cleanup() {
    navigator.reset();
    tx::BackendClient::setInstance(nullptr);
    fx.reset();
  }

  // It explains where QR attendance is registered, offers only the way back, and opening and
  // closing it sends nothing and leaves the page under it as it was.
  void explainsAndGoesBack() {
    fx->backend.clearRequests();
    auto* page = new StudentQrAttendancePage;
    QPointer<QWidget> guard = page;
    // The push result completes when the page closes, so it is kept here and awaited after the
    // click.
    auto closed = navigator->push(page);
    QCOMPARE(navigator->currentPage(), static_cast<QWidget*>(page));
    QCOMPARE(page->objectName(), QString("StudentQrAttendancePage"));
    QCOMPARE(page->findChild<QLabel*>("appBarTitle")->text(), QString("تسجيل الحضور عبر QR"));
    QCOMPARE(page->findChild<QLabel*>("qrAttendanceText")->text(),
             QString("ماسح الكاميرا متاح على الأجهزة المدعومة، مثل Android وiOS. افتح هذه الصفحة من هاتفك لتسجيل الحضور عبر QR."));
    auto* icon = page->findChild<QLabel*>("qrAttendancePhoneIcon");
    QVERIFY(icon && !icon->pixmap().isNull());
    // The search goes through all levels of the page, so a button nested anywhere would raise the
    // count above one.
    const auto buttons = page->findChildren<QAbstractButton*>();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->objectName(), QString("backButton"));
    QCOMPARE(page->layoutDirection(), Qt::RightToLeft);
    QVERIFY(!page->grab().isNull());

    buttons.first()->click();
    QCOMPARE(navigator->currentPage(), home.data());
    QCOMPARE(navigator->depth(), 1);
    // The home is a bare label without children, so a widget left behind in it by the visit would
    // be found here.
    QCOMPARE(home->findChild<QWidget*>(), nullptr);
    QCOMPARE(qobject_cast<QLabel*>(home.data())->text(), QString("home"));
    // The navigator already shows the home, but the page itself may be deleted later from the
    // event loop, hence the wait.
    QTRY_VERIFY(!guard);
    // Going back yields no value to whoever pushed the page.
    QVERIFY(testing::await(std::move(closed)).isNull());
    QVERIFY(fx->backend.requests().isEmpty());
  }
};

QTEST_MAIN(TstStudentQrAttendancePage)
#include "tst_student_qr_attendance_page.moc"
