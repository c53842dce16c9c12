/*
 * Runs the accounts page: the filters and the search field feed load(), the fetched Listing lands
 * in load_, and render() turns it into cards or into a loading, error or empty state. The type
 * menu and the cards read the assistant flag and the permissions from that same Listing. A button
 * press is resolved from a card to an account and starts a detached coroutine for a status change
 * or a deletion. Both mark the row busy through runWrite; a status change then fetches the list
 * again, while a deletion takes the row out of the held rows.
 */
#include "app/features/admin/presentation/admin_users_page.h"

#include "app/core/data/code_labels.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/write_action.h"
#include "app/features/admin/data/admin_assistants_repository.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "app/features/admin/data/admin_teachers_repository.h"
#include "app/features/admin/data/admin_users_repository.h"
#include "app/features/admin/presentation/account_deletion_dialog.h"
#include "app/features/admin/presentation/failure_own_text.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using P = PageKit;

// The order of building matters: load_ comes first, because fillTypeMenu asks it whether the user
// is an assistant, and load() comes last, as it reads the search field and leads to render(),
// which uses the body and the list.
AdminUsersPage::AdminUsersPage(AppServices& services, QWidget* parent)
    : QWidget(parent),
      repository_(services.get<AdminUsersRepository>()),
      teachers_(services.get<AdminTeachersRepository>()),
      assistants_(services.get<AdminAssistantsRepository>()) {
  // The type menu asks what the last load learnt from the start.
  load_ = new KeptLoad<Listing>(
      this, [this] { render(); }, failureOwnText);
  QVBoxLayout* host = framePage(this, {.name = QStringLiteral("AdminUsersPage"),
                                       .title = QStringLiteral("إدارة المستخدمين"),
                                       .reload = [this] { load(); },
                                       .refreshTip = QString()})
                          .host;

  // Each part is made where it stays (a styled widget moved to another parent is styled again).
  auto* filtersBox = new QWidget(host->parentWidget());
  auto* filtersInset = new QVBoxLayout(filtersBox);
  filtersInset->setContentsMargins(16, 12, 16, 0);
  QFrame* filters = P::card(filtersBox, QStringLiteral("usersFilterPanel"));
  filtersInset->addWidget(filters);
  auto* filterColumn = new QVBoxLayout(filters);
  search_ = new SearchField(QStringLiteral("usersSearch"), QStringLiteral("الاسم أو البريد أو الهاتف"), filters);
  search_->setClearable(false);
  // Typing alone asks nothing: the backend searches when asked by the button or Enter.
  QAction* searchNow = search_->searchSign();
  searchNow->setToolTip(QStringLiteral("بحث"));
  connect(searchNow, &QAction::triggered, this, [this] { load(); });
  connect(search_, &QLineEdit::returnPressed, this, [this] { load(); });
  filterColumn->addWidget(search_);
  // Typed text not searched yet says how to search, so the list under it is not read as its answer.
  searchHint_ = P::label(filters, QStringLiteral("اضغط Enter أو زر البحث لعرض النتائج."), QStringLiteral("usersSearchHint"),
                         12, false, P::grey);
  searchHint_->hide();
  filterColumn->addWidget(searchHint_);
  // Both sides are compared trimmed, so adding only spaces to a searched "ali" keeps the hint
  // hidden, while "alia" shows it until the next load.
  connect(search_, &QLineEdit::textChanged, this,
          [this](const QString& text) { searchHint_->setVisible(text.trimmed() != searchedText_); });
  auto* menus = new QHBoxLayout;
  const auto menu = [&](const QString& label, const QString& name) {
    auto* box = new QVBoxLayout;
    box->addWidget(P::label(filters, label, name + QStringLiteral("Label"), 12, true));
    auto* combo = new QComboBox(filters);
    combo->setObjectName(name);
    box->addWidget(combo);
    menus->addLayout(box, 1);
    return combo;
  };
  typeMenu_ = menu(QStringLiteral("نوع الحساب"), QStringLiteral("accountTypeFilter"));
  statusMenu_ = menu(QStringLiteral("الحالة"), QStringLiteral("accountStatusFilter"));
  for (const auto& [value, label] : QList<std::pair<QString, QString>>{
           {"all", "كل الحالات"}, {"active", "نشط"}, {"suspended", "موقوف"}, {"blocked", "محظور"}})
    statusMenu_->addItem(label, value);
  fillTypeMenu();
  // activated fires only for a user's choice, not when code sets the index, so refilling the menu
  // in fillTypeMenu starts no load.
  connect(typeMenu_, &QComboBox::activated, this, [this](int index) {
    typeFilter_ = typeMenu_->itemData(index).toString();
    load();
  });
  connect(statusMenu_, &QComboBox::activated, this, [this](int index) {
    statusFilter_ = statusMenu_->itemData(index).toString();
    load();
  });
  filterColumn->addLayout(menus);
  host->addWidget(filtersBox);

  // Painted cards: thousands of accounts cost their rows, not a widget tree each.
  body_ = new PageBody(host);
  host->setStretchFactor(body_, 1);
  auto* listHost = new QWidget(body_->contentParent());
  auto* listMargins = new QVBoxLayout(listHost);
  listMargins->setContentsMargins(12, 8, 12, 0);
  body_->setContent(listHost);
  list_ = new InfoCardList(listHost, QStringLiteral("usersList"),
                           new InfoCardModel(viewedBy<AdminProfileRow>([this](const AdminProfileRow& row) { return cardLook(row); })));
  connect(list_, &InfoCardList::buttonActivated, this, &AdminUsersPage::pressed);
  listMargins->addWidget(list_);

  load();
}

AdminUsersPage::~AdminUsersPage() = default;

QString AdminUsersPage::statusLabel(const std::optional<QString>& status) {
  if (!status) return QStringLiteral("—");
  return codeLabel(*status, {{"active", "نشط"}, {"suspended", "موقوف"}, {"blocked", "محظور"}});
}

bool AdminUsersPage::isLoading() const { return load_->isBusy(); }

int AdminUsersPage::loadCount() const { return load_->finishedCount(); }

const HeldRows<AdminProfileRow>& AdminUsersPage::rows() const { return load_->value().rows; }

bool AdminUsersPage::isAssistant() const { return load_->value().assistant; }

// An assistant gets four types and an administrator a fifth, the administration. Only a finished
// load tells which kind of user this is, so each successful render calls this again; until then
// the default Listing counts as no assistant and five are shown.
void AdminUsersPage::fillTypeMenu() {
  QList<std::pair<QString, QString>> types = {
      {"all", "الكل"}, {"teacher", "المعلمون"}, {"student", "الطلاب"}, {"parent", "أولياء الأمور"}};
  if (!isAssistant()) types.append(std::pair<QString, QString>(QStringLiteral("admin"), QStringLiteral("الإدارة")));
  // Four against five entries: the count alone tells which version the menu holds, so an unchanged
  // one is left as it is. Two versions of equal length would need another test.
  if (typeMenu_->count() == types.size()) return;
  const QSignalBlocker quiet(typeMenu_);
  typeMenu_->clear();
  for (const auto& [value, label] : types) typeMenu_->addItem(label, value);
  // An assistant whose choice was the administration sees it as every type, as it is sent.
  const int index = typeMenu_->findData(typeFilter_);
  // findData gives -1 for a filter that is not in the menu, and index 0 is "all". typeFilter_
  // itself stays "admin"; fetch makes the matching swap when it sends the type.
  typeMenu_->setCurrentIndex(index >= 0 ? index : 0);
}

// ---- loading --------------------------------------------------------------------------------------

void AdminUsersPage::load() {
  searchedText_ = search_->text().trimmed();
  searchHint_->hide();
  load_->fetch(fetch(assistants_, repository_, typeFilter_, statusFilter_, search_->text()));
}

// Static and fed by value: the coroutine frame owns the repositories and the filter texts, so a
// page that closes or filters that change during a wait cannot disturb it. Permissions are asked
// only for an assistant and stay empty for others, whom they do not limit.
QCoro::Task<AdminUsersPage::Listing> AdminUsersPage::fetch(std::shared_ptr<AdminAssistantsRepository> assistants,
                                                           std::shared_ptr<AdminUsersRepository> repository,
                                                           QString type, QString status, QString query) {
  Listing listing;
  // Newlines keep the three parts from running together, so two different choices of filters do
  // not end up as one key. render() hands this key to showHeldRows along with the rows.
  listing.keptBy = type + QLatin1Char('\n') + status + QLatin1Char('\n') + query;
  listing.assistant = co_await assistants->isAssistant();
  if (listing.assistant) listing.permissions = co_await assistants->getMyPermissions();
  // The check comes before the accounts are requested, so an assistant without the key never
  // causes that request; the exception ends the fetch as a failure.
  if (listing.assistant && !listing.permissions.contains(QStringLiteral("manage_users")))
    throw tx::OperationFailure(QStringLiteral("لا تملك صلاحية إدارة المستخدمين."));
  const QString sentType = listing.assistant && type == QLatin1String("admin") ? QStringLiteral("all") : type;
  listing.rows = co_await repository->getAdminUsers(sentType, status, query);
  co_return listing;
}

void AdminUsersPage::render() {
  if (load_->isBusy()) return body_->showLoading();
  if (const std::optional<QString>& error = load_->error()) {
    body_->showEmpty(AppIcon::Error, *error);
    return;
  }
  fillTypeMenu();
  // The cards are refilled even when there are no rows, ahead of the empty notice, so that the
  // cards of the last search do not remain in the list behind it.
  showHeldRows(list_->cards(), rows(), load_->value().keptBy);
  if (rows().isEmpty()) return body_->showEmpty(AppIcon::Person, QStringLiteral("لا توجد حسابات مطابقة."));
  body_->showContent();
}

// ---- cards ----------------------------------------------------------------------------------------

InfoCardLook AdminUsersPage::cardLook(const AdminProfileRow& account) const {
  InfoCardLook look;
  look.title = accountDisplayValue(account.fullName());
  look.chip = accountRoleLabel(account.roleCode());
  look.chipColor = P::blue;
  look.lines = {{QStringLiteral("البريد"), accountDisplayValue(account.email())},
                {QStringLiteral("الهاتف"), accountDisplayValue(account.phone())},
                {QStringLiteral("الحالة"), accountDisplayValue(statusLabel(account.statusCode()))},
                {QStringLiteral("المدينة"), accountDisplayValue(account.city())},
                {QStringLiteral("التخصص"), accountDisplayValue(account.specialization())},
                {QStringLiteral("تاريخ الإنشاء"), accountDisplayValue(account.createdAt())}};
  look.note = QStringLiteral("ID: ") + account.id();
  // An administrator may always toggle; an assistant needs "manage_teachers" on top of the
  // "manage_users" that fetch demands. Without it a teacher's card has the deletion button alone.
  const bool mayToggle = !isAssistant() || load_->value().permissions.contains(QStringLiteral("manage_teachers"));
  const QString role = account.role();
  const bool teacher = role == QLatin1String("teacher");
  const bool student = role == QLatin1String("student");
  if (teacher && mayToggle) {
    // The comparison is exact and runToggle makes the same one, so label and action agree:
    // "active" offers suspending, while "suspended", "blocked" or another value offers activating.
    const bool active = account.status() == QLatin1String("active");
    look.buttons << CardButtonLook{QStringLiteral("toggleTeacherButton"),
                                   active ? QStringLiteral("إيقاف المعلم") : QStringLiteral("تفعيل المعلم"),
                                   active ? AppIcon::Pause : AppIcon::Play, P::blue};
  }
  // Accounts of other roles, such as "parent" or "admin", get no buttons.
  if (teacher || student)
    look.buttons << CardButtonLook{QStringLiteral("previewDeletionButton"), QStringLiteral("معاينة ثم حذف الحساب"),
                                   AppIcon::Checklist, P::red};
  return look;
}

// Works by the account's id, not by the row number: the cards turn the number into a key, which is
// then searched for in the held rows. When the account is no longer among them, the press does
// nothing.
void AdminUsersPage::pressed(int row, const QString& button) {
  // The row the card shows now: a reload may have refilled it since it was painted.
  const QString key = list_->cards()->keyAt(row);
  const auto shown = firstHeld(rows(), [&key](const AdminProfileRow& account) { return account.id() == key; });
  if (!shown) return;
  if (button == QLatin1String("toggleTeacherButton")) return toggleTeacher(*shown);
  if (button == QLatin1String("previewDeletionButton")) return previewDeletion(*shown);
}

// A set has no order, so with several rows busy this gives any one of them.
QString AdminUsersPage::busyRowId() const {
  const QSet<QString>& held = list_->cards()->busyKeys()->keys();
  return held.isEmpty() ? QString() : *held.begin();
}

// ---- a teacher's status ---------------------------------------------------------------------------

void AdminUsersPage::toggleTeacher(Held<AdminProfileRow> row) { tx::detach(runToggle(std::move(row)), "toggle teacher"); }

// The row comes by value because the coroutine goes on after toggleTeacher has returned; a
// reference would dangle after the first wait. The new status is fixed from that row before the
// question is asked, so a "blocked" account is asked about activation and sent as "active".
QCoro::Task<> AdminUsersPage::runToggle(Held<AdminProfileRow> account) {
  const QString id = account.id();
  const bool suspend = account.status() == QLatin1String("active");
  const QString newStatus = suspend ? QStringLiteral("suspended") : QStringLiteral("active");
  ConfirmSpec question;
  question.name = QStringLiteral("teacherStatusDialog");
  question.title = suspend ? QStringLiteral("إيقاف حساب المعلم") : QStringLiteral("تفعيل حساب المعلم");
  question.text = QStringLiteral("هل تريد ") + (suspend ? QStringLiteral("إيقاف") : QStringLiteral("إعادة تفعيل")) +
                  QStringLiteral(" حساب ") + accountDisplayValue(account.fullName()) + QStringLiteral("؟");
  question.confirmText = QStringLiteral("تأكيد");
  question.safeDefault = suspend;
  WriteSpec spec;
  spec.confirm = std::move(question);
  spec.row = {list_->cards()->busyKeys(), id};
  spec.failureLead = QStringLiteral("تعذر تحديث الحالة: ");
  spec.failureText = failureOwnText;
  // The row stays busy until the list shows its new status.
  std::function<QCoro::Task<>()> change = [this, repository = teachers_, newStatus, id] {
    return thenReloaded(keepAlive(repository, repository->setTeacherStatus(newStatus, id)), load_, [this] {
      tx::SnackBar::show(this, QStringLiteral("تم تحديث حالة الحساب."));
      load();
    });
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// ---- account deletion -----------------------------------------------------------------------------

void AdminUsersPage::previewDeletion(Held<AdminProfileRow> row) { tx::detach(runDeletion(std::move(row)), "preview deletion"); }

// Runs two writes one after the other: the first covers the preview and both questions, the second
// the deletion itself. Keeping them apart lets a failure speak of the preview or of the deletion,
// and a "no" ends the work before anything is deleted.
QCoro::Task<> AdminUsersPage::runDeletion(Held<AdminProfileRow> row) {
  auto guard = alive_.guard();
  const QString id = row.id();
  // Shared because the answer is written in another coroutine: previewAndConfirm holds its own
  // copy of the pointer, and the flag stays false when a dialog is declined or the page goes
  // between the steps.
  auto confirmed = std::make_shared<bool>(false);
  WriteSpec spec;
  // The row is busy from the preview until the deletion has answered.
  spec.row = {list_->cards()->busyKeys(), id};
  spec.failureLead = QStringLiteral("تعذرت معاينة أثر الحذف: ");
  spec.failureText = failureOwnText;
  std::function<QCoro::Task<>()> change = [this, row, confirmed] { return previewAndConfirm(row, confirmed); };
  const bool previewed = co_await runWrite(this, std::move(change), std::move(spec));
  // The guard is tested first, since the page may have been destroyed during the wait and
  // deleteAccount uses its members. A preview that ran without failing is not consent, hence the
  // separate flag.
  if (!guard || !previewed || !*confirmed) co_return;
  co_await deleteAccount(row);
}

// What the deletion would remove, then the two questions; `confirmed` says both were answered yes.
QCoro::Task<> AdminUsersPage::previewAndConfirm(Held<AdminProfileRow> row, std::shared_ptr<bool> confirmed) {
  auto guard = alive_.guard();
  const QString id = row.id();
  // A local copy keeps the repository alive across the wait even if the page and its own pointer
  // go away.
  const auto repository = repository_;
  const Held<DeletionPreviewRow> preview = co_await repository->previewAccountDeletion(id);
  if (!guard) co_return;
  QPointer<QDialog> dialog = makeDeletionPreviewDialog(this, preview, id);
  // The dialog is awaited before the guard is read, because the page can disappear while it is
  // open; the second dialog needs a living page as its parent.
  if (co_await tx::openDialog(dialog) != QDialog::Accepted || !guard) co_return;
  dialog = makeDeletionConfirmDialog(this, accountDisplayValue(row.fullName()), id);
  *confirmed = co_await tx::openDialog(dialog) == QDialog::Accepted;
}

QCoro::Task<> AdminUsersPage::deleteAccount(Held<AdminProfileRow> row) {
  const QString id = row.id();
  const QString name = accountDisplayValue(row.fullName());
  WriteSpec spec;
  spec.row = {list_->cards()->busyKeys(), id};
  spec.successText = QStringLiteral("تم حذف حساب ") + name + QStringLiteral(" وبياناته وملفاته المرتبطة.");
  spec.failureLead = QStringLiteral("تعذر إكمال الحذف: ");
  spec.failureText = [](const std::exception& e) {
    QString text = failureOwnText(e);
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    // "Exception: " has 11 characters, so "Failed: Exception: no access" becomes "Failed: no
    // access". Only the first occurrence is taken out.
    if (at >= 0) text.remove(at, 11);
    return text;
  };
  // The card goes at once: a reload might still find the account while the backend removes it.
  spec.reload = [this, id] {
    // A reference into load_, so the filtered list replaces the one that rows() and pressed read.
    // With three accounts and one deleted, two cards remain under the same keptBy; once the last
    // one goes, the empty notice appears.
    HeldRows<AdminProfileRow>& rows = load_->value().rows;
    rows = rows.filtered([&id](const AdminProfileRow& account) { return account.id() != id; });
    showHeldRows(list_->cards(), rows, load_->value().keptBy);
    if (rows.isEmpty()) body_->showEmpty(AppIcon::Person, QStringLiteral("لا توجد حسابات مطابقة."));
  };
  std::function<QCoro::Task<>()> change = [repository = repository_, id] {
    return discardResult(keepAlive(repository, repository->deleteAccount(id)));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}
