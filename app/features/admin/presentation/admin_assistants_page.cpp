/*
 * Lists assistant administrators as cards and runs three changes on them: creating an account,
 * saving its permissions and switching it on or off. An action does not start while busy_ is set;
 * it opens a dialog in a detached coroutine and passes its write to runListWrite, with listWrite
 * supplying the shared failure text, busy switch and reload. Busy covers the reload that follows a
 * successful write, too. AssistantKeyBoxes serves both the create and the permissions form: it
 * keeps a list of keys and sets its check boxes from that list.
 */
#include "app/features/admin/presentation/admin_assistants_page.h"

#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/floating_button.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/write_action.h"
#include "app/features/admin/data/admin_assistant_rows.h"
#include "app/features/admin/data/admin_assistants_repository.h"
#include "app/features/admin/data/admin_permission_keys.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using P = PageKit;
namespace Keys = AdminPermissionKeys;

namespace {

const QString kGrantAllText = QStringLiteral("منح جميع الصلاحيات التشغيلية");

QColor assistantsDeepOrange() { return QColor(0xFFE65100); }

}  // namespace

// ---- key boxes ------------------------------------------------------------------------------------

AssistantKeyBoxes::AssistantKeyBoxes(QStringList keys, QWidget* parent) : QWidget(parent), keys_(std::move(keys)) {
  // Each key is held once, with the first occurrence keeping its place. setKey and setAll add only
  // keys that are lacking, so this stays true.
  keys_.removeDuplicates();
  setObjectName(QStringLiteral("assistantKeyBoxes"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  grantAll_ = new QCheckBox(kGrantAllText, this);
  grantAll_->setObjectName(QStringLiteral("grantAllBox"));
  // clicked reports the user's action and not setChecked. With toggled, sync() would call back
  // into the setters: unticking one box also unticks this one, and setAll(false) would then wipe
  // the remaining keys.
  connect(grantAll_, &QCheckBox::clicked, this, [this](bool on) { setAll(on); });
  column->addWidget(grantAll_);
  column->addWidget(P::divider(this));
  for (const Keys::AssistantKey& entry : Keys::assistantKeys()) {
    auto* box = new QCheckBox(entry.label, this);
    box->setObjectName(QStringLiteral("key_") + entry.key);
    box->setProperty("permissionKey", entry.key);
    // The key is captured by copy because the loop's reference is gone when the box is clicked.
    connect(box, &QCheckBox::clicked, this, [this, key = entry.key](bool on) { setKey(key, on); });
    column->addWidget(box);
    boxes_ << box;
  }
  // Brings the boxes in line with the keys passed in; until here they are all unticked.
  sync();
}

QCheckBox* AssistantKeyBoxes::box(const QString& key) const {
  // Null for a key that has no box, that is, one outside the table.
  return findChild<QCheckBox*>(QStringLiteral("key_") + key);
}

// Only the table's keys are asked for, so extra ones do no harm: with a table of A and B, the list
// A, B, X holds all, while A, X does not.
bool AssistantKeyBoxes::holdsAll(const QStringList& keys) {
  for (const Keys::AssistantKey& entry : Keys::assistantKeys())
    if (!keys.contains(entry.key)) return false;
  return true;
}

void AssistantKeyBoxes::setKey(const QString& key, bool on) {
  // Ticking a key that is already held leaves the list and its order as they are.
  if (on && !keys_.contains(key)) keys_ << key;
  if (!on) keys_.removeAll(key);
  sync();
}

void AssistantKeyBoxes::setAll(bool on) {
  if (on) {
    // Keys outside the table stay; the table's keys the set lacks follow them in table order.
    for (const Keys::AssistantKey& entry : Keys::assistantKeys())
      if (!keys_.contains(entry.key)) keys_ << entry.key;
  } else {
    // Clearing is wider than granting: it also drops keys outside the table. From A, X with a
    // table of A and B, on gives A, X, B and off gives an empty list.
    keys_.clear();
  }
  sync();
}

// keys_ is the source and the boxes only mirror it, so each setter ends here. Ticking the last box
// lacking also ticks the grant-all box, and unticking any box clears it. A held key without a box
// shows nowhere but stays in keys_.
void AssistantKeyBoxes::sync() {
  grantAll_->setChecked(holdsAll(keys_));
  for (QCheckBox* box : boxes_) box->setChecked(keys_.contains(box->property("permissionKey").toString()));
}

namespace {

// What the create form says of each field's text; empty when it is right.
QString assistantNameCheck(const QString& text) { return text.trimmed().isEmpty() ? QStringLiteral("أدخل الاسم") : QString(); }
QString assistantEmailCheck(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
  return pattern.match(text.trimmed()).hasMatch() ? QString() : QStringLiteral("أدخل بريداً صحيحاً");
}
// Counts the text untrimmed, so spaces count as characters: seven characters are refused and eight
// pass.
QString assistantPasswordCheck(const QString& text) {
  return text.size() >= 8 ? QString() : QStringLiteral("ثمانية أحرف على الأقل");
}

// A refusal about the address itself: taken, or not one.
bool speaksOfEmail(const QString& text) {
  // Judges by the wording of the message, in Arabic or English, so a refusal phrased without these
  // words is not shown under the e-mail field.
  return text.contains(QStringLiteral("البريد")) || text.contains(QLatin1String("email"), Qt::CaseInsensitive) ||
         text.contains(QLatin1String("e-mail"), Qt::CaseInsensitive);
}

}  // namespace

// ---- page -----------------------------------------------------------------------------------------

struct AdminAssistantsPage::CreateFields {
  // These point at widgets the dialog owns. Sharing the struct does not keep them alive, so it may
  // be used only while the dialog exists.
  QLineEdit* name = nullptr;
  QLineEdit* email = nullptr;
  QLineEdit* password = nullptr;
  QLabel* nameError = nullptr;
  QLabel* emailError = nullptr;
  QLabel* passwordError = nullptr;
  AssistantKeyBoxes* keys = nullptr;
};

// load_ is made near the end because render() uses body_, cards_ and emptyText_. Its busyChanged
// signal is connected before load(), so the refresh button follows the first fetch as well.
AdminAssistantsPage::AdminAssistantsPage(AppServices& services, QWidget* parent)
    : HeldListPage(parent), repository_(services.get<AdminAssistantsRepository>()) {
  const PageFrame frame = framePage(this, {.name = QStringLiteral("AdminAssistantsPage"),
                                           .title = QStringLiteral("المديرون المساعدون"),
                                           .reload = [this] { load(); }});
  refreshButton_ = frame.refresh;
  QVBoxLayout* host = frame.host;

  body_ = new PageBody(host);
  host->setStretchFactor(body_, 1);
  const auto [list, column, content] = scrollColumn(body_->contentParent(), QStringLiteral("assistantsList"));
  body_->setContent(list);
  QFrame* info =
      P::notice(list,
                QStringLiteral("يمكنك إنشاء مديرين مساعدين ومنح كل واحد صلاحيات مستقلة. لا يستطيع المدير المساعد "
                               "إنشاء مديرين أو رؤية حسابات الإدارة أو تعديل صلاحياتها."),
                P::blue, QStringLiteral("assistantsInfo"), AppIcon::Info);
  column->addWidget(info);
  QLabel* empty =
      P::label(list, QStringLiteral("لا يوجد مديرون مساعدون حتى الآن."), QStringLiteral("assistantsEmptyText"));
  empty->setAlignment(Qt::AlignCenter);
  // The empty text lives in the scrolled content, under the notice, so the notice stays visible
  // when there are no assistants.
  emptyText_ = empty;
  column->addWidget(empty);
  // Cards are keyed by user id, so a card belongs to an account and not to a position in the list.
  cards_ = new KeyedColumn(
      HeldCards<AdminAssistantRow>::make([](QWidget* parent) -> QWidget* {
        QFrame* card = PageKit::card(parent, QStringLiteral("assistantCard"));
        new QVBoxLayout(card);
        return card;
      }),
      HeldCards<AdminAssistantRow>::rebuildWhenChanged(
          [this](QWidget* card, const AdminAssistantRow& row) { buildCard(card, row); }),
      nullptr, HeldCards<AdminAssistantRow>::keyOf([](const AdminAssistantRow& row) { return row.userId(); }));
  cards_->setSpacing(12);
  column->addWidget(cards_);
  busyIndicator_ = P::spinner(list);
  busyIndicator_->hide();
  column->addWidget(busyIndicator_, 0, Qt::AlignHCenter);
  column->addStretch();

  // The button is a child of the page and in no layout; placeAddButton positions it.
  addButton_ = new IconButton(QStringLiteral("إضافة مدير مساعد"), AppIcon::PersonAdd,
                              QStringLiteral("addAssistantButton"), this);
  connect(addButton_, &QPushButton::clicked, this, [this] { showCreateDialog(); });

  load_ = new HeldRowsLoad<AdminAssistantRow>(
      this, [this] { render(); }, ownFailureText);
  pageLoad_ = load_;
  // The refresh button follows the fetch alone, whereas setBusy governs the add button and the
  // buttons on the cards.
  connect(load_, &PageLoad::busyChanged, this, [this](bool busy) { refreshButton_->setEnabled(!busy); });
  load();
}

AdminAssistantsPage::~AdminAssistantsPage() = default;

bool AdminAssistantsPage::isActive(const AdminAssistantRow& row) { return row.isActive(); }

QStringList AdminAssistantsPage::permissionsOf(const AdminAssistantRow& row) { return row.permissions(); }

QString AdminAssistantsPage::permissionSummary(const AdminAssistantRow& row) {
  QStringList labels;
  // Keys without a label are left out of the line, so a row holding nothing but such keys reads as
  // having no permissions.
  for (const QString& key : permissionsOf(row)) {
    const QString label = Keys::assistantKeyLabel(key);
    if (!label.isEmpty()) labels << label;
  }
  return QStringLiteral("الصلاحيات: ") +
         (labels.isEmpty() ? QStringLiteral("لا توجد صلاحيات") : labels.join(QStringLiteral("، ")));
}

const HeldRows<AdminAssistantRow>& AdminAssistantsPage::assistants() const { return load_->rows(); }

std::optional<Held<AdminAssistantRow>> AdminAssistantsPage::shownAssistant(const QString& userId) const {
  // Empty when the account is no longer among the loaded rows; the card handlers then do nothing.
  return firstHeld(load_->rows(), [&userId](const AdminAssistantRow& row) { return row.userId() == userId; });
}

void AdminAssistantsPage::load() { load_->fetch(repository_->listAssistants()); }

void AdminAssistantsPage::render() {
  // True means the loading or error state has been shown, so the cards and the empty text keep
  // their earlier state.
  if (load_->showLoadOrError(body_, {}, [this] { load(); })) return;
  showHeldRows(cards_, load_->rows());
  emptyText_->setVisible(load_->rows().isEmpty());
  body_->showContent();
}

void AdminAssistantsPage::setBusy(bool busy) {
  // The flag is stored as well as applied, because cards built later read it in buildCard and the
  // actions test it before they start.
  busy_ = busy;
  addButton_->setEnabled(!busy);
  busyIndicator_->setVisible(busy);
  // The search goes through all descendants, so it reaches the edit and toggle buttons inside
  // every existing card.
  for (QPushButton* button : cards_->findChildren<QPushButton*>()) button->setEnabled(!busy);
}

// No layout moves the floating button, so it has to be placed again whenever the page changes
// size.
void AdminAssistantsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeAddButton();
}

void AdminAssistantsPage::placeAddButton() {
  placeFloatingButton(this, addButton_);
}

void AdminAssistantsPage::snack(const QString& text) { tx::SnackBar::show(this, text); }

void AdminAssistantsPage::buildCard(QWidget* card, const AdminAssistantRow& row) {
  const bool active = isActive(row);
  // Copied for the click handlers, which run long after the row reference has ended.
  const QString userId = row.userId();
  card->setProperty("assistantId", userId);
  // Relies on the card factory in the constructor having installed a QVBoxLayout; the cast does
  // not check it.
  auto* column = static_cast<QVBoxLayout*>(card->layout());
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(10);

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addWidget(CardParts::roundIcon(card, QStringLiteral("admin"), AppIcon::Badge, P::deepPurple), 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  const QString name = row.fullNameOr(QStringLiteral("بدون اسم"));
  names->addWidget(CardParts::startAligned(P::label(card, name, QStringLiteral("assistantName"), 0, true)));
  names->addWidget(CardParts::startAligned(
      P::label(card, row.email(), QStringLiteral("assistantEmail"), 12, false, P::grey)));
  top->addLayout(names, 1);
  QLabel* chip = active ? P::chip(card, QStringLiteral("نشط"), P::green, QStringLiteral("assistantStatus"))
                        : P::chip(card, QStringLiteral("موقوف"), P::grey, QStringLiteral("assistantStatus"));
  top->addWidget(chip, 0, Qt::AlignTop);
  column->addLayout(top);

  QLabel* summary = P::label(card, permissionSummary(row), QStringLiteral("assistantPermissions"), 13);
  summary->setWordWrap(true);
  column->addWidget(CardParts::startAligned(summary));

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  QPushButton* edit = P::iconButton(card, QStringLiteral("تعديل الصلاحيات"), AppIcon::Key,
                                    QStringLiteral("editPermissionsButton"), false);
  // The row is looked up again on click, so the form opens with the permissions the list holds
  // then, not those of the time the card was built.
  connect(edit, &QPushButton::clicked, this, [this, userId] {
    if (const auto shown = shownAssistant(userId)) editPermissions(*shown);
  });
  // The button names the action, the chip above the state: an active account offers suspension, a
  // suspended one activation.
  QPushButton* toggle = active ? P::iconButton(card, QStringLiteral("إيقاف الحساب"), AppIcon::Pause,
                                               QStringLiteral("toggleActiveButton"), false)
                               : P::iconButton(card, QStringLiteral("تفعيل الحساب"), AppIcon::Play,
                                               QStringLiteral("toggleActiveButton"), false);
  connect(toggle, &QPushButton::clicked, this, [this, userId] {
    if (const auto shown = shownAssistant(userId)) toggleActive(*shown);
  });
  // A reload can rebuild this card while a change is in progress, after setBusy has gone over the
  // old buttons, so the new ones take the flag here.
  edit->setEnabled(!busy_);
  toggle->setEnabled(!busy_);
  buttons->addWidget(edit);
  buttons->addWidget(toggle);
  buttons->addStretch();
  column->addLayout(buttons);
}

// ---- create ---------------------------------------------------------------------------------------

void AdminAssistantsPage::showCreateDialog() {
  if (busy_) return;
  tx::detach(runCreate(), "create assistant");
}

QCoro::Task<> AdminAssistantsPage::runCreate() {
  // Builds the form and waits for it to close. Saving runs in a coroutine of its own, started by
  // saveRequested, so this one can go on waiting while a write is tried and perhaps refused.
  auto* dialog = new FormDialog(this, QStringLiteral("createAssistantDialog"), QStringLiteral("إنشاء مدير مساعد"),
                                QStringLiteral("إنشاء الحساب"), AppIcon::PersonAdd, false, 520);
  auto fields = std::make_shared<CreateFields>();
  const auto [scroll, column, content] = dialogScrollColumn(dialog, QStringLiteral("createAssistantScroll"), {}, 6);
  // Adds a caption, an input and a hidden error label for one field. The input is returned and the
  // error label comes back through the reference; "assistantNameField" also names
  // "assistantNameFieldLabel" and "assistantNameFieldError".
  const auto line = [&](const QString& label, const QString& name, QLabel*& error) {
    column->addWidget(P::label(dialog, label, name + QStringLiteral("Label")));
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(name);
    column->addWidget(edit);
    dialog->addInput(edit);
    error = P::label(dialog, {}, name + QStringLiteral("Error"), 12, false, P::red);
    error->hide();
    column->addWidget(error);
    return edit;
  };
  fields->name = line(QStringLiteral("الاسم الكامل"), QStringLiteral("assistantNameField"), fields->nameError);
  fields->email = line(QStringLiteral("البريد الإلكتروني"), QStringLiteral("assistantEmailField"), fields->emailError);
  fields->email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  fields->password =
      line(QStringLiteral("كلمة المرور الأولية"), QStringLiteral("assistantPasswordField"), fields->passwordError);
  fields->password->setEchoMode(QLineEdit::Password);
  column->addSpacing(8);
  column->addWidget(CardParts::startAligned(
      P::label(dialog, QStringLiteral("الصلاحيات الممنوحة"), QStringLiteral("grantedHeading"), 0, true)));
  // Starts with no keys, so a new account gets only what is ticked here.
  fields->keys = new AssistantKeyBoxes({}, dialog);
  column->addWidget(fields->keys);
  dialog->addInput(fields->keys);
  QLabel* note =
      P::label(dialog, QStringLiteral("لا تمنح هذه الاختيارات أي صلاحية لإدارة المديرين أو تعديل صلاحياتهم."),
               QStringLiteral("assistantKeysNote"), 11, false, assistantsDeepOrange());
  note->setWordWrap(true);
  column->addWidget(CardParts::startAligned(note));
  column->addStretch();
  // The window's height less 200, kept between 320 and 600: a window of 700 gives 500, one of 1000
  // gives 600 and one of 400 gives 320.
  scroll->setMinimumHeight(std::min(600, std::max(320, window()->height() - 200)));
  dialog->column()->addWidget(scroll, 1);
  // Each message goes as soon as its field is right again.
  clearMessageWhenRight(fields->name, fields->nameError, assistantNameCheck);
  // The same check functions are used by submitCreate, so a message is withdrawn by the very rule
  // that raised it.
  clearMessageWhenRight(fields->email, fields->emailError, assistantEmailCheck);
  clearMessageWhenRight(fields->password, fields->passwordError, assistantPasswordCheck);
  // Becomes null when the dialog is destroyed, which lets later code test for it instead of using
  // a dangling pointer.
  QPointer<FormDialog> keep(dialog);
  connect(dialog, &FormDialog::saveRequested, this, [this, keep, fields] { submitCreate(keep, fields); });
  fields->name->setFocus();
  co_await tx::openDialog(dialog);
}

void AdminAssistantsPage::submitCreate(QPointer<FormDialog> dialog, std::shared_ptr<CreateFields> fields) {
  // Ignores a request from a dialog that is gone or hidden, and a second one while the first is
  // still being saved.
  if (!dialog || dialog->isSaving() || !dialog->isVisible()) return;
  // Shows or hides one field's message and returns whether the field passed; an empty text means
  // it is right.
  const auto check = [](QLabel* error, const QString& text) {
    error->setText(text);
    error->setVisible(!text.isEmpty());
    return text.isEmpty();
  };
  // Every field shows its own message at once; the first in the wrong takes the keyboard.
  const bool nameOk = check(fields->nameError, assistantNameCheck(fields->name->text()));
  const bool emailOk = check(fields->emailError, assistantEmailCheck(fields->email->text()));
  const bool passwordOk = check(fields->passwordError, assistantPasswordCheck(fields->password->text()));
  // All three checks have run by now, so the short-circuit here cannot leave a message unset.
  if (!nameOk || !emailOk || !passwordOk) {
    // Goes in form order: with both the e-mail and the password wrong, the e-mail field gets the
    // focus.
    dialog->focusField(!nameOk ? fields->name : !emailOk ? fields->email : fields->password);
    return;
  }
  tx::detach(saveCreate(dialog, fields), "save assistant");
}

QCoro::Task<> AdminAssistantsPage::saveCreate(QPointer<FormDialog> dialog, std::shared_ptr<CreateFields> fields) {
  // A local shared pointer for the write to capture, so that it does not reach through the page.
  const auto repository = repository_;
  // As typed: the repository trims the name and the e-mail and sends the password unchanged.
  const QString email = fields->email->text();
  // All the values are copied out before this coroutine first waits, so the write does not depend
  // on the form's widgets.
  const QString name = fields->name->text();
  const QString password = fields->password->text();
  const QStringList keys = fields->keys->keys();
  const auto write = [repository, email, name, password, keys] {
    // createAssistant yields a result, while a change is a task without one, so the result is
    // dropped here.
    return discardResult(repository->createAssistant(email, name, password, keys));
  };
  WriteSpec spec = listWrite();
  spec.dialog = dialog;
  // A refusal that speaks of the e-mail (one in use by another account) stands under the e-mail
  // field too, which takes the keyboard: the address is what is to be put right.
  spec.failureText = [dialog, fields](const std::exception& failure) {
    // The text is returned whether or not the field is marked, so the general report of the
    // failure does not depend on this extra step.
    const QString text = ownFailureText(failure);
    // The form may have been closed before the failure arrives; the field pointers are followed
    // only after this test.
    if (dialog && dialog->isVisible() && speaksOfEmail(text)) {
      fields->emailError->setText(text);
      fields->emailError->show();
      dialog->focusField(fields->email);
    }
    return text;
  };
  spec.busyText = QStringLiteral("جارٍ الإنشاء...");
  spec.successText = QStringLiteral("تم إنشاء حساب المدير المساعد.");
  co_await runListWrite(std::move(write), std::move(spec));
}

// The settings common to all three changes. The create and permissions forms add their dialog and
// wording, while runToggle uses them as they are.
WriteSpec AdminAssistantsPage::listWrite() {
  WriteSpec spec;
  spec.failureText = ownFailureText;
  spec.running = [this](bool on) { setBusy(on); };
  spec.reload = [this] { load(); };
  return spec;
}

// Busy lasts until the list shows what the change did: no second change starts from rows that are
// about to be replaced.
QCoro::Task<> AdminAssistantsPage::runListWrite(std::function<QCoro::Task<>()> change, WriteSpec spec) {
  // Both waits below can outlast the page, so the guard is tested after each one before a member
  // is touched.
  auto guard = alive_.guard();
  const bool done = co_await runWrite(this, std::move(change), std::move(spec));
  // Ends early when the write did not succeed, when the page has gone, or when no fetch is
  // running, since there is then nothing to wait for.
  if (!done || !guard || !load_->isBusy()) co_return;
  // Keeps the buttons off for the reload, which is a separate stretch from the write that the
  // running callback covers.
  setBusy(true);
  co_await load_->shown();
  if (guard) setBusy(false);
}

// ---- permissions ----------------------------------------------------------------------------------

void AdminAssistantsPage::editPermissions(Held<AdminAssistantRow> row) {
  // The write addresses the account by its user id, so a row without one cannot be edited.
  if (busy_ || row.userId().isEmpty()) return;
  tx::detach(runPermissions(std::move(row)), "assistant permissions");
}

QCoro::Task<> AdminAssistantsPage::runPermissions(Held<AdminAssistantRow> row) {
  const QString userId = row.userId();
  const QString name = row.fullNameOr(QStringLiteral("المدير المساعد"));
  auto* dialog = new FormDialog(this, QStringLiteral("assistantPermissionsDialog"), QStringLiteral("صلاحيات ") + name,
                                QStringLiteral("حفظ الصلاحيات"), AppIcon::Save, false, 480);
  const auto [scroll, column, content] = dialogScrollColumn(dialog, QStringLiteral("assistantPermissionsScroll"), {});
  // Starts from the row's full list, including keys that have no box; these are saved again unless
  // grant-all is switched off.
  auto* boxes = new AssistantKeyBoxes(permissionsOf(row), dialog);
  column->addWidget(boxes);
  column->addStretch();
  dialog->addInput(boxes);
  // The window's height less 220, kept between 300 and 460: 600 gives 380, 800 gives 460 and 500
  // gives 300.
  scroll->setMinimumHeight(std::min(460, std::max(300, window()->height() - 220)));
  dialog->column()->addWidget(scroll, 1);
  QPointer<FormDialog> keep(dialog);
  // boxes is a plain pointer to a child of the dialog, so keep has to be tested before it is read.
  connect(dialog, &FormDialog::saveRequested, this, [this, keep, boxes, userId] {
    if (!keep || keep->isSaving()) return;
    tx::detach(savePermissions(keep, userId, boxes->keys()), "save assistant permissions");
  });
  co_await tx::openDialog(dialog);
}

// The id and keys are taken by value because a coroutine's reference parameters could dangle once
// it waits. The whole ticked list is passed on, not the difference from before.
QCoro::Task<> AdminAssistantsPage::savePermissions(QPointer<FormDialog> dialog, QString userId, QStringList keys) {
  const auto repository = repository_;
  const auto write = [repository, userId, keys] { return repository->setPermissions(userId, keys); };
  WriteSpec spec = listWrite();
  spec.dialog = dialog;
  spec.busyText = QStringLiteral("جارٍ الحفظ...");
  // The dialog closes and the card's line changes far from where the eye is: say it was saved.
  spec.successText = QStringLiteral("تم حفظ صلاحيات المدير المساعد.");
  co_await runListWrite(std::move(write), std::move(spec));
}

// ---- activation -----------------------------------------------------------------------------------

void AdminAssistantsPage::toggleActive(Held<AdminAssistantRow> row) {
  // Like editPermissions, this needs a user id and an idle page before the question is asked.
  if (busy_ || row.userId().isEmpty()) return;
  tx::detach(runToggle(std::move(row)), "assistant status");
}

QCoro::Task<> AdminAssistantsPage::runToggle(Held<AdminAssistantRow> row) {
  auto guard = alive_.guard();
  const QString userId = row.userId();
  // Read once, so the question and the write agree even if the list is reloaded while the dialog
  // is open.
  const bool active = isActive(row);
  ConfirmSpec spec;
  spec.name = QStringLiteral("assistantStatusDialog");
  spec.title = active ? QStringLiteral("إيقاف المدير المساعد؟") : QStringLiteral("إعادة تفعيل المدير المساعد؟");
  // From a list of assistants the question names whose account it is: the name, and the e-mail
  // that tells two of one name apart.
  const AdminAssistantRow& assistant = row;
  spec.subject = assistant.fullNameOr(QStringLiteral("بدون اسم"));
  // A row with an e-mail gives two lines, the name and then the address; without one, only the
  // name is shown.
  if (!assistant.email().isEmpty()) spec.subject += QLatin1Char('\n') + assistant.email();
  spec.text =
      active ? QStringLiteral("سيُمنع من دخول لوحة الإدارة فوراً.") : QStringLiteral("ستعود صلاحياته المحفوظة للعمل.");
  spec.confirmText = QStringLiteral("تأكيد");
  spec.cancelText = QStringLiteral("تراجع");
  // Only suspending is marked as destructive; reactivating is asked as an ordinary question.
  spec.destructive = active;
  const bool confirmed = co_await askConfirm(this, std::move(spec));
  // busy_ is tested again because another change may have begun while the question was open. The
  // guard comes before it, since busy_ belongs to the page.
  if (!confirmed || !guard || busy_) co_return;
  WriteSpec write = listWrite();
  std::function<QCoro::Task<>()> change = [repository = repository_, active, userId] {
    // Sends the opposite of the state asked about: an active account is written with false, a
    // suspended one with true.
    return keepAlive(repository, repository->setActive(!active, userId));
  };
  co_await runListWrite(std::move(change), std::move(write));
}
