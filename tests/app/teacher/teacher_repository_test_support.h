/*
 * Gives repository tests a ready backend and compact ways to look at the outcome. A Fixture merges
 * a test's rows into the shared schema, loads the result and creates the storage bucket; signIn()
 * then adds a user and signs in. After that a test calls the repository and compares described()
 * with the requests it expects, or rowOf() with the stored row. Signing in clears the recorded
 * requests, so it belongs before the calls under test.
 */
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
  // Some columns have no default and must come from the seed: ids of subjects, profiles, students
  // and courses, and submitted_at of a submission. The id of a student refers to a profile, so
  // both rows carry the same id. No foreign keys are declared for materials, assignments and
  // submissions.
  return tx::parseJson(R"json({
    "subjects": {"columns": ["id", "name", "icon"]},
    "profiles": {"columns": ["id", "full_name", "phone", "avatar_url"]},
    "students": {"columns": ["id", "student_number", "grade", "school_name"],
                 "foreign_keys": [{"column": "id", "references": "profiles.id"}]},
    "courses": {"columns": ["id", "teacher_id", "subject_id", "title", "description", "grade", "cover_url",
                            "duration_days", "is_published", "created_at"],
                "defaults": {"created_at": "now()"},
                "foreign_keys": [{"column": "subject_id", "references": "subjects.id"}]},
    "modules": {"columns": ["id", "course_id", "title", "description", "sort_order", "created_at"],
                "defaults": {"id": "gen_random_uuid()", "created_at": "now()"},
                "foreign_keys": [{"column": "course_id", "references": "courses.id"}]},
    "lessons": {"columns": ["id", "module_id", "title", "description", "sort_order", "duration_minutes", "is_preview",
                            "is_published", "created_at"],
                "defaults": {"id": "gen_random_uuid()", "created_at": "now()"},
                "foreign_keys": [{"column": "module_id", "references": "modules.id"}]},
    "materials": {"columns": ["id", "lesson_id", "title", "type", "storage_path", "external_url", "description",
                              "sort_order", "created_at"],
                  "defaults": {"id": "gen_random_uuid()", "created_at": "now()"}},
    "assignments": {"columns": ["id", "lesson_id", "course_id", "title", "instructions", "due_at", "max_score",
                                "created_at"],
                    "defaults": {"id": "gen_random_uuid()", "created_at": "now()"}},
    "assignment_submissions": {"columns": ["id", "assignment_id", "student_id", "storage_path", "text_answer", "score",
                                           "teacher_feedback", "submitted_at", "graded_at"],
                               "defaults": {"id": "gen_random_uuid()"}},
    "enrollments": {"columns": ["id", "course_id", "student_id", "status", "start_date", "end_date", "fee", "paid",
                                "notes", "created_at"],
                    "defaults": {"id": "gen_random_uuid()", "created_at": "now()"},
                    "foreign_keys": [{"column": "course_id", "references": "courses.id"},
                                     {"column": "student_id", "references": "students.id"}]},
    "enrollment_monthly_fees": {"columns": ["id", "enrollment_id", "fee_month", "amount", "paid", "due_date", "status",
                                            "notes", "created_at", "updated_at"],
                                "defaults": {"id": "gen_random_uuid()", "created_at": "now()"},
                                "foreign_keys": [{"column": "enrollment_id", "references": "enrollments.id"}]},
    "enrollment_payments": {"columns": ["id", "monthly_fee_id", "amount", "payment_date", "payment_method",
                                        "reference_number", "notes", "created_by", "created_at"],
                            "defaults": {"id": "gen_random_uuid()", "created_at": "now()"},
                            "foreign_keys": [{"column": "monthly_fee_id", "references": "enrollment_monthly_fees.id"}]}
  })json");
}

// Loads the schema with the rows of `tables` (table name -> list of rows) merged in.
inline void loadTables(lb::LocalBackend& backend, const tx::Json& tables) {
  // A new copy for each call, so rows merged for one test do not show up in another.
  tx::Json schema = schemaSeed();
  // Only the rows entry is set, which keeps the columns, defaults and foreign keys of the table.
  // For example, {"subjects": [{"id": "s1"}]} becomes the rows of subjects. A table name that the
  // schema lacks gets an entry with rows alone.
  for (const auto& item : tables.items()) schema[item.key()]["rows"] = item.value();
  tx::Json seed = tx::Json::object();
  seed["tables"] = schema;
  backend.loadSeed(seed);
}

// The base class is constructed first, so backend already exists when the constructor body fills
// it. With the default argument every table of the schema is present but empty.
struct Fixture : testing::BackendFixture {
  explicit Fixture(const char* tables = "{}") {
    loadTables(backend, tx::parseJson(tables));
    // The seed built by loadTables() describes tables only, so the bucket is created separately.
    backend.storage().createBucket(QStringLiteral("course-materials"), false);
  }
  // Creates the user as well as signing in, so call it once per id. The id should match the
  // teacher_id used in the seeded courses if the teacher is to own them.
  void signIn(const QString& id = QStringLiteral("t-me")) {
    studenttest::signInAs(*this, id, id + QStringLiteral("@example.com"));
  }
};

// "METHOD /path?name=value&..." with " [one]" when one row was asked for.
inline QStringList described(const lb::LocalBackend& backend) {
  QStringList out;
  // Requests to the auth service are already left out, and the rest stay in the order sent, so a
  // test can compare the whole list.
  for (const auto& r : dataRequests(backend)) {
    QString line = r.method + QLatin1Char(' ') + r.path;
    // The question mark is added only when there is a query. A read of one course gives, for
    // instance, GET /rest/v1/courses?id=eq.c1 [one].
    if (!r.query.isEmpty()) line += QLatin1Char('?') + queryOf(r).join(QLatin1Char('&'));
    if (r.header("accept") == "application/vnd.pgrst.object+json") line += QStringLiteral(" [one]");
    out << line;
  }
  return out;
}

// Keeps the order of the rows, so it checks sorting too; no rows give an empty string.
inline QString ids(const tx::JsonList& rows) { return studenttest::idsOf(rows).join(QLatin1Char(',')); }

// Takes a const backend like described() does, and casts that away to reach db(). A missing row
// gives a null Json, so a test can check that a row was deleted.
inline tx::Json rowOf(const lb::LocalBackend& backend, const QString& table, const QString& id) {
  const auto rows = const_cast<lb::LocalBackend&>(backend).db().rowsWhere(table, QStringLiteral("id"), tx::Json(tx::toStd(id)));
  return rows.isEmpty() ? tx::Json() : rows.first();
}

using Run = std::function<QString(TeacherRepository&)>;

}  // namespace teachertest

// Lets a Run be stored in a QVariant, and so be a column of a data-driven test. The macro
// specialises a Qt template and therefore has to stand outside the namespace, after the alias is
// defined.
Q_DECLARE_METATYPE(teachertest::Run)
