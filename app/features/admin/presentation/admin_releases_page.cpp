/*
 * Lets an administrator upload an app build and read the list of registered releases below the
 * form. The form is drawn from three values, the chosen platform, the picked file and whether a
 * publication is running: code that changes one of them calls renderForm afterwards. The list is
 * drawn by render from the state of load_, which shows a spinner, an error, an empty note or the
 * cards. Picking and publishing run as detached coroutines, so each checks that the page still
 * exists before touching it after a wait. A successful publication empties the form and loads the
 * list again.
 */
#include "app/features/admin/presentation/admin_releases_page.h"

#include "app/core/format/byte_text.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/plain_cards.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/text_line.h"
#include "app/core/widgets/write_action.h"
#include "app/features/admin/data/admin_release_rows.h"
#include "app/features/admin/data/admin_releases_repository.h"
#include "app/features/admin/presentation/failure_own_text.h"
#include "platform/failures/failures.h"
#include "platform/ui/snack_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using P = PageKit;

namespace {

// A size after an Arabic lead keeps its own order ("1.5 KB", not "KB 1.5").
QString releaseIsolated(const QString& value) { return QChar(0x2066) + value + QChar(0x2069); }

// Only "android" is tested, so every other value gives EXE; runPick and renderForm split the
// platforms the same way.
QString releaseExtension(const QString& platform) {
  return platform == QLatin1String("android") ? QStringLiteral("APK") : QStringLiteral("EXE");
}

}  // namespace

// The order matters: the form and the list's widgets come first, then load_, whose callback draws
// into them, and last renderForm and load, which need all of it.
AdminReleasesPage::AdminReleasesPage(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(&services), repository_(services.get<AdminReleasesRepository>()) {
  QVBoxLayout* host = framePage(this, {.name = QStringLiteral("AdminReleasesPage"),
                                       .title = QStringLiteral("إدارة إصدارات التطبيقات"),
                                       .reload = [this] { load(); }})
                          .host;

  const auto [list, column, content] = scrollColumn(host->parentWidget(), QStringLiteral("releasesList"));
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(12);
  host->addWidget(list, 1);

  // The form.
  QFrame* form = P::card(content, QStringLiteral("releaseFormCard"));
  auto* formColumn = new QVBoxLayout(form);
  formColumn->setSpacing(10);
  formColumn->addWidget(
      wrappedLine(form, QStringLiteral("رفع إصدار جديد"), QStringLiteral("releaseFormTitle"), 18, true));
  formColumn->addWidget(wrappedLine(
      form, QStringLiteral("ارفع ملف Android بصيغة APK أو Windows بصيغة EXE، ثم انشره ليظهر ضمن إصدارات المنصة."),
      QStringLiteral("releaseFormIntro"), 13));
  formColumn->addWidget(wrappedLine(form, QStringLiteral("المنصة"), QStringLiteral("releasePlatformLabel"), 13, true));
  platformBox_ = new QComboBox(form);
  platformBox_->setObjectName(QStringLiteral("releasePlatform"));
  // renderForm selects these items by position, 0 for android and 1 for windows, so their order
  // must stay. The second argument is the value that setPlatform stores.
  platformBox_->addItem(QStringLiteral("Android (APK)"), QStringLiteral("android"));
  platformBox_->addItem(QStringLiteral("Windows (EXE)"), QStringLiteral("windows"));
  // activated is sent for a user's choice and not for setCurrentIndex, so renderForm can set the
  // box without coming back here and dropping the picked file. Choosing the current item again
  // does send it, and that clears the pick too.
  connect(platformBox_, &QComboBox::activated, this,
          [this](int index) { setPlatform(platformBox_->itemData(index).toString()); });
  formColumn->addWidget(platformBox_);
  formColumn->addWidget(
      wrappedLine(form, QStringLiteral("رقم الإصدار (مثال 1.2.0)"), QStringLiteral("releaseVersionLabel"), 13, true));
  version_ = new QLineEdit(form);
  version_->setObjectName(QStringLiteral("releaseVersion"));
  formColumn->addWidget(version_);
  formColumn->addWidget(
      wrappedLine(form, QStringLiteral("ملاحظات الإصدار"), QStringLiteral("releaseNotesLabel"), 13, true));
  notes_ = new QPlainTextEdit(form);
  notes_->setObjectName(QStringLiteral("releaseNotes"));
  // Room for three lines of text plus 16 pixels: with a line spacing of 20 the field is 76 pixels
  // high.
  notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 3 + 16);
  formColumn->addWidget(notes_);
  // Created without text; renderForm writes either the prompt or the picked file's name on it.
  pickButton_ = P::button(form, QString(), QStringLiteral("releasePickButton"), false);
  pickButton_->setIcon(appIcon(AppIcon::Attach, pickButton_->palette().color(QPalette::ButtonText), 18));
  connect(pickButton_, &QPushButton::clicked, this, [this] { pickFile(); });
  formColumn->addWidget(pickButton_, 0, Qt::AlignLeading);
  sizeLine_ = wrappedLine(form, QString(), QStringLiteral("releasePickedSize"), 12, false, P::grey);
  formColumn->addWidget(sizeLine_);
  publishButton_ = new IconButton(QStringLiteral("رفع الإصدار ونشره"), AppIcon::ArrowUp,
                                  QStringLiteral("releasePublishButton"), form);
  connect(publishButton_, &QPushButton::clicked, this, [this] { publish(); });
  formColumn->addWidget(publishButton_, 0, Qt::AlignLeading);
  formColumn->addWidget(wrappedLine(form,
                                    QStringLiteral("يتم الرفع إلى مخزن talvorix-app-releases ثم التسجيل عبر "
                                                   "admin_publish_app_release. إذا نجح الرفع وفشل التسجيل، قد يبقى "
                                                   "الملف في التخزين لمراجعته يدويًا."),
                                    QStringLiteral("releaseStorageNote"), 11, false, P::grey));
  column->addWidget(form);

  column->addWidget(
      wrappedLine(content, QStringLiteral("الإصدارات المسجلة"), QStringLiteral("releasesHeading"), 18, true));
  // render picks the pages by number, so the order in which they are added is fixed: 0 the
  // spinner, 1 the error, 2 the empty note, 3 the cards.
  listState_ = new QStackedWidget(content);
  listState_->setObjectName(QStringLiteral("releasesState"));
  listState_->addWidget(P::spinner(listState_));
  listError_ = wrappedLine(listState_, QString(), QStringLiteral("releasesError"), 13, false, P::red);
  listState_->addWidget(listError_);
  listState_->addWidget(
      wrappedLine(listState_, QStringLiteral("لا توجد إصدارات مسجلة بعد."), QStringLiteral("releasesEmpty"), 13));
  // fillCard only adds to a card's layout and removes nothing, so it must be handed a card without
  // earlier lines.
  cards_ = new KeyedColumn(
      plainCards(QStringLiteral("releaseCard")),
      HeldCards<AdminReleaseRow>::rebuildWhenChanged(
          [this](QWidget* card, const AdminReleaseRow& release) { fillCard(card, release); }), listState_);
  cards_->setSpacing(10);
  listState_->addWidget(cards_);
  // Each state takes only the height it needs, so the list grows with its cards.
  connect(listState_, &QStackedWidget::currentChanged, listState_, [this] { listState_->adjustSize(); });
  column->addWidget(listState_);
  column->addStretch();

  load_ = new HeldRowsLoad<AdminReleaseRow>(
      this, [this] { render(); }, failureOwnText);
  // Writes the pick button's first text and hides the size line before the list is requested.
  renderForm();
  load();
}

AdminReleasesPage::~AdminReleasesPage() = default;

// ---- texts ----------------------------------------------------------------------------------------

QString AdminReleasesPage::sizeText(qint64 bytes) {
  static const ByteText::Units units{QStringLiteral("B"), QStringLiteral("KB"), 1, QStringLiteral("MB"), 2, {}, 0};
  return ByteText::sizeText(bytes, units);
}

// A stamp of 2024-05-01 01:00 at +03:00 is 22:00 UTC on the day before and reads 2024/04/30, while
// the same time without a zone reads 2024/05/01. A missing moment gives a dash.
QString AdminReleasesPage::dateText(const std::optional<QDateTime>& moment) {
  if (!moment) return QStringLiteral("—");
  // A stamp with a zone gives its UTC day; one without a zone is taken as written.
  const QDate day = moment->timeSpec() == Qt::LocalTime ? moment->date() : moment->toUTC().date();
  return day.toString(QStringLiteral("yyyy/MM/dd"));
}

// ---- loading --------------------------------------------------------------------------------------

bool AdminReleasesPage::isLoading() const { return load_->isBusy(); }

int AdminReleasesPage::loadCount() const { return load_->finishedCount(); }

const HeldRows<AdminReleaseRow>& AdminReleasesPage::releases() const { return load_->rows(); }

// Runs when the page opens, on the frame's reload and after a successful publication.
void AdminReleasesPage::load() { load_->fetch(repository_->getAppReleases()); }

// Busy is tested first, so a reload shows the spinner even when an error or rows from an earlier
// load are held. An error in turn goes before the rows.
void AdminReleasesPage::render() {
  if (load_->isBusy()) return listState_->setCurrentIndex(0);
  if (const std::optional<QString>& error = load_->error()) {
    listError_->setText(*error);
    return listState_->setCurrentIndex(1);
  }
  // The cards are brought up to date before the page is switched, so the height adjustment that
  // follows the switch measures the new ones.
  showHeldRows(cards_, load_->rows());
  listState_->setCurrentIndex(load_->rows().isEmpty() ? 2 : 3);
}

// Can be called at any time, as it derives everything from the fields and leaves the typed version
// and notes alone.
void AdminReleasesPage::renderForm() {
  platformBox_->setCurrentIndex(platform_ == QLatin1String("android") ? 0 : 1);
  // The extension belongs to the prompt alone, since + binds tighter than the conditional: a
  // picked file shows just its own name.
  pickButton_->setText(picked_ ? picked_->name : QStringLiteral("اختيار ملف ") + releaseExtension(platform_));
  sizeLine_->setVisible(picked_.has_value());
  if (picked_) sizeLine_->setText(QStringLiteral("الحجم: ") + releaseIsolated(sizeText(picked_->sizeInBytes())));
  // Locked during a publication, because choosing a platform would drop the file being sent. The
  // casts give the list one element type, which the loop needs.
  for (QWidget* input : {static_cast<QWidget*>(platformBox_), static_cast<QWidget*>(version_),
                         static_cast<QWidget*>(notes_), static_cast<QWidget*>(pickButton_)})
    input->setEnabled(!publishing_);
  publishButton_->setBusy(publishing_, QStringLiteral("جارٍ الرفع والنشر..."));
  publishButton_->setEnabled(!publishing_);
}

void AdminReleasesPage::setPlatform(const QString& platform) {
  platform_ = platform;
  // The picked file always matches the platform's extension filter.
  picked_.reset();
  renderForm();
}

// ---- cards ----------------------------------------------------------------------------------------

void AdminReleasesPage::fillCard(QWidget* card, const AdminReleaseRow& release) {
  // The cast is unchecked: the card must arrive with a QVBoxLayout already set.
  auto* column = static_cast<QVBoxLayout*>(card->layout());
  column->setSpacing(6);
  const QString platform =
      release.platform() == QLatin1String("android") ? QStringLiteral("Android") : QStringLiteral("Windows");
  const bool active = release.isActive();
  auto* head = new QHBoxLayout;
  // The stretch of 1 gives the title the spare width and keeps the chip at the row's end.
  head->addWidget(
      wrappedLine(card, platform + QStringLiteral(" · ") + release.version(), QStringLiteral("releaseTitle"), 15, true),
      1);
  head->addWidget(P::chip(card, active ? QStringLiteral("نشط") : QStringLiteral("غير نشط"), active ? P::green : P::grey,
                          QStringLiteral("releaseActiveChip")));
  column->addLayout(head);
  // The fallback text stands in for missing notes only; notes that are present but empty show as
  // an empty line.
  column->addWidget(wrappedLine(card, release.releaseNotes().value_or(QStringLiteral("لا توجد ملاحظات")),
                                QStringLiteral("releaseNotesText"), 13));
  column->addWidget(wrappedLine(card,
                                QStringLiteral("حجم الملف: ") + releaseIsolated(sizeText(release.fileSizeBytes())),
                                QStringLiteral("releaseSize"), 13));
  column->addWidget(wrappedLine(card, QStringLiteral("تاريخ النشر: ") + dateText(release.releasedAt()),
                                QStringLiteral("releaseReleasedAt"), 13));
  column->addWidget(wrappedLine(card, QStringLiteral("تاريخ التسجيل: ") + dateText(release.createdAt()),
                                QStringLiteral("releaseCreatedAt"), 13));
  QLabel* pathLine =
      wrappedLine(card, QStringLiteral("مسار التخزين: ") + release.storagePath().value_or(QStringLiteral("—")),
                  QStringLiteral("releaseStoragePath"), 11, false, P::grey);
  // Lets the path be selected with the mouse and copied.
  pathLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(pathLine);
}

// ---- picking and publishing -----------------------------------------------------------------------

void AdminReleasesPage::pickFile() { tx::detach(runPick(), "release pick"); }

QCoro::Task<> AdminReleasesPage::runPick() {
  // The page may be closed while the file dialog is open. This guard lives in the coroutine and
  // turns null then, whereas the plain this pointer would dangle.
  QPointer<AdminReleasesPage> self(this);
  tx::FilePickOptions options;
  options.allowMultiple = false;
  options.allowedExtensions = {platform_ == QLatin1String("android") ? QStringLiteral("apk") : QStringLiteral("exe")};
  try {
    std::optional<QList<tx::PickedFile>> files = co_await services_->filePicker().pickFiles(std::move(options));
    if (!self) co_return;
    // No result or an empty list changes nothing, so a file picked earlier stays.
    if (!files || files->isEmpty()) co_return;
    picked_ = std::move(files->first());
    renderForm();
  } catch (const std::exception& e) {
    // A failure can also arrive after the page is gone, and the message needs the page as its
    // parent.
    if (!self) co_return;
    tx::SnackBar::show(this, QStringLiteral("تعذر اختيار الملف: ") + failureOwnText(e));
  }
}

// Both checks protect runPublish: a second run must not start during the first, and it reads
// picked_ without testing it.
void AdminReleasesPage::publish() {
  if (publishing_) return;
  if (!picked_) {
    tx::SnackBar::show(this, QStringLiteral("اختر ملف الإصدار أولًا."));
    return;
  }
  tx::detach(runPublish(), "release publish");
}

QCoro::Task<> AdminReleasesPage::runPublish() {
  QPointer<AdminReleasesPage> self(this);
  // Set before the first wait, so another click already meets the check in publish.
  publishing_ = true;
  renderForm();
  // The bytes are shared with the picked file, not copied: a build can be large.
  const std::shared_ptr<AdminReleasesRepository> repository = repository_;
  // The form's values are read here, before any waiting, and the version and notes go out as
  // typed. The repository is held along with the task, so the upload does not depend on the page's
  // own pointer to it.
  QCoro::Task<> change = keepAlive(repository, repository->publishRelease(picked_->bytes, picked_->name, platform_,
                                                                          notes_->toPlainText(), version_->text()));
  WriteSpec spec;
  spec.control = publishButton_;
  spec.busyText = QStringLiteral("جارٍ الرفع والنشر...");
  spec.successText = QStringLiteral("تم رفع الإصدار ونشره بنجاح.");
  spec.failureLead = QStringLiteral("تعذر نشر الإصدار: ");
  spec.failureText = failureOwnText;
  // The platform stays as chosen; the fields and the pick are kept when the publication failed.
  spec.reload = [this] {
    // The pick button and size line still show the old file after this; the renderForm that
    // follows the write brings them in line.
    version_->clear();
    notes_->clear();
    picked_.reset();
    load();
  };
  co_await runWrite(this, std::move(change), std::move(spec));
  // The page may have been closed during the upload, and then its fields must not be touched.
  if (!self) co_return;
  publishing_ = false;
  renderForm();
}
