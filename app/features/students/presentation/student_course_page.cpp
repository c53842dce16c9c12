#include "app/features/students/presentation/student_course_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/routing/app_router.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/placeholders/placeholder_pages.h"
#include "app/features/students/presentation/student_join_course_page.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "platform/backend/backend_client.h"
#include "platform/failures/failures.h"
#include "platform/ui/snack_bar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
Q_LOGGING_CATEGORY(lcCourse, "talvorix.student.course")

using P = PageKit;
using tx::Json;
using tx::JsonList;
using tx::textOf;

const QString kActive = QStringLiteral("active");
const QString kCourseFallbackTitle = QStringLiteral("المقرر");

QString percentText(double percent) { return QString::number(std::llround(percent)) + QStringLiteral("%"); }

QLabel* chip(QWidget* parent, const QString& text, const QString& name) {
  auto* l = P::label(parent, text, name);
  l->setWordWrap(false);
  l->setStyleSheet(QStringLiteral("QLabel { background: #EEF1FB; border-radius: 12px; padding: 4px 10px; }"));
  return l;
}

// The few lines a lesson row or module card shows under its title, cut to maxLines.
QLabel* subtitle(QWidget* parent, const QString& text, const QString& name, int maxLines) {
  auto* l = P::label(parent, text, name, 0, false, P::grey);
  P::limitLines(l, maxLines);
  return l;
}
}  // namespace

StudentCoursePage::StudentCoursePage(QString courseId, QWidget* parent)
    : QWidget(parent), courseId_(std::move(courseId)), repository(std::make_shared<CourseRepository>(tx::BackendClient::instance())) {
  auto* join = new QToolButton(this);
  join->setObjectName(QStringLiteral("joinCourseAction"));
  join->setText(QStringLiteral("+"));
  join->setToolTip(QStringLiteral("الانضمام إلى مقرر جديد"));
  connect(join, &QToolButton::clicked, this, [this] { openJoinPage(); });
  QWidget* bar = makeAppBar(this, kCourseFallbackTitle, true, {join});
  titleLabel = bar->findChild<QLabel*>(QStringLiteral("appBarTitle"));

  // The desktop form of pull-to-refresh.
  PageKit::addPullToRefresh(this, [this] {
    if (!loading) tx::detach(loadCourse(), "course reload");
  });

  bodyLayout = P::setUpPage(this, QStringLiteral("StudentCoursePage"), bar);
  tx::detach(loadCourse(), "course load");
}

StudentCoursePage::~StudentCoursePage() = default;

QString StudentCoursePage::courseTitle() const {
  const QString title = course ? textOf(*course, "title") : QString();
  return title.isEmpty() ? kCourseFallbackTitle : title;
}

// ---- loads -----------------------------------------------------------------------------------

QCoro::Task<> StudentCoursePage::loadCourse() {
  auto guard = alive.guard();
  const quint64 generation = loads.next();
  loading = true;
  errorText.reset();
  render();
  bool active = false;
  try {
    const auto repositoryHandle = repository;
    const std::optional<Json> row = co_await repositoryHandle->getCourseById(courseId_);
    if (!guard || !loads.isCurrent(generation)) co_return;
    if (!row) throw tx::OperationFailure(QStringLiteral("المقرر غير موجود أو غير متاح."));

    const std::optional<Json> enrollment = co_await repositoryHandle->getMyEnrollment(courseId_);
    if (!guard || !loads.isCurrent(generation)) co_return;
    std::optional<QString> status;
    if (enrollment && tx::has(*enrollment, "status")) status = textOf(*enrollment, "status");
    active = status == kActive;

    JsonList moduleRows;
    if (active) {
      moduleRows = co_await repositoryHandle->getModules(courseId_);
      if (!guard || !loads.isCurrent(generation)) co_return;
    }

    bool chat = false;
    if (active) {
      try {
        Json params = Json::object();
        params["p_course_id"] = tx::toStd(courseId_);
        const QString procedure = QStringLiteral("talvorix_student_can_see_course_chat");
        const Json result = co_await tx::BackendClient::instance().rpc(procedure, params);
        chat = result.is_boolean() && result.get<bool>();
      } catch (const std::exception& e) {
        qCDebug(lcCourse).noquote() << QStringLiteral("تعذر التحقق من إتاحة دردشة المقرر: ") + tx::describe(e).text;
      }
      if (!guard || !loads.isCurrent(generation)) co_return;
    }

    course = *row;
    enrollmentStatus = status;
    modules = moduleRows;
    chatVisible = chat;
    moduleLessons.clear();
    completedLessons.clear();
    moduleLoads.clear();
    lessonFailures.clear();
    ++progressEpoch;
    loading = false;
    render();
  } catch (const std::exception& e) {
    if (!guard || !loads.isCurrent(generation)) co_return;
    loading = false;
    errorText = AppErrorMessage::safeMessage(e);
    render();
    co_return;
  }
  if (active) co_await loadAllCourseProgress();
}

QCoro::Task<> StudentCoursePage::loadAllCourseProgress() {
  if (modules.isEmpty()) co_return;
  auto guard = alive.guard();
  std::vector<QCoro::Task<>> all;
  for (const Json& module : modules) all.push_back(loadModuleSettled(textOf(module, "id")));
  co_await tx::whenAllVoid(std::move(all));
  if (guard) render();
}

QCoro::Task<> StudentCoursePage::loadModuleSettled(QString moduleId) {
  try {
    co_await loadModuleProgress(moduleId, true);
  } catch (const std::exception& e) {
    // The module's card asks again when it is next built and shows the failure then.
    qCDebug(lcCourse).noquote() << QStringLiteral("Module lessons failed: ") + tx::describe(e).typeName;
  }
}

QCoro::Task<> StudentCoursePage::loadModuleProgress(QString moduleId, bool forceReload) {
  if (moduleId.isEmpty()) co_return;
  auto guard = alive.guard();
  if (!forceReload && moduleLoads.contains(moduleId)) {
    const tx::Completer<void> shared = moduleLoads.value(moduleId).done;
    co_await shared;
    co_return;
  }
  ModuleLoad load{tx::Completer<void>(), ++moduleLoadSerial};
  moduleLoads.insert(moduleId, load);
  std::exception_ptr failure;
  try {
    co_await fetchModuleProgress(moduleId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure)
    load.done.fail(failure);
  else
    load.done.complete();
  if (guard && forceReload) {
    auto it = moduleLoads.find(moduleId);
    if (it != moduleLoads.end() && it->serial == load.serial) moduleLoads.erase(it);
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<std::optional<Json>> StudentCoursePage::progressOrNone(QString lessonId) {
  if (lessonId.isEmpty()) co_return std::nullopt;
  try {
    const auto repositoryHandle = repository;
    co_return co_await repositoryHandle->getLessonProgress(lessonId);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

QCoro::Task<> StudentCoursePage::fetchModuleProgress(QString moduleId) {
  auto guard = alive.guard();
  const quint64 epoch = progressEpoch;
  const auto repositoryHandle = repository;
  const JsonList lessons = co_await repositoryHandle->getLessons(moduleId);
  if (!guard) co_return;
  std::vector<QCoro::Task<std::optional<Json>>> reads;
  for (const Json& lesson : lessons) reads.push_back(progressOrNone(textOf(lesson, "id")));
  const QList<std::optional<Json>> rows = co_await tx::whenAllList(std::move(reads));
  // A newer course load has emptied the maps meanwhile: these rows belong to the old one.
  if (!guard || progressEpoch != epoch) co_return;
  for (int i = 0; i < lessons.size(); ++i) {
    const QString id = textOf(lessons[i], "id");
    if (!id.isEmpty() && rows[i] && tx::has(*rows[i], "completed_at")) completedLessons.insert(id);
  }
  moduleLessons.insert(moduleId, lessons);
}

QCoro::Task<JsonList> StudentCoursePage::getModuleLessons(QString moduleId) {
  if (moduleId.isEmpty()) co_return JsonList{};
  if (moduleLessons.contains(moduleId)) co_return JsonList(moduleLessons.value(moduleId));
  auto guard = alive.guard();
  co_await loadModuleProgress(moduleId, false);
  if (!guard) co_return JsonList{};
  render();
  co_return JsonList(moduleLessons.value(moduleId));
}

QCoro::Task<> StudentCoursePage::showModuleLessons(QString moduleId) {
  auto guard = alive.guard();
  lessonRequests.insert(moduleId);
  try {
    co_await getModuleLessons(moduleId);
    if (!guard) co_return;
    lessonRequests.remove(moduleId);
  } catch (const std::exception& e) {
    if (!guard) co_return;
    lessonRequests.remove(moduleId);
    lessonFailures.insert(moduleId, tx::describe(e).text);
    render();
  }
}

QCoro::Task<> StudentCoursePage::refreshCourseProgress() {
  auto guard = alive.guard();
  completedLessons.clear();
  moduleLessons.clear();
  moduleLoads.clear();
  lessonFailures.clear();
  ++progressEpoch;
  co_await loadAllCourseProgress();
  if (guard) render();
}

QCoro::Task<> StudentCoursePage::requestCourseEnrollment() {
  if (requesting || !course) co_return;
  auto guard = alive.guard();
  requesting = true;
  render();
  const std::optional<double> fee = tx::doubleOf(tx::field(*course, "price"));
  try {
    const auto repositoryHandle = repository;
    co_await repositoryHandle->requestCourseEnrollment(courseId_, fee);
    if (guard) {
      enrollmentStatus = QStringLiteral("pending");
      tx::SnackBar::show(this, QStringLiteral("تم إرسال طلب الانضمام، بانتظار موافقة المعلم."), tx::milliseconds(4000));
    }
  } catch (const std::exception& e) {
    if (guard) tx::SnackBar::show(this, AppErrorMessage::safeMessage(e));
  }
  if (!guard) co_return;
  requesting = false;
  render();
}

QCoro::Task<> StudentCoursePage::openLesson(QString lessonId) {
  auto guard = alive.guard();
  const QString location = QStringLiteral("/student/lesson/") + lessonId;
  co_await appRouter().push(location);
  if (!guard) co_return;
  co_await refreshCourseProgress();
}

void StudentCoursePage::openJoinPage() { pushPageUnawaited(this, new StudentJoinCoursePage); }

void StudentCoursePage::openCoursePage(int which) {
  const QString title = courseTitle();
  QWidget* page = nullptr;
  if (which == 0) page = new StudentCourseSharesPage(courseId_, title);
  if (which == 1) page = new StudentCourseChatPage(courseId_, title);
  if (which == 2) page = new StudentExamListPage(courseId_, title);
  if (page) pushPageUnawaited(this, page);
}

// ---- figures ---------------------------------------------------------------------------------

StudentCoursePage::Figures StudentCoursePage::figuresOf(const JsonList& lessons) const {
  Figures f;
  f.total = int(lessons.size());
  for (const Json& lesson : lessons)
    if (completedLessons.contains(textOf(lesson, "id"))) ++f.done;
  f.percent = f.total == 0 ? 0.0 : double(f.done) / f.total * 100.0;
  return f;
}

// ---- view ------------------------------------------------------------------------------------

void StudentCoursePage::render() {
  if (titleLabel) titleLabel->setText(courseTitle());
  int scrollValue = 0;
  if (auto* old = findChild<QScrollArea*>(QStringLiteral("courseList"))) scrollValue = old->verticalScrollBar()->value();
  pendingLessonRequests.clear();
  P::showBody(bodyLayout, buildBody());
  if (auto* list = findChild<QScrollArea*>(QStringLiteral("courseList"))) {
    QPointer<QScrollArea> keep(list);
    QTimer::singleShot(0, list, [keep, scrollValue] {
      if (keep) keep->verticalScrollBar()->setValue(scrollValue);
    });
  }
  // Started only now, so that a list that answers at once cannot rebuild in the middle of a build.
  const QStringList requests = pendingLessonRequests;
  pendingLessonRequests.clear();
  for (const QString& id : requests) tx::detach(showModuleLessons(id), "module lessons");
}

QWidget* StudentCoursePage::buildBody() {
  if (loading) return P::spinner(this);
  if (errorText)
    return P::errorView(this, QStringLiteral("تعذر تحميل المقرر"), *errorText,
                        [this] { tx::detach(loadCourse(), "course retry"); });

  QVBoxLayout* col = nullptr;
  QScrollArea* scroll = P::scrollList(this, QStringLiteral("courseList"), col);
  QWidget* content = scroll->widget();

  if (enrollmentStatus != kActive) {
    col->addWidget(buildPublicCoursePreview(content));
    col->addStretch();
    return scroll;
  }
  content->setObjectName(QStringLiteral("enrolledView"));
  col->addWidget(buildJoinCourseCard(content));
  col->addWidget(buildCourseHeader(content));
  col->addWidget(buildCourseProgressCard(content));
  col->addWidget(buildLinkCard(content, QStringLiteral("sharesCard"), QStringLiteral("مشاركات الطلبة"),
                               {QStringLiteral("تبادل الأسئلة والإجابات والملخصات وأوراق العمل مع زملائك"),
                                QStringLiteral("مساحة للتعلم والتعاون")},
                               0));
  if (chatVisible)
    col->addWidget(buildLinkCard(content, QStringLiteral("chatCard"), QStringLiteral("دردشة المقرر"),
                                 {QStringLiteral("تواصل مع المعلم وزملائك وناقش موضوعات المقرر في مكان واحد"),
                                  QStringLiteral("حوار تعليمي مباشر")},
                                 1));
  col->addWidget(buildLinkCard(content, QStringLiteral("examsCard"), QStringLiteral("الامتحانات"),
                               {QStringLiteral("عرض الامتحانات المتاحة للمقرر وبدء الاختبار")}, 2));

  auto* heading = new QHBoxLayout;
  heading->addWidget(P::label(content, QStringLiteral("الوحدات التعليمية"), QStringLiteral("modulesHeading"), 18, true));
  heading->addStretch();
  heading->addWidget(P::label(content, QString::number(modules.size()) + QStringLiteral(" وحدة"),
                              QStringLiteral("modulesCount"), 0, false, P::grey));
  col->addLayout(heading);

  if (modules.isEmpty()) {
    col->addWidget(buildEmptyModules(content));
  } else {
    for (int i = 0; i < modules.size(); ++i) col->addWidget(buildModule(content, modules[i], i));
  }
  col->addStretch();
  return scroll;
}

QWidget* StudentCoursePage::buildJoinCourseCard(QWidget* parent) {
  auto* card = new TapCard(parent, QStringLiteral("joinCourseCard"));
  auto* col = new QVBoxLayout(card);
  col->addWidget(P::label(card, QStringLiteral("الانضمام إلى مقرر جديد"), {}, 0, true));
  col->addWidget(P::label(card, QStringLiteral("استخدم كود المقرر الذي أعطاك إياه المعلم"), {}, 0, false, P::grey));
  connect(card, &TapCard::tapped, this, [this] { openJoinPage(); });
  return card;
}

QWidget* StudentCoursePage::buildCourseHeader(QWidget* parent) {
  const Json& c = *course;
  auto* card = P::card(parent, QStringLiteral("courseHeader"));
  auto* col = new QVBoxLayout(card);
  col->addWidget(P::icon(card, QStringLiteral("school"), AppIcon::School, {}, 32));
  col->addWidget(P::label(card, textOf(c, "title"), QStringLiteral("courseTitle"), 22, true));
  const Json& subject = tx::field(c, "subject");
  const QString subjectName = subject.is_object() ? textOf(subject, "name") : QString();
  if (!subjectName.isEmpty()) col->addWidget(P::label(card, subjectName, QStringLiteral("courseSubject"), 0, false, P::grey));
  const QString description = textOf(c, "description");
  if (!description.isEmpty()) col->addWidget(P::label(card, description, QStringLiteral("courseDescription")));
  auto* chips = new QHBoxLayout;
  const QString grade = textOf(c, "grade");
  if (!grade.isEmpty()) chips->addWidget(chip(card, QStringLiteral("الصف: ") + grade, QStringLiteral("gradeChip")));
  if (tx::has(c, "duration_days"))
    chips->addWidget(chip(card, QStringLiteral("المدة: ") + textOf(c, "duration_days") + QStringLiteral(" يوم"),
                          QStringLiteral("durationChip")));
  chips->addStretch();
  col->addLayout(chips);
  return card;
}

QWidget* StudentCoursePage::buildCourseProgressCard(QWidget* parent) {
  JsonList all;
  for (const JsonList& lessons : moduleLessons) all += lessons;
  const Figures f = figuresOf(all);
  const bool complete = f.total >= 1 && f.done == f.total;
  auto* card = P::card(parent, QStringLiteral("courseProgressCard"));
  auto* col = new QVBoxLayout(card);
  auto* top = new QHBoxLayout;
  top->addWidget(P::label(card, QStringLiteral("تقدمك في المقرر"), {}, 0, true));
  top->addStretch();
  top->addWidget(P::label(card, percentText(f.percent), QStringLiteral("coursePercent"), 18, true,
                          complete ? P::green : QColor()));
  col->addLayout(top);
  col->addWidget(P::progressBar(card, f.percent / 100.0, QStringLiteral("courseProgressBar")));
  auto* line = new QHBoxLayout;
  line->addWidget(P::label(card,
                           QString::number(f.done) + QStringLiteral(" من ") + QString::number(f.total) +
                               QStringLiteral(" درس مكتمل"),
                           QStringLiteral("courseCounts"), 0, false, P::grey));
  if (complete) {
    line->addWidget(P::icon(card, QStringLiteral("check"), AppIcon::Check, P::green, 16));
    line->addWidget(P::label(card, QStringLiteral("المقرر مكتمل"), QStringLiteral("courseComplete"), 0, true, P::green));
  }
  line->addStretch();
  col->addLayout(line);
  return card;
}

QWidget* StudentCoursePage::buildLinkCard(QWidget* parent, const QString& name, const QString& title,
                                          const QStringList& lines, int which) {
  auto* card = new TapCard(parent, name);
  auto* col = new QVBoxLayout(card);
  col->addWidget(P::label(card, title, {}, 16, true));
  for (const QString& line : lines) col->addWidget(P::label(card, line, {}, 0, false, P::grey));
  connect(card, &TapCard::tapped, this, [this, which] { openCoursePage(which); });
  return card;
}

QWidget* StudentCoursePage::buildEmptyModules(QWidget* parent) {
  auto* card = P::card(parent, QStringLiteral("emptyModules"));
  auto* col = new QVBoxLayout(card);
  col->addWidget(P::icon(card, QStringLiteral("book"), AppIcon::Book, P::grey, 40));
  auto* title = P::label(card, QStringLiteral("لا توجد وحدات تعليمية حتى الآن"), {}, 0, true);
  title->setAlignment(Qt::AlignCenter);
  col->addWidget(title);
  auto* line = P::label(card, QStringLiteral("سيتم عرض محتوى المقرر هنا عند إضافة الوحدات من قبل المعلم."), {}, 0, false,
                        P::grey);
  line->setAlignment(Qt::AlignCenter);
  col->addWidget(line);
  return card;
}

QLabel* StudentCoursePage::buildModuleProgressText(QWidget* parent, const QString& moduleId) {
  const Figures f = figuresOf(moduleLessons.value(moduleId));
  if (f.total == 0)
    return P::label(parent, QStringLiteral("لا توجد دروس منشورة"), QStringLiteral("moduleProgressText"), 0, false, P::grey);
  const bool full = std::llround(f.percent) == 100 && f.percent == 100.0;
  return P::label(parent,
                  QString::number(f.done) + QStringLiteral(" من ") + QString::number(f.total) + QStringLiteral(" درس • ") +
                      percentText(f.percent),
                  QStringLiteral("moduleProgressText"), 0, full, full ? P::green : P::grey);
}

QWidget* StudentCoursePage::buildModule(QWidget* parent, const Json& module, int index) {
  const QString id = textOf(module, "id");
  auto* card = P::card(parent, QStringLiteral("module_") + id);
  card->setProperty("moduleId", id);
  auto* col = new QVBoxLayout(card);
  auto* header = new TapCard(card, QStringLiteral("moduleHeader"));
  header->setFrameShape(QFrame::NoFrame);
  auto* row = new QHBoxLayout(header);
  auto* number = P::label(header, QString::number(index + 1), QStringLiteral("moduleNumber"), 0, true);
  number->setFixedSize(32, 32);
  number->setAlignment(Qt::AlignCenter);
  number->setStyleSheet(QStringLiteral("QLabel { background: #E3E8FA; border-radius: 16px; }"));
  row->addWidget(number);
  auto* texts = new QVBoxLayout;
  texts->addWidget(P::label(header, textOf(module, "title"), QStringLiteral("moduleTitle"), 0, true));
  const QString description = textOf(module, "description");
  if (!description.isEmpty()) texts->addWidget(subtitle(header, description, QStringLiteral("moduleDescription"), 2));
  texts->addWidget(buildModuleProgressText(header, id));
  row->addLayout(texts, 1);
  const bool open = P::makeFoldable(header, row, nullptr, openModules, id, [this] { render(); });
  col->addWidget(header);
  if (!open) return card;

  auto* lessonsBox = new QWidget(card);
  lessonsBox->setObjectName(QStringLiteral("moduleLessons"));
  auto* lessonsCol = new QVBoxLayout(lessonsBox);
  lessonsCol->setContentsMargins(0, 0, 0, 0);
  const JsonList lessons = moduleLessons.value(id);
  if (!lessons.isEmpty()) {
    lessonsCol->addWidget(P::progressBar(lessonsBox, figuresOf(lessons).percent / 100.0, QStringLiteral("moduleProgressBar")));
  }
  if (id.isEmpty() || moduleLessons.contains(id)) {
    if (lessons.isEmpty())
      lessonsCol->addWidget(P::label(lessonsBox, QStringLiteral("لا توجد دروس منشورة في هذه الوحدة."),
                                     QStringLiteral("moduleNoLessons"), 0, false, P::grey));
    for (const Json& lesson : lessons) lessonsCol->addWidget(buildLesson(lessonsBox, lesson));
  } else if (lessonFailures.contains(id)) {
    lessonsCol->addWidget(P::label(lessonsBox, QStringLiteral("تعذر تحميل الدروس: ") + lessonFailures.value(id),
                                   QStringLiteral("moduleLessonsError"), 0, false, P::red));
  } else {
    lessonsCol->addWidget(new BusyIndicator(24, 3, lessonsBox), 0, Qt::AlignCenter);
    if (!lessonRequests.contains(id) && !pendingLessonRequests.contains(id)) pendingLessonRequests << id;
  }
  col->addWidget(lessonsBox);
  return card;
}

QWidget* StudentCoursePage::buildLesson(QWidget* parent, const Json& lesson) {
  const QString id = textOf(lesson, "id");
  const bool done = completedLessons.contains(id);
  auto* row = new TapCard(parent, QStringLiteral("lesson_") + id);
  row->setProperty("completed", done);
  auto* layout = new QHBoxLayout(row);
  auto* mark = done ? P::icon(row, QStringLiteral("check"), AppIcon::Check, P::green, 18, QStringLiteral("lessonMark"))
                    : P::icon(row, QStringLiteral("play"), AppIcon::Play, {}, 18, QStringLiteral("lessonMark"));
  mark->setFixedSize(32, 32);
  if (done) mark->setStyleSheet(QStringLiteral("QLabel { background: #E8F5E9; border-radius: 16px; }"));
  layout->addWidget(mark);
  auto* texts = new QVBoxLayout;
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(P::label(row, textOf(lesson, "title"), QStringLiteral("lessonTitle"), 0, true));
  if (done) titleRow->addWidget(P::icon(row, QStringLiteral("check"), AppIcon::Check, P::green, 14));
  titleRow->addStretch();
  texts->addLayout(titleRow);
  const QString description = textOf(lesson, "description");
  const bool hasMinutes = tx::has(lesson, "duration_minutes");
  const QString minutes = textOf(lesson, "duration_minutes") + QStringLiteral(" دقيقة");
  QString sub;
  if (!description.isEmpty())
    sub = hasMinutes ? description + QStringLiteral("\n") + minutes : description;
  else
    sub = hasMinutes ? minutes : QStringLiteral("درس تعليمي");
  texts->addWidget(subtitle(row, sub, QStringLiteral("lessonSubtitle"), 2));
  layout->addLayout(texts, 1);
  layout->addWidget(P::icon(row, QStringLiteral("chevron"), AppIcon::Chevron, P::grey, 18));
  connect(row, &TapCard::tapped, this, [this, id] { tx::detach(openLesson(id), "open lesson"); });
  return row;
}

QWidget* StudentCoursePage::buildPublicCoursePreview(QWidget* parent) {
  const Json& c = *course;
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("coursePreview"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(P::notice(box, QStringLiteral("معاينة المقرر"), P::blue, QStringLiteral("previewBanner"), AppIcon::Book));

  auto* card = P::card(box, QStringLiteral("previewCard"));
  auto* inner = new QVBoxLayout(card);
  const QString title = textOf(c, "title");
  inner->addWidget(P::label(card, title.isEmpty() ? kCourseFallbackTitle : title, QStringLiteral("previewTitle"), 20, true));
  auto* chips = new QHBoxLayout;
  const Json& subject = tx::field(c, "subject");
  const QString subjectName = subject.is_object() ? textOf(subject, "name") : QString();
  if (!subjectName.isEmpty()) chips->addWidget(chip(card, subjectName, QStringLiteral("subjectChip")));
  const QString grade = textOf(c, "grade");
  if (!grade.isEmpty()) chips->addWidget(chip(card, grade, QStringLiteral("gradeChip")));
  chips->addStretch();
  inner->addLayout(chips);
  const QString description = textOf(c, "description");
  if (!description.isEmpty()) inner->addWidget(P::label(card, description, QStringLiteral("previewDescription")));
  if (tx::has(c, "price")) {
    const QString currency = textOf(c, "currency");
    QString fee = QStringLiteral("رسوم المقرر: ") + textOf(c, "price");
    if (!currency.isEmpty()) fee += QStringLiteral(" ") + currency;
    inner->addWidget(P::label(card, fee, QStringLiteral("previewFee")));
  }

  const QString status = enrollmentStatus.value_or(QString());
  if (status == QLatin1String("pending")) {
    inner->addWidget(P::notice(card, QStringLiteral("طلب انضمامك قيد المراجعة لدى المعلم."), P::amber,
                               QStringLiteral("pendingNotice"), AppIcon::Hourglass));
  } else if (status == QLatin1String("expired")) {
    inner->addWidget(P::notice(
        card,
        QStringLiteral("يوجد تسجيل سابق منتهٍ لهذا المقرر. يرجى التواصل مع المعلم لمعالجة التسجيل قبل إرسال طلب جديد."),
        P::amber, QStringLiteral("expiredNotice")));
  } else if (!enrollmentStatus || status == QLatin1String("cancelled")) {
    auto* button = P::button(card, requesting ? QStringLiteral("جارٍ إرسال الطلب...") : QStringLiteral("انضمام للمقرر"),
                             QStringLiteral("requestJoinButton"));
    button->setEnabled(!requesting);
    if (requesting) {
      auto* spin = new BusyIndicator(18, 2, button);
      spin->move(8, 8);
      spin->show();
    }
    connect(button, &QPushButton::clicked, this, [this] { tx::detach(requestCourseEnrollment(), "join request"); });
    inner->addWidget(button);
  } else {
    inner->addWidget(P::notice(card, QStringLiteral("حالة تسجيلك الحالية لا تسمح بإرسال طلب انضمام جديد. يرجى مراجعة المعلم."),
                               P::grey, QStringLiteral("otherStatusNotice")));
  }
  col->addWidget(card);
  return box;
}
