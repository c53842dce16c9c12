/*
 * Builds the teacher's page of one course: a scrolling column of foldable module cards, each with
 * its own list of lessons, plus the dialogs and menu actions that change them. A load of the
 * modules fills the keyed cards first and then makes the panel inside each card query its lessons,
 * so data runs from page to card to panel to lesson entry. Widgets are built once by make methods
 * and written by fill methods, which find their parts by object name. Lesson actions go the other
 * way: from the entry up to its panel, which gives the row shown at that moment. Changes are sent
 * as detached or awaited writes whose spec names the reload to run, modules for a new module and
 * lessons for the rest.
 */
#include "app/features/teacher/presentation/teacher_course_page.h"
#include "platform/ui/plain_text.h"
#include "app/core/errors/app_error_message.h"

#include "app/core/data/course_rows.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/write_action.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "app/features/teacher/presentation/teacher_course_pages.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"

#include <algorithm>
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
using CardParts::startAligned;

namespace {

// Busy text shared by the module and lesson forms; the publish and delete writes set none.
const QString kCourseSaving = QStringLiteral("جارٍ الحفظ...");

// The icon colour is read from the parent's palette once, at creation, so the parent needs its
// final palette before this call.
QToolButton* courseBarButton(QWidget* parent, AppIcon icon, const QString& tip, const QString& name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(appIcon(icon, parent->palette().color(QPalette::WindowText)));
  button->setToolTip(tx::plainToolTip(tip));
  button->setAutoRaise(true);
  return button;
}

// Whole minutes from the duration field: none for an empty field; false when it is not a whole
// number of at least 1.
bool readMinutes(const QString& text, std::optional<int>& minutes) {
  // Cleared before any test, so a refused text never leaves an older number behind. " 45 " gives
  // true and 45, a blank text gives true and no value, "0" gives false and no value.
  minutes.reset();
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return true;
  // Parsed in 64 bits so the range can be tested before narrowing to int: 3000000000 fits qint64
  // but exceeds the int maximum of 2147483647, and is refused instead of being cut to a wrong
  // number.
  const std::optional<qint64> value = tx::parseInteger(trimmed);
  if (!value || *value < 1 || *value > std::numeric_limits<int>::max()) return false;
  minutes = int(*value);
  return true;
}

// The new-lesson dialog and the lesson editor: the same fields, worded for each.
class LessonDialog : public FormDialog {
 public:
  // The flag picks the dialog's name and wording; the field object names are the same in both
  // forms, so code that looks a field up by name works for either.
  LessonDialog(QWidget* parent, bool editing)
      : FormDialog(parent, editing ? QStringLiteral("editLessonDialog") : QStringLiteral("createLessonDialog"),
                   editing ? QStringLiteral("تعديل الدرس") : QStringLiteral("إضافة درس جديد"),
                   editing ? QStringLiteral("حفظ التعديلات") : QStringLiteral("حفظ الدرس"), AppIcon::Save, false),
        editing_(editing) {
    title =
        addLine(editing ? QStringLiteral("عنوان الدرس *") : QStringLiteral("عنوان الدرس"),
                QStringLiteral("lessonTitleField"), editing ? QString() : QStringLiteral("مثال: مقدمة الوحدة الأولى"));
    titleError = addErrorLine(QStringLiteral("lessonTitleError"));
    description = addArea(editing ? QStringLiteral("وصف الدرس") : QStringLiteral("وصف الدرس (اختياري)"),
                          QStringLiteral("lessonDescriptionField"), 3);
    duration = addLine(editing ? QStringLiteral("المدة بالدقائق") : QStringLiteral("مدة الدرس بالدقائق (اختياري)"),
                       QStringLiteral("lessonDurationField"),
                       editing ? QStringLiteral("اتركه فارغًا إذا لم تحدد مدة") : QString());
    // The digits hint steers an input method and is no check by itself, so the text still goes
    // through readMinutes().
    P::numberField(duration, Qt::ImhDigitsOnly);
    duration->addAction(appIcon(AppIcon::Clock, P::grey), QLineEdit::LeadingPosition);
    durationError = addErrorLine(QStringLiteral("lessonDurationError"));
    preview = addFlag(editing ? QStringLiteral("درس تجريبي") : QStringLiteral("درس تجريبي للمعاينة"),
                      editing ? QStringLiteral("تحديد ما إذا كان الدرس تجريبيًا") : QString(),
                      QStringLiteral("lessonPreviewBox"));
    published = addFlag(
        editing ? QStringLiteral("نشر الدرس") : QStringLiteral("نشر الدرس للطلاب"),
        editing ? QStringLiteral("تحديد حالة نشر الدرس") : QStringLiteral("اتركه غير محدد إذا أردت مراجعته قبل النشر."),
        QStringLiteral("lessonPublishedBox"));
    // The wording differs, but the rule does not: both forms accept an empty duration, because
    // readMinutes() answers true for it.
    durationMessage = editing ? QStringLiteral("أدخل مدة صحيحة أكبر من صفر، أو اترك الحقل فارغًا.")
                              : QStringLiteral("أدخل مدة صحيحة أكبر من صفر.");
    // Returns the messages whose fields are still wrong, using the same tests as checked(). Change
    // the two together, or a message could go while its field is still refused, or stay once it is
    // accepted.
    clearMessagesWhenRight({titleError, durationError}, [this] {
      std::optional<int> minutes;
      QList<QLabel*> wrong;
      if (title->text().trimmed().isEmpty()) wrong << titleError;
      if (!readMinutes(duration->text(), minutes)) wrong << durationError;
      return wrong;
    });
    title->setFocus();
  }

  // Checks the title and the duration: each message stands under its field (the editor words the
  // duration's its own way, and says one at a time), the first field in the wrong takes the
  // keyboard, and a message goes once its field is right. True when both are right.
  bool checked(QString& checkedTitle, std::optional<int>& minutes) {
    // Both outputs are written whatever the verdict, so callers use them only after a true result.
    // Even then minutes may hold no value, which means the lesson has no set duration.
    checkedTitle = title->text().trimmed();
    const bool minutesOk = readMinutes(duration->text(), minutes);
    titleError->setText(checkedTitle.isEmpty() ? QStringLiteral("يرجى إدخال عنوان الدرس.") : QString());
    titleError->setVisible(checkedTitle.isEmpty());
    // The editor says one thing at a time: the title's message replaces the duration's.
    const bool sayMinutes = !minutesOk && !(editing_ && checkedTitle.isEmpty());
    durationError->setText(sayMinutes ? durationMessage : QString());
    durationError->setVisible(sayMinutes);
    if (checkedTitle.isEmpty()) focusField(title);
    else if (!minutesOk) focusField(duration);
    return !checkedTitle.isEmpty() && minutesOk;
  }

  // The lesson as typed, once its title and duration are checked.
  LessonFields fields(const QString& checkedTitle, std::optional<int> minutes) const {
    // Takes the title and minutes that checked() produced instead of reading those fields again,
    // so what is sent is what was checked. The description has no check and may be empty after
    // trimming.
    return LessonFields{.title = checkedTitle,
                        .description = description->toPlainText().trimmed(),
                        .durationMinutes = minutes,
                        .isPreview = preview->isChecked(),
                        .isPublished = published->isChecked()};
  }

  // The explaining line is named after its box, as in "lessonPublishedBoxLine", and is left out
  // when its text is empty, as for the preview box of the new-lesson form.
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
  QString durationMessage;
  // Kept for checked(), which runs long after construction and words its messages by form.
  bool editing_;
  QCheckBox* preview;
  QCheckBox* published;
};

// The parameters are taken by value on purpose: the coroutine's frame then holds its own share of
// the repository and its own id while suspended, and needs nothing from the widget that started
// it. References here could dangle after the first suspension.
QCoro::Task<HeldRows<ModuleRow>> readModules(std::shared_ptr<TeacherRepository> repository, QString courseId) {
  co_return co_await repository->getModules(courseId);
}

// Asks for the lessons of one module, with the same by-value ownership as readModules().
QCoro::Task<HeldRows<LessonRow>> readLessons(std::shared_ptr<TeacherRepository> repository, QString moduleId) {
  co_return co_await repository->getLessons(moduleId);
}

}  // namespace

// ---- the page ------------------------------------------------------------------------------------

TeacherCoursePage::TeacherCoursePage(AppServices& services, std::shared_ptr<TeacherRepository> repository,
                                     QString courseId, QString courseTitle, QWidget* parent)
    : TeacherRowPage(
          services, QStringLiteral("TeacherCoursePage"), courseId, courseTitle,
          [&](QWidget* in) {
            // The factory borrows the constructor's parameters by reference and moves the
            // repository out of them, so it must run once, and before this constructor returns.
            return new TeacherCoursePageState(services, std::move(repository), courseId, courseTitle, in);
          },
          parent) {}

// The inside of a module card: the new-lesson button and the lessons its latest query answered.
// It reads them through its own load, so a newer query of one panel drops only that panel's older
// one.
class TeacherCoursePageState::ModulePanel : public QWidget {
 public:
  ModulePanel(TeacherCoursePageState* page, QString moduleId, QWidget* parent)
      : QWidget(parent), page_(page), moduleId_(std::move(moduleId)) {
    // This name is how reloadLessons() and the page's lessonOf() find the panel before casting to
    // it. No other widget inside a module card may carry it, since the cast is unchecked.
    setObjectName(QStringLiteral("moduleLessons"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QPushButton* addLesson =
        P::iconButton(this, QStringLiteral("إضافة درس جديد"), AppIcon::Add, QStringLiteral("addLessonButton"), false);
    // The handler captures the page and a copy of the module id, not the panel, so the dialog's
    // coroutine does not depend on this panel staying alive.
    connect(addLesson, &QPushButton::clicked, page,
            [page, id = moduleId_] { tx::detach(page->showCreateLessonDialog(id), "create lesson"); });
    column->addWidget(addLesson);
    auto* host = new QWidget(this);
    host->setObjectName(QStringLiteral("lessonsHost"));
    auto* lessonsColumn = new QVBoxLayout(host);
    lessonsColumn->setContentsMargins(0, 0, 0, 0);
    spinner_ = P::spinner(host);
    lessonsColumn->addWidget(spinner_);
    error_ = P::label(host, {}, QStringLiteral("lessonsError"), 0, false, P::red);
    lessonsColumn->addWidget(error_);
    empty_ = P::label(host, QStringLiteral("لا توجد دروس في هذه الوحدة حاليًا."), QStringLiteral("lessonsEmpty"), 0,
                      false, P::grey);
    lessonsColumn->addWidget(empty_);
    // Entries are made blank and then filled from a row, so an entry can take a newer version of
    // its lesson without being rebuilt.
    lessons_ = new KeyedColumn(
        HeldCards<LessonRow>::make([page](QWidget* parent) { return page->makeLesson(parent); }),
        HeldCards<LessonRow>::fill([page](QWidget* entry, const LessonRow& lesson) { page->fillLesson(entry, lesson); }),
        host);
    // The lessons stand as close as the style lays a column.
    lessons_->setSpacing(-1);
    lessonsColumn->addWidget(lessons_);
    column->addWidget(host);
    // Created after the widgets above because its callback, render(), touches them.
    load_ = new PageLoad(this, [this] { render(); });
  }

  void reload() {
    // Each outcome resets what the other one sets: an answer clears the error text, a failure
    // empties the rows. So after a finished load there are never both an error and lessons to
    // show.
    load_->start<HeldRows<LessonRow>>(
        readLessons(page_->repository, moduleId_),
        [this](HeldRows<LessonRow> rows) {
          error_->clear();
          rows_ = std::move(rows);
          // One counter on the page serves all panels and goes up for failures as well as for
          // answers.
          ++page_->lessonAnswers_;
        },
        [this](const std::exception& e) {
          // The fixed lead keeps this text non-empty even if the exception's own text is empty.
          // render() depends on that, as it takes a non-empty text to mean failure.
          error_->setText(QStringLiteral("تعذر تحميل الدروس: ") + AppErrorMessage::ownText(e));
          // Dropping the rows keeps old lessons from standing under the error and leaves no row
          // for an entry's actions to read.
          rows_ = {};
          ++page_->lessonAnswers_;
        });
  }

  // The lesson the entry shows now, out of the rows last shown.
  std::optional<Held<LessonRow>> lessonOf(const QWidget* entry) const { return shownRowOf(lessons_, entry, rows_); }

 private:
  void render() {
    const bool busy = load_->isBusy();
    // While a query is out, just the spinner changes: lessons, error or empty note from the
    // previous load stay in view until the new outcome replaces them, so a reload does not blank
    // the panel.
    spinner_->setVisible(busy);
    if (busy) return;
    const bool failed = !error_->text().isEmpty();
    error_->setVisible(failed);
    // The three outcomes exclude each other: a failure shows the red line, an answer with no rows
    // shows this note, and an answer with rows shows the list.
    empty_->setVisible(!failed && rows_.isEmpty());
    showHeldRows(lessons_, rows_);
    lessons_->setVisible(!rows_.isEmpty());
  }

  // Not owned: the panel sits inside a card of this page.
  TeacherCoursePageState* page_;
  QString moduleId_;
  PageLoad* load_;
  QWidget* spinner_;
  QLabel* error_;
  QLabel* empty_;
  KeyedColumn* lessons_;
  HeldRows<LessonRow> rows_;
};

TeacherCoursePageState::TeacherCoursePageState(AppServices& services, std::shared_ptr<TeacherRepository> repository,
                                               QString courseId, QString courseTitle, QWidget* parent)
    : QWidget(parent),
      services_(services),
      repository(std::move(repository)),
      courseId(std::move(courseId)),
      courseTitle(std::move(courseTitle)) {
  // The bar buttons are made before the frame because framePage() receives them as its actions.
  QToolButton* bank =
      courseBarButton(this, AppIcon::Quiz, QStringLiteral("بنك الأسئلة"), QStringLiteral("questionBankButton"));
  QToolButton* exams =
      courseBarButton(this, AppIcon::Assignment, QStringLiteral("الاختبارات"), QStringLiteral("examsButton"));
  connect(bank, &QToolButton::clicked, this, [this] { openQuestionBank(); });
  connect(exams, &QToolButton::clicked, this, [this] { openExams(); });
  // The member is named with this-> because the parameter of the same name was moved from in the
  // initialiser list and no longer holds a dependable title.
  const PageFrame frame = framePage(this, {.name = QStringLiteral("TeacherCoursePageState"),
                                           .title = this->courseTitle,
                                           .actions = {bank, exams},
                                           .reload = [this] { loadModules(); }});
  frame.refresh->setAutoRaise(true);
  QVBoxLayout* host = frame.host;

  body = new PageBody(host);
  const auto [list, column, content] = scrollColumn(body->contentParent(), QStringLiteral("modulesList"));
  body->setContent(list);
  QPushButton* add =
      P::iconButton(content, QStringLiteral("إضافة وحدة جديدة"), AppIcon::Folder, QStringLiteral("addModuleButton"));
  connect(add, &QPushButton::clicked, this, [this] { tx::detach(showCreateModuleDialog(), "create module"); });
  column->addWidget(add);
  emptyModules = P::emptyView(content, AppIcon::Folder, QStringLiteral("لا توجد وحدات لهذا المقرر حاليًا."),
                              QStringLiteral("اضغط على «إضافة وحدة جديدة» للبدء."), QStringLiteral("modulesEmpty"));
  column->addWidget(emptyModules);
  // Unlike a lesson entry, a card is made from its row: the panel inside needs the module id from
  // the start. Later changes to the row reach the card through fillModule().
  moduleCards = new KeyedColumn(
      makeViewed<ModuleRow>([this](const ModuleRow& module, QWidget* parent) { return makeModule(module, parent); }),
      fillViewed<ModuleRow>([this](QWidget* card, const ModuleRow& module) { fillModule(card, module); }), content);
  moduleCards->setObjectName(QStringLiteral("moduleCards"));
  column->addWidget(moduleCards);
  column->addStretch();
  // The order matters here: render() uses the body, the empty view and the cards, and
  // loadModules() uses this load, so the load comes after the widgets and the first query comes
  // last.
  moduleLoad = new PageLoad(this, [this] { render(); });
  loadModules();
}

TeacherCoursePageState::~TeacherCoursePageState() = default;

int TeacherCoursePageState::moduleLoads() const { return moduleLoad->finishedCount(); }

void TeacherCoursePageState::loadModules() {
  loadInto<HeldRows<ModuleRow>>(moduleLoad, readModules(repository, courseId), error, [this](HeldRows<ModuleRow> rows) {
    modules = std::move(rows);
    // The cards must be updated before the lessons are reloaded, since reloadLessons() walks the
    // keys of moduleCards. In the reverse order a module just added would have no panel to load
    // yet.
    showHeldRows(moduleCards, modules);
    // A new module list reads every lesson list again.
    reloadLessons();
  });
}

void TeacherCoursePageState::render() {
  // A true result means the load or error state has taken over the body, so the code below runs
  // just for an answered query. The retry callback starts the same load as the frame's reload.
  if (showLoadOrError(
          body, *moduleLoad, error, QStringLiteral("تعذر تحميل الوحدات."), [this] { loadModules(); }, AppIcon::Refresh))
    return;
  emptyModules->setVisible(modules.isEmpty());
  moduleCards->setVisible(!modules.isEmpty());
  body->showContent();
}

QWidget* TeacherCoursePageState::makeModule(const ModuleRow& module, QWidget* parent) {
  // Read once, because the panel keeps this id for its whole life. fillModule() later rewrites
  // texts and the moduleId property but never the panel's id.
  const QString id = module.id();
  auto* card = new FoldCard(parent, QStringLiteral("moduleCard"), QStringLiteral("moduleHeader"),
                            P::icon(nullptr, QStringLiteral("folder"), AppIcon::Folder, P::blue, 24),
                            QStringLiteral("moduleTitle"), QStringLiteral("modulePanel"), openModules, id);
  auto* description = new LabelSlot(card, [](QWidget* slot) {
    QLabel* line = startAligned(P::label(slot, {}, QStringLiteral("moduleDescription"), 0, false, P::grey));
    P::limitLines(line, 1);
    return line;
  });
  description->setObjectName(QStringLiteral("moduleDescriptionSlot"));
  card->texts()->addWidget(description);
  // Without an id there is nothing to query and nowhere to add a lesson, so the card gets a
  // message in place of the panel. reloadLessons() then finds no panel in this card and passes
  // over it.
  if (id.isEmpty())
    card->bodyColumn()->addWidget(P::label(card->body(), QStringLiteral("معرف الوحدة غير صحيح."),
                                           QStringLiteral("moduleIdInvalid"), 0, false, P::red));
  else card->bodyColumn()->addWidget(new ModulePanel(this, id, card->body()));
  return card;
}

void TeacherCoursePageState::fillModule(QWidget* card, const ModuleRow& row) {
  // Holds because makeModule() is the maker of all cards in this column and returns a FoldCard.
  auto* fold = static_cast<FoldCard*>(card);
  fold->setProperty("moduleId", row.id());
  fold->title()->setText(row.titleOr(QStringLiteral("وحدة")));
  // The result is used without a null test, so this name must stay the same as the one set in
  // makeModule().
  fold->findChild<LabelSlot*>(QStringLiteral("moduleDescriptionSlot"))->setText(row.description());
}

void TeacherCoursePageState::reloadLessons() {
  // Starts one query for each card that has a panel, whether folded or not: with four cards, one
  // of them without a module id, three queries go out. A change to a single lesson also reloads
  // all the lists.
  for (const QString& key : moduleCards->keys())
    // Named, not cast: the panel has no meta-object of its own.
    if (auto* panel = moduleCards->cardOf(key)->findChild<QWidget*>(QStringLiteral("moduleLessons")))
      static_cast<ModulePanel*>(panel)->reload();
}

QWidget* TeacherCoursePageState::makeLesson(QWidget* parent) {
  // Builds the entry without any row. The object names given below are the contract with
  // fillLesson(), which looks the parts up by them and does not test for null.
  auto* entry = new QFrame(parent);
  entry->setObjectName(QStringLiteral("lessonEntry"));
  // The selector names this one frame because QLabel is a QFrame too: a plain QFrame rule would
  // draw the line above the labels inside as well.
  entry->setStyleSheet(QStringLiteral("QFrame#lessonEntry { border-top: 1px solid #E6E9F0; }"));
  auto* row = new QHBoxLayout(entry);
  row->setSpacing(12);
  row->addWidget(P::icon(entry, QStringLiteral("lesson"), AppIcon::Book, P::deepPurple, 22));
  auto* texts = new QVBoxLayout;
  texts->addWidget(startAligned(P::label(entry, {}, QStringLiteral("lessonTitle"), 0, true)));
  auto* facts = new QHBoxLayout;
  facts->setSpacing(12);
  auto* duration = new LabelSlot(entry, [](QWidget* slot) {
    QLabel* minutes = P::label(slot, {}, QStringLiteral("lessonDuration"), 12, false, P::grey);
    minutes->setWordWrap(false);
    return minutes;
  });
  duration->setObjectName(QStringLiteral("lessonDurationSlot"));
  facts->addWidget(duration);
  facts->addWidget(
      P::icon(entry, QStringLiteral("lock"), AppIcon::Lock, P::grey, 14, QStringLiteral("lessonPublishIcon")));
  QLabel* state = P::label(entry, {}, QStringLiteral("lessonPublishState"), 12, false, P::grey);
  state->setWordWrap(false);
  facts->addWidget(state);
  auto* preview =
      new LabelSlot(entry, [](QWidget* slot) { return P::chip(slot, {}, P::orange, QStringLiteral("previewChip")); });
  preview->setObjectName(QStringLiteral("previewChipSlot"));
  facts->addWidget(preview);
  facts->addStretch();
  texts->addLayout(facts);
  // The stretch of 1 gives spare width to the texts, so the two buttons keep their own size at the
  // end of the row.
  row->addLayout(texts, 1);

  QPushButton* materials =
      P::iconButton(entry, QStringLiteral("المواد"), AppIcon::File, QStringLiteral("materialsButton"), false);
  row->addWidget(materials);
  auto* manage = new QToolButton(entry);
  manage->setObjectName(QStringLiteral("lessonMenuButton"));
  manage->setToolTip(QStringLiteral("إدارة الدرس"));
  manage->setIcon(appIcon(AppIcon::MoreVert, palette().color(QPalette::WindowText)));
  manage->setAutoRaise(true);
  // The menu belongs to its button and so goes away with the entry. It also puts the actions below
  // the entry in the object tree, where fillLesson() finds the toggle action.
  auto* menu = new QMenu(manage);
  menu->setObjectName(QStringLiteral("lessonMenu"));
  QAction* edit = menu->addAction(appIcon(AppIcon::Edit, P::grey), QStringLiteral("تعديل الدرس"));
  edit->setObjectName(QStringLiteral("editLessonAction"));
  // Made without text or icon, as both depend on the lesson's state and are set by fillLesson().
  QAction* toggle = menu->addAction(QString());
  toggle->setObjectName(QStringLiteral("togglePublishAction"));
  menu->addSeparator();
  QAction* remove = menu->addAction(appIcon(AppIcon::Delete, P::red), QStringLiteral("حذف الدرس"));
  remove->setObjectName(QStringLiteral("deleteLessonAction"));
  // Every action reads the row the entry shows now (an entry gone reads as an empty row).
  const auto rowOf = [this, entry] { return lessonOf(entry).value_or(Held<LessonRow>()); };
  // No id test is needed here, since openLesson() returns at once for an empty id.
  connect(materials, &QPushButton::clicked, this, [this, rowOf] {
    const Held<LessonRow> lesson = rowOf();
    tx::detach(openLesson(lesson.id(), lesson.titleOr(QStringLiteral("درس"))), "open lesson");
  });
  connect(edit, &QAction::triggered, this, [this, rowOf] {
    const Held<LessonRow> lesson = rowOf();
    // The id test covers an entry that no longer has a row: an empty row would otherwise open an
    // editor for no lesson.
    if (!lesson.id().isEmpty()) tx::detach(showEditLessonDialog(lesson), "edit lesson");
  });
  connect(toggle, &QAction::triggered, this, [this, rowOf] {
    const Held<LessonRow> lesson = rowOf();
    // Sends the opposite of the state shown: a published row sends false, an unpublished one true.
    if (!lesson.id().isEmpty()) tx::detach(toggleLessonPublished(lesson.id(), !lesson.isPublished()), "publish lesson");
  });
  connect(remove, &QAction::triggered, this, [this, rowOf] {
    const Held<LessonRow> lesson = rowOf();
    if (!lesson.id().isEmpty())
      tx::detach(confirmDeleteLesson(lesson.id(), lesson.titleOr(QStringLiteral("درس"))), "delete lesson");
  });
  // popup(), not exec(): the menu never runs an event loop of its own.
  connect(manage, &QToolButton::clicked, menu,
          [manage, menu] { menu->popup(manage->mapToGlobal(QPoint(0, manage->height()))); });
  row->addWidget(manage);
  return entry;
}

std::optional<Held<LessonRow>> TeacherCoursePageState::lessonOf(QWidget* entry) const {
  // Climbs to the nearest panel and asks it, because the rows are held per panel and not by the
  // page. An entry that sits in no panel gives no row.
  for (QWidget* up = entry->parentWidget(); up; up = up->parentWidget())
    // Named, not cast: the panel has no meta-object of its own.
    if (up->objectName() == QLatin1String("moduleLessons")) return static_cast<ModulePanel*>(up)->lessonOf(entry);
  return std::nullopt;
}

void TeacherCoursePageState::fillLesson(QWidget* entry, const LessonRow& lesson) {
  const QString id = lesson.id();
  const bool published = lesson.isPublished();
  // lessonMenuButton() searches by this property, so it has to follow the row on each fill.
  entry->setProperty("lessonId", id);
  entry->findChild<QLabel*>(QStringLiteral("lessonTitle"))->setText(lesson.titleOr(QStringLiteral("درس")));
  // A lesson of 45 minutes reads "45 دقيقة". One without a duration sets an empty text, which also
  // removes the number of an earlier fill; the preview chip below works the same way.
  entry->findChild<LabelSlot*>(QStringLiteral("lessonDurationSlot"))
      ->setText(lesson.hasDurationMinutes() ? lesson.durationMinutes() + QStringLiteral(" دقيقة") : QString());
  auto* stateIcon = entry->findChild<QLabel*>(QStringLiteral("lessonPublishIcon"));
  // The property records which icon is shown as a readable name, since a pixmap cannot be compared
  // by name. It must change together with the pixmap.
  stateIcon->setProperty("icon", published ? QStringLiteral("public") : QStringLiteral("lock"));
  stateIcon->setPixmap(appIconPixmap(published ? AppIcon::Explore : AppIcon::Lock, 14, published ? P::green : P::grey));
  auto* state = entry->findChild<QLabel*>(QStringLiteral("lessonPublishState"));
  state->setText(published ? QStringLiteral("منشور") : QStringLiteral("غير منشور"));
  P::setColor(state, published ? P::green : P::grey);
  entry->findChild<LabelSlot*>(QStringLiteral("previewChipSlot"))
      ->setText(lesson.isPreview() ? QStringLiteral("درس تجريبي") : QString());
  entry->findChild<QPushButton*>(QStringLiteral("materialsButton"))->setEnabled(!id.isEmpty());
  auto* toggle = entry->findChild<QAction*>(QStringLiteral("togglePublishAction"));
  // The action shows what a tap will do, not the present state, so its icon is the reverse of the
  // state icon: a published lesson offers the lock.
  toggle->setIcon(appIcon(published ? AppIcon::Lock : AppIcon::Explore, P::grey));
  toggle->setText(published ? QStringLiteral("إلغاء النشر") : QStringLiteral("نشر الدرس"));
}

// ---- dialogs and actions -------------------------------------------------------------------------

QCoro::Task<> TeacherCoursePageState::showCreateModuleDialog() {
  auto* dialog = new FormDialog(this, QStringLiteral("createModuleDialog"), QStringLiteral("إضافة وحدة جديدة"),
                                QStringLiteral("حفظ الوحدة"), AppIcon::Save, false);
  QLineEdit* title = dialog->addLine(QStringLiteral("عنوان الوحدة"), QStringLiteral("moduleTitleField"),
                                     QStringLiteral("مثال: الوحدة الأولى"));
  QLabel* titleError = dialog->addErrorLine(QStringLiteral("moduleTitleError"));
  QPlainTextEdit* description =
      dialog->addArea(QStringLiteral("وصف الوحدة (اختياري)"), QStringLiteral("moduleDescriptionField"), 3);
  title->setFocus();
  // Copies for the save handler, so the write it starts holds its own share of the repository and
  // its own course id.
  const auto repo = repository;
  const QString course = courseId;
  QPointer<FormDialog> keep(dialog);
  // The dialog is the connection's context, so the handler ends with it. It runs on each save
  // request and sets or clears the title message anew before anything is sent.
  connect(dialog, &FormDialog::saveRequested, dialog, [this, keep, title, titleError, description, repo, course] {
    const QString text = title->text().trimmed();
    titleError->setText(text.isEmpty() ? QStringLiteral("يرجى إدخال عنوان الوحدة.") : QString());
    titleError->setVisible(text.isEmpty());
    if (text.isEmpty()) return;
    const QString about = description->toPlainText().trimmed();
    // The word comes once the new module shows.
    WriteSpec spec{.busyText = kCourseSaving,
                   .successText = QStringLiteral("تم إنشاء الوحدة بنجاح."),
                   .failureLead = QStringLiteral("تعذر إنشاء الوحدة: "),
                   .reload = [this] { loadModules(); },
                   .dialog = keep};
    // Passes moduleLoad along, unlike the lesson writes, because the success word waits for the
    // load that the spec's reload starts. The change captures the checked texts by value, so later
    // typing does not alter what is sent.
    tx::detach(runWriteShown(
                   this,
                   [repo, course, text, about] {
                     return keepAlive(repo, discardResult(repo->createModule(course, text, about)));
                   },
                   std::move(spec), moduleLoad),
               "save module");
  });
  // Opened after the handler is connected. The save runs as its own detached task, and this
  // coroutine awaits just the dialog.
  co_await tx::openDialog(dialog);
}

QCoro::Task<> TeacherCoursePageState::showCreateLessonDialog(QString moduleId) {
  auto* dialog = new LessonDialog(this, false);
  const auto repo = repository;
  QPointer<LessonDialog> keep(dialog);
  connect(dialog, &FormDialog::saveRequested, dialog, [this, keep, repo, moduleId] {
    // Used without a null test: the dialog is both sender and context of this connection, so it
    // exists while the handler runs.
    LessonDialog* d = keep;
    QString title;
    std::optional<int> minutes;
    if (!d->checked(title, minutes)) return;
    // A snapshot by value for the write, which no longer reads the dialog's fields once it has
    // started.
    const LessonFields lesson = d->fields(title, minutes);
    tx::detach(runWrite(
                   this,
                   [repo, moduleId, lesson] {
                     return keepAlive(repo, discardResult(repo->createLesson(moduleId, lesson)));
                   },
                   lessonSaved(d, QStringLiteral("تم إنشاء الدرس بنجاح."), QStringLiteral("تعذر إنشاء الدرس: "))),
               "save lesson");
  });
  co_await tx::openDialog(dialog);
}

QCoro::Task<> TeacherCoursePageState::showEditLessonDialog(Held<LessonRow> lesson) {
  // The row came in by value, so this id and the presets below stay the same even if the panel
  // replaces its rows in the meantime.
  const QString lessonId = lesson.id();
  if (lessonId.isEmpty()) co_return;
  auto* dialog = new LessonDialog(this, true);
  dialog->title->setText(lesson.title());
  dialog->description->setPlainText(lesson.description());
  dialog->duration->setText(lesson.durationMinutes());
  dialog->preview->setChecked(lesson.isPreview());
  dialog->published->setChecked(lesson.isPublished());
  const auto repo = repository;
  QPointer<LessonDialog> keep(dialog);
  connect(dialog, &FormDialog::saveRequested, dialog, [this, keep, repo, lessonId] {
    LessonDialog* d = keep;
    QString title;
    std::optional<int> minutes;
    if (!d->checked(title, minutes)) return;
    // All five fields are sent, changed or not, so the presets above matter: a field left unset
    // there would overwrite the stored value with a blank one.
    const LessonFields lesson = d->fields(title, minutes);
    tx::detach(runWrite(
                   this, [repo, lessonId, lesson] { return keepAlive(repo, repo->updateLesson(lessonId, lesson)); },
                   lessonSaved(d, QStringLiteral("تم تعديل الدرس بنجاح."), QStringLiteral("تعذر تعديل الدرس: "))),
               "update lesson");
  });
  co_await tx::openDialog(dialog);
}

// Shared by the create and edit dialogs, which differ just in their words. It reloads the lesson
// lists and not the modules, so the cards themselves are left as they are.
WriteSpec TeacherCoursePageState::lessonSaved(FormDialog* dialog, QString successText, QString failureLead) {
  return WriteSpec{.busyText = kCourseSaving,
                   .successText = std::move(successText),
                   .failureLead = std::move(failureLead),
                   .reload = [this] { reloadLessons(); },
                   .dialog = dialog};
}

// The second argument is the state wanted after the change, not the present one.
QCoro::Task<> TeacherCoursePageState::toggleLessonPublished(QString lessonId, bool published) {
  // Every tap sends its own change, even while an earlier one is out (so the menu button is no
  // control that refuses a second start): the button stays disabled until the last has ended.
  QPointer<QWidget> menu = lessonMenuButton(lessonId);
  WriteSpec spec{
      .successText = published ? QStringLiteral("تم نشر الدرس بنجاح.") : QStringLiteral("تم إلغاء نشر الدرس."),
      .failureLead = QStringLiteral("تعذر تغيير حالة النشر: "),
      .reload = [this] { reloadLessons(); },
      .running =
          [menu](bool running) {
            // The button can be destroyed while the write is out, for example when a reload
            // removes its entry. The guarded pointer is then null and there is nothing left to
            // count on.
            if (!menu) return;
            // The count lives on the button because each write has its own callback. Two quick
            // changes take it to 1 and 2, their ends to 1 and 0, and the button is enabled again
            // at 0. An unset property counts as 0, and the lower bound keeps it from going
            // negative.
            const int out = std::max(0, menu->property("publishesOut").toInt() + (running ? 1 : -1));
            menu->setProperty("publishesOut", out);
            menu->setEnabled(out == 0);
          }};
  std::function<QCoro::Task<>()> change = [repository = repository, lessonId, published] {
    return keepAlive(repository, repository->setLessonPublished(lessonId, published));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

QCoro::Task<> TeacherCoursePageState::confirmDeleteLesson(QString lessonId, QString title) {
  // The title is quoted in the question so the teacher sees which lesson is meant; the menu action
  // passes a general word when the lesson has none.
  ConfirmSpec question{
      .name = QStringLiteral("deleteLessonDialog"),
      .title = QStringLiteral("تأكيد حذف الدرس"),
      .text = QStringLiteral("هل تريد حذف الدرس \"") + title + QStringLiteral("\"؟\n\nلا يمكن التراجع عن هذا الإجراء."),
      .confirmText = QStringLiteral("تأكيد الحذف"),
      .destructive = true};
  // Here the menu button is given as the write's control, which toggleLessonPublished() avoids so
  // that its changes may overlap.
  WriteSpec spec{.control = lessonMenuButton(lessonId),
                 .successText = QStringLiteral("تم حذف الدرس بنجاح."),
                 .failureLead = QStringLiteral("تعذر حذف الدرس: "),
                 .reload = [this] { reloadLessons(); },
                 .confirm = std::move(question)};
  const auto repo = repository;
  // Nothing is sent at this line: the deletion is wrapped in a function and handed to runWrite()
  // together with the question.
  std::function<QCoro::Task<>()> change = [repo, lessonId] { return keepAlive(repo, repo->deleteLesson(lessonId)); };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// Searches the entries of all panels, since an id does not tell which module it belongs to. Gives
// null when no entry shows that lesson, so callers must accept a null button.
QWidget* TeacherCoursePageState::lessonMenuButton(const QString& lessonId) const {
  for (auto* entry : findChildren<QWidget*>(QStringLiteral("lessonEntry")))
    if (entry->property("lessonId").toString() == lessonId)
      return entry->findChild<QWidget*>(QStringLiteral("lessonMenuButton"));
  return nullptr;
}

QCoro::Task<> TeacherCoursePageState::openLesson(QString lessonId, QString title) {
  // The page may be destroyed while the pushed page is open. Members must not be touched after the
  // await until this pointer has been tested.
  QPointer<TeacherCoursePageState> self(this);
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator || lessonId.isEmpty()) co_return;
  co_await navigator->push(new TeacherLessonPage(services_, repository, lessonId, title, navigator));
  if (!self) co_return;
  // The lesson may have been changed on the page just closed, so the lists are read again on
  // return.
  reloadLessons();
}

void TeacherCoursePageState::openExams() {
  // Not awaited, so closing the exams page triggers no reload here, unlike the return from
  // openLesson().
  pushPageUnawaited(this, services_.page(routes::ExamList{courseId, courseTitle}, tx::Navigator::of(this)));
}

void TeacherCoursePageState::openQuestionBank() {
  // Opened the same way as the exams page, with the course id and title carried in the route.
  pushPageUnawaited(this, services_.page(routes::QuestionBank{courseId, courseTitle}, tx::Navigator::of(this)));
}
