// The rules the sections page, its calendar and the printed timetable share: the labels of
// students and courses, the slot checks, which slots hold on a date, a day's events, the week
// shown, the notice texts and the week grid's geometry.

#include "app/features/sections/presentation/section_rules.h"

#include <QTest>

using tx::Json;
using tx::JsonList;
namespace R = SectionRules;

namespace {

Json parse(const char* text) { return Json::parse(text); }
// Keeps the order of the texts, which matters where a test picks a row by index, such as
// s.assignments[1].
JsonList parseAll(std::initializer_list<const char*> texts) {
  JsonList rows;
  for (const char* text : texts) rows << parse(text);
  return rows;
}

// Two courses, an active section with three slots, an inactive one with one, and two
// enrollments (one assigned).
SectionsSnapshot rulesSnapshot() {
  // The rows are linked by id alone, so changing an id here silently changes what the lookups in
  // several tests find.
  SectionsSnapshot s;
  s.courses = HeldRows<SectionCourseRow>(parseAll({R"({"id": "c1", "title": "Algebra", "grade": "10"})",
                                                   R"({"id": "c2", "title": null, "grade": ""})"}));
  // s1 is the ordinary case. s2 is inactive although its slot is active, and s3 has no name and
  // belongs to the course without a title, which brings out both fallback labels.
  s.sections = HeldRows<SectionRow>(parseAll({R"({"id": "s1", "course_id": "c1", "name": "A", "is_active": true})",
                                              R"({"id": "s2", "course_id": "c2", "name": "B", "is_active": false})",
                                              R"({"id": "s3", "course_id": "c2", "is_active": true})"}));
  s.enrollments =
      HeldRows<SectionEnrollmentRow>(parseAll({R"({"id": "e1", "course_id": "c1", "student_id": "st1"})",
                                               R"({"id": "e2", "course_id": "c1", "student_id": "st2"})",
                                               R"({"id": "e3", "course_id": "c2", "student_id": "st1"})"}));
  // a1 takes e1 and a3 takes e3, which leaves e2 free. a2 points to an enrollment that is not in
  // the list, so no student can be found for it.
  s.assignments =
      HeldRows<SectionAssignmentRow>(parseAll({R"({"id": "a1", "enrollment_id": "e1", "section_id": "s1"})",
                                               R"({"id": "a2", "enrollment_id": "gone", "section_id": "s1"})",
                                               R"({"id": "a3", "enrollment_id": "e3", "section_id": "s3"})"}));
  // Load order: weekday and start descending.
  s.schedulesBySection["s1"] = HeldRows<SlotRow>(parseAll(
      {R"({"id": "r3", "section_id": "s1", "weekday": 2, "starts_at": "16:00:00", "ends_at": "17:00:00", "effective_from": "2026-01-01", "is_active": true})",
       R"({"id": "r2", "section_id": "s1", "weekday": 2, "starts_at": "08:30:00", "ends_at": "09:15:00", "effective_from": "2026-01-01", "is_active": true})",
       R"({"id": "r1", "section_id": "s1", "weekday": 2, "starts_at": "12:00:00", "ends_at": "13:00:00", "effective_from": "2026-01-01", "is_active": "true"})"}));
  // r4 is active and on the right weekday, so the inactive section is the only thing that keeps it
  // out of the day's events.
  s.schedulesBySection["s2"] = HeldRows<SlotRow>(parseAll(
      {R"({"id": "r4", "section_id": "s2", "weekday": 2, "starts_at": "10:00:00", "ends_at": "11:00:00", "is_active": true})"}));
  // r5 has no effective dates and still holds on any date.
  s.schedulesBySection["s3"] = HeldRows<SlotRow>(parseAll(
      {R"({"id": "r5", "section_id": "s3", "weekday": 2, "starts_at": "11:00:00", "ends_at": "12:00:00", "is_active": true})"}));
  return s;
}

}  // namespace

// Works on rows built in memory, with no backend or page, so a failure here points to the rules
// themselves or to the reading of a row.
class TstSectionRules : public QObject {
  Q_OBJECT

 private slots:
  void studentLabels_data() {
    // The text "null" in the profile column means that no profile is stored at all, which differs
    // from a profile with a blank name.
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("student");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("label");
    // The name and grade are trimmed, then joined with the number by bullets.
    QTest::addRow("name, number and grade") << R"({"full_name": " سارة "})"
                                            << R"({"student_number": "101", "grade": " 10 "})"
                                            << "st1"
                                            << "سارة • رقم 101 • الصف 10";
    QTest::addRow("name only") << R"({"full_name": "سارة"})"
                               << "{}"
                               << "st1"
                               << "سارة";
    // A name of spaces counts as none, so the number takes its place at the front and is not
    // repeated.
    QTest::addRow("number and grade, no name") << R"({"full_name": "  "})"
                                               << R"({"student_number": "7", "grade": "9"})"
                                               << "st1"
                                               << "الطالب 7 • الصف 9";
    QTest::addRow("number only") << "null"
                                 << R"({"student_number": "7"})"
                                 << "st1"
                                 << "الطالب 7";
    // A grade alone does not tell who the student is, so it is dropped and the fallback is shown.
    QTest::addRow("nothing known") << "null"
                                   << R"({"grade": "9"})"
                                   << "st1"
                                   << "اسم الطالب غير متاح";
    // The empty id decides the label, even though st1 has a name in the snapshot.
    QTest::addRow("no id") << R"({"full_name": "سارة"})"
                           << "{}"
                           << ""
                           << "طالب غير معروف";
  }
  void studentLabels() {
    QFETCH(QString, profile);
    QFETCH(QString, student);
    QFETCH(QString, id);
    QFETCH(QString, label);
    SectionsSnapshot s;
    if (profile != QLatin1String("null"))
      s.profilesById.insert("st1", Held<SectionStudentRow>(Json::parse(profile.toStdString())));
    // The student row is always stored under st1, as "{}" where nothing is known, while the id
    // asked for comes from the table.
    s.studentsById.insert("st1", Held<SectionStudentRow>(Json::parse(student.toStdString())));
    QCOMPARE(R::studentLabel(s, id), label);
  }

  void courseLabels() {
    const SectionsSnapshot s = rulesSnapshot();
    // The grade is appended after a dash. c2 has a null title and an empty grade, so it shows the
    // general word alone, with no dash left hanging. c9 is not in the list and gets a label of its
    // own.
    QCOMPARE(R::courseTitle(s, "c1"), QStringLiteral("Algebra - 10"));
    QCOMPARE(R::courseTitle(s, "c2"), QStringLiteral("مقرر"));
    QCOMPARE(R::courseTitle(s, "c9"), QStringLiteral("مقرر غير معروف"));
  }

  // An assignment whose enrollment is no longer active has no student: it is not told of changes,
  // and its enrollment is offered again nowhere while the assignment stands.
  void assignmentsAndRecipients() {
    const SectionsSnapshot s = rulesSnapshot();
    // Index 1 is a2, whose enrollment "gone" cannot be found; the answer is an empty id and not an
    // error.
    QCOMPARE(R::studentIdForAssignment(s, s.assignments[1]), QString());
    // s1 has two assignments but one recipient, since a2 leads to no student.
    QCOMPARE(R::recipientsOf(s, "s1"), QStringList{"st1"});
    QCOMPARE(R::assignmentsOf(s, "s1").size(), 2);
    // s1 is for course c1, which has e1 and e2. e1 is taken by a1, so e2 alone is offered.
    const HeldRows<SectionEnrollmentRow> candidates = R::candidatesFor(s, s.sections[0]);
    QCOMPARE(candidates.size(), 1);
    QCOMPARE(candidates[0].id(), QStringLiteral("e2"));
    // The only enrollment in c2 is e3, and a3 already holds it.
    QVERIFY(R::candidatesFor(s, s.sections[2]).isEmpty());
  }

  void times_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("passes");
    QTest::addRow("morning") << "09:00" << true;
    // Spaces around the time are ignored.
    QTest::addRow("last minute") << " 23:59 " << true;
    QTest::addRow("midnight") << "00:00" << true;
    QTest::addRow("24 hours") << "24:00" << false;
    // Two digits are required for the hour in typed input, although minutesOf below reads "9:05"
    // from a stored row.
    QTest::addRow("one digit hour") << "9:00" << false;
    QTest::addRow("60 minutes") << "10:60" << false;
    QTest::addRow("seconds") << "10:00:00" << false;
    // Only the digits 0 to 9 pass; a check that accepts any Unicode digit would let this row
    // through.
    QTest::addRow("arabic digits") << "١٠:٠٠" << false;
    QTest::addRow("empty") << "" << false;
  }
  void times() {
    QFETCH(QString, text);
    QFETCH(bool, passes);
    // Follows the form validator convention: nullopt means valid, and a text is the message to
    // show.
    QCOMPARE(R::validateTime(text),
             passes ? std::nullopt : std::optional<QString>(QStringLiteral("اكتب الوقت بصيغة HH:MM")));
    QCOMPARE(R::validateTime(std::nullopt), std::optional<QString>(QStringLiteral("اكتب الوقت بصيغة HH:MM")));
  }

  void dates_data() {
    QTest::addColumn<QString>("text");
    // There are two messages: one for text not shaped like YYYY-MM-DD, the other for text of the
    // right shape that names no real day.
    QTest::addColumn<QString>("message");  // empty: passes
    QTest::addRow("date") << "2026-03-01"
                          << "";
    QTest::addRow("padded") << " 2026-03-01 "
                            << "";
    // 2028 is a leap year, so 29 February exists.
    QTest::addRow("leap day") << "2028-02-29"
                              << "";
    QTest::addRow("13th month") << "2026-13-01"
                                << "التاريخ غير صحيح";
    // Must be refused and not rolled over to 2 March.
    QTest::addRow("30 February") << "2026-02-30"
                                 << "التاريخ غير صحيح";
    QTest::addRow("short") << "2026-3-1"
                           << "اكتب التاريخ بصيغة YYYY-MM-DD";
    QTest::addRow("slashes") << "2026/03/01"
                             << "اكتب التاريخ بصيغة YYYY-MM-DD";
    QTest::addRow("empty") << ""
                           << "اكتب التاريخ بصيغة YYYY-MM-DD";
  }
  void dates() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(R::validateDate(text), message.isEmpty() ? std::nullopt : std::optional<QString>(message));
  }

  void applies_data() {
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("holds");
    // Both bounds are part of the range: 1 and 31 March hold, 28 February and 1 April do not.
    const char* march = R"({"is_active": true, "effective_from": "2025-03-01", "effective_until": "2025-03-31"})";
    QTest::addRow("first day") << march << QDate(2025, 3, 1) << true;
    QTest::addRow("last day") << march << QDate(2025, 3, 31) << true;
    QTest::addRow("day before") << march << QDate(2025, 2, 28) << false;
    QTest::addRow("next month") << march << QDate(2025, 4, 1) << false;
    QTest::addRow("open end") << R"({"is_active": true, "effective_from": "2025-03-01", "effective_until": null})"
                              << QDate(2030, 1, 1) << true;
    // A bound that cannot be read as a date counts as no bound, so the slot holds even in 2020.
    QTest::addRow("unreadable bound") << R"({"is_active": true, "effective_from": "soon"})" << QDate(2020, 1, 1)
                                      << true;
    QTest::addRow("inactive") << R"({"is_active": false})" << QDate(2025, 3, 5) << false;
    // The flag must be a JSON true. The text "true" counts as inactive, which is also what drops
    // r1 from dayEvents.
    QTest::addRow("flag as text") << R"({"is_active": "true"})" << QDate(2025, 3, 5) << false;
  }
  void applies() {
    QFETCH(QString, slot);
    QFETCH(QDate, date);
    QFETCH(bool, holds);
    const Json row = Json::parse(slot.toStdString());
    QCOMPARE(R::scheduleApplies(SlotRow(row), date), holds);
  }

  // Active sections only, active slots only, sorted by start whatever the load order, each with
  // its section's name (or "شعبة") and course label.
  void dayEvents() {
    const SectionsSnapshot s = rulesSnapshot();
    // 15 December 2026 is a Tuesday, weekday 2. The caller passes both values, and they have to
    // agree.
    const QList<CalendarEvent> events = R::eventsForDay(s, 2, QDate(2026, 12, 15));
    QStringList ids, names, courses;
    for (const CalendarEvent& e : events) {
      ids << e.slot.id();
      names << e.sectionName;
      courses << e.courseTitle;
    }
    // Of the five slots, r1 falls out for its text flag and r4 for its inactive section. The rest
    // sort as 08:30, 11:00 and 16:00, which mixes s1 and s3, so sorting within each section would
    // not be enough.
    QCOMPARE(ids, (QStringList{"r2", "r5", "r3"}));
    QCOMPARE(names, (QStringList{"A", "شعبة", "A"}));
    QCOMPARE(courses, (QStringList{"Algebra - 10", "مقرر", "Algebra - 10"}));
    QCOMPARE(events[0].sectionId, QStringLiteral("s1"));
    // No slot is on weekday 3, so the result is an empty list.
    QVERIFY(R::eventsForDay(s, 3, QDate(2026, 12, 16)).isEmpty());
  }

  void weeks_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QDate>("sunday");
    QTest::addRow("tuesday") << QDate(2026, 12, 15) << 0 << QDate(2026, 12, 13);
    // QDate numbers Sunday as 7. Taking that number off as it stands would land on 6 December, a
    // week too early.
    QTest::addRow("sunday itself") << QDate(2026, 12, 13) << 0 << QDate(2026, 12, 13);
    // Saturday closes the week that began on the 13th; it does not open the next one.
    QTest::addRow("saturday") << QDate(2026, 12, 19) << 0 << QDate(2026, 12, 13);
    QTest::addRow("next week") << QDate(2026, 12, 15) << 1 << QDate(2026, 12, 20);
    // Offsets are whole weeks from this week's Sunday: the 13th less 14 days is 29 November.
    QTest::addRow("two back") << QDate(2026, 12, 15) << -2 << QDate(2026, 11, 29);
    QTest::addRow("over new year") << QDate(2026, 12, 15) << 2 << QDate(2026, 12, 27);
  }
  void weeks() {
    QFETCH(QDate, today);
    QFETCH(int, offset);
    QFETCH(QDate, sunday);
    QCOMPARE(R::weekStart(today, offset), sunday);
    // Weekdays run from 0 for Sunday, as in the stored slots, and not from 1 to 7 as in QDate.
    QCOMPARE(R::weekdayOf(sunday), 0);
  }

  void labelsAndMinutes() {
    // Day before month, without leading zeros.
    QCOMPARE(R::dateLabel(QDate(2026, 1, 3)), QStringLiteral("3/1"));
    QCOMPARE(R::dateLabel(QDate(2025, 12, 28)), QStringLiteral("28/12"));
    // A slot without a time (null or left out) reads as none.
    const Json untimed = parse(R"({"starts_at": null})");
    QCOMPARE(SlotRow(untimed).startsAt(), std::nullopt);
    QCOMPARE(SlotRow(untimed).endsAt(), std::nullopt);
    // 8 × 60 + 30 = 510; the seconds are ignored.
    QCOMPARE(R::minutesOf(QStringLiteral("08:30:00")), 510);
    QCOMPARE(R::minutesOf(QStringLiteral("9:05")), 545);
    // Missing or unreadable times count as midnight, so callers always get a number to sort and
    // draw with.
    QCOMPARE(R::minutesOf(std::nullopt), 0);
    QCOMPARE(R::minutesOf(QStringLiteral("noon")), 0);
    // Each part is read on its own: the bad hour counts as 0 and the 15 minutes are kept.
    QCOMPARE(R::minutesOf(QStringLiteral("xx:15")), 15);
    // Cuts off the seconds and adds nothing, so a short time stays short.
    QCOMPARE(R::shortTime(QStringLiteral("15:00:00")), QStringLiteral("15:00"));
    QCOMPARE(R::shortTime(QStringLiteral("9:00")), QStringLiteral("9:00"));
    // Fills up to five characters with spaces on the right; a missing time becomes five spaces.
    // The notice texts below rely on this width.
    QCOMPARE(R::paddedTime(QStringLiteral("9:00")), QStringLiteral("9:00 "));
    QCOMPARE(R::paddedTime(std::nullopt), QStringLiteral("     "));
  }

  void gridPlaces_data() {
    // The grid starts at 07:00 with 58 units to the hour, and its foot is at 870, which is 15
    // hours or 22:00.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("height");
    // The top is held at 0, but the height still covers the full 90 minutes: 1.5 × 58 = 87.
    QTest::addRow("starts before 07:00") << "06:00"
                                         << "07:30" << 0 << 87;
    // 13 hours below 07:00 gives 13 × 58 = 754.
    QTest::addRow("evening hour") << "20:00"
                                  << "21:00" << 754 << 58;
    QTest::addRow("first hour") << "07:00"
                                << "08:00" << 0 << 58;
    // 30 minutes would be 29 units, which is below the smallest height of 44, so 44 is used.
    QTest::addRow("10 minutes drawn as 30") << "10:00"
                                            << "10:10" << 174 << 44;
    // The length is capped at 8 hours: 8 × 58 = 464.
    QTest::addRow("10 hours drawn as 8") << "08:00"
                                         << "18:00" << 58 << 464;
    // A negative length is treated like a very short one and gets the smallest height.
    QTest::addRow("ends before it starts") << "10:00"
                                           << "09:00" << 174 << 44;
    // 14.5 × 58 = 841 is past the lowest top of 838. From there 870 - 838 = 32 units are left, so
    // here the foot wins over the smallest height of 44.
    QTest::addRow("late: held at the lowest top, room left") << "21:30"
                                                             << "22:00" << 838 << 32;
    // 239 minutes would need about 231 units, but only 870 - 754 = 116 remain.
    QTest::addRow("long late event cut at the foot") << "20:00"
                                                     << "23:59" << 754 << 116;
  }
  void gridPlaces() {
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, top);
    QFETCH(int, height);
    const R::GridPlace place =
        R::gridPlace(R::minutesOf(start), R::minutesOf(end));
    QCOMPARE(place.top, top);
    QCOMPARE(place.height, height);
  }

  void notices_data() {
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("body");
    // The seconds are cut and the place is trimmed before it goes into the sentence.
    QTest::addRow("with place")
        << R"({"weekday": 0, "starts_at": "08:30:00", "ends_at": "10:00:00", "location": " القاعة 3 "})"
        << "Algebra - 10 — A. الأحد من 08:30 إلى 10:00، المكان: القاعة 3.";
    // A place of spaces is left out together with its label. "9:00" is padded to five characters,
    // which explains the double space after it and the space before the full stop.
    QTest::addRow("blank place, short times")
        << R"({"weekday": 6, "starts_at": "9:00", "ends_at": "9:45", "location": "  "})"
        << "Algebra - 10 — A. السبت من 9:00  إلى 9:45 .";
    // Weekday 9 has no name, so the text says the day is not set. The null start leaves five
    // spaces between the two that belong to the sentence.
    QTest::addRow("no day") << R"({"weekday": 9, "starts_at": null, "ends_at": "10:00:00"})"
                            << "Algebra - 10 — A. اليوم غير محدد من       إلى 10:00.";
  }
  void notices() {
    QFETCH(QString, slot);
    QFETCH(QString, body);
    const SectionsSnapshot s = rulesSnapshot();
    const Json row = Json::parse(slot.toStdString());
    QCOMPARE(R::scheduleNoticeBody(s, s.sections[0], SlotRow(row)), body);
  }

  void noticeRowsAndDeleteBody() {
    const SectionsSnapshot s = rulesSnapshot();
    QCOMPARE(R::deleteNoticeBody(s, s.sections[0]), QStringLiteral("تم حذف أحد مواعيد Algebra - 10 — A."));
    // Makes one row for each user id, in the order given.
    const JsonList rows = SectionsRepository::noticeRows({"st1", "st2"}, R::noticeOf(s.sections[0], "t", "b"));
    QCOMPARE(rows.size(), 2);
    // Comparing the dumped text checks the whole row at once, so an extra or missing field fails
    // as well.
    QCOMPARE(rows[1].dump(), Json::parse(R"({"user_id": "st2", "title": "t", "body": "b", "type": "schedule",
        "data": {"section_id": "s1", "course_id": "c1", "screen": "student_schedule"}})")
                                 .dump());
    // A section without a course must still give a notice, with course_id reading as null.
    const Json courseless = parse(R"({"id": "s9"})");
    QVERIFY(tx::field(tx::field(SectionsRepository::noticeRows({"x"}, R::noticeOf(SectionRow(courseless), "t", "b"))[0],
                                "data"),
                      "course_id")
                .is_null());
  }

  void slotLines() {
    const Json slot =
        parse(R"({"weekday": 3, "starts_at": "15:00:00", "ends_at": "16:30:00", "effective_from": "2026-01-01",
        "effective_until": "2026-06-30", "location": "Zoom", "notes": null, "is_active": false})");
    // Weekday 3 is Wednesday when Sunday is 0.
    QCOMPARE(R::slotTitle(SlotRow(slot)), QStringLiteral("الأربعاء • 15:00 - 16:30"));
    // The subtitle joins only the parts that exist: the null notes leave no empty bullet, and the
    // inactive mark comes last.
    QCOMPARE(R::slotSubtitle(SlotRow(slot)), QStringLiteral("2026-01-01 إلى 2026-06-30 • Zoom • غير نشط"));
    const Json noDay = parse(R"({"weekday": 8})");
    // Missing times are left empty here, not padded as in the notices, so only the separators
    // remain.
    QCOMPARE(R::slotTitle(SlotRow(noDay)), QStringLiteral("اليوم •  - "));
  }

  void colours() {
    QSet<QRgb> seen;
    // The ids range from short ones to an empty one and a full UUID; each has to get a colour.
    for (const QString& id : QStringList{"s1", "s2", "s3", "a", "", "10000000-0000-4000-8000-000000000201"}) {
      const QColor colour = R::sectionColour(id);
      // A second call must give the same colour, or a section would change colour between one
      // drawing and the next.
      QCOMPARE(R::sectionColour(id), colour);
      seen.insert(colour.rgb());
    }
    const QSet<QRgb> palette{QColor(0xFF3F51B5).rgb(), QColor(0xFF009688).rgb(), QColor(0xFFFF5722).rgb(),
                             QColor(0xFF9C27B0).rgb(), QColor(0xFF2196F3).rgb(), QColor(0xFFE91E63).rgb()};
    // Given a set, contains() asks whether every colour seen is in the palette.
    QVERIFY(palette.contains(seen));
    // A function that returned one fixed colour would pass the checks above, so at least two must
    // differ.
    QVERIFY(seen.size() > 1);
  }
};

QTEST_MAIN(TstSectionRules)
#include "tst_section_rules.moc"
