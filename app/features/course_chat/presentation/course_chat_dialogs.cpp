#include "app/features/course_chat/presentation/course_chat_dialogs.h"

#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/row_adapters.h"
#include "app/features/course_chat/data/course_chat_repository.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
using P = PageKit;

// A switch with its control on the leading side (a check box is drawn that way already).
QCheckBox* chatSwitch(QWidget* parent, QVBoxLayout* column, const QString& text, const QString& name, bool on) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  box->setChecked(on);
  column->addWidget(box);
  return box;
}

QString chatMemberName(const ChatMemberRow& profile) { return profile.fullNameOr(QStringLiteral("طالب")); }

// A label of the moderators dialog, which opens over thousands of students and so is measured
// as little as it can be. A QLabel lays its text out anew whenever it is asked a height: for each
// width its layout tries, and again before every paint (the theme asks, for labels that draw from
// a document). A line that does not wrap is as high as its size hint at any width, which the label
// keeps; a wrapped text keeps the height it found for each width, and gives as its hints its size
// at the width its column lays it out at, instead of laying its words out at the widths QLabel
// tries for a label free to take any width (the dialog's width is fixed).
class MeasuredLabel : public QLabel {
 public:
  // Plain before its text is parsed: it shows what members wrote.
  MeasuredLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
  }

  int heightForWidth(int width) const override {
    if (!plain()) return QLabel::heightForWidth(width);
    if (!wordWrap()) return sizeHint().height();
    if (text() != text_ || font() != font_ || contentsMargins() != margins_ || margin() != margin_) {
      heights_.clear();
      line_ = QSize();
      text_ = text();
      font_ = font();
      margins_ = contentsMargins();
      margin_ = margin();
    }
    for (const auto& [known, height] : heights_)
      if (known == width) return height;
    const int height = QLabel::heightForWidth(width);
    heights_.append({width, height});
    return height;
  }
  QSize sizeHint() const override {
    if (!plain()) return QLabel::sizeHint();
    if (!wordWrap()) return lineSize();
    const int width = columnWidth();
    return width > 0 ? QSize(width, heightForWidth(width)) : QLabel::sizeHint();
  }
  QSize minimumSizeHint() const override {
    if (!plain()) return QLabel::minimumSizeHint();
    if (!wordWrap()) return lineSize();
    return columnWidth() > 0 ? sizeHint() : QLabel::minimumSizeHint();
  }

 private:
  // Plain text drawn without a document: what QLabel draws through a text control (rich or
  // selectable text) it measures differently.
  bool plain() const {
    const Qt::TextInteractionFlags control =
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    return textFormat() == Qt::PlainText && !(textInteractionFlags() & control) && pixmap().isNull();
  }
  // What QLabel answers for both hints of a line that does not wrap, which it finds by laying the
  // line out three times (at no width, at the widest and at its own): the width takes no part in
  // a line that never breaks.
  QSize lineSize() const {
    ensurePolished();
    if (line_.isValid() && text() == text_ && font() == font_ && contentsMargins() == margins_ && margin() == margin_ &&
        indent() == indent_ && minimumSize() == least_)
      return line_;
    text_ = text();
    font_ = font();
    margins_ = contentsMargins();
    margin_ = margin();
    indent_ = indent();
    least_ = minimumSize();
    heights_.clear();
    const int align = QStyle::visualAlignment(text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, alignment());
    const int flags = align & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const QFontMetrics metrics = fontMetrics();
    QSize extra(2 * margin_ + margins_.left() + margins_.right(), 2 * margin_ + margins_.top() + margins_.bottom());
    int inset = indent_;
    if (inset < 0 && frameWidth()) inset = metrics.horizontalAdvance(QLatin1Char('x')) - margin_ * 2;
    if (inset > 0) {
      if (flags & (Qt::AlignLeft | Qt::AlignRight)) extra.rwidth() += inset;
      if (flags & (Qt::AlignTop | Qt::AlignBottom)) extra.rheight() += inset;
    }
    const QRect bounds = metrics.boundingRect(0, 0, 2000 - extra.width(), 2000, flags, text_);
    line_ = (bounds.size() + extra).expandedTo(least_);
    return line_;
  }
  // The width the parent's layout gives the label: the whole of it inside the layout's margins.
  int columnWidth() const {
    const QWidget* column = parentWidget();
    if (!column || !column->layout()) return 0;
    const QMargins margins = column->layout()->contentsMargins();
    return column->contentsRect().width() - margins.left() - margins.right();
  }

  mutable QString text_;
  mutable QFont font_;
  mutable QMargins margins_;
  mutable int margin_ = 0;
  mutable int indent_ = -1;
  mutable QSize least_;
  mutable QSize line_;
  mutable QList<std::pair<int, int>> heights_;
};

// PageKit::label's label, measured once.
QLabel* measuredLabel(QWidget* parent, const QString& text, const QString& name, int pixelSize = 0, bool bold = false,
                      const QColor& color = {}) {
  return P::setUpLabel(new MeasuredLabel(text, parent), name, pixelSize, bold, color);
}

// A short text that fits the dialog's width on one line: unwrapped, the layout takes its size once
// rather than laying its words out again for every width it tries while the dialog opens.
QLabel* oneLine(QLabel* label) {
  label->setWordWrap(false);
  return label;
}

QVBoxLayout* chatDialogColumn(QDialog* dialog, const QString& name, const QString& title, int width) {
  dialog->setObjectName(name);
  dialog->setWindowTitle(title);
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
  posting_ = chatSwitch(this, column(), QStringLiteral("السماح بإرسال الرسائل"), QStringLiteral("allowPostingSwitch"),
                        posting);
  attachments_ = chatSwitch(this, column(), QStringLiteral("السماح بالمرفقات"),
                            QStringLiteral("allowAttachmentsSwitch"), attachments);
  addInput(enabled_);
  addInput(posting_);
  addInput(attachments_);
}

bool ChatSettingsDialog::enabled() const { return enabled_->isChecked(); }
bool ChatSettingsDialog::posting() const { return posting_->isChecked(); }
bool ChatSettingsDialog::attachments() const { return attachments_->isChecked(); }

// ---- members ---------------------------------------------------------------------------------

ChatMembersDialog::ChatMembersDialog(QWidget* parent, const CourseChatMembers& members) : QDialog(parent) {
  const HeldRows<ChatMemberRow>& profiles = members.profiles;
  QVBoxLayout* column =
      chatDialogColumn(this, QStringLiteral("chatMembersDialog"), QStringLiteral("إدارة أعضاء المقرر"), 460);
  column->addWidget(P::label(this, QStringLiteral("إدارة أعضاء المقرر"), QStringLiteral("dialogTitle"), 17, true));
  if (profiles.isEmpty()) {
    QLabel* none = P::label(this, QStringLiteral("لم يتم العثور على طلاب نشطين في هذا المقرر."),
                            QStringLiteral("noMembersText"), 14, false, P::grey);
    none->setWordWrap(true);
    column->addWidget(none);
  } else {
    auto* model =
        new ActionRowModel(overRows<ChatMemberRow>([frozenIds = members.frozenIds](const ChatMemberRow& profile) {
          const bool frozen = frozenIds.contains(profile.id());
          ActionRowLook look;
          look.avatar = frozen ? AppIcon::Lock : AppIcon::Person;
          look.avatarColor = frozen ? P::red : P::blue;
          look.title = chatMemberName(profile);
          look.subtitle = frozen ? QStringLiteral("مقيّد من الإرسال") : QStringLiteral("يمكنه المشاركة");
          look.subtitleColor = frozen ? P::red : P::grey;
          look.control = ActionRowLook::Control::Switch;
          look.controlName = QStringLiteral("freezeSwitch");
          look.controlText = QStringLiteral("مقيّد من الإرسال");
          look.checked = frozen;
          return look;
        }));
    model->setRows(profiles);
    list_ = new ActionRowList(this, QStringLiteral("membersList"), model);
    list_->rowDelegate()->setDividers(false);
    // The switch keeps showing the stored state: the dialog is made anew once the change is saved.
    connect(list_, &ActionRowList::controlActivated, this, [this](int row) {
      const ActionRowLook look = list_->rows()->lookAt(row);
      emit freezeRequested(list_->rows()->keyAt(row), look.title, !look.checked);
    });
    list_->setMinimumHeight(std::min(420, int(profiles.size()) * ActionRowDelegate::rowHeight + 8));
    column->addWidget(list_, 1);
  }
  P::addCloseButton(this, column, QStringLiteral("closeButton"));
}

// ---- moderators ------------------------------------------------------------------------------

ChatModeratorsDialog::ChatModeratorsDialog(QWidget* parent) : QDialog(parent) {
  QVBoxLayout* column =
      chatDialogColumn(this, QStringLiteral("chatModeratorsDialog"), QStringLiteral("إدارة مشرفي الدردشة"), 460);

  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(P::icon(this, QStringLiteral("badge"), AppIcon::Badge, P::teal, 22));
  titleRow->addWidget(
      oneLine(measuredLabel(this, QStringLiteral("إدارة مشرفي الدردشة"), QStringLiteral("dialogTitle"), 17, true)), 1);
  refresh_ = new QToolButton(this);
  refresh_->setObjectName(QStringLiteral("refreshStudents"));
  refresh_->setIcon(appIcon(AppIcon::Refresh, palette().color(QPalette::WindowText)));
  refresh_->setToolTip(QStringLiteral("تحديث قائمة الطلبة"));
  refresh_->setAccessibleName(QStringLiteral("تحديث قائمة الطلبة"));
  connect(refresh_, &QToolButton::clicked, this, &ChatModeratorsDialog::reloadRequested);
  titleRow->addWidget(refresh_);
  column->addLayout(titleRow);

  QLabel* lead = measuredLabel(
      this, QStringLiteral("جميع الطلبة المسجلين بنشاط في هذا المقرر. يمكنك تعيين مشرف أو إزالة مشرف حالي."),
      QStringLiteral("dialogText"), 13, false, P::grey);
  lead->setWordWrap(true);
  column->addWidget(lead);
  search_ = new SearchField(QStringLiteral("studentSearch"), QStringLiteral("ابحث باسم الطالب..."), this);
  search_->clearAction()->setToolTip(QStringLiteral("مسح البحث"));
  // Over thousands of students a search per key would stall typing: it waits for a pause.
  search_->setDebounce(kListSearchPauseMs);
  connect(search_, &SearchField::searchChanged, this, &ChatModeratorsDialog::search);
  // Enter searches; it never closes the dialog.
  enterMovesThroughFields(this, {});
  column->addWidget(search_);
  counts_ = oneLine(measuredLabel(this, {}, QStringLiteral("studentCounts"), 12, false, P::grey));
  column->addWidget(counts_);

  stack_ = new QStackedWidget(this);
  loadingView_ = new QWidget(stack_);
  auto* loadingColumn = new QVBoxLayout(loadingView_);
  loadingColumn->addStretch();
  loadingColumn->addWidget(P::spinner(loadingView_), 0, Qt::AlignHCenter);
  loadingColumn->addWidget(oneLine(measuredLabel(loadingView_, QStringLiteral("جارٍ تحميل جميع طلبة المقرر..."),
                                                 QStringLiteral("studentsLoading"))),
                           0, Qt::AlignHCenter);
  loadingColumn->addStretch();
  stack_->addWidget(loadingView_);

  // The look reads the moderator set as it is when a row is painted: a change repaints, never rebuilds.
  rows_ = new ActionRowModel(overRows<ChatMemberRow>([this](const ChatMemberRow& student) {
    const bool moderator = moderators_.contains(student.id());
    ActionRowLook look;
    look.avatar = moderator ? AppIcon::Badge : AppIcon::Person;
    look.avatarColor = moderator ? P::teal : P::blue;
    look.title = nameOf(student);
    look.subtitle = moderator ? QStringLiteral("مشرف حالي") : QStringLiteral("طالب في المقرر");
    look.subtitleColor = moderator ? P::teal : P::grey;
    look.control = ActionRowLook::Control::Button;
    look.buttonIcon = moderator ? AppIcon::PersonMinus : AppIcon::PersonAdd;
    look.buttonColor = moderator ? P::red : P::blue;
    look.controlName = moderator ? QStringLiteral("removeModeratorButton") : QStringLiteral("assignModeratorButton");
    look.controlText = moderator ? QStringLiteral("إزالة المشرف") : QStringLiteral("تعيين مشرف");
    return look;
  }));
  listOrNone_ = new QStackedWidget(stack_);
  list_ = new ActionRowList(listOrNone_, QStringLiteral("studentsList"), rows_);
  connect(list_, &ActionRowList::controlActivated, this, [this](int row) {
    const ChatMemberRow student = rows_->viewAt<ChatMemberRow>(row);
    const QString id = student.id();
    // The set decides, not what the row showed when it was painted.
    if (moderators_.contains(id)) emit removeRequested(id, nameOf(student));
    else emit assignRequested(id, nameOf(student));
  });
  connect(rows_, &ActionRowModel::rowsShown, this, &ChatModeratorsDialog::render);
  listOrNone_->addWidget(list_);
  stack_->addWidget(listOrNone_);
  column->addWidget(stack_, 1);
  close_ = P::addCloseButton(this, column, QStringLiteral("closeButton"));
  titleRow_ = titleRow;
  margins_ = column->contentsMargins();
  render();
}

bool ChatModeratorsDialog::event(QEvent* event) {
  // Measured once styled, as the dialog first shows: measured while it is made, the title row
  // and the button would be styled early, and styled again with every part when the dialog takes
  // its frame.
  if (event->type() == QEvent::Polish && !heightFitted_) {
    heightFitted_ = true;
    fitHeight();
  }
  return QDialog::event(event);
}

void ChatModeratorsDialog::fitHeight() {
  // The body (text, search, counts and list) is 58% of the screen high; the title row and the
  // close button come on top of it, as a dialog's title and buttons do, so that a 720-pixel
  // screen still shows several students at a time. Never taller than the screen.
  const QWidget* parent = parentWidget();
  const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  const int available = screen ? screen->availableGeometry().height() : 800;
  const int frame = margins_.top() + margins_.bottom() + titleRow_->sizeHint().height() + close_->sizeHint().height() +
                    2 * layout()->spacing();
  setFixedHeight(std::min(int(available * 0.58) + frame, available - 24));
}

void ChatModeratorsDialog::setLoading(bool loading) {
  loading_ = loading;
  render();
}
void ChatModeratorsDialog::setError(const std::optional<QString>& error) {
  error_ = error;
  render();
}
void ChatModeratorsDialog::setStudents(HeldRows<ChatMemberRow> students) { rows_->setRows(students); }
int ChatModeratorsDialog::studentCount() const { return rows_->heldCount(); }
int ChatModeratorsDialog::matchCount() const { return rows_->rowCount(); }
void ChatModeratorsDialog::setModeratorIds(const QSet<QString>& ids) {
  moderators_ = ids;
  rows_->refreshLooks();
}

QString ChatModeratorsDialog::nameOf(const ChatMemberRow& student) {
  const QString name = student.fullName().trimmed();
  return name.isEmpty() ? QStringLiteral("طالب بدون اسم مسجل") : name;
}

bool ChatModeratorsDialog::isSearching() const { return search_->text() != search_->query() || rows_->isSearching(); }

void ChatModeratorsDialog::search(const QString& text) {
  const QString query = text.trimmed().toLower();
  if (query.isEmpty()) return rows_->setMatch({});
  rows_->setMatch(overRows<ChatMemberRow>([query](const ChatMemberRow& s) {
    return s.fullName().toLower().contains(query) || s.id().toLower().contains(query);
  }));
}

void ChatModeratorsDialog::render() {
  refresh_->setEnabled(!loading_);
  counts_->setVisible(!loading_ && !error_);
  counts_->setText(QStringLiteral("عدد الطلبة: ") + QString::number(rows_->heldCount()) +
                   QStringLiteral("  •  نتائج البحث: ") + QString::number(rows_->rowCount()));
  if (loading_) return stack_->setCurrentWidget(loadingView_);
  if (error_) {
    ensureErrorView();
    errorText_->setText(QStringLiteral("تعذر تحميل الطلبة:\n") + *error_);
    return stack_->setCurrentWidget(errorView_);
  }
  stack_->setCurrentWidget(listOrNone_);
  if (rows_->rowCount() > 0) return listOrNone_->setCurrentWidget(list_);
  if (!none_) {
    none_ = measuredLabel(listOrNone_, {}, QStringLiteral("noStudentsText"), 13, false, P::grey);
    none_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    none_->setContentsMargins(0, 24, 0, 0);
    listOrNone_->addWidget(none_);
  }
  none_->setText(rows_->heldCount() == 0 ? QStringLiteral("لا يوجد طلبة نشطون في هذا المقرر.")
                                            : QStringLiteral("لا توجد نتائج مطابقة للبحث."));
  listOrNone_->setCurrentWidget(none_);
}

// Made the first time a read fails: most dialogs never show it, and every view in the stack is
// styled and measured when the dialog opens.
void ChatModeratorsDialog::ensureErrorView() {
  if (errorView_) return;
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
  enterMovesThroughFields(this, [save] { save->click(); });
}

ModeratorRightsDialog::Rights ModeratorRightsDialog::rights() const {
  return Rights{send_->isChecked(), upload_->isChecked(), members_->isChecked(), settings_->isChecked()};
}
