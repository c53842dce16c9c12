#include "app/features/course_chat/presentation/course_chat_dialogs.h"

#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/search_field.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
using P = PageKit;
using tx::Json;
using tx::textOf;

// A switch with its control on the leading side (a check box is drawn that way already).
QCheckBox* chatSwitch(QWidget* parent, QVBoxLayout* column, const QString& text, const QString& name, bool on) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  box->setChecked(on);
  column->addWidget(box);
  return box;
}

QVBoxLayout* chatDialogColumn(QDialog* dialog, const QString& name, const QString& title, int width) {
  dialog->setObjectName(name);
  dialog->setWindowTitle(title);
  dialog->setLayoutDirection(Qt::RightToLeft);
  dialog->setModal(true);
  dialog->setFixedWidth(width);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(20, 18, 20, 16);
  column->setSpacing(10);
  return column;
}
}  // namespace

// ---- settings --------------------------------------------------------------------------------

ChatSettingsDialog::ChatSettingsDialog(QWidget* parent, bool enabled, bool posting, bool attachments)
    : FormDialog(parent, QStringLiteral("chatSettingsDialog"), QStringLiteral("إعدادات الدردشة"), QStringLiteral("حفظ"),
                 AppIcon::Save, false, 420) {
  enabled_ = chatSwitch(this, column(), QStringLiteral("تفعيل الدردشة"), QStringLiteral("enableChatSwitch"), enabled);
  posting_ = chatSwitch(this, column(), QStringLiteral("السماح بإرسال الرسائل"), QStringLiteral("allowPostingSwitch"), posting);
  attachments_ =
      chatSwitch(this, column(), QStringLiteral("السماح بالمرفقات"), QStringLiteral("allowAttachmentsSwitch"), attachments);
  addInput(enabled_);
  addInput(posting_);
  addInput(attachments_);
}

bool ChatSettingsDialog::enabled() const { return enabled_->isChecked(); }
bool ChatSettingsDialog::posting() const { return posting_->isChecked(); }
bool ChatSettingsDialog::attachments() const { return attachments_->isChecked(); }

// ---- members ---------------------------------------------------------------------------------

ChatMembersDialog::ChatMembersDialog(QWidget* parent, const tx::JsonList& profiles, const QHash<QString, Json>& controls)
    : QDialog(parent) {
  QVBoxLayout* column = chatDialogColumn(this, QStringLiteral("chatMembersDialog"), QStringLiteral("إدارة أعضاء المقرر"), 460);
  column->addWidget(P::label(this, QStringLiteral("إدارة أعضاء المقرر"), QStringLiteral("dialogTitle"), 17, true));
  if (profiles.isEmpty()) {
    QLabel* none = P::label(this, QStringLiteral("لم يتم العثور على طلاب نشطين في هذا المقرر."), QStringLiteral("noMembersText"),
                            14, false, P::grey);
    none->setWordWrap(true);
    column->addWidget(none);
  } else {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    P::makeTransparent(scroll);
    auto* holder = new QWidget(scroll);
    auto* rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (const Json& profile : profiles) {
      const QString id = textOf(profile, "id");
      const QString name = tx::has(profile, "full_name") ? textOf(profile, "full_name") : QStringLiteral("طالب");
      const bool frozen = tx::field(controls.value(id, Json::object()), "is_frozen") == Json(true);
      auto* row = new QWidget(holder);
      row->setObjectName(QStringLiteral("memberRow"));
      row->setProperty("studentId", id);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(4, 4, 4, 4);
      line->addWidget(P::icon(row, frozen ? QStringLiteral("lock") : QStringLiteral("person"),
                              frozen ? AppIcon::Lock : AppIcon::Person, frozen ? P::red : P::blue, 22));
      auto* texts = new QVBoxLayout;
      texts->setSpacing(0);
      texts->addWidget(P::label(row, name, QStringLiteral("memberName"), 14, true));
      texts->addWidget(P::label(row, frozen ? QStringLiteral("مقيّد من الإرسال") : QStringLiteral("يمكنه المشاركة"),
                                QStringLiteral("memberState"), 12, false, frozen ? P::red : P::grey));
      line->addLayout(texts, 1);
      auto* freeze = new QCheckBox(row);
      freeze->setObjectName(QStringLiteral("freezeSwitch"));
      freeze->setChecked(frozen);
      freeze->setProperty("studentId", id);
      connect(freeze, &QCheckBox::clicked, this, [this, freeze, id, name, frozen](bool on) {
        // The switch shows the stored state until the change is saved.
        freeze->setChecked(frozen);
        emit freezeRequested(id, name, on);
      });
      line->addWidget(freeze);
      rows->addWidget(row);
    }
    rows->addStretch();
    scroll->setWidget(holder);
    scroll->setMinimumHeight(std::min(420, int(profiles.size()) * 52 + 8));
    column->addWidget(scroll, 1);
  }
  P::addCloseButton(this, column, QStringLiteral("closeButton"));
}

// ---- moderators ------------------------------------------------------------------------------

ChatModeratorsDialog::ChatModeratorsDialog(QWidget* parent) : QDialog(parent) {
  QVBoxLayout* column =
      chatDialogColumn(this, QStringLiteral("chatModeratorsDialog"), QStringLiteral("إدارة مشرفي الدردشة"), 460);
  const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  setFixedHeight(screen ? int(screen->availableGeometry().height() * 0.58) : 460);

  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(P::icon(this, QStringLiteral("badge"), AppIcon::Badge, P::teal, 22));
  titleRow->addWidget(P::label(this, QStringLiteral("إدارة مشرفي الدردشة"), QStringLiteral("dialogTitle"), 17, true), 1);
  refresh_ = new QToolButton(this);
  refresh_->setObjectName(QStringLiteral("refreshStudents"));
  refresh_->setIcon(appIcon(AppIcon::Refresh, palette().color(QPalette::WindowText)));
  refresh_->setToolTip(QStringLiteral("تحديث قائمة الطلبة"));
  connect(refresh_, &QToolButton::clicked, this, &ChatModeratorsDialog::reloadRequested);
  titleRow->addWidget(refresh_);
  column->addLayout(titleRow);

  QLabel* lead = P::label(this, QStringLiteral("جميع الطلبة المسجلين بنشاط في هذا المقرر. يمكنك تعيين مشرف أو إزالة مشرف حالي."),
                          QStringLiteral("dialogText"), 13, false, P::grey);
  lead->setWordWrap(true);
  column->addWidget(lead);
  search_ = new SearchField(QStringLiteral("studentSearch"), QStringLiteral("ابحث باسم الطالب..."), this);
  search_->clearAction()->setToolTip(QStringLiteral("مسح البحث"));
  connect(search_, &SearchField::searchChanged, this, [this] { render(); });
  column->addWidget(search_);
  counts_ = P::label(this, {}, QStringLiteral("studentCounts"), 12, false, P::grey);
  column->addWidget(counts_);

  stack_ = new QStackedWidget(this);
  loadingView_ = new QWidget(stack_);
  auto* loadingColumn = new QVBoxLayout(loadingView_);
  loadingColumn->addStretch();
  loadingColumn->addWidget(P::spinner(loadingView_), 0, Qt::AlignHCenter);
  loadingColumn->addWidget(P::label(loadingView_, QStringLiteral("جارٍ تحميل جميع طلبة المقرر..."), QStringLiteral("studentsLoading")),
                           0, Qt::AlignHCenter);
  loadingColumn->addStretch();
  stack_->addWidget(loadingView_);

  errorView_ = new QWidget(stack_);
  auto* errorColumn = new QVBoxLayout(errorView_);
  errorColumn->addStretch();
  errorColumn->addWidget(P::icon(errorView_, QStringLiteral("error"), AppIcon::Error, P::red, 32), 0, Qt::AlignHCenter);
  errorText_ = P::label(errorView_, {}, QStringLiteral("studentsError"), 13, false, P::red);
  errorText_->setWordWrap(true);
  errorText_->setAlignment(Qt::AlignCenter);
  errorColumn->addWidget(errorText_);
  QPushButton* retry = P::button(errorView_, QStringLiteral("إعادة المحاولة"), QStringLiteral("retryButton"));
  connect(retry, &QPushButton::clicked, this, &ChatModeratorsDialog::reloadRequested);
  errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
  errorColumn->addStretch();
  stack_->addWidget(errorView_);

  QVBoxLayout* listColumn = nullptr;
  scroll_ = P::scrollList(stack_, QStringLiteral("studentsScroll"), listColumn);
  // Sized by hand (see render): a resizable scroll area kept the rows at the viewport's height.
  scroll_->setWidgetResizable(false);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QScrollArea* scroll = scroll_;
  P::makeTransparent(scroll);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(0);
  listView_ = listColumn->parentWidget();
  // Rows are kept by student id: a search or a moderator change refills them in place.
  list_ = new KeyedColumn([this](const Json& student, QWidget* parent) { return makeStudentRow(student, parent); },
                          [this](QWidget* row, const Json& student) { fillStudentRow(row, student); }, listView_);
  list_->setSpacing(0);
  listColumn->addWidget(list_);
  none_ = P::label(listView_, {}, QStringLiteral("noStudentsText"), 13, false, P::grey);
  none_->setAlignment(Qt::AlignCenter);
  listColumn->addWidget(none_);
  listColumn->addStretch();
  stack_->addWidget(scroll);
  column->addWidget(stack_, 1);
  P::addCloseButton(this, column, QStringLiteral("closeButton"));
  render();
}

void ChatModeratorsDialog::setLoading(bool loading) {
  loading_ = loading;
  render();
}
void ChatModeratorsDialog::setError(const std::optional<QString>& error) {
  error_ = error;
  render();
}
void ChatModeratorsDialog::setStudents(tx::JsonList students) {
  students_ = std::move(students);
  render();
}
void ChatModeratorsDialog::setModeratorIds(const QSet<QString>& ids) {
  moderators_ = ids;
  render();
}

QString ChatModeratorsDialog::nameOf(const Json& student) {
  const QString name = textOf(student, "full_name").trimmed();
  return name.isEmpty() ? QStringLiteral("طالب بدون اسم مسجل") : name;
}

tx::JsonList ChatModeratorsDialog::matches() const {
  const QString query = search_->text().trimmed().toLower();
  if (query.isEmpty()) return students_;
  tx::JsonList out;
  for (const Json& s : students_)
    if (textOf(s, "full_name").toLower().contains(query) || textOf(s, "id").toLower().contains(query)) out << s;
  return out;
}

QWidget* ChatModeratorsDialog::makeStudentRow(const Json&, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("studentRow"));
  auto* outer = new QVBoxLayout(row);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  QFrame* divider = P::divider(row);
  divider->setObjectName(QStringLiteral("rowDivider"));
  outer->addWidget(divider);
  auto* line = new QHBoxLayout;
  line->setContentsMargins(4, 6, 4, 6);
  outer->addLayout(line);
  line->addWidget(P::icon(row, QStringLiteral("person"), AppIcon::Person, P::blue, 22, QStringLiteral("studentIcon")));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  QLabel* nameLabel = P::label(row, {}, QStringLiteral("studentName"), 14, true);
  P::limitLines(nameLabel, 1);
  texts->addWidget(nameLabel);
  texts->addWidget(P::label(row, {}, QStringLiteral("studentState"), 12));
  line->addLayout(texts, 1);
  auto* action = new QToolButton(row);
  // The row tells who it shows now: the button acts on that, whatever the row showed when made.
  connect(action, &QToolButton::clicked, this, [this, row] {
    const QString id = row->property("studentId").toString();
    const QString name = row->property("studentName").toString();
    if (row->property("moderator").toBool())
      emit removeRequested(id, name);
    else
      emit assignRequested(id, name);
  });
  line->addWidget(action);
  return row;
}

void ChatModeratorsDialog::fillStudentRow(QWidget* row, const Json& student) {
  const QString id = textOf(student, "id");
  const QString name = nameOf(student);
  const bool moderator = moderators_.contains(id);
  row->setProperty("studentId", id);
  row->setProperty("studentName", name);
  row->setProperty("moderator", moderator);
  auto* icon = row->findChild<QLabel*>(QStringLiteral("studentIcon"));
  icon->setPixmap(appIconPixmap(moderator ? AppIcon::Badge : AppIcon::Person, 22, moderator ? P::teal : P::blue));
  icon->setProperty("icon", moderator ? QStringLiteral("badge") : QStringLiteral("person"));
  row->findChild<QLabel*>(QStringLiteral("studentName"))->setText(name);
  auto* state = row->findChild<QLabel*>(QStringLiteral("studentState"));
  state->setText(moderator ? QStringLiteral("مشرف حالي") : QStringLiteral("طالب في المقرر"));
  P::setColor(state, moderator ? P::teal : P::grey);
  auto* action = row->findChild<QToolButton*>();
  action->setObjectName(moderator ? QStringLiteral("removeModeratorButton") : QStringLiteral("assignModeratorButton"));
  action->setToolTip(moderator ? QStringLiteral("إزالة المشرف") : QStringLiteral("تعيين مشرف"));
  action->setIcon(appIcon(moderator ? AppIcon::PersonMinus : AppIcon::PersonAdd, moderator ? P::red : P::blue));
}

void ChatModeratorsDialog::render() {
  refresh_->setEnabled(!loading_);
  const tx::JsonList shown = matches();
  counts_->setVisible(!loading_ && !error_);
  counts_->setText(QStringLiteral("عدد الطلبة: ") + QString::number(students_.size()) + QStringLiteral("  •  نتائج البحث: ") +
                   QString::number(shown.size()));
  if (loading_) return stack_->setCurrentWidget(loadingView_);
  if (error_) {
    errorText_->setText(QStringLiteral("تعذر تحميل الطلبة:\n") + *error_);
    return stack_->setCurrentWidget(errorView_);
  }
  stack_->setCurrentIndex(2);
  list_->setRows(shown);
  // The first row has no line above it.
  for (int i = 0; i < list_->keys().size(); ++i)
    if (QWidget* line = list_->cardOf(list_->keys()[i])->findChild<QWidget*>(QStringLiteral("rowDivider"))) line->setVisible(i > 0);
  none_->setVisible(shown.isEmpty());
  // The rows were made while the list may have been hidden behind the loading view: the scroll
  // area takes their height now rather than at its next resize.
  QTimer::singleShot(0, this, [this] {
    listView_->layout()->activate();
    const int width = scroll_->viewport()->width();
    listView_->resize(width, std::max(listView_->layout()->totalHeightForWidth(width), scroll_->viewport()->height()));
  });
  none_->setText(students_.isEmpty() ? QStringLiteral("لا يوجد طلبة نشطون في هذا المقرر.")
                                     : QStringLiteral("لا توجد نتائج مطابقة للبحث."));
}

// ---- rights ----------------------------------------------------------------------------------

ModeratorRightsDialog::ModeratorRightsDialog(QWidget* parent, const QString& name) : QDialog(parent) {
  QVBoxLayout* column =
      chatDialogColumn(this, QStringLiteral("moderatorRightsDialog"), QStringLiteral("صلاحيات ") + name, 400);
  column->addWidget(P::label(this, QStringLiteral("صلاحيات ") + name, QStringLiteral("dialogTitle"), 17, true));
  send_ = chatSwitch(this, column, QStringLiteral("إرسال الرسائل"), QStringLiteral("sendRight"), true);
  upload_ = chatSwitch(this, column, QStringLiteral("رفع الملفات"), QStringLiteral("uploadRight"), false);
  members_ = chatSwitch(this, column, QStringLiteral("إدارة الأعضاء وتجميدهم"), QStringLiteral("membersRight"), false);
  settings_ = chatSwitch(this, column, QStringLiteral("إدارة إعدادات الدردشة"), QStringLiteral("settingsRight"), false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* cancel = P::button(this, QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), false);
  QPushButton* save = P::button(this, QStringLiteral("حفظ الصلاحيات"), QStringLiteral("saveButton"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(save, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  column->addLayout(buttons);
}

ModeratorRightsDialog::Rights ModeratorRightsDialog::rights() const {
  return Rights{send_->isChecked(), upload_->isChecked(), members_->isChecked(), settings_->isChecked()};
}
