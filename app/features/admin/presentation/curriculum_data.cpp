/*
 * Serves fixed school data: stages, grades, tracks and the subjects of a grade, as codes and
 * Arabic labels. The grade table answers the lookups by stage, code and label, while stageOfGrade
 * works the stage out from the number in the code, and subjects compares codes in a chain of
 * branches. Nothing here changes at run time. The same codes are spelled out in several of these
 * places, so a new or renamed one has to be carried through them together.
 */
#include "app/features/admin/presentation/curriculum_data.h"

namespace curriculum {

namespace {

// Stage and code are ASCII, which lets them be compared as Latin-1; the label is Arabic and must
// be decoded as UTF-8, or it would come out garbled.
struct GradeRow {
  const char* stage;
  const char* code;
  const char* label;
};

// Codes and labels are both unique, so a lookup in either direction has one answer. The order here
// is the order gradesOf returns. The stage bounds, grades 1 to 4, 5 to 10 and 11 to 12, are
// repeated in stageOfGrade.
const GradeRow kCurriculumGrades[] = {
    {"primary_lower", "grade_1", "الأول الأساسي"},  {"primary_lower", "grade_2", "الثاني الأساسي"},
    {"primary_lower", "grade_3", "الثالث الأساسي"}, {"primary_lower", "grade_4", "الرابع الأساسي"},
    {"primary_upper", "grade_5", "الخامس الأساسي"}, {"primary_upper", "grade_6", "السادس الأساسي"},
    {"primary_upper", "grade_7", "السابع الأساسي"}, {"primary_upper", "grade_8", "الثامن الأساسي"},
    {"primary_upper", "grade_9", "التاسع الأساسي"}, {"primary_upper", "grade_10", "العاشر الأساسي"},
    {"secondary", "grade_11", "الحادي عشر"},        {"secondary", "grade_12", "الثاني عشر (التوجيهي)"},
};

QStringList curriculumList(std::initializer_list<const char*> names) {
  QStringList list;
  for (const char* name : names) list << QString::fromUtf8(name);
  return list;
}

}  // namespace

// Built on the first call and kept for the program's life, so the returned reference stays valid.
const QList<Entry>& stages() {
  static const QList<Entry> list = {
      {QStringLiteral("primary_lower"), QStringLiteral("المرحلة الأساسية الدنيا")},
      {QStringLiteral("primary_upper"), QStringLiteral("المرحلة الأساسية العليا")},
      {QStringLiteral("secondary"), QStringLiteral("المرحلة الثانوية")},
  };
  return list;
}

// "secondary" gives grade_11 and grade_12; a stage that is not in the table gives an empty list.
QList<Entry> gradesOf(const QString& stage) {
  QList<Entry> list;
  for (const GradeRow& row : kCurriculumGrades)
    if (stage == QLatin1String(row.stage)) list.append({QString::fromUtf8(row.code), QString::fromUtf8(row.label)});
  return list;
}

// Each code has its own branch in subjects for grade 11 and for grade 12; a track added only here
// would get an empty subject list.
const QList<Entry>& tracks() {
  static const QList<Entry> list = {
      {QStringLiteral("scientific"), QStringLiteral("العلمي")},
      {QStringLiteral("literary"), QStringLiteral("الأدبي (العلوم الإنسانية)")},
      {QStringLiteral("industrial"), QStringLiteral("الصناعي")},
      {QStringLiteral("agricultural"), QStringLiteral("الزراعي")},
      {QStringLiteral("sharia"), QStringLiteral("الشرعي")},
      {QStringLiteral("entrepreneurial"), QStringLiteral("الريادي")},
  };
  return list;
}

// Besides telling whether a track is needed, this is how stageOfGrade recognises the secondary
// stage, so a change here moves both.
bool hasTrack(const QString& gradeCode) {
  return gradeCode == QLatin1String("grade_11") || gradeCode == QLatin1String("grade_12");
}

// `t` counts only for grades 11 and 12 and is ignored below them. An unknown grade, or one of
// those two with an empty or unknown track, gives an empty list.
QStringList subjects(const QString& g, const QString& t) {
  if (g == QLatin1String("grade_1") || g == QLatin1String("grade_2"))
    return curriculumList({"لغتنا الجميلة", "الرياضيات", "اللغة الإنجليزية", "التربية الوطنية والحياتية",
                           "التربية الإسلامية أو المسيحية"});
  if (g == QLatin1String("grade_3") || g == QLatin1String("grade_4"))
    return curriculumList({"لغتنا الجميلة", "الرياضيات", "اللغة الإنجليزية", "العلوم والحياة",
                           "التنشئة الوطنية والاجتماعية", "التربية الإسلامية أو المسيحية"});
  const QStringList upper = curriculumList({"اللغة العربية", "الرياضيات", "اللغة الإنجليزية", "العلوم والحياة",
                                            "الدراسات الاجتماعية", "التربية الإسلامية أو المسيحية"});
  if (g == QLatin1String("grade_5") || g == QLatin1String("grade_6")) return upper;
  // Grades 7 to 10 take the six subjects of grades 5 and 6 and add four, ten in all, so a change
  // to `upper` reaches six grades.
  if (g == QLatin1String("grade_7") || g == QLatin1String("grade_8") || g == QLatin1String("grade_9") ||
      g == QLatin1String("grade_10"))
    return upper + curriculumList({"التكنولوجيا", "التربية المهنية", "الفنون والحرف", "التربية الرياضية"});
  if (g == QLatin1String("grade_11")) {
    if (t == QLatin1String("scientific"))
      return curriculumList({"اللغة العربية", "اللغة الإنجليزية", "الرياضيات العلمية", "التربية الإسلامية", "الفيزياء",
                             "الكيمياء", "الأحياء", "التكنولوجيا", "الثقافة العلمية"});
    if (t == QLatin1String("literary"))
      return curriculumList({"اللغة العربية (المطالعة والأدب والبلاغة)", "اللغة الإنجليزية", "الرياضيات الأدبية",
                             "التربية الإسلامية", "التاريخ", "الجغرافيا", "الثقافة العلمية", "التكنولوجيا"});
    if (t == QLatin1String("industrial"))
      return curriculumList({"اللغة العربية", "اللغة الإنجليزية", "الرياضيات", "التربية الإسلامية", "الفيزياء",
                             "التكنولوجيا", "مباحث التخصص الصناعي"});
    if (t == QLatin1String("agricultural"))
      return curriculumList(
          {"اللغة العربية", "اللغة الإنجليزية", "الرياضيات", "التربية الإسلامية", "العلوم", "مباحث التخصص الزراعي"});
    if (t == QLatin1String("sharia"))
      return curriculumList({"اللغة العربية", "اللغة الإنجليزية", "الرياضيات", "التربية الإسلامية",
                             "القرآن الكريم وعلومه", "الحديث الشريف وعلومه", "الفقه الإسلامي", "مباحث التخصص الشرعي"});
    if (t == QLatin1String("entrepreneurial"))
      return curriculumList({"اللغة العربية", "اللغة الإنجليزية", "الرياضيات", "التربية الإسلامية", "التكنولوجيا",
                             "مباحث ريادة الأعمال والتخصص"});
    return {};
  }
  // Grade 12 does not share grade 11's lists, since they differ: the scientific track has nine
  // subjects there and eight here.
  if (g == QLatin1String("grade_12")) {
    if (t == QLatin1String("scientific"))
      return curriculumList({"اللغة العربية", "اللغة الإنجليزية", "التربية الإسلامية", "الرياضيات", "الفيزياء",
                             "الكيمياء", "العلوم الحياتية (الأحياء)", "تكنولوجيا المعلومات"});
    if (t == QLatin1String("literary"))
      return curriculumList({"اللغة العربية (المطالعة والقواعد والعروض والتعبير)", "الأدب والبلاغة", "اللغة الإنجليزية",
                             "التربية الإسلامية", "الرياضيات", "الدراسات التاريخية", "الدراسات الجغرافية",
                             "الثقافة العلمية", "تكنولوجيا المعلومات"});
    if (t == QLatin1String("industrial"))
      return curriculumList({"اللغة العربية", "اللغة الإنجليزية", "التربية الإسلامية", "الرياضيات", "الفيزياء",
                             "تكنولوجيا المعلومات", "مباحث التخصص الصناعي"});
    if (t == QLatin1String("agricultural"))
      return curriculumList(
          {"اللغة العربية", "اللغة الإنجليزية", "التربية الإسلامية", "الرياضيات", "مباحث التخصص الزراعي"});
    if (t == QLatin1String("sharia"))
      return curriculumList({"الفقه الإسلامي", "الحديث الشريف وعلومه", "القرآن الكريم وعلومه", "اللغة العربية",
                             "اللغة الإنجليزية", "مباحث التخصص الشرعي"});
    if (t == QLatin1String("entrepreneurial"))
      return curriculumList({"اللغة العربية", "اللغة الإنجليزية", "التربية الإسلامية", "الرياضيات", "الكيمياء",
                             "تكنولوجيا المعلومات", "مباحث التخصص"});
    return {};
  }
  return {};
}

QString gradeLabel(const QString& gradeCode) {
  for (const GradeRow& row : kCurriculumGrades)
    if (gradeCode == QLatin1String(row.code)) return QString::fromUtf8(row.label);
  return {};
}

// The label must match exactly, spaces included. The outputs are written only on a match, so after
// false they still hold what the caller put in.
bool gradeOfLabel(const QString& label, QString& stage, QString& gradeCode) {
  for (const GradeRow& row : kCurriculumGrades)
    if (label == QString::fromUtf8(row.label)) {
      stage = QString::fromLatin1(row.stage);
      gradeCode = QString::fromLatin1(row.code);
      return true;
    }
  return false;
}

QString stageOfGrade(const QString& gradeCode) {
  if (hasTrack(gradeCode)) return QStringLiteral("secondary");
  bool ok = false;
  // mid(6) skips the six characters of "grade_", so "grade_7" gives 7. Without the prefix toInt is
  // not called and ok stays false.
  int number = gradeCode.startsWith(QLatin1String("grade_")) ? gradeCode.mid(6).toInt(&ok) : 0;
  if (!ok) number = 0;
  // 4 is the last lower grade: "grade_4" gives primary_lower and "grade_5" primary_upper. An
  // unreadable code counts as 0 and so falls to primary_lower; the result is never empty.
  return number > 4 ? QStringLiteral("primary_upper") : QStringLiteral("primary_lower");
}

}  // namespace curriculum
