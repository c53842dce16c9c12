#pragma once

#include "app/features/teacher/data/teacher_repository.h"
#include "tests/app/students/student_test_support.h"

#include <functional>

// Shared by the tests of TeacherRepository: a backend holding two teachers' courses, and the
// requests as one line each.
namespace teachertest {

using studenttest::dataRequests;
using studenttest::operationFailure;
using studenttest::outcomeOf;
using studenttest::queryOf;

inline const QString kSignedOut = QStringLiteral("يجب تسجيل الدخول بحساب المعلم.");

// The schema every test shares: embeds need their foreign keys, and every table exists even when
// a test seeds no row into it.
inline tx::Json schemaSeed() {
  return tx::parseJson(R"json({
    "subjects": {"rows": []},
    "profiles": {"rows": []},
    "students": {"rows": [], "foreign_keys": [{"column": "id", "references": "profiles.id"}]},
    "courses": {"rows": [], "foreign_keys": [{"column": "subject_id", "references": "subjects.id"}]},
    "modules": {"rows": [], "foreign_keys": [{"column": "course_id", "references": "courses.id"}]},
    "lessons": {"rows": [], "foreign_keys": [{"column": "module_id", "references": "modules.id"}]},
    "materials": {"rows": []},
    "assignments": {"rows": []},
    "assignment_submissions": {"rows": []},
    "enrollments": {"rows": [], "foreign_keys": [
      {"column": "course_id", "references": "courses.id"},
      {"column": "student_id", "references": "students.id"}]},
    "enrollment_monthly_fees": {"rows": [], "foreign_keys": [{"column": "enrollment_id", "references": "enrollments.id"}]},
    "enrollment_payments": {"rows": [], "foreign_keys": [
      {"column": "monthly_fee_id", "references": "enrollment_monthly_fees.id"}]}
  })json");
}

// Loads the schema with the rows of `tables` (table name -> list of rows) merged in.
inline void loadTables(lb::LocalBackend& backend, const tx::Json& tables) {
  tx::Json schema = schemaSeed();
  for (const auto& item : tables.items()) schema[item.key()]["rows"] = item.value();
  tx::Json seed = tx::Json::object();
  seed["tables"] = schema;
  backend.loadSeed(seed);
}

struct Fixture : testing::BackendFixture {
  explicit Fixture(const char* tables = "{}") {
    loadTables(backend, tx::parseJson(tables));
    backend.storage().createBucket(QStringLiteral("course-materials"), false);
  }
  void signIn(const QString& id = QStringLiteral("t-me")) {
    studenttest::signInAs(*this, id, id + QStringLiteral("@example.com"));
  }
};

// "METHOD /path?name=value&..." with " [one]" when one row was asked for.
inline QStringList described(const lb::LocalBackend& backend) {
  QStringList out;
  for (const auto& r : dataRequests(backend)) {
    QString line = r.method + QLatin1Char(' ') + r.path;
    if (!r.query.isEmpty()) line += QLatin1Char('?') + queryOf(r).join(QLatin1Char('&'));
    if (r.header("accept") == "application/vnd.pgrst.object+json") line += QStringLiteral(" [one]");
    out << line;
  }
  return out;
}

inline QString ids(const tx::JsonList& rows) { return studenttest::idsOf(rows).join(QLatin1Char(',')); }

inline tx::Json rowOf(const lb::LocalBackend& backend, const QString& table, const QString& id) {
  const auto rows = const_cast<lb::LocalBackend&>(backend).db().rowsWhere(table, QStringLiteral("id"), tx::Json(tx::toStd(id)));
  return rows.isEmpty() ? tx::Json() : rows.first();
}

using Run = std::function<QString(TeacherRepository&)>;

}  // namespace teachertest

Q_DECLARE_METATYPE(teachertest::Run)
