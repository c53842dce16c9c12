/*
 * Reads the teacher's courses, modules, lessons and assignments in a chain and shows the
 * assignments as one folding card per course. startLoad hands the chain to load, whose callback
 * render shows the waiting or error state or passes the groups to groupCards; that column has
 * makeGroup build a card for a course id and fillGroup put the data in. openGroups is handed to
 * the cards and gains the id of a course shown alone. Tapping an assignment runs openLesson, which
 * starts a new load once the lesson page has returned.
 */
#include "app/features/teacher/presentation/homework_overview_page.h"

#include "app/core/data/course_rows.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/held_cards.h"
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

namespace {

// The four reads of the overview, each on the ids the one before gave.
QCoro::Task<HomeworkOverview> readHomeworkGroups(std::shared_ptr<TeacherCoursesRepository> mine,
                                                 std::shared_ptr<TeacherRepository> repository,
                                                 std::shared_ptr<GradingRepository> grading) {
  const HeldRows<CourseRow> courses = co_await mine->getMyCourseRows();
  QStringList courseIds;
  // Rows without an id are left out, here and in the two loops below, since the next read selects
  // by these ids.
  for (const CourseRow course : courses)
    if (const QString id = course.id(); !id.isEmpty()) courseIds << id;
  HeldRows<ModuleRow> modules;
  HeldRows<LessonRow> lessons;
  HeldRows<TeacherAssignmentRow> assignments;
  // Without course ids the three later reads are skipped and groupHomework gets empty modules,
  // lessons and assignments. Past this check the chain runs to its end: courses without modules
  // still call getLessonsForModules, with an empty list.
  if (!courseIds.isEmpty()) {
    modules = co_await repository->getModulesForCourses(courseIds);
    QStringList moduleIds;
    for (const ModuleRow module : modules)
      if (const QString id = module.id(); !id.isEmpty()) moduleIds << id;
    lessons = co_await repository->getLessonsForModules(moduleIds);
    QStringList lessonIds;
    for (const LessonRow lesson : lessons)
      if (const QString id = lesson.id(); !id.isEmpty()) lessonIds << id;
    assignments = co_await grading->getAssignmentsForLessons(lessonIds);
  }
  co_return groupHomework(courses, modules, lessons, assignments);
}

}  // namespace

TeacherHomeworkOverviewPage::TeacherHomeworkOverviewPage(AppServices& services,
                                                         std::shared_ptr<TeacherRepository> repository, QWidget* parent)
    : TeacherGatedPage(
          services, QStringLiteral("TeacherHomeworkOverviewPage"),
          [&](QWidget* in) { return new TeacherHomeworkOverviewPageState(services, std::move(repository), in); },
          parent) {}

// In the body the plain name repository is the constructor parameter, already moved from; the
// member is reached through this-> or through a method such as startLoad.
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
                                           .refreshTip = QStringLiteral("تحديث الواجبات")});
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
  // The callbacks build a card for a course id, fill a card from its group, and give a group's
  // key. A card is built without its data, so whatever can change between loads belongs in
  // fillGroup.
  groupCards = (new KeyedItemColumn<HomeworkGroup>(
                    [this](const QString& courseId, QWidget* parent) { return makeGroup(courseId, parent); },
                    [this](QWidget* card, const HomeworkGroup& group) { fillGroup(card, group); },
                    [](const HomeworkGroup& group) { return group.course.id(); }, content))
                   ->filledInPlace();
  column->addWidget(groupCards);
  column->addStretch();
  // Comes after the widgets because render writes to body, totalLabel, emptyCard and groupCards,
  // and before startLoad, which uses load.
  load = new KeptLoad<HomeworkOverview>(this, [this] { render(); });
  startLoad();
}

QString TeacherHomeworkOverviewPageState::formatDate(const QString& value) {
  if (value.isEmpty()) return QStringLiteral("غير محدد");
  const std::optional<QDateTime> at = ValueText::instantOfText(value);
  // Converted to local time before the day is taken, as the day can differ: 22:30 UTC on 3 May is
  // 04/05 at UTC+3.
  return at ? at->toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy")) : value;
}

int TeacherHomeworkOverviewPageState::loadsFinished() const { return load->finishedCount(); }

// The repositories go into the coroutine by value, so a read under way keeps them alive even if
// the page is destroyed.
void TeacherHomeworkOverviewPageState::startLoad() {
  load->fetch(readHomeworkGroups(services_.get<TeacherCoursesRepository>(), repository, grading));
}

void TeacherHomeworkOverviewPageState::render() {
  // True means that the waiting or error state is on show, so value() is read only below this
  // line. The error state retries through startLoad.
  if (load->showLoadOrError(body, QStringLiteral("تعذر تحميل واجبات المقررات"), [this] { startLoad(); })) return;
  const HomeworkOverview& overview = load->value();
  // Courses without assignments get no card: counts of 4, 0 and 2 list two groups. The empty note
  // depends on this list, the total on the whole overview.
  QList<HomeworkGroup> listed;
  for (const HomeworkGroup& group : overview.groups)
    if (!group.assignments.isEmpty()) listed << group;
  totalLabel->setText(QString::number(overview.assignmentCount()) + QStringLiteral(" واجب في جميع مقرراتك"));
  emptyCard->setVisible(listed.isEmpty());
  // A single course is shown open.
  const QString only = listed.size() == 1 ? listed.first().course.id() : QString();
  // Added before setItems, so that a card built during that call already finds its course among
  // the open ones.
  if (!only.isEmpty()) openGroups.insert(only);
  groupCards->setItems(listed);
  groupCards->setVisible(!listed.isEmpty());
  // Opens a card kept from an earlier load, which makeGroup does not build again. It runs on each
  // render, so a lone course that was folded by hand opens again after a refresh.
  if (listed.size() == 1)
    if (auto* card = qobject_cast<FoldCard*>(groupCards->cardOf(only))) card->setOpen(true);
  body->showContent();
}

// Builds the fixed parts of a course card. fillGroup later finds the subtitle by its object name
// and the entries by their type, so both must stay in step with it.
QWidget* TeacherHomeworkOverviewPageState::makeGroup(const QString& courseId, QWidget* parent) {
  auto* card = new FoldCard(parent, QStringLiteral("courseGroup"), QStringLiteral("courseGroupHeader"),
                            CardParts::roundIcon(nullptr, QStringLiteral("book"), AppIcon::Book, P::blue),
                            QStringLiteral("courseGroupTitle"), QStringLiteral("courseGroupEntries"), openGroups,
                            courseId);
  card->texts()->addWidget(
      startAligned(P::label(card->header(), {}, QStringLiteral("courseGroupSubtitle"), 0, false, P::grey)));
  auto* entries = new InfoCardList(
      card->body(), QStringLiteral("homeworkEntries"),
      heldcards::model<TeacherAssignmentRow>([this](const TeacherAssignmentRow& row) { return entryLook(row); }));
  entries->setTappable(true);
  entries->growWithRows();
  // The row is looked up at the moment of the tap, so it comes from the rows last set by
  // fillGroup. openLesson takes both strings by value and keeps its own copies while it waits.
  connect(entries, &InfoCardList::cardActivated, this, [this, entries](int row) {
    const Held<TeacherAssignmentRow> assignment = heldcards::rowAt<TeacherAssignmentRow>(entries->cards(), row);
    tx::detach(openLesson(assignment.lessonId(), lessonTitleOf(assignment)), "open lesson");
  });
  card->bodyColumn()->addWidget(entries);
  return card;
}

// The cast is unchecked: it holds because makeGroup, the column's only builder, returns a
// FoldCard.
void TeacherHomeworkOverviewPageState::fillGroup(QWidget* card, const HomeworkGroup& group) {
  auto* fold = static_cast<FoldCard*>(card);
  const CourseRow& course = group.course;
  fold->setProperty("courseId", course.id());
  fold->title()->setText(course.titleOr(QStringLiteral("مقرر بدون عنوان")));
  // Subject and grade are left out when empty, so no stray separator appears; the count is always
  // there, and stands alone when both are missing.
  QStringList parts;
  if (!course.subjectName().isEmpty()) parts << course.subjectName();
  if (!course.grade().isEmpty()) parts << QStringLiteral("الصف: ") + course.grade();
  parts << QString::number(group.assignments.size()) + QStringLiteral(" واجب");
  fold->findChild<QLabel*>(QStringLiteral("courseGroupSubtitle"))->setText(parts.join(QStringLiteral(" • ")));
  // Searched by type without a name, which works while the card body holds a single InfoCardList.
  heldcards::setRows(fold->body()->findChild<InfoCardList*>()->cards(), group.assignments);
}

// A lesson that the overview does not hold gives an empty title; one that is there without a title
// gives the placeholder.
QString TeacherHomeworkOverviewPageState::lessonTitleOf(const TeacherAssignmentRow& assignment) const {
  const auto lesson = load->value().lessons.constFind(assignment.lessonId());
  return lesson == load->value().lessons.cend() ? QString() : lesson->titleOr(QStringLiteral("درس بدون عنوان"));
}

InfoCardLook TeacherHomeworkOverviewPageState::entryLook(const TeacherAssignmentRow& assignment) const {
  InfoCardLook look;
  look.tile = true;
  look.tileIcon = AppIcon::Assignment;
  look.accent = P::deepPurple;
  look.title = assignment.titleOr(QStringLiteral("واجب بدون عنوان"));
  look.lines << std::pair{QStringLiteral("الدرس"), lessonTitleOf(assignment)}
             << std::pair{QStringLiteral("موعد التسليم"), formatDate(assignment.dueAt())};
  // The maximum score has its line only when there is one, while the due line always stays, since
  // formatDate has a text for an empty value.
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
  // The page may be destroyed while the lesson page is open, so it is watched from before the wait
  // and checked before startLoad touches its members.
  QPointer<TeacherHomeworkOverviewPageState> self(this);
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  co_await navigator->push(new TeacherLessonPage(services_, repository, lessonId, lessonTitle, navigator));
  if (!self) co_return;
  // Reloads whatever was done in the lesson page, as the result of push is not looked at.
  startLoad();
}
