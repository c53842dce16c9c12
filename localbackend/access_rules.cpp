#include "localbackend/access_rules.h"

#include "localbackend/database.h"
#include "localbackend/demo_sections.h"
#include "localbackend/local_backend.h"
#include "localbackend/realtime_service.h"
#include "localbackend/storage_service.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <cmath>
#include <memory>

namespace lb {

namespace {

using tx::textOf;

// What one request may look up in other tables. Read once per request (a read of 500 payments asks
// the same few courses 500 times) and forgotten before the next one, which may have changed them.
class Facts {
 public:
  explicit Facts(Database& db) : db_(db) {}

  // Rows changed since (by a request, a procedure or a test's seeding) are read again.
  void startOf(LocalBackend& backend) {
    const QList<Request>& seen = backend.requests();
    const void* last = seen.isEmpty() ? nullptr : static_cast<const void*>(&seen.last());
    const quint64 changes = backend.db().changeCount();
    if (seen.size() == seenCount_ && last == lastSeen_ && changes == changes_) return;
    seenCount_ = seen.size();
    lastSeen_ = last;
    changes_ = changes;
    forget();
  }
  void forget() {
    tables_.clear();
    indexes_.clear();
    roles_.clear();
    related_.clear();
  }

  // Rows whose column has this value, in their text form.
  QList<const Json*> rowsWith(const QString& table, const QString& column, const QString& value) {
    if (value.isEmpty()) return {};
    const auto& index = indexOf(table, column);
    return index.values(value);
  }
  const Json* rowWith(const QString& table, const QString& column, const QString& value) {
    const QList<const Json*> found = rowsWith(table, column, value);
    return found.isEmpty() ? nullptr : found.first();
  }
  QString column(const QString& table, const QString& key, const char* column) {
    const Json* row = rowWith(table, QStringLiteral("id"), key);
    return row ? textOf(*row, column) : QString();
  }

  QString role(const QString& user) {
    if (user.isEmpty()) return {};
    auto it = roles_.find(user);
    if (it != roles_.end()) return *it;
    const Json* profile = rowWith(QStringLiteral("profiles"), QStringLiteral("id"), user);
    return *roles_.insert(user, profile ? textOf(*profile, "role") : QString());
  }
  QString status(const QString& user) {
    const Json* profile = rowWith(QStringLiteral("profiles"), QStringLiteral("id"), user);
    return profile ? textOf(*profile, "status") : QString();
  }
  // An assistant counts only while its row is active, and only for the keys it was given (a row
  // without a list holds none).
  bool assistantMay(const QString& user, const QString& key) {
    if (role(user) != QLatin1String("staff")) return false;
    const Json* row = rowWith(QStringLiteral("admin_assistants"), QStringLiteral("user_id"), user);
    if (!row || tx::field(*row, "is_active") != Json(true)) return false;
    if (key.isEmpty()) return true;
    const Json& keys = tx::field(*row, "permissions");
    if (!keys.is_array()) return false;
    for (const Json& k : keys)
      if (textOf(k) == key) return true;
    return false;
  }

  // A teacher's tools are open while its account is active and one of its subscriptions runs now,
  // as the teacher's gate reads them.
  bool teacherOpen(const QString& user) {
    if (status(user) != QLatin1String("active")) return false;
    const QDateTime at = now();
    for (const Json* s : rowsWith(QStringLiteral("teacher_subscriptions"), QStringLiteral("teacher_id"), user)) {
      if (textOf(*s, "status") != QLatin1String("active")) continue;
      const QDateTime from = QDateTime::fromString(textOf(*s, "starts_at"), Qt::ISODateWithMs);
      const QDateTime to = QDateTime::fromString(textOf(*s, "ends_at"), Qt::ISODateWithMs);
      if (from.isValid() && to.isValid() && from <= at && at < to) return true;
    }
    return false;
  }
  // One of the teacher's permission flags: its row's value, or the flag's default where the row
  // (or the whole row) does not settle it.
  bool teacherMay(const QString& user, const QString& flag) {
    static const QHash<QString, bool> defaults = {
        {QStringLiteral("can_manage_courses"), false},        {QStringLiteral("can_manage_students"), true},
        {QStringLiteral("can_manage_enrollments"), true},     {QStringLiteral("can_manage_financial"), false},
        {QStringLiteral("can_add_payment"), false},           {QStringLiteral("can_edit_payment"), false},
        {QStringLiteral("can_delete_payment"), false},        {QStringLiteral("can_manage_assignments"), true},
        {QStringLiteral("can_manage_exams"), true},           {QStringLiteral("can_manage_question_bank"), true},
        {QStringLiteral("can_change_student_password"), false}, {QStringLiteral("can_view_student_details"), true},
        {QStringLiteral("can_manage_course_chat"), false},    {QStringLiteral("can_manage_notes"), false},
        {QStringLiteral("can_use_private_messaging"), false}};
    if (const Json* row = rowWith(QStringLiteral("teacher_permissions"), QStringLiteral("teacher_id"), user)) {
      const Json& value = tx::field(*row, flag.toStdString().c_str());
      if (value.is_boolean()) return value.get<bool>();
    }
    return defaults.value(flag, false);
  }

  QString teacherOfCourse(const QString& course) { return column(QStringLiteral("courses"), course, "teacher_id"); }
  bool enrolled(const QString& course, const QString& student, bool activeOnly = true) {
    for (const Json* e : rowsWith(QStringLiteral("enrollments"), QStringLiteral("student_id"), student))
      if (textOf(*e, "course_id") == course && (!activeOnly || textOf(*e, "status") == QLatin1String("active")))
        return true;
    return false;
  }

  // Everyone who shares a course with the user: the students (any request state) of the courses it
  // teaches, and the teachers and classmates of the courses it studies in.
  const QSet<QString>& related(const QString& user) {
    auto it = related_.find(user);
    if (it != related_.end()) return *it;
    QSet<QString> people;
    for (const Json* course : rowsWith(QStringLiteral("courses"), QStringLiteral("teacher_id"), user))
      for (const Json* e : rowsWith(QStringLiteral("enrollments"), QStringLiteral("course_id"), textOf(*course, "id")))
        people.insert(textOf(*e, "student_id"));
    for (const Json* mine : rowsWith(QStringLiteral("enrollments"), QStringLiteral("student_id"), user)) {
      if (textOf(*mine, "status") != QLatin1String("active")) continue;
      const QString course = textOf(*mine, "course_id");
      people.insert(teacherOfCourse(course));
      for (const Json* e : rowsWith(QStringLiteral("enrollments"), QStringLiteral("course_id"), course))
        if (textOf(*e, "status") == QLatin1String("active")) people.insert(textOf(*e, "student_id"));
    }
    people.remove(QString());
    return *related_.insert(user, people);
  }

  Database& db() { return db_; }

 private:
  const QMultiHash<QString, const Json*>& indexOf(const QString& table, const QString& column) {
    const QString key = table + QLatin1Char('\n') + column;
    auto it = indexes_.find(key);
    if (it != indexes_.end()) return *it;
    auto rows = tables_.find(table);
    if (rows == tables_.end())
      rows = tables_.insert(table, std::make_shared<JsonList>(db_.hasTable(table) ? db_.rows(table) : JsonList{}));
    QMultiHash<QString, const Json*> index;
    // Inserted in reverse so that values() lists rows in table order.
    for (auto r = (*rows)->crbegin(); r != (*rows)->crend(); ++r) {
      const QString v = textOf(*r, column.toStdString().c_str());
      if (!v.isEmpty()) index.insert(v, &*r);
    }
    return *indexes_.insert(key, std::move(index));
  }

  Database& db_;
  qsizetype seenCount_ = -1;
  quint64 changes_ = 0;
  const void* lastSeen_ = nullptr;
  QHash<QString, std::shared_ptr<JsonList>> tables_;
  QHash<QString, QMultiHash<QString, const Json*>> indexes_;
  QHash<QString, QString> roles_;
  QHash<QString, QSet<QString>> related_;
};

// ---- the vocabulary of the rules ------------------------------------------------------------------

enum Verb { Select = 1, Insert = 2, Update = 4, Delete = 8, Write = Insert | Update | Delete, Every = 15 };

int verbOf(const QString& action) {
  if (action == QLatin1String("select")) return Select;
  if (action == QLatin1String("insert")) return Insert;
  if (action == QLatin1String("update")) return Update;
  if (action == QLatin1String("delete")) return Delete;
  return 0;
}

// One question to a rule: may the caller do this to this row? An update asks twice, with the
// stored row (before is null) and with the changed one (before is the stored row).
struct Ask {
  Facts& facts;
  const Caller& caller;
  int verb;
  const Json* before;
  const Json& row;
  QString text(const char* column) const { return textOf(row, column); }
  const QString& me() const { return caller.userId; }
  QString myRole() const { return facts.role(caller.userId); }
};

// A condition on the caller and the row; conditions combine with || and &&.
struct Who {
  std::function<bool(const Ask&)> test;
  bool operator()(const Ask& a) const { return test(a); }
};
Who operator||(Who a, Who b) {
  return {[a = std::move(a), b = std::move(b)](const Ask& q) { return a(q) || b(q); }};
}
Who operator&&(Who a, Who b) {
  return {[a = std::move(a), b = std::move(b)](const Ask& q) { return a(q) && b(q); }};
}

Who operator!(Who a) {
  return {[a = std::move(a)](const Ask& q) { return !a(q); }};
}

// Where a row's course is: a column, or a chain through the tables that lead to one.
using CourseOf = std::function<QString(const Ask&)>;

CourseOf courseColumn(const char* column = "course_id") {
  return [column](const Ask& a) { return a.text(column); };
}
CourseOf courseVia(const char* column, const QString& table, CourseOf next) {
  return [column, table, next = std::move(next)](const Ask& a) {
    const Json* row = a.facts.rowWith(table, QStringLiteral("id"), a.text(column));
    if (!row) return QString();
    return next(Ask{a.facts, a.caller, a.verb, nullptr, *row});
  };
}
const CourseOf ofModule = courseVia("module_id", QStringLiteral("modules"), courseColumn());
const CourseOf ofLesson = courseVia("lesson_id", QStringLiteral("lessons"), ofModule);
const CourseOf ofMaterial = courseVia("material_id", QStringLiteral("materials"), ofLesson);
const CourseOf ofExam = courseVia("exam_id", QStringLiteral("exams"), courseColumn());
// An assignment carries its lesson's course; an older row without one belongs to its lesson's.
CourseOf assignmentCourse() {
  return [](const Ask& a) {
    const QString own = a.text("course_id");
    return own.isEmpty() ? ofLesson(a) : own;
  };
}
const CourseOf ofAssignment = courseVia("assignment_id", QStringLiteral("assignments"), assignmentCourse());
const CourseOf ofSection = courseVia("section_id", QStringLiteral("course_sections"), courseColumn());
const CourseOf ofEnrollment = courseVia("enrollment_id", QStringLiteral("enrollments"), courseColumn());
const CourseOf ofFee = courseVia("monthly_fee_id", QStringLiteral("enrollment_monthly_fees"), ofEnrollment);
const CourseOf ofPost = courseVia("post_id", QStringLiteral("course_student_posts"), courseColumn());
const CourseOf ofConversation =
    courseVia("conversation_id", QStringLiteral("course_private_conversations"), courseColumn());

const Who signedIn{[](const Ask& a) { return a.caller.signedIn(); }};
// The administrator counts while its account is active, as every procedure of the platform asks.
const Who admin{[](const Ask& a) {
  return a.caller.signedIn() && a.myRole() == QLatin1String("admin") &&
         a.facts.status(a.me()) == QLatin1String("active");
}};
const Who anyAssistant{[](const Ask& a) { return a.caller.signedIn() && a.facts.assistantMay(a.me(), {}); }};
Who assistant(const char* key) {
  return {
      [key](const Ask& a) { return a.caller.signedIn() && a.facts.assistantMay(a.me(), QString::fromLatin1(key)); }};
}
Who role(const char* name) {
  return {[name](const Ask& a) { return a.caller.signedIn() && a.myRole() == QLatin1String(name); }};
}
const Who teacher = role("teacher");
// The caller's own teacher permission flag (see Facts::teacherMay).
Who may(const char* flag) {
  return {[flag](const Ask& a) {
    return a.caller.signedIn() && a.facts.teacherMay(a.me(), QString::fromLatin1(flag));
  }};
}
const Who student = role("student");
// The column names the caller.
Who mine(const char* column) {
  return {[column](const Ask& a) { return a.caller.signedIn() && a.text(column) == a.me(); }};
}
// The column names the caller or nobody.
Who mineOrNone(const char* column) {
  return {
      [column](const Ask& a) { return a.caller.signedIn() && (a.text(column).isEmpty() || a.text(column) == a.me()); }};
}
// The caller teaches the row's course.
Who teaches(CourseOf course) {
  return {[course = std::move(course)](const Ask& a) {
    if (!a.caller.signedIn()) return false;
    const QString id = course(a);
    return !id.isEmpty() && a.facts.teacherOfCourse(id) == a.me();
  }};
}
// The caller teaches the row's course or studies in it (an active enrollment).
Who memberOf(CourseOf course) {
  return {[course = std::move(course)](const Ask& a) {
    if (!a.caller.signedIn()) return false;
    const QString id = course(a);
    if (id.isEmpty()) return false;
    return a.facts.teacherOfCourse(id) == a.me() || a.facts.enrolled(id, a.me());
  }};
}
// The row names someone who shares a course with the caller.
Who relatedTo(const char* column) {
  return {[column](const Ask& a) { return a.caller.signedIn() && a.facts.related(a.me()).contains(a.text(column)); }};
}
// The column holds one of the values (an empty text stands for null or absent).
Who valueIn(const char* column, QStringList values) {
  return {[column, values = std::move(values)](const Ask& a) { return values.contains(a.text(column)); }};
}
// The column keeps its stored value (always true for a row not being changed).
Who keeps(QStringList columns) {
  return {[columns = std::move(columns)](const Ask& a) {
    if (!a.before) return true;
    for (const QString& c : columns) {
      const std::string key = c.toStdString();
      if (tx::field(a.row, key.c_str()) != tx::field(*a.before, key.c_str())) return false;
    }
    return true;
  }};
}
Who on(int verbs, Who who) {
  return {[verbs, who = std::move(who)](const Ask& a) { return (a.verb & verbs) != 0 && who(a); }};
}
Who check(std::function<bool(Database&, const Json&)> test) {
  return {[test = std::move(test)](const Ask& a) { return test(a.facts.db(), a.row); }};
}

// A support message's sender_role must be what the caller is.
const Who sendsAsSelf{[](const Ask& a) {
  const QString role = a.myRole();
  const QString claimed = a.text("sender_role");
  if (role == QLatin1String("teacher")) return claimed == QLatin1String("teacher");
  return (role == QLatin1String("admin") || a.facts.assistantMay(a.me(), QStringLiteral("support"))) &&
         claimed == QLatin1String("admin");
}};
Who ticketTeacher() {
  return {[](const Ask& a) {
    return a.caller.signedIn() &&
           a.facts.column(QStringLiteral("support_tickets"), a.text("ticket_id"), "teacher_id") == a.me();
  }};
}
Who conversationMember() {
  return {[](const Ask& a) {
    if (!a.caller.signedIn()) return false;
    const Json* c = a.facts.rowWith(QStringLiteral("course_private_conversations"), QStringLiteral("id"),
                                    a.text("conversation_id"));
    return c && (textOf(*c, "teacher_id") == a.me() || textOf(*c, "student_id") == a.me());
  }};
}
// Course chat: members read; what a moderator may do comes from its row, and only while it is a
// member of the course (a teacher may name anyone). The course's teacher manages the chat while
// its permission flag is on.
Who chatRight(const char* right, const char* courseColumn = "course_id") {
  return {[right, courseColumn](const Ask& a) {
    if (!a.caller.signedIn()) return false;
    const QString course = a.text(courseColumn);
    if (a.facts.teacherOfCourse(course) == a.me())
      return qstrcmp(right, "can_upload_files") == 0 ||
             a.facts.teacherMay(a.me(), QStringLiteral("can_manage_course_chat"));
    if (!a.facts.enrolled(course, a.me())) return false;
    for (const Json* row : a.facts.rowsWith(QStringLiteral("course_chat_admins"), QStringLiteral("course_id"), course))
      if (textOf(*row, "user_id") == a.me()) return tx::field(*row, right) == Json(true);
    return false;
  }};
}
const Who chatMaySend{[](const Ask& a) {
  if (!a.caller.signedIn()) return false;
  const QString course = a.text("course_id");
  if (a.facts.teacherOfCourse(course) == a.me()) return true;
  if (!a.facts.enrolled(course, a.me())) return false;
  const Json* settings = a.facts.rowWith(QStringLiteral("course_chat_settings"), QStringLiteral("course_id"), course);
  if (!settings || tx::field(*settings, "is_enabled") != Json(true) ||
      tx::field(*settings, "posting_enabled") != Json(true))
    return false;
  for (const Json* c :
       a.facts.rowsWith(QStringLiteral("course_chat_member_controls"), QStringLiteral("course_id"), course))
    if (textOf(*c, "student_id") == a.me() && tx::field(*c, "is_frozen") == Json(true)) return false;
  for (const Json* m : a.facts.rowsWith(QStringLiteral("course_chat_admins"), QStringLiteral("course_id"), course))
    if (textOf(*m, "user_id") == a.me() && tx::field(*m, "can_send_messages") == Json(false)) return false;
  return true;
}};

const Who staff = admin || anyAssistant;
// What the course pages of the administration read.
const Who courseStaff = admin || assistant("manage_courses");

// The row's teacher_id names an active teacher account.
const Who activeTeacherNamed{[](const Ask& a) {
  const QString id = a.text("teacher_id");
  return a.facts.role(id) == QLatin1String("teacher") && a.facts.status(id) == QLatin1String("active");
}};
// An update of an attempt the stored row shows submitted is refused.
const Who notSubmittedBefore{[](const Ask& a) { return !a.before || textOf(*a.before, "submitted_at").isEmpty(); }};
// A submission the stored row shows graded is final for its student.
const Who notGradedBefore{[](const Ask& a) {
  return !a.before || textOf(*a.before, "graded_at").isEmpty();
}};
// The row's exam is open to its students.
const Who examPublished{[](const Ask& a) {
  const Json* exam = a.facts.rowWith(QStringLiteral("exams"), QStringLiteral("id"), a.text("exam_id"));
  return exam && tx::field(*exam, "is_published") == Json(true);
}};
// The column names a teacher's account.
Who namesTeacher(const char* column) {
  return {[column](const Ask& a) { return a.facts.role(a.text(column)) == QLatin1String("teacher"); }};
}

// The caller wrote the row's post (a post whose author is not filled in yet is its course members').
const Who postAuthor{[](const Ask& a) {
  if (!a.caller.signedIn()) return false;
  const Json* post = a.facts.rowWith(QStringLiteral("course_student_posts"), QStringLiteral("id"), a.text("post_id"));
  return post && textOf(*post, "author_id") == a.me();
}};

// A question of the bank belongs to the bank's teacher.
const Who ownsBank{[](const Ask& a) {
  return a.caller.signedIn() &&
         a.facts.column(QStringLiteral("question_bank"), a.text("question_bank_id"), "teacher_id") == a.me();
}};

// The assistants' keys whose pages show students and parents (the user lists, the enrolments of
// courses and teachers); every active assistant sees the platform's staff and teachers.
const Who peopleAssistant = assistant("manage_users") || assistant("manage_students") ||
                            assistant("manage_teachers") || assistant("manage_courses");
const Who profileReader{[](const Ask& a) {
  if (!a.facts.assistantMay(a.me(), {})) return false;
  const QString role = a.text("role");
  return role == QLatin1String("student") || role == QLatin1String("parent") ? peopleAssistant(a) : true;
}};

// The student's submitted score lies between 0 and the exam's total (the points of its active
// questions); a row without a score passes.
const Who scoreWithinExam{[](const Ask& a) {
  const Json& score = tx::field(a.row, "score");
  if (score.is_null()) return true;
  const std::optional<double> value = tx::doubleOf(score);
  if (!value || !std::isfinite(*value)) return false;
  double total = 0;
  for (const Json* q : a.facts.rowsWith(QStringLiteral("questions"), QStringLiteral("exam_id"), a.text("exam_id"))) {
    const double points = tx::doubleOr(tx::field(*q, "points"));
    if (tx::field(*q, "is_active") != Json(false) && std::isfinite(points) && points > 0) total += points;
  }
  return *value >= 0 && *value <= total + 1e-9;
}};

// A private conversation is open only while its teacher may use private messaging.
const Who conversationTeacherMessages{[](const Ask& a) {
  const QString teacher =
      tx::has(a.row, "conversation_id")
          ? a.facts.column(QStringLiteral("course_private_conversations"), a.text("conversation_id"), "teacher_id")
          : a.text("teacher_id");
  return !teacher.isEmpty() && a.facts.teacherMay(teacher, QStringLiteral("can_use_private_messaging"));
}};

// ---- the rules ------------------------------------------------------------------------------------

struct TableRule {
  QString table;
  int verbs;
  Who who;
};

// Rules of one table are alternatives (as Postgres's permissive policies): any that grants the
// verb lets the row through. An update passes only when a rule grants both the stored row and the
// changed one, so a row cannot be moved out of the caller's reach or have a right-deciding column
// rewritten. The administrator reads every table named here; writes are granted one by one.
std::vector<TableRule> tableRules() {
  const CourseOf course = courseColumn();
  return {
      // people
      {"profiles", Select, mine("id") || admin || profileReader || relatedTo("id")},
      {"profiles", Update, mine("id") && keeps({"id", "role", "status"})},
      // A classmate's students row (number, grade, school) is not the student's to read.
      {"students", Select,
       mine("id") || admin || peopleAssistant || (teacher && relatedTo("id") && may("can_view_student_details"))},
      {"teacher_public_profiles", Select, signedIn},
      {"teachers", Select, staff},
      {"admin_assistants", Select, mine("user_id") || admin || assistant("manage_users")},
      {"teacher_permissions", Select,
       mine("teacher_id") || admin || assistant("teacher_permissions") || assistant("manage_teachers")},
      // The keys whose procedures write permissions write the same rows directly, of teachers only.
      {"teacher_permissions", Write,
       (admin || assistant("teacher_permissions") || assistant("manage_teachers")) && keeps({"teacher_id"}) &&
           namesTeacher("teacher_id")},
      {"teacher_applications", Select, mine("user_id") || admin || assistant("teacher_applications")},
      {"teacher_applications", Insert, mine("user_id") && valueIn("status", {"", "pending"})},
      // An application's account is the applicant's, set when it is made.
      {"teacher_applications", Update | Delete, (admin || assistant("teacher_applications")) && keeps({"user_id"})},

      // courses and their content
      {"subjects", Select, signedIn},
      {"subjects", Write, admin || assistant("manage_courses")},
      {"courses", Select, signedIn},
      {"courses", Insert, teacher && mine("teacher_id") && may("can_manage_courses")},
      {"courses", Update | Delete, teaches(courseColumn("id")) && keeps({"teacher_id"}) && may("can_manage_courses")},
      // The administration's course form names the course's teacher; like the transfer procedures,
      // it may name only an active teacher.
      {"courses", Insert, (admin || assistant("manage_courses")) && activeTeacherNamed},
      {"courses", Update | Delete,
       (admin || assistant("manage_courses")) && (keeps({"teacher_id"}) || activeTeacherNamed)},
      {"modules", Select, memberOf(course) || courseStaff},
      // A course's content is its management: the same flag as the course itself.
      {"modules", Write, (teaches(course) && may("can_manage_courses")) || admin},
      {"lessons", Select, memberOf(ofModule) || courseStaff},
      {"lessons", Write, (teaches(ofModule) && may("can_manage_courses")) || admin},
      {"materials", Select, memberOf(ofLesson) || courseStaff},
      {"materials", Write, (teaches(ofLesson) && may("can_manage_courses")) || admin},
      {"kyr_videos", Select, memberOf(ofMaterial) || courseStaff},
      {"lesson_progress", Select, mine("student_id") || teaches(ofLesson)},
      {"lesson_progress", Insert | Update, mine("student_id") && memberOf(ofLesson)},

      // assessments
      {"assignments", Select, memberOf(assignmentCourse()) || courseStaff},
      {"assignments", Write, (teaches(assignmentCourse()) && may("can_manage_assignments")) || admin},
      {"assignment_submissions", Select, mine("student_id") || teaches(ofAssignment)},
      {"assignment_submissions", Insert | Update,
       mine("student_id") && memberOf(ofAssignment) &&
           keeps({"student_id", "score", "teacher_feedback", "graded_at"}) &&
           (on(Insert, valueIn("score", {""}) && valueIn("graded_at", {""})) || on(Update, notGradedBefore))},
      {"assignment_submissions", Update,
       teaches(ofAssignment) && keeps({"student_id", "assignment_id"}) && may("can_manage_assignments")},
      {"exams", Select, memberOf(course) || courseStaff},
      {"exams", Write, (teaches(course) && may("can_manage_exams")) || admin},
      {"questions", Select, memberOf(ofExam) || ownsBank || courseStaff},
      // A bank question belongs to no exam or to one the caller teaches.
      {"questions", Write,
       (teaches(ofExam) && may("can_manage_exams")) ||
           (ownsBank && may("can_manage_question_bank") && (valueIn("exam_id", {""}) || teaches(ofExam))) || admin},
      {"question_bank", Select, (mine("teacher_id") && (teaches(course) || valueIn("course_id", {""}))) || admin},
      {"question_bank", Write,
       (mine("teacher_id") && (teaches(course) || valueIn("course_id", {""})) && may("can_manage_question_bank")) ||
           admin},
      {"question_banks", Select, mine("teacher_id") || admin},
      {"question_banks", Write, (mine("teacher_id") && may("can_manage_question_bank")) || admin},
      {"exam_attempts", Select, mine("student_id") || teaches(ofExam)},
      // The student writes its attempt until it is submitted (the submission carries its score,
      // within the exam's total); after that the attempt is final for it, and the published flag
      // is never its own.
      {"exam_attempts", Insert | Update,
       mine("student_id") && memberOf(ofExam) && keeps({"student_id", "exam_id", "result_published"}) &&
           notSubmittedBefore && valueIn("result_published", {"", "false"}) && scoreWithinExam &&
           (on(Insert, examPublished) || on(Update, signedIn))},
      {"exam_attempts", Update,
       teaches(ofExam) && keeps({"student_id", "exam_id", "answers", "started_at", "submitted_at"}) &&
           may("can_manage_exams")},

      // enrolments and money
      {"enrollments", Select,
       mine("student_id") || teaches(course) || assistant("manage_teachers") || assistant("manage_courses") ||
           assistant("manage_students")},
      {"enrollments", Insert,
       student && mine("student_id") && valueIn("status", {"pending"}) && valueIn("paid", {"", "0", "0.0"})},
      {"enrollments", Update | Delete,
       teaches(course) && keeps({"course_id", "student_id"}) && may("can_manage_enrollments")},
      {"enrollment_monthly_fees", Select,
       teaches(ofEnrollment) || Who{[](const Ask& a) {
         const Json* e = a.facts.rowWith(QStringLiteral("enrollments"), QStringLiteral("id"), a.text("enrollment_id"));
         return e && a.caller.signedIn() && textOf(*e, "student_id") == a.me();
       }}},
      {"enrollment_monthly_fees", Write,
       teaches(ofEnrollment) && keeps({"enrollment_id"}) && may("can_manage_financial")},
      {"enrollment_payments", Select,
       teaches(ofFee) || Who{[](const Ask& a) {
         const Json* fee =
             a.facts.rowWith(QStringLiteral("enrollment_monthly_fees"), QStringLiteral("id"), a.text("monthly_fee_id"));
         const Json* e =
             fee ? a.facts.rowWith(QStringLiteral("enrollments"), QStringLiteral("id"), textOf(*fee, "enrollment_id"))
                 : nullptr;
         return e && a.caller.signedIn() && textOf(*e, "student_id") == a.me();
       }}},
      {"enrollment_payments", Insert, teaches(ofFee) && mine("created_by") && may("can_add_payment")},
      {"enrollment_payments", Update,
       teaches(ofFee) && keeps({"monthly_fee_id", "created_by"}) && may("can_edit_payment")},
      {"enrollment_payments", Delete, teaches(ofFee) && may("can_delete_payment")},
      {"course_withdrawal_requests", Select, mine("student_id") || teaches(course)},

      // timetable and attendance
      {"course_sections", Select, memberOf(course)},
      {"course_sections", Write, teaches(course) && mineOrNone("created_by") && keeps({"created_by"})},
      {"section_enrollments", Select, teaches(ofSection) || Who{[](const Ask& a) {
                                        const Json* e = a.facts.rowWith(QStringLiteral("enrollments"),
                                                                        QStringLiteral("id"), a.text("enrollment_id"));
                                        return e && a.caller.signedIn() && textOf(*e, "student_id") == a.me();
                                      }}},
      {"section_enrollments", Update | Delete, teaches(ofSection) && keeps({"assigned_by"})},
      {"section_enrollments", Insert, teaches(ofSection) && mineOrNone("assigned_by")},
      {"section_schedule", Select, memberOf(ofSection)},
      {"section_schedule", Update | Delete, teaches(ofSection) && keeps({"created_by"})},
      {"section_schedule", Insert, teaches(ofSection) && mineOrNone("created_by")},
      {"attendance_sessions", Select, memberOf(course)},
      {"attendance_sessions", Write, teaches(course) && mineOrNone("created_by") && keeps({"created_by"})},
      {"attendance", Select, mine("student_id") || teaches(course)},
      {"attendance", Insert | Update, teaches(course) && mineOrNone("recorded_by")},
      {"student_presence", Select, mine("student_id") || (teacher && relatedTo("student_id"))},
      {"student_presence", Insert | Update, mine("student_id")},

      // community
      {"course_chat_messages", Select, memberOf(course)},
      {"course_chat_messages", Insert, mine("sender_id") && chatMaySend},
      {"course_chat_messages", Delete, mine("sender_id") || (teaches(course) && may("can_manage_course_chat"))},
      {"course_chat_attachments", Select, memberOf(course)},
      {"course_chat_attachments", Insert, mine("uploaded_by") && chatRight("can_upload_files")},
      {"course_chat_attachments", Delete, teaches(course) && may("can_manage_course_chat")},
      {"course_chat_admins", Select, memberOf(course)},
      {"course_chat_admins", Write, teaches(course) && may("can_manage_course_chat")},
      {"course_chat_member_controls", Select, memberOf(course)},
      {"course_chat_settings", Select, memberOf(course)},
      {"course_chat_settings", Write, teaches(course) && may("can_manage_course_chat")},
      {"course_collaboration_settings", Select, signedIn},
      {"course_collaboration_settings", Write, teaches(course)},
      {"course_student_posts_public", Select,
       (memberOf(course) && valueIn("status", {"published"})) || mine("author_id") || teaches(course)},
      {"course_student_posts", Select, mine("author_id") || teaches(course)},
      {"course_student_posts", Insert,
       (mine("author_id") || valueIn("author_id", {""})) && memberOf(course) && valueIn("status", {"", "pending"})},
      {"course_student_posts", Update, teaches(course) && keeps({"author_id", "course_id"})},
      {"course_student_posts", Delete, mine("author_id") || teaches(course)},
      {"course_student_post_attachments", Select, memberOf(ofPost)},
      // Files are added to a post by its author or the course's teacher.
      {"course_student_post_attachments", Insert,
       mineOrNone("created_by") && (postAuthor || teaches(ofPost))},
      {"course_private_conversations", Select, mine("teacher_id") || mine("student_id")},
      {"course_private_conversations", Insert,
       (mine("teacher_id") || mine("student_id")) && conversationTeacherMessages},
      {"course_private_conversations", Update,
       (mine("teacher_id") || mine("student_id")) && keeps({"course_id", "teacher_id", "student_id"})},
      {"course_private_messages", Select, conversationMember()},
      {"course_private_messages", Insert, conversationMember() && mine("sender_id") && conversationTeacherMessages},
      {"course_private_messages", Update, conversationMember()},

      // notifications and notes
      {"notifications", Select | Delete, mine("user_id")},
      {"notifications", Update, mine("user_id") && keeps({"user_id", "title", "body", "type", "data"})},
      {"notifications", Insert, (teacher && relatedTo("user_id")) || admin},
      // A teacher's notes screen is open with its permission flag.
      {"user_notes_stickers", Every,
       mine("user_id") && keeps({"user_id"}) && (!teacher || may("can_manage_notes"))},

      // support
      {"support_tickets", Select, mine("teacher_id") || admin || assistant("support")},
      // A ticket starts open; only the administration's side moves it on.
      {"support_tickets", Insert,
       teacher && mine("teacher_id") && valueIn("status", {"", "open"}) && valueIn("resolution_notes", {""}) &&
           valueIn("closed_at", {""})},
      // Only the administration's side moves a ticket on or closes it (the columns each side
      // changes are listed with the authored rows below).
      {"support_tickets", Update, mine("teacher_id") || admin || assistant("support")},
      {"support_messages", Select, ticketTeacher() || admin || assistant("support")},
      {"support_messages", Insert,
       mine("sender_id") && sendsAsSelf && (ticketTeacher() || admin || assistant("support"))},
      {"support_messages", Update, ticketTeacher() || admin || assistant("support")},

      // subscriptions, storage, releases
      {"subscription_plans", Select, signedIn},
      {"teacher_subscriptions", Select,
       mine("teacher_id") || admin || assistant("subscriptions") || assistant("subscription_finance")},
      {"teacher_subscription_requests", Select,
       mine("teacher_id") || admin || assistant("subscriptions") || assistant("subscription_finance")},
      // Requests are made only by teacher_submit_subscription_request, which takes the plan's
      // price and duration.
      {"teacher_subscription_finance", Select, admin || assistant("subscription_finance")},
      {"teacher_subscription_payments", Select, admin || assistant("subscription_finance")},
      {"teacher_storage_usage", Select, mine("teacher_id") || admin || assistant("storage_management")},
      {"app_releases", Select, signedIn},
      {"app_releases", Insert, (admin && valueIn("is_active", {"", "false"})) || assistant("releases")},
      {"app_releases", Update | Delete, admin || assistant("releases")},
  };
}

// ---- what holds of every row, whoever writes it -------------------------------------------------------

// A check the database makes of a row: on every insert, and on the row an update leaves behind
// whenever the update changes a column the check reads (none listed: every update). A request
// that fails one is refused whatever rule granted it, so an update cannot reach a row its insert
// could not have made.
struct RowCheck {
  QString name;
  QString table;
  QStringList reads;
  Who holds;
};

// Rows of the table the check reads, other than the one being written (its stored self).
QList<const Json*> othersWith(const Ask& a, const QString& table, const char* column, const QString& value) {
  QList<const Json*> found;
  const QString self = a.text("id");
  for (const Json* r : a.facts.rowsWith(table, QString::fromLatin1(column), value))
    if (self.isEmpty() || textOf(*r, "id") != self) found << r;
  return found;
}

// A payment lies above zero and within its month's fee.
const Who paymentWithinFee{[](const Ask& a) {
  const std::optional<double> amount = tx::doubleOf(tx::field(a.row, "amount"));
  if (!amount || !std::isfinite(*amount) || *amount <= 0) return false;
  const Json* fee = a.facts.rowWith(QStringLiteral("enrollment_monthly_fees"), QStringLiteral("id"), a.text("monthly_fee_id"));
  if (!fee) return false;
  const std::optional<double> whole = tx::doubleOf(tx::field(*fee, "amount"));
  return whole && *amount <= *whole + 0.005;
}};
// A monthly fee and an enrolment's fee are finite amounts, not below zero.
Who amountInBounds(const char* column) {
  return {[column](const Ask& a) {
    const Json& value = tx::field(a.row, column);
    if (value.is_null()) return true;
    const std::optional<double> amount = tx::doubleOf(value);
    return amount && std::isfinite(*amount) && *amount >= 0 && *amount < 1e9;
  }};
}
// A placement places an enrolment of the section's course. An open one needs an active enrolment
// with no other open placement, within the section's capacity; ending one needs only the course.
const Who placementValid{[](const Ask& a) {
  const Json* section = a.facts.rowWith(QStringLiteral("course_sections"), QStringLiteral("id"), a.text("section_id"));
  const Json* enrollment = a.facts.rowWith(QStringLiteral("enrollments"), QStringLiteral("id"), a.text("enrollment_id"));
  if (!section || !enrollment || textOf(*enrollment, "course_id") != textOf(*section, "course_id")) return false;
  if (!a.text("ended_at").isEmpty()) return true;
  if (textOf(*enrollment, "status") != QLatin1String("active")) return false;
  for (const Json* other : othersWith(a, QStringLiteral("section_enrollments"), "enrollment_id", a.text("enrollment_id")))
    if (textOf(*other, "ended_at").isEmpty()) return false;
  int current = 0;
  for (const Json* other : othersWith(a, QStringLiteral("section_enrollments"), "section_id", a.text("section_id")))
    if (textOf(*other, "ended_at").isEmpty()) ++current;
  const std::optional<qint64> capacity = tx::intOf(tx::field(*section, "capacity"));
  return !capacity || current < *capacity;
}};
// An attendance row is of a student of the course, at one of the course's sessions.
const Who attendeeOfCourse{[](const Ask& a) {
  const QString course = a.text("course_id");
  const QString session = a.text("session_id");
  if (!session.isEmpty() && a.facts.column(QStringLiteral("attendance_sessions"), session, "course_id") != course)
    return false;
  return a.facts.enrolled(course, a.text("student_id"));
}};

std::vector<RowCheck> rowChecks() {
  return {
      {"placement of an enrolment of the course", "section_enrollments",
       {"section_id", "enrollment_id", "ended_at"}, placementValid},
      {"slot without a clash", "section_schedule", {}, check(sectionSlotAllowed)},
      {"attendance of a student of the course", "attendance", {"course_id", "student_id", "session_id"},
       attendeeOfCourse},
      {"conversation of the course's teacher and student", "course_private_conversations",
       {"course_id", "teacher_id", "student_id"}, Who{[](const Ask& a) {
         const QString course = a.text("course_id");
         return a.facts.teacherOfCourse(course) == a.text("teacher_id") &&
                a.facts.enrolled(course, a.text("student_id"));
       }}},
      {"payment within its fee", "enrollment_payments", {"amount", "monthly_fee_id"}, paymentWithinFee},
      {"monthly fee in bounds", "enrollment_monthly_fees", {"amount", "paid"},
       amountInBounds("amount") && amountInBounds("paid")},
      {"enrolment fee in bounds", "enrollments", {"fee", "paid"}, amountInBounds("fee") && amountInBounds("paid")},
      {"permissions of a teacher", "teacher_permissions", {"teacher_id"}, namesTeacher("teacher_id")},
  };
}

// ---- whose columns --------------------------------------------------------------------------------

// Rows that have an author: what it wrote, when and what it attached change only by it, and only
// the columns listed for it; another party changes only the columns listed for that party (a read
// mark by the reader, a status by the side that decides it). Every other column of the row is
// fixed, for everyone.
struct ColumnGrant {
  Who party;
  QStringList columns;
};
struct Authored {
  QString table;
  const char* author;
  QStringList authorMay;
  std::vector<ColumnGrant> others;
};

const Who supportSide = admin || assistant("support");

std::vector<Authored> authoredRules() {
  const CourseOf course = courseColumn();
  return {
      {"support_messages", "sender_id", {},
       {{ticketTeacher(), {"teacher_read_at"}}, {supportSide, {"admin_read_at"}}}},
      {"course_private_messages", "sender_id", {}, {{conversationMember(), {"read_at"}}}},
      {"course_chat_messages", "sender_id", {}, {}},
      {"support_tickets", "teacher_id", {"subject", "priority", "updated_at"},
       {{supportSide, {"status", "priority", "resolution_notes", "report_path", "closed_at", "updated_at"}}}},
      {"course_student_posts", "author_id", {"title", "body", "category"}, {{teaches(course), {"status"}}}},
      {"assignment_submissions", "student_id", {"storage_path", "text_answer", "submitted_at"},
       {{teaches(ofAssignment), {"score", "teacher_feedback", "graded_at"}}}},
      {"exam_attempts", "student_id", {"answers", "score", "max_score", "submitted_at", "started_at"},
       {{teaches(ofExam), {"score", "result_published"}}}},
  };
}

// Columns whose value the update changes (a key it adds counts as changed).
QStringList changedColumns(const Json& before, const Json& after) {
  QStringList changed;
  for (auto it = after.begin(); it != after.end(); ++it)
    if (tx::field(before, it.key().c_str()) != it.value()) changed << QString::fromStdString(it.key());
  return changed;
}

bool authoredUpdateAllowed(const Authored& rule, const Ask& ask) {
  const Ask stored{ask.facts, ask.caller, ask.verb, nullptr, *ask.before};
  QStringList may;
  if (ask.caller.signedIn() && stored.text(rule.author) == ask.me()) may << rule.authorMay;
  for (const ColumnGrant& g : rule.others)
    if (g.party(stored)) may << g.columns;
  for (const QString& c : changedColumns(*ask.before, ask.row))
    if (!may.contains(c)) return false;
  return true;
}

// ---- permissions that guard columns ---------------------------------------------------------------

// A permission guards its data on every path: these columns are written (set on an insert,
// changed by an update or an upsert) only by who holds it, whichever rule granted the row.
const Who feeIsCoursePrice{[](const Ask& a) {
  const Json* course = a.facts.rowWith(QStringLiteral("courses"), QStringLiteral("id"), a.text("course_id"));
  const std::optional<double> fee = tx::doubleOf(tx::field(a.row, "fee"));
  const std::optional<double> price = course ? tx::doubleOf(tx::field(*course, "price")) : std::nullopt;
  return fee && std::fabs(*fee - price.value_or(0)) < 0.005;
}};

struct ColumnGuard {
  QString table;
  QStringList columns;
  Who who;
};

std::vector<ColumnGuard> columnGuards() {
  return {
      // A join request costs its course's price (set as it is made); any other fee is the
      // teacher's money.
      {"enrollments", {"fee"}, may("can_manage_financial") || feeIsCoursePrice},
      {"enrollments", {"paid"}, may("can_manage_financial") || may("can_add_payment") || may("can_edit_payment")},
      // Private messaging is set from the teachers page alone (its procedure is that key's).
      {"teacher_permissions", {"can_use_private_messaging"}, admin || assistant("manage_teachers")},
  };
}

// A value an insert sets (null, false and zero set nothing).
bool setsValue(const Json& value) {
  if (value.is_null() || value == Json(false)) return false;
  if (value.is_number()) return value.get<double>() != 0;
  return !(value.is_string() && value.get_ref<const std::string&>().empty());
}

bool guardsAllow(const std::vector<const ColumnGuard*>& guards, const Ask& ask) {
  for (const ColumnGuard* g : guards)
    for (const QString& c : g->columns) {
      const std::string key = c.toStdString();
      const Json& value = tx::field(ask.row, key.c_str());
      const bool written = ask.before ? value != tx::field(*ask.before, key.c_str()) : setsValue(value);
      if (written && !g->who(ask)) return false;
    }
  return true;
}

// Buckets: the object's name, split into folders, and the stored object (none for a new one).
struct ObjectAsk {
  Facts& facts;
  const Caller& caller;
  int verb;
  QStringList folders;  // the name's segments without the last (the object's own name)
  const StorageService::StoredObject* object;
  const QString& me() const { return caller.userId; }
  QString folder(int place) const { return place <= folders.size() ? folders[place - 1] : QString(); }
  QString myRole() const { return facts.role(caller.userId); }
  bool adminOr(const char* key) const {
    return caller.signedIn() &&
           (myRole() == QLatin1String("admin") || facts.assistantMay(me(), QString::fromLatin1(key)));
  }
  bool roleIs(const char* name) const { return caller.signedIn() && myRole() == QLatin1String(name); }
};
using ObjectWho = std::function<bool(const ObjectAsk&)>;

struct BucketRule {
  QString bucket;
  int verbs;
  ObjectWho who;
};

bool ownFolder(const ObjectAsk& a, int place) { return a.caller.signedIn() && a.folder(place) == a.me(); }

bool teachesFolderCourse(const ObjectAsk& a) {
  return a.caller.signedIn() && a.facts.teacherOfCourse(a.folder(1)) == a.me();
}
bool inFolderCourse(const ObjectAsk& a) {
  return a.caller.signedIn() && (teachesFolderCourse(a) || a.facts.enrolled(a.folder(1), a.me()));
}
// Course chat files are "<course>/<uploader>/<message>_<name>".
bool chatFileRecorded(const ObjectAsk& a, const QString& name) {
  return !a.facts.rowsWith(QStringLiteral("course_chat_attachments"), QStringLiteral("storage_path"), name).isEmpty();
}
// Post files are "<post>/file_<time>.<ext>": they belong to the post's course.
bool inFolderPostCourse(const ObjectAsk& a) {
  const Json* post = a.facts.rowWith(QStringLiteral("course_student_posts"), QStringLiteral("id"), a.folder(1));
  if (!post || !a.caller.signedIn()) return false;
  const QString course = textOf(*post, "course_id");
  return a.facts.teacherOfCourse(course) == a.me() || a.facts.enrolled(course, a.me());
}
// The post's author; a post whose author the database has not filled in yet is its course members'.
bool authorOfFolderPost(const ObjectAsk& a) {
  const Json* post = a.facts.rowWith(QStringLiteral("course_student_posts"), QStringLiteral("id"), a.folder(1));
  if (!post || !a.caller.signedIn()) return false;
  const QString author = textOf(*post, "author_id");
  return author.isEmpty() ? inFolderPostCourse(a) : author == a.me();
}
bool inLessonCourse(const ObjectAsk& a, const QString& lesson) {
  if (!a.caller.signedIn()) return false;
  const Json* row = a.facts.rowWith(QStringLiteral("lessons"), QStringLiteral("id"), lesson);
  const Json* module = row ? a.facts.rowWith(QStringLiteral("modules"), QStringLiteral("id"), textOf(*row, "module_id"))
                           : nullptr;
  if (!module) return false;
  const QString course = textOf(*module, "course_id");
  return a.facts.teacherOfCourse(course) == a.me() || a.facts.enrolled(course, a.me());
}
bool teachesFolderAssignment(const ObjectAsk& a) {
  if (!a.caller.signedIn()) return false;
  const Json* assignment = a.facts.rowWith(QStringLiteral("assignments"), QStringLiteral("id"), a.folder(2));
  if (!assignment) return false;
  QString course = textOf(*assignment, "course_id");
  if (course.isEmpty()) {
    const Json* lesson =
        a.facts.rowWith(QStringLiteral("lessons"), QStringLiteral("id"), textOf(*assignment, "lesson_id"));
    const Json* module =
        lesson ? a.facts.rowWith(QStringLiteral("modules"), QStringLiteral("id"), textOf(*lesson, "module_id")) : nullptr;
    course = module ? textOf(*module, "course_id") : QString();
  }
  return !course.isEmpty() && a.facts.teacherOfCourse(course) == a.me();
}
bool supportTicketTeacher(const ObjectAsk& a) {
  return a.caller.signedIn() && a.facts.column(QStringLiteral("support_tickets"), a.folder(1), "teacher_id") == a.me();
}

std::vector<BucketRule> bucketRules(const std::shared_ptr<QString>& objectName) {
  return {
      // As the materials table: the course's members and its teacher (files are
      // "<teacher>/lessons/<lesson>/<name>"), the uploader, and the course pages of the administration.
      {"course-materials", Select,
       [objectName](const ObjectAsk& a) {
         if (ownFolder(a, 1) || a.adminOr("manage_courses")) return true;
         if (a.folder(2) == QLatin1String("lessons") && inLessonCourse(a, a.folder(3))) return true;
         for (const Json* m : a.facts.rowsWith(QStringLiteral("materials"), QStringLiteral("storage_path"), *objectName))
           if (inLessonCourse(a, textOf(*m, "lesson_id"))) return true;
         return false;
       }},
      {"course-materials", Write, [](const ObjectAsk& a) { return a.roleIs("teacher") && ownFolder(a, 1); }},
      {"course-materials", Every, [](const ObjectAsk& a) { return a.adminOr("storage_files"); }},
      {"course-materials-watermarked", Select | Delete, [](const ObjectAsk& a) { return a.adminOr("storage_files"); }},
      {"question-media", Select, [](const ObjectAsk& a) { return a.caller.signedIn(); }},
      {"question-media", Write, [](const ObjectAsk& a) { return a.roleIs("teacher") && ownFolder(a, 1); }},
      {"question-media", Every, [](const ObjectAsk& a) { return a.adminOr("storage_files"); }},
      {"assignment-submissions", Every, [](const ObjectAsk& a) { return a.roleIs("student") && ownFolder(a, 1); }},
      // Files are "<student>/<assignment>/<name>": the assignment's teacher reads them.
      {"assignment-submissions", Select, teachesFolderAssignment},
      {"assignment-submissions", Every, [](const ObjectAsk& a) { return a.adminOr("storage_files"); }},
      {"course-student-post-files", Select, inFolderPostCourse},
      {"course-student-post-files", Insert, authorOfFolderPost},
      {"course-student-post-files", Update | Delete,
       [](const ObjectAsk& a) { return a.object && a.caller.signedIn() && a.object->owner == a.me(); }},
      {"course-student-post-files", Every, [](const ObjectAsk& a) { return a.adminOr("storage_files"); }},
      {"course-chat-files", Select, [](const ObjectAsk& a) { return inFolderCourse(a) || a.adminOr("storage_files"); }},
      {"course-chat-files", Insert, [](const ObjectAsk& a) { return inFolderCourse(a) && ownFolder(a, 2); }},
      // Removed once the chat's deletion has dropped the file's record: by the course's teacher,
      // or by its uploader when the record was never written.
      {"course-chat-files", Delete,
       [objectName](const ObjectAsk& a) {
         if (chatFileRecorded(a, *objectName)) return false;
         return teachesFolderCourse(a) || (inFolderCourse(a) && ownFolder(a, 2));
       }},
      {"course-chat-files", Delete, [](const ObjectAsk& a) { return a.adminOr("storage_files"); }},
      {"support-attachments", Select | Insert, supportTicketTeacher},
      {"support-attachments", Select | Insert, [](const ObjectAsk& a) { return a.adminOr("support"); }},
      {"support-attachments", Every, [](const ObjectAsk& a) { return a.adminOr("storage_files"); }},
      {"teacher-payment-proofs", Select | Insert,
       [](const ObjectAsk& a) { return a.roleIs("teacher") && ownFolder(a, 1); }},
      {"teacher-payment-proofs", Select, [](const ObjectAsk& a) { return a.adminOr("subscriptions"); }},
      {"teacher-payment-proofs", Every, [](const ObjectAsk& a) { return a.adminOr("storage_files"); }},
      {"talvorix-app-releases", Select, [](const ObjectAsk& a) { return a.caller.signedIn(); }},
      {"talvorix-app-releases", Every, [](const ObjectAsk& a) { return a.adminOr("releases"); }},
      {"avatars", Select, [](const ObjectAsk& a) { return a.caller.signedIn(); }},
      {"avatars", Write, [](const ObjectAsk& a) { return ownFolder(a, 1); }},
      // The storage browser of the administration sees and tidies every bucket.
      {"talvorix-app-releases", Every, [](const ObjectAsk& a) { return a.adminOr("storage_files"); }},
      {"avatars", Every, [](const ObjectAsk& a) { return a.adminOr("storage_files"); }},
  };
}

// What each bucket takes: the content types its files are made with and the most bytes one may
// hold. Avatars and question pictures are pictures (no SVG: a picture served publicly runs no
// script); every bucket has a bound.
struct BucketBounds {
  QString bucket;
  qint64 sizeLimit;
  QStringList types;
};
const qint64 kMegabyte = 1024 * 1024;
const QStringList kPictures = {"image/png", "image/jpeg", "image/webp", "image/gif"};

std::vector<BucketBounds> bucketBounds() {
  return {
      {"avatars", 5 * kMegabyte, kPictures},
      {"question-media", 10 * kMegabyte, kPictures},
      {"assignment-submissions", 50 * kMegabyte,
       {"image/jpeg", "image/png", "application/pdf", "application/msword",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document"}},
      {"talvorix-app-releases", 2048 * kMegabyte,
       {"application/vnd.android.package-archive", "application/vnd.microsoft.portable-executable"}},
      {"course-materials", 2048 * kMegabyte, {}},
      {"course-chat-files", 100 * kMegabyte, {}},
      {"course-student-post-files", 100 * kMegabyte, {}},
      {"support-attachments", 100 * kMegabyte, {}},
      {"teacher-payment-proofs", 20 * kMegabyte, {}},
  };
}

// ---- procedures and server functions --------------------------------------------------------------

// Who may call a procedure or a server function, asked with its arguments (a function's JSON body)
// as the row. `writes`: the call changes something, so a suspended account may not make it.
struct CallRule {
  QString name;
  bool writes;
  Who who;
};

// The account a password change names: "userId" from the teacher's students page, "targetId"
// from the administration.
QString passwordTarget(const Ask& a) {
  return (tx::has(a.row, "userId") ? a.text("userId") : a.text("targetId")).trimmed();
}
Who passwordTargetRole(QStringList roles) {
  return {[roles = std::move(roles)](const Ask& a) { return roles.contains(a.facts.role(passwordTarget(a))); }};
}
// A student actively enrolled in one of the caller's courses and in no other teacher's (active or
// asked for): adding someone else's student to one's own course does not hand its account over.
const Who teachesPasswordTarget{[](const Ask& a) {
  if (!a.caller.signedIn()) return false;
  const QString target = passwordTarget(a);
  if (a.facts.role(target) != QLatin1String("student")) return false;
  bool mine = false;
  for (const Json* e : a.facts.rowsWith(QStringLiteral("enrollments"), QStringLiteral("student_id"), target)) {
    const QString state = textOf(*e, "status");
    const bool current = state == QLatin1String("active") || state == QLatin1String("pending");
    if (a.facts.teacherOfCourse(textOf(*e, "course_id")) == a.me()) mine = mine || state == QLatin1String("active");
    else if (current) return false;
  }
  return mine;
}};
// The material named has a video ready to stream.
const Who readyVideoArg{[](const Ask& a) {
  const QString material = a.text("materialId");
  for (const Json* v : a.facts.rowsWith(QStringLiteral("kyr_videos"), QStringLiteral("material_id"), material))
    if (textOf(*v, "status") == QLatin1String("ready")) return true;
  return false;
}};
// The procedure's argument names one of the caller's own enrollments.
Who ownEnrollmentArg(const char* column) {
  return {[column](const Ask& a) {
    const Json* e = a.facts.rowWith(QStringLiteral("enrollments"), QStringLiteral("id"), a.text(column));
    return e && a.caller.signedIn() && textOf(*e, "student_id") == a.me();
  }};
}
// A file the call names lies in the caller's own folder ("<user id>/<name>"), or none is named: a
// reviewer who opens it then opens the caller's file, not another account's.
Who ownFileArg(const char* column) {
  return {[column](const Ask& a) {
    const QString path = a.text(column).trimmed();
    if (path.isEmpty()) return true;
    const QStringList parts = path.split(QLatin1Char('/'));
    return a.caller.signedIn() && parts.size() == 2 && parts[0] == a.me() && !parts[1].isEmpty() &&
           parts[1] != QLatin1String("..") && parts[1] != QLatin1String(".");
  }};
}
Who anyAssistantOf(QStringList keys) {
  return {[keys = std::move(keys)](const Ask& a) {
    if (!a.caller.signedIn()) return false;
    for (const QString& k : keys)
      if (a.facts.assistantMay(a.me(), k)) return true;
    return false;
  }};
}

// The administration's procedures come in pairs: admin_<x> for the administrator and
// admin_assistant_<x> for an assistant holding one of the keys.
void addPair(std::vector<CallRule>& rules, const char* suffix, bool writes, QStringList keys) {
  rules.push_back({QStringLiteral("admin_") + QLatin1String(suffix), writes, admin});
  rules.push_back({QStringLiteral("admin_assistant_") + QLatin1String(suffix), writes, anyAssistantOf(std::move(keys))});
}

std::vector<CallRule> callRules() {
  const CourseOf arg = courseColumn("p_course_id");
  const CourseOf sessionArg = courseVia("p_session_id", QStringLiteral("attendance_sessions"), courseColumn());
  const CourseOf attemptArg = courseVia("p_attempt_id", QStringLiteral("exam_attempts"), ofExam);
  const CourseOf withdrawalArg = courseVia("p_request_id", QStringLiteral("course_withdrawal_requests"), courseColumn());
  const CourseOf materialArg = courseVia("materialId", QStringLiteral("materials"), ofLesson);
  std::vector<CallRule> rules = {
      // every account, about itself
      {"student_can_access_portal", false, signedIn},
      {"admin_assistant_my_permissions", false, signedIn},
      {"talvorix_student_can_see_course_chat", false, signedIn},
      // students
      {"student_presence_heartbeat", true, student},
      {"student_confirm_attendance_request", true, student},
      {"submit_course_withdrawal_request", true, student && ownEnrollmentArg("p_enrollment_id")},
      {"get_student_private_messaging_teachers", false, student},
      // teachers, on their own courses
      {"teacher_get_student_presence", false, teacher},
      {"teacher_get_my_storage_summary", false, teacher},
      {"teacher_submit_subscription_request", true, teacher && ownFileArg("p_proof_path")},
      {"teacher_create_attendance_qr", true, teaches(sessionArg)},
      {"teacher_create_attendance_confirmation", true, teaches(sessionArg)},
      {"send_course_notification", true, teaches(arg)},
      {"teacher_add_student_to_course", true, teaches(arg) && may("can_manage_students")},
      {"teacher_search_students", false, teaches(arg)},
      {"review_course_withdrawal_request", true, teaches(withdrawalArg) && may("can_manage_enrollments")},
      {"publish_exam_result", true, (teaches(attemptArg) && may("can_manage_exams")) || admin},
      {"talvorix_chat_update_settings", true, chatRight("can_manage_settings", "p_course_id")},
      {"talvorix_chat_set_member_frozen", true, chatRight("can_manage_members", "p_course_id")},
      {"talvorix_chat_assign_admin", true, teaches(arg) && may("can_manage_course_chat")},
      {"talvorix_chat_delete_message", true, teaches(arg) && may("can_manage_course_chat")},
      // materials and the protected video: the course's members (the function checks the session's owner)
      {"get-watermarked-material", false, memberOf(materialArg) || courseStaff},
      {"kyr-create-playback-session", true, memberOf(materialArg) && readyVideoArg},
      {"kyr-stream-segment", false, signedIn},
      {"kyr-revoke-playback-session", true, signedIn},
      // passwords: the administrator for teachers, students and parents; an assistant for the
      // accounts its key manages; a teacher for the students of its courses
      {"admin-change-teacher-password", true,
       (admin && passwordTargetRole({"teacher", "student", "parent"})) ||
           (assistant("manage_teachers") && passwordTargetRole({"teacher"})) ||
           (assistant("manage_students") && passwordTargetRole({"student"})) ||
           (teacher && teachesPasswordTarget && may("can_change_student_password"))},
      // the administration
      {"admin-check-teacher", false, admin},
      {"admin-create-teacher", true, admin || assistant("manage_teachers")},
      {"admin-create-student", true, admin || assistant("manage_students")},
      {"admin-create-assistant", true, admin},
      {"admin-delete-account", true, admin || assistant("manage_users")},
      {"admin_preview_account_deletion", false, admin || assistant("manage_users")},
      {"admin_assistant_list", false, admin},
      {"admin_assistant_set_status", true, admin},
      {"admin_assistant_set_permissions", true, admin},
      {"admin_list_users", false, admin},
      {"admin_assistant_list_users", false, assistant("manage_users")},
      {"admin_assistant_list_teachers", false,
       anyAssistantOf({"manage_teachers", "manage_courses", "teacher_permissions", "subscriptions",
                       "subscription_finance", "storage_management", "storage_files"})},
      {"admin_list_storage_objects", false, admin || assistant("storage_files")},
      {"admin-delete-storage-object", true, admin || assistant("storage_files")},
      // The finance page calls one form for every caller: the server decides.
      {"admin_get_teacher_subscription_finance", false, admin || assistant("subscription_finance")},
      {"admin_record_teacher_subscription_payment", true, admin || assistant("subscription_finance")},
      {"admin_update_teacher_subscription_dates", true, admin || assistant("subscription_finance")},
      {"admin_publish_app_release", true, admin},
  };
  addPair(rules, "get_active_teachers", false, {"manage_teachers"});
  // Quotas are set from the teachers page and from the storage page, permissions from the
  // teachers page and from the teacher permissions page.
  addPair(rules, "get_teacher_storage_usage", false, {"manage_teachers", "storage_management"});
  addPair(rules, "set_teacher_storage_quota", true, {"manage_teachers", "storage_management"});
  addPair(rules, "update_teacher_permissions", true, {"manage_teachers", "teacher_permissions"});
  addPair(rules, "update_teacher_private_messaging", true, {"manage_teachers"});
  addPair(rules, "update_teacher_status", true, {"manage_teachers"});
  addPair(rules, "update_teacher_profile", true, {"manage_teachers"});
  addPair(rules, "transfer_course", true, {"manage_teachers", "manage_courses"});
  addPair(rules, "approve_teacher_application", true, {"teacher_applications"});
  addPair(rules, "review_teacher_subscription_request", true, {"subscriptions"});
  return rules;
}

// A refused server function answers in its own words, as its page shows them.
Reply functionRefusal(const QString& name, const Caller& caller) {
  if (!caller.signedIn())
    return Reply::json(401, Json{{"success", false}, {"error", "يجب تسجيل الدخول أولًا."}, {"message", "يجب تسجيل الدخول أولًا."}});
  static const QHash<QString, QString> words = {
      {QStringLiteral("admin-create-teacher"), QStringLiteral("غير مصرح لك بإنشاء حسابات المعلمين.")},
      {QStringLiteral("admin-create-student"), QStringLiteral("غير مصرح لك بإنشاء حسابات الطلاب.")},
      {QStringLiteral("admin-create-assistant"), QStringLiteral("غير مصرح لك بإنشاء حسابات المديرين المساعدين.")},
      {QStringLiteral("admin-change-teacher-password"), QStringLiteral("لا تملك صلاحية تغيير كلمة مرور هذا الحساب.")},
      {QStringLiteral("admin-delete-account"), QStringLiteral("غير مصرح لك بحذف الحسابات.")},
      {QStringLiteral("admin-delete-storage-object"), QStringLiteral("غير مصرح لك بحذف الملفات.")},
      {QStringLiteral("admin-check-teacher"), QStringLiteral("هذه الأداة متاحة للمدير الأساسي فقط.")},
      {QStringLiteral("get-watermarked-material"), QStringLiteral("لا تملك صلاحية الوصول إلى هذه المادة.")},
      {QStringLiteral("kyr-create-playback-session"), QStringLiteral("لا تملك صلاحية مشاهدة هذا الفيديو.")},
  };
  const std::string message =
      tx::toStd(words.value(name, QStringLiteral("لا تملك صلاحية تنفيذ هذا الإجراء.")));
  // The assistants page reads this one's refusal as the function's own answer (a 2xx reply).
  const int status = name == QLatin1String("admin-create-assistant") ? 200 : 403;
  return Reply::json(status, Json{{"success", false}, {"error", message}, {"message", message}});
}

// A signed-in teacher whose tools are closed (not active, or no subscription runs now).
bool teacherClosed(Facts& facts, const Caller& caller) {
  return caller.signedIn() && facts.role(caller.userId) == QLatin1String("teacher") &&
         !facts.teacherOpen(caller.userId);
}

// What a closed teacher may still call: the renewal request (signing out is the auth service's).
bool openToClosedTeacher(const QString& name) { return name == QLatin1String("teacher_submit_subscription_request"); }

// ---- columns, realtime ------------------------------------------------------------------------------

// A classmate's profile shows its display fields only; its owner, its teachers and the
// administration see it whole.
QStringList hiddenProfileColumns(Facts& facts, const Caller& caller, const Json& row) {
  static const QStringList shown = {QStringLiteral("id"), QStringLiteral("full_name"), QStringLiteral("avatar_url"),
                                    QStringLiteral("role")};
  const QString id = textOf(row, "id");
  if (!caller.signedIn() || id == caller.userId) return {};
  if (facts.role(caller.userId) != QLatin1String("student")) return {};
  if (textOf(row, "role") != QLatin1String("student")) return {};
  QStringList hidden;
  for (const auto& [column, value] : row.items())
    if (!shown.contains(QString::fromStdString(column))) hidden << QString::fromStdString(column);
  return hidden;
}

// The course chat's channels ("course-chat-<course>", "course-chat-presence-<course>") are its
// members'; a presence tracked there names the caller. No other channel carries presence or
// broadcasts; their row changes reach only who may read the rows.
bool channelAllowed(Facts& facts, const Caller& caller, const QString& channel, const QString& action,
                    const Json& payload) {
  static const QString presencePrefix = QStringLiteral("course-chat-presence-");
  static const QString chatPrefix = QStringLiteral("course-chat-");
  QString course;
  if (channel.startsWith(presencePrefix)) course = channel.mid(presencePrefix.size());
  else if (channel.startsWith(chatPrefix)) course = channel.mid(chatPrefix.size());
  const auto member = [&] {
    return caller.signedIn() && !course.isEmpty() &&
           (facts.teacherOfCourse(course) == caller.userId || facts.enrolled(course, caller.userId));
  };
  // A deleted account (its profile gone) holds no channel, even with a socket it opened before.
  if (caller.signedIn() && facts.role(caller.userId).isEmpty()) return false;
  if (action == QLatin1String("join")) return course.isEmpty() || member();
  // Tracking and broadcasting are writes: not for a suspended account nor a closed teacher.
  if (facts.status(caller.userId) == QLatin1String("suspended") || teacherClosed(facts, caller)) return false;
  if (action == QLatin1String("track"))
    return channel.startsWith(presencePrefix) && member() && textOf(payload, "user_id") == caller.userId;
  return !course.isEmpty() && member();
}

}  // namespace

QList<AuthoredColumns> authoredTables() {
  QList<AuthoredColumns> tables;
  for (const Authored& a : authoredRules()) {
    AuthoredColumns t{a.table, QString::fromLatin1(a.author), a.authorMay, {}};
    for (const ColumnGrant& g : a.others)
      for (const QString& c : g.columns)
        if (!t.othersMay.contains(c)) t.othersMay << c;
    tables << t;
  }
  return tables;
}

QList<QPair<QString, QString>> rowCheckNames() {
  QList<QPair<QString, QString>> names;
  for (const RowCheck& c : rowChecks()) names.append({c.table, c.name});
  return names;
}

QStringList ruledCallNames() {
  QStringList names;
  for (const CallRule& r : callRules()) names << r.name;
  return names;
}

void installAccessRules(LocalBackend& backend) {
  Database& db = backend.db();
  auto facts = std::make_shared<Facts>(db);
  LocalBackend* backendPtr = &backend;

  QHash<QString, QList<TableRule>> byTable;
  for (TableRule& r : tableRules()) byTable[r.table] << std::move(r);
  // What every written row of a table must also pass, in one bundle a table.
  struct Extra {
    std::vector<RowCheck> checks;
    std::vector<ColumnGuard> guards;
    std::optional<Authored> authored;
  };
  auto extras = std::make_shared<QHash<QString, Extra>>();
  for (RowCheck& c : rowChecks()) (*extras)[c.table].checks.push_back(std::move(c));
  for (ColumnGuard& g : columnGuards()) (*extras)[g.table].guards.push_back(std::move(g));
  for (Authored& a : authoredRules()) (*extras)[a.table].authored = std::move(a);
  db.setAccessRule([facts, byTable, extras, backendPtr](const QString& table, const QString& action,
                                                        const Json* before, const Json& row, const Caller& caller) {
    const auto rules = byTable.constFind(table);
    if (rules == byTable.constEnd()) return false;
    facts->startOf(*backendPtr);
    const int verb = verbOf(action);
    // A suspended account keeps reading what it could, and changes nothing.
    if (verb != Select && caller.signedIn() && facts->status(caller.userId) == QLatin1String("suspended"))
      return false;
    // A teacher whose account or subscription has ended keeps its support and nothing else its
    // closed tools would write.
    if (verb != Select && teacherClosed(*facts, caller) && table != QLatin1String("support_tickets") &&
        table != QLatin1String("support_messages"))
      return false;
    const Ask ask{*facts, caller, verb, before, row};
    // The administrator reads everything the platform keeps.
    if (verb == Select && admin(ask)) return true;
    bool granted = false;
    for (const TableRule& r : *rules)
      if ((r.verbs & verb) && r.who(ask)) {
        granted = true;
        break;
      }
    // The row a write makes (an insert's, or what an update leaves behind) passes what the table
    // asks of every row; an update asks it once the stored row has been granted.
    const bool made = verb == Insert || (verb == Update && before);
    if (!granted || !made) return granted;
    const auto extra = extras->constFind(table);
    if (extra == extras->constEnd()) return true;
    const QStringList changed = before ? changedColumns(*before, row) : QStringList();
    for (const RowCheck& c : extra->checks) {
      bool asked = !before || c.reads.isEmpty();
      for (const QString& column : c.reads) asked = asked || changed.contains(column);
      if (asked && !c.holds(ask)) return false;
    }
    std::vector<const ColumnGuard*> guards;
    for (const ColumnGuard& g : extra->guards) guards.push_back(&g);
    if (!guardsAllow(guards, ask)) return false;
    return !before || !extra->authored || authoredUpdateAllowed(*extra->authored, ask);
  });

  // As the hosted database's triggers: a ticket names its teacher as the teacher's own account
  // does. A name or e-mail that is none of the caller's own (its profile's, its sign-in's) is
  // replaced by the profile's, so no ticket speaks in another person's name.
  db.setRowFiller([facts, backendPtr](const QString& table, Json& row, const Caller& caller) {
    facts->startOf(*backendPtr);
    // A student's join request costs what its course costs, whatever fee it names.
    if (table == QLatin1String("enrollments") && caller.signedIn() && textOf(row, "student_id") == caller.userId &&
        facts->role(caller.userId) == QLatin1String("student")) {
      const Json* course = facts->rowWith(QStringLiteral("courses"), QStringLiteral("id"), textOf(row, "course_id"));
      const Json& price = course ? tx::field(*course, "price") : Json();
      row["fee"] = price.is_null() ? Json(0) : price;
      return;
    }
    if (table != QLatin1String("support_tickets")) return;
    const Json* profile = facts->rowWith(QStringLiteral("profiles"), QStringLiteral("id"), textOf(row, "teacher_id"));
    if (!profile || textOf(row, "teacher_id") != caller.userId) return;
    const Json& metadata = tx::field(caller.claims, "user_metadata");
    const QString name = textOf(*profile, "full_name").trimmed();
    const QString email = textOf(*profile, "email").trimmed();
    const QStringList emails = {email, textOf(caller.claims, "email").trimmed()};
    QStringList names = emails;
    names << name << textOf(metadata, "full_name").trimmed() << textOf(metadata, "name").trimmed()
          << QStringLiteral("معلم");
    names.removeAll(QString());
    if (!names.contains(textOf(row, "teacher_name").trimmed()))
      row["teacher_name"] = tx::toStd(name.isEmpty() ? email : name);
    const Json& sent = tx::field(row, "teacher_email");
    if (!sent.is_null() && !emails.contains(textOf(sent).trimmed()))
      row["teacher_email"] = email.isEmpty() ? Json() : Json(tx::toStd(email));
  });

  db.setReadMask([facts, backendPtr](const QString& table, const Json& row, const Caller& caller) {
    if (table != QLatin1String("profiles")) return QStringList();
    facts->startOf(*backendPtr);
    return hiddenProfileColumns(*facts, caller, row);
  });

  backend.realtime().setChannelRule([facts, backendPtr](const Caller& caller, const QString& channel,
                                                         const QString& action, const Json& payload) {
    facts->startOf(*backendPtr);
    return channelAllowed(*facts, caller, channel, action, payload);
  });

  QHash<QString, CallRule> calls;
  for (CallRule& r : callRules()) calls.insert(r.name, std::move(r));
  backend.setCallRule([facts, calls, backendPtr](LocalBackend::CallKind kind, const QString& name, const Json& args,
                                                 const Caller& caller) -> std::optional<Reply> {
    const auto rule = calls.constFind(name);
    // A name without a rule is a test's stand-in; every handler of the demo has one (a test holds it).
    if (rule == calls.constEnd()) return std::nullopt;
    facts->startOf(*backendPtr);
    const Ask ask{*facts, caller, rule->writes ? int(Update) : int(Select), nullptr, args};
    const bool suspended =
        caller.signedIn() && facts->status(caller.userId) == QLatin1String("suspended") && rule->writes;
    const bool closed = rule->writes && !openToClosedTeacher(name) && teacherClosed(*facts, caller);
    if (!suspended && !closed && rule->who(ask)) return std::nullopt;
    if (kind == LocalBackend::CallKind::Procedure)
      return postgrestError(403, QStringLiteral("42501"), QStringLiteral("permission denied for function ") + name);
    return functionRefusal(name, caller);
  });

  for (const BucketBounds& b : bucketBounds()) backend.storage().setUploadBounds(b.bucket, b.sizeLimit, b.types);

  // The name under question, for the rules that look it up in a table.
  auto objectName = std::make_shared<QString>();
  QHash<QString, QList<BucketRule>> byBucket;
  for (BucketRule& r : bucketRules(objectName)) byBucket[r.bucket] << std::move(r);
  backend.storage().setAccessRule(
      [facts, byBucket, objectName, backendPtr](const Caller& caller, const QString& operation, const QString& bucket,
                                                const QString& name, const StorageService::StoredObject* object) {
        const auto rules = byBucket.constFind(bucket);
        if (rules == byBucket.constEnd() || !caller.signedIn()) return false;
        facts->startOf(*backendPtr);
        // Storage looks at the account as the tables do: a suspended account changes nothing, a
        // closed teacher only what its renewal and support need.
        const int verb = verbOf(operation);
        if (verb != Select) {
          if (facts->status(caller.userId) == QLatin1String("suspended")) return false;
          if (teacherClosed(*facts, caller) && bucket != QLatin1String("teacher-payment-proofs") &&
              bucket != QLatin1String("support-attachments"))
            return false;
        }
        *objectName = name;
        QStringList folders = name.split(QLatin1Char('/'));
        folders.removeLast();
        const ObjectAsk ask{*facts, caller, verb, folders, object};
        for (const BucketRule& r : *rules)
          if ((r.verbs & ask.verb) && r.who(ask)) return true;
        return false;
      });
}

}  // namespace lb
