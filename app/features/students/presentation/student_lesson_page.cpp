/*
 * Shows one lesson with its progress, materials and assignments, and opens the material or
 * assignment that is tapped. loadLesson awaits four reads as one, applyLesson stores their rows,
 * and render draws the loading view, the error or the lesson. Cards are kept between loads and
 * refilled by position. Opening a material branches on its kind to a text dialog, a link, the
 * protected player or a fetched file. Coroutines that use the page after a wait first test a guard
 * taken from alive, because the page may be gone by then.
 */
#include "app/features/students/presentation/student_lesson_page.h"

#include "app/core/data/course_rows.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/busy_dialog.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/column_box.h"
#include "app/core/widgets/file_viewer.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/linkified_text.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/write_action.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/students/data/student_rows.h"
#include "app/features/students/presentation/load_error_view.h"
#include "app/features/students/presentation/progress_parts.h"
#include "app/features/students/presentation/student_assignment_page.h"
#include "app/features/students/presentation/student_join_course_page.h"
#include "app/features/video/data/kyr_api.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/url_launcher.h"
#include "app/core/network/network_status_service.h"
#include "app/core/services/app_services.h"

#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
Q_LOGGING_CATEGORY(lcLesson, "talvorix.student.lesson")

using P = PageKit;

const QString kMaterialFailureLead = QStringLiteral("تعذر فتح المادة: ");
constexpr tx::milliseconds kFailureDuration{5000};

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// An empty text hides the label as well, since a hidden widget takes no space in a Qt layout and
// the gap closes.
void showTextIfAny(QLabel* label, const QString& text) {
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

// iconKind is the text that renderMaterials puts into the icon label's "icon" property. For a
// known kind it equals the type itself, otherwise it is "generic".
struct MaterialKind {
  QString name;
  QString iconKind;
  AppIcon icon;
};

// The name, icon and icon name of a material kind, compared exactly.
MaterialKind materialKind(const QString& type) {
  if (type == QLatin1String("video")) return {QStringLiteral("فيديو"), type, AppIcon::PlayCircle};
  if (type == QLatin1String("pdf")) return {QStringLiteral("ملف PDF"), type, AppIcon::File};
  if (type == QLatin1String("document")) return {QStringLiteral("مستند"), type, AppIcon::Document};
  if (type == QLatin1String("image")) return {QStringLiteral("صورة"), type, AppIcon::Image};
  if (type == QLatin1String("link")) return {QStringLiteral("رابط"), type, AppIcon::Link};
  if (type == QLatin1String("text")) return {QStringLiteral("نص"), type, AppIcon::Notes};
  // Unknown and empty kinds end here. So does a known kind in other letter case, such as "PDF",
  // while openMaterial ignores case when it tests for video and pdf.
  return {QStringLiteral("مادة تعليمية"), QStringLiteral("generic"), AppIcon::File};
}

// A material card: the kind's icon, the title over the description and kind, an open mark.
class MaterialCard : public TapCard {
 public:
  // The generic icon and the blank labels are placeholders; renderMaterials sets them for the
  // material at this card's position. They are reached through plain pointers because the card, as
  // their parent, owns them.
  explicit MaterialCard(QWidget* parent) : TapCard(parent) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    icon = CardParts::roundIcon(this, QStringLiteral("generic"), AppIcon::File, P::blue, 24, 40,
                                QStringLiteral("materialIcon"));
    row->addWidget(icon);
    const CardParts::TitleOverLine texts =
        CardParts::titleOverLine(this, QStringLiteral("materialTitle"), QStringLiteral("materialSubtitle"));
    title = texts.title;
    subtitle = texts.line;
    row->addLayout(texts.column, 1);
    row->addWidget(P::icon(this, QStringLiteral("open"), AppIcon::ArrowForward, P::grey, 18));
  }
  QLabel* icon;
  QLabel* title;
  QLabel* subtitle;
};

// An assignment card: an assignment icon in a circle, the title, the instructions and the facts.
class AssignmentCard : public TapCard {
 public:
  explicit AssignmentCard(QWidget* parent) : TapCard(parent) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    auto* icon = CardParts::roundIcon(this, QStringLiteral("assignment"), AppIcon::Assignment, P::deepPurple);
    row->addWidget(icon);
    const CardParts::TitleOverLine lines =
        CardParts::titleOverLine(this, QStringLiteral("assignmentTitle"), QStringLiteral("assignmentInstructions"));
    QVBoxLayout* texts = lines.column;
    title = lines.title;
    instructions = lines.line;
    auto* facts = new QHBoxLayout;
    facts->setSpacing(16);
    maxScore = P::label(this, {}, QStringLiteral("assignmentMaxScore"));
    // Without wrapping, the score and the date keep their natural width side by side, and the
    // stretch after them takes the rest of the row.
    maxScore->setWordWrap(false);
    facts->addWidget(maxScore);
    due = P::label(this, {}, QStringLiteral("assignmentDue"));
    due->setWordWrap(false);
    facts->addWidget(due);
    facts->addStretch();
    texts->addLayout(facts);
    row->addLayout(texts, 1);
    chevron = P::icon(this, QStringLiteral("chevron"), AppIcon::Chevron, P::grey, 18);
    row->addWidget(chevron);
  }
  // Rewritten by renderAssignments when the card is reused. The tap handler reads it at the moment
  // of the tap, so it opens the assignment now shown and not the one the card was made for.
  QString assignmentId;
  QLabel* title;
  QLabel* instructions;
  QLabel* maxScore;
  QLabel* due;
  QLabel* chevron;
};
}  // namespace

StudentLessonPage::StudentLessonPage(AppServices& services, QString lessonId, QWidget* parent)
    : QWidget(parent),
      services_(services),
      lessonId_(std::move(lessonId)),
      courseRepository(services.get<CourseRepository>()),
      assignmentRepository(services.get<AssignmentRepository>()) {
  // The desktop form of pull-to-refresh: the app bar's refresh button and F5.
  const auto reload = [this] {
    // A reload asked for while one is running is ignored; F5 needs this test, since disabling the
    // button does not cover the key. load_ is created further down in this constructor, and the
    // lambda reads it when called, not now.
    if (!load_->isBusy()) loadLesson();
  };
  const PageFrame frame = framePage(this, {.name = QStringLiteral("StudentLessonPage"),
                                           .title = QStringLiteral("الدرس"),
                                           .reload = reload});
  QToolButton* refresh = frame.refresh;
  refresh->setAutoRaise(true);
  titleLabel = frame.bar->titleLabel();

  // Each part is made where it stays (a styled widget moved to another parent is styled again).
  body = new PageBody(frame.host);
  auto* content = new QWidget(body->contentParent());
  content->setObjectName(QStringLiteral("lessonContent"));
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  body->setContent(content);
  // This label and the list share the content widget; after a successful load render shows one of
  // them and hides the other.
  auto* missing = P::label(content, QStringLiteral("الدرس غير موجود."), QStringLiteral("lessonNotFound"));
  missing->setAlignment(Qt::AlignCenter);
  notFound = missing;
  contentLayout->addWidget(missing);
  buildContent(content);
  contentLayout->addWidget(list);

  // The load is made after buildContent because its callback renders into those widgets, and
  // loadLesson comes last because it uses load_.
  load_ = new PageLoad(this, [this] { render(); });
  connect(load_, &PageLoad::busyChanged, refresh, [refresh](bool busy) { refresh->setEnabled(!busy); });
  loadLesson();
}

QString StudentLessonPage::materialTypeName(const QString& type) { return materialKind(type).name; }

QString StudentLessonPage::formatAssignmentDate(const std::optional<QDateTime>& at) {
  // An absent date reads as "unspecified". renderAssignments hides the line of an assignment
  // without a due date, so this text appears there when hasDueAt is true but no instant could be
  // had from it.
  return at ? ValueText::dayFirstStampText(*at, QStringLiteral(" - ")) : QStringLiteral("غير محدد");
}

// ---- load and completion -----------------------------------------------------------------------

QCoro::Task<StudentLessonPage::LessonData> StudentLessonPage::readLesson(
    std::shared_ptr<CourseRepository> courses, std::shared_ptr<AssignmentRepository> assignmentReads,
    QString lessonId) {
  // The four reads are awaited as one, so the page does not draw a lesson with some parts still
  // missing. The repositories come in as shared pointers by value, which keeps them alive in this
  // coroutine's frame if the page goes away.
  auto [row, materialRows, progressRow, assignmentRows] =
      co_await tx::whenAll(courses->getLessonById(lessonId), courses->getMaterials(lessonId),
                           courses->getLessonProgress(lessonId), assignmentReads->getAssignmentsForLesson(lessonId));
  // LessonData takes the assignments before the progress, while the reads deliver them the other
  // way round; mind both orders when adding a read.
  co_return LessonData{std::move(row), std::move(materialRows), std::move(assignmentRows), std::move(progressRow)};
}

void StudentLessonPage::loadLesson() {
  // An old error must not outlast the attempt that caused it. A new failure sets errorText again
  // and leaves the lesson, materials and assignments of the last good load untouched.
  errorText.reset();
  load_->start<LessonData>(
      readLesson(courseRepository, assignmentRepository, lessonId_),
      [this](LessonData data) { applyLesson(std::move(data)); },
      [this](const std::exception& e) { errorText = AppErrorMessage::safeMessage(e); });
}

void StudentLessonPage::applyLesson(LessonData data) {
  lesson = std::move(data.lesson);
  materials = std::move(data.materials);
  assignments = std::move(data.assignments);
  const std::optional<Held<LessonProgressRow>>& row = data.progress;
  // No progress row counts as 0 percent and not completed. Completion rests on the completion time
  // alone, so a row with a share of 100 but without that time still offers the mark button.
  progress = row ? row->progressShare() : 0.0;
  completed = row && row->hasCompletedAt();
  // Tells a finished load that found no lesson from a page that has not loaded yet; render needs
  // the difference before it may show the not-found text.
  loaded = true;
}

QCoro::Task<> StudentLessonPage::markCompleted() {
  WriteSpec spec;
  spec.control = markButton;
  // The button's own caption doubles as the busy text, so its wording stays the same while the
  // progress is being saved.
  spec.busyText = markButton->text();
  spec.successText = QStringLiteral("تم تسجيل إكمال الدرس بنجاح.");
  spec.failureLead = QStringLiteral("تعذر حفظ التقدم: ");
  // The lesson is not read again here: the values of a completed lesson are set directly and just
  // the progress part is redrawn. The next loadLesson replaces them with the stored ones.
  spec.reload = [this] {
    progress = 100;
    completed = true;
    renderProgress();
  };
  // The call is paired with a share of the repository, so that the write can finish even if the
  // page and its member go away first.
  QCoro::Task<> change = keepAlive(courseRepository, courseRepository->saveLessonProgress(lessonId_));
  co_await runWrite(this, std::move(change), std::move(spec));
}

QCoro::Task<> StudentLessonPage::openAssignment(QString assignmentId) {
  // The id is a copy of its own, since the card it came from may be refilled or discarded during
  // the wait. Once push completes the lesson is read again, so that changes made on the assignment
  // page show up here; the guard is tested first because this page may have closed meanwhile.
  auto guard = alive.guard();
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  co_await navigator->push(new StudentAssignmentPage(services_, assignmentId, navigator));
  if (!guard) co_return;
  loadLesson();
}

// ---- material opening --------------------------------------------------------------------------

QCoro::Task<> StudentLessonPage::openMaterial(Held<MaterialRow> material) {
  // Text and links need no id, so they are settled before the id is checked; a stored file then
  // needs its path or, for a PDF, the id. The material is held by value, so a reload that replaces
  // the list during a wait does not disturb it.
  auto guard = alive.guard();
  const QString kind = material.type();
  const QString title = material.title();
  if (kind == QLatin1String("text")) {
    const QString description = material.description();
    // Arguments are built before the wait: temporaries inside a co_await expression are fragile.
    const QString shown = description.isEmpty() ? QStringLiteral("لا يوجد نص للمادة.") : description;
    co_await showTextDialog(title, shown);
    co_return;
  }
  const QString externalUrl = material.externalUrl();
  // A link without a URL falls through and is treated as a stored file, which means that it needs
  // an id and a storage path.
  if (kind == QLatin1String("link") && !externalUrl.isEmpty()) {
    co_await openUrl(externalUrl);
    co_return;
  }
  const QString materialId = material.id();
  if (materialId.isEmpty()) {
    tx::SnackBar::show(this, QStringLiteral("تعذر تحديد المادة المطلوبة."));
    co_return;
  }
  if (kind.toLower() == QLatin1String("video")) {
    // True means that the video is to be opened as a stored file below. False means that videoGate
    // has dealt with the tap, by showing the player or a message, or that the page is gone.
    const bool goOn = co_await videoGate(materialId, title);
    if (!goOn || !guard) co_return;
  }
  const bool isPdf = kind.toLower() == QLatin1String("pdf");
  const QString storagePath = material.storagePath();
  // A PDF is requested by its material id and can do without a storage path; the other kinds get a
  // link made from the path and cannot.
  if (!isPdf && storagePath.isEmpty()) {
    tx::SnackBar::show(this, QStringLiteral("ملف المادة غير موجود في التخزين."));
    co_return;
  }
  if (!guard) co_return;

  // Each opening has its own dialog; it is closed at most once.
  QPointer<BusyDialog> dialog = BusyDialog::showOver(
      this, QStringLiteral("materialWaitingDialog"),
      isPdf ? QStringLiteral("جاري تجهيز نسخة PDF المحمية...") : QStringLiteral("جاري تجهيز الملف..."),
      QStringLiteral("materialWaitingText"));
  bool dialogOpen = true;
  // Both the success and the failure paths call this. dialogOpen turns a second call into nothing,
  // for example when the viewer throws after the dialog was closed. If the page is gone, the
  // dialog is left alone.
  const auto closeLoadingDialog = [&dialogOpen, &dialog, &guard] {
    if (!dialogOpen || !guard) return;
    dialogOpen = false;
    if (dialog) dialog->finish();
  };

  try {
    QString link;
    // A local share of the repository lasts through the wait even if the page and its member are
    // destroyed.
    const auto courses = courseRepository;
    if (isPdf) link = co_await courses->getWatermarkedMaterialUrl(materialId);
    else link = co_await courses->createMaterialSignedUrl(storagePath);
    if (!guard) co_return;
    // Closed before the player or the viewer opens, so that the waiting dialog does not stay up
    // beside them.
    closeLoadingDialog();
    // A stored video goes to the desktop's player; every other file is shown or offered here.
    if (kind.toLower() == QLatin1String("video")) {
      co_await openUrl(link);
      co_return;
    }
    // The name comes from the stored file, then from the title, then from a fixed word.
    // "lessons/7/intro.docx" gives "intro.docx"; a PDF with no path and the title "Unit 1" gives
    // "Unit 1.pdf", and with no title either "material.pdf".
    QString name = QFileInfo(storagePath).fileName();
    if (name.isEmpty()) name = title.isEmpty() ? QStringLiteral("material") : title;
    if (isPdf && !name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) name += QStringLiteral(".pdf");
    const FileViewer::Outcome outcome = co_await FileViewer::open(this, services_.documentOutput(), link, name);
    if (guard && outcome == FileViewer::Outcome::Failed) tx::SnackBar::show(this, QStringLiteral("تعذر فتح المادة."));
  } catch (const tx::FunctionException& e) {
    closeLoadingDialog();
    if (!guard) co_return;
    // The service's own error text is preferred when the reply carries one; the fixed text stands
    // in for a reply without it.
    const FunctionFailureRow details(e.details());
    const QString text = details.hasError()
                             ? details.error()
                             : QStringLiteral("فشل الاتصال بخدمة حماية الملفات. تحقق من نشر الوظيفة وإعداداتها.");
    tx::SnackBar::show(this, text, kFailureDuration);
  } catch (const std::exception& e) {
    // Other failures arrive here, whether from fetching the link or from opening the file; in the
    // second case the dialog is already closed and this call does nothing.
    closeLoadingDialog();
    if (!guard) co_return;
    tx::SnackBar::show(this, kMaterialFailureLead + AppErrorMessage::safeMessage(e), kFailureDuration);
  }
}

// Decides whether a video may go on as a stored file. It returns true in one case, a missing
// protected-video table. On the other paths it has opened the player, shown a message or found the
// page gone, and returns false so that openMaterial stops.
QCoro::Task<bool> StudentLessonPage::videoGate(QString materialId, QString title) {
  auto guard = alive.guard();
  const auto courses = courseRepository;
  // The session facts are read for the log and have no influence on the decision.
  const CourseRepository::SessionFacts session = courses->sessionFacts();
  qCDebug(lcLesson).noquote() << QStringLiteral("[KYR_DIAG] session exists: ") + boolText(session.exists);
  qCDebug(lcLesson).noquote() << QStringLiteral("[KYR_DIAG] user authenticated: ") + boolText(session.authenticated);
  qCDebug(lcLesson).noquote() << QStringLiteral("[KYR_DIAG] material ID: ") + materialId;
  const QString checkFailed = QStringLiteral("تعذر التحقق من حالة الفيديو المحمي.");
  // Declared outside the try so that it can be examined after it. An empty row then means that the
  // query worked and found no record, since a failed query leaves through a catch.
  std::optional<Held<VideoStatusRow>> row;
  try {
    row = co_await courses->getProtectedVideo(materialId);
  } catch (const tx::PostgrestException& e) {
    qCDebug(lcLesson).noquote() << QStringLiteral("[KYR_DIAG] Postgrest error code: ") + e.code();
    qCDebug(lcLesson).noquote() << QStringLiteral("[KYR_DIAG] Postgrest error message: ") + e.message();
    // A backend without the protected-video table serves videos as stored files.
    if (e.code() == QLatin1String("42P01") || e.code() == QLatin1String("PGRST205")) co_return true;
    // A query that failed for another reason says nothing about how the video is stored, so there
    // is no fallback to the stored file.
    if (guard) tx::SnackBar::show(this, checkFailed);
    co_return false;
  } catch (const std::exception& e) {
    qCDebug(lcLesson).noquote() << QStringLiteral("[KYR_DIAG] unexpected error type: ") + tx::describe(e).typeName;
    if (guard) tx::SnackBar::show(this, checkFailed);
    co_return false;
  }
  qCDebug(lcLesson).noquote() << QStringLiteral("[KYR_DIAG] query returned null: ") + boolText(!row.has_value());
  qCDebug(lcLesson).noquote() << QStringLiteral("[KYR_DIAG] video status: ") +
                                     (row ? row->statusAsPrinted()
                                          : QStringLiteral("null"));
  // The log lines above use local values, so they are written even if the page closed during the
  // query. From here on the page itself is needed.
  if (!guard) co_return false;
  if (!row) {
    tx::SnackBar::show(this, QStringLiteral("تشخيص KYR: لم يتم العثور على سجل الفيديو لهذا المعرّف."));
    co_return false;
  }
  if (row->status() == QLatin1String("ready")) {
    tx::Navigator* navigator = tx::Navigator::of(this);
    const QString playerTitle = title.isEmpty() ? QStringLiteral("الفيديو المحمي") : title;
    QWidget* player = services_.page(routes::VideoPlayer{materialId, playerTitle}, navigator);
    // The player was made with the navigator as its parent. Without a navigator it has no owner
    // and cannot be shown, so it is deleted here.
    if (navigator) co_await navigator->push(player);
    else delete player;
    co_return false;
  }
  // Reached when a record exists but its status is something other than "ready", compared exactly.
  tx::SnackBar::show(this, QStringLiteral("الفيديو المحمي قيد التجهيز أو التحقق."));
  co_return false;
}

QCoro::Task<> StudentLessonPage::openUrl(QString link) {
  auto guard = alive.guard();
  // Tolerant parsing lets QUrl repair small slips, such as a space in the path. The launch below
  // uses this same parsed value, so what was checked is what is opened.
  const QUrl url(link, QUrl::TolerantMode);
  // The links come from teachers and server replies: web, mail and telephone links go to the
  // desktop, never a local file or a scheme that starts another program.
  if (!LinkifiedText::isExternalLink(url)) {
    if (guard) tx::SnackBar::show(this, QStringLiteral("رابط المادة غير صالح."));
    co_return;
  }
  tx::UrlLauncher& launcher = services_.urlLauncher();
  const bool opened = co_await launcher.launch(url);
  if (!opened && guard) tx::SnackBar::show(this, QStringLiteral("تعذر فتح المادة."));
}

QCoro::Task<> StudentLessonPage::showTextDialog(QString title, QString text) {
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("materialTextDialog"));
  dialog->setWindowTitle(title);
  // The theme frames every dialog (rounded, bordered, white); the column only spaces the parts.
  auto* col = new QVBoxLayout(dialog);
  col->setSpacing(12);
  QLabel* heading = CardParts::startAligned(P::label(dialog, title, QStringLiteral("materialTextTitle"), 18, true));
  col->addWidget(heading);
  auto* scroll = new QScrollArea(dialog);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  P::makeTransparent(scroll);
  // The text sits in a column of its own, so that the scroll area sizes it by the width it has.
  auto* column = new QWidget;
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  auto* content = new LinkifiedText(services_.urlLauncher(), text, std::nullopt, std::nullopt, true, column);
  content->setObjectName(QStringLiteral("materialText"));
  columnLayout->addWidget(content);
  columnLayout->addStretch();
  scroll->setWidget(column);
  // QScrollArea::setWidget turns autoFillBackground on for the widget it is given, so this line
  // must follow it. Set earlier, it would be undone and the column would paint its own background
  // over the transparent scroll area.
  column->setAutoFillBackground(false);
  col->addWidget(scroll, 1);
  QPushButton* close = P::addCloseButton(dialog, col, QStringLiteral("materialTextClose"));
  // As tall as its text needs (a line of text makes a small dialog), up to most of the window;
  // a longer text scrolls inside it.
  const int width = 560;
  const QMargins margins = col->contentsMargins();
  const int inner = width - margins.left() - margins.right();
  // A wrapping text gives its height for the width it will have; a part that cannot, or that
  // answers 0 or less, is measured by its size hint. With side margins of 20, that width is 560 -
  // 40 = 520.
  const auto heightAt = [inner](QWidget* part) {
    const int h = part->hasHeightForWidth() ? part->heightForWidth(inner) : -1;
    return h > 0 ? h : part->sizeHint().height();
  };
  // Two spacings separate the three parts: heading, text and close button. At a spacing of 12 they
  // add 24, and the last 8 pixels are extra room.
  const int needed = margins.top() + margins.bottom() + heightAt(heading) + heightAt(content) +
                     close->sizeHint().height() + 2 * col->spacing() + 8;
  // A window 800 high leaves room for 680. In one 150 high the share is 127, less than the lower
  // bound of 160; std::max lifts it to 160, because std::clamp is undefined when its upper bound
  // is below the lower one.
  const int room = window() ? int(window()->height() * 0.85) : 600;
  dialog->resize(width, std::clamp(needed, 160, std::max(160, room)));
  co_await tx::openDialog(dialog);
}

// ---- view --------------------------------------------------------------------------------------

void StudentLessonPage::buildContent(QWidget* parent) {
  // The widgets are made once, in the order in which they appear; lesson texts, cards and
  // visibility are left to the render methods. The constructor adds list to the page's layout
  // afterwards, so list must be set here.
  const ScrollColumn scroll = scrollColumn(parent, QStringLiteral("lessonList"));
  list = scroll.scroll;
  QVBoxLayout* col = scroll.column;
  QWidget* content = scroll.content;

  auto* card = P::card(content, QStringLiteral("lessonCard"));
  auto* cardCol = new QVBoxLayout(card);
  cardCol->setSpacing(6);
  cardCol->addWidget(P::icon(card, QStringLiteral("book"), AppIcon::Book, P::blue, 28));
  lessonTitle = CardParts::startAligned(P::label(card, {}, QStringLiteral("lessonTitle"), 22, true));
  cardCol->addWidget(lessonTitle);
  lessonDescription = CardParts::startAligned(P::label(card, {}, QStringLiteral("lessonDescription")));
  cardCol->addWidget(lessonDescription);
  lessonDuration = P::label(card, {}, QStringLiteral("lessonDuration"), 0, false, P::grey);
  cardCol->addWidget(lessonDuration);
  col->addWidget(card);

  auto* progressCard = P::card(content, QStringLiteral("lessonProgressCard"));
  auto* progressCol = new QVBoxLayout(progressCard);
  const ProgressHead head = addProgressHead(progressCard, progressCol, QStringLiteral("تقدمك في الدرس"),
                                            QStringLiteral("lessonPercent"), 0, QStringLiteral("lessonProgressBar"));
  percent = head.percent;
  bar = head.bar;
  completedMark =
      completeMark(progressCard, QStringLiteral("تم إكمال هذا الدرس"), QStringLiteral("lessonCompletedMark"), false);
  // The cast relies on completeMark giving its widget a QHBoxLayout. The stretch keeps the mark at
  // the start of the row.
  static_cast<QHBoxLayout*>(completedMark->layout())->addStretch();
  progressCol->addWidget(completedMark);
  col->addWidget(progressCard);

  auto* materialsHeading =
      P::label(content, QStringLiteral("مواد الدرس"), QStringLiteral("materialsHeading"), 18, true);
  materialsHeading->setContentsMargins(0, 8, 0, 0);
  col->addWidget(materialsHeading);
  emptyMaterials = P::card(content, QStringLiteral("emptyMaterials"));
  auto* emptyRow = new QHBoxLayout(emptyMaterials);
  emptyRow->addWidget(P::icon(emptyMaterials, QStringLiteral("folder"), AppIcon::Folder, P::grey, 24));
  emptyRow->addWidget(P::label(emptyMaterials, QStringLiteral("لا توجد مواد لهذا الدرس حاليًا."), {}, 0, false, P::grey),
                      1);
  col->addWidget(emptyMaterials);
  // Left empty here, as renderMaterials adds the cards. The layout must be in the column before
  // that, because the cards take their parent from materialColumn->parentWidget(), which is null
  // for a layout that is not installed.
  materialColumn = new QVBoxLayout;
  materialColumn->setSpacing(10);
  col->addLayout(materialColumn);

  QVBoxLayout* sectionCol = nullptr;
  // columnBox hands back its layout through sectionCol, which is why the null pointer above can be
  // used straight after this call.
  auto* section = columnBox(content, QStringLiteral("assignmentsSection"), sectionCol, 10, {0, 8, 0, 0});
  sectionCol->addWidget(
      P::label(section, QStringLiteral("واجبات الدرس"), QStringLiteral("assignmentsHeading"), 18, true));
  emptyAssignments = P::card(section, QStringLiteral("emptyAssignments"));
  auto* noneRow = new QHBoxLayout(emptyAssignments);
  noneRow->addWidget(P::icon(emptyAssignments, QStringLiteral("assignment"), AppIcon::Assignment, P::grey, 24));
  noneRow->addWidget(
      P::label(emptyAssignments, QStringLiteral("لا توجد واجبات لهذا الدرس حاليًا."), {}, 0, false, P::grey), 1);
  sectionCol->addWidget(emptyAssignments);
  assignmentColumn = new QVBoxLayout;
  assignmentColumn->setSpacing(10);
  sectionCol->addLayout(assignmentColumn);
  col->addWidget(section);

  // This notice and the button below are counterparts: renderProgress shows one and hides the
  // other.
  doneBox =
      P::notice(content, QStringLiteral("تم إكمال الدرس"), P::green, QStringLiteral("lessonDoneBox"), AppIcon::Check);
  col->addWidget(doneBox);
  markButton = new IconButton(QStringLiteral("تحديد الدرس كمكتمل"), AppIcon::CheckCircle,
                              QStringLiteral("markCompletedButton"), content);
  markButton->setFixedHeight(48);
  // The click handler returns at once while the detached task runs on.
  connect(markButton, &QPushButton::clicked, this, [this] { tx::detach(markCompleted(), "mark completed"); });
  col->addWidget(markButton);
  col->addStretch();
}

void StudentLessonPage::render() {
  // The app bar title is set before the early returns, so a reload keeps the last lesson's title
  // in view, and the first load shows the general one.
  const QString title = lesson ? lesson->title() : QString();
  titleLabel->setText(title.isEmpty() ? QStringLiteral("الدرس") : title);
  // True means that the loading or error view has taken over and the content is to be left as it
  // is. The lambda lets that view start the load again.
  if (showLoadingOrLoadError(body, *load_, errorText, QStringLiteral("تعذر تحميل الدرس"), [this] { loadLesson(); }))
    return;
  // Before a load has succeeded nobody can say whether the lesson exists, so neither the list nor
  // the not-found text is chosen yet.
  if (!loaded) return;
  notFound->setVisible(!lesson);
  list->setVisible(lesson.has_value());
  if (lesson) {
    renderLesson();
    renderProgress();
    renderMaterials();
    renderAssignments();
  }
  body->showContent();
}

void StudentLessonPage::renderLesson() {
  const LessonRow& l = *lesson;
  lessonTitle->setText(l.title());
  showTextIfAny(lessonDescription, l.description());
  // The label and the unit are put around the minutes when the row has them; otherwise the empty
  // text hides the line, so no unit is left standing without a number.
  showTextIfAny(lessonDuration, l.hasDurationMinutes()
                                    ? QStringLiteral("مدة الدرس: ") + l.durationMinutes() + QStringLiteral(" دقيقة")
                                    : QString());
}

void StudentLessonPage::renderProgress() {
  // The clamp keeps stored values within the scale: 130 shows as 100% and -5 as 0%. In between the
  // label rounds, so 66.6 shows as 67%.
  const double shown = std::clamp(progress, 0.0, 100.0);
  percent->setText(QString::number(std::llround(shown)) + QStringLiteral("%"));
  if (completed) {
    P::setColor(percent, P::green);
  } else {
    // Undoes the green of a completed lesson, for a reload that finds it not completed. A default
    // palette lets the label inherit its colours again, and an invalid QVariant removes the
    // dynamic property.
    percent->setPalette(QPalette());
    percent->setProperty("textColor", QVariant());
  }
  // Scaled to the bar's own maximum and not taken from the rounded label: 66.6 gives 67 on a bar
  // of 100 and 666 on a bar of 1000.
  bar->setValue(int(std::lround(shown / 100.0 * bar->maximum())));
  completedMark->setVisible(completed);
  doneBox->setVisible(completed);
  markButton->setVisible(!completed);
}

void StudentLessonPage::renderMaterials() {
  emptyMaterials->setVisible(materials.isEmpty());
  while (materialCards.size() > materials.size()) PageKit::discard(materialCards.takeLast());
  // Cards are reused across loads. Going from 5 materials to 3 discards the last two, going from 3
  // to 5 adds two, and the loop further down refills them all.
  while (materialCards.size() < materials.size()) {
    auto* card = new MaterialCard(materialColumn->parentWidget());
    // Cards are added and removed at the end, so a card keeps its position for life and the
    // handler can look up the material when tapped. The bounds check covers a tap on a card that
    // outlasts a shorter list, and held gives openMaterial its own hold on the row.
    const int index = int(materialCards.size());
    connect(card, &TapCard::tapped, this, [this, index] {
      if (index < materials.size()) tx::detach(openMaterial(materials.held(index)), "open material");
    });
    materialColumn->addWidget(card);
    materialCards << card;
  }
  for (int i = 0; i < materials.size(); ++i) {
    const MaterialRow material = materials[i];
    // The cast holds because the loop above puts MaterialCard objects into this list; another card
    // class there would break it.
    auto* card = static_cast<MaterialCard*>(materialCards[i]);
    const QString type = material.type();
    const MaterialKind kind = materialKind(type);
    card->setObjectName(QStringLiteral("material_") + material.id());
    card->icon->setPixmap(appIconPixmap(kind.icon, 24, P::blue));
    card->icon->setProperty("icon", kind.iconKind);
    card->title->setText(material.title());
    const QString description = material.description();
    // The kind stands on a line of its own under the description, or alone when there is none, so
    // the subtitle is not empty.
    card->subtitle->setText(description.isEmpty() ? kind.name : description + QStringLiteral("\n") + kind.name);
  }
}

void StudentLessonPage::renderAssignments() {
  emptyAssignments->setVisible(assignments.isEmpty());
  while (assignmentCards.size() > assignments.size()) PageKit::discard(assignmentCards.takeLast());
  while (assignmentCards.size() < assignments.size()) {
    auto* card = new AssignmentCard(assignmentColumn->parentWidget());
    // The handler captures the card and not an index as for the materials, because the id it needs
    // is stored on the card and refreshed with each render.
    connect(card, &TapCard::tapped, this, [this, card] {
      if (!card->assignmentId.isEmpty()) tx::detach(openAssignment(card->assignmentId), "open assignment");
    });
    assignmentColumn->addWidget(card);
    assignmentCards << card;
  }
  for (int i = 0; i < assignments.size(); ++i) {
    const StudentAssignmentRow assignment = assignments[i];
    auto* card = static_cast<AssignmentCard*>(assignmentCards[i]);
    const QString id = assignment.id();
    card->assignmentId = id;
    card->setObjectName(QStringLiteral("assignment_") + id);
    // Without an id there is nothing to open, so the card stops reacting. It must be set both
    // ways, since a reused card may have had an id before, or lacked one.
    card->setTappable(!id.isEmpty());
    card->title->setText(assignment.titleOr(QStringLiteral("واجب")));
    showTextIfAny(card->instructions, assignment.instructions());
    card->maxScore->setText(QStringLiteral("الدرجة القصوى: ") + assignment.maxScore());
    showTextIfAny(card->due, assignment.hasDueAt()
                                 ? QStringLiteral("موعد التسليم: ") + formatAssignmentDate(assignment.dueInstant())
                                 : QString());
  }
}
