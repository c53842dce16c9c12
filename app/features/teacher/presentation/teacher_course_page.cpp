#include "app/features/teacher/presentation/teacher_course_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/placeholders/placeholder_pages.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "app/features/teacher/presentation/enrollment_page_parts.h"
#include "app/features/assessments/presentation/exam_list_page.h"
#include "app/features/assessments/presentation/question_bank_page.h"
#include "app/features/teacher/presentation/teacher_course_pages.h"
#include "app/features/teacher/presentation/teacher_course_widgets.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using P = PageKit;
using tx::Json;
using tx::JsonList;
using tx::textOf;
using namespace teachercourse;

namespace {

const QString kSaving = QStringLiteral("جارٍ الحفظ...");

// A flag counts only when it is the boolean true.
bool isTrue(const Json& row, const char* key) {
  const Json& value = tx::field(row, key);
  return value.is_boolean() && value.get<bool>();
}

QString titleOr(const Json& row, const QString& fallback) {
  return tx::has(row, "title") ? textOf(row, "title") : fallback;
}

QToolButton* appBarButton(QWidget* parent, AppIcon icon, const QString& tip, const QString& name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(appIcon(icon, parent->palette().color(QPalette::WindowText)));
  button->setToolTip(tip);
  button->setAutoRaise(true);
  return button;
}

// Whole minutes from the duration field: none for an empty field; false when it is not a whole
// number of at least 1.
bool readMinutes(const QString& text, std::optional<int>& minutes) {
  minutes.reset();
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return true;
  const std::optional<qint64> value = tx::parseInteger(trimmed);
  if (!value || *value < 1 || *value > std::numeric_limits<int>::max()) return false;
  minutes = int(*value);
  return true;
}

// The new-lesson dialog and the lesson editor: the same fields, worded for each.
class LessonDialog : public FormDialog {
 public:
  LessonDialog(QWidget* parent, bool editing)
      : FormDialog(parent, editing ? QStringLiteral("editLessonDialog") : QStringLiteral("createLessonDialog"),
                   editing ? QStringLiteral("تعديل الدرس") : QStringLiteral("إضافة درس جديد"),
                   editing ? QStringLiteral("حفظ التعديلات") : QStringLiteral("حفظ الدرس"), AppIcon::Save, false) {
    title = addLine(editing ? QStringLiteral("عنوان الدرس *") : QStringLiteral("عنوان الدرس"),
                    QStringLiteral("lessonTitleField"), editing ? QString() : QStringLiteral("مثال: مقدمة الوحدة الأولى"));
    titleError = addErrorLine(QStringLiteral("lessonTitleError"));
    description = addArea(editing ? QStringLiteral("وصف الدرس") : QStringLiteral("وصف الدرس (اختياري)"),
                          QStringLiteral("lessonDescriptionField"), 3);
    duration = addLine(editing ? QStringLiteral("المدة بالدقائق") : QStringLiteral("مدة الدرس بالدقائق (اختياري)"),
                       QStringLiteral("lessonDurationField"),
                       editing ? QStringLiteral("اتركه فارغًا إذا لم تحدد مدة") : QString());
    duration->setInputMethodHints(Qt::ImhDigitsOnly);
    duration->setLayoutDirection(Qt::LeftToRight);
    duration->addAction(appIcon(AppIcon::Clock, P::grey), QLineEdit::LeadingPosition);
    durationError = addErrorLine(QStringLiteral("lessonDurationError"));
    preview = addFlag(editing ? QStringLiteral("درس تجريبي") : QStringLiteral("درس تجريبي للمعاينة"),
                      editing ? QStringLiteral("تحديد ما إذا كان الدرس تجريبيًا") : QString(),
                      QStringLiteral("lessonPreviewBox"));
    published = addFlag(editing ? QStringLiteral("نشر الدرس") : QStringLiteral("نشر الدرس للطلاب"),
                        editing ? QStringLiteral("تحديد حالة نشر الدرس")
                                : QStringLiteral("اتركه غير محدد إذا أردت مراجعته قبل النشر."),
                        QStringLiteral("lessonPublishedBox"));
    title->setFocus();
  }

  QCheckBox* addFlag(const QString& text, const QString& line, const QString& name) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(name);
    column()->addWidget(box);
    if (!line.isEmpty()) column()->addWidget(P::label(this, line, name + QStringLiteral("Line"), 12, false, P::grey));
    addInput(box);
    return box;
  }

  QLineEdit* title;
  QLabel* titleError;
  QPlainTextEdit* description;
  QLineEdit* duration;
  QLabel* durationError;
  QCheckBox* preview;
  QCheckBox* published;
};

}  // namespace

// ---- the page ------------------------------------------------------------------------------------

TeacherCoursePage::TeacherCoursePage(AppServices& services, std::shared_ptr<TeacherRepository> repository,
                                     QString courseId, QString courseTitle, QWidget* parent)
    : QWidget(parent), courseId_(std::move(courseId)), courseTitle_(std::move(courseTitle)) {
  setObjectName(QStringLiteral("TeacherCoursePage"));
  enrollmentparts::wrapInGate(this, new TeacherCoursePageState(services, std::move(repository), courseId_, courseTitle_));
}

struct TeacherCoursePageState::ModulePanel {
  QString id;
  QPointer<QWidget> lessonsHost;
  QPointer<QVBoxLayout> lessonsColumn;
  quint64 generation = 0;
  bool loading = true;
  std::optional<QString> error;
  JsonList lessons;
};

TeacherCoursePageState::TeacherCoursePageState(AppServices& services, std::shared_ptr<TeacherRepository> repository,
                                               QString courseId, QString courseTitle, QWidget* parent)
    : QWidget(parent),
      services_(services),
      repository(std::move(repository)),
      courseId(std::move(courseId)),
      courseTitle(std::move(courseTitle)) {
  QToolButton* bank = appBarButton(this, AppIcon::Quiz, QStringLiteral("بنك الأسئلة"), QStringLiteral("questionBankButton"));
  QToolButton* exams = appBarButton(this, AppIcon::Assignment, QStringLiteral("الاختبارات"), QStringLiteral("examsButton"));
  QToolButton* refresh = appBarButton(this, AppIcon::Refresh, QStringLiteral("تحديث"), QStringLiteral("refreshButton"));
  connect(bank, &QToolButton::clicked, this, [this] { openQuestionBank(); });
  connect(exams, &QToolButton::clicked, this, [this] { openExams(); });
  connect(refresh, &QToolButton::clicked, this, [this] { startLoadModules(); });
  AppBar* bar = makeAppBar(this, this->courseTitle, true, {bank, exams, refresh});
  P::addPullToRefresh(this, [this] { startLoadModules(); });
  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("TeacherCoursePageState"), bar);

  auto* content = new QWidget;
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* column = nullptr;
  QScrollArea* list = P::scrollList(content, QStringLiteral("modulesList"), column);
  contentLayout->addWidget(list);
  QPushButton* add = P::iconButton(content, QStringLiteral("إضافة وحدة جديدة"), AppIcon::Folder,
                                   QStringLiteral("addModuleButton"));
  connect(add, &QPushButton::clicked, this, [this] { tx::detach(showCreateModuleDialog(), "create module"); });
  column->addWidget(add);
  emptyModules = P::emptyView(content, AppIcon::Folder, QStringLiteral("لا توجد وحدات لهذا المقرر حاليًا."),
                              QStringLiteral("اضغط على «إضافة وحدة جديدة» للبدء."), QStringLiteral("modulesEmpty"));
  column->addWidget(emptyModules);
  moduleColumn = new QVBoxLayout;
  moduleColumn->setSpacing(12);
  column->addLayout(moduleColumn);
  column->addStretch();
  body = new PageBody(content, this);
  host->addWidget(body);
  startLoadModules();
}

TeacherCoursePageState::~TeacherCoursePageState() = default;

void TeacherCoursePageState::startLoadModules() { tx::detach(loadModules(), "load modules"); }

QCoro::Task<> TeacherCoursePageState::loadModules() {
  auto guard = alive.guard();
  const quint64 generation = moduleGeneration.next();
  isLoading = true;
  error.reset();
  renderBody();
  const auto repo = repository;
  try {
    JsonList rows = co_await repo->getModules(courseId);
    if (!guard || !moduleGeneration.isCurrent(generation)) co_return;
    modules = std::move(rows);
    isLoading = false;
    buildModules();
  } catch (const std::exception& e) {
    if (!guard || !moduleGeneration.isCurrent(generation)) co_return;
    isLoading = false;
    error = AppErrorMessage::safeMessage(e);
  }
  ++moduleLoads_;
  renderBody();
}

void TeacherCoursePageState::renderBody() {
  if (isLoading) {
    body->showLoading();
  } else if (error) {
    body->showError(QStringLiteral("تعذر تحميل الوحدات."), *error, [this] { startLoadModules(); }, AppIcon::Refresh);
  } else {
    emptyModules->setVisible(modules.isEmpty());
    body->showContent();
  }
}

void TeacherCoursePageState::buildModules() {
  panels.clear();
  P::clear(moduleColumn);
  for (const Json& module : modules) {
    auto panel = std::make_shared<ModulePanel>();
    panel->id = textOf(module, "id");
    auto* card = P::card(nullptr, QStringLiteral("moduleCard"));
    card->setProperty("moduleId", panel->id);
    auto* cardLayout = new QVBoxLayout(card);
    auto* header = new TapCard(card, QStringLiteral("moduleHeader"));
    header->setStyleSheet(QStringLiteral("TapCard { border: none; background: transparent; }"));
    auto* row = new QHBoxLayout(header);
    row->addWidget(P::icon(header, QStringLiteral("folder"), AppIcon::Folder, P::blue, 24));
    auto* texts = new QVBoxLayout;
    texts->addWidget(startAligned(P::label(header, titleOr(module, QStringLiteral("وحدة")), QStringLiteral("moduleTitle"), 16, true)));
    const QString description = textOf(module, "description");
    if (!description.isEmpty()) {
      QLabel* line = startAligned(P::label(header, description, QStringLiteral("moduleDescription"), 0, false, P::grey));
      P::limitLines(line, 1);
      texts->addWidget(line);
    }
    row->addLayout(texts, 1);
    cardLayout->addWidget(header);
    auto* inside = new QWidget(card);
    inside->setObjectName(QStringLiteral("modulePanel"));
    auto* insideLayout = new QVBoxLayout(inside);
    insideLayout->setContentsMargins(0, 0, 0, 0);
    if (panel->id.isEmpty()) {
      insideLayout->addWidget(P::label(inside, QStringLiteral("معرف الوحدة غير صحيح."), QStringLiteral("moduleIdInvalid"), 0,
                                       false, P::red));
      panel->loading = false;
    } else {
      QPushButton* addLesson =
          P::iconButton(inside, QStringLiteral("إضافة درس جديد"), AppIcon::Add, QStringLiteral("addLessonButton"), false);
      const QString moduleId = panel->id;
      connect(addLesson, &QPushButton::clicked, this,
              [this, moduleId] { tx::detach(showCreateLessonDialog(moduleId), "create lesson"); });
      insideLayout->addWidget(addLesson);
      auto* lessonsHost = new QWidget(inside);
      lessonsHost->setObjectName(QStringLiteral("lessonsHost"));
      auto* lessonsColumn = new QVBoxLayout(lessonsHost);
      lessonsColumn->setContentsMargins(0, 0, 0, 0);
      insideLayout->addWidget(lessonsHost);
      panel->lessonsHost = lessonsHost;
      panel->lessonsColumn = lessonsColumn;
    }
    cardLayout->addWidget(inside);
    P::makeFoldable(header, row, inside, openModules, panel->id);
    moduleColumn->addWidget(card);
    panels << panel;
  }
  rebuild();
}

void TeacherCoursePageState::rebuild() {
  for (const auto& panel : panels) {
    if (panel->id.isEmpty()) continue;
    const quint64 generation = ++panel->generation;
    panel->loading = true;
    renderLessons(panel.get());
    tx::detach(loadLessons(panel, generation, panel->id), "load lessons");
  }
}

QCoro::Task<> TeacherCoursePageState::loadLessons(std::weak_ptr<ModulePanel> weak, quint64 generation, QString moduleId) {
  auto guard = alive.guard();
  const auto repo = repository;
  std::optional<QString> failure;
  JsonList rows;
  try {
    rows = co_await repo->getLessons(moduleId);
  } catch (const std::exception& e) {
    failure = tx::describe(e).text;
  }
  if (!guard) co_return;
  const std::shared_ptr<ModulePanel> panel = weak.lock();
  // Only the query of the latest build speaks for the panel.
  if (!panel || panel->generation != generation) co_return;
  ++lessonAnswers_;
  panel->loading = false;
  panel->error = failure;
  panel->lessons = failure ? JsonList{} : std::move(rows);
  renderLessons(panel.get());
}

void TeacherCoursePageState::renderLessons(ModulePanel* panel) {
  if (!panel->lessonsColumn) return;
  QWidget* host = panel->lessonsHost;
  P::clear(panel->lessonsColumn);
  if (panel->loading) {
    panel->lessonsColumn->addWidget(P::spinner(host));
  } else if (panel->error) {
    panel->lessonsColumn->addWidget(
        P::label(host, QStringLiteral("تعذر تحميل الدروس: ") + *panel->error, QStringLiteral("lessonsError"), 0, false, P::red));
  } else if (panel->lessons.isEmpty()) {
    panel->lessonsColumn->addWidget(
        P::label(host, QStringLiteral("لا توجد دروس في هذه الوحدة حاليًا."), QStringLiteral("lessonsEmpty"), 0, false, P::grey));
  } else {
    for (const Json& lesson : panel->lessons) panel->lessonsColumn->addWidget(buildLesson(host, lesson));
  }
}

QWidget* TeacherCoursePageState::buildLesson(QWidget* parent, const Json& lesson) {
  const QString id = textOf(lesson, "id");
  const QString title = titleOr(lesson, QStringLiteral("درس"));
  const bool published = isTrue(lesson, "is_published");
  auto* entry = new QFrame(parent);
  entry->setObjectName(QStringLiteral("lessonEntry"));
  entry->setProperty("lessonId", id);
  entry->setStyleSheet(QStringLiteral("QFrame#lessonEntry { border-top: 1px solid #E6E9F0; }"));
  auto* row = new QHBoxLayout(entry);
  row->setSpacing(12);
  row->addWidget(P::icon(entry, QStringLiteral("lesson"), AppIcon::Book, P::deepPurple, 22));
  auto* texts = new QVBoxLayout;
  QLabel* titleLabel = startAligned(P::label(entry, title, QStringLiteral("lessonTitle"), 0, true));
  texts->addWidget(titleLabel);
  auto* facts = new QHBoxLayout;
  facts->setSpacing(12);
  if (tx::has(lesson, "duration_minutes")) {
    QLabel* minutes = P::label(entry, textOf(lesson, "duration_minutes") + QStringLiteral(" دقيقة"),
                               QStringLiteral("lessonDuration"), 12, false, P::grey);
    minutes->setWordWrap(false);
    facts->addWidget(minutes);
  }
  facts->addWidget(P::icon(entry, published ? QStringLiteral("public") : QStringLiteral("lock"),
                           published ? AppIcon::Explore : AppIcon::Lock, published ? P::green : P::grey, 14));
  QLabel* state = P::label(entry, published ? QStringLiteral("منشور") : QStringLiteral("غير منشور"),
                           QStringLiteral("lessonPublishState"), 12, false, published ? P::green : P::grey);
  state->setWordWrap(false);
  facts->addWidget(state);
  if (isTrue(lesson, "is_preview")) facts->addWidget(P::chip(entry, QStringLiteral("درس تجريبي"), P::orange, QStringLiteral("previewChip")));
  facts->addStretch();
  texts->addLayout(facts);
  row->addLayout(texts, 1);

  QPushButton* materials = P::iconButton(entry, QStringLiteral("المواد"), AppIcon::File, QStringLiteral("materialsButton"), false);
  materials->setEnabled(!id.isEmpty());
  connect(materials, &QPushButton::clicked, this, [this, id, title] { tx::detach(openLesson(id, title), "open lesson"); });
  row->addWidget(materials);

  auto* manage = new QToolButton(entry);
  manage->setObjectName(QStringLiteral("lessonMenuButton"));
  manage->setToolTip(QStringLiteral("إدارة الدرس"));
  manage->setIcon(appIcon(AppIcon::MoreVert, palette().color(QPalette::WindowText)));
  manage->setAutoRaise(true);
  auto* menu = new QMenu(manage);
  menu->setObjectName(QStringLiteral("lessonMenu"));
  menu->setLayoutDirection(Qt::RightToLeft);
  QAction* edit = menu->addAction(appIcon(AppIcon::Edit, P::grey), QStringLiteral("تعديل الدرس"));
  edit->setObjectName(QStringLiteral("editLessonAction"));
  QAction* toggle = menu->addAction(appIcon(published ? AppIcon::Lock : AppIcon::Explore, P::grey),
                                    published ? QStringLiteral("إلغاء النشر") : QStringLiteral("نشر الدرس"));
  toggle->setObjectName(QStringLiteral("togglePublishAction"));
  menu->addSeparator();
  QAction* remove = menu->addAction(appIcon(AppIcon::Delete, P::red), QStringLiteral("حذف الدرس"));
  remove->setObjectName(QStringLiteral("deleteLessonAction"));
  const Json row_ = lesson;
  connect(edit, &QAction::triggered, this, [this, id, row_] {
    if (!id.isEmpty()) tx::detach(showEditLessonDialog(row_), "edit lesson");
  });
  connect(toggle, &QAction::triggered, this, [this, id, published] {
    if (!id.isEmpty()) tx::detach(toggleLessonPublished(id, !published), "publish lesson");
  });
  connect(remove, &QAction::triggered, this, [this, id, title] {
    if (!id.isEmpty()) tx::detach(confirmDeleteLesson(id, title), "delete lesson");
  });
  // popup(), not exec(): the menu never runs an event loop of its own.
  connect(manage, &QToolButton::clicked, menu, [manage, menu] { menu->popup(manage->mapToGlobal(QPoint(0, manage->height()))); });
  row->addWidget(manage);
  return entry;
}

// ---- dialogs and actions -------------------------------------------------------------------------

QCoro::Task<> TeacherCoursePageState::showCreateModuleDialog() {
  auto guard = alive.guard();
  auto* dialog = new FormDialog(this, QStringLiteral("createModuleDialog"), QStringLiteral("إضافة وحدة جديدة"),
                                QStringLiteral("حفظ الوحدة"), AppIcon::Save, false);
  QLineEdit* title = dialog->addLine(QStringLiteral("عنوان الوحدة"), QStringLiteral("moduleTitleField"),
                                     QStringLiteral("مثال: الوحدة الأولى"));
  QLabel* titleError = dialog->addErrorLine(QStringLiteral("moduleTitleError"));
  QPlainTextEdit* description =
      dialog->addArea(QStringLiteral("وصف الوحدة (اختياري)"), QStringLiteral("moduleDescriptionField"), 3);
  title->setFocus();
  const auto repo = repository;
  const QString course = courseId;
  QPointer<FormDialog> keep(dialog);
  connect(dialog, &FormDialog::saveRequested, dialog, [keep, title, titleError, description, repo, course] {
    const QString text = title->text().trimmed();
    titleError->setText(text.isEmpty() ? QStringLiteral("يرجى إدخال عنوان الوحدة.") : QString());
    titleError->setVisible(text.isEmpty());
    if (text.isEmpty()) return;
    const QString about = description->toPlainText().trimmed();
    tx::detach(saveWithin(keep, [repo, course, text, about] { return ignoreResult(repo->createModule(course, text, about)); },
                          kSaving, QStringLiteral("تعذر إنشاء الوحدة: ")),
               "save module");
  });
  const int answer = co_await tx::openDialog(dialog);
  if (!guard || answer != QDialog::Accepted) co_return;
  co_await loadModules();
  if (!guard) co_return;
  tx::SnackBar::show(this, QStringLiteral("تم إنشاء الوحدة بنجاح."));
}

QCoro::Task<> TeacherCoursePageState::showCreateLessonDialog(QString moduleId) {
  auto guard = alive.guard();
  auto* dialog = new LessonDialog(this, false);
  const auto repo = repository;
  QPointer<LessonDialog> keep(dialog);
  connect(dialog, &FormDialog::saveRequested, dialog, [keep, repo, moduleId] {
    LessonDialog* d = keep;
    const QString title = d->title->text().trimmed();
    std::optional<int> minutes;
    const bool minutesOk = readMinutes(d->duration->text(), minutes);
    d->titleError->setText(title.isEmpty() ? QStringLiteral("يرجى إدخال عنوان الدرس.") : QString());
    d->titleError->setVisible(title.isEmpty());
    d->durationError->setText(minutesOk ? QString() : QStringLiteral("أدخل مدة صحيحة أكبر من صفر."));
    d->durationError->setVisible(!minutesOk);
    if (title.isEmpty() || !minutesOk) return;
    const QString about = d->description->toPlainText().trimmed();
    const bool preview = d->preview->isChecked(), published = d->published->isChecked();
    tx::detach(saveWithin(QPointer<FormDialog>(d),
                          [repo, moduleId, title, about, minutes, preview, published] {
                            return ignoreResult(repo->createLesson(moduleId, title, about, minutes, preview, published));
                          },
                          kSaving, QStringLiteral("تعذر إنشاء الدرس: ")),
               "save lesson");
  });
  const int answer = co_await tx::openDialog(dialog);
  if (!guard || answer != QDialog::Accepted) co_return;
  rebuild();
  tx::SnackBar::show(this, QStringLiteral("تم إنشاء الدرس بنجاح."));
}

QCoro::Task<> TeacherCoursePageState::showEditLessonDialog(Json lesson) {
  auto guard = alive.guard();
  const QString lessonId = textOf(lesson, "id");
  if (lessonId.isEmpty()) co_return;
  auto* dialog = new LessonDialog(this, true);
  dialog->title->setText(textOf(lesson, "title"));
  dialog->description->setPlainText(textOf(lesson, "description"));
  dialog->duration->setText(textOf(lesson, "duration_minutes"));
  dialog->preview->setChecked(isTrue(lesson, "is_preview"));
  dialog->published->setChecked(isTrue(lesson, "is_published"));
  const auto repo = repository;
  QPointer<LessonDialog> keep(dialog);
  connect(dialog, &FormDialog::saveRequested, dialog, [keep, repo, lessonId] {
    LessonDialog* d = keep;
    const QString title = d->title->text().trimmed();
    std::optional<int> minutes;
    if (title.isEmpty()) {
      d->tell(QStringLiteral("يرجى إدخال عنوان الدرس."));
      return;
    }
    if (!readMinutes(d->duration->text(), minutes)) {
      d->tell(QStringLiteral("أدخل مدة صحيحة أكبر من صفر، أو اترك الحقل فارغًا."));
      return;
    }
    const QString about = d->description->toPlainText().trimmed();
    const bool preview = d->preview->isChecked(), published = d->published->isChecked();
    tx::detach(saveWithin(QPointer<FormDialog>(d),
                          [repo, lessonId, title, about, minutes, preview, published] {
                            return repo->updateLesson(lessonId, title, about, minutes, preview, published);
                          },
                          kSaving, QStringLiteral("تعذر تعديل الدرس: ")),
               "update lesson");
  });
  const int answer = co_await tx::openDialog(dialog);
  if (!guard || answer != QDialog::Accepted) co_return;
  rebuild();
  tx::SnackBar::show(this, QStringLiteral("تم تعديل الدرس بنجاح."));
}

QCoro::Task<> TeacherCoursePageState::toggleLessonPublished(QString lessonId, bool published) {
  auto guard = alive.guard();
  const auto repo = repository;
  try {
    co_await repo->setLessonPublished(lessonId, published);
  } catch (const std::exception& e) {
    if (guard) tx::SnackBar::show(this, QStringLiteral("تعذر تغيير حالة النشر: ") + AppErrorMessage::safeMessage(e));
    co_return;
  }
  if (!guard) co_return;
  rebuild();
  tx::SnackBar::show(this, published ? QStringLiteral("تم نشر الدرس بنجاح.") : QStringLiteral("تم إلغاء نشر الدرس."));
}

QCoro::Task<> TeacherCoursePageState::confirmDeleteLesson(QString lessonId, QString title) {
  auto guard = alive.guard();
  const QString text = QStringLiteral("هل تريد حذف الدرس \"") + title + QStringLiteral("\"؟\n\nلا يمكن التراجع عن هذا الإجراء.");
  const bool yes = co_await confirm(this, QStringLiteral("deleteLessonDialog"), QStringLiteral("تأكيد حذف الدرس"), text,
                                    QStringLiteral("تأكيد الحذف"), true);
  if (!guard || !yes) co_return;
  const auto repo = repository;
  try {
    co_await repo->deleteLesson(lessonId);
  } catch (const std::exception& e) {
    if (guard) tx::SnackBar::show(this, QStringLiteral("تعذر حذف الدرس: ") + AppErrorMessage::safeMessage(e));
    co_return;
  }
  if (!guard) co_return;
  rebuild();
  tx::SnackBar::show(this, QStringLiteral("تم حذف الدرس بنجاح."));
}

QCoro::Task<> TeacherCoursePageState::openLesson(QString lessonId, QString title) {
  auto guard = alive.guard();
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator || lessonId.isEmpty()) co_return;
  co_await navigator->push(new TeacherLessonPage(services_, repository, lessonId, title));
  if (!guard) co_return;
  rebuild();
}

void TeacherCoursePageState::openExams() { pushPageUnawaited(this, new ExamListPage(services_, courseId, courseTitle)); }

void TeacherCoursePageState::openQuestionBank() {
  pushPageUnawaited(this, new QuestionBankPage(services_, courseId, courseTitle));
}
