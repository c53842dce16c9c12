/*
 * Shows one lesson's materials and assignments, and lets a teacher add, edit and delete them. A
 * load reads both lists together; when its state changes, render() shows either the loading or
 * error view or hands the rows to two card sections. Cards are built without data and filled
 * separately, and their buttons look up the row at the moment of the click. Changes go through
 * runWriteShown with a spec whose reload is startLoad(), so the page shows what was read back and
 * does not patch its lists itself. Dialogs and pushed pages run as detached coroutines, which is
 * why they hold guarded pointers and shared repositories.
 */
#include "app/features/teacher/presentation/teacher_lesson_page.h"

#include "app/core/data/course_rows.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/floating_button.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/list_section.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/write_action.h"
#include "app/features/teacher/data/grading_repository.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "app/features/teacher/presentation/lesson_assignments.h"
#include "app/features/teacher/presentation/teacher_course_pages.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/file_picker.h"
#include "platform/ui/navigator.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using P = PageKit;
using CardParts::startAligned;

namespace {

// The type is the key stored with a material; listEntry is the wording in the dialog's list, label
// the one on a card. The two differ for pdf and link.
struct MaterialType {
  QString type;
  QString listEntry;
  QString label;
  AppIcon icon;
};

// The order here is the order in the dialog's list. The first entry, pdf, is selected when the
// dialog opens, so it starts with the file button showing.
const QList<MaterialType>& materialTypes() {
  static const QList<MaterialType> types{
      {QStringLiteral("pdf"), QStringLiteral("PDF"), QStringLiteral("ملف PDF"), AppIcon::File},
      {QStringLiteral("video"), QStringLiteral("فيديو"), QStringLiteral("فيديو"), AppIcon::Video},
      {QStringLiteral("image"), QStringLiteral("صورة"), QStringLiteral("صورة"), AppIcon::Image},
      {QStringLiteral("document"), QStringLiteral("مستند"), QStringLiteral("مستند"), AppIcon::Document},
      {QStringLiteral("text"), QStringLiteral("نص"), QStringLiteral("نص"), AppIcon::Notes},
      {QStringLiteral("link"), QStringLiteral("رابط خارجي"), QStringLiteral("رابط"), AppIcon::Link},
  };
  return types;
}

// An unknown type keeps its own key but gets a general label, a folder icon and an empty list
// entry, so a card can still be drawn for it.
MaterialType typeOf(const QString& type) {
  for (const MaterialType& t : materialTypes())
    if (t.type == type) return t;
  return {type, {}, QStringLiteral("مادة تعليمية"), AppIcon::Folder};
}

// Drives both the file button's visibility and the check on saving. A new file type in
// materialTypes() must be added here too, or it could be saved without a file.
bool needsFile(const QString& type) {
  return type == QLatin1String("pdf") || type == QLatin1String("video") || type == QLatin1String("image") ||
         type == QLatin1String("document");
}

// The add-material dialog: title, type, the link or the file the type needs, and a description.
class AddMaterialDialog : public FormDialog {
 public:
  explicit AddMaterialDialog(QWidget* parent)
      : FormDialog(parent, QStringLiteral("addMaterialDialog"), QStringLiteral("إضافة مادة تعليمية"),
                   QStringLiteral("رفع المادة"), AppIcon::Save, true) {
    title = addLine(QStringLiteral("عنوان المادة"), QStringLiteral("materialTitleField"),
                    QStringLiteral("مثال: شرح الأعداد الحقيقية"));
    column()->addWidget(P::label(this, QStringLiteral("نوع المادة"), QStringLiteral("materialTypeLabel")));
    type = new QComboBox(this);
    type->setObjectName(QStringLiteral("materialTypeField"));
    // The key travels as the item's data, so chosenType() does not depend on the displayed
    // wording.
    for (const MaterialType& t : materialTypes()) type->addItem(appIcon(t.icon, P::blue), t.listEntry, t.type);
    column()->addWidget(type);
    addInput(type);
    linkLabel = P::label(this, QStringLiteral("رابط المادة"), QStringLiteral("materialLinkLabel"));
    column()->addWidget(linkLabel);
    link = new QLineEdit(this);
    link->setObjectName(QStringLiteral("materialLinkField"));
    link->setLayoutDirection(Qt::LeftToRight);
    link->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    link->setPlaceholderText(QStringLiteral("https://example.com/lesson"));
    link->addAction(appIcon(AppIcon::Link, P::grey), QLineEdit::LeadingPosition);
    column()->addWidget(link);
    addInput(link);
    description = addArea(QStringLiteral("وصف المادة (اختياري)"), QStringLiteral("materialDescriptionField"), 4);
    fileButton =
        new IconButton(QStringLiteral("اختيار ملف"), AppIcon::File, QStringLiteral("pickFileButton"), this, false);
    column()->addWidget(fileButton);
    addInput(fileButton);
    fileName = P::label(this, {}, QStringLiteral("pickedFileName"), 0, true);
    fileName->setAlignment(Qt::AlignCenter);
    column()->addWidget(fileName);
    // Connected after the list is filled: adding the first item already changes the current index,
    // and update() would then use widgets that do not exist yet. The direct call to update() below
    // sets the first state instead.
    connect(type, &QComboBox::currentIndexChanged, this, [this] {
      // A new type forgets the file picked for the old one.
      picked.reset();
      update();
    });
    update();
    title->setFocus();
  }

  QString chosenType() const { return type->currentData().toString(); }

  // Brings the type-dependent widgets in line with the chosen type and picked file. It hides
  // QWidget::update(), so a call through an AddMaterialDialog pointer runs this and not a repaint
  // request. Callers that change picked must call it afterwards.
  void update() {
    const QString kind = chosenType();
    linkLabel->setVisible(kind == QLatin1String("link"));
    link->setVisible(kind == QLatin1String("link"));
    fileButton->setVisible(needsFile(kind));
    fileButton->setText(picked ? picked->name : QStringLiteral("اختيار ملف"));
    fileName->setText(picked ? picked->name : QString());
    fileName->setVisible(picked.has_value());
    adjustSize();
  }

  QLineEdit* title;
  QComboBox* type;
  QLabel* linkLabel;
  QLineEdit* link;
  QPlainTextEdit* description;
  IconButton* fileButton;
  QLabel* fileName;
  // Empty until a file is chosen, and again after each change of type. Saving takes both the name
  // and the bytes from here.
  std::optional<tx::PickedFile> picked;
};

// The dialog can be closed while the picker is open, so it is held by a guarded pointer and tested
// after the wait. Both arguments are taken by value because the coroutine outlives the click that
// started it.
QCoro::Task<> pickMaterialFile(QPointer<AddMaterialDialog> dialog, tx::FilePicker* picker) {
  std::optional<QList<tx::PickedFile>> files;
  try {
    files = co_await picker->pickFiles(tx::FilePickOptions{});
  } catch (const std::exception& e) {
    if (dialog) dialog->tell(QStringLiteral("تعذر قراءة الملف: ") + AppErrorMessage::safeMessage(e));
    co_return;
  }
  // Without a dialog, a result or a file in it there is nothing to change, and an earlier pick
  // remains.
  if (!dialog || !files || files->isEmpty()) co_return;
  dialog->picked = files->first();
  dialog->update();
}

}  // namespace

// The result of one load. Keeping both lists in a single value means the two sections are filled
// from the same read.
struct TeacherLessonPageState::Content {
  HeldRows<MaterialRow> materials;
  HeldRows<TeacherAssignmentRow> assignments;
};

// Static, with its arguments by value, so the coroutine does not touch the page after a suspension
// and keeps both repositories alive until the reads end, even if the page is closed meanwhile.
QCoro::Task<TeacherLessonPageState::Content> TeacherLessonPageState::readContent(
    std::shared_ptr<TeacherRepository> repository, std::shared_ptr<GradingRepository> grading, QString lessonId) {
  // Both reads are started before either is awaited, so the wait is about that of the slower one
  // and not the sum.
  auto [materials, assignments] =
      co_await tx::whenAll(repository->getMaterials(lessonId), grading->getAssignmentsForLesson(lessonId));
  co_return Content{std::move(materials), std::move(assignments)};
}

// ---- the page ------------------------------------------------------------------------------------

TeacherLessonPage::TeacherLessonPage(AppServices& services, std::shared_ptr<TeacherRepository> repository,
                                     QString lessonId, QString lessonTitle, QWidget* parent)
    : TeacherRowPage(
          services, QStringLiteral("TeacherLessonPage"), lessonId, lessonTitle,
          [&](QWidget* in) {
            return new TeacherLessonPageState(services, std::move(repository), lessonId, lessonTitle, in);
          },
          parent) {}

// The order of the body matters: render() uses the page body and both sections, so they are built
// before the load, and the load must exist before startLoad() or loadsFinished() is called.
TeacherLessonPageState::TeacherLessonPageState(AppServices& services, std::shared_ptr<TeacherRepository> repository,
                                               QString lessonId, QString lessonTitle, QWidget* parent)
    : QWidget(parent),
      services_(services),
      repository(std::move(repository)),
      grading(services.get<GradingRepository>()),
      lessonId(std::move(lessonId)),
      lessonTitle(std::move(lessonTitle)) {
  // The title is read through this-> because the parameter of the same name has already been moved
  // from.
  const PageFrame frame = framePage(this, {.name = QStringLiteral("TeacherLessonPageState"),
                                           .title = this->lessonTitle,
                                           .reload = [this] { startLoad(); }});
  frame.refresh->setAutoRaise(true);

  body = new PageBody(frame.host);
  const ScrollColumn list = scrollColumn(body->contentParent(), QStringLiteral("lessonList"));
  body->setContent(list.scroll);
  QVBoxLayout* column = list.column;
  QWidget* content = list.content;
  // The section gets two callbacks: one builds a card without data, the other writes a row into
  // it. The second must be able to run repeatedly on the same card.
  materials_ = new ListSection(
      content, QStringLiteral("المواد التعليمية"), QStringLiteral("materialsHeader"),
      QStringLiteral("لا توجد مواد تعليمية لهذا الدرس حاليًا."), QStringLiteral("materialsEmpty"),
      HeldCards<MaterialRow>::make([this](QWidget* parent) { return makeMaterialCard(parent); }),
      HeldCards<MaterialRow>::fill([this](QWidget* card, const MaterialRow& row) { fillMaterialCard(card, row); }));
  column->addWidget(materials_);
  column->addSpacing(16);
  assignments_ = new ListSection(
      content, QStringLiteral("الواجبات وإجابات الطلاب"), QStringLiteral("assignmentsHeader"),
      QStringLiteral("لا توجد واجبات لهذا الدرس حاليًا."), QStringLiteral("assignmentsEmpty"),
      HeldCards<TeacherAssignmentRow>::make([this](QWidget* parent) { return makeAssignmentCard(parent); }),
      HeldCards<TeacherAssignmentRow>::fill(
          [this](QWidget* card, const TeacherAssignmentRow& row) { fillAssignmentCard(card, row); }));
  column->addWidget(assignments_);
  column->addStretch();

  // A child of the page and not of the scrolled content, so the buttons stay in place while the
  // list moves. Outside any page layout, they have to be placed by hand, here and on each resize.
  floatingButtons = new QWidget(this);
  floatingButtons->setObjectName(QStringLiteral("floatingButtons"));
  auto* stack = new QVBoxLayout(floatingButtons);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  QPushButton* addAssignment = P::iconButton(floatingButtons, QStringLiteral("إضافة واجب"), AppIcon::Assignment,
                                             QStringLiteral("addAssignmentButton"));
  QPushButton* addMaterial =
      P::iconButton(floatingButtons, QStringLiteral("إضافة مادة"), AppIcon::File, QStringLiteral("addMaterialButton"));
  stack->addWidget(addAssignment);
  stack->addWidget(addMaterial);
  connect(addAssignment, &QPushButton::clicked, this,
          [this] { tx::detach(showCreateAssignmentDialog(), "create assignment"); });
  connect(addMaterial, &QPushButton::clicked, this, [this] { tx::detach(showAddMaterialDialog(), "add material"); });
  placeFloatingButtons();
  load = new KeptLoad<Content>(this, [this] { render(); });
  startLoad();
}

void TeacherLessonPageState::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButtons();
}

void TeacherLessonPageState::placeFloatingButtons() {
  placeFloatingButton(this, floatingButtons);
}

// Gives the card wording, not the list's: "pdf" yields "ملف PDF" where the dialog's list says
// "PDF".
QString TeacherLessonPageState::materialTypeName(const QString& type) { return typeOf(type).label; }

QString TeacherLessonPageState::formatDate(const QString& value) { return ValueText::stampOrAsWritten(value); }

// The change is passed as a function and not as a started task, so building the spec writes
// nothing; runWriteShown starts the write by calling it. The task is detached because the callers
// are signal handlers, which cannot wait.
void TeacherLessonPageState::saveTyped(FormDialog* dialog, QString busyText, QString successText, QString failureLead,
                                       std::function<QCoro::Task<>()> change) {
  WriteSpec spec = changeShownByReload(std::move(successText), std::move(failureLead));
  spec.busyText = std::move(busyText);
  spec.dialog = dialog;
  tx::detach(runWriteShown(this, std::move(change), std::move(spec), load), "lesson form save");
}

int TeacherLessonPageState::loadsFinished() const { return load->finishedCount(); }

// The one way to read the page's data: entry, refresh, retry after an error, a finished change and
// the return from the submissions page all come here.
void TeacherLessonPageState::startLoad() { load->fetch(readContent(repository, grading, lessonId)); }

// The base spec for the page's writes. Callers add what differs: a confirmation for deletes, a
// dialog and busy text for forms.
WriteSpec TeacherLessonPageState::changeShownByReload(QString successText, QString failureLead) {
  return WriteSpec{
      .successText = std::move(successText), .failureLead = std::move(failureLead), .reload = [this] { startLoad(); }};
}

// Runs through the callback given to the load. When showLoadOrError returns true it has dealt with
// the view, and value() must not be read; past that point both lists are there. The sections are
// filled before the content is shown, so old rows do not appear first.
void TeacherLessonPageState::render() {
  if (showLoadOrError(
          body, *load, load->error(), QStringLiteral("تعذر تحميل بيانات الدرس."), [this] { startLoad(); },
          AppIcon::Refresh))
    return;
  materials_->setRows(load->value().materials);
  assignments_->setRows(load->value().assignments);
  body->showContent();
}

// Pairs the card with the rows of the current load. Click handlers use this in place of a row
// captured when the card was made, which would be out of date once the card is filled again.
std::optional<Held<MaterialRow>> TeacherLessonPageState::materialOf(const QWidget* card) const {
  return shownRowOf(materials_->cards(), card, load->value().materials);
}

std::optional<Held<TeacherAssignmentRow>> TeacherLessonPageState::assignmentOf(const QWidget* card) const {
  return shownRowOf(assignments_->cards(), card, load->value().assignments);
}

// Builds the fixed parts with empty texts. The object names are the link to fillMaterialCard(),
// which finds the labels by them and uses the results without a null check, so both must be
// renamed together.
QWidget* TeacherLessonPageState::makeMaterialCard(QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setObjectName(QStringLiteral("materialCard"));
  CardParts::lookLikeCard(card);
  auto* row = new QHBoxLayout(card);
  row->setSpacing(12);
  row->addWidget(CardParts::roundIcon(card, QStringLiteral("generic"), AppIcon::Folder, P::blue, 22, 40,
                                      QStringLiteral("materialIcon")));
  auto* texts = new QVBoxLayout;
  texts->addWidget(startAligned(P::label(card, {}, QStringLiteral("materialTitle"), 0, true)));
  QLabel* subtitle = startAligned(P::label(card, {}, QStringLiteral("materialSubtitle"), 0, false, P::grey));
  P::limitLines(subtitle, 2);
  texts->addWidget(subtitle);
  row->addLayout(texts, 1);
  auto* remove = new QToolButton(card);
  remove->setObjectName(QStringLiteral("deleteMaterialButton"));
  remove->setToolTip(QStringLiteral("حذف المادة"));
  remove->setIcon(appIcon(AppIcon::Delete, P::red));
  remove->setAutoRaise(true);
  connect(remove, &QToolButton::clicked, this, [this, card] {
    // The row is passed on by value, so the confirmation keeps its own hold on it even if a reload
    // replaces the list while the question is open.
    if (const std::optional<Held<MaterialRow>> material = materialOf(card))
      tx::detach(confirmDeleteMaterial(*material), "delete material");
  });
  // The delete button has to stay last in the row: the preview button is inserted by counting back
  // from it.
  row->addWidget(remove);
  return card;
}

// The card may have shown another row before, so every part that depends on the row is set again,
// including those that are empty this time.
void TeacherLessonPageState::fillMaterialCard(QWidget* card, const MaterialRow& read) {
  const QString id = read.id();
  const QString type = read.type();
  const QString title = read.titleOr(QStringLiteral("مادة بدون عنوان"));
  const QString description = read.description();
  const MaterialType kind = typeOf(type);
  card->setProperty("materialId", id);
  auto* icon = card->findChild<QLabel*>(QStringLiteral("materialIcon"));
  // The property carries the raw type while the picture comes from the table. A type of "audio"
  // thus gives the property "audio" with the folder icon; an empty type gives "generic".
  icon->setProperty("icon", type.isEmpty() ? QStringLiteral("generic") : type);
  icon->setPixmap(appIconPixmap(kind.icon, 22, P::blue));
  card->findChild<QLabel*>(QStringLiteral("materialTitle"))->setText(title);
  // The type label is on its own line below the description, or alone when there is none.
  card->findChild<QLabel*>(QStringLiteral("materialSubtitle"))
      ->setText(description.isEmpty() ? kind.label : description + QLatin1Char('\n') + kind.label);
  // Only a video has the preview button.
  auto* play = card->findChild<QToolButton*>(QStringLiteral("previewVideoButton"));
  // A card that goes from a video to another type must lose its button. Deleting it also takes it
  // out of the layout, and deleting null does nothing when there was none.
  if (type != QLatin1String("video")) {
    delete play;
    return;
  }
  // A button from an earlier fill is kept: its handler looks up the row when clicked, so it
  // already serves the new video, and a second one would appear beside it otherwise.
  if (play) return;
  play = new QToolButton(card);
  play->setObjectName(QStringLiteral("previewVideoButton"));
  play->setToolTip(QStringLiteral("معاينة الفيديو المحمي"));
  play->setIcon(appIcon(AppIcon::PlayCircle, P::blue, 26));
  play->setIconSize(QSize(26, 26));
  play->setAutoRaise(true);
  connect(play, &QToolButton::clicked, this, [this, card] {
    // The held row stays in this local for the whole handler, as the reference below points into
    // it.
    const std::optional<Held<MaterialRow>> held = materialOf(card);
    if (!held) return;
    const MaterialRow& material = *held;
    const QString materialId = material.id();
    const QString shown = material.titleOr(QStringLiteral("مادة بدون عنوان"));
    // A material without an id cannot be addressed by the player's route, so the click does
    // nothing.
    if (!materialId.isEmpty()) tx::detach(previewVideo(materialId, shown), "preview video");
  });
  // Before the delete button, at the end of the row.
  auto* row = static_cast<QHBoxLayout*>(card->layout());
  // The row holds icon, texts and delete button, a count of 3, so the button goes in at index 2
  // and delete moves to 3. The cast relies on makeMaterialCard() giving the card a QHBoxLayout.
  row->insertWidget(row->count() - 1, play);
}

// The player changes nothing this page shows, so no reload follows. Nothing of the page is used
// after the wait, so it needs no guard against being closed meanwhile.
QCoro::Task<> TeacherLessonPageState::previewVideo(QString materialId, QString title) {
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  QWidget* player = services_.page(routes::VideoPlayer{materialId, title}, navigator);
  co_await navigator->push(player);
}

// The whole held row, not just its id, goes to the repository's checked delete. The question
// travels in the spec, so runWriteShown handles asking and writing as one flow.
QCoro::Task<> TeacherLessonPageState::confirmDeleteMaterial(Held<MaterialRow> material) {
  const QString shown = MaterialRow(material).titleOr(QStringLiteral("هذه المادة"));
  ConfirmSpec question{.name = QStringLiteral("deleteMaterialDialog"),
                       .title = QStringLiteral("حذف المادة"),
                       .text = QStringLiteral("هل تريد حذف \"") + shown + QStringLiteral("\"؟"),
                       .confirmText = QStringLiteral("حذف"),
                       .destructive = true};
  // A row the backend's rules keep counts as a failure: the page never says a kept material went.
  WriteSpec spec = changeShownByReload(QStringLiteral("تم حذف المادة بنجاح."), QStringLiteral("تعذر حذف المادة: "));
  spec.confirm = std::move(question);
  // A copy of the shared pointer lets the write go on without the page; keepAlive ties the
  // repository to the running task as well.
  const auto repo = repository;
  std::function<QCoro::Task<>()> change = [repo, material] {
    return keepAlive(repo, repo->deleteMaterialChecked(material));
  };
  co_await runWriteShown(this, std::move(change), std::move(spec), load);
}

// Both handlers use the dialog as their context object, so they are disconnected when it is
// destroyed. This coroutine waits at the end while they do the work.
QCoro::Task<> TeacherLessonPageState::showAddMaterialDialog() {
  auto* dialog = new AddMaterialDialog(this);
  QPointer<AddMaterialDialog> keep(dialog);
  connect(dialog->fileButton, &QPushButton::clicked, dialog,
          [keep, picker = &services_.filePicker()] { tx::detach(pickMaterialFile(keep, picker), "pick material"); });
  const auto repo = repository;
  const QString lesson = lessonId;
  connect(dialog, &FormDialog::saveRequested, dialog, [this, keep, repo, lesson] {
    // The plain pointer is enough here, as the handler runs from the dialog's own signal and does
    // not suspend.
    AddMaterialDialog* d = keep;
    const QString title = d->title->text().trimmed();
    const QString kind = d->chosenType();
    const QString link = d->link->text().trimmed();
    // The checks run in the order title, link, file, and the first that fails shows its message
    // and leaves the dialog open with everything typed.
    if (title.isEmpty()) {
      d->tell(QStringLiteral("أدخل عنوان المادة أولًا."));
      return;
    }
    if (kind == QLatin1String("link") && link.isEmpty()) {
      d->tell(QStringLiteral("أدخل رابط المادة أولًا."));
      return;
    }
    // A file with no bytes counts as not chosen, so an empty file is refused before any upload
    // starts.
    if (needsFile(kind) && (!d->picked || d->picked->bytes.isEmpty())) {
      d->tell(QStringLiteral("اختر الملف أولًا."));
      return;
    }
    // A copy of the input at the moment of saving, which later typing does not alter. For a link
    // the bytes are empty, the name is "text.txt" and the URL is set. If a link was typed and the
    // type then changed to pdf, the hidden field still holds it, but the URL is left unset.
    const MaterialUpload material{
        .title = title,
        .kind = kind,
        .description = d->description->toPlainText().trimmed(),
        .fileBytes = d->picked ? d->picked->bytes : QByteArray(),
        .fileName = d->picked ? d->picked->name : QStringLiteral("text.txt"),
        .externalUrl = kind == QLatin1String("link") ? std::optional<QString>(link) : std::nullopt};
    // The upload's result is dropped because the page learns of the new material from the reload,
    // and the change has to be a task without a value.
    saveTyped(d, QStringLiteral("جاري الرفع..."), QStringLiteral("تمت إضافة المادة بنجاح."),
              QStringLiteral("تعذر إضافة المادة: "), [repo, lesson, material] {
                return keepAlive(repo, discardResult(repo->uploadMaterial(lesson, material)));
              });
  });
  co_await tx::openDialog(dialog);
}

// ---- assignments -------------------------------------------------------------------------------

QWidget* TeacherLessonPageState::makeAssignmentCard(QWidget* parent) {
  // Like the material card, this holds no row data, and fillAssignmentCard() finds its parts by
  // object name.
  auto* card = new QFrame(parent);
  card->setObjectName(QStringLiteral("assignmentCard"));
  CardParts::lookLikeCard(card);
  auto* col = new QVBoxLayout(card);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  row->addWidget(CardParts::roundIcon(card, QStringLiteral("assignment"), AppIcon::Assignment, P::deepPurple));
  auto* texts = new QVBoxLayout;
  texts->addWidget(startAligned(P::label(card, {}, QStringLiteral("assignmentTitle"), 0, true)));
  QLabel* details = startAligned(P::label(card, {}, QStringLiteral("assignmentDetails"), 0, false, P::grey));
  P::limitLines(details, 5);
  texts->addWidget(details);
  row->addLayout(texts, 1);
  col->addLayout(row);

  auto* actions = new QHBoxLayout;
  // This stretch and the one after the buttons share the free width, which centres the three of
  // them.
  actions->addStretch();
  QPushButton* answers =
      P::iconButton(card, QStringLiteral("الإجابات"), AppIcon::Person, QStringLiteral("submissionsButton"), false);
  QPushButton* edit =
      P::iconButton(card, QStringLiteral("تعديل"), AppIcon::Edit, QStringLiteral("editAssignmentButton"), false);
  QPushButton* remove =
      P::iconButton(card, QStringLiteral("حذف"), AppIcon::Delete, QStringLiteral("deleteAssignmentButton"), false);
  P::setColor(remove, P::red);
  actions->addWidget(answers);
  actions->addWidget(edit);
  actions->addWidget(remove);
  actions->addStretch();
  col->addLayout(actions);
  // The buttons act on the row the card shows now.
  connect(answers, &QPushButton::clicked, this, [this, card] {
    if (const auto assignment = assignmentOf(card)) tx::detach(openAssignmentSubmissions(*assignment), "open submissions");
  });
  connect(edit, &QPushButton::clicked, this, [this, card] {
    if (const auto assignment = assignmentOf(card)) tx::detach(editAssignment(*assignment), "edit assignment");
  });
  connect(remove, &QPushButton::clicked, this, [this, card] {
    if (const auto assignment = assignmentOf(card)) tx::detach(deleteAssignment(*assignment), "delete assignment");
  });
  return card;
}

// The score line is present in every case, the others only when they have text. A score of 20 with
// a due time and no instructions gives two lines, with no blank one between them.
void TeacherLessonPageState::fillAssignmentCard(QWidget* card, const TeacherAssignmentRow& assignment) {
  const QString id = assignment.id();
  card->setProperty("assignmentId", id);
  card->findChild<QLabel*>(QStringLiteral("assignmentTitle"))
      ->setText(assignment.titleOr(QStringLiteral("واجب بدون عنوان")));
  QStringList lines;
  lines << QStringLiteral("الدرجة القصوى: ") + assignment.maxScoreOr(QStringLiteral("0"));
  const QString instructions = assignment.instructions();
  if (!instructions.isEmpty()) lines << instructions;
  const QString due = assignment.dueAt();
  if (!due.isEmpty()) lines << QStringLiteral("موعد التسليم: ") + formatDate(due);
  card->findChild<QLabel*>(QStringLiteral("assignmentDetails"))->setText(lines.join(QLatin1Char('\n')));
  // Set in both directions, because a card that showed a row without an id may later show one that
  // has it.
  card->findChild<QPushButton*>(QStringLiteral("deleteAssignmentButton"))->setEnabled(!id.isEmpty());
}

QCoro::Task<> TeacherLessonPageState::showCreateAssignmentDialog() {
  auto* dialog = new AssignmentDialog(this, false);
  QPointer<AssignmentDialog> keep(dialog);
  // The new assignment is due no earlier than today.
  connect(dialog->dueButton, &QPushButton::clicked, dialog, [this, keep] {
    // The clock is read at the click and not when the dialog opens, so a dialog left open past
    // midnight offers the new day. Converting to local time first matters for the date: 22:30 UTC
    // is already 01:30 of the next day at UTC+3.
    const QDateTime now = services_.clock().nowUtc().toLocalTime();
    tx::detach(keep->chooseDue(now.date(), now), "choose due time");
  });
  const auto repo = grading;
  const QString lesson = lessonId;
  connect(dialog, &FormDialog::saveRequested, dialog, [this, keep, repo, lesson] {
    // Without a full set of values nothing is written and the dialog stays open. The write below
    // dereferences its copy without a test, relying on this check.
    const std::optional<AssignmentFields> v = keep->values();
    if (!v) return;
    saveTyped(keep, AssignmentDialog::savingText, QStringLiteral("تم إنشاء الواجب بنجاح."),
              QStringLiteral("تعذر إنشاء الواجب: "), [repo, lesson, v] {
                return keepAlive(repo, discardResult(repo->createAssignment(lesson, *v)));
              });
  });
  co_await tx::openDialog(dialog);
}

// Fills the dialog from the row before opening it. An assignment without an id has nothing to
// update, so no dialog appears.
QCoro::Task<> TeacherLessonPageState::editAssignment(Held<TeacherAssignmentRow> assignment) {
  const QString id = assignment.id();
  if (id.isEmpty()) co_return;
  auto* dialog = new AssignmentDialog(this, true);
  // The plain title is used and not the card's placeholder, which would otherwise be saved as the
  // real title.
  dialog->title->setText(assignment.title());
  dialog->instructions->setPlainText(assignment.instructions());
  // A missing maximum is offered as 100 here, although the card shows 0 for it.
  dialog->maxScore->setText(assignment.maxScoreOr(QStringLiteral("100")));
  if (const std::optional<QDateTime> due = assignment.dueInstant())
    dialog->due = due->toLocalTime();
  // Assigning due changes only the stored value, so the shown text is refreshed after it. When the
  // row has no readable due time, the dialog keeps its initial one.
  dialog->showDue();
  QPointer<AssignmentDialog> keep(dialog);
  // Existing due times may lie in the past: the editor's calendar starts in 2000.
  connect(dialog->dueButton, &QPushButton::clicked, dialog, [this, keep] {
    tx::detach(keep->chooseDue(QDate(2000, 1, 1), services_.clock().nowUtc().toLocalTime()), "choose due time");
  });
  // The handler captures the repository and the id, not the row, so a reload behind the open
  // dialog does not change which assignment is updated.
  const auto repo = grading;
  // The editor stays open while the change is written, so that a refused change keeps what was typed.
  connect(dialog, &FormDialog::saveRequested, dialog, [this, keep, repo, id] {
    const std::optional<AssignmentFields> v = keep->values();
    if (!v) return;
    saveTyped(keep, AssignmentDialog::savingText, QStringLiteral("تم تعديل الواجب بنجاح."),
              QStringLiteral("تعذر تعديل الواجب: "),
              [repo, id, v] { return keepAlive(repo, discardResult(repo->updateAssignment(id, *v))); });
  });
  co_await tx::openDialog(dialog);
}

// Follows the same path as deleting a material, but sends just the id, so a row without one ends
// here before any question is asked.
QCoro::Task<> TeacherLessonPageState::deleteAssignment(Held<TeacherAssignmentRow> assignment) {
  const QString id = assignment.id();
  if (id.isEmpty()) co_return;
  ConfirmSpec question{
      .name = QStringLiteral("deleteAssignmentDialog"),
      .title = QStringLiteral("تأكيد حذف الواجب"),
      .text = QStringLiteral("هل تريد حذف الواجب \"") + assignment.title() +
              QStringLiteral("\"؟\n\nتحذير: حذف الواجب سيحذف أيضًا تسليمات الطلاب المرتبطة به وفق إعدادات قاعدة "
                             "البيانات. لا يمكن التراجع عن ذلك."),
      .confirmText = QStringLiteral("تأكيد الحذف"),
      .destructive = true};
  WriteSpec spec = changeShownByReload(QStringLiteral("تم حذف الواجب."), QStringLiteral("تعذر حذف الواجب: "));
  spec.confirm = std::move(question);
  const auto repo = grading;
  std::function<QCoro::Task<>()> change = [repo, id] { return keepAlive(repo, repo->deleteAssignment(id)); };
  co_await runWriteShown(this, std::move(change), std::move(spec), load);
}

// The submissions page gets the navigator as its parent and its own hold on the assignment, so it
// does not depend on this page's current rows.
QCoro::Task<> TeacherLessonPageState::openAssignmentSubmissions(Held<TeacherAssignmentRow> assignment) {
  QPointer<TeacherLessonPageState> self(this);
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  co_await navigator->push(new TeacherAssignmentSubmissionsPage(services_, grading, assignment, navigator));
  // This page may have been destroyed during the wait. The guard has to come before startLoad(),
  // which uses its members.
  if (!self) co_return;
  // Reads again on return, so that assignments changed in the meantime are shown as they are now.
  startLoad();
}
