/*
 * Drives the join-course page as a student would: a code is typed, the search answers with a
 * course card or an error box, and the request button writes an enrollment or is refused. Each
 * test starts on a fresh host whose in-memory rows pair the join codes with a course and, for
 * some, an existing enrollment. The tests read the outcome from named widgets and, after a
 * successful request, from the backend's own table. A request needs a finished search first,
 * because the button acts on the course just found.
 */
#include "app/features/students/presentation/student_join_course_page.h"
#include "tests/support/page_host.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

using namespace testing;
using tx::Json;

namespace {

// The codes pick the case: c1 has no enrollment and can be requested, c2 is unpublished, and c3 to
// c6 already hold an active, pending, expired and suspended enrollment of u-me. Prices vary too:
// text, number, null and text that is no number.
const char* kStudentJoinCoursePageRows = R"json({
  "subjects": [{"id": "sub1", "name": "Physics", "icon": null}],
  "teacher_public_profiles": [{"id": "t1", "full_name": "Teacher", "governorate": null, "city": null,
                               "address": null, "specialization": null}],
  "courses": [
    {"id": "c1", "title": "Mechanics", "description": "Forces", "grade": "11", "teacher_id": "t1", "cover_url": null,
     "price": "120", "currency": "ILS", "duration_days": null, "is_published": true, "join_code": "TVX-8K4P2M",
     "subject_id": "sub1"},
    {"id": "c2", "title": "Hidden", "description": null, "grade": null, "teacher_id": "t1", "cover_url": null,
     "price": 50, "currency": "ILS", "duration_days": null, "is_published": false, "join_code": "HID-1", "subject_id": null},
    {"id": "c3", "title": "", "description": null, "grade": null, "teacher_id": "t1", "cover_url": null,
     "price": null, "currency": null, "duration_days": null, "is_published": true, "join_code": "ACT-1", "subject_id": null},
    {"id": "c4", "title": "Pending", "description": null, "grade": null, "teacher_id": "t1", "cover_url": null,
     "price": "abc", "currency": null, "duration_days": null, "is_published": true, "join_code": "PEN-1", "subject_id": null},
    {"id": "c5", "title": "Expired", "description": null, "grade": null, "teacher_id": "t1", "cover_url": null,
     "price": 10, "currency": null, "duration_days": null, "is_published": true, "join_code": "EXP-1", "subject_id": null},
    {"id": "c6", "title": "Suspended", "description": null, "grade": null, "teacher_id": "t1", "cover_url": null,
     "price": 10, "currency": null, "duration_days": null, "is_published": true, "join_code": "SUS-1", "subject_id": null}
  ],
  "enrollments": [
    {"id": "e3", "course_id": "c3", "student_id": "u-me", "status": "active", "created_at": "2026-01-01T10:00:00+00:00"},
    {"id": "e4", "course_id": "c4", "student_id": "u-me", "status": "pending", "created_at": "2026-01-01T10:00:00+00:00"},
    {"id": "e5", "course_id": "c5", "student_id": "u-me", "status": "expired", "created_at": "2026-01-01T10:00:00+00:00"},
    {"id": "e6", "course_id": "c6", "student_id": "u-me", "status": "suspended", "created_at": "2026-01-01T10:00:00+00:00"}
  ]
})json";

}  // namespace

// Needed so that a Json can travel in a QVariant, which is how QTest::addColumn and QFETCH carry
// the price column of courseFee. It must stand at global scope and before that use.
Q_DECLARE_METATYPE(tx::Json)

class TstStudentJoinCoursePage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;

  QLineEdit* field() const { return host->find<QLineEdit>(QStringLiteral("joinCodeField")); }
  // Visibility is asked relative to the page, so the result does not depend on whether the window
  // itself is on screen. A widget that does not exist counts as not shown.
  bool shown(const QString& name) const {
    QWidget* w = host->find(name);
    return w && w->isVisibleTo(host->page());
  }
  // A hidden or missing widget gives an empty string, so comparing with a non-empty text also
  // proves that the widget is shown.
  QString text(const QString& name) const { return shown(name) ? textIn(host->page(), name) : QString(); }
  // Types the code key by key, as a user would, then waits for the button to be enabled again,
  // which the tests take as the end of the search. A failed check in here leaves only this helper;
  // the calling test still runs its next line.
  void search(const QString& typed) {
    field()->clear();
    QTest::keyClicks(field(), typed);
    QVERIFY(tap(host->find(QStringLiteral("searchCourseButton"))));
    QTRY_VERIFY(host->find<QPushButton>(QStringLiteral("searchCourseButton"))->isEnabled());
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  // Rows and the sign-in come before the page is pushed, so the page starts with a signed-in
  // student. The blank widget gives it something to lie on.
  void init() {
    host = std::make_unique<PageHost>();
    host->addRows(kStudentJoinCoursePageRows);
    host->signInAs(Role::Student);
    host->show(new QWidget);
    host->push(new StudentJoinCoursePage(host->app()));
  }
  void cleanup() { host.reset(); }

  void codeInLowerCaseWithBlanksFindsCourseAndRequests() {
    QVERIFY(host->backend.requests().isEmpty());  // nothing is searched on entry
    search(QStringLiteral("  tvx-8k4p2m "));
    // The field turns the letters to upper case as they are typed but keeps the blanks. The course
    // is found all the same, so the blanks are dropped only for the lookup.
    QCOMPARE(field()->text(), QStringLiteral("  TVX-8K4P2M "));
    QCOMPARE(text(QStringLiteral("foundCourseTitle")), QStringLiteral("Mechanics"));
    QCOMPARE(text(QStringLiteral("foundCourseSubject")), QStringLiteral("Physics"));
    QCOMPARE(text(QStringLiteral("foundGradeChip")), QStringLiteral("الصف: 11"));
    QCOMPARE(text(QStringLiteral("foundFeeChip")), QStringLiteral("الرسوم: 120"));
    QVERIFY(!shown(QStringLiteral("errorBox")));

    QVERIFY(tap(host->find(QStringLiteral("requestJoinButton"))));
    QTRY_COMPARE(text(QStringLiteral("successBoxText")),
                 QStringLiteral("تم إرسال طلب الانضمام بنجاح. بانتظار موافقة المعلم."));
    // Once the request is sent the button stays disabled, so the same course cannot be requested
    // twice from this card.
    QVERIFY(!host->find<QPushButton>(QStringLiteral("requestJoinButton"))->isEnabled());
    // Read from the table rather than the page. The seed has no enrollment for c1, so the one row
    // found is the one this request wrote.
    const auto rows =
        host->backend.db().rowsWhere(QStringLiteral("enrollments"), QStringLiteral("course_id"), Json("c1"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(tx::textOf(rows[0], "status"), QStringLiteral("pending"));
    // The course holds its price as the text "120"; the enrollment's fee reads back as the number
    // 120.
    QCOMPARE(tx::doubleOr(tx::field(rows[0], "fee")), 120.0);
    QVERIFY(shown(QStringLiteral("foundCourseCard")));
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("student_join_course_page")));

    // A new search clears the success and offers the button again.
    search(QStringLiteral("exp-1"));
    QVERIFY(!shown(QStringLiteral("successBox")));
    // The button is offered although c5 already has an expired enrollment: the search does not
    // judge enrollments, the refusal comes when the request is made.
    QVERIFY(host->find<QPushButton>(QStringLiteral("requestJoinButton"))->isEnabled());
  }

  void searchFailures_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    // Three blanks count as no code at all and get their own message.
    QTest::addRow("empty") << "   "
                           << "يرجى إدخال كود المقرر.";
    QTest::addRow("unknown") << "NOPE"
                             << "لم يتم العثور على مقرر بهذا الكود.";
    // The code matches c2, but a course that is not published gives the same answer as an unknown
    // code.
    QTest::addRow("unpublished") << "hid-1"
                                 << "لم يتم العثور على مقرر بهذا الكود.";
  }
  void searchFailures() {
    QFETCH(QString, typed);
    QFETCH(QString, error);
    search(typed);
    QCOMPARE(text(QStringLiteral("errorBoxText")), error);
    QVERIFY(!shown(QStringLiteral("foundCourseCard")));
  }

  void failedSearchShowsSafeMessage() {
    // Leaves the courses table with an id column only, so the lookup by join code fails in the
    // backend rather than finding nothing.
    host->backend.db().createTable(QStringLiteral("courses"), {QStringLiteral("id")}, Json::object(),
                                   {QStringLiteral("id")});
    search(QStringLiteral("TVX-8K4P2M"));
    QCOMPARE(text(QStringLiteral("errorBoxText")), QStringLiteral("تعذر البحث عن المقرر: ") + kGeneric);
  }

  void refusedRequests_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("error");
    QTest::addRow("active") << "ACT-1"
                            << "أنت مشترك بالفعل في هذا المقرر.";
    QTest::addRow("pending") << "PEN-1"
                             << "لديك طلب انضمام قيد المراجعة لهذا المقرر.";
    // A refusal for good is told as one, never as a failure to try again.
    QTest::addRow("expired") << "EXP-1"
                             << "انتهى التسجيل السابق. يلزم معالجة حالة التسجيل المنتهي قبل إرسال طلب انضمام "
                                "جديد، مع الحفاظ على السجل المالي السابق.";
    // A status without a message of its own is named in the text as it is stored.
    QTest::addRow("another state") << "SUS-1"
                                   << "لا يمكن إرسال طلب انضمام بسبب حالة التسجيل الحالية: suspended";
  }
  void refusedRequests() {
    QFETCH(QString, code);
    QFETCH(QString, error);
    search(code);
    QVERIFY(tap(host->find(QStringLiteral("requestJoinButton"))));
    QTRY_COMPARE(text(QStringLiteral("errorBoxText")), error);
    // The card stays and its button is available again.
    QVERIFY(shown(QStringLiteral("foundCourseCard")));
    QVERIFY(host->find<QPushButton>(QStringLiteral("requestJoinButton"))->isEnabled());
    // The label is compared as well, so a text left over from the running request would be caught.
    QCOMPARE(host->find<QPushButton>(QStringLiteral("requestJoinButton"))->text(),
             QStringLiteral("طلب الانضمام إلى المقرر"));
  }

  // Enter in the code field searches as the button does; the field carries a line icon, no glyph.
  void enterInTheCodeFieldSearches() {
    auto* key = field()->findChild<QAction*>(QStringLiteral("joinCodeIcon"));
    QVERIFY(key && !key->icon().isNull() && key->text().isEmpty());
    QTest::keyClicks(field(), QStringLiteral("tvx-8k4p2m"));
    QTest::keyClick(field(), Qt::Key_Return);
    QTRY_COMPARE(text(QStringLiteral("foundCourseTitle")), QStringLiteral("Mechanics"));
    // One read proves that Enter does not start the search twice.
    QCOMPARE(requestCount(host->backend, QStringLiteral("/rest/v1/courses")), 1);
    // The code stays as typed after the search.
    QCOMPARE(field()->text(), QStringLiteral("TVX-8K4P2M"));
  }

  void untitledCourse() {
    search(QStringLiteral("act-1"));
    // c3 has an empty title and a null price: the title falls back to a general name and the fee
    // chip is left out instead of showing zero.
    QCOMPARE(text(QStringLiteral("foundCourseTitle")), QStringLiteral("مقرر تعليمي"));
    QVERIFY(!shown(QStringLiteral("foundFeeChip")));
  }

  void courseFee_data() {
    QTest::addColumn<Json>("price");
    QTest::addColumn<double>("fee");
    QTest::addRow("number") << Json(99.5) << 99.5;
    QTest::addRow("text") << Json("120") << 120.0;
    // Json() is null, the value a course without a price carries.
    QTest::addRow("missing") << Json() << 0.0;
    QTest::addRow("unparsable text") << Json("abc") << 0.0;
  }
  void courseFee() {
    QFETCH(Json, price);
    QFETCH(double, fee);
    const Json course{{"price", price}};
    QCOMPARE(StudentJoinCoursePage::courseFee(CourseRow(course)), fee);
  }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// it.
QTEST_MAIN(TstStudentJoinCoursePage)
#include "tst_student_join_course_page.moc"
