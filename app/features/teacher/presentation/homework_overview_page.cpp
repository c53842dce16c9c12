#include "app/features/teacher/presentation/homework_overview_page.h"

#include "app/core/data/course_rows.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/data/teacher_courses_repository.h"
#include "app/features/teacher/data/grading_repository.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "app/features/teacher/data/teacher_rows.h"
#include "app/features/teacher/presentation/teacher_course_pages.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using P = PageKit;
using CardParts::startAligned;
using tx::Json;
using tx::JsonList;
using tx::textOf;

namespace {

// The four reads of the overview, each on the ids the one before gave.
QCoro::Task<JsonList> readHomeworkGroups(std::shared_ptr<TeacherCoursesRepository> mine,
                                         std::shared_ptr<TeacherRepository> repository,
                                         std::shared_ptr<GradingRepository> grading) {
  const JsonList courses = co_await mine->getMyCourses();
  QStringList courseIds;
  for (const Json& c : courses)
    if (const QString id = CourseRow(c).id(); !id.isEmpty()) courseIds << id;
  JsonList modules, lessons, assignments;
  if (!courseIds.isEmpty()) {
    modules = co_await repository->getModulesForCourses(courseIds);
    QStringList moduleIds;
    for (const Json& m : modules)
      if (const QString id = ModuleRow(m).id(); !id.isEmpty()) moduleIds << id;
    lessons = co_await repository->getLessonsForModules(moduleIds);
    QStringList lessonIds;
    for (const Json& l : lessons)
      if (const QString id = LessonRow(l).id(); !id.isEmpty()) lessonIds << id;
    assignments = co_await grading->getAssignmentsForLessons(lessonIds);
  }
  co_return TeacherHomeworkOverviewPageState::groupAssignments(courses, modules, lessons, assignments);
}

}  // namespace

TeacherHomeworkOverviewPage::TeacherHomeworkOverviewPage(AppServices& services,
                                                         std::shared_ptr<TeacherRepository> repository, QWidget* parent)
    : TeacherGatedPage(
          services, QStringLiteral("TeacherHomeworkOverviewPage"),
          [&](QWidget* in) { return new TeacherHomeworkOverviewPageState(services, std::move(repository), in); },
          parent) {}

TeacherHomeworkOverviewPageState::TeacherHomeworkOverviewPageState(AppServices& services,
                                                                   std::shared_ptr<TeacherRepository> repository,
                                                                   QWidget* parent)
    : QWidget(parent),
      services_(services),
      repository(std::move(repository)),
      grading(services.get<GradingRepository>()) {
  const PageFrame frame = framePage(this, {.name = QStringLiteral("TeacherHomeworkOverviewPageState"),
                                           .title = QStringLiteral("واجباتي حسب المقرر"),
                                           .reload = [this] { startLoad(); },
                                           .refreshTip = QStringLiteral("تحديث الواجبات"),
                                           .refreshKey = true});
  frame.refresh->setAutoRaise(true);
  QVBoxLayout* host = frame.host;

  body = new PageBody(host);
  const auto [list, column, content] = scrollColumn(body->contentParent(), QStringLiteral("homeworkList"));
  body->setContent(list);
  QFrame* summary = P::card(content, QStringLiteral("homeworkSummary"));
  auto* summaryRow = new QHBoxLayout(summary);
  summaryRow->addWidget(P::icon(summary, QStringLiteral("assignment"), AppIcon::Assignment, P::blue, 28));
  auto* summaryTexts = new QVBoxLayout;
  summaryTexts->addWidget(
      startAligned(P::label(summary, QStringLiteral("ملخص الواجبات"), QStringLiteral("summaryTitle"), 16, true)));
  totalLabel = startAligned(P::label(summary, {}, QStringLiteral("homeworkTotal"), 0, false, P::grey));
  summaryTexts->addWidget(totalLabel);
  summaryRow->addLayout(summaryTexts, 1);
  column->addWidget(summary);
  emptyCard =
      CardParts::noteCard(content, QStringLiteral("لا توجد واجبات في مقرراتك حاليًا."), QStringLiteral("homeworkEmpty"));
  column->addWidget(emptyCard);
  groupCards = new KeyedColumn([this](const Json& group, QWidget* parent) { return makeGroup(group, parent); },
                               [this](QWidget* card, const Json& group) { fillGroup(card, group); }, content);
  column->addWidget(groupCards);
  column->addStretch();
  load = new RowsLoad(this, [this] { render(); });
  startLoad();
}

QString TeacherHomeworkOverviewPageState::formatDate(const QString& value) {
  if (value.isEmpty()) return QStringLiteral("غير محدد");
  const std::optional<QDateTime> at = ValueText::instantOf(Json(tx::toStd(value)));
  return at ? at->toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy")) : value;
}

JsonList TeacherHomeworkOverviewPageState::groupAssignments(const JsonList& courses, const JsonList& modules,
                                                            const JsonList& lessons, const JsonList& assignments) {
  JsonList out;
  QHash<QString, int> groupOf;
  for (const Json& row : courses) {
    const CourseRow course(row);
    const QString id = course.id();
    if (id.isEmpty() || groupOf.contains(id)) continue;
    Json group = Json::object();
    group["id"] = tx::toStd(id);
    group["title"] = tx::toStd(course.titleOr(QStringLiteral("مقرر بدون عنوان")));
    group["subjectName"] = tx::toStd(course.subjectName());
    group["grade"] = tx::toStd(course.grade());
    group["assignments"] = Json::array();
    groupOf.insert(id, int(out.size()));
    out << group;
  }
  QHash<QString, Json> moduleById, lessonById;
  for (const Json& m : modules)
    if (const QString id = ModuleRow(m).id(); !id.isEmpty()) moduleById.insert(id, m);
  for (const Json& l : lessons)
    if (const QString id = LessonRow(l).id(); !id.isEmpty()) lessonById.insert(id, l);
  QSet<QString> seen;
  for (const Json& assignment : assignments) {
    const AssignmentRow homework(assignment);
    const QString id = homework.id();
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    const QString lessonId = homework.lessonId();
    if (!lessonById.contains(lessonId)) continue;
    const LessonRow lesson(lessonById[lessonId]);
    const Json module = moduleById.value(lesson.moduleId());
    const Json& ownCourse = homework.courseIdValue();
    QString courseId = ownCourse.is_string() ? textOf(ownCourse) : QString();
    if (courseId.isEmpty()) courseId = ModuleRow(module).courseId();
    if (!groupOf.contains(courseId)) continue;
    Json entry = Json::object();
    entry["assignment"] = assignment;
    entry["lessonId"] = tx::toStd(lessonId);
    entry["lessonTitle"] = tx::toStd(lesson.titleOr(QStringLiteral("درس بدون عنوان")));
    out[groupOf[courseId]]["assignments"].push_back(entry);
  }
  for (Json& group : out) {
    std::vector<Json> entries(group["assignments"].begin(), group["assignments"].end());
    // Dated entries by due time first; undated ones keep the order read (newest created first).
    std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
      const auto da = ValueText::instantOf(AssignmentRow(HomeworkEntryRow(a).assignmentValue()).dueAtValue());
      const auto db = ValueText::instantOf(AssignmentRow(HomeworkEntryRow(b).assignmentValue()).dueAtValue());
      if (da && db) return *da < *db;
      return da.has_value() && !db.has_value();
    });
    group["assignments"] = Json(entries);
  }
  return out;
}

int TeacherHomeworkOverviewPageState::loadsFinished() const { return load->finishedCount(); }

void TeacherHomeworkOverviewPageState::startLoad() {
  load->fetch(readHomeworkGroups(services_.get<TeacherCoursesRepository>(), repository, grading));
}

void TeacherHomeworkOverviewPageState::render() {
  if (load->showLoadOrError(body, QStringLiteral("تعذر تحميل واجبات المقررات"), [this] { startLoad(); })) return;
  int total = 0;
  JsonList listed;
  for (const Json& g : load->rows()) {
    const Json& entries = HomeworkGroupRow(g).entriesValue();
    total += int(entries.size());
    if (!entries.empty()) listed << g;
  }
  totalLabel->setText(QString::number(total) + QStringLiteral(" واجب في جميع مقرراتك"));
  emptyCard->setVisible(listed.isEmpty());
  // A single course is shown open.
  if (listed.size() == 1) openGroups.insert(HomeworkGroupRow(listed.first()).id());
  groupCards->setRows(listed);
  groupCards->setVisible(!listed.isEmpty());
  if (listed.size() == 1)
    if (auto* only = qobject_cast<FoldCard*>(groupCards->cardOf(HomeworkGroupRow(listed.first()).id())))
      only->setOpen(true);
  body->showContent();
}

QWidget* TeacherHomeworkOverviewPageState::makeGroup(const Json& group, QWidget* parent) {
  auto* card = new FoldCard(parent, QStringLiteral("courseGroup"), QStringLiteral("courseGroupHeader"),
                            CardParts::roundIcon(nullptr, QStringLiteral("book"), AppIcon::Book, P::blue),
                            QStringLiteral("courseGroupTitle"), QStringLiteral("courseGroupEntries"), openGroups,
                            HomeworkGroupRow(group).id());
  card->texts()->addWidget(
      startAligned(P::label(card->header(), {}, QStringLiteral("courseGroupSubtitle"), 0, false, P::grey)));
  auto* entries = new InfoCardList(card->body(), QStringLiteral("homeworkEntries"),
                                   new InfoCardModel(&entryLook, nullptr, [](const Json& row) {
                                     return AssignmentRow(HomeworkEntryRow(row).assignmentValue()).id();
                                   }));
  entries->setTappable(true);
  entries->growWithRows();
  connect(entries, &InfoCardList::cardActivated, this, [this, entries](int row) {
    const HomeworkEntryRow entry(entries->cards()->rowAt(row));
    tx::detach(openLesson(entry.lessonId(), entry.lessonTitle()), "open lesson");
  });
  card->bodyColumn()->addWidget(entries);
  return card;
}

void TeacherHomeworkOverviewPageState::fillGroup(QWidget* card, const Json& group) {
  auto* fold = static_cast<FoldCard*>(card);
  const HomeworkGroupRow course(group);
  fold->setProperty("courseId", course.id());
  fold->title()->setText(course.title());
  QStringList parts;
  if (!course.subjectName().isEmpty()) parts << course.subjectName();
  if (!course.grade().isEmpty()) parts << QStringLiteral("الصف: ") + course.grade();
  const Json& entries = course.entriesValue();
  parts << QString::number(entries.size()) + QStringLiteral(" واجب");
  fold->findChild<QLabel*>(QStringLiteral("courseGroupSubtitle"))->setText(parts.join(QStringLiteral(" • ")));
  fold->body()->findChild<InfoCardList*>()->cards()->setRows(JsonList(entries.begin(), entries.end()));
}

InfoCardLook TeacherHomeworkOverviewPageState::entryLook(const Json& row) {
  const HomeworkEntryRow entry(row);
  const AssignmentRow assignment(entry.assignmentValue());
  InfoCardLook look;
  look.tile = true;
  look.tileIcon = AppIcon::Assignment;
  look.accent = P::deepPurple;
  look.title = assignment.titleOr(QStringLiteral("واجب بدون عنوان"));
  look.lines << std::pair{QStringLiteral("الدرس"), entry.lessonTitle()}
             << std::pair{QStringLiteral("موعد التسليم"), formatDate(assignment.dueAt())};
  const QString maxScore = assignment.maxScore();
  if (!maxScore.isEmpty()) look.lines << std::pair{QStringLiteral("الدرجة الكلية"), maxScore};
  look.linesJoined = true;
  // Instructions can run long: the card gives their first two lines, the lesson the rest.
  look.body = assignment.instructions();
  look.bodyLines = 2;
  look.chevron = true;
  return look;
}

QCoro::Task<> TeacherHomeworkOverviewPageState::openLesson(QString lessonId, QString lessonTitle) {
  QPointer<TeacherHomeworkOverviewPageState> self(this);
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  co_await navigator->push(new TeacherLessonPage(services_, repository, lessonId, lessonTitle, navigator));
  if (!self) co_return;
  startLoad();
}
