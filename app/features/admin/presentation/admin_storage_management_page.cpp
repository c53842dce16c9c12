/*
 * Shows each teacher's storage use against a quota, with totals above a searchable list of cards,
 * and lets one quota at a time be changed. A load either replaces the held rows or sets an error,
 * and render() then draws from what stands; the totals cover every held row, while the search
 * narrows only the cards. Changing a quota runs as a coroutine: the dialog, a second question when
 * the new quota is below the use, then the write, which is given a reload to bring in the new
 * figures. The page may be destroyed while the coroutine waits, so it tests a QPointer before it
 * touches members again.
 */
#include "app/features/admin/presentation/admin_storage_management_page.h"

#include "app/core/format/byte_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/flow_layout.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/write_action.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "app/features/admin/data/admin_storage_repository.h"
#include "app/features/admin/presentation/failure_own_text.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

using P = PageKit;

namespace {

// Bytes in one mebibyte (1024 × 1024). Both directions of the quota field's conversion use it, so
// 50 typed becomes 52428800 bytes and reads back as 50.
constexpr qint64 kQuotaMib = 1048576;

// One figure of the summary: a small grey label over its bold value.
QLabel* quotaSummaryFigure(QWidget* parent, FlowLayout* flow, const QString& title, const QString& name) {
  auto* box = new QWidget(parent);
  box->setFixedWidth(145);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(CardParts::startAligned(P::label(box, title, {}, 12, false, P::grey)));
  // The value starts empty and goes back to the caller, which keeps the pointer; render() writes
  // the figure once rows are there.
  QLabel* value = CardParts::startAligned(P::label(box, QString(), name, 15, true));
  column->addWidget(value);
  flow->addWidget(box);
  return value;
}

// An e-mail, phone or id kept left to right inside a right-to-left line, so that digits and
// hyphens stay in their order next to the Arabic around them.
QString quotaLatin(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

}  // namespace

// Builds the widgets once, from top to bottom, and starts the first load as its last step. Later
// loads only refill what is made here.
AdminStorageManagementPage::AdminStorageManagementPage(AppServices& services, QWidget* parent)
    : QWidget(parent), repository_(services.get<AdminStorageRepository>()) {
  QVBoxLayout* host = framePage(this, {.name = QStringLiteral("AdminStorageManagementPage"),
                                       .title = QStringLiteral("إدارة بيانات التطبيق والتخزين"),
                                       .reload = [this] { load(); }})
                          .host;

  body_ = new PageBody(host);
  host->setStretchFactor(body_, 1);
  const auto [list, column, content] = scrollColumn(body_->contentParent(), QStringLiteral("storageList"));
  body_->setContent(list);

  const auto [summary, summaryColumn] = P::cardColumn(content, QStringLiteral("storageSummary"), {16, 14, 16, 14}, 10);
  summaryColumn->addWidget(CardParts::startAligned(
      P::label(summary, QStringLiteral("ملخص سعة المعلمين"), QStringLiteral("summaryTitle"), 16, true)));
  auto* figures = new QWidget(summary);
  auto* flow = new FlowLayout(figures, 12);
  countValue_ = quotaSummaryFigure(figures, flow, QStringLiteral("عدد المعلمين"), QStringLiteral("teacherCount"));
  usedValue_ = quotaSummaryFigure(figures, flow, QStringLiteral("المساحة المستخدمة"), QStringLiteral("usedTotal"));
  quotaValue_ = quotaSummaryFigure(figures, flow, QStringLiteral("إجمالي الحصص"), QStringLiteral("quotaTotal"));
  summaryColumn->addWidget(figures);
  totalBar_ = P::progressBar(summary, 0, QStringLiteral("totalBar"));
  summaryColumn->addWidget(totalBar_);
  column->addWidget(summary);

  search_ = new SearchField(QStringLiteral("storageSearch"),
                            QStringLiteral("ابحث باسم المعلم أو البريد أو الهاتف أو المعرف"), content);
  // Typing changes the match on rows already held; it asks nothing of the repository and leaves
  // the totals as they are.
  connect(search_, &QLineEdit::textChanged, this, [this] { renderList(); });
  column->addWidget(search_);

  QFrame* note =
      P::notice(content,
                QStringLiteral("الأرقام المعروضة هي إجمالي الملفات التي تحسبها دالة التخزين الحالية في "
                               "course-materials وquestion-media فقط. لا تتوفر حاليًا دالة موثقة لعرض الملفات "
                               "المنفردة أو حذفها، لذلك لا تعرض هذه الشاشة ملفات أو أحجامًا غير مؤكدة."),
                P::blue, QStringLiteral("storageNote"), AppIcon::Info);
  column->addWidget(note);

  // Painted cards, made only for the teachers in sight: every teacher account is listed.
  cards_ = new InfoCardList(content, QStringLiteral("storageTeacherCards"), InfoCardModel::ofHeld<TeacherStorageRow>(&quotaLook));
  cards_->growWithRows();
  // The signal carries a position and a button name. The position is turned into a key and the key
  // is looked up in teachers_, so a click whose key belongs to no held teacher does nothing.
  connect(cards_, &InfoCardList::buttonActivated, this, [this](int row, const QString& name) {
    if (name != QLatin1String("editQuotaButton")) return;
    // The row the card shows now: a reload may have refilled it since it was painted.
    const QString key = cards_->cards()->keyAt(row);
    if (const auto shown = firstHeld(teachers_, [&key](const TeacherStorageRow& teacher) { return teacher.id() == key; }))
      editQuota(*shown);
  });
  // A search over many teachers lands after the keystroke that started it.
  connect(cards_->cards(), &SharedRowsModel::rowsShown, this, [this] { showMatchCount(); });
  column->addWidget(cards_);
  noResults_ = P::label(content, QStringLiteral("لا توجد نتائج."), QStringLiteral("noResultsText"), 0, false, P::grey);
  noResults_->setAlignment(Qt::AlignCenter);
  noResults_->hide();
  column->addWidget(noResults_);
  column->addStretch();

  // Made after the widgets that render() writes to, and before load(), which uses it at once.
  load_ = new PageLoad(this, [this] { render(); });
  P::addPullToRefresh(this, [this] { load(); });
  load();
}

AdminStorageManagementPage::~AdminStorageManagementPage() = default;

// ---- texts ----------------------------------------------------------------------------------------

QString AdminStorageManagementPage::sizeText(qint64 bytes) {
  // The number after a unit's name is its count of decimals: one for kilobytes and two for the
  // larger units, as in 1.5 and 50.00. Plain bytes have none.
  static const ByteText::Units units{QStringLiteral("بايت"),
                                     QStringLiteral("كيلوبايت"),
                                     1,
                                     QStringLiteral("ميجابايت"),
                                     2,
                                     QStringLiteral("جيجابايت"),
                                     2};
  return ByteText::sizeText(bytes, units);
}

// The needle must come trimmed and lower-cased, as renderList() makes it, because only the row's
// texts are lowered here. An empty needle would match every row. No page state is read, which lets
// the search call this off the window's thread.
bool AdminStorageManagementPage::matches(const TeacherStorageRow& row, const QString& needle) {
  for (const QString& text : {row.fullName(), row.email(), row.phone(), row.id()})
    if (text.toLower().contains(needle)) return true;
  return false;
}

// Rounds to the nearest whole mebibyte: 1572864 bytes, which is 1.5, reads as 2. Anything under
// half a mebibyte reads as 0, a text quotaBytesFromText() refuses.
QString AdminStorageManagementPage::quotaFieldText(qint64 quotaBytes) {
  return QString::number(qRound64(double(quotaBytes) / double(kQuotaMib)));
}

// Spaces around the number are allowed, so " 5 " gives 5242880. Blank text, "1.5", "0" and "-3"
// all give none, and the dialog takes none as "cannot be saved".
std::optional<qint64> AdminStorageManagementPage::quotaBytesFromText(const QString& text) {
  bool ok = false;
  const qint64 mib = text.trimmed().toLongLong(&ok);
  // The upper bound is tested by division, before the multiplication below could overflow. The
  // largest number accepted is 8796093022207.
  if (!ok || mib <= 0 || mib > std::numeric_limits<qint64>::max() / kQuotaMib) return std::nullopt;
  return mib * kQuotaMib;
}

// ---- loading --------------------------------------------------------------------------------------

bool AdminStorageManagementPage::isLoading() const { return load_->isBusy(); }

int AdminStorageManagementPage::loadCount() const { return load_->finishedCount(); }

void AdminStorageManagementPage::load() {
  load_->start<HeldRows<TeacherStorageRow>>(
      repository_->teacherStorage(),
      [this](HeldRows<TeacherStorageRow> rows) {
        // The error is cleared on success, not when a load starts, so it stays known until new
        // rows have taken its place.
        error_.reset();
        teachers_ = std::move(rows);
      },
      // The rows of the last good load stay behind the error until a load succeeds.
      [this](const std::exception& e) { error_ = failureOwnText(e); });
}

void AdminStorageManagementPage::render() {
  // While this holds, the figures and cards below are not touched and keep what they last showed.
  if (showLoadOrError(body_, *load_, error_, {}, [this] { load(); })) {
    // The button is found by its object name and need not be there, hence the test before its icon
    // is set.
    if (auto* retry = body_->findChild<QPushButton*>(QStringLiteral("retryButton")))
      retry->setIcon(appIcon(AppIcon::Refresh, retry->palette().color(QPalette::ButtonText), 18));
    return;
  }
  // Summed over all held teachers, whatever the search has narrowed the cards to.
  qint64 used = 0, quota = 0;
  for (const TeacherStorageRow& row : teachers_) {
    used += row.usedBytes();
    quota += row.quotaBytes();
  }
  countValue_->setText(QString::number(teachers_.size()));
  usedValue_->setText(sizeText(used));
  quotaValue_->setText(sizeText(quota));
  // The bar counts in thousandths: a share of 0.25 sets it to 250. Rounding, not cutting off,
  // keeps a product such as 249.9999 from landing one step low.
  totalBar_->setValue(int(std::lround(ByteText::usedShare(used, quota) * 1000)));
  // The rows are shared with the list, not copied; the search typed so far applies to them.
  showHeldRows(cards_->cards(), teachers_);
  // Called here as well as on rowsShown, so that the message fits the new rows before the content
  // comes into view.
  showMatchCount();
  body_->showContent();
}

void AdminStorageManagementPage::renderList() {
  // Normalised once here, then copied into the predicate, since the search may still be running
  // after this function has returned and the field has changed.
  const QString needle = search_->text().trimmed().toLower();
  // The search runs off the window's thread for a long list: it reads only the row and the text.
  if (needle.isEmpty()) cards_->cards()->setMatch({}, needle);
  else cards_->cards()->setMatch(
        viewedBy<TeacherStorageRow>([needle](const TeacherStorageRow& row) { return matches(row, needle); }), needle);
  // For a search that is still running this only keeps the message hidden; rowsShown brings the
  // call that decides.
  showMatchCount();
}

// The message needs both an empty list and no search under way. Without the second test it could
// show while matches are still being looked for.
void AdminStorageManagementPage::showMatchCount() {
  noResults_->setVisible(cards_->cards()->rowCount() == 0 && !cards_->cards()->isSearching());
}

// ---- cards ----------------------------------------------------------------------------------------

InfoCardLook AdminStorageManagementPage::quotaLook(const TeacherStorageRow& row) {
  // The look is built from the row alone, with no page state, so the card model can ask for it
  // whenever a card is needed.
  InfoCardLook look;
  look.tile = true;
  look.tileIcon = AppIcon::Person;
  look.accent = P::blue;
  const QString id = row.id();
  const QString dash = QStringLiteral("—");
  look.title = row.fullNameOr(QStringLiteral("دون اسم"));
  // Both parts are wrapped in isolates, which the bidirectional algorithm skips when it looks for
  // a line's direction. The right-to-left mark (U+200F) in front supplies that direction, so the
  // e-mail comes first from the right and the phone after it.
  look.subtitle = QChar(0x200F) + quotaLatin(row.emailIfHeld().value_or(dash)) + QStringLiteral(" · ") +
                  quotaLatin(row.phoneIfHeld().value_or(dash));
  const qint64 used = row.usedBytes(), quota = row.quotaBytes();
  look.lines << std::pair{QStringLiteral("المستخدم"), sizeText(used)}
             << std::pair{QStringLiteral("الحصة"), sizeText(quota)};
  // Same calculation as the total bar, here for one teacher.
  look.progress = ByteText::usedShare(used, quota);
  look.lines << std::pair{QStringLiteral("الحالة"), row.statusIfHeld().value_or(dash)}
             << std::pair{QStringLiteral("معرف المعلم"), quotaLatin(id)};
  // The name must equal the one the constructor's buttonActivated handler tests for; otherwise the
  // click is dropped.
  look.buttons = {{.name = QStringLiteral("editQuotaButton"),
                   .text = QStringLiteral("تعديل الحصة"),
                   .icon = AppIcon::Edit,
                   .color = P::blue}};
  look.buttonsAtEnd = true;
  return look;
}

// ---- quota ----------------------------------------------------------------------------------------

void AdminStorageManagementPage::editQuota(Held<TeacherStorageRow> row) { tx::detach(runEditQuota(std::move(row)), "edit storage quota"); }

// The row is taken by value, so the coroutine owns its hold on it across each wait, even if a
// reload replaces teachers_ meanwhile. The comparison with the used bytes further down still reads
// this row.
QCoro::Task<> AdminStorageManagementPage::runEditQuota(Held<TeacherStorageRow> row) {
  const QString id = row.id();
  auto* dialog = new FormDialog(this, QStringLiteral("quotaDialog"), QStringLiteral("تعديل الحصة التخزينية"),
                                QStringLiteral("حفظ"), AppIcon::Save, true, 380);
  QLineEdit* field = dialog->addLine(QStringLiteral("الحصة بالميجابايت"), QStringLiteral("quotaField"));
  PageKit::numberField(field, Qt::ImhDigitsOnly);
  field->setText(quotaFieldText(row.quotaBytes()));
  dialog->column()->addWidget(CardParts::startAligned(
      P::label(dialog, QStringLiteral("الحد الأدنى 1 ميجابايت"), QStringLiteral("quotaHint"), 12, false, P::grey)));
  dialog->addInput(field);
  // Written by the save handler and read after the dialog has closed, so it is shared between the
  // two and does not depend on the field still being there.
  auto chosen = std::make_shared<std::optional<qint64>>();
  // Only a whole number above 0 closes the dialog; with anything else "حفظ" does nothing, with no
  // message (the hint under the field says what is asked), and shows it by being off.
  connect(field, &QLineEdit::textChanged, dialog,
          [dialog](const QString& text) { dialog->saveButton()->setEnabled(quotaBytesFromText(text).has_value()); });
  // The text is parsed again at the moment of saving, so what is stored in chosen is the number
  // that closed the dialog.
  connect(dialog, &FormDialog::saveRequested, dialog, [dialog, field, chosen] {
    *chosen = quotaBytesFromText(field->text());
    if (*chosen) dialog->accept();
  });
  field->setFocus();
  QPointer<AdminStorageManagementPage> self(this);
  const int answer = co_await tx::openDialog(QPointer<QDialog>(dialog));
  // Nothing has been written yet, and savingId_ is not set, so isSaving() stays false for as long
  // as only the quota dialog is open.
  if (!self || answer != QDialog::Accepted || !*chosen) co_return;

  savingId_ = id;
  const qint64 bytes = **chosen;
  // Holds the repository, the id and the byte count by value and nothing of the page, so the
  // request does not need the page to stay open.
  std::function<QCoro::Task<>()> change = [repository = repository_, id, bytes] {
    return keepAlive(repository, repository->setTeacherQuota(id, bytes));
  };
  WriteSpec spec;
  // A quota below what the teacher already stores takes away the room to upload: asked first.
  if (const qint64 used = row.usedBytes(); bytes < used) {
    // Only a smaller quota asks. With 52428800 bytes in use, typing 50 saves without a question,
    // while 49 brings it up.
    ConfirmSpec question;
    question.name = QStringLiteral("quotaBelowUseDialog");
    question.title = QStringLiteral("الحصة أقل من المستخدم");
    question.text = QStringLiteral("الحصة الجديدة ") + sizeText(bytes) +
                    QStringLiteral(" أقل مما يستخدمه المعلم حاليًا ") + sizeText(used) +
                    QStringLiteral(". لن يتمكن من رفع ملفات جديدة حتى يحذف بعض ملفاته. هل تريد حفظ الحصة؟");
    question.confirmText = QStringLiteral("حفظ الحصة");
    spec.confirm = std::move(question);
  }
  spec.successText = QStringLiteral("تم تحديث الحصة التخزينية.");
  spec.failureLead = QStringLiteral("تعذر تحديث الحصة: ");
  spec.failureText = failureOwnText;
  // The reload may be called after the page has gone, so it goes through the QPointer and not
  // through a captured this.
  spec.reload = [self] {
    if (self) self->load();
  };
  // Only this teacher's card waits for the save.
  spec.row = {cards_->cards()->busyKeys(), id};
  co_await runWrite(this, std::move(change), std::move(spec));
  // savingId_ is a member, so the page must be known to exist before it is reset.
  if (!self) co_return;
  savingId_.reset();
}
