#include "app/core/data/course_rows.h"

#include <QTest>
#include <type_traits>

using tx::Json;

// A view over a row that is gone would read freed memory: a temporary row is refused outright.
static_assert(!std::is_constructible_v<CourseRow, Json&&>);
static_assert(!std::is_constructible_v<EnrollmentRow, Json>);
static_assert(std::is_constructible_v<EnrollmentRow, const Json&>);

class TstCourseRows : public QObject {
  Q_OBJECT

 private slots:
  // A column's text is the system's text form of the value as held; a fallback stands only for a
  // column that is absent or null, never for an empty text.
  void textsAndFallbacks_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("titleOr");
    QTest::addColumn<bool>("hasTitle");
    QTest::addRow("text") << QByteArray(R"({"title": "Algebra"})") << QString("Algebra") << QString("Algebra") << true;
    QTest::addRow("empty text") << QByteArray(R"({"title": ""})") << QString("") << QString("") << true;
    QTest::addRow("null") << QByteArray(R"({"title": null})") << QString("") << QString("fallback") << false;
    QTest::addRow("absent") << QByteArray(R"({})") << QString("") << QString("fallback") << false;
    QTest::addRow("whole number") << QByteArray(R"({"title": 12})") << QString("12") << QString("12") << true;
    QTest::addRow("real number") << QByteArray(R"({"title": 12.0})") << QString("12.0") << QString("12.0") << true;
    QTest::addRow("no object") << QByteArray(R"([1, 2])") << QString("") << QString("fallback") << false;
  }
  void textsAndFallbacks() {
    QFETCH(QByteArray, row);
    QFETCH(QString, title);
    QFETCH(QString, titleOr);
    QFETCH(bool, hasTitle);
    const Json read = tx::parseJson(row);
    const CourseRow course(read);
    QCOMPARE(course.title(), title);
    QCOMPARE(course.titleOr(QStringLiteral("fallback")), titleOr);
    QCOMPARE(course.hasTitle(), hasTitle);
    // Other tables' views read their own columns the same way.
    QCOMPARE(LessonRow(read).titleOr(QStringLiteral("fallback")), titleOr);
    QCOMPARE(AssignmentRow(read).titleOr(QStringLiteral("fallback")), titleOr);
  }

  // A flag is set only by the boolean true: "true", 1 and a missing value leave it off.
  void flags_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<bool>("published");
    QTest::addRow("true") << QByteArray(R"({"is_published": true})") << true;
    QTest::addRow("false") << QByteArray(R"({"is_published": false})") << false;
    QTest::addRow("text") << QByteArray(R"({"is_published": "true"})") << false;
    QTest::addRow("one") << QByteArray(R"({"is_published": 1})") << false;
    QTest::addRow("null") << QByteArray(R"({"is_published": null})") << false;
    QTest::addRow("absent") << QByteArray(R"({})") << false;
  }
  void flags() {
    QFETCH(QByteArray, row);
    QFETCH(bool, published);
    const Json read = tx::parseJson(row);
    QCOMPARE(CourseRow(read).isPublished(), published);
    QCOMPARE(LessonRow(read).isPublished(), published);
  }

  // Embedded rows read through their own views; a missing or malformed one reads as empty, never
  // throws.
  void embeddedRows() {
    const Json full = tx::parseJson(R"({"id": "e1", "status": "active", "fee": "150", "paid": 90,
        "student": {"id": "s1", "student_number": "1001", "grade": "10",
                    "profile": {"id": "s1", "full_name": " Sara ", "phone": "0501"}},
        "course": {"id": "c1", "title": "Algebra", "subject": {"name": "Math"}}})");
    const EnrollmentRow enrollment(full);
    QCOMPARE(enrollment.student().studentNumber(), QStringLiteral("1001"));
    QCOMPARE(enrollment.student().profile().fullName(), QStringLiteral(" Sara "));
    QVERIFY(enrollment.student().profile().hasFullName());
    QCOMPARE(enrollment.course().title(), QStringLiteral("Algebra"));
    QCOMPARE(enrollment.course().subjectName(), QStringLiteral("Math"));
    QCOMPARE(enrollment.fee(), QStringLiteral("150"));
    QVERIFY(enrollment.paidValue() == Json(90));

    for (const char* text : {R"({"id": "e2"})", R"({"student": "s1", "course": [1]})",
                             R"({"student": {"profile": null}, "course": {"subject": "Math"}})"}) {
      const Json bare = tx::parseJson(text);
      const EnrollmentRow row(bare);
      QCOMPARE(row.student().profile().fullName(), QString());
      QVERIFY(!row.student().profile().hasFullName());
      QCOMPARE(row.student().studentNumber(), QString());
      QCOMPARE(row.course().title(), QString());
      QCOMPARE(row.course().subjectName(), QString());
      QCOMPARE(row.statusOr(QStringLiteral("active")), QStringLiteral("active"));
      QCOMPARE(row.feeOr(QStringLiteral("0")), QStringLiteral("0"));
    }
  }

  // A view copies nothing: it reads the row as it is held now.
  void viewsReadTheRowAsHeld() {
    Json held = tx::parseJson(R"({"id": "c1", "title": "Old"})");
    const CourseRow course(held);
    held["title"] = "New";
    held["id"] = nullptr;
    QCOMPARE(course.title(), QStringLiteral("New"));
    QCOMPARE(course.id(), QString());
    // A null id is named all the same; an absent one is not.
    QVERIFY(course.namesId());
    held.erase("id");
    QVERIFY(!course.namesId());
    QCOMPARE(&course.json(), &held);
  }
};

QTEST_MAIN(TstCourseRows)
#include "tst_course_rows.moc"
