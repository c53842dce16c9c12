/*
 * Lets an admin work through teachers' subscription requests: find them, view the payment proof
 * and approve or reject those still pending. Loading joins each request to its teacher's profile
 * and signs a link for its proof; the page then keeps the rows, the links by request id and any
 * load error. Rendering filters the rows by the search text and hands them to a keyed column of
 * cards. A decision passes from a card's button through a confirming dialog to the repository, and
 * the notes typed on the way are kept by request id. While it is being sent, one stored request id
 * holds back the decision buttons on the cards.
 */
#include "app/features/admin/presentation/admin_subscriptions_page.h"

#include "app/core/data/code_labels.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/file_viewer.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/length_limit.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/plain_cards.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/write_action.h"
#include "app/features/admin/data/admin_subscription_requests_repository.h"
#include "app/features/admin/data/admin_users_repository.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "app/features/admin/data/subscription_request_rows.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/url_launcher.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {
using P = PageKit;
using ProofLink = AdminSubscriptionsPage::ProofLink;

const QString kDash = QStringLiteral("—");
const QString kNoteLabel = QStringLiteral("ملاحظة الإدارة (اختياري)");
// Only the emptiness test trims: "   " becomes the dash, while " Ali " is returned with its
// spaces.
QString shownValue(const QString& text) { return text.trimmed().isEmpty() ? kDash : text; }

// A request without a status code gets the dash and never reaches the label table.
QString requestStatusLabel(const SubscriptionRequestRow& row) {
  const std::optional<QString> status = row.statusCode();
  if (!status) return kDash;
  return codeLabel(*status, {{"pending_review", "قيد المراجعة"},
                             {"approved", "مقبول"},
                             {"rejected", "مرفوض"},
                             {"cancelled", "ملغى"}});
}

// Works on the raw status text, so "cancelled", an empty status and any unlisted code all come out
// grey.
QColor requestStatusColor(const QString& status) {
  if (status == QLatin1String("approved")) return P::green;
  if (status == QLatin1String("rejected")) return P::red;
  if (status == QLatin1String("pending_review")) return P::orange;
  return P::grey;
}

QString paymentMethodLabel(const SubscriptionRequestRow& row) {
  const std::optional<QString> method = row.paymentMethod();
  if (!method) return kDash;
  return codeLabel(*method,
                   {{"wallet", "محفظة إلكترونية"}, {"bank_transfer", "تحويل بنكي"}, {"electronic", "دفع إلكتروني"}});
}

// The teacher's contact values the request's card and search read; "" without a teacher.
QString teacherValue(const AdminSubscriptionsPage::Request& request, QString (AdminProfileRow::*read)() const) {
  return request.teacher ? ((*request.teacher).*read)() : QString();
}

// Age is counted in whole seconds from signing to now, and a link exactly kLinkReuseSeconds old is
// no longer fresh. A signing time later than now gives a negative age, which counts as fresh.
bool linkFresh(const ProofLink& link, const QDateTime& now) {
  return link.signedAt.secsTo(now) < AdminSubscriptionsPage::kLinkReuseSeconds;
}

// Signs one proof; a refusal or a failure gives none.
QCoro::Task<std::optional<QString>> signProof(std::shared_ptr<AdminSubscriptionRequestsRepository> repository,
                                              QString path, QString teacherId) {
  // Exceptions end here so that one proof that cannot be signed does not fail the whole load or
  // the opening that asked for it. An empty link is treated like a missing one.
  try {
    std::optional<QString> link = co_await repository->createPaymentProofUrl(path, teacherId);
    if (link && !link->isEmpty()) co_return link;
  } catch (...) {
  }
  co_return std::nullopt;
}

// The requests with their teachers' contact data, then their proofs signed one after another;
// a proof whose signing fails keeps the link an earlier load signed.
QCoro::Task<AdminSubscriptionsPage::Loaded> loadRequests(
    std::shared_ptr<AdminSubscriptionRequestsRepository> repository, std::shared_ptr<AdminUsersRepository> users,
    QHash<QString, ProofLink> links, const tx::Clock* clock) {
  // Both lists are needed before any row can be built: the teacher's name, e-mail and phone on a
  // card come from the users list, matched by the request's teacher id.
  auto [requests, teachers] = co_await tx::whenAll(
      repository->getSubscriptionRequests(), users->getAdminUsers(QStringLiteral("teacher"), QStringLiteral("all")));
  // Indexing the teachers once spares a scan of the list for each request. Teachers without an id
  // are left out, and if an id occurs twice the later row replaces the earlier one.
  QHash<QString, Held<AdminProfileRow>> byId;
  for (qsizetype i = 0; i < teachers.size(); ++i)
    if (teachers.at(i).hasId()) byId.insert(teachers.at(i).id(), teachers.held(i));
  QList<AdminSubscriptionsPage::Request> rows;
  rows.reserve(requests.size());
  for (qsizetype i = 0; i < requests.size(); ++i) {
    AdminSubscriptionsPage::Request request{requests.held(i), std::nullopt};
    // A request whose teacher is not in the list is still kept; its name, e-mail and phone lines
    // then show the dash.
    const auto found = byId.constFind(request.row.teacherId());
    if (found != byId.constEnd()) request.teacher = *found;
    rows.append(std::move(request));
  }
  // Requests lacking a proof path or a teacher id are not signed. The signing time is taken once
  // the link has arrived, and linkFresh later measures the link's age from it.
  for (const SubscriptionRequestRow& request : requests) {
    const QString path = request.proofPath();
    const QString teacherId = request.teacherId();
    if (path.isEmpty() || teacherId.isEmpty()) continue;
    const std::optional<QString> link = co_await signProof(repository, path, teacherId);
    if (link) links.insert(request.id(), ProofLink{*link, clock->nowUtc()});
  }
  co_return AdminSubscriptionsPage::Loaded{std::move(rows), std::move(links)};
}

// The parameters are taken by value because the coroutine may outlive the caller's variables; its
// frame holds its own copies, including a share of the repository.
QCoro::Task<> sendReview(std::shared_ptr<AdminSubscriptionRequestsRepository> repository, QString note, bool approve,
                         QString id) {
  co_await repository->reviewSubscription(note, approve, id);
}

// The fixed label width makes the values start at the same place in every card. Values wrap and
// can be selected with the mouse, so an id or payment reference can be copied.
QLabel* cardLine(QGridLayout* grid, QWidget* card, int row, const QString& label, const QString& value,
                 const QString& name) {
  QLabel* key = P::label(card, label, {}, 0, false, P::grey);
  key->setFixedWidth(120);
  QLabel* shown = P::label(card, value, name);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  shown->setWordWrap(true);
  grid->addWidget(key, row, 0, Qt::AlignTop);
  grid->addWidget(shown, row, 1);
  return shown;
}

}  // namespace

// The page stores only a pointer to the services, so they must outlive it. The widgets and loads_
// have to exist before the closing call to load(), since loading and rendering use them without
// null checks.
AdminSubscriptionsPage::AdminSubscriptionsPage(AppServices& services, QWidget* parent)
    : QWidget(parent),
      services_(&services),
      repository_(services.get<AdminSubscriptionRequestsRepository>()),
      users_(services.get<AdminUsersRepository>()) {
  QVBoxLayout* host = framePage(this, {.name = QStringLiteral("AdminSubscriptionsPage"),
                                       .title = QStringLiteral("إدارة اشتراكات المعلمين"),
                                       .reload = [this] { load(); }})
                          .host;
  body_ = new PageBody(host);
  const auto [list, column, content] = scrollColumn(body_->contentParent(), QStringLiteral("requestsList"));
  body_->setContent(list);
  searchField_ = new SearchField(QStringLiteral("requestSearch"),
                                 QStringLiteral("بحث باسم المعلم أو البريد أو الهاتف أو رقم الطلب..."), content);
  connect(searchField_, &SearchField::searchChanged, this, &AdminSubscriptionsPage::render);
  column->addWidget(searchField_);
  emptyLabel_ = P::label(content, {}, QStringLiteral("requestsEmpty"), 0, false, P::grey);
  emptyLabel_->setAlignment(Qt::AlignCenter);
  column->addWidget(emptyLabel_);
  // Cards are identified by request id and compared by signature; fillCard builds the contents of
  // one card.
  cards_ = (new KeyedItemColumn<ShownRequest>(
                plainCard(QStringLiteral("requestCard"), 8),
                [this](QWidget* card, const ShownRequest& shown) { fillCard(card, shown); }, &shownKey, content))
               ->comparedBy(&shownSignature);
  cards_->setObjectName(QStringLiteral("requestCards"));
  column->addWidget(cards_);
  column->addStretch();
  loads_ = new PageLoad(this, [this] { render(); });
  P::addPullToRefresh(this, [this] { load(); });
  load();
}

bool AdminSubscriptionsPage::isLoading() const { return loads_->isBusy(); }
int AdminSubscriptionsPage::loadCount() const { return loads_->finishedCount(); }

// The task receives its own copy of links_, so links signed by earlier loads come back with the
// result even where signing fails this time.
void AdminSubscriptionsPage::load() {
  loads_->start<Loaded>(
      loadRequests(repository_, users_, links_, &services_->clock()),
      [this](Loaded loaded) {
        error_.reset();
        rows_ = std::move(loaded.rows);
        // Links are only added to: a proof that could not be signed this time keeps its last link.
        for (auto it = loaded.links.cbegin(); it != loaded.links.cend(); ++it) links_.insert(it.key(), it.value());
      },
      [this](const std::exception& e) { error_ = ownFailureText(e); });
}

// Runs for load changes and for search changes alike. While the loading or error view is showing,
// it stops before touching the cards.
void AdminSubscriptionsPage::render() {
  if (showLoadOrError(body_, *loads_, error_, QStringLiteral("تعذر تحميل طلبات الاشتراك"), [this] { load(); })) {
    if (auto* retry = body_->findChild<QPushButton*>(QStringLiteral("retryButton")))
      retry->setText(QStringLiteral("إعادة المحاولة"));
    return;
  }
  // Both sides are lowercased and matched by substring: "  ALI " becomes "ali" and finds "Khalil".
  // An empty term matches each request.
  const QString term = searchField_->query().trimmed().toLower();
  QList<ShownRequest> shown;
  for (const Request& request : rows_) {
    // The teacher's name, e-mail, phone and id, the plan and the payment's reference.
    const QString searched[] = {teacherValue(request, &AdminProfileRow::fullName),
                                teacherValue(request, &AdminProfileRow::email),
                                teacherValue(request, &AdminProfileRow::phone),
                                request.row.teacherId(),
                                request.row.planName(),
                                request.row.paymentReference()};
    bool match = term.isEmpty();
    for (const QString& value : searched) match = match || value.toLower().contains(term);
    if (!match) continue;
    // Readiness means that a link is stored, not that it is still fresh; openProof renews an old
    // one when it is clicked.
    shown.append({request, links_.contains(request.row.id())});
  }
  // The wording depends on the loaded rows, not the filtered ones, to tell "no requests at all"
  // from "nothing matches the search".
  emptyLabel_->setText(rows_.isEmpty() ? QStringLiteral("لا توجد طلبات اشتراك.")
                                       : QStringLiteral("لا توجد نتائج مطابقة للبحث."));
  emptyLabel_->setVisible(shown.isEmpty());
  cards_->setItems(std::move(shown), term);
  // Must follow setItems: newly built cards start with enabled buttons and a hidden progress bar,
  // even if a decision is being sent at that moment.
  updateBusy();
  body_->showContent();
}

QString AdminSubscriptionsPage::shownKey(const ShownRequest& shown) { return shown.request.row.id(); }

// Combines what a card is drawn from: the request, the teacher's row and whether a link is stored.
// When a first link arrives the last part goes from 0 to 1, which marks the change from the red
// message to the open button. Anything new that fillCard draws from other data belongs here too.
QString AdminSubscriptionsPage::shownSignature(const ShownRequest& shown) {
  const Request& request = shown.request;
  return rowSignature(request.row) + QLatin1Char('\n') + (request.teacher ? rowSignature(*request.teacher) : QString()) +
         QLatin1Char('\n') + (shown.linkReady ? QLatin1Char('1') : QLatin1Char('0'));
}

// Expects an empty card whose layout is a QVBoxLayout, because the cast is unchecked. The object
// names given to the decision controls are the ones updateBusy searches for, so the two must
// change together.
void AdminSubscriptionsPage::fillCard(QWidget* card, const ShownRequest& shown) {
  const Request& entry = shown.request;
  const SubscriptionRequestRow& request = entry.row;
  const QString id = request.id();
  card->setProperty("requestId", id);
  auto* col = static_cast<QVBoxLayout*>(card->layout());
  auto* top = new QHBoxLayout;
  QLabel* plan = P::label(card, shownValue(request.planName()), QStringLiteral("planName"), 16, true);
  top->addWidget(plan, 1);
  top->addWidget(
      P::chip(card, requestStatusLabel(request), requestStatusColor(request.status()), QStringLiteral("requestStatus")));
  col->addLayout(top);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(4);
  int line = 0;
  // Captures by reference, which is fine only because it is called within fillCard; line advances
  // by one per call, so the order of the calls is the order of the rows.
  const auto add = [&](const QString& label, const QString& value, const char* name) {
    cardLine(grid, card, line++, label, value, QString::fromLatin1(name));
  };
  // Amount and currency fall back separately: "50" without a currency reads "50 —".
  add(QStringLiteral("المبلغ"), shownValue(request.amount()) + QLatin1Char(' ') + shownValue(request.currency()),
      "amountLine");
  add(QStringLiteral("المدة"), shownValue(request.durationDays()) + QStringLiteral(" يومًا"), "durationLine");
  add(QStringLiteral("اسم المعلم"), shownValue(teacherValue(entry, &AdminProfileRow::fullName)), "teacherNameLine");
  add(QStringLiteral("البريد الإلكتروني"), shownValue(teacherValue(entry, &AdminProfileRow::email)), "teacherEmailLine");
  add(QStringLiteral("رقم الهاتف"), shownValue(teacherValue(entry, &AdminProfileRow::phone)), "teacherPhoneLine");
  add(QStringLiteral("معرّف المعلم"), shownValue(request.teacherId()), "teacherIdLine");
  add(QStringLiteral("طريقة الدفع"), paymentMethodLabel(request), "paymentMethodLine");
  add(QStringLiteral("مرجع الدفع"), shownValue(request.paymentReference()), "paymentReferenceLine");
  add(QStringLiteral("تاريخ الطلب"), shownValue(request.createdAt()), "createdLine");
  add(QStringLiteral("ملاحظات المعلم"), shownValue(request.teacherNote()), "teacherNoteLine");
  add(QStringLiteral("ملاحظات الإدارة"), shownValue(request.adminNote()), "adminNoteLine");
  grid->setColumnStretch(1, 1);
  col->addLayout(grid);

  if (request.hasProof()) {
    if (shown.linkReady) {
      auto* open = new IconButton(QStringLiteral("معاينة إثبات الدفع (رابط مؤقت)"), AppIcon::Link,
                                  QStringLiteral("openProofButton"), card, false);
      // The click carries the request id rather than the link, so openProof finds whichever link
      // is stored at that moment.
      connect(open, &QPushButton::clicked, this, [this, id] { tx::detach(openProof(id), "open payment proof"); });
      col->addWidget(open, 0, Qt::AlignLeft);
    } else {
      col->addWidget(P::label(card, QStringLiteral("تعذر إنشاء رابط معاينة إثبات الدفع."),
                              QStringLiteral("proofMissing"), 0, false, P::red));
    }
  }

  // Everything below serves a decision, so cards in any other status end here and have no note
  // field, buttons or progress bar.
  if (request.status() != QLatin1String("pending_review")) return;
  col->addWidget(P::divider(card));
  col->addWidget(P::label(card, kNoteLabel, {}, 0, false, P::grey));
  auto* note = new QPlainTextEdit(card);
  note->setObjectName(QStringLiteral("cardNote"));
  // Room for two lines of text plus 16 pixels: with a line spacing of 18 the field is 18 * 2 + 16
  // = 52 pixels high.
  note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 16);
  col->addWidget(note);
  col->addWidget(limitLength(note, 1000, card, QStringLiteral("cardNoteCounter")));
  // The text is stored by request id on each change, because review() reads notes_ and not the
  // widget.
  connect(note, &QPlainTextEdit::textChanged, this, [this, id, note] { notes_.insert(id, note->toPlainText()); });
  auto* buttons = new QHBoxLayout;
  auto* approve =
      new IconButton(QStringLiteral("موافقة وتفعيل"), AppIcon::Check, QStringLiteral("approveButton"), card);
  auto* reject = new IconButton(QStringLiteral("رفض"), AppIcon::Close, QStringLiteral("rejectButton"), card, false);
  connect(approve, &QPushButton::clicked, this, [this, id] { askReview(id, true); });
  connect(reject, &QPushButton::clicked, this, [this, id] { askReview(id, false); });
  buttons->addWidget(approve, 1);
  buttons->addWidget(reject, 1);
  col->addLayout(buttons);
  QProgressBar* progress = P::progressBar(card, 0, QStringLiteral("reviewProgress"));
  // A range of 0 to 0 makes Qt show a busy indicator without a percentage; updateBusy decides when
  // it is visible.
  progress->setRange(0, 0);
  progress->hide();
  col->addWidget(progress);
}

// Brings the cards in line with reviewingId_. With "7" being sent, the decision buttons are
// disabled on all cards and only card 7 shows its progress bar. The null checks are needed because
// cards that are not pending lack these controls.
void AdminSubscriptionsPage::updateBusy() {
  for (const QString& key : cards_->keys()) {
    QWidget* card = cards_->cardOf(key);
    const bool busy = reviewingId_ && *reviewingId_ == key;
    // One decision is sent at a time: the other cards' buttons cannot act meanwhile, so they do
    // not look as if they could.
    for (const char* name : {"approveButton", "rejectButton"})
      if (auto* button = card->findChild<QPushButton*>(QString::fromLatin1(name))) button->setEnabled(!reviewingId_);
    if (auto* progress = card->findChild<QProgressBar*>(QStringLiteral("reviewProgress"))) progress->setVisible(busy);
  }
}

// Returns a copy, so a coroutine can go on using the request after a reload has replaced rows_.
std::optional<AdminSubscriptionsPage::Request> AdminSubscriptionsPage::requestOf(const QString& id) const {
  for (const Request& request : rows_)
    if (request.row.id() == id) return request;
  return std::nullopt;
}

QCoro::Task<> AdminSubscriptionsPage::openProof(QString id) {
  // The page may be destroyed while this coroutine waits, so the guard is checked after each
  // co_await, before any member is used again.
  auto guard = alive_.guard();
  const std::optional<Request> request = requestOf(id);
  const auto stored = links_.constFind(id);
  if (!request || stored == links_.constEnd()) co_return;
  // The link is copied out of the hash before the first wait, since a load finishing meanwhile may
  // insert into links_ and invalidate the iterator.
  ProofLink link = *stored;
  if (!linkFresh(link, services_->clock().nowUtc())) {
    // The stored link is about to expire (or has): a new one is signed for this opening.
    const std::optional<QString> fresh = co_await signProof(repository_, request->row.proofPath(), request->row.teacherId());
    if (!guard) co_return;
    if (!fresh) {
      // Counts openings that have run their course, failed ones included; a request with no stored
      // link returns earlier and is not counted.
      ++proofOpenings_;
      tx::SnackBar::show(this, QStringLiteral("تعذر إنشاء رابط معاينة إثبات الدفع."));
      co_return;
    }
    // Stored with a new signing time, so further openings within the reuse period need no new
    // signing.
    link = ProofLink{*fresh, services_->clock().nowUtc()};
    links_.insert(id, link);
  }
  const QString proofPath = request->row.proofPath();
  // "a/b/receipt.png" gives "receipt.png"; a path ending in a slash has no file name and takes the
  // fallback.
  QString name = QFileInfo(proofPath).fileName();
  if (name.isEmpty()) name = QStringLiteral("payment-proof");
  const FileViewer::Outcome outcome = co_await FileViewer::open(this, services_->documentOutput(), link.url, name);
  if (!guard) co_return;
  ++proofOpenings_;
  if (outcome == FileViewer::Outcome::Failed) tx::SnackBar::show(this, QStringLiteral("تعذر فتح إثبات الدفع."));
}

// Asks for confirmation before anything is sent, and does nothing while another decision is under
// way.
void AdminSubscriptionsPage::askReview(const QString& id, bool approve) {
  if (reviewingId_) return;
  auto* dialog = new FormDialog(this, QStringLiteral("reviewDialog"),
                                approve ? QStringLiteral("الموافقة على الاشتراك") : QStringLiteral("رفض طلب الاشتراك"),
                                QStringLiteral("تأكيد القرار"), approve ? AppIcon::Check : AppIcon::Close, true);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QLabel* text = P::label(dialog,
                          approve ? QStringLiteral("سيتم إنشاء/تفعيل الاشتراك عبر إجراء Supabase الإداري.")
                                  : QStringLiteral("سيتم تسجيل رفض الطلب عبر إجراء Supabase الإداري."),
                          QStringLiteral("dialogText"));
  text->setWordWrap(true);
  dialog->column()->addWidget(text);
  QPlainTextEdit* note = dialog->addArea(kNoteLabel, QStringLiteral("reviewNote"), 3);
  dialog->column()->addWidget(limitLength(note, 1000, dialog, QStringLiteral("reviewNoteCounter")));
  // Writes to the same entry as the card's own note field, so whichever was edited last supplies
  // the note that is sent.
  connect(note, &QPlainTextEdit::textChanged, this, [this, id, note] { notes_.insert(id, note->toPlainText()); });
  // The dialog deletes itself on closing, so the handler holds a QPointer, which turns null then,
  // instead of a bare pointer.
  QPointer<FormDialog> guard(dialog);
  connect(dialog, &FormDialog::saveRequested, this, [this, guard, id, approve] {
    // The dialog closes before sending starts; the note outlives it because it is already in
    // notes_.
    if (guard) guard->accept();
    tx::detach(review(id, approve), "review subscription request");
  });
  // Returns at once without waiting for an answer; the decision continues from saveRequested.
  dialog->open();
}

// Sends the confirmed decision through runWrite, which receives the messages, the reload and the
// busy callback. The id is taken by value because the coroutine outlasts the click that started
// it.
QCoro::Task<> AdminSubscriptionsPage::review(QString id, bool approve) {
  WriteSpec write{
      .successText = approve ? QStringLiteral("تمت الموافقة وتفعيل الاشتراك.") : QStringLiteral("تم رفض الطلب."),
      .failureLead = QStringLiteral("تعذر تسجيل القرار: "),
      .reload = [this] { load(); }};
  // One decision at a time: every card's decision buttons wait while one is sent.
  write.running = [this, id](bool on) {
    if (on) {
      // updateBusy reads this id, so it has to be set or cleared before the call below.
      reviewingId_ = id;
    } else {
      reviewingId_.reset();
      ++settled_;
    }
    updateBusy();
  };
  // The note is read only now, so it includes the last edit made in the dialog; a request without
  // an entry sends an empty note.
  QCoro::Task<> decision = sendReview(repository_, notes_.value(id), approve, id);
  co_await runWrite(this, std::move(decision), std::move(write));
}
