/*
 * Shows one course to a student: an enrolled view with progress and modules while the enrollment
 * status is "active", and otherwise a preview whose action depends on the status. loadCourse reads
 * a CourseData, applyCourse moves it into the page's members and starts the lesson reads, and
 * render brings the widgets in line with those members. Lesson reads fill moduleLessons and
 * completedLessons, from which the progress figures are computed. Drawing an open module only
 * queues a missing lesson list; startLessonRequests has to follow to start the read. Coroutines
 * that use the page after a co_await take a guard from alive and check it first.
 */
#include "app/features/students/presentation/student_course_page.h"

#include "app/core/data/course_rows.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/column_box.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/write_action.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/surface_style.h"
#include "app/features/students/data/student_rows.h"
#include "app/features/students/presentation/load_error_view.h"
#include "app/features/students/presentation/progress_parts.h"
#include "app/features/students/presentation/student_join_course_page.h"
#include "platform/failures/failures.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/router.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace {
Q_LOGGING_CATEGORY(lcCourse, "talvorix.student.course")

using P = PageKit;

// The one status that gives the enrolled view; modules and chat access are read for no other.
const QString kActive = QStringLiteral("active");
const QString kCourseFallbackTitle = QStringLiteral("المقرر");

// Rounds to the nearest whole number, so 2 of 3 lessons gives "67%" and 299 of 300 gives "100%". A
// text of "100%" therefore does not prove that everything is done, and the callers decide that
// from the unrounded figures.
QString percentText(double percent) { return QString::number(std::llround(percent)) + QStringLiteral("%"); }

// A label's colour, or the colour of the text around it when none is given.
void setInk(QLabel* label, const QColor& color) {
  if (color.isValid()) {
    P::setColor(label, color);
  } else {
    // Undoes an earlier colour: an empty palette lets the label inherit from its parent again, and
    // an invalid QVariant removes the dynamic property. Without this a percentage that was once
    // green would stay green after it drops.
    label->setPalette(QPalette());
    label->setProperty("textColor", QVariant());
  }
}

void setBold(QLabel* label, bool bold) {
  QFont font = label->font();
  // Leaves the font untouched when the weight already fits, as this runs again on each render of a
  // module.
  if (font.bold() == bold) return;
  font.setBold(bold);
  label->setFont(font);
}

// Shows the label with the text, or hides it while the text is empty.
void setShownText(QLabel* label, const QString& text) {
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

void setFraction(QProgressBar* bar, double fraction) {
  // The fraction is held to 0..1 and scaled to the bar's own maximum: with a maximum of 100, a
  // fraction of 0.375 sets 38.
  bar->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * bar->maximum())));
}

void setIcon(QLabel* label, const QString& kind, AppIcon icon, const QColor& color, int size) {
  label->setPixmap(appIconPixmap(icon, size, color));
  // The property names the icon on show, so it has to change together with the pixmap.
  label->setProperty("icon", kind);
}

// A card's row: an icon at the start, the column of texts it gives, and optionally a chevron at
// the end.
QVBoxLayout* iconRow(QFrame* card, AppIcon icon, const QString& kind, bool chevron) {
  // Constructing the layout with the card installs it there, so the card must not have a layout
  // yet. The returned column takes the width left over by the icons; the caller adds its labels to
  // it.
  auto* row = new QHBoxLayout(card);
  row->setSpacing(12);
  row->addWidget(P::icon(card, kind, icon, P::blue, 26), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  row->addLayout(texts, 1);
  if (chevron) row->addWidget(P::icon(card, QStringLiteral("chevron"), AppIcon::Chevron, P::grey, 18));
  return texts;
}
}  // namespace

// ---- the module card and its lesson rows ---------------------------------------------------------

class StudentCoursePage::LessonLine : public TapCard {
 public:
  // Builds an empty row. renderLesson fills it and may later fill it again for another lesson,
  // because rows are reused by position.
  explicit LessonLine(QWidget* parent) : TapCard(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(10);
    mark = P::icon(this, QStringLiteral("play"), AppIcon::Play, {}, 18, QStringLiteral("lessonMark"));
    // A fixed square of 32, so that the ground of radius 16 which renderLesson applies to a
    // completed lesson comes out as a circle.
    mark->setFixedSize(32, 32);
    layout->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    title = CardParts::startAligned(P::label(this, {}, QStringLiteral("lessonTitle"), 0, true));
    titleRow->addWidget(title);
    doneCheck = P::icon(this, QStringLiteral("check"), AppIcon::Check, P::green, 14);
    titleRow->addWidget(doneCheck);
    // Takes up the spare width, which keeps the check mark right beside the title instead of at
    // the far end of the row.
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    subtitle = CardParts::startAligned(P::label(this, {}, QStringLiteral("lessonSubtitle"), 0, false, P::grey));
    P::limitLines(subtitle, 2);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    layout->addWidget(P::icon(this, QStringLiteral("chevron"), AppIcon::Chevron, P::grey, 18));
  }

  // The lesson shown at the moment. The tap handler reads it when the tap comes, so a reused row
  // opens its present lesson.
  QString lessonId;
  QLabel* mark;
  QLabel* title;
  QLabel* doneCheck;
  QLabel* subtitle;
};

// One foldable module: a header to tap and a box of lessons under it. renderModules makes the card
// and keeps it across renders, renderModule fills the header, and renderModuleLessons decides
// which parts of the box are visible.
class StudentCoursePage::ModuleCard : public QFrame {
 public:
  ModuleCard(QWidget* parent, QString id) : QFrame(parent), moduleId(std::move(id)) {
    setProperty("card", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    header = new TapCard(this, QStringLiteral("moduleHeader"));
    // The header takes the taps but gives up its own frame and card property, since the
    // surrounding frame already has both.
    header->setFrameShape(QFrame::NoFrame);
    header->setProperty("card", false);
    headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    number = P::label(header, {}, QStringLiteral("moduleNumber"), 0, true, P::blue);
    number->setFixedSize(32, 32);
    number->setAlignment(Qt::AlignCenter);
    // The radius is half the fixed side of 32, which makes the ground behind the number a circle.
    SurfaceStyle::apply(number, {.ground = QColor(0xFFE3E8FA), .radius = 16});
    headerRow->addWidget(number, 0, Qt::AlignTop);
    const CardParts::TitleOverLine lines =
        CardParts::titleOverLine(header, QStringLiteral("moduleTitle"), QStringLiteral("moduleDescription"));
    QVBoxLayout* texts = lines.column;
    title = lines.title;
    description = lines.line;
    progressText = P::label(header, {}, QStringLiteral("moduleProgressText"), 0, false, P::grey);
    texts->addWidget(progressText);
    headerRow->addLayout(texts, 1);
    col->addWidget(header);

    QVBoxLayout* lessonsCol = nullptr;
    // columnBox hands the box's layout back through lessonsCol, which is null until this call.
    lessons = columnBox(this, QStringLiteral("moduleLessons"), lessonsCol, 8, {0, 4, 0, 0});
    bar = P::progressBar(lessons, 0, QStringLiteral("moduleProgressBar"));
    lessonsCol->addWidget(bar);
    spinner = new BusyIndicator(24, 3, lessons);
    lessonsCol->addWidget(spinner, 0, Qt::AlignCenter);
    error = P::label(lessons, {}, QStringLiteral("moduleLessonsError"), 0, false, P::red);
    lessonsCol->addWidget(error);
    noLessons = P::label(lessons, QStringLiteral("لا توجد دروس منشورة في هذه الوحدة."),
                         QStringLiteral("moduleNoLessons"), 0, false, P::grey);
    lessonsCol->addWidget(noLessons);
    rowColumn = new QVBoxLayout;
    rowColumn->setSpacing(8);
    lessonsCol->addLayout(rowColumn);
    // All four start hidden until renderModuleLessons picks the ones that fit the state. The casts
    // give the braced list a single element type, which a range-for over mixed pointer types
    // needs.
    for (QWidget* w : {static_cast<QWidget*>(bar), static_cast<QWidget*>(spinner), static_cast<QWidget*>(error),
                       static_cast<QWidget*>(noLessons)})
      w->hide();
    col->addWidget(lessons);
  }

  // Set once at construction. It is the key into moduleLessons, lessonFailures, lessonRequests and
  // openModules.
  QString moduleId;
  TapCard* header;
  QHBoxLayout* headerRow;
  QLabel* number;
  QLabel* title;
  QLabel* description;
  QLabel* progressText;
  QWidget* lessons;
  QProgressBar* bar;
  BusyIndicator* spinner;
  QLabel* error;
  QLabel* noLessons;
  QVBoxLayout* rowColumn;
  // One row for each lesson in list order, so that rows[i] shows lesson i; empty until a list has
  // been drawn.
  QList<LessonLine*> rows;
  // The card shows a finished list (rows or the no-lessons line), which it keeps while the same
  // module is read again.
  bool showsList = false;
};

// The enrolled view, made on the first active load.
struct StudentCoursePage::Enrolled {
  // Becomes null when the widget is deleted, and render takes null to mean that the view has yet
  // to be built. The plain pointers below point into this view and are of no use once it is gone,
  // so the struct is reset as a whole.
  QPointer<QWidget> view;
  QLabel* title = nullptr;
  QLabel* subject = nullptr;
  QLabel* description = nullptr;
  QLabel* gradeChip = nullptr;
  QLabel* durationChip = nullptr;
  QLabel* percent = nullptr;
  QProgressBar* bar = nullptr;
  QLabel* counts = nullptr;
  QWidget* complete = nullptr;
  TapCard* chatCard = nullptr;
  QLabel* modulesCount = nullptr;
  QFrame* emptyModules = nullptr;
  QVBoxLayout* moduleColumn = nullptr;
  // Keyed by module id (and its repeat, should an id come twice), so an open card stays open.
  QHash<QString, ModuleCard*> cards;
};

// The preview, made on the first load without an active enrollment.
struct StudentCoursePage::Preview {
  // Null means not built, as for the enrolled view; renderPreviewAction also uses it to tell
  // whether there is a preview to update.
  QPointer<QWidget> view;
  QLabel* title = nullptr;
  QLabel* subjectChip = nullptr;
  QLabel* gradeChip = nullptr;
  QLabel* description = nullptr;
  QLabel* fee = nullptr;
  QVBoxLayout* actionColumn = nullptr;
  QPointer<QWidget> action;
  // The kind that action was built for. renderPreviewAction compares it with the kind now wanted
  // and rebuilds only on a difference.
  QString actionKind;
  // Set only while the action is the join button, and null while a notice stands in its place.
  IconButton* joinButton = nullptr;
};

// ---- the page --------------------------------------------------------------------------------

StudentCoursePage::StudentCoursePage(AppServices& services, QString courseId, QWidget* parent)
    : QWidget(parent),
      services_(services),
      courseId_(std::move(courseId)),
      repository(services.get<CourseRepository>()),
      enrolled(std::make_unique<Enrolled>()),
      preview(std::make_unique<Preview>()) {
  auto* join = new QToolButton(this);
  join->setObjectName(QStringLiteral("joinCourseAction"));
  join->setIcon(appIcon(AppIcon::Add, palette().color(QPalette::WindowText)));
  join->setToolTip(QStringLiteral("الانضمام إلى مقرر جديد"));
  join->setAutoRaise(true);
  connect(join, &QToolButton::clicked, this, [this] { openJoinPage(); });
  // The desktop form of pull-to-refresh: the app bar's refresh button and F5.
  const auto reload = [this] {
    // A refresh asked for during a load is dropped. load_ is created further down, which works
    // because the lambda runs only on a later user action.
    if (!load_->isBusy()) loadCourse();
  };
  refreshAction = P::refreshButton(this, reload);
  refreshAction->setAutoRaise(true);
  // Joining keeps the bar's end, after refreshing, so the page makes its own refresh button.
  const PageFrame frame = framePage(
      this,
      {.name = QStringLiteral("StudentCoursePage"), .title = kCourseFallbackTitle, .actions = {refreshAction, join}});
  titleLabel = frame.bar->titleLabel();
  P::addPullToRefresh(this, reload);

  body = new PageBody(frame.host);
  const ScrollColumn scroll = scrollColumn(body->contentParent(), QStringLiteral("courseList"));
  list = scroll.scroll;
  body->setContent(list);
  column = scroll.column;
  // The views are inserted at index 0, above this stretch, which takes the spare height and keeps
  // them at the top.
  column->addStretch();

  // The order matters here: render uses titleLabel, refreshAction, body and load_, so all of them
  // have to exist before loadCourse starts the first read.
  load_ = new PageLoad(this, [this] { render(); });
  joinRequest_ = new BusyKeys(this);
  // Sending a join request changes only the busy state of the button, so the action is redrawn and
  // not the whole page.
  connect(joinRequest_, &BusyKeys::changed, this, [this] { renderPreviewAction(); });
  loadCourse();
}

// Defined in this file because Enrolled and Preview are complete types only here, and a unique_ptr
// needs the complete type to delete what it holds.
StudentCoursePage::~StudentCoursePage() = default;

QString StudentCoursePage::courseTitle() const {
  // Covers two cases with the same fallback: no course loaded yet, and a loaded course whose title
  // is empty.
  const QString title = course ? course->title() : QString();
  return title.isEmpty() ? kCourseFallbackTitle : title;
}

// ---- loads -----------------------------------------------------------------------------------

namespace {
// The reads of a course load, one after the other. They touch no page, which may be gone before
// they end.
QCoro::Task<Held<CourseRow>> courseRowOf(std::shared_ptr<CourseRepository> repository, QString courseId) {
  const std::optional<Held<CourseRow>> row = co_await repository->getCourseById(courseId);
  // Turns a missing course into a failure, so that it takes the load's error path and the code
  // after it can count on having a row.
  if (!row) throw tx::OperationFailure(QStringLiteral("المقرر غير موجود أو غير متاح."));
  co_return *row;
}
}  // namespace

// Reads the course first, then the student's enrollment, and only for an active one the modules
// and the chat access. A failure in any step but the chat check fails the whole load. For other
// statuses the modules stay empty.
QCoro::Task<StudentCoursePage::CourseData> StudentCoursePage::readCourse() {
  // Copies: the page may be gone before the reads end.
  const auto repositoryHandle = repository;
  const QString id = courseId_;
  CourseData data;
  data.course = co_await courseRowOf(repositoryHandle, id);
  const std::optional<Held<EnrollmentRow>> enrollment = co_await repositoryHandle->getMyEnrollment(id);
  // With no enrollment, or one without a status, the optional stays empty, which
  // renderPreviewAction treats as free to join.
  if (enrollment && enrollment->hasStatus()) data.status = enrollment->status();
  if (data.status == kActive) {
    data.modules = co_await repositoryHandle->getModules(id);
    // The chat card is an extra, so a failed check is only logged: data.chat keeps its initial
    // value and the course still loads.
    try {
      data.chat = co_await repositoryHandle->canSeeCourseChat(id);
    } catch (const std::exception& e) {
      qCDebug(lcCourse).noquote() << QStringLiteral("تعذر التحقق من إتاحة دردشة المقرر: ") + tx::describe(e).text;
    }
  }
  co_return data;
}

void StudentCoursePage::loadCourse() {
  // Dropped before the new load starts, so that an old error is not taken for the result of this
  // one.
  errorText.reset();
  // The first callback applies the data and the second only records the error text, so after a
  // failure the course, status and modules of an earlier load are still in the members. Neither
  // draws; render was given to load_ for that.
  load_->start<CourseData>(
      readCourse(), [this](CourseData data) { applyCourse(std::move(data)); },
      [this](const std::exception& e) { errorText = AppErrorMessage::safeMessage(e); });
}

void StudentCoursePage::applyCourse(CourseData data) {
  course = std::move(data.course);
  enrollmentStatus = std::move(data.status);
  modules = std::move(data.modules);
  chatVisible = data.chat;
  // All lesson state belongs to the previous load. Emptying moduleLoads also makes the tickets of
  // reads still under way stale, so fetchModuleProgress drops their rows instead of mixing them
  // into the new maps.
  moduleLessons.clear();
  completedLessons.clear();
  moduleLoads.clear();
  lessonFailures.clear();
  // Started before the view is brought in line, so that an open card asking for its lessons
  // shares these reads instead of making its own.
  if (enrollmentStatus == kActive) tx::detach(loadAllCourseProgress(), "course progress");
}

// Starts one read for each module, waits for them together and then draws once, so the course
// figures include all the modules that could be read.
QCoro::Task<> StudentCoursePage::loadAllCourseProgress() {
  if (modules.isEmpty()) co_return;
  auto guard = alive.guard();
  std::vector<QCoro::Task<>> all;
  // Uses the settled form, which catches a module's failure; one bad module then does not end the
  // wait for the others.
  for (const ModuleRow module : modules) all.push_back(loadModuleSettled(module.id()));
  co_await tx::whenAllVoid(std::move(all));
  if (guard) render();
}

QCoro::Task<> StudentCoursePage::loadModuleSettled(QString moduleId) {
  try {
    co_await loadModuleProgress(moduleId, true);
  } catch (const std::exception& e) {
    // The module's card asks again when it is next brought in line and shows the failure then.
    qCDebug(lcCourse).noquote() << QStringLiteral("Module lessons failed: ") + tx::describe(e).typeName;
  }
}

// Runs the module's read through moduleLoads under the module id. The course load passes true to
// force a fresh read, while an open card passes false and can share one that is already running.
// An empty id has nothing to read.
QCoro::Task<> StudentCoursePage::loadModuleProgress(QString moduleId, bool forceReload) {
  if (moduleId.isEmpty()) co_return;
  // Made before the co_await: GCC 12 destroys a temporary inside a co_await expression twice.
  KeyedLoad::Work read = [this, moduleId](KeyedLoad::Ticket ticket) { return fetchModuleProgress(moduleId, ticket); };
  QCoro::Task<> loading = moduleLoads.run(moduleId, forceReload, std::move(read));
  co_await std::move(loading);
}

// Gives no row for an empty id and also for a failed read. The lesson then counts as not
// completed, and the rest of its module still gets its list and figures.
QCoro::Task<std::optional<Held<LessonProgressRow>>> StudentCoursePage::progressOrNone(QString lessonId) {
  if (lessonId.isEmpty()) co_return std::nullopt;
  try {
    const auto repositoryHandle = repository;
    co_return co_await repositoryHandle->getLessonProgress(lessonId);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// Reads the lessons of a module, then the progress of all of them at once, and stores both only at
// the end. A failed lesson read is thrown to the caller, while failed progress reads have already
// become empty entries.
QCoro::Task<> StudentCoursePage::fetchModuleProgress(QString moduleId, KeyedLoad::Ticket ticket) {
  auto guard = alive.guard();
  const auto repositoryHandle = repository;
  const HeldRows<LessonRow> lessons = co_await repositoryHandle->getLessons(moduleId);
  // progressOrNone is a member, so the page has to be there before the next reads can start.
  if (!guard) co_return;
  std::vector<QCoro::Task<std::optional<Held<LessonProgressRow>>>> reads;
  // Each lesson gets a read, even one with an empty id, so that rows[i] below belongs to
  // lessons[i].
  for (const LessonRow lesson : lessons) reads.push_back(progressOrNone(lesson.id()));
  const QList<std::optional<Held<LessonProgressRow>>> rows = co_await tx::whenAllList(std::move(reads));
  // A newer course load has emptied the maps meanwhile: these rows belong to the old one.
  if (!guard || !moduleLoads.isCurrent(ticket)) co_return;
  // There is no co_await between the ticket check and the last insert, so a newer load cannot come
  // in between. Completed ids are only added here; removing them is left to the clearing before a
  // reload.
  for (int i = 0; i < lessons.size(); ++i) {
    const QString id = lessons[i].id();
    if (!id.isEmpty() && rows[i] && rows[i]->hasCompletedAt()) completedLessons.insert(id);
  }
  // The presence of the key marks the module as read, even when its list is empty, which lets
  // renderModuleLessons tell "no lessons" from "not read yet".
  moduleLessons.insert(moduleId, lessons);
}

// Answers from moduleLessons when the module has been read, without a request or a render.
// Otherwise it waits for the read, draws the page and returns the list; a failure goes on to
// showModuleLessons.
QCoro::Task<HeldRows<LessonRow>> StudentCoursePage::getModuleLessons(QString moduleId) {
  if (moduleId.isEmpty()) co_return HeldRows<LessonRow>{};
  if (moduleLessons.contains(moduleId)) co_return moduleLessons.value(moduleId);
  auto guard = alive.guard();
  co_await loadModuleProgress(moduleId, false);
  if (!guard) co_return HeldRows<LessonRow>{};
  render();
  // Looked up again, since the read stores its result in the map. If the read was dropped as
  // stale, the key may be missing and the list comes back empty.
  co_return moduleLessons.value(moduleId);
}

QCoro::Task<> StudentCoursePage::showModuleLessons(QString moduleId) {
  auto guard = alive.guard();
  // Marks the module as asked for, which keeps the renders that happen meanwhile from queueing it
  // again. Both ways out of the try remove the mark while the page is alive.
  lessonRequests.insert(moduleId);
  try {
    co_await getModuleLessons(moduleId);
    if (!guard) co_return;
    lessonRequests.remove(moduleId);
  } catch (const std::exception& e) {
    if (!guard) co_return;
    lessonRequests.remove(moduleId);
    // Recorded before render, so that the card finds the failure and shows its text. Without the
    // entry, render would see a module neither read nor requested and queue the same read again
    // and again. The entry stays until a course load or a progress refresh clears it.
    lessonFailures.insert(moduleId, AppErrorMessage::ownText(e));
    render();
  }
}

// Reads lessons and completions again but keeps the course, its status and its modules. Open cards
// that already show a list keep their rows until the new ones land.
QCoro::Task<> StudentCoursePage::refreshCourseProgress() {
  auto guard = alive.guard();
  completedLessons.clear();
  moduleLessons.clear();
  moduleLoads.clear();
  lessonFailures.clear();
  co_await loadAllCourseProgress();
  // Needed for a course without modules, where loadAllCourseProgress returns before it draws.
  if (guard) render();
}

QCoro::Task<> StudentCoursePage::requestCourseEnrollment() {
  if (!course) co_return;
  // Taken from the loaded course row, so the request carries the price the page was working with;
  // it is empty when the row gives no number.
  const std::optional<double> fee = (*course).priceNumber();
  WriteSpec spec;
  // Held by the course, not by the button: a reload meanwhile builds the button again.
  spec.row = {joinRequest_, courseId_};
  spec.successText = QStringLiteral("تم إرسال طلب الانضمام، بانتظار موافقة المعلم.");
  // Sets the status locally instead of reading the course again. "pending" is not active, so
  // render stays on the preview and puts the pending notice where the join button was.
  spec.reload = [this] {
    enrollmentStatus = QStringLiteral("pending");
    render();
  };
  // Captures the repository handle, the id and the fee by value and not the page, so the request
  // does not depend on the page's members.
  std::function<QCoro::Task<>()> change = [repository = repository, id = courseId_, fee] {
    return discardResult(keepAlive(repository, repository->requestCourseEnrollment(id, fee)));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// Opens the lesson by its path, for example "/student/lesson/42" for id "42", and refreshes the
// progress when the push completes, so that a lesson finished there shows as completed here.
QCoro::Task<> StudentCoursePage::openLesson(QString lessonId) {
  auto guard = alive.guard();
  const QString location = QStringLiteral("/student/lesson/") + lessonId;
  co_await services_.router().push(location);
  if (!guard) co_return;
  co_await refreshCourseProgress();
}

void StudentCoursePage::openJoinPage() {
  pushPageUnawaited(this, new StudentJoinCoursePage(services_, tx::Navigator::of(this)));
}

// The number picks the target: 0 shares, 1 chat, 2 exams, in the same order as the icons in
// buildLinkCard. Any other value opens nothing. The title passed on is never empty because of the
// fallback.
void StudentCoursePage::openCoursePage(int which) {
  const QString title = courseTitle();
  QWidget* page = nullptr;
  QWidget* in = tx::Navigator::of(this);
  if (which == 0) page = services_.page(routes::CourseShares{courseId_, title}, in);
  if (which == 1) page = services_.page(routes::CourseChat{courseId_, title}, in);
  if (which == 2) page = services_.page(routes::StudentExamList{courseId_, title}, in);
  if (page) pushPageUnawaited(this, page);
}

// ---- figures ---------------------------------------------------------------------------------

StudentCoursePage::Figures StudentCoursePage::figuresOf(const QList<HeldRows<LessonRow>>& lists) const {
  // Counts lessons over all given lists, so larger modules weigh more: with 1 of 4 and 3 of 6 done
  // the result is 4 of 10, or 40 percent, and not the 37.5 that averaging 25 and 50 would give.
  // With no lessons the percentage is 0, which avoids dividing by zero.
  Figures f;
  for (const HeldRows<LessonRow>& lessons : lists) {
    f.total += int(lessons.size());
    for (const LessonRow lesson : lessons)
      if (completedLessons.contains(lesson.id())) ++f.done;
  }
  f.percent = f.total == 0 ? 0.0 : double(f.done) / f.total * 100.0;
  return f;
}

// ---- view ------------------------------------------------------------------------------------

void StudentCoursePage::render() {
  // The title and the refresh button are updated before the early returns, so they follow the load
  // while it runs and after it fails.
  titleLabel->setText(courseTitle());
  refreshAction->setEnabled(!load_->isBusy());
  if (showLoadingOrLoadError(body, *load_, errorText, QStringLiteral("تعذر تحميل المقرر"), [this] { loadCourse(); }))
    return;
  if (!course) return;
  // At most one of the two views exists. Going from one to the other, as when a reload finds the
  // enrollment approved, discards the old view and resets its struct, so no pointer into the
  // deleted widgets is left.
  if (enrollmentStatus == kActive) {
    if (preview->view) {
      PageKit::discard(preview->view);
      *preview = Preview{};
    }
    if (!enrolled->view) buildEnrolledView();
    renderEnrolled();
  } else {
    if (enrolled->view) {
      PageKit::discard(enrolled->view);
      *enrolled = Enrolled{};
    }
    if (!preview->view) buildPreview();
    renderPreview();
  }
  body->showContent();
  startLessonRequests();
}

void StudentCoursePage::startLessonRequests() {
  // Started only once the view is in line, so that a list that answers at once cannot bring the
  // view in line in the middle of doing so.
  const QStringList requests = pendingLessonRequests;
  // The queue is copied and emptied before the loop: a read that ends at once calls render, which
  // comes back here and must not find the same ids again.
  pendingLessonRequests.clear();
  for (const QString& id : requests) tx::detach(showModuleLessons(id), "module lessons");
}

TapCard* StudentCoursePage::buildLinkCard(QWidget* parent, const QString& name, const QString& title,
                                          const QStringList& lines, int which) {
  // Both arrays are indexed by which, so it must be 0, 1 or 2, and their order has to match
  // openCoursePage.
  static const AppIcon icons[] = {AppIcon::Share, AppIcon::Chat, AppIcon::Quiz};
  static const char* kinds[] = {"share", "chat", "quiz"};
  auto* card = new TapCard(parent, name);
  QVBoxLayout* texts = iconRow(card, icons[which], QString::fromLatin1(kinds[which]), true);
  texts->addWidget(P::label(card, title, {}, 16, true));
  for (const QString& line : lines) texts->addWidget(P::label(card, line, {}, 0, false, P::grey));
  connect(card, &TapCard::tapped, this, [this, which] { openCoursePage(which); });
  return card;
}

void StudentCoursePage::buildEnrolledView() {
  // Made without a parent; inserting it into the page's column at the end gives it one. Only fixed
  // texts are set here, and the labels that depend on the course are filled by renderEnrolled.
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("enrolledView"));
  auto* col = new QVBoxLayout(view);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  enrolled->view = view;

  auto* joinCard = new TapCard(view, QStringLiteral("joinCourseCard"));
  QVBoxLayout* joinTexts = iconRow(joinCard, AppIcon::Add, QStringLiteral("add"), true);
  joinTexts->addWidget(P::label(joinCard, QStringLiteral("الانضمام إلى مقرر جديد"), {}, 0, true));
  joinTexts->addWidget(
      P::label(joinCard, QStringLiteral("استخدم كود المقرر الذي أعطاك إياه المعلم"), {}, 0, false, P::grey));
  connect(joinCard, &TapCard::tapped, this, [this] { openJoinPage(); });
  col->addWidget(joinCard);

  auto* header = P::card(view, QStringLiteral("courseHeader"));
  auto* headerCol = new QVBoxLayout(header);
  headerCol->setSpacing(6);
  headerCol->addWidget(P::icon(header, QStringLiteral("school"), AppIcon::School, P::blue, 32));
  enrolled->title = CardParts::startAligned(P::label(header, {}, QStringLiteral("courseTitle"), 22, true));
  headerCol->addWidget(enrolled->title);
  enrolled->subject = CardParts::startAligned(P::label(header, {}, QStringLiteral("courseSubject"), 0, false, P::grey));
  headerCol->addWidget(enrolled->subject);
  enrolled->description = CardParts::startAligned(P::label(header, {}, QStringLiteral("courseDescription")));
  headerCol->addWidget(enrolled->description);
  std::tie(enrolled->gradeChip, enrolled->durationChip) =
      addChipPair(header, headerCol, P::blue, QStringLiteral("gradeChip"), P::teal, QStringLiteral("durationChip"));
  col->addWidget(header);

  auto* progress = P::card(view, QStringLiteral("courseProgressCard"));
  auto* progressCol = new QVBoxLayout(progress);
  const ProgressHead head = addProgressHead(progress, progressCol, QStringLiteral("تقدمك في المقرر"),
                                            QStringLiteral("coursePercent"), 18, QStringLiteral("courseProgressBar"));
  enrolled->percent = head.percent;
  enrolled->bar = head.bar;
  auto* line = new QHBoxLayout;
  enrolled->counts = P::label(progress, {}, QStringLiteral("courseCounts"), 0, false, P::grey);
  enrolled->counts->setWordWrap(false);
  line->addWidget(enrolled->counts);
  enrolled->complete = completeMark(progress, QStringLiteral("المقرر مكتمل"), QStringLiteral("courseComplete"), true);
  line->addWidget(enrolled->complete);
  line->addStretch();
  progressCol->addLayout(line);
  col->addWidget(progress);

  col->addWidget(buildLinkCard(view, QStringLiteral("sharesCard"), QStringLiteral("مشاركات الطلبة"),
                               {QStringLiteral("تبادل الأسئلة والإجابات والملخصات وأوراق العمل مع زملائك"),
                                QStringLiteral("مساحة للتعلم والتعاون")},
                               0));
  enrolled->chatCard = buildLinkCard(view, QStringLiteral("chatCard"), QStringLiteral("دردشة المقرر"),
                                     {QStringLiteral("تواصل مع المعلم وزملائك وناقش موضوعات المقرر في مكان واحد"),
                                      QStringLiteral("حوار تعليمي مباشر")},
                                     1);
  col->addWidget(enrolled->chatCard);
  col->addWidget(buildLinkCard(view, QStringLiteral("examsCard"), QStringLiteral("الامتحانات"),
                               {QStringLiteral("عرض الامتحانات المتاحة للمقرر وبدء الاختبار")}, 2));

  auto* heading = new QHBoxLayout;
  heading->setContentsMargins(0, 8, 0, 0);
  heading->addWidget(P::label(view, QStringLiteral("الوحدات التعليمية"), QStringLiteral("modulesHeading"), 18, true));
  heading->addStretch();
  enrolled->modulesCount = P::label(view, {}, QStringLiteral("modulesCount"), 0, false, P::grey);
  enrolled->modulesCount->setWordWrap(false);
  heading->addWidget(enrolled->modulesCount);
  col->addLayout(heading);

  enrolled->emptyModules = P::card(view, QStringLiteral("emptyModules"));
  auto* emptyCol = new QVBoxLayout(enrolled->emptyModules);
  emptyCol->addWidget(P::icon(enrolled->emptyModules, QStringLiteral("book"), AppIcon::Book, P::grey, 40), 0,
                      Qt::AlignHCenter);
  auto* emptyTitle = P::label(enrolled->emptyModules, QStringLiteral("لا توجد وحدات تعليمية حتى الآن"), {}, 0, true);
  emptyTitle->setAlignment(Qt::AlignCenter);
  emptyCol->addWidget(emptyTitle);
  auto* emptyLine =
      P::label(enrolled->emptyModules, QStringLiteral("سيتم عرض محتوى المقرر هنا عند إضافة الوحدات من قبل المعلم."), {},
               0, false, P::grey);
  emptyLine->setAlignment(Qt::AlignCenter);
  emptyCol->addWidget(emptyLine);
  col->addWidget(enrolled->emptyModules);

  // Holds module cards and nothing else, because renderModules treats a position in this layout as
  // the index of a module.
  enrolled->moduleColumn = new QVBoxLayout;
  enrolled->moduleColumn->setSpacing(12);
  col->addLayout(enrolled->moduleColumn);
  column->insertWidget(0, view);
}

void StudentCoursePage::renderEnrolled() {
  const CourseRow& c = *course;
  enrolled->title->setText(c.title());
  setShownText(enrolled->subject, c.subjectName());
  setShownText(enrolled->description, c.description());
  // An empty grade must not leave the prefix standing alone, so an empty text is passed on, which
  // hides the chip. The duration below works the same way.
  const QString grade = c.grade();
  setShownText(enrolled->gradeChip, grade.isEmpty() ? QString() : QStringLiteral("الصف: ") + grade);
  setShownText(enrolled->durationChip,
               c.hasDurationDays() ? QStringLiteral("المدة: ") + c.durationDays() + QStringLiteral(" يوم") : QString());
  enrolled->chatCard->setVisible(chatVisible);
  enrolled->modulesCount->setText(QString::number(modules.size()) + QStringLiteral(" وحدة"));
  enrolled->emptyModules->setVisible(modules.isEmpty());
  renderProgressCard();
  renderModules();
}

void StudentCoursePage::renderProgressCard() {
  // Sums the modules whose lessons have been read; the others add nothing yet. The map is keyed by
  // id, so two modules with the same id count once.
  const Figures f = figuresOf(moduleLessons.values());
  // At least one lesson is required, as 0 of 0 would otherwise count as complete. The counts are
  // compared rather than the percentage, which keeps rounding out of it.
  const bool complete = f.total >= 1 && f.done == f.total;
  enrolled->percent->setText(percentText(f.percent));
  setInk(enrolled->percent, complete ? P::green : QColor());
  setFraction(enrolled->bar, f.percent / 100.0);
  enrolled->counts->setText(QString::number(f.done) + QStringLiteral(" من ") + QString::number(f.total) +
                            QStringLiteral(" درس مكتمل"));
  enrolled->complete->setVisible(complete);
}

// Matches the cards to the current modules: known ones are reused, new ones made, and those of
// vanished modules discarded at the end.
void StudentCoursePage::renderModules() {
  QHash<QString, int> repeats;
  QHash<QString, ModuleCard*> kept;
  for (int i = 0; i < modules.size(); ++i) {
    const QString id = modules[i].id();
    // Ids "a", "b", "a" give the keys "a\n0", "b\n0" and "a\n1", so each module has its own card
    // even when an id comes twice.
    const QString key = id + QLatin1Char('\n') + QString::number(repeats[id]++);
    // take removes the card from the old map, so whatever is left there after the loop belongs to
    // modules that are gone.
    ModuleCard* card = enrolled->cards.take(key);
    if (!card) {
      card = new ModuleCard(enrolled->view, id);
      // The callback fills the lesson box when the card is folded or unfolded. No full render
      // follows it, so it has to start the queued request itself.
      P::makeFoldable(card->header, card->headerRow, card->lessons, openModules, id, [this, card] {
        renderModuleLessons(card);
        startLessonRequests();
      });
    }
    // Only a card out of place is moved. With cards A, B, C and modules B, C, B goes to 0 and C to
    // 1, which leaves A at the end, where the loop below discards it.
    if (enrolled->moduleColumn->indexOf(card) != i) enrolled->moduleColumn->insertWidget(i, card);
    kept.insert(key, card);
    renderModule(card, modules[i], i);
  }
  for (ModuleCard* gone : std::as_const(enrolled->cards)) PageKit::discard(gone);
  enrolled->cards = kept;
}

void StudentCoursePage::renderModule(ModuleCard* card, const ModuleRow& module, int index) {
  const QString& id = card->moduleId;
  card->setObjectName(QStringLiteral("module_") + id);
  card->setProperty("moduleId", id);
  card->number->setText(QString::number(index + 1));
  card->title->setText(module.title());
  setShownText(card->description, module.description());

  const Figures f = figuresOf({moduleLessons.value(id)});
  if (f.total == 0) {
    card->progressText->setText(QStringLiteral("لا توجد دروس منشورة"));
    setBold(card->progressText, false);
    setInk(card->progressText, P::grey);
  } else {
    // The exact comparison counts: 299 of 300 rounds to 100 and reads "100%", but is not drawn as
    // full. When all are done the division gives exactly 1, so 100.0 is met exactly.
    const bool full = std::llround(f.percent) == 100 && f.percent == 100.0;
    card->progressText->setText(QString::number(f.done) + QStringLiteral(" من ") + QString::number(f.total) +
                                QStringLiteral(" درس • ") + percentText(f.percent));
    setBold(card->progressText, full);
    setInk(card->progressText, full ? P::green : P::grey);
  }
  renderModuleLessons(card);
}

void StudentCoursePage::renderModuleLessons(ModuleCard* card) {
  const QString& id = card->moduleId;
  // A closed card is neither filled nor a cause for a request; the fold callback comes back here
  // when it opens.
  if (!openModules.contains(id)) return;
  const auto clearRows = [card] {
    for (LessonLine* row : std::as_const(card->rows)) PageKit::discard(row);
    card->rows.clear();
  };
  // A list that has been read wins over a recorded failure, and the failure over waiting. An empty
  // id counts as read with no lessons, since no read would ever store an entry for it.
  if (id.isEmpty() || moduleLessons.contains(id)) {
    const HeldRows<LessonRow> lessons = moduleLessons.value(id);
    card->spinner->hide();
    card->error->hide();
    card->bar->setVisible(!lessons.isEmpty());
    setFraction(card->bar, figuresOf({lessons}).percent / 100.0);
    card->noLessons->setVisible(lessons.isEmpty());
    while (card->rows.size() > lessons.size()) PageKit::discard(card->rows.takeLast());
    // Rows are reused by position: going from 5 lessons to 3 discards the last two, and going from
    // 3 to 5 adds two. The loop after it writes the content of all of them again.
    while (card->rows.size() < lessons.size()) {
      auto* row = new LessonLine(card->lessons);
      // Connected once, when the row is made. The handler takes the id from the row at the time of
      // the tap and not the lesson it was created for.
      connect(row, &TapCard::tapped, this, [this, row] { tx::detach(openLesson(row->lessonId), "open lesson"); });
      card->rowColumn->addWidget(row);
      card->rows << row;
    }
    for (int i = 0; i < lessons.size(); ++i) renderLesson(card->rows[i], lessons[i]);
    card->showsList = true;
    return;
  }
  // The rows are dropped and showsList is reset, so the next read of this module starts with the
  // spinner and not with an outdated list.
  if (lessonFailures.contains(id)) {
    clearRows();
    card->showsList = false;
    card->bar->hide();
    card->spinner->hide();
    card->noLessons->hide();
    card->error->setText(QStringLiteral("تعذر تحميل الدروس: ") + lessonFailures.value(id));
    card->error->show();
    return;
  }
  // The list is being read (again): a card that already shows one keeps it until the new one
  // lands, so the page does not jump under the student's eyes.
  if (!card->showsList) {
    clearRows();
    card->bar->hide();
    card->noLessons->hide();
    card->error->hide();
    card->spinner->show();
  }
  // Queues the module at most once, and not while its request is running. Nothing is started here,
  // so the caller has to go on to startLessonRequests.
  if (!lessonRequests.contains(id) && !pendingLessonRequests.contains(id)) pendingLessonRequests << id;
}

// Sets each part that depends on the lesson, because the row may have shown a different one
// before, or the same one in another state.
void StudentCoursePage::renderLesson(LessonLine* row, const LessonRow& lesson) {
  const QString id = lesson.id();
  const bool done = completedLessons.contains(id);
  row->lessonId = id;
  row->setObjectName(QStringLiteral("lesson_") + id);
  row->setProperty("completed", done);
  if (done) {
    setIcon(row->mark, QStringLiteral("check"), AppIcon::Check, P::green, 18);
    SurfaceStyle::apply(row->mark, {.ground = QColor(0xFFE8F5E9), .radius = 16});
  } else {
    setIcon(row->mark, QStringLiteral("play"), AppIcon::Play, palette().color(QPalette::WindowText), 18);
    // Removes the green ground that a completed lesson may have left on this row.
    SurfaceStyle::clear(row->mark);
  }
  row->title->setText(lesson.title());
  row->doneCheck->setVisible(done);
  const QString description = lesson.description();
  const bool hasMinutes = lesson.hasDurationMinutes();
  const QString minutes = lesson.durationMinutes() + QStringLiteral(" دقيقة");
  QString sub;
  // A description "Intro" with a duration of 15 gives two lines, the text and then the minutes.
  // Either one alone gives a single line, and with neither a general label is shown, so the
  // subtitle is never empty.
  if (!description.isEmpty()) sub = hasMinutes ? description + QStringLiteral("\n") + minutes : description;
  else sub = hasMinutes ? minutes : QStringLiteral("درس تعليمي");
  row->subtitle->setText(sub);
}

void StudentCoursePage::buildPreview() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("coursePreview"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  preview->view = box;
  col->addWidget(
      P::notice(box, QStringLiteral("معاينة المقرر"), P::blue, QStringLiteral("previewBanner"), AppIcon::Book));

  auto* card = P::card(box, QStringLiteral("previewCard"));
  auto* inner = new QVBoxLayout(card);
  inner->setSpacing(10);
  preview->title = CardParts::startAligned(P::label(card, {}, QStringLiteral("previewTitle"), 20, true));
  inner->addWidget(preview->title);
  std::tie(preview->subjectChip, preview->gradeChip) =
      addChipPair(card, inner, P::blue, QStringLiteral("subjectChip"), P::teal, QStringLiteral("gradeChip"));
  preview->description = CardParts::startAligned(P::label(card, {}, QStringLiteral("previewDescription")));
  inner->addWidget(preview->description);
  preview->fee = CardParts::startAligned(P::label(card, {}, QStringLiteral("previewFee")));
  inner->addWidget(preview->fee);
  // Holds one widget at a time, the join button or a notice, which renderPreviewAction puts in and
  // replaces.
  preview->actionColumn = new QVBoxLayout;
  inner->addLayout(preview->actionColumn);
  col->addWidget(card);
  column->insertWidget(0, box);
}

void StudentCoursePage::renderPreview() {
  const CourseRow& c = *course;
  const QString title = c.title();
  preview->title->setText(title.isEmpty() ? kCourseFallbackTitle : title);
  setShownText(preview->subjectChip, c.subjectName());
  setShownText(preview->gradeChip, c.grade());
  setShownText(preview->description, c.description());
  // Stays empty without a price, which hides the line. A price of 50 with currency "USD" ends in
  // "50 USD", and without a currency in just "50".
  QString fee;
  if (c.hasPrice()) {
    const QString currency = c.currency();
    fee = QStringLiteral("رسوم المقرر: ") + c.price();
    if (!currency.isEmpty()) fee += QStringLiteral(" ") + currency;
  }
  setShownText(preview->fee, fee);
  renderPreviewAction();
}

void StudentCoursePage::renderPreviewAction() {
  // The busy signal can arrive when no preview exists, for example while the enrolled view is
  // shown.
  if (!preview->view) return;
  const QString status = enrollmentStatus.value_or(QString());
  QString kind;
  // The join button is offered only without a status or after "cancelled". That test looks at the
  // optional itself, so a status that is present but empty falls under "other", although both give
  // an empty string here.
  if (status == QLatin1String("pending")) kind = QStringLiteral("pending");
  else if (status == QLatin1String("expired")) kind = QStringLiteral("expired");
  else if (!enrollmentStatus || status == QLatin1String("cancelled")) kind = QStringLiteral("join");
  else kind = QStringLiteral("other");

  // Rebuilds only when the kind changes or the widget is gone, so a render with the same status
  // leaves the button in place.
  if (kind != preview->actionKind || !preview->action) {
    PageKit::discard(preview->action);
    // The old button may be the action just discarded, so the pointer is cleared before a new
    // action is chosen.
    preview->joinButton = nullptr;
    QWidget* parent = preview->actionColumn->parentWidget();
    QWidget* action = nullptr;
    if (kind == QLatin1String("pending")) {
      action = P::notice(parent, QStringLiteral("طلب انضمامك قيد المراجعة لدى المعلم."), P::amber,
                         QStringLiteral("pendingNotice"), AppIcon::Hourglass);
    } else if (kind == QLatin1String("expired")) {
      action =
          P::notice(parent,
                    QStringLiteral(
                        "يوجد تسجيل سابق منتهٍ لهذا المقرر. يرجى التواصل مع المعلم لمعالجة التسجيل قبل إرسال طلب جديد."),
                    P::amber, QStringLiteral("expiredNotice"), AppIcon::Warning);
    } else if (kind == QLatin1String("join")) {
      preview->joinButton = new IconButton(QStringLiteral("انضمام للمقرر"), AppIcon::PersonAdd,
                                           QStringLiteral("requestJoinButton"), parent);
      preview->joinButton->setFixedHeight(48);
      connect(preview->joinButton, &QPushButton::clicked, this,
              [this] { tx::detach(requestCourseEnrollment(), "join request"); });
      action = preview->joinButton;
    } else {
      action =
          P::notice(parent, QStringLiteral("حالة تسجيلك الحالية لا تسمح بإرسال طلب انضمام جديد. يرجى مراجعة المعلم."),
                    P::grey, QStringLiteral("otherStatusNotice"), AppIcon::Info);
    }
    preview->actionColumn->addWidget(action);
    preview->action = action;
    preview->actionKind = kind;
  }
  // Applied on each call and not only after a click, so a button rebuilt while its request is
  // still running shows as busy at once. The key is the same course id that the request holds in
  // joinRequest_.
  if (preview->joinButton)
    preview->joinButton->setBusy(joinRequest_->isBusy(courseId_), QStringLiteral("جارٍ إرسال الطلب..."));
}
