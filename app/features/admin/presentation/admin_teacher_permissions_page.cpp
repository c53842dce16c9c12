/*
 * Lets an administrator pick a teacher, switch that teacher's permission flags and write the whole
 * set back after a confirmation. One load fetches the teacher list and, on success, selects its
 * first teacher; a second load fetches the flags of whoever is selected. Both loads are given
 * render as their callback, and render copies State into the widgets. Clicks go the same way, into
 * State first and then back to the check boxes, so a save reads State and not the widgets. While a
 * save runs, State::saving refuses a new selection and any flag change.
 */
#include "app/features/admin/presentation/admin_teacher_permissions_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/bare_column.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/write_action.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "app/features/admin/data/admin_users_repository.h"
#include "app/features/admin/data/admin_permission_keys.h"
#include "app/features/admin/data/admin_teachers_repository.h"
#include "app/features/admin/presentation/admin_teachers_parts.h"
#include "app/core/widgets/text_line.h"
#include "platform/ui/snack_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

using P = PageKit;
namespace Keys = AdminPermissionKeys;

namespace {

// The key names the flag in State::flags, in State::switches and in the saved values. It is read
// as Latin-1, so it must stay plain ASCII, while the title and description are read as UTF-8.
struct FlagItem {
  const char* key;
  const char* title;
  const char* description;
};

// One card of the page. The accent colours both the round icon and the chip that counts the
// group's enabled flags.
struct FlagGroup {
  const char* title;
  const char* description;
  AppIcon icon;
  QColor accent;
  QList<FlagItem> items;
};

// The four groups as the page shows them; every flag belongs to exactly one.
const QList<FlagGroup>& flagGroups() {
  // Built on the first call and kept until the program ends, so references to the groups stay
  // valid. A flag added here gets a switch by itself, but runSave sends only the keys of
  // Keys::teacherFlags(), and the total in buildGroups is a fixed text; the three have to change
  // together.
  static const QList<FlagGroup> groups = {
      {"إدارة المقررات والطلاب",
       "التحكم في المقررات والطلاب وطلبات الانضمام.",
       AppIcon::School,
       P::blue,
       {{"can_manage_courses", "إدارة المقررات", "إدارة المقررات التي يتعامل معها المعلم."},
        {"can_manage_students", "إدارة الطلاب", "إدارة الطلاب المرتبطين بالمقررات."},
        {"can_manage_enrollments", "إدارة طلبات الانضمام", "قبول طلبات الانضمام ورفضها."},
        {"can_view_student_details", "عرض تفاصيل الطلاب", "الاطلاع على بيانات الطلاب التفصيلية."}}},
      {"الشؤون المالية",
       "التحكم في الرسوم والدفعات المالية.",
       AppIcon::Payments,
       P::green,
       {{"can_manage_financial", "إدارة الشؤون المالية", "الوصول إلى إدارة الرسوم والأمور المالية."},
        {"can_add_payment", "إضافة دفعة", "تسجيل دفعة مالية جديدة."},
        {"can_edit_payment", "تعديل دفعة", "تعديل بيانات الدفعات المسجلة."},
        {"can_delete_payment", "حذف دفعة", "حذف دفعة مالية مسجلة."}}},
      {"التعليم والتقييم",
       "الواجبات والاختبارات وبنك الأسئلة.",
       AppIcon::Quiz,
       P::deepPurple,
       {{"can_manage_assignments", "إدارة الواجبات", "إنشاء الواجبات ومتابعتها."},
        {"can_manage_exams", "إدارة الاختبارات", "إعداد الاختبارات وإدارتها."},
        {"can_manage_question_bank", "إدارة بنك الأسئلة", "إضافة الأسئلة وتنظيمها وإدارتها."}}},
      {"الأمان والتواصل",
       "إدارة كلمات المرور والدردشة والملاحظات.",
       AppIcon::Lock,
       P::orange,
       {{"can_change_student_password", "تغيير كلمات مرور الطلاب", "السماح بتغيير كلمات مرور الطلاب."},
        {"can_manage_course_chat", "إدارة دردشة المقررات", "إدارة إعدادات دردشة المقررات."},
        {"can_manage_notes", "إدارة الملاحظات", "إضافة الملاحظات وإدارتها."}}},
  };
  return groups;
}

// Qt::UserRole already holds the teacher's id, which addItem stores there, so the contact line
// takes the next role.
constexpr int kContactRole = Qt::UserRole + 1;

// The drop-down's entries: the name over a small grey line of the e-mail and the phone.
class TeacherEntryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // An entry with a contact line grows by one line of the normal font: a base height of 24 with a
  // font height of 16 gives 40. Without contact data the height stays as the base class has it.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (!index.data(kContactRole).toString().isEmpty()) size.setHeight(size.height() + option.fontMetrics.height());
    return size;
  }
  // The style draws the background and the selection with an emptied text, then the name and the
  // contact line are drawn by hand over it. Leaving the text in the option would print the name
  // twice.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString contact = index.data(kContactRole).toString();
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    const QString name = plain.text;
    plain.text.clear();
    // Without a widget there is no style to ask, and only the two texts are drawn.
    QStyle* style = plain.widget ? plain.widget->style() : nullptr;
    if (style) style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
    const QRect area = option.rect.adjusted(12, 4, -12, -4);
    const QColor text = option.state & QStyle::State_Selected ? option.palette.color(QPalette::HighlightedText)
                                                              : option.palette.color(QPalette::Text);
    const int lineHeight = option.fontMetrics.height();
    // AlignAbsolute keeps the text at the right edge; without it Qt swaps left and right in a
    // right-to-left layout.
    const Qt::Alignment align = Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute;
    // The view uses the same painter for the following entries, so the pen and the font changed
    // below have to be put back.
    painter->save();
    painter->setPen(text);
    // Without a contact line the name gets the full height and is centred in it; otherwise it gets
    // just the first line.
    const QRect first(area.left(), area.top(), area.width(), contact.isEmpty() ? area.height() : lineHeight);
    drawReadingText(painter, first, align, option.fontMetrics.elidedText(name, Qt::ElideRight, first.width()));
    if (!contact.isEmpty()) {
      QFont small = painter->font();
      // A font sized in points reports a pixel size of -1, and 11 is used then. Otherwise the line
      // is two pixels smaller but not under 10: 14 becomes 12, and 11 becomes 10.
      small.setPixelSize(std::max(10, small.pixelSize() > 0 ? small.pixelSize() - 2 : 11));
      painter->setFont(small);
      painter->setPen(P::grey);
      // What the name leaves over: in an entry 40 high the area is 32 after the margins, so a
      // first line of 16 leaves 16 for the contact data.
      const QRect second(area.left(), area.top() + lineHeight, area.width(), area.height() - lineHeight);
      drawReadingText(painter, second, align, QFontMetrics(small).elidedText(contact, Qt::ElideRight, second.width()));
    }
    painter->restore();
  }
};

// Joins the e-mail and the phone, leaving out a blank one together with its separator. When both
// are blank the result is empty, which TeacherEntryDelegate takes as an entry of a single line.
QString contactLine(const AdminProfileRow& row) {
  QStringList parts;
  for (const QString& text : {row.email(), row.phone()}) {
    const QString value = text.trimmed();
    if (!value.isEmpty()) parts << value;
  }
  return parts.join(QStringLiteral(" • "));
}

}  // namespace

// The page's data and the pointers to the widgets that render, renderSelector and renderFlags
// update. The constructor sets the widget pointers before the first load, so the render methods
// use most of them without a null check.
struct AdminTeacherPermissionsPage::State {
  // Holds no row with a blank id; loadTeachers filters those out.
  HeldRows<AdminProfileRow> teachers;
  // The values on screen for selectedId, unsaved changes included. They are the defaults from the
  // moment a teacher is selected until the answer arrives.
  QMap<QString, bool> flags;
  // Empty until a teacher has been selected; the save bar stays hidden that long.
  QString selectedId;
  // The text of the last failed load, cleared when a new load of the teachers or the flags begins.
  std::optional<QString> error;
  bool saving = false;

  PageLoad* teachersLoad = nullptr;
  PageLoad* flagsLoad = nullptr;
  PageBody* body = nullptr;
  QToolButton* refreshButton = nullptr;
  SearchField* searchField = nullptr;
  QComboBox* teacherChoice = nullptr;
  QFrame* errorPanel = nullptr;
  QLabel* errorLabel = nullptr;
  QWidget* flagsSpinner = nullptr;
  QWidget* flagsArea = nullptr;
  QLabel* enabledLabel = nullptr;
  QMap<QString, QCheckBox*> switches;
  // Each group's counter chip with the keys it counts, so renderFlags can recount without going
  // back to flagGroups().
  QList<QPair<QLabel*, QStringList>> groupCounts;
  QWidget* bottomBar = nullptr;
  IconButton* saveButton = nullptr;
};

// Builds the widgets once and starts the first load at the very end, because render reaches into
// nearly all of them and into both loads.
AdminTeacherPermissionsPage::AdminTeacherPermissionsPage(AppServices& services, QWidget* parent)
    : QWidget(parent),
      repository_(services.get<AdminTeachersRepository>()),
      users_(services.get<AdminUsersRepository>()),
      state_(std::make_unique<State>()) {
  const PageFrame frame = framePage(this, {.name = QStringLiteral("AdminTeacherPermissionsPage"),
                                           .title = QStringLiteral("صلاحيات المعلمين"),
                                           .reload = [this] { loadTeachers(); },
                                           .refreshTip = QStringLiteral("تحديث القائمة")});
  state_->refreshButton = frame.refresh;
  QVBoxLayout* host = frame.host;

  state_->body = new PageBody(host);
  host->setStretchFactor(state_->body, 1);
  const auto [list, column, content] =
      scrollColumn(state_->body->contentParent(), QStringLiteral("teacherPermissionsList"));
  state_->body->setContent(list);

  QFrame* header = P::card(content, QStringLiteral("permissionsHeader"));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setSpacing(12);
  headerRow->addWidget(CardParts::roundIcon(header, QStringLiteral("admin"), AppIcon::Key, P::deepPurple, 24, 48));
  auto* headerTexts = new QVBoxLayout;
  headerTexts->addWidget(
      CardParts::startAligned(P::label(header, QStringLiteral("إدارة صلاحيات المعلمين"), {}, 18, true)));
  headerTexts->addWidget(CardParts::startAligned(
      P::label(header, QStringLiteral("تحكم في الوصول إلى وظائف المنصة لكل معلم."), {}, 13, false, P::grey)));
  headerRow->addLayout(headerTexts, 1);
  column->addWidget(header);

  QFrame* selector = P::card(content, QStringLiteral("teacherSelector"));
  auto* selectorColumn = new QVBoxLayout(selector);
  selectorColumn->setSpacing(8);
  selectorColumn->addWidget(CardParts::startAligned(P::label(selector, QStringLiteral("اختر المعلم"), {}, 15, true)));
  state_->searchField = new SearchField(QStringLiteral("teacherSearch"),
                                        QStringLiteral("ابحث بالاسم أو البريد الإلكتروني أو رقم الهاتف"), selector);
  // A search only refills the drop-down from the teachers already loaded. It asks the server for
  // nothing and leaves the selection and the flags alone.
  connect(state_->searchField, &SearchField::searchChanged, this, &AdminTeacherPermissionsPage::renderSelector);
  selectorColumn->addWidget(state_->searchField);
  state_->teacherChoice = new QComboBox(selector);
  state_->teacherChoice->setObjectName(QStringLiteral("teacherChoice"));
  // The combo box is made the delegate's parent because Qt item views do not take ownership of a
  // delegate.
  state_->teacherChoice->setItemDelegate(new TeacherEntryDelegate(state_->teacherChoice));
  // QComboBox sends activated only when the user picks an entry, so the setCurrentIndex in
  // renderSelector does not start a load.
  connect(state_->teacherChoice, &QComboBox::activated, this, [this](int index) {
    const QString id = state_->teacherChoice->itemData(index).toString();
    // Picking the teacher who is already selected does nothing, so switches changed but not yet
    // saved keep their values.
    if (!id.isEmpty() && id != state_->selectedId) selectTeacher(id);
  });
  selectorColumn->addWidget(state_->teacherChoice);
  column->addWidget(selector);

  state_->errorPanel = P::notice(content, QString(), P::red, QStringLiteral("permissionsError"), AppIcon::Error);
  state_->errorLabel = state_->errorPanel->findChild<QLabel*>(QStringLiteral("permissionsErrorText"));
  // When no label carries the expected name, the last one without a picture is taken, which passes
  // over the icon. If there is none either, the pointer stays null and render checks for that.
  if (!state_->errorLabel) {
    for (QLabel* label : state_->errorPanel->findChildren<QLabel*>())
      if (label->pixmap().isNull()) state_->errorLabel = label;
  }
  state_->errorPanel->hide();
  column->addWidget(state_->errorPanel);

  state_->flagsSpinner = P::spinner(content);
  column->addWidget(state_->flagsSpinner, 0, Qt::AlignHCenter);
  // Also fills switches, groupCounts and enabledLabel, which renderFlags depends on.
  state_->flagsArea = buildGroups(content);
  column->addWidget(state_->flagsArea);
  column->addStretch();

  // The bar belongs to the page and not to the scrolled content, so the save button stays in view
  // however far the list is scrolled.
  state_->bottomBar = new QWidget(this);
  state_->bottomBar->setObjectName(QStringLiteral("saveBar"));
  auto* barRow = new QHBoxLayout(state_->bottomBar);
  barRow->setContentsMargins(16, 8, 16, 12);
  state_->saveButton = new IconButton(QStringLiteral("حفظ الصلاحيات"), AppIcon::Save,
                                      QStringLiteral("savePermissionsButton"), state_->bottomBar);
  state_->saveButton->setMinimumHeight(46);
  connect(state_->saveButton, &QPushButton::clicked, this, [this] { savePermissions(); });
  barRow->addWidget(state_->saveButton);
  state_->bottomBar->hide();
  host->addWidget(state_->bottomBar);

  // render asks both loads whether they are busy, so both have to exist before either of them is
  // started.
  state_->teachersLoad = new PageLoad(this, [this] { render(); });
  state_->flagsLoad = new PageLoad(this, [this] { render(); });
  loadTeachers();
}

// The children are deleted here because QWidget's own destructor would reach them only after
// state_ and the other members are gone. The list is asked for anew on each pass, since deleting a
// child takes it out of the list.
AdminTeacherPermissionsPage::~AdminTeacherPermissionsPage() {
  // The widgets go while the state their signals' handlers read is still there.
  while (!children().isEmpty()) delete children().constLast();
}

bool AdminTeacherPermissionsPage::isSaving() const { return state_->saving; }
const QString& AdminTeacherPermissionsPage::selectedTeacherId() const { return state_->selectedId; }
// Includes changes that are not saved yet, and holds the defaults while the selected teacher's
// flags are loading.
const QMap<QString, bool>& AdminTeacherPermissionsPage::currentFlags() const { return state_->flags; }
const std::optional<QString>& AdminTeacherPermissionsPage::errorText() const { return state_->error; }

// Makes the summary card and one card for each entry of flagGroups(), and registers the labels and
// switches in State. The texts set here are only placeholders until renderFlags writes the real
// counts and values.
QWidget* AdminTeacherPermissionsPage::buildGroups(QWidget* parent) {
  QVBoxLayout* column = nullptr;
  QWidget* area = bareColumn(parent, QStringLiteral("permissionFlags"), column, 12);

  QFrame* summary = P::card(area, QStringLiteral("permissionsSummary"));
  auto* summaryRow = new QHBoxLayout(summary);
  auto* summaryTexts = new QVBoxLayout;
  summaryTexts->addWidget(CardParts::startAligned(P::label(summary, QStringLiteral("ملخص الصلاحيات"), {}, 16, true)));
  summaryTexts->addWidget(CardParts::startAligned(
      P::label(summary, QStringLiteral("يمكنك تفعيل الصلاحيات أو إيقافها."), {}, 13, false, P::grey)));
  summaryRow->addLayout(summaryTexts, 1);
  auto* figure = new QVBoxLayout;
  figure->setSpacing(0);
  state_->enabledLabel = P::label(summary, QStringLiteral("0"), QStringLiteral("enabledCount"), 30, true, P::teal);
  state_->enabledLabel->setAlignment(Qt::AlignCenter);
  figure->addWidget(state_->enabledLabel);
  // A fixed total that has to match flagGroups(): 4 + 4 + 3 + 3 = 14.
  QLabel* of = P::label(summary, QStringLiteral("من 14"), QStringLiteral("enabledOf"), 13, false, P::grey);
  of->setAlignment(Qt::AlignCenter);
  figure->addWidget(of);
  summaryRow->addLayout(figure);
  column->addWidget(summary);

  int index = 0;
  for (const FlagGroup& group : flagGroups()) {
    // The index is raised before it is used, so the object names run from permissionGroup1 to
    // permissionGroup4.
    QFrame* card = P::card(area, QStringLiteral("permissionGroup%1").arg(++index));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(CardParts::roundIcon(card, QStringLiteral("group"), group.icon, group.accent));
    auto* texts = new QVBoxLayout;
    texts->addWidget(CardParts::startAligned(
        P::label(card, QString::fromUtf8(group.title), QStringLiteral("groupTitle"), 15, true)));
    texts->addWidget(CardParts::startAligned(
        P::label(card, QString::fromUtf8(group.description), QStringLiteral("groupDescription"), 12, false, P::grey)));
    head->addLayout(texts, 1);
    // Left empty here; renderFlags writes a count such as 2/4 into it.
    QLabel* count = P::chip(card, QString(), group.accent, QStringLiteral("groupCount"));
    head->addWidget(count, 0, Qt::AlignVCenter);
    cardColumn->addLayout(head);
    cardColumn->addWidget(P::divider(card));
    QStringList keys;
    for (const FlagItem& item : group.items) {
      const QString key = QString::fromLatin1(item.key);
      keys << key;
      QCheckBox* toggle = adminteachers::switchRow(
          card, cardColumn, key, QString::fromUtf8(item.title), QString::fromUtf8(item.description),
          {QStringLiteral("flagRow"), QStringLiteral("flagTitle"), QStringLiteral("flagDescription")});
      // clicked comes from the user and not from setChecked, so renderFlags can set the boxes
      // without calling changePermission again. The key is captured by value because it ends with
      // this pass of the loop.
      connect(toggle, &QCheckBox::clicked, this, [this, key](bool on) { changePermission(key, on); });
      state_->switches.insert(key, toggle);
    }
    state_->groupCounts << qMakePair(count, keys);
    column->addWidget(card);
  }

  column->addWidget(
      P::notice(area,
                QStringLiteral("تغيير المفاتيح هنا يحدّث سجل الصلاحيات في قاعدة البيانات. يجب أيضًا تطبيق التحقق من "
                               "الصلاحيات في قاعدة البيانات والعمليات الحساسة، وليس في الواجهة فقط."),
                P::amber, QStringLiteral("permissionsNotice"), AppIcon::Warning));
  return area;
}

// ---- texts and values -----------------------------------------------------------------------------

QMap<QString, bool> AdminTeacherPermissionsPage::flagsFrom(const std::optional<Held<TeacherPermissionsRow>>& row) {
  return row ? row->flags() : Keys::teacherFlagDefaults();
}

QString AdminTeacherPermissionsPage::teacherName(const AdminProfileRow& row) {
  const QString name = row.fullName().trimmed();
  return name.isEmpty() ? QStringLiteral("معلم بدون اسم") : name;
}

HeldRows<AdminProfileRow> AdminTeacherPermissionsPage::filterTeachers(const HeldRows<AdminProfileRow>& teachers,
                                                                      const QString& search) {
  // An empty search returns the whole list. Otherwise each field is searched by itself, so a text
  // that starts in the name and goes on in the phone number matches nobody.
  const QString needle = search.trimmed().toLower();
  if (needle.isEmpty()) return teachers;
  return teachers.filtered([&needle](const AdminProfileRow& row) {
    for (const QString& text : {row.fullName(), row.email(), row.phone(), row.id()})
      if (text.toLower().contains(needle)) return true;
    return false;
  });
}

int AdminTeacherPermissionsPage::enabledCount() const {
  int count = 0;
  // A true flag adds 1 and a false one 0. The count goes over the entries of the map and not over
  // the switches.
  for (bool on : state_->flags) count += on;
  return count;
}

// ---- loads ----------------------------------------------------------------------------------------

bool AdminTeacherPermissionsPage::isLoading() const {
  // Either load counts as loading, so a save has to wait for the teacher list as well as for the
  // flags.
  return state_->teachersLoad->isBusy() || state_->flagsLoad->isBusy();
}
bool AdminTeacherPermissionsPage::isLoadingPermissions() const { return state_->flagsLoad->isBusy(); }
int AdminTeacherPermissionsPage::teacherLoadCount() const { return state_->teachersLoad->finishedCount(); }
int AdminTeacherPermissionsPage::permissionLoadCount() const { return state_->flagsLoad->finishedCount(); }

// Fetches the list again and, through selectTeacher, the flags of its first teacher. Changes that
// were not saved are dropped by that selection.
void AdminTeacherPermissionsPage::loadTeachers() {
  state_->error.reset();
  const auto users = users_;
  state_->teachersLoad->start<HeldRows<AdminProfileRow>>(
      users->getAdminUsers(QStringLiteral("teacher"), QStringLiteral("all")),
      [this](HeldRows<AdminProfileRow> rows) {
        // A teacher without an id could be neither loaded nor saved, and an empty selectedId
        // already means that nobody is selected.
        state_->teachers = rows.filtered([](const AdminProfileRow& row) { return !row.id().trimmed().isEmpty(); });
        // Every load moves the selection to the first teacher (refused while a save runs).
        if (!state_->teachers.isEmpty()) selectTeacher(state_->teachers.at(0).id());
      },
      [this](const std::exception& e) {
        // The list keeps what it held.
        state_->error = QStringLiteral("تعذر تحميل قائمة المعلمين.");
        // The panel keeps the short text until the next load begins, while the snack bar adds the
        // cause of the failure.
        showMessage(QStringLiteral("تعذر تحميل المعلمين: ") + AppErrorMessage::safeMessage(e), true);
      });
}

// Makes the teacher the current one and starts the load of the flags. It draws nothing itself but
// relies on the render callback of flagsLoad. During a save the call is ignored, so the selection
// stays on the teacher being saved.
void AdminTeacherPermissionsPage::selectTeacher(QString teacherId) {
  if (state_->saving) return;
  state_->selectedId = teacherId;
  // Reset before the load starts, so the former teacher's values do not stand under the new id
  // while the answer is on its way.
  state_->flags = Keys::teacherFlagDefaults();
  state_->error.reset();
  // A newer selection drops the answer of this one: only the teacher still selected is applied.
  state_->flagsLoad->start<std::optional<Held<TeacherPermissionsRow>>>(
      repository_->getTeacherPermissions(teacherId),
      [this](std::optional<Held<TeacherPermissionsRow>> row) { state_->flags = flagsFrom(row); },
      [this](const std::exception& e) {
        state_->error = QStringLiteral("تعذر تحميل صلاحيات المعلم.");
        showMessage(QStringLiteral("تعذر تحميل الصلاحيات: ") + AppErrorMessage::safeMessage(e), true);
      });
}

// A click during a load or a save changes nothing in State. The check box has already flipped by
// then, so renderFlags runs in either case and sets it back to the stored value.
void AdminTeacherPermissionsPage::changePermission(const QString& key, bool value) {
  if (!state_->flagsLoad->isBusy() && !state_->saving) state_->flags[key] = value;
  renderFlags();
}

// ---- render ---------------------------------------------------------------------------------------

void AdminTeacherPermissionsPage::render() {
  // The refresh stays available while only the flags load, but not during a save, because a reload
  // would move the selection.
  state_->refreshButton->setEnabled(!state_->teachersLoad->isBusy() && !state_->saving);
  state_->bottomBar->setVisible(!state_->selectedId.isEmpty());
  // Saving waits for both loads; before the flags have arrived State holds only the defaults.
  state_->saveButton->setEnabled(!isLoading() && !state_->saving);
  // While the list loads the rest is left as it was; the drop-down and the switches are brought up
  // to date by the render that follows.
  if (state_->teachersLoad->isBusy()) return state_->body->showLoading();
  // With nobody to choose from, a message with a retry takes the place of the whole content.
  if (state_->teachers.isEmpty()) {
    return state_->body->showError(
        QStringLiteral("لا يوجد معلمون نشطون"), QStringLiteral("تحقق من وجود معلمين نشطين في المنصة ثم حدّث القائمة."),
        [this] { loadTeachers(); }, AppIcon::School);
  }
  renderSelector();
  state_->errorPanel->setVisible(state_->error.has_value());
  if (state_->error && state_->errorLabel) state_->errorLabel->setText(*state_->error);
  renderFlags();
  state_->body->showContent();
}

void AdminTeacherPermissionsPage::renderSelector() {
  const HeldRows<AdminProfileRow> shown = filterTeachers(state_->teachers, state_->searchField->query());
  // Clearing, adding and selecting would send index signals while the list is half filled; the
  // blocker holds them back until the method returns.
  const QSignalBlocker quiet(state_->teacherChoice);
  state_->teacherChoice->clear();
  // Stays -1 when the search hides the selected teacher. The box then shows its placeholder, while
  // selectedId and the flags below remain as they are.
  int current = -1;
  for (const AdminProfileRow& row : shown) {
    const QString id = row.id();
    state_->teacherChoice->addItem(teacherName(row), id);
    // The entry just added is the last one, so its index is count() - 1.
    state_->teacherChoice->setItemData(state_->teacherChoice->count() - 1, contactLine(row), kContactRole);
    if (id == state_->selectedId) current = state_->teacherChoice->count() - 1;
  }
  state_->teacherChoice->setPlaceholderText(shown.isEmpty() ? QStringLiteral("لا توجد نتائج مطابقة للبحث")
                                                            : QStringLiteral("حدد المعلم المطلوب"));
  // Set after the entries are in, because QComboBox may make the first added entry current by
  // itself.
  state_->teacherChoice->setCurrentIndex(current);
  state_->teacherChoice->setEnabled(!state_->saving);
}

// Copies State::flags into the switches and the counters. During a load the spinner takes the
// place of the whole flags area, and during a save the switches stay visible but locked.
void AdminTeacherPermissionsPage::renderFlags() {
  const bool loadingFlags = state_->flagsLoad->isBusy();
  state_->flagsSpinner->setVisible(loadingFlags);
  state_->flagsArea->setVisible(!loadingFlags);
  for (auto it = state_->switches.cbegin(); it != state_->switches.cend(); ++it) {
    // A key missing from the map counts as off, here and in the group counts below.
    it.value()->setChecked(state_->flags.value(it.key(), false));
    it.value()->setEnabled(!loadingFlags && !state_->saving);
  }
  for (const auto& [label, keys] : state_->groupCounts) {
    int on = 0;
    for (const QString& key : keys) on += state_->flags.value(key, false);
    // Two enabled flags in a group of four read as 2/4.
    label->setText(QStringLiteral("%1/%2").arg(on).arg(keys.size()));
  }
  state_->enabledLabel->setText(QString::number(enabledCount()));
}

void AdminTeacherPermissionsPage::showMessage(const QString& text, bool isError) {
  // The bar on screen is taken down first, so the new text replaces it.
  tx::SnackBar::hideCurrent(this);
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, isError ? P::red : P::teal);
}

// Changes the flag and redraws at once, because the refresh button, the drop-down, the switches
// and the save button all take their locks from it.
void AdminTeacherPermissionsPage::setSaving(bool saving) {
  state_->saving = saving;
  render();
}

// ---- save -----------------------------------------------------------------------------------------

void AdminTeacherPermissionsPage::savePermissions() {
  // Checked before the question is asked; runSave checks saving and the load again after the
  // answer, since both can change while the dialog is open.
  if (state_->selectedId.isEmpty() || state_->saving || state_->flagsLoad->isBusy()) return;
  tx::detach(runSave(), "save teacher permissions");
}

// Asks for confirmation, copies the flags, locks the page, writes and unlocks. The guard is tested
// after each wait, before the page's members are touched again.
QCoro::Task<> AdminTeacherPermissionsPage::runSave() {
  auto guard = alive_.guard();
  // The id and the name are copied before the question, so the write goes to the teacher whom the
  // question names.
  const QString teacherId = state_->selectedId;
  // An empty row yields the text for a teacher without a name, which stays in use if the id is not
  // in the list.
  QString name = teacherName(Held<AdminProfileRow>());
  for (const AdminProfileRow& row : state_->teachers)
    if (row.id() == teacherId) name = teacherName(row);
  ConfirmSpec question;
  question.name = QStringLiteral("savePermissionsDialog");
  question.title = QStringLiteral("تأكيد حفظ الصلاحيات");
  question.text = QStringLiteral("هل تريد حفظ الصلاحيات المحددة للمعلم \"") + name + QStringLiteral("\"؟");
  question.confirmText = QStringLiteral("تأكيد الحفظ");
  question.cancelText = QStringLiteral("إلغاء");
  const bool confirmed = co_await askConfirm(this, std::move(question));
  // The guard is tested before state_ is read, because state_ goes away together with the page.
  if (!confirmed || !guard || state_->saving || state_->flagsLoad->isBusy()) co_return;

  // All fourteen, also those nobody touched.
  QMap<QString, bool> values;
  // The keys come from Keys::teacherFlags() and not from the switches; a key that State does not
  // hold is sent with its default.
  for (const Keys::TeacherFlag& flag : Keys::teacherFlags())
    values.insert(flag.key, state_->flags.value(flag.key, flag.defaultValue));
  // Called after the values are copied and before the write starts, so selection, switches and
  // refresh are locked for as long as the request runs.
  setSaving(true);
  WriteSpec spec;
  spec.control = state_->saveButton;
  spec.busyText = QStringLiteral("جارٍ حفظ الصلاحيات...");
  spec.successText = QStringLiteral("تم حفظ صلاحيات ") + name + QStringLiteral(" بنجاح.");
  spec.failureLead = QStringLiteral("تعذر حفظ الصلاحيات: ");
  spec.successText.color = P::teal;
  spec.failureLead.color = P::red;
  QCoro::Task<> change = discardResult(repository_->updateTeacherPermissions(values, teacherId));
  co_await runWrite(this, std::move(change), std::move(spec));
  // The page may have been closed during the write, and setSaving would then use a destroyed
  // State.
  if (!guard) co_return;
  // Unlocks the page and keeps the flags as they were edited; nothing is loaded again after a
  // save.
  setSaving(false);
}
