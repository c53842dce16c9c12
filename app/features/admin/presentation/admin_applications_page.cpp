#include "app/features/admin/presentation/admin_applications_page.h"

#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/length_limit.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/write_action.h"
#include "app/features/admin/data/admin_extended_repository.h"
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
using tx::Json;
using tx::JsonList;
using tx::textOf;

namespace {

struct ApplicationLine {
  const char* label;
  const char* key;
};
const ApplicationLine kApplicationLines[] = {
    {"البريد الإلكتروني", "email"},      {"الهاتف", "phone"},          {"المدينة", "city"},
    {"التخصص", "specialization"},       {"المرحلة الدراسية", "stage"}, {"الخبرة", "experience"},
    {"ملاحظات المتقدم", "notes"},        {"ملاحظات الإدارة", "admin_notes"}, {"تاريخ الطلب", "created_at"},
};

bool isPendingApplication(const Json& row) { return textOf(row, "status") == QLatin1String("pending"); }

}  // namespace

AdminApplicationsPage::AdminApplicationsPage(AppServices& services, QWidget* parent)
    : QWidget(parent), repository_(services.get<AdminExtendedRepository>()) {
  setLayoutDirection(Qt::RightToLeft);
  QToolButton* refresh = P::refreshButton(this, [this] { load(); });
  AppBar* bar = makeAppBar(this, QStringLiteral("طلبات انضمام المعلمين"), true, {refresh});
  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("AdminApplicationsPage"), bar);

  auto* filters = new QWidget(this);
  filters->setObjectName(QStringLiteral("applicationFilters"));
  auto* filterRow = new QHBoxLayout(filters);
  filterRow->setContentsMargins(16, 12, 16, 4);
  filterRow->setSpacing(10);
  search_ = new SearchField(QStringLiteral("applicationSearch"), QStringLiteral("ابحث بالاسم أو البريد أو الهاتف أو المدينة"), filters);
  // The search runs when it is submitted, never while typing.
  search_->setClearable(false);
  connect(search_, &QLineEdit::returnPressed, this, [this] { load(); });
  auto* searchButton = new QToolButton(search_);
  searchButton->setObjectName(QStringLiteral("searchButton"));
  searchButton->setIcon(appIcon(AppIcon::Search, palette().color(QPalette::WindowText), 18));
  searchButton->setToolTip(QStringLiteral("بحث"));
  searchButton->setCursor(Qt::PointingHandCursor);
  searchButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  connect(searchButton, &QToolButton::clicked, this, [this] { load(); });
  auto* searchLine = new QHBoxLayout;
  searchLine->setSpacing(4);
  searchLine->addWidget(search_, 1);
  searchLine->addWidget(searchButton);
  filterRow->addLayout(searchLine, 3);
  auto* filterColumn = new QVBoxLayout;
  filterColumn->setSpacing(2);
  filterColumn->addWidget(P::label(filters, QStringLiteral("حالة الطلب"), QStringLiteral("statusFilterLabel"), 12, false, P::grey));
  filter_ = new QComboBox(filters);
  filter_->setObjectName(QStringLiteral("statusFilter"));
  filter_->addItem(QStringLiteral("جميع الطلبات"), QStringLiteral("all"));
  filter_->addItem(QStringLiteral("قيد المراجعة"), QStringLiteral("pending"));
  filter_->addItem(QStringLiteral("مقبولة"), QStringLiteral("approved"));
  filter_->addItem(QStringLiteral("مرفوضة"), QStringLiteral("rejected"));
  connect(filter_, &QComboBox::activated, this, [this](int index) {
    statusFilter_ = filter_->itemData(index).toString();
    load();
  });
  filterColumn->addWidget(filter_);
  filterRow->addLayout(filterColumn, 1);
  host->addWidget(filters);

  // Painted cards: a long list of applications costs its rows, not a widget tree each.
  cards_ = new InfoCardList(nullptr, QStringLiteral("applicationsList"),
                            new InfoCardModel([this](const Json& row) { return cardLook(row); }));
  connect(cards_, &InfoCardList::buttonActivated, this, [this](int row, const QString& name) {
    if (name == QLatin1String("approveButton")) approve(cards_->cards()->rowAt(row));
  });
  auto* listHost = new QWidget;
  auto* listMargins = new QVBoxLayout(listHost);
  listMargins->setContentsMargins(12, 8, 12, 0);
  listMargins->addWidget(cards_);
  body_ = new PageBody(listHost, this);
  host->addWidget(body_, 1);

  load_ = new PageLoad(this, [this] { render(); });
  P::addPullToRefresh(this, [this] { load(); });
  load();
}

AdminApplicationsPage::~AdminApplicationsPage() = default;

QString AdminApplicationsPage::valueText(const Json& value) {
  const QString text = textOf(value);
  return value.is_null() || text.trimmed().isEmpty() ? QStringLiteral("—") : text;
}

QString AdminApplicationsPage::statusText(const Json& status) {
  if (status.is_null()) return QStringLiteral("غير محدد");
  const QString value = textOf(status);
  if (value == QLatin1String("pending")) return QStringLiteral("قيد المراجعة");
  if (value == QLatin1String("approved")) return QStringLiteral("مقبول");
  if (value == QLatin1String("rejected")) return QStringLiteral("مرفوض");
  return value;
}

bool AdminApplicationsPage::isLoading() const { return load_->isBusy(); }

int AdminApplicationsPage::loadCount() const { return load_->finishedCount(); }

void AdminApplicationsPage::load() {
  // The search as typed: the repository trims it and takes out what the filter cannot hold.
  load_->start<JsonList>(
      repository_->getTeacherApplications(search_->text(), statusFilter_),
      [this](JsonList rows) {
        error_.reset();
        applications_ = std::move(rows);
      },
      [this](const std::exception& e) { error_ = tx::describe(e).text; });
}

void AdminApplicationsPage::render() {
  if (showLoadOrError(body_, *load_, error_, {}, [this] { load(); })) return;
  cards_->cards()->setRows(applications_);
  if (applications_.isEmpty()) return body_->showEmpty(AppIcon::Inbox, QStringLiteral("لا توجد طلبات مطابقة."));
  body_->showContent();
}

InfoCardLook AdminApplicationsPage::cardLook(const Json& row) const {
  InfoCardLook look;
  look.title = valueText(tx::field(row, "full_name"));
  const bool pending = isPendingApplication(row);
  look.chip = statusText(tx::field(row, "status"));
  look.chipColor = pending ? P::orange : P::grey;
  for (const ApplicationLine& line : kApplicationLines)
    look.lines.append({QString::fromUtf8(line.label), valueText(tx::field(row, line.key))});
  // What an applicant wrote is read whole.
  look.wrapLines = true;
  if (pending) {
    look.buttons = {{.name = QStringLiteral("approveButton"), .text = QStringLiteral("اعتماد الطلب"),
                     .icon = AppIcon::CheckCircle, .color = P::blue, .filled = true}};
    look.note = QStringLiteral("ملاحظة: الموقع المرفق يوفّر إجراء الاعتماد فقط؛ لم أضف زر رفض غير مدعوم بدالة موثقة.");
  }
  return look;
}

void AdminApplicationsPage::approve(Json row) { tx::detach(runApprove(std::move(row)), "approve application"); }

QCoro::Task<> AdminApplicationsPage::runApprove(Json row) {
  auto guard = alive_.guard();
  auto* dialog = new FormDialog(this, QStringLiteral("approveApplicationDialog"), QStringLiteral("اعتماد طلب المعلم"),
                                QStringLiteral("اعتماد"), AppIcon::CheckCircle, true, 480);
  QString intro = QStringLiteral("سيتم تنفيذ اعتماد الطلب من خلال إجراء Supabase الإداري وإنشاء/تفعيل الحساب حسب إعدادات الموقع.") +
                  QStringLiteral("\n\n") + textOf(row, "full_name");
  QLabel* text = P::label(dialog, intro, QStringLiteral("approveText"));
  text->setWordWrap(true);
  dialog->column()->addWidget(CardParts::startAligned(text));
  QPlainTextEdit* notes = dialog->addArea(QStringLiteral("ملاحظات الإدارة (اختياري)"), QStringLiteral("adminNotesField"), 3);
  notes->setPlainText(textOf(row, "admin_notes"));
  dialog->column()->addWidget(limitLength(notes, maxNotesLength, dialog, QStringLiteral("adminNotesCounter")));
  auto typed = std::make_shared<QString>();
  connect(dialog, &FormDialog::saveRequested, dialog, [dialog, notes, typed] {
    *typed = notes->toPlainText();
    dialog->accept();
  });
  const int answer = co_await tx::openDialog(dialog);
  if (!guard || answer != QDialog::Accepted) co_return;

  const QString id = textOf(row, "id");
  approvingId_ = id;
  WriteSpec spec;
  // Only the card whose application is being approved waits; the others stay usable.
  spec.rows = cards_->cards();
  spec.rowKey = id;
  spec.successText = QStringLiteral("تم اعتماد طلب المعلم بنجاح.");
  spec.failureLead = QStringLiteral("تعذر اعتماد الطلب: ");
  spec.failureText = [](const std::exception& e) { return tx::describe(e).text; };
  spec.reload = [this] { load(); };
  const auto repository = repository_;
  co_await runWrite(this, keepAlive(repository, repository->approveTeacherApplication(*typed, id)), std::move(spec));
  if (!guard) co_return;
  // Only the latest approval is remembered; an earlier one ending does not clear it.
  if (approvingId_ == id) approvingId_.clear();
}
