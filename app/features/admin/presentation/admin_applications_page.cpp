/*
 * Lists teacher applications as cards and lets a pending one be approved. Submitting the search,
 * picking a status, the frame's reload and the write's reload all lead to load(), which hands a
 * repository fetch to load_; render() is its callback and shows either the loading or error state
 * or the cards. buildCard fills a card from its row. Approval runs as a detached coroutine that
 * asks for notes and then writes, and approving_ holds the ids in progress, from which the card
 * buttons take their busy state.
 */
#include "app/features/admin/presentation/admin_applications_page.h"

#include "app/core/data/code_labels.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/length_limit.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/write_action.h"
#include "app/features/admin/data/admin_applications_repository.h"
#include "app/features/admin/data/teacher_application_rows.h"
#include "app/features/admin/presentation/failure_own_text.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using P = PageKit;

namespace {

// A line of a card: its label, the name its value's label takes after "value_", and the value.
struct ApplicationLine {
  const char* label;
  const char* name;
  // A pointer to a getter of the row, so that buildCard can draw all the lines in one loop.
  QString (TeacherApplicationRow::*read)() const;
};
// The order here is the order on the card. An entry named "email" has its value shown in a label
// called "value_email".
const ApplicationLine kApplicationLines[] = {
    {"البريد الإلكتروني", "email", &TeacherApplicationRow::email},
    {"الهاتف", "phone", &TeacherApplicationRow::phone},
    {"المدينة", "city", &TeacherApplicationRow::city},
    {"التخصص", "specialization", &TeacherApplicationRow::specialization},
    {"المرحلة الدراسية", "stage", &TeacherApplicationRow::stage},
    {"الخبرة", "experience", &TeacherApplicationRow::experience},
    {"ملاحظات المتقدم", "notes", &TeacherApplicationRow::notes},
    {"ملاحظات الإدارة", "admin_notes", &TeacherApplicationRow::adminNotes},
    {"تاريخ الطلب", "created_at", &TeacherApplicationRow::createdAt},
};

// Decides both the chip's colour and whether buildCard adds the approve button.
bool isPendingApplication(const TeacherApplicationRow& row) { return row.status() == QLatin1String("pending"); }

}  // namespace

// The order matters: render() uses the filters, body_ and cards_, and buildCard uses approving_,
// so all of these exist before load_ is made and the first load() starts.
AdminApplicationsPage::AdminApplicationsPage(AppServices& services, QWidget* parent)
    : HeldListPage(parent), repository_(services.get<AdminApplicationsRepository>()) {
  QVBoxLayout* host = framePage(this, {.name = QStringLiteral("AdminApplicationsPage"),
                                       .title = QStringLiteral("طلبات انضمام المعلمين"),
                                       .reload = [this] { load(); }})
                          .host;

  auto* filters = new QWidget(host->parentWidget());
  filters->setObjectName(QStringLiteral("applicationFilters"));
  auto* filterRow = new QHBoxLayout(filters);
  filterRow->setContentsMargins(16, 12, 16, 4);
  filterRow->setSpacing(10);
  search_ = new SearchField(QStringLiteral("applicationSearch"),
                            QStringLiteral("ابحث بالاسم أو البريد أو الهاتف أو المدينة"), filters);
  // The search runs when it is submitted, never while typing.
  search_->setClearable(false);
  connect(search_, &QLineEdit::returnPressed, this, [this] { load(); });
  auto* searchButton = new QToolButton(search_);
  searchButton->setObjectName(QStringLiteral("searchButton"));
  searchButton->setIcon(appIcon(AppIcon::Search, palette().color(QPalette::WindowText), 18));
  searchButton->setToolTip(QStringLiteral("بحث"));
  searchButton->setCursor(Qt::PointingHandCursor);
  connect(searchButton, &QToolButton::clicked, this, [this] { load(); });
  auto* searchLine = new QHBoxLayout;
  searchLine->setSpacing(4);
  searchLine->addWidget(search_, 1);
  searchLine->addWidget(searchButton);
  filterRow->addLayout(searchLine, 3);
  auto* filterColumn = new QVBoxLayout;
  filterColumn->setSpacing(2);
  filterColumn->addWidget(
      P::label(filters, QStringLiteral("حالة الطلب"), QStringLiteral("statusFilterLabel"), 12, false, P::grey));
  filter_ = new QComboBox(filters);
  filter_->setObjectName(QStringLiteral("statusFilter"));
  filter_->addItem(QStringLiteral("جميع الطلبات"), QStringLiteral("all"));
  filter_->addItem(QStringLiteral("قيد المراجعة"), QStringLiteral("pending"));
  filter_->addItem(QStringLiteral("مقبولة"), QStringLiteral("approved"));
  filter_->addItem(QStringLiteral("مرفوضة"), QStringLiteral("rejected"));
  // activated comes from the user's choice only, and also when the current entry is picked again,
  // which therefore fetches the list anew.
  connect(filter_, &QComboBox::activated, this, [this](int index) {
    // Keeps the code stored with the entry, such as "pending", not the Arabic text on display.
    statusFilter_ = filter_->itemData(index).toString();
    load();
  });
  filterColumn->addWidget(filter_);
  filterRow->addLayout(filterColumn, 1);
  host->addWidget(filters);

  approving_ = new BusyKeys(this);
  // One approval starting or ending makes every card compare its button with the set again.
  connect(approving_, &BusyKeys::changed, this, [this] { refreshApproveButtons(); });
  cards_ = addKeyedList(
      host, QStringLiteral("applicationsList"),
      HeldCards<TeacherApplicationRow>::make([](QWidget* parent) -> QWidget* {
        // The factory makes only an empty frame with its layout; buildCard relies on finding that
        // layout there.
        QFrame* card = PageKit::card(parent, QStringLiteral("applicationCard"));
        new QVBoxLayout(card);
        return card;
      }),
      HeldCards<TeacherApplicationRow>::rebuildWhenChanged(
          [this](QWidget* card, const TeacherApplicationRow& row) { buildCard(card, row); }),
      body_);

  load_ = new HeldRowsLoad<TeacherApplicationRow>(
      this, [this] { render(); }, failureOwnText);
  pageLoad_ = load_;
  load();
}

AdminApplicationsPage::~AdminApplicationsPage() = default;

QString AdminApplicationsPage::valueText(const QString& value) {
  // Trimming serves the test alone: "   " becomes "—", while " Ali " is returned with its spaces.
  return value.trimmed().isEmpty() ? QStringLiteral("—") : value;
}

QString AdminApplicationsPage::statusText(const std::optional<QString>& status) {
  // A missing status gets its own wording here, so codeLabel is called only with an actual code.
  if (!status) return QStringLiteral("غير محدد");
  return codeLabel(*status, {{"pending", "قيد المراجعة"}, {"approved", "مقبول"}, {"rejected", "مرفوض"}});
}

const HeldRows<TeacherApplicationRow>& AdminApplicationsPage::applications() const { return load_->rows(); }

void AdminApplicationsPage::load() {
  // The search as typed: the repository trims it and takes out what the filter cannot hold.
  load_->fetch(repository_->getTeacherApplications(search_->text(), statusFilter_));
}

void AdminApplicationsPage::render() {
  // A true result means that the loading or error state is on show, so the cards are left alone;
  // the lambda is the retry.
  if (load_->showLoadOrError(body_, {}, [this] { load(); })) return;
  // The last argument describes the query: searching "sara" among pending applications gives
  // "sara\npending", which differs from the same search under another status.
  showHeldRows(cards_, load_->rows(), search_->text() + QLatin1Char('\n') + statusFilter_);
  load_->showRowsOrEmpty(body_, AppIcon::Inbox, QStringLiteral("لا توجد طلبات مطابقة."));
}

void AdminApplicationsPage::buildCard(QWidget* card, const TeacherApplicationRow& row) {
  // A copy, because the click handler below outlives the row reference passed in.
  const QString id = row.id();
  // refreshApproveButtons reads this property to find which application a card stands for.
  card->setProperty("applicationId", id);
  // The cast is unchecked and holds because the card factory in the constructor installs a
  // QVBoxLayout.
  auto* column = static_cast<QVBoxLayout*>(card->layout());
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(6);

  auto* head = new QHBoxLayout;
  head->addWidget(CardParts::startAligned(P::label(card, valueText(row.fullName()),
                                                   QStringLiteral("applicantName"), 18, true)),
                  1);
  const bool pending = isPendingApplication(row);
  const QColor chipColor = pending ? P::orange : P::grey;
  head->addWidget(P::chip(card, statusText(row.statusCode()), chipColor,
                          QStringLiteral("applicationStatus")),
                  0, Qt::AlignTop);
  column->addLayout(head);
  column->addWidget(P::divider(card));

  for (const ApplicationLine& line : kApplicationLines) {
    auto* row_ = new QHBoxLayout;
    row_->setSpacing(10);
    QLabel* label = P::label(card, QString::fromUtf8(line.label), {}, 13, false, P::grey);
    label->setFixedWidth(130);
    // Qt mirrors AlignRight in a right-to-left layout; AlignAbsolute keeps the label at the
    // physical right.
    label->setAlignment(Qt::AlignTop | Qt::AlignRight | Qt::AlignAbsolute);
    row_->addWidget(label, 0, Qt::AlignTop);
    QLabel* value = P::label(card, valueText((row.*line.read)()),
                             QStringLiteral("value_") + QString::fromLatin1(line.name), 13);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row_->addWidget(CardParts::startAligned(value), 1);
    column->addLayout(row_);
  }

  if (pending) {
    column->addSpacing(6);
    auto* button =
        new IconButton(QStringLiteral("اعتماد الطلب"), AppIcon::CheckCircle, QStringLiteral("approveButton"), card);
    button->setMinimumHeight(42);
    // The handler looks the row up by id when clicked, so approval starts from the data the list
    // holds at that moment. If the application has left the list, the click does nothing.
    connect(button, &QPushButton::clicked, this, [this, id] {
      const auto shown = firstHeld(load_->rows(), [&id](const TeacherApplicationRow& row) { return row.id() == id; });
      if (shown) approve(*shown);
    });
    column->addWidget(button);
    QLabel* note = P::label(
        card, QStringLiteral("ملاحظة: الموقع المرفق يوفّر إجراء الاعتماد فقط؛ لم أضف زر رفض غير مدعوم بدالة موثقة."),
        QStringLiteral("approveNote"), 11, false, P::grey);
    note->setWordWrap(true);
    column->addWidget(CardParts::startAligned(note));
  }
  // A card can be rebuilt while its approval is still running; its new button has to be given the
  // busy state again.
  refreshApproveButtons();
}

// Only the card whose application is being approved waits; the others stay usable.
void AdminApplicationsPage::refreshApproveButtons() {
  for (const QString& key : cards_->keys()) {
    QWidget* card = cards_->cardOf(key);
    if (!card) continue;
    // Cards of applications that are not pending have no such button and are passed over.
    if (auto* button = card->findChild<IconButton*>(QStringLiteral("approveButton"))) {
      const bool approving = approving_->isBusy(card->property("applicationId").toString());
      // setBusy is called only on a real change, so buttons already in the right state are not
      // touched.
      if (button->isBusy() != approving) button->setBusy(approving, QStringLiteral("اعتماد الطلب"));
    }
  }
}

QString AdminApplicationsPage::approvingId() const {
  // Several approvals can run at once; this then gives just the first key of the set.
  return approving_->isEmpty() ? QString() : *approving_->keys().begin();
}

// Returns without waiting for the dialog or the write; the row is moved into the coroutine, which
// owns it from then on.
void AdminApplicationsPage::approve(Held<TeacherApplicationRow> row) { tx::detach(runApprove(std::move(row)), "approve application"); }

QCoro::Task<> AdminApplicationsPage::runApprove(Held<TeacherApplicationRow> row) {
  // Taken before the first wait: the page may be destroyed while the dialog is open, and the guard
  // tells whether its members may still be used.
  auto guard = alive_.guard();
  auto* dialog = new FormDialog(this, QStringLiteral("approveApplicationDialog"), QStringLiteral("اعتماد طلب المعلم"),
                                QStringLiteral("اعتماد"), AppIcon::CheckCircle, true, 480);
  QString intro =
      QStringLiteral("سيتم تنفيذ اعتماد الطلب من خلال إجراء Supabase الإداري وإنشاء/تفعيل الحساب حسب إعدادات الموقع.") +
      QStringLiteral("\n\n") + row.fullName();
  QLabel* text = P::label(dialog, intro, QStringLiteral("approveText"));
  text->setWordWrap(true);
  dialog->column()->addWidget(CardParts::startAligned(text));
  QPlainTextEdit* notes =
      dialog->addArea(QStringLiteral("ملاحظات الإدارة (اختياري)"), QStringLiteral("adminNotesField"), 3);
  // The field starts with the notes already on the application, so accepting without an edit sends
  // those same notes.
  notes->setPlainText(row.adminNotes());
  dialog->column()->addWidget(limitLength(notes, maxNotesLength, dialog, QStringLiteral("adminNotesCounter")));
  // The text is copied out before the dialog is accepted, so the code after the wait does not
  // depend on the dialog's widgets still existing.
  auto typed = std::make_shared<QString>();
  connect(dialog, &FormDialog::saveRequested, dialog, [dialog, notes, typed] {
    *typed = notes->toPlainText();
    dialog->accept();
  });
  const int answer = co_await tx::openDialog(dialog);
  // Past this line the page is alive and the administrator has agreed; cancelling ends here with
  // nothing written.
  if (!guard || answer != QDialog::Accepted) co_return;

  const QString id = row.id();
  WriteSpec spec;
  // Nothing else on this page hands approving_ an id to mark, so this pair is what ties the write
  // to its card's button.
  spec.row = {approving_, id};
  spec.successText = QStringLiteral("تم اعتماد طلب المعلم بنجاح.");
  spec.failureLead = QStringLiteral("تعذر اعتماد الطلب: ");
  spec.failureText = failureOwnText;
  spec.reload = [this] { load(); };
  // The change captures the repository, the notes and the id by value and not the page, so the
  // call itself reads no page members.
  std::function<QCoro::Task<>()> change = [repository = repository_, notes = *typed, id] {
    return keepAlive(repository, repository->approveTeacherApplication(notes, id));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}
