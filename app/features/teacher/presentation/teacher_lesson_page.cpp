#include "app/features/teacher/presentation/teacher_lesson_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/placeholders/placeholder_pages.h"
#include "app/features/video/presentation/kyr_video_player_page.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "app/features/teacher/presentation/enrollment_page_parts.h"
#include "app/features/teacher/presentation/teacher_course_pages.h"
#include "app/features/teacher/presentation/teacher_course_widgets.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/file_picker.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"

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
using tx::Json;
using tx::JsonList;
using tx::textOf;
using namespace teachercourse;

namespace {

struct MaterialType {
  QString type;
  QString listEntry;
  QString label;
  AppIcon icon;
};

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

MaterialType typeOf(const QString& type) {
  for (const MaterialType& t : materialTypes())
    if (t.type == type) return t;
  return {type, {}, QStringLiteral("مادة تعليمية"), AppIcon::Folder};
}

bool needsFile(const QString& type) {
  return type == QLatin1String("pdf") || type == QLatin1String("video") || type == QLatin1String("image") ||
         type == QLatin1String("document");
}

QLabel* sectionHeader(QWidget* parent, QVBoxLayout* column, const QString& title, const QString& name) {
  auto* row = new QHBoxLayout;
  row->addWidget(P::label(parent, title, name, 18, true));
  row->addStretch();
  QLabel* count = P::label(parent, QStringLiteral("0"), name + QStringLiteral("Count"), 14, false, P::grey);
  count->setWordWrap(false);
  row->addWidget(count);
  column->addLayout(row);
  return count;
}

QFrame* emptyCard(QWidget* parent, const QString& text, const QString& name) {
  QFrame* card = P::card(parent, name);
  auto* layout = new QVBoxLayout(card);
  QLabel* label = P::label(card, text, name + QStringLiteral("Text"), 0, false, P::grey);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  return card;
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
    fileButton = new IconButton(QStringLiteral("اختيار ملف"), AppIcon::File, QStringLiteral("pickFileButton"), this, false);
    column()->addWidget(fileButton);
    addInput(fileButton);
    fileName = P::label(this, {}, QStringLiteral("pickedFileName"), 0, true);
    fileName->setAlignment(Qt::AlignCenter);
    column()->addWidget(fileName);
    connect(type, &QComboBox::currentIndexChanged, this, [this] {
      // A new type forgets the file picked for the old one.
      picked.reset();
      update();
    });
    update();
    title->setFocus();
  }

  QString chosenType() const { return type->currentData().toString(); }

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
  std::optional<tx::PickedFile> picked;
};

QCoro::Task<> pickMaterialFile(QPointer<AddMaterialDialog> dialog, tx::FilePicker* picker) {
  std::optional<QList<tx::PickedFile>> files;
  try {
    files = co_await picker->pickFiles(tx::FilePickOptions{});
  } catch (const std::exception& e) {
    if (dialog) dialog->tell(QStringLiteral("تعذر قراءة الملف: ") + AppErrorMessage::safeMessage(e));
    co_return;
  }
  if (!dialog || !files || files->isEmpty()) co_return;
  dialog->picked = files->first();
  dialog->update();
}

}  // namespace

// ---- the page ------------------------------------------------------------------------------------

TeacherLessonPage::TeacherLessonPage(AppServices& services, std::shared_ptr<TeacherRepository> repository,
                                     QString lessonId, QString lessonTitle, QWidget* parent)
    : QWidget(parent), lessonId_(std::move(lessonId)), lessonTitle_(std::move(lessonTitle)) {
  setObjectName(QStringLiteral("TeacherLessonPage"));
  enrollmentparts::wrapInGate(this, new TeacherLessonPageState(services, std::move(repository), lessonId_, lessonTitle_));
}

TeacherLessonPageState::TeacherLessonPageState(AppServices& services, std::shared_ptr<TeacherRepository> repository,
                                               QString lessonId, QString lessonTitle, QWidget* parent)
    : QWidget(parent),
      services_(services),
      repository(std::move(repository)),
      lessonId(std::move(lessonId)),
      lessonTitle(std::move(lessonTitle)) {
  QToolButton* refresh = P::refreshButton(this, [this] { startLoad(); });
  refresh->setAutoRaise(true);
  AppBar* bar = makeAppBar(this, this->lessonTitle, true, {refresh});
  P::addPullToRefresh(this, [this] { startLoad(); });
  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("TeacherLessonPageState"), bar);

  auto* content = new QWidget;
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* column = nullptr;
  contentLayout->addWidget(P::scrollList(content, QStringLiteral("lessonList"), column));
  materialCount = sectionHeader(content, column, QStringLiteral("المواد التعليمية"), QStringLiteral("materialsHeader"));
  materialColumn = new QVBoxLayout;
  materialColumn->setSpacing(10);
  column->addLayout(materialColumn);
  column->addSpacing(16);
  assignmentCount =
      sectionHeader(content, column, QStringLiteral("الواجبات وإجابات الطلاب"), QStringLiteral("assignmentsHeader"));
  assignmentColumn = new QVBoxLayout;
  assignmentColumn->setSpacing(10);
  column->addLayout(assignmentColumn);
  // Room under the list for the floating buttons.
  column->addSpacing(130);
  column->addStretch();
  body = new PageBody(content, this);
  host->addWidget(body);

  floatingButtons = new QWidget(this);
  floatingButtons->setObjectName(QStringLiteral("floatingButtons"));
  auto* stack = new QVBoxLayout(floatingButtons);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  QPushButton* addAssignment =
      P::iconButton(floatingButtons, QStringLiteral("إضافة واجب"), AppIcon::Assignment, QStringLiteral("addAssignmentButton"));
  QPushButton* addMaterial =
      P::iconButton(floatingButtons, QStringLiteral("إضافة مادة"), AppIcon::File, QStringLiteral("addMaterialButton"));
  stack->addWidget(addAssignment);
  stack->addWidget(addMaterial);
  connect(addAssignment, &QPushButton::clicked, this, [this] { tx::detach(showCreateAssignmentDialog(), "create assignment"); });
  connect(addMaterial, &QPushButton::clicked, this, [this] { tx::detach(showAddMaterialDialog(), "add material"); });
  placeFloatingButtons();
  startLoad();
}

void TeacherLessonPageState::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButtons();
}

void TeacherLessonPageState::placeFloatingButtons() {
  floatingButtons->adjustSize();
  const QSize size = floatingButtons->sizeHint();
  // The end side: the left edge of a right-to-left page.
  const int x = layoutDirection() == Qt::RightToLeft ? 24 : width() - size.width() - 24;
  floatingButtons->setGeometry(x, height() - size.height() - 24, size.width(), size.height());
  floatingButtons->raise();
}

QString TeacherLessonPageState::materialTypeName(const QString& type) { return typeOf(type).label; }

QString TeacherLessonPageState::formatDate(const QString& value) {
  const std::optional<QDateTime> at = readTime(value);
  return at ? localStamp(*at) : value;
}

QString TeacherLessonPageState::dueButtonText(const QDateTime& due) {
  return QStringLiteral("التسليم: ") + QString::number(due.date().year()) + QLatin1Char('/') + two(due.date().month()) +
         QLatin1Char('/') + two(due.date().day()) + QLatin1Char(' ') + two(due.time().hour()) + QLatin1Char(':') +
         two(due.time().minute());
}

void TeacherLessonPageState::startLoad() { tx::detach(loadLessonData(), "load lesson"); }

QCoro::Task<> TeacherLessonPageState::loadLessonData() {
  auto guard = alive.guard();
  const quint64 token = generation.next();
  isLoading = true;
  error.reset();
  render();
  const auto repo = repository;
  try {
    auto [materialRows, assignmentRows] =
        co_await tx::whenAll(repo->getMaterials(lessonId), repo->getAssignmentsForLesson(lessonId));
    if (!guard || !generation.isCurrent(token)) co_return;
    materials = std::move(materialRows);
    assignments = std::move(assignmentRows);
    isLoading = false;
  } catch (const std::exception& e) {
    if (!guard || !generation.isCurrent(token)) co_return;
    isLoading = false;
    error = AppErrorMessage::safeMessage(e);
  }
  ++loadsFinished_;
  render();
}

void TeacherLessonPageState::render() {
  if (isLoading) {
    body->showLoading();
    return;
  }
  if (error) {
    body->showError(QStringLiteral("تعذر تحميل بيانات الدرس."), *error, [this] { startLoad(); }, AppIcon::Refresh);
    return;
  }
  QWidget* content = body->content();
  P::clear(materialColumn);
  materialCount->setText(QString::number(materials.size()));
  if (materials.isEmpty())
    materialColumn->addWidget(emptyCard(content, QStringLiteral("لا توجد مواد تعليمية لهذا الدرس حاليًا."), QStringLiteral("materialsEmpty")));
  for (const Json& material : materials) materialColumn->addWidget(buildMaterialCard(content, material));
  P::clear(assignmentColumn);
  assignmentCount->setText(QString::number(assignments.size()));
  if (assignments.isEmpty())
    assignmentColumn->addWidget(emptyCard(content, QStringLiteral("لا توجد واجبات لهذا الدرس حاليًا."), QStringLiteral("assignmentsEmpty")));
  for (const Json& assignment : assignments) assignmentColumn->addWidget(buildAssignmentCard(content, assignment));
  body->showContent();
}

QWidget* TeacherLessonPageState::buildMaterialCard(QWidget* parent, const Json& material) {
  const QString id = textOf(material, "id");
  const QString type = textOf(material, "type");
  const QString title = tx::has(material, "title") ? textOf(material, "title") : QStringLiteral("مادة بدون عنوان");
  const QString description = textOf(material, "description");
  const MaterialType kind = typeOf(type);
  QFrame* card = P::card(parent, QStringLiteral("materialCard"));
  card->setProperty("materialId", id);
  auto* row = new QHBoxLayout(card);
  row->setSpacing(12);
  QLabel* icon = P::icon(card, type.isEmpty() ? QStringLiteral("generic") : type, kind.icon, P::blue, 22,
                         QStringLiteral("materialIcon"));
  icon->setFixedSize(40, 40);
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 20px; }").arg(P::tint(P::blue, 28).name(QColor::HexArgb)));
  row->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->addWidget(startAligned(P::label(card, title, QStringLiteral("materialTitle"), 0, true)));
  QLabel* subtitle = startAligned(P::label(card, description.isEmpty() ? kind.label : description + QLatin1Char('\n') + kind.label,
                                           QStringLiteral("materialSubtitle"), 0, false, P::grey));
  P::limitLines(subtitle, 2);
  texts->addWidget(subtitle);
  row->addLayout(texts, 1);
  if (type == QLatin1String("video")) {
    auto* play = new QToolButton(card);
    play->setObjectName(QStringLiteral("previewVideoButton"));
    play->setToolTip(QStringLiteral("معاينة الفيديو المحمي"));
    play->setIcon(appIcon(AppIcon::PlayCircle, P::blue, 26));
    play->setIconSize(QSize(26, 26));
    play->setAutoRaise(true);
    connect(play, &QToolButton::clicked, this, [this, id, title] {
      if (!id.isEmpty()) tx::detach(previewVideo(id, title), "preview video");
    });
    row->addWidget(play);
  }
  auto* remove = new QToolButton(card);
  remove->setObjectName(QStringLiteral("deleteMaterialButton"));
  remove->setToolTip(QStringLiteral("حذف المادة"));
  remove->setIcon(appIcon(AppIcon::Delete, P::red));
  remove->setAutoRaise(true);
  const Json row_ = material;
  connect(remove, &QToolButton::clicked, this, [this, row_] { tx::detach(confirmDeleteMaterial(row_), "delete material"); });
  row->addWidget(remove);
  return card;
}

QCoro::Task<> TeacherLessonPageState::previewVideo(QString materialId, QString title) {
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  co_await navigator->push(new KyrVideoPlayerPage(services_, materialId, title));
}

QCoro::Task<> TeacherLessonPageState::confirmDeleteMaterial(Json material) {
  auto guard = alive.guard();
  const QString shown = tx::has(material, "title") ? textOf(material, "title") : QStringLiteral("هذه المادة");
  const QString text = QStringLiteral("هل تريد حذف \"") + shown + QStringLiteral("\"؟");
  const bool yes = co_await confirm(this, QStringLiteral("deleteMaterialDialog"), QStringLiteral("حذف المادة"), text,
                                    QStringLiteral("حذف"), true);
  if (!guard || !yes) co_return;
  const auto repo = repository;
  try {
    // A row the backend's rules keep counts as a failure: the page never says a kept material went.
    co_await repo->deleteMaterialChecked(material);
  } catch (const std::exception& e) {
    if (guard) tx::SnackBar::show(this, QStringLiteral("تعذر حذف المادة: ") + AppErrorMessage::safeMessage(e));
    co_return;
  }
  if (!guard) co_return;
  co_await loadLessonData();
  if (!guard) co_return;
  tx::SnackBar::show(this, QStringLiteral("تم حذف المادة بنجاح."));
}

QCoro::Task<> TeacherLessonPageState::showAddMaterialDialog() {
  auto guard = alive.guard();
  auto* dialog = new AddMaterialDialog(this);
  QPointer<AddMaterialDialog> keep(dialog);
  connect(dialog->fileButton, &QPushButton::clicked, dialog,
          [keep, picker = &services_.filePicker()] { tx::detach(pickMaterialFile(keep, picker), "pick material"); });
  const auto repo = repository;
  const QString lesson = lessonId;
  connect(dialog, &FormDialog::saveRequested, dialog, [keep, repo, lesson] {
    AddMaterialDialog* d = keep;
    const QString title = d->title->text().trimmed();
    const QString kind = d->chosenType();
    const QString link = d->link->text().trimmed();
    if (title.isEmpty()) {
      d->tell(QStringLiteral("أدخل عنوان المادة أولًا."));
      return;
    }
    if (kind == QLatin1String("link") && link.isEmpty()) {
      d->tell(QStringLiteral("أدخل رابط المادة أولًا."));
      return;
    }
    if (needsFile(kind) && (!d->picked || d->picked->bytes.isEmpty())) {
      d->tell(QStringLiteral("اختر الملف أولًا."));
      return;
    }
    const QByteArray bytes = d->picked ? d->picked->bytes : QByteArray();
    const QString name = d->picked ? d->picked->name : QStringLiteral("text.txt");
    const QString about = d->description->toPlainText().trimmed();
    const std::optional<QString> address = kind == QLatin1String("link") ? std::optional<QString>(link) : std::nullopt;
    tx::detach(saveWithin(QPointer<FormDialog>(d),
                          [repo, lesson, title, kind, about, bytes, name, address] {
                            return ignoreResult(repo->uploadMaterial(lesson, title, kind, about, bytes, name, address));
                          },
                          QStringLiteral("جاري الرفع..."), QStringLiteral("تعذر إضافة المادة: ")),
               "upload material");
  });
  const int answer = co_await tx::openDialog(dialog);
  if (!guard || answer != QDialog::Accepted) co_return;
  co_await loadLessonData();
  if (!guard) co_return;
  tx::SnackBar::show(this, QStringLiteral("تمت إضافة المادة بنجاح."));
}
