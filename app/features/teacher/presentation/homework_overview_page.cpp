#include "app/features/teacher/presentation/homework_overview_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/placeholders/placeholder_pages.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "app/features/teacher/presentation/enrollment_page_parts.h"
#include "app/features/teacher/presentation/teacher_course_pages.h"
#include "app/features/teacher/presentation/teacher_course_widgets.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using P = PageKit;
using tx::Json;
using tx::JsonList;
using tx::textOf;
using namespace teachercourse;

TeacherHomeworkOverviewPage::TeacherHomeworkOverviewPage(AppServices& services,
                                                         std::shared_ptr<TeacherRepository> repository, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("TeacherHomeworkOverviewPage"));
  enrollmentparts::wrapInGate(this, new TeacherHomeworkOverviewPageState(services, std::move(repository)));
}

TeacherHomeworkOverviewPageState::TeacherHomeworkOverviewPageState(AppServices& services,
                                                                   std::shared_ptr<TeacherRepository> repository,
                                                                   QWidget* parent)
    : QWidget(parent), services_(services), repository(std::move(repository)) {
  QToolButton* refresh = P::refreshButton(this, [this] { startLoad(); });
  refresh->setToolTip(QStringLiteral("تحديث الواجبات"));
  refresh->setAutoRaise(true);
  AppBar* bar = makeAppBar(this, QStringLiteral("واجباتي حسب المقرر"), true, {refresh});
  P::addPullToRefresh(this, [this] { startLoad(); });
  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("TeacherHomeworkOverviewPageState"), bar);

  auto* content = new QWidget;
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* column = nullptr;
  contentLayout->addWidget(P::scrollList(content, QStringLiteral("homeworkList"), column));
  QFrame* summary = P::card(content, QStringLiteral("homeworkSummary"));
  auto* summaryRow = new QHBoxLayout(summary);
  summaryRow->addWidget(P::icon(summary, QStringLiteral("assignment"), AppIcon::Assignment, P::blue, 28));
  auto* summaryTexts = new QVBoxLayout;
  summaryTexts->addWidget(startAligned(P::label(summary, QStringLiteral("ملخص الواجبات"), QStringLiteral("summaryTitle"), 16, true)));
  totalLabel = startAligned(P::label(summary, {}, QStringLiteral("homeworkTotal"), 0, false, P::grey));
  summaryTexts->addWidget(totalLabel);
  summaryRow->addLayout(summaryTexts, 1);
  column->addWidget(summary);
  auto* empty = P::card(content, QStringLiteral("homeworkEmpty"));
  auto* emptyLayout = new QVBoxLayout(empty);
  QLabel* emptyText = P::label(empty, QStringLiteral("لا توجد واجبات في مقرراتك حاليًا."), QStringLiteral("homeworkEmptyText"), 0,
                               false, P::grey);
  emptyText->setAlignment(Qt::AlignCenter);
  emptyLayout->addWidget(emptyText);
  emptyCard = empty;
  column->addWidget(empty);
  groupColumn = new QVBoxLayout;
  groupColumn->setSpacing(12);
  column->addLayout(groupColumn);
  column->addStretch();
  body = new PageBody(content, this);
  host->addWidget(body);
  startLoad();
}

QString TeacherHomeworkOverviewPageState::formatDate(const QString& value) {
  if (value.isEmpty()) return QStringLiteral("غير محدد");
  const std::optional<QDateTime> at = readTime(value);
  if (!at) return value;
  const QDate day = at->toLocalTime().date();
  return two(day.day()) + QLatin1Char('/') + two(day.month()) + QLatin1Char('/') + QString::number(day.year());
}

JsonList TeacherHomeworkOverviewPageState::groupAssignments(const JsonList& courses, const JsonList& modules,
                                                            const JsonList& lessons, const JsonList& assignments) {
  JsonList out;
  QHash<QString, int> groupOf;
  for (const Json& course : courses) {
    const QString id = textOf(course, "id");
    if (id.isEmpty() || groupOf.contains(id)) continue;
    Json group = Json::object();
    group["id"] = tx::toStd(id);
    group["title"] = tx::toStd(tx::has(course, "title") ? textOf(course, "title") : QStringLiteral("مقرر بدون عنوان"));
    group["subjectName"] = tx::toStd(textOf(tx::field(course, "subject"), "name"));
    group["grade"] = tx::toStd(textOf(course, "grade"));
    group["assignments"] = Json::array();
    groupOf.insert(id, int(out.size()));
    out << group;
  }
  QHash<QString, Json> moduleById, lessonById;
  for (const Json& m : modules)
    if (!textOf(m, "id").isEmpty()) moduleById.insert(textOf(m, "id"), m);
  for (const Json& l : lessons)
    if (!textOf(l, "id").isEmpty()) lessonById.insert(textOf(l, "id"), l);
  QSet<QString> seen;
  for (const Json& assignment : assignments) {
    const QString id = textOf(assignment, "id");
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    const QString lessonId = textOf(assignment, "lesson_id");
    if (!lessonById.contains(lessonId)) continue;
    const Json& lesson = lessonById[lessonId];
    const Json module = moduleById.value(textOf(lesson, "module_id"));
    const Json& ownCourse = tx::field(assignment, "course_id");
    QString courseId = ownCourse.is_string() ? textOf(ownCourse) : QString();
    if (courseId.isEmpty()) courseId = textOf(module, "course_id");
    if (!groupOf.contains(courseId)) continue;
    Json entry = Json::object();
    entry["assignment"] = assignment;
    entry["lessonId"] = tx::toStd(lessonId);
    entry["lessonTitle"] = tx::toStd(tx::has(lesson, "title") ? textOf(lesson, "title") : QStringLiteral("درس بدون عنوان"));
    out[groupOf[courseId]]["assignments"].push_back(entry);
  }
  for (Json& group : out) {
    std::vector<Json> entries(group["assignments"].begin(), group["assignments"].end());
    // Dated entries by due time first; undated ones keep the order read (newest created first).
    std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
      const auto da = readTime(textOf(a["assignment"], "due_at"));
      const auto db = readTime(textOf(b["assignment"], "due_at"));
      if (da && db) return *da < *db;
      return da.has_value() && !db.has_value();
    });
    group["assignments"] = Json(entries);
  }
  return out;
}

void TeacherHomeworkOverviewPageState::startLoad() { tx::detach(loadHomework(), "load homework"); }

QCoro::Task<> TeacherHomeworkOverviewPageState::loadHomework() {
  auto guard = alive.guard();
  const quint64 token = generation.next();
  isLoading = true;
  error.reset();
  render();
  const auto repo = repository;
  try {
    const JsonList courses = co_await repo->getMyCourses();
    QStringList courseIds;
    for (const Json& c : courses)
      if (!textOf(c, "id").isEmpty()) courseIds << textOf(c, "id");
    JsonList modules, lessons, assignments;
    if (!courseIds.isEmpty()) {
      modules = co_await repo->getModulesForCourses(courseIds);
      QStringList moduleIds;
      for (const Json& m : modules)
        if (!textOf(m, "id").isEmpty()) moduleIds << textOf(m, "id");
      lessons = co_await repo->getLessonsForModules(moduleIds);
      QStringList lessonIds;
      for (const Json& l : lessons)
        if (!textOf(l, "id").isEmpty()) lessonIds << textOf(l, "id");
      assignments = co_await repo->getAssignmentsForLessons(lessonIds);
    }
    if (!guard || !generation.isCurrent(token)) co_return;
    groups = groupAssignments(courses, modules, lessons, assignments);
    total = 0;
    for (const Json& g : groups) total += int(g["assignments"].size());
    isLoading = false;
  } catch (const std::exception& e) {
    if (!guard || !generation.isCurrent(token)) co_return;
    isLoading = false;
    error = AppErrorMessage::safeMessage(e);
  }
  ++loadsFinished_;
  render();
}

void TeacherHomeworkOverviewPageState::render() {
  if (isLoading) {
    body->showLoading();
    return;
  }
  if (error) {
    body->showError(QStringLiteral("تعذر تحميل واجبات المقررات"), *error, [this] { startLoad(); });
    return;
  }
  totalLabel->setText(QString::number(total) + QStringLiteral(" واجب في جميع مقرراتك"));
  QWidget* content = body->content();
  P::clear(groupColumn);
  JsonList listed;
  for (const Json& g : groups)
    if (!g["assignments"].empty()) listed << g;
  emptyCard->setVisible(listed.isEmpty());
  if (listed.size() == 1) openGroups.insert(textOf(listed.first(), "id"));
  for (const Json& group : listed) {
    QFrame* card = P::card(content, QStringLiteral("courseGroup"));
    card->setProperty("courseId", textOf(group, "id"));
    auto* cardLayout = new QVBoxLayout(card);
    auto* header = new TapCard(card, QStringLiteral("courseGroupHeader"));
    header->setStyleSheet(QStringLiteral("TapCard { border: none; background: transparent; }"));
    auto* row = new QHBoxLayout(header);
    QLabel* avatar = P::icon(header, QStringLiteral("book"), AppIcon::Book, P::blue, 22);
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 20px; }").arg(P::tint(P::blue, 28).name(QColor::HexArgb)));
    row->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->addWidget(startAligned(P::label(header, textOf(group, "title"), QStringLiteral("courseGroupTitle"), 16, true)));
    QStringList parts;
    if (!textOf(group, "subjectName").isEmpty()) parts << textOf(group, "subjectName");
    if (!textOf(group, "grade").isEmpty()) parts << QStringLiteral("الصف: ") + textOf(group, "grade");
    parts << QString::number(group["assignments"].size()) + QStringLiteral(" واجب");
    texts->addWidget(startAligned(P::label(header, parts.join(QStringLiteral(" • ")), QStringLiteral("courseGroupSubtitle"), 0,
                                           false, P::grey)));
    row->addLayout(texts, 1);
    cardLayout->addWidget(header);
    auto* entries = new QWidget(card);
    entries->setObjectName(QStringLiteral("courseGroupEntries"));
    auto* entryColumn = new QVBoxLayout(entries);
    entryColumn->setContentsMargins(0, 0, 0, 0);
    for (const Json& entry : group["assignments"]) {
      const Json& assignment = entry["assignment"];
      const QString lessonId = textOf(entry, "lessonId");
      const QString lessonTitle = textOf(entry, "lessonTitle");
      auto* tap = new TapCard(entries, QStringLiteral("homeworkEntry"));
      tap->setProperty("assignmentId", textOf(assignment, "id"));
      auto* line = new QHBoxLayout(tap);
      line->addWidget(P::icon(tap, QStringLiteral("assignment"), AppIcon::Assignment, P::deepPurple, 22));
      auto* entryTexts = new QVBoxLayout;
      entryTexts->addWidget(startAligned(P::label(
          tap, tx::has(assignment, "title") ? textOf(assignment, "title") : QStringLiteral("واجب بدون عنوان"),
          QStringLiteral("homeworkTitle"), 0, true)));
      entryTexts->addWidget(startAligned(P::label(tap, QStringLiteral("الدرس: ") + lessonTitle, QStringLiteral("homeworkLesson"), 0,
                                                  false, P::grey)));
      entryTexts->addWidget(startAligned(P::label(tap, QStringLiteral("موعد التسليم: ") + formatDate(textOf(assignment, "due_at")),
                                                  QStringLiteral("homeworkDue"), 0, false, P::grey)));
      if (!textOf(assignment, "max_score").isEmpty())
        entryTexts->addWidget(startAligned(P::label(tap, QStringLiteral("الدرجة الكلية: ") + textOf(assignment, "max_score"),
                                                    QStringLiteral("homeworkMaxScore"), 0, false, P::grey)));
      const QString instructions = textOf(assignment, "instructions");
      if (!instructions.isEmpty()) {
        QLabel* about = startAligned(P::label(tap, instructions, QStringLiteral("homeworkInstructions"), 0, false, P::grey));
        P::limitLines(about, 2);
        entryTexts->addWidget(about);
      }
      line->addLayout(entryTexts, 1);
      line->addWidget(P::icon(tap, QStringLiteral("chevron"), AppIcon::Chevron, P::grey, 18));
      connect(tap, &TapCard::tapped, this,
              [this, lessonId, lessonTitle] { tx::detach(openLesson(lessonId, lessonTitle), "open lesson"); });
      entryColumn->addWidget(tap);
    }
    cardLayout->addWidget(entries);
    P::makeFoldable(header, row, entries, openGroups, textOf(group, "id"));
    groupColumn->addWidget(card);
  }
  body->showContent();
}

QCoro::Task<> TeacherHomeworkOverviewPageState::openLesson(QString lessonId, QString lessonTitle) {
  auto guard = alive.guard();
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  co_await navigator->push(new TeacherLessonPage(services_, repository, lessonId, lessonTitle));
  if (!guard) co_return;
  co_await loadHomework();
}
