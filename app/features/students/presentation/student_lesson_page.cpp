#include "app/features/students/presentation/student_lesson_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/linkified_text.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/placeholders/placeholder_pages.h"
#include "app/features/students/presentation/kyr/kyr_video_player_page.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "platform/backend/backend_client.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/url_launcher.h"
#include "app/core/network/network_status_service.h"
#include "app/core/services/app_services.h"

#include <QAction>
#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {
Q_LOGGING_CATEGORY(lcLesson, "talvorix.student.lesson")

using P = PageKit;
using tx::Json;
using tx::JsonList;
using tx::textOf;

const QString kMaterialFailureLead = QStringLiteral("تعذر فتح المادة: ");
constexpr tx::milliseconds kFailureDuration{5000};

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The waiting dialog of a material being prepared: nothing but its opening closes it.
class WaitingDialog : public QDialog {
 public:
  WaitingDialog(QWidget* parent, const QString& text) : QDialog(parent) {
    setObjectName(QStringLiteral("materialWaitingDialog"));
    setModal(true);
    setLayoutDirection(Qt::RightToLeft);
    auto* row = new QHBoxLayout(this);
    row->addWidget(new BusyIndicator(28, 3, this));
    row->addWidget(P::label(this, text, QStringLiteral("materialWaitingText")), 1);
  }
  void reject() override {}
  void closeNow() { QDialog::done(QDialog::Accepted); }
};

AppIcon materialGlyph(const QString& type) {
  if (type == QLatin1String("video")) return AppIcon::Video;
  if (type == QLatin1String("pdf")) return AppIcon::File;
  if (type == QLatin1String("document")) return AppIcon::File;
  if (type == QLatin1String("image")) return AppIcon::Explore;
  if (type == QLatin1String("link")) return AppIcon::Link;
  if (type == QLatin1String("text")) return AppIcon::Notes;
  return AppIcon::File;
}
}  // namespace

StudentLessonPage::StudentLessonPage(QString lessonId, QWidget* parent)
    : QWidget(parent),
      lessonId_(std::move(lessonId)),
      courseRepository(std::make_shared<CourseRepository>(tx::BackendClient::instance())),
      assignmentRepository(std::make_shared<AssignmentRepository>(tx::BackendClient::instance())) {
  QWidget* bar = makeAppBar(this, QStringLiteral("الدرس"), true);
  titleLabel = bar->findChild<QLabel*>(QStringLiteral("appBarTitle"));

  PageKit::addPullToRefresh(this, [this] { tx::detach(loadLesson(), "lesson reload"); });

  bodyLayout = P::setUpPage(this, QStringLiteral("StudentLessonPage"), bar);
  tx::detach(loadLesson(), "lesson load");
}

QString StudentLessonPage::materialTypeName(const QString& type) {
  if (type == QLatin1String("video")) return QStringLiteral("فيديو");
  if (type == QLatin1String("pdf")) return QStringLiteral("ملف PDF");
  if (type == QLatin1String("document")) return QStringLiteral("مستند");
  if (type == QLatin1String("image")) return QStringLiteral("صورة");
  if (type == QLatin1String("link")) return QStringLiteral("رابط");
  if (type == QLatin1String("text")) return QStringLiteral("نص");
  return QStringLiteral("مادة تعليمية");
}

QString StudentLessonPage::formatAssignmentDate(const Json& value) {
  QString text = textOf(value).trimmed();
  QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(QString(text).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
  if (!at.isValid()) return QStringLiteral("غير محدد");
  const QDateTime local = at.toLocalTime();
  const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  return two(local.date().day()) + QLatin1Char('/') + two(local.date().month()) + QLatin1Char('/') +
         QString::number(local.date().year()) + QStringLiteral(" - ") + two(local.time().hour()) + QLatin1Char(':') +
         two(local.time().minute());
}

// ---- load and completion -----------------------------------------------------------------------

QCoro::Task<> StudentLessonPage::loadLesson() {
  auto guard = alive.guard();
  const quint64 generation = loads.next();
  loading = true;
  errorText.reset();
  render();
  try {
    const auto courses = courseRepository;
    const auto assignmentReads = assignmentRepository;
    auto [row, materialRows, progressRow, assignmentRows] = co_await tx::whenAll(
        courses->getLessonById(lessonId_), courses->getMaterials(lessonId_), courses->getLessonProgress(lessonId_),
        assignmentReads->getAssignmentsForLesson(lessonId_));
    if (!guard || !loads.isCurrent(generation)) co_return;
    lesson = row;
    materials = materialRows;
    assignments = assignmentRows;
    progress = progressRow ? tx::parseDecimal(textOf(*progressRow, "progress_percent")).value_or(0.0) : 0.0;
    if (std::isnan(progress)) progress = 0;
    completed = progressRow && tx::has(*progressRow, "completed_at");
    loading = false;
  } catch (const std::exception& e) {
    if (!guard || !loads.isCurrent(generation)) co_return;
    loading = false;
    errorText = AppErrorMessage::safeMessage(e);
  }
  render();
}

QCoro::Task<> StudentLessonPage::markCompleted() {
  auto guard = alive.guard();
  try {
    const auto courses = courseRepository;
    co_await courses->saveLessonProgress(lessonId_);
    if (!guard) co_return;
    progress = 100;
    completed = true;
    render();
    tx::SnackBar::show(this, QStringLiteral("تم تسجيل إكمال الدرس بنجاح."), tx::milliseconds(4000));
  } catch (const std::exception& e) {
    if (!guard) co_return;
    tx::SnackBar::show(this, QStringLiteral("تعذر حفظ التقدم: ") + AppErrorMessage::safeMessage(e));
  }
}

QCoro::Task<> StudentLessonPage::openAssignment(QString assignmentId) {
  auto guard = alive.guard();
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  co_await navigator->push(new StudentAssignmentPage(assignmentId));
  if (!guard) co_return;
  co_await loadLesson();
}

// ---- material opening --------------------------------------------------------------------------

QCoro::Task<> StudentLessonPage::openMaterial(Json material) {
  auto guard = alive.guard();
  const QString kind = textOf(material, "type");
  const QString title = textOf(material, "title");
  if (kind == QLatin1String("text")) {
    const QString description = textOf(material, "description");
    // Arguments are built before the wait: temporaries inside a co_await expression are fragile.
    const QString shown = description.isEmpty() ? QStringLiteral("لا يوجد نص للمادة.") : description;
    co_await showTextDialog(title, shown);
    co_return;
  }
  const QString externalUrl = textOf(material, "external_url");
  if (kind == QLatin1String("link") && !externalUrl.isEmpty()) {
    co_await openUrl(externalUrl);
    co_return;
  }
  const QString materialId = textOf(material, "id");
  if (materialId.isEmpty()) {
    tx::SnackBar::show(this, QStringLiteral("تعذر تحديد المادة المطلوبة."));
    co_return;
  }
  if (kind.toLower() == QLatin1String("video")) {
    const bool goOn = co_await videoGate(materialId, title);
    if (!goOn || !guard) co_return;
  }
  const bool isPdf = kind.toLower() == QLatin1String("pdf");
  const QString storagePath = textOf(material, "storage_path");
  if (!isPdf && storagePath.isEmpty()) {
    tx::SnackBar::show(this, QStringLiteral("ملف المادة غير موجود في التخزين."));
    co_return;
  }
  if (!guard) co_return;

  // Each opening has its own dialog; it is closed at most once.
  QPointer<WaitingDialog> dialog = new WaitingDialog(
      this, isPdf ? QStringLiteral("جاري تجهيز نسخة PDF المحمية...") : QStringLiteral("جاري تجهيز الملف..."));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  bool dialogOpen = true;
  const auto closeLoadingDialog = [&dialogOpen, &dialog, &guard] {
    if (!dialogOpen || !guard) return;
    dialogOpen = false;
    if (dialog) dialog->closeNow();
  };

  try {
    QString link;
    const auto courses = courseRepository;
    if (isPdf)
      link = co_await watermarkedCopy(materialId);
    else
      link = co_await courses->createMaterialSignedUrl(storagePath);
    if (!guard) co_return;
    closeLoadingDialog();
    co_await openUrl(link);
  } catch (const tx::FunctionException& e) {
    closeLoadingDialog();
    if (!guard) co_return;
    const Json& details = e.details();
    const QString text = details.is_object() && tx::has(details, "error")
                             ? textOf(details, "error")
                             : QStringLiteral("فشل الاتصال بخدمة حماية الملفات. تحقق من نشر الوظيفة وإعداداتها.");
    tx::SnackBar::show(this, text, kFailureDuration);
  } catch (const std::exception& e) {
    closeLoadingDialog();
    if (!guard) co_return;
    tx::SnackBar::show(this, kMaterialFailureLead + AppErrorMessage::safeMessage(e), kFailureDuration);
  }
}

QCoro::Task<bool> StudentLessonPage::videoGate(QString materialId, QString title) {
  auto guard = alive.guard();
  tx::BackendClient& client = tx::BackendClient::instance();
  const auto& session = client.auth().currentSession();
  qCDebug(lcLesson).noquote() << QStringLiteral("[KYR_DIAG] session exists: ") + boolText(session.has_value());
  qCDebug(lcLesson).noquote() << QStringLiteral("[KYR_DIAG] user authenticated: ") +
                                     boolText(session.has_value() && !session->user.is_null());
  qCDebug(lcLesson).noquote() << QStringLiteral("[KYR_DIAG] material ID: ") + materialId;
  const QString checkFailed = QStringLiteral("تعذر التحقق من حالة الفيديو المحمي.");
  std::optional<Json> row;
  try {
    row = co_await client.from(QStringLiteral("kyr_videos"))
              .select(QStringLiteral("status"))
              .eq(QStringLiteral("material_id"), materialId)
              .limit(1)
              .maybeSingle();
  } catch (const tx::PostgrestException& e) {
    qCDebug(lcLesson).noquote() << QStringLiteral("[KYR_DIAG] Postgrest error code: ") + e.code();
    qCDebug(lcLesson).noquote() << QStringLiteral("[KYR_DIAG] Postgrest error message: ") + e.message();
    // A backend without the protected-video table serves videos as stored files.
    if (e.code() == QLatin1String("42P01") || e.code() == QLatin1String("PGRST205")) co_return true;
    if (guard) tx::SnackBar::show(this, checkFailed);
    co_return false;
  } catch (const std::exception& e) {
    qCDebug(lcLesson).noquote() << QStringLiteral("[KYR_DIAG] unexpected error type: ") + tx::describe(e).typeName;
    if (guard) tx::SnackBar::show(this, checkFailed);
    co_return false;
  }
  qCDebug(lcLesson).noquote() << QStringLiteral("[KYR_DIAG] query returned null: ") + boolText(!row.has_value());
  qCDebug(lcLesson).noquote() << QStringLiteral("[KYR_DIAG] video status: ") +
                                     (row ? tx::nestedTextOf(tx::field(*row, "status")) : QStringLiteral("null"));
  if (!guard) co_return false;
  if (!row) {
    tx::SnackBar::show(this, QStringLiteral("تشخيص KYR: لم يتم العثور على سجل الفيديو لهذا المعرّف."));
    co_return false;
  }
  if (textOf(*row, "status") == QLatin1String("ready")) {
    tx::Navigator* navigator = tx::Navigator::of(this);
    const QString playerTitle = title.isEmpty() ? QStringLiteral("الفيديو المحمي") : title;
    AppServices services(tx::BackendClient::instance(), NetworkStatusService::instance());
    QWidget* player = new KyrVideoPlayerPage(services, materialId, playerTitle);
    if (navigator)
      co_await navigator->push(player);
    else
      delete player;
    co_return false;
  }
  tx::SnackBar::show(this, QStringLiteral("الفيديو المحمي قيد التجهيز أو التحقق."));
  co_return false;
}

QCoro::Task<QString> StudentLessonPage::watermarkedCopy(QString materialId) {
  Json body = Json::object();
  body["materialId"] = tx::toStd(materialId);
  const QString function = QStringLiteral("get-watermarked-material");
  const tx::FunctionResponse reply = co_await tx::BackendClient::instance().functions().invoke(function, body);
  const bool statusOk = reply.status >= 200 && reply.status <= 299;
  if (statusOk && reply.data.is_object()) {
    const Json& url = tx::field(reply.data, "url");
    if (url.is_string() && !textOf(url).trimmed().isEmpty()) co_return textOf(url);
  }
  QString message;
  if (reply.data.is_object()) message = textOf(reply.data, "error");
  if (message.isEmpty()) message = QStringLiteral("لم يتمكن الخادم من تجهيز النسخة المحمية.");
  throw tx::OperationFailure(message);
}

QCoro::Task<> StudentLessonPage::openUrl(QString link) {
  auto guard = alive.guard();
  const QUrl url(link, QUrl::TolerantMode);
  // The links come from teachers and server replies: only web links go to the desktop, never a
  // local file or a scheme that starts another program.
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty()) {
    if (guard) tx::SnackBar::show(this, QStringLiteral("رابط المادة غير صالح."));
    co_return;
  }
  const bool opened = co_await tx::UrlLauncher::instance().launch(url);
  if (!opened && guard) tx::SnackBar::show(this, QStringLiteral("تعذر فتح المادة."));
}

QCoro::Task<> StudentLessonPage::showTextDialog(QString title, QString text) {
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("materialTextDialog"));
  dialog->setLayoutDirection(Qt::RightToLeft);
  dialog->setWindowTitle(title);
  dialog->resize(520, 420);
  auto* col = new QVBoxLayout(dialog);
  col->addWidget(P::label(dialog, title, QStringLiteral("materialTextTitle"), 18, true));
  auto* scroll = new QScrollArea(dialog);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new LinkifiedText(tx::UrlLauncher::instance(), text, std::nullopt, std::nullopt, true);
  content->setObjectName(QStringLiteral("materialText"));
  scroll->setWidget(content);
  col->addWidget(scroll, 1);
  P::addCloseButton(dialog, col, QStringLiteral("materialTextClose"));
  co_await tx::openDialog(dialog);
}

// ---- view --------------------------------------------------------------------------------------

void StudentLessonPage::render() {
  const QString title = lesson ? textOf(*lesson, "title") : QString();
  if (titleLabel) titleLabel->setText(title.isEmpty() ? QStringLiteral("الدرس") : title);
  P::showBody(bodyLayout, buildBody());
}

QWidget* StudentLessonPage::buildBody() {
  if (loading) return P::spinner(this);
  if (errorText)
    return P::errorView(this, QStringLiteral("تعذر تحميل الدرس"), *errorText,
                        [this] { tx::detach(loadLesson(), "lesson retry"); });
  if (!lesson) {
    auto* missing = P::label(this, QStringLiteral("الدرس غير موجود."), QStringLiteral("lessonNotFound"));
    missing->setAlignment(Qt::AlignCenter);
    return missing;
  }
  QVBoxLayout* col = nullptr;
  QScrollArea* scroll = P::scrollList(this, QStringLiteral("lessonList"), col);
  QWidget* content = scroll->widget();

  const Json& l = *lesson;
  auto* card = P::card(content, QStringLiteral("lessonCard"));
  auto* cardCol = new QVBoxLayout(card);
  cardCol->addWidget(P::icon(card, QStringLiteral("book"), AppIcon::Book, {}, 28));
  cardCol->addWidget(P::label(card, textOf(l, "title"), QStringLiteral("lessonTitle"), 22, true));
  const QString description = textOf(l, "description");
  if (!description.isEmpty()) cardCol->addWidget(P::label(card, description, QStringLiteral("lessonDescription")));
  if (tx::has(l, "duration_minutes"))
    cardCol->addWidget(P::label(card, QStringLiteral("مدة الدرس: ") + textOf(l, "duration_minutes") + QStringLiteral(" دقيقة"),
                                QStringLiteral("lessonDuration"), 0, false, P::grey));
  col->addWidget(card);
  col->addWidget(buildProgressCard(content));
  col->addWidget(P::label(content, QStringLiteral("مواد الدرس"), QStringLiteral("materialsHeading"), 18, true));
  if (materials.isEmpty()) col->addWidget(buildEmptyMaterials(content));
  for (const Json& material : materials) col->addWidget(buildMaterial(content, material));
  col->addWidget(buildAssignmentsSection(content));
  col->addWidget(buildCompletionButton(content));
  col->addStretch();
  return scroll;
}

QWidget* StudentLessonPage::buildProgressCard(QWidget* parent) {
  const double shown = std::clamp(progress, 0.0, 100.0);
  auto* card = P::card(parent, QStringLiteral("lessonProgressCard"));
  auto* col = new QVBoxLayout(card);
  auto* top = new QHBoxLayout;
  top->addWidget(P::label(card, QStringLiteral("تقدمك في الدرس"), {}, 0, true));
  top->addStretch();
  top->addWidget(P::label(card, QString::number(std::llround(shown)) + QStringLiteral("%"), QStringLiteral("lessonPercent"),
                          0, true, completed ? P::green : QColor()));
  col->addLayout(top);
  col->addWidget(P::progressBar(card, shown / 100.0, QStringLiteral("lessonProgressBar")));
  if (completed) {
    auto* row = new QHBoxLayout;
    row->addWidget(P::icon(card, QStringLiteral("check"), AppIcon::Check, P::green, 16));
    row->addWidget(P::label(card, QStringLiteral("تم إكمال هذا الدرس"), QStringLiteral("lessonCompletedMark"), 0, false, P::green));
    row->addStretch();
    col->addLayout(row);
  }
  return card;
}

QWidget* StudentLessonPage::buildEmptyMaterials(QWidget* parent) {
  auto* card = P::card(parent, QStringLiteral("emptyMaterials"));
  auto* row = new QHBoxLayout(card);
  row->addWidget(P::icon(card, QStringLiteral("folder"), AppIcon::File, P::grey, 24));
  row->addWidget(P::label(card, QStringLiteral("لا توجد مواد لهذا الدرس حاليًا."), {}, 0, false, P::grey), 1);
  return card;
}

QWidget* StudentLessonPage::buildMaterial(QWidget* parent, const Json& material) {
  const QString type = textOf(material, "type");
  auto* card = new TapCard(parent, QStringLiteral("material_") + textOf(material, "id"));
  auto* row = new QHBoxLayout(card);
  QString iconKind = materialTypeName(type) == QStringLiteral("مادة تعليمية") ? QStringLiteral("generic") : type;
  row->addWidget(P::icon(card, iconKind, materialGlyph(type), {}, 24, QStringLiteral("materialIcon")));
  auto* texts = new QVBoxLayout;
  texts->addWidget(P::label(card, textOf(material, "title"), QStringLiteral("materialTitle"), 0, true));
  const QString description = textOf(material, "description");
  const QString sub = description.isEmpty() ? materialTypeName(type) : description + QStringLiteral("\n") + materialTypeName(type);
  auto* subLabel = P::label(card, sub, QStringLiteral("materialSubtitle"), 0, false, P::grey);
  P::limitLines(subLabel, 2);
  texts->addWidget(subLabel);
  row->addLayout(texts, 1);
  row->addWidget(P::icon(card, QStringLiteral("open"), AppIcon::Link, P::grey, 18));
  connect(card, &TapCard::tapped, this, [this, material] { tx::detach(openMaterial(material), "open material"); });
  return card;
}

QWidget* StudentLessonPage::buildAssignmentsSection(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("assignmentsSection"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(P::label(box, QStringLiteral("واجبات الدرس"), QStringLiteral("assignmentsHeading"), 18, true));
  if (assignments.isEmpty()) {
    auto* card = P::card(box, QStringLiteral("emptyAssignments"));
    auto* row = new QHBoxLayout(card);
    row->addWidget(P::icon(card, QStringLiteral("assignment"), AppIcon::Assignment, P::grey, 24));
    row->addWidget(P::label(card, QStringLiteral("لا توجد واجبات لهذا الدرس حاليًا."), {}, 0, false, P::grey), 1);
    col->addWidget(card);
  }
  for (const Json& assignment : assignments) col->addWidget(buildAssignmentCard(box, assignment));
  return box;
}

QWidget* StudentLessonPage::buildAssignmentCard(QWidget* parent, const Json& assignment) {
  const QString id = textOf(assignment, "id");
  auto* card = new TapCard(parent, QStringLiteral("assignment_") + id);
  card->setTappable(!id.isEmpty());
  auto* row = new QHBoxLayout(card);
  row->addWidget(P::icon(card, QStringLiteral("assignment"), AppIcon::Assignment, {}, 22));
  auto* texts = new QVBoxLayout;
  const QString title = textOf(assignment, "title");
  texts->addWidget(P::label(card, tx::has(assignment, "title") ? title : QStringLiteral("واجب"),
                            QStringLiteral("assignmentTitle"), 0, true));
  const QString instructions = textOf(assignment, "instructions");
  if (!instructions.isEmpty()) {
    auto* l = P::label(card, instructions, QStringLiteral("assignmentInstructions"), 0, false, P::grey);
    P::limitLines(l, 2);
    texts->addWidget(l);
  }
  auto* facts = new QHBoxLayout;
  facts->addWidget(P::label(card, QStringLiteral("الدرجة القصوى: ") + textOf(assignment, "max_score"),
                            QStringLiteral("assignmentMaxScore")));
  if (tx::has(assignment, "due_at"))
    facts->addWidget(P::label(card, QStringLiteral("موعد التسليم: ") + formatAssignmentDate(tx::field(assignment, "due_at")),
                              QStringLiteral("assignmentDue")));
  facts->addStretch();
  texts->addLayout(facts);
  row->addLayout(texts, 1);
  row->addWidget(P::icon(card, QStringLiteral("chevron"), AppIcon::Chevron, P::grey, 18));
  if (!id.isEmpty())
    connect(card, &TapCard::tapped, this, [this, id] { tx::detach(openAssignment(id), "open assignment"); });
  return card;
}

QWidget* StudentLessonPage::buildCompletionButton(QWidget* parent) {
  if (completed) {
    return P::notice(parent, QStringLiteral("تم إكمال الدرس"), P::green, QStringLiteral("lessonDoneBox"), AppIcon::Check);
  }
  auto* button = P::button(parent, QStringLiteral("تحديد الدرس كمكتمل"), QStringLiteral("markCompletedButton"));
  button->setIcon(QIcon());
  connect(button, &QPushButton::clicked, this, [this] { tx::detach(markCompleted(), "mark completed"); });
  return button;
}
