#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"
#include "tests/support/app_fixture.h"
#include "tests/support/request_text.h"

#include <QTest>

using tx::Json;
using tx::JsonList;
using namespace testing;

namespace {

const char* kTableRowsSeed = R"json({
  "modules": [
    {"id": "m1", "course_id": "c1", "title": "أولى", "sort_order": 1},
    {"id": "m2", "course_id": "c1", "title": "ثانية", "sort_order": 2},
    {"id": "m3", "course_id": "c2", "title": "ثالثة", "sort_order": 1}
  ],
  "lessons": [
    {"id": "l1", "module_id": "m1", "title": "منشور", "sort_order": 2, "is_published": true},
    {"id": "l2", "module_id": "m1", "title": "مسودة", "sort_order": 1, "is_published": false},
    {"id": "l3", "module_id": "m3", "title": "آخر", "sort_order": 1, "is_published": true}
  ],
  "lesson_progress": [
    {"id": "p1", "lesson_id": "l1", "student_id": "u-student", "progress_percent": 100},
    {"id": "p2", "lesson_id": "l1", "student_id": "u-other", "progress_percent": 40}
  ]
})json";

}  // namespace

class TstTableRows : public QObject {
  Q_OBJECT
  // The rules are off: what is tested is the request each helper builds, not who may read.
  AppFixture fx{AccessRules::Off};

 private slots:
  void initTestCase() { fx.addRows(kTableRowsSeed); }
  void init() { fx.backend.clearRequests(); }

  // Ids are cleaned before the request, and no ids left means no request at all.
  void amongCleansIdsAndSkipsAnEmptyList() {
    const JsonList rows = await(
        TableRows::among(*fx.client, "modules", "id", "course_id", {"c2", "", "c1", "c2"}, TableRows::ascending("id")));
    QCOMPARE(idsOf(rows), (QStringList{"m1", "m2", "m3"}));
    QCOMPARE(describedRequests(fx.backend),
             QStringList{"GET /rest/v1/modules?select=id&course_id=in.(c2,c1)&order=id.asc.nullslast"});

    fx.backend.clearRequests();
    QVERIFY(await(TableRows::among(*fx.client, "modules", "id", "course_id", {"", ""})).isEmpty());
    QVERIFY(describedRequests(fx.backend).isEmpty());
  }

  // One parent and many send the same condition after the parent's filter and the same order.
  void childrenOfOneParentAndOfMany() {
    const TableRows::Children lessons{"lessons", "id", "module_id", TableRows::descending("sort_order"),
                                      std::pair{QString("is_published"), tx::FilterValue(true)}};
    QCOMPARE(idsOf(await(lessons.of(*fx.client, "m1"))), QStringList{"l1"});
    QCOMPARE(idsOf(await(lessons.ofAny(*fx.client, {"m3", "m1", "m3"}))), (QStringList{"l1", "l3"}));
    QVERIFY(await(lessons.ofAny(*fx.client, {})).isEmpty());
    QCOMPARE(describedRequests(fx.backend),
             (QStringList{"GET /rest/v1/lessons?select=id&module_id=eq.m1&is_published=eq.true"
                          "&order=sort_order.desc.nullslast",
                          "GET /rest/v1/lessons?select=id&module_id=in.(m3,m1)&is_published=eq.true"
                          "&order=sort_order.desc.nullslast"}));
  }

  // The signed-in user's own row, never another's; signed out there is nothing to ask.
  void ownRowIsTheSignedInUsers() {
    QVERIFY(!await(TableRows::ownRow(*fx.client, "lesson_progress", "id", "lesson_id", "l1", "student_id")));
    QVERIFY(describedRequests(fx.backend).isEmpty());

    fx.signInAs(Role::Student, "u-student");
    const std::optional<Json> row =
        await(TableRows::ownRow(*fx.client, "lesson_progress", "id", "lesson_id", "l1", "student_id"));
    QVERIFY(row);
    QCOMPARE(tx::textOf(*row, "id"), QStringLiteral("p1"));
    QCOMPARE(describedRequests(fx.backend),
             QStringList{"GET /rest/v1/lesson_progress?select=id&lesson_id=eq.l1&student_id=eq.u-student [one]"});
  }

  // A change or removal that reached no row (one the access rules refused looks the same) fails
  // instead of passing for done; the rows it reached are read back by the filter's column. A
  // change of whatever rows match may reach none.
  void writesThatReachNoRowFail() {
    const QString unchanged = "_Exception|" + TableRows::notChangedText;
    const QString unremoved = "_Exception|" + TableRows::notRemovedText;
    const Json publish{{"is_published", true}};
    QCOMPARE(outcomeOf(TableRows::updateWhere(*fx.client, "lessons", publish, "id", "l2")), QString("ok"));
    QCOMPARE(outcomeOf(TableRows::updateWhere(*fx.client, "lessons", publish, "id", "gone")), unchanged);
    QCOMPARE(outcomeOf(TableRows::updateWhere(*fx.client, "lessons", publish, {"id", "l3"}, {"module_id", "m1"})),
             unchanged);
    QCOMPARE(outcomeOf(TableRows::updateAnyWhere(*fx.client, "lessons", publish, {"id", "l3"}, {"module_id", "m1"})),
             QString("ok"));
    QCOMPARE(outcomeOf(TableRows::removeWhere(*fx.client, "lesson_progress", "id", "gone")), unremoved);
    QCOMPARE(outcomeOf(TableRows::removeWhere(*fx.client, "lesson_progress", "id", "p2",
                                              TableRows::Condition{"student_id", "u-student"})),
             unremoved);
    QCOMPARE(outcomeOf(TableRows::removeWhere(*fx.client, "lesson_progress", "id", "p2")), QString("ok"));
    QCOMPARE(describedRequests(fx.backend),
             (QStringList{"PATCH /rest/v1/lessons?select=id&id=eq.l2", "PATCH /rest/v1/lessons?select=id&id=eq.gone",
                          "PATCH /rest/v1/lessons?select=id&id=eq.l3&module_id=eq.m1",
                          "PATCH /rest/v1/lessons?id=eq.l3&module_id=eq.m1",
                          "DELETE /rest/v1/lesson_progress?select=id&id=eq.gone",
                          "DELETE /rest/v1/lesson_progress?select=id&id=eq.p2&student_id=eq.u-student",
                          "DELETE /rest/v1/lesson_progress?select=id&id=eq.p2"}));
  }

  // The distinct non-empty texts of a column keep the order they were met in.
  void distinctTextsKeepFirstSeenOrder() {
    const JsonList rows{Json{{"k", "b"}}, Json{{"k", ""}}, Json{{"k", "a"}},
                        Json{{"k", "b"}}, Json::object(),  Json{{"k", 7}}};
    QCOMPARE(BackendAccess::distinctTexts(rows, "k"), (QStringList{"b", "a", "7"}));
  }
};

QTEST_GUILESS_MAIN(TstTableRows)
#include "tst_table_rows.moc"
