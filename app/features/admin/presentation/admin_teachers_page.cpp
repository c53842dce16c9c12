/*
 * Shows the teachers as a searchable list of cards and runs the operations on a single teacher:
 * details, account, status, courses, storage and permissions. loadTeachers passes the search text
 * to the repository and the answer to load_, whose callback render turns the rows into keyed
 * cards. A tap on a card opens the details sheet, and an entry of that sheet closes it and starts
 * an operation as a detached coroutine. Operations that change what a card shows end with a reload
 * under the current search. Rows are passed into the coroutines by value, so a reload in the
 * meantime does not take them away.
 */
#include "app/features/admin/presentation/admin_teachers_page.h"

#include "app/core/widgets/busy_dialog.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/format/byte_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/modal_dialog.h"
#include "app/core/widgets/network_image.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/write_action.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/surface_style.h"
#include "app/core/widgets/part_look.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "app/features/admin/data/admin_accounts_repository.h"
#include "app/features/admin/data/admin_teachers_repository.h"
#include "app/features/admin/presentation/account_roles.h"
#include "app/features/admin/presentation/admin_teachers_parts.h"
#include "app/features/admin/presentation/teacher_permissions_dialog.h"
#include "app/features/admin/presentation/teacher_quota_dialog.h"
#include "app/features/admin/presentation/teacher_account_dialogs.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using P = PageKit;
using namespace adminteachers;

namespace {

// A line of an icon and a text, as the card shows the e-mail and the phone.
QWidget* teacherIconLine(QWidget* parent, AppIcon icon, const QString& text, const QString& name, int size,
                         const QColor& color) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  // An invalid colour gives a grey icon, while the label receives the colour as it is; the role
  // line on the card is made that way.
  row->addWidget(appIconLabel(icon, 16, color.isValid() ? color : P::grey, line));
  QLabel* label = CardParts::startAligned(P::label(line, text, name, size, false, color));
  row->addWidget(label, 1);
  return line;
}

}  // namespace

// Builds the header, the search field and the card list, and starts the first load last, because
// render uses body_, cards_ and load_.
AdminTeachersPage::AdminTeachersPage(AppServices& services, QWidget* parent)
    : HeldListPage(parent),
      repository_(services.get<AdminTeachersRepository>()),
      accounts_(services.get<AdminAccountsRepository>()) {
  // Made before the frame, since framePage takes it as one of the header's actions.
  addButton_ = new QToolButton(this);
  addButton_->setObjectName(QStringLiteral("addTeacherButton"));
  addButton_->setIcon(appIcon(AppIcon::PersonAdd, palette().color(QPalette::WindowText)));
  addButton_->setToolTip(QStringLiteral("إضافة معلم"));
  connect(addButton_, &QToolButton::clicked, this, [this] { showAddTeacherDialog(); });
  const PageFrame frame = framePage(this, {.name = QStringLiteral("AdminTeachersPage"),
                                           .title = QStringLiteral("إدارة المعلمين"),
                                           .actions = {addButton_},
                                           .reload = [this] { loadTeachers(currentSearch()); }});
  // Kept so that it can be locked together with the add button while a load runs.
  refreshButton_ = frame.refresh;
  QVBoxLayout* host = frame.host;

  // Each part is made where it stays (a styled widget moved to another parent is styled again).
  auto* searchBox = new QWidget(host->parentWidget());
  auto* searchInset = new QVBoxLayout(searchBox);
  searchInset->setContentsMargins(16, 12, 16, 0);
  QFrame* searchCard = P::card(searchBox, QStringLiteral("teacherSearchCard"));
  searchInset->addWidget(searchCard);
  auto* searchColumn = new QVBoxLayout(searchCard);
  searchColumn->addWidget(
      P::label(searchCard, QStringLiteral("البحث عن معلم"), QStringLiteral("teacherSearchLabel"), 13, true));
  search_ = new SearchField(QStringLiteral("teacherSearch"),
                            QStringLiteral("الاسم أو البريد أو الهاتف أو العنوان أو المدينة أو المحافظة أو التخصص"),
                            searchCard);
  // Each search is a request to the repository, so the field waits for a pause in the typing
  // before it reports a new text.
  search_->setDebounce(searchDebounceMs);
  connect(search_, &SearchField::searchChanged, this, [this](const QString& text) { loadTeachers(text.trimmed()); });
  searchColumn->addWidget(search_);
  host->addWidget(searchBox);

  body_ = new PageBody(host);
  host->setStretchFactor(body_, 1);
  const auto [list, column, content] = scrollColumn(body_->contentParent(), QStringLiteral("teachersList"));
  body_->setContent(list);
  // makeCard makes the empty shell, buildCard fills it, the teacher's id identifies a card from
  // one load to the next, and cardSignature tells whether what it shows has changed.
  cards_ = (new KeyedItemColumn<Held<AdminProfileRow>>(
                [this](QWidget* parent) { return makeCard(parent); },
                [this](QWidget* card, const Held<AdminProfileRow>& row) { buildCard(card, row); },
                [](const Held<AdminProfileRow>& row) { return row.id(); }))
               ->comparedBy(&AdminTeachersPage::cardSignature);
  cards_->setSpacing(12);
  column->addWidget(cards_);
  // Takes up the free height below, so that a few cards stay at the top.
  column->addStretch();

  load_ = new HeldRowsLoad<AdminProfileRow>(this, [this] { render(); });
  pageLoad_ = load_;
  // Adding and refreshing are locked while a load is busy and free again when it ends, whatever
  // its outcome.
  connect(load_, &PageLoad::busyChanged, this, [this](bool busy) {
    addButton_->setEnabled(!busy);
    refreshButton_->setEnabled(!busy);
  });
  loadTeachers();
}

AdminTeachersPage::~AdminTeachersPage() = default;

// ---- texts ----------------------------------------------------------------------------------------

QString AdminTeachersPage::formatStorageBytes(qint64 bytes) {
  // Small counts read as kilobytes here: a teacher's card never speaks of single bytes.
  static const ByteText::Units units{{}, QStringLiteral("كيلوبايت"), 0, QStringLiteral("ميجابايت"),
                                     1,  QStringLiteral("جيجابايت"), 2};
  return ByteText::sizeText(bytes, units);
}

// Offers 20 MiB to 2 GiB in chosen steps, then 3 to 11 GiB one by one, which makes sixteen sizes
// in bytes. A current quota that is not among them is appended at the end, so the dialog can still
// offer it: 300 MiB would follow 11 GiB.
QList<qint64> AdminTeachersPage::quotaChoices(qint64 currentBytes) {
  QList<qint64> choices;
  for (qint64 mib : {20, 50, 100, 250, 500, 1024, 2048}) choices << mib * 1048576;
  // The counter is a qint64 because the products outgrow 32 bits: 11264 * 1048576 is 11811160064.
  for (qint64 mib = 3072; mib <= 11264; mib += 1024) choices << mib * 1048576;
  std::sort(choices.begin(), choices.end());
  // std::unique drops only equal neighbours, which is why the list is sorted first.
  choices.erase(std::unique(choices.begin(), choices.end()), choices.end());
  if (!choices.contains(currentBytes)) choices << currentBytes;
  return choices;
}

// Takes the first visible character and not the first code unit, so a letter followed by a
// combining mark keeps its mark: such a pair gives a text of two units. A blank name gives a
// question mark.
QString AdminTeachersPage::avatarLetter(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("?");
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
  // The boundary finder returns -1 when it finds no further boundary; one code unit is taken then.
  const qsizetype end = graphemes.toNextBoundary();
  return trimmed.left(end > 0 ? end : 1);
}

// ---- loading --------------------------------------------------------------------------------------

const HeldRows<AdminProfileRow>& AdminTeachersPage::teachers() const { return load_->rows(); }

// Looks the teacher up in the rows loaded last, so a button on a card works with the current data.
// The result is empty when the id is empty or the teacher is no longer in the list.
std::optional<Held<AdminProfileRow>> AdminTeachersPage::shownTeacher(const QString& id) const {
  if (id.isEmpty()) return std::nullopt;
  return firstHeld(load_->rows(), [&id](const AdminProfileRow& row) { return row.id() == id; });
}

// Reads the field itself and not the last search sent, so a reload already uses text that the
// debounce is still holding back.
QString AdminTeachersPage::currentSearch() const { return search_->text().trimmed(); }

// The repository does the searching; the page shows the rows it gets without filtering them again.
void AdminTeachersPage::loadTeachers(QString search) { load_->fetch(repository_->getTeachers(search)); }

void AdminTeachersPage::render() {
  // A true result means that the body now shows the load or its error, so the cards are left
  // alone. The retry repeats the request with the text then in the search field.
  if (load_->showLoadOrError(body_, {}, [this] { loadTeachers(currentSearch()); })) {
    // The button is looked up by name and may be missing, for instance while the load is still
    // running.
    if (auto* retry = body_->findChild<QPushButton*>(QStringLiteral("retryButton")))
      retry->setIcon(appIcon(AppIcon::Refresh, retry->palette().color(QPalette::ButtonText), 18));
    return;
  }
  const HeldRows<AdminProfileRow>& rows = load_->rows();
  QList<Held<AdminProfileRow>> shown;
  shown.reserve(rows.size());
  // Hands on the held rows themselves, which is the type the cards column works with.
  for (qsizetype i = 0; i < rows.size(); ++i) shown << rows.held(i);
  // The cards are updated before the body is switched to the rows or to the empty text, so the
  // list does not appear with the cards of the previous answer.
  cards_->setItems(std::move(shown));
  load_->showRowsOrEmpty(body_, AppIcon::School, QStringLiteral("لا يوجد معلمون."));
}

void AdminTeachersPage::snack(const QString& text) { tx::SnackBar::show(this, text); }

void AdminTeachersPage::showError(const QString& message) { adminteachers::showTeacherError(this, message); }

// ---- cards ----------------------------------------------------------------------------------------

QString AdminTeachersPage::cardSignature(const Held<AdminProfileRow>& row) {
  // Joins the values that decide whether a card has to be filled again. A field newly drawn by
  // buildCard belongs in this list unless rowSignature covers it already, or a change to it would
  // leave the old card standing.
  return QStringList{rowSignature(row),
                     QString::number(row.courseCount()),
                     QString::number(row.studentCount()),
                     row.storageQuotaBytes(),
                     row.storageUsedBytes(),
                     row.phone(),
                     row.avatarUrl(),
                     row.address(),
                     row.city(),
                     row.governorate(),
                     row.specialization()}
      .join(QLatin1Char('|'));
}

// Makes only the shell and connects the tap once, while buildCard fills in the content. The tap
// reads the id from the card's property at that moment, so the connection need not know which
// teacher the card will show.
QWidget* AdminTeachersPage::makeCard(QWidget* parent) {
  // The card opens the details of the row it shows now.
  auto* card = new TapCard(parent, QStringLiteral("teacherCard"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(14);
  connect(card, &TapCard::tapped, this, [this, card] {
    // If the teacher has left the list in the meantime, the tap does nothing.
    if (const auto shown = shownTeacher(card->property("teacherId").toString())) showTeacherDetails(*shown);
  });
  return card;
}

// Fills a card made by makeCard. It only adds to the layout and removes nothing, so the layout has
// to be empty when it runs.
void AdminTeachersPage::buildCard(QWidget* widget, const AdminProfileRow& row) {
  // This cast and the one to QHBoxLayout below hold only because makeCard creates exactly these
  // types; changing them there means changing them here.
  auto* card = static_cast<TapCard*>(widget);
  const TeacherView teacher = TeacherView::of(row);
  // The details need an id, so a row without one gives a card that does not react to taps.
  card->setTappable(!teacher.id.isEmpty());
  card->setProperty("teacherId", teacher.id);
  auto* layout = static_cast<QHBoxLayout*>(card->layout());

  layout->addWidget(buildAvatar(card, row, teacher.displayName), 0, Qt::AlignTop);
  auto* main = new QVBoxLayout;
  main->setSpacing(6);
  main->addWidget(
      CardParts::startAligned(P::label(card, teacher.displayName, QStringLiteral("teacherName"), 18, true)));
  // A missing e-mail, phone or role leaves its line out altogether, which makes that card shorter.
  if (!teacher.email.isEmpty())
    main->addWidget(teacherIconLine(card, AppIcon::Mail, teacher.email, QStringLiteral("teacherEmail"), 14,
                                    card->palette().color(QPalette::Highlight)));
  if (!teacher.phone.isEmpty())
    main->addWidget(teacherIconLine(card, AppIcon::Phone, teacher.phone, QStringLiteral("teacherPhone"), 14, P::grey));
  if (!teacher.role.isEmpty())
    main->addWidget(teacherIconLine(card, AppIcon::Badge, QStringLiteral("الدور: ") + accountRoleLabel(teacher.role),
                                    QStringLiteral("teacherRole"), 13, QColor()));
  main->addWidget(buildStorageSummary(card, row));
  auto* chipsBox = new QWidget(card);
  chipsBox->setObjectName(QStringLiteral("teacherChips"));
  // One row: three short chips always fit a card, and a row keeps the card's height fixed by its
  // contents alone (a wrapping row would make the scrolling list guess it).
  auto* chips = new QHBoxLayout(chipsBox);
  chips->setContentsMargins(0, 0, 0, 0);
  chips->setSpacing(8);
  chips->addWidget(infoChip(chipsBox, AppIcon::Book, QString::number(teacher.courseCount) + QStringLiteral(" مقرر"),
                            QStringLiteral("teacherCourseCount")));
  chips->addWidget(infoChip(chipsBox, AppIcon::Family, QString::number(teacher.studentCount) + QStringLiteral(" طالب"),
                            QStringLiteral("teacherStudentCount")));
  chips->addWidget(statusChip(chipsBox, teacher.active));
  // Takes the rest of the row, so the chips keep their own width and stay together.
  chips->addStretch();
  main->addWidget(chipsBox);
  layout->addLayout(main, 1);
  // The chevron points to the reading end: the left, right to left.
  QLabel* chevron = P::icon(card, QStringLiteral("chevron_left"), AppIcon::Chevron, P::grey, 20);
  layout->addWidget(chevron, 0, Qt::AlignVCenter);
}

// Gives the picture when the row has a link and a round badge with the first letter otherwise.
// Both are 60 by 60, so the card and the details sheet look alike in either case.
QWidget* AdminTeachersPage::buildAvatar(QWidget* parent, const AdminProfileRow& row, const QString& displayName) {
  const QString link = row.avatarUrl().trimmed();
  const QString letter = avatarLetter(displayName);
  if (!link.isEmpty()) {
    // The letter is passed along with the link, so the picture widget has a text of its own to
    // show.
    auto* picture = new NetworkImage(60, letter, parent);
    picture->setObjectName(QStringLiteral("teacherAvatarPicture"));
    picture->setFixedSize(60, 60);
    picture->setAlignment(Qt::AlignCenter);
    picture->setLink(link);
    return picture;
  }
  QLabel* avatar =
      P::label(parent, letter, QStringLiteral("teacherAvatar"), 22, true, parent->palette().color(QPalette::Highlight));
  avatar->setAlignment(Qt::AlignCenter);
  avatar->setFixedSize(60, 60);
  const QColor ground = P::tint(parent->palette().color(QPalette::Highlight), 40);
  roundBadge(avatar, ground);
  return avatar;
}

// Draws the used share of the quota as a percentage, a bar and a line of text, with the button
// that opens the quota dialog.
QWidget* AdminTeachersPage::buildStorageSummary(QWidget* parent, const AdminProfileRow& row) {
  const TeacherView teacher = TeacherView::of(row);
  const qint64 quota = teacher.quotaBytes, used = teacher.usedBytes;
  const double share = ByteText::usedShare(used, quota);
  // Keeps the remainder between zero and the quota. With a quota of 100 and 130 used, the
  // difference of -30 becomes 0. The inner max keeps the upper bound from falling under the lower
  // one when the quota is negative, which std::clamp requires.
  const qint64 remaining = std::clamp(quota - used, qint64(0), std::max(quota, qint64(0)));

  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("teacherStorage"));
  QColor ground = parent->palette().color(QPalette::AlternateBase);
  ground.setAlphaF(0.45);
  SurfaceStyle::apply(box, {.ground = ground, .radius = 12});
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(12, 10, 12, 8);
  column->setSpacing(6);
  auto* heading = new QHBoxLayout;
  heading->addWidget(appIconLabel(AppIcon::Folder, 18, P::blue, box));
  heading->addWidget(CardParts::startAligned(P::label(box, QStringLiteral("المساحة التخزينية"), {}, 0, true)), 1);
  // Adding a half before floor rounds to the nearest whole percent: a share of 0.456 gives 46, and
  // 0.125 gives 13.
  heading->addWidget(P::label(box, QString::number(qint64(std::floor(share * 100 + 0.5))) + QStringLiteral("%"),
                              QStringLiteral("storagePercent"), 0, true));
  column->addLayout(heading);
  QProgressBar* bar = P::progressBar(box, share, QStringLiteral("storageBar"));
  bar->setFixedHeight(7);
  column->addWidget(bar);
  QLabel* usage =
      P::label(box,
               QStringLiteral("المستخدم: ") + formatStorageBytes(used) + QStringLiteral(" من ") +
                   formatStorageBytes(quota) + QStringLiteral("  •  المتبقي: ") + formatStorageBytes(remaining),
               QStringLiteral("storageUsage"), 12, false, P::grey);
  column->addWidget(CardParts::startAligned(usage));
  auto* upgrade = P::iconButton(box, QStringLiteral("ترقية السعة"), AppIcon::ArrowUp,
                                QStringLiteral("upgradeStorageButton"), false);
  upgrade->setEnabled(!teacher.id.isEmpty());
  // Captures only the id and looks the row up on the click, so the dialog starts from the quota
  // loaded last. Nothing opens if the teacher is no longer in the list.
  connect(upgrade, &QPushButton::clicked, this, [this, id = teacher.id] {
    if (const auto shown = shownTeacher(id)) showTeacherStorageQuotaDialog(*shown);
  });
  // AlignAbsolute keeps the button at the left edge, which a right-to-left layout would otherwise
  // turn into the right one.
  column->addWidget(upgrade, 0, Qt::AlignLeft | Qt::AlignAbsolute);
  return box;
}

// ---- details sheet --------------------------------------------------------------------------------

void AdminTeachersPage::showTeacherDetails(Held<AdminProfileRow> row) { tx::detach(runDetails(std::move(row)), "teacher details"); }

// Builds the sheet from the row it was given and waits until it closes. The sheet shows that row
// as it was when opened; a reload behind it does not change the sheet.
QCoro::Task<> AdminTeachersPage::runDetails(Held<AdminProfileRow> row) {
  const TeacherView teacher = TeacherView::of(row);
  if (teacher.id.isEmpty()) co_return;
  QDialog* sheet = modalDialog(this, QStringLiteral("teacherDetailsSheet"));
  sheet->setMinimumWidth(560);
  // The maximum also limits the resize below. In a window 900 high the sheet gets 820; in one 400
  // high the lower bound of 420 is cut back to 400.
  sheet->setMaximumHeight(window()->height());
  // As tall as the window allows, like a sheet that may take the full height.
  sheet->resize(560, std::max(420, window()->height() - 80));
  auto* outer = new QVBoxLayout(sheet);
  outer->addWidget(sheetHandle(sheet), 0, Qt::AlignHCenter);
  const auto [scroll, column, content] = dialogScrollColumn(sheet, QStringLiteral("detailsScroll"));
  outer->addWidget(scroll, 1);

  auto* header = new QHBoxLayout;
  header->setSpacing(14);
  header->addWidget(buildAvatar(sheet, row, teacher.displayName));
  auto* names = new QVBoxLayout;
  names->addWidget(
      CardParts::startAligned(P::label(sheet, teacher.displayName, QStringLiteral("detailsName"), 22, true)));
  names->addWidget(statusChip(sheet, teacher.active), 0, Qt::AlignRight | Qt::AlignAbsolute);
  header->addLayout(names, 1);
  column->addLayout(header);

  // Adds a line only for a value that is not blank, so the sheet has no empty entries.
  const auto tile = [&](AppIcon icon, const QString& label, const QString& value, const QString& name) {
    if (value.trimmed().isEmpty()) return;
    column->addWidget(detailTile(sheet, icon, label, value, name));
  };
  tile(AppIcon::Mail, QStringLiteral("البريد الإلكتروني"), teacher.email, QStringLiteral("detailEmail"));
  tile(AppIcon::Phone, QStringLiteral("رقم الهاتف"), teacher.phone, QStringLiteral("detailPhone"));
  tile(AppIcon::Place, QStringLiteral("العنوان"), row.address(), QStringLiteral("detailAddress"));
  tile(AppIcon::Globe, QStringLiteral("المدينة"), row.city(), QStringLiteral("detailCity"));
  tile(AppIcon::Explore, QStringLiteral("المحافظة"), row.governorate(),
       QStringLiteral("detailGovernorate"));
  tile(AppIcon::School, QStringLiteral("التخصص"), row.specialization(),
       QStringLiteral("detailSpecialization"));
  // Added directly and not through tile, because its text is fixed and does not come from the row.
  column->addWidget(
      detailTile(sheet, AppIcon::Badge, QStringLiteral("الدور"), QStringLiteral("معلم"), QStringLiteral("detailRole")));

  // Every action closes the sheet first, then starts its operation with the same row.
  const auto action = [&](const ActionSpec& spec, std::function<void()> run) {
    // The sheet is both the item's parent and the context of the connection, so the item, its
    // handler and the row copied into it end with the sheet.
    TapCard* item = actionItem(sheet, spec);
    connect(item, &TapCard::tapped, sheet, [sheet, run = std::move(run)] {
      sheet->accept();
      run();
    });
    column->addWidget(item);
  };
  // An entry starts its operation only if the page still exists; the pointer turns null when the
  // page is destroyed.
  QPointer<AdminTeachersPage> self(this);
  action({QStringLiteral("editTeacherAction"), AppIcon::Edit, P::blue, QStringLiteral("تعديل بيانات المعلم"),
          QStringLiteral("تعديل الاسم والهاتف والعنوان والمدينة والتخصص"), true, true},
         [self, row] {
           if (self) self->showEditTeacherDialog(row);
         });
  column->addWidget(P::divider(sheet));
  column->addSpacing(8);
  // The flag handed on is the state the account has now, not the wanted one: true leads runStatus
  // to suspend the account, and false to activate it.
  if (teacher.active)
    action({QStringLiteral("statusTeacherAction"), AppIcon::PersonMinus, P::red, QStringLiteral("إيقاف حساب المعلم"),
            QStringLiteral("منع الحساب من الاستمرار بوصفه حسابًا فعالًا"), true},
           [self, row] {
             if (self) self->confirmChangeTeacherStatus(row, true);
           });
  else
    action({QStringLiteral("statusTeacherAction"), AppIcon::Person, P::green, QStringLiteral("تفعيل حساب المعلم"),
            QStringLiteral("إعادة حالة الحساب إلى فعال"), true},
           [self, row] {
             if (self) self->confirmChangeTeacherStatus(row, false);
           });
  const QString courseCount = QString::number(row.courseCount());
  action({QStringLiteral("coursesTeacherAction"), AppIcon::Book, P::blue, QStringLiteral("المقررات"),
          courseCount + QStringLiteral(" مقرر"), true},
         [self, row] {
           if (self) self->showTeacherCourses(row);
         });
  action({QStringLiteral("permissionsTeacherAction"), AppIcon::Key, P::deepPurple, QStringLiteral("صلاحيات المعلم"),
          QStringLiteral("إدارة الصلاحيات"), true},
         [self, row] {
           if (self) self->showTeacherPermissions(row);
         });
  // Opens the same sheet as the courses entry above, because the course to transfer is picked
  // there.
  action({QStringLiteral("transferTeacherAction"), AppIcon::Move, P::teal, QStringLiteral("إدارة المقررات"),
          QStringLiteral("نقل مقرر إلى معلم آخر"), true},
         [self, row] {
           if (self) self->showTeacherCourses(row);
         });
  action({QStringLiteral("passwordTeacherAction"), AppIcon::LockReset, P::orange, QStringLiteral("تغيير كلمة المرور"),
          QStringLiteral("تعيين كلمة مرور جديدة للمعلم"), false},
         [self, row] {
           if (self) self->showChangeTeacherPasswordDialog(row);
         });
  column->addStretch();
  // Nothing follows the wait and no member is touched after it, so the coroutine takes no guard.
  co_await tx::openDialog(sheet);
}

// ---- courses and their transfer -------------------------------------------------------------------

void AdminTeachersPage::showTeacherCourses(Held<AdminProfileRow> row) { tx::detach(runCourses(std::move(row)), "teacher courses"); }

// Reads the courses before it makes the sheet, so there is no sheet to close again when the read
// brings nothing.
QCoro::Task<> AdminTeachersPage::runCourses(Held<AdminProfileRow> row) {
  const QString id = row.id();
  if (id.isEmpty()) co_return;
  const std::optional<HeldRows<AdminTeacherCourseRow>> read =
      co_await readForTeacher(this, keepAlive(repository_, repository_->getTeacherCourses(id)));
  // An empty optional ends the operation here. An empty list is a valid answer and gets a sheet
  // with a short text instead.
  if (!read) co_return;
  const HeldRows<AdminTeacherCourseRow>& courses = *read;

  QDialog* sheet = modalDialog(this, QStringLiteral("teacherCoursesSheet"));
  sheet->setMinimumWidth(520);
  // The sheet takes three quarters of the window's height: 600 in a window 800 high.
  sheet->setFixedHeight(int(window()->height() * 0.75));
  auto* outer = new QVBoxLayout(sheet);
  outer->addWidget(sheetHandle(sheet), 0, Qt::AlignHCenter);
  outer->addWidget(CardParts::startAligned(P::label(sheet, QStringLiteral("مقررات ") + row.fullName(),
                                                    QStringLiteral("coursesTitle"), 21, true)));
  outer->addSpacing(16);
  if (courses.isEmpty()) {
    QLabel* none =
        P::label(sheet, QStringLiteral("لا توجد مقررات مسندة لهذا المعلم."), QStringLiteral("noCoursesText"));
    none->setAlignment(Qt::AlignCenter);
    outer->addWidget(none, 1);
  } else {
    const auto [scroll, column, content] = dialogScrollColumn(sheet, QStringLiteral("coursesList"));
    QPointer<AdminTeachersPage> self(this);
    for (qsizetype at = 0; at < courses.size(); ++at) {
      // A handle of its own for each course, which the button's handler copies, so it stays usable
      // after this pass of the loop.
      const Held<AdminTeacherCourseRow> course = courses.held(at);
      QFrame* card = P::card(sheet, QStringLiteral("teacherCourseCard"));
      card->setProperty("courseId", course.id());
      auto* line = new QHBoxLayout(card);
      line->addWidget(CardParts::roundIcon(card, QStringLiteral("book"), AppIcon::Book, P::blue));
      auto* texts = new QVBoxLayout;
      const QString title = course.titleOr(QStringLiteral("مقرر بدون اسم"));
      texts->addWidget(CardParts::startAligned(P::label(card, title, QStringLiteral("courseTitle"), 0, true)));
      const QString students = QString::number(course.studentCount());
      texts->addWidget(CardParts::startAligned(
          P::label(card, students + QStringLiteral(" طالب"), QStringLiteral("courseStudents"), 13, false, P::grey)));
      line->addLayout(texts, 1);
      auto* transfer = new QToolButton(card);
      transfer->setObjectName(QStringLiteral("transferCourseButton"));
      transfer->setIcon(appIcon(AppIcon::Move, P::teal));
      transfer->setToolTip(QStringLiteral("نقل المقرر"));
      // The sheet closes before the transfer dialog opens, so the two are not stacked. The course
      // and its present teacher are captured by value and outlive the sheet.
      connect(transfer, &QToolButton::clicked, sheet, [sheet, self, course, row] {
        sheet->accept();
        if (self) self->showTransferCourseDialog(course, row);
      });
      line->addWidget(transfer);
      column->addWidget(card);
    }
    // Keeps a short list of courses at the top of the sheet.
    column->addStretch();
    outer->addWidget(scroll, 1);
  }
  co_await tx::openDialog(sheet);
}

void AdminTeachersPage::showTransferCourseDialog(Held<AdminTeacherCourseRow> course, Held<AdminProfileRow> teacher) {
  tx::detach(runTransferDialog(std::move(course), std::move(teacher)), "transfer course");
}

QCoro::Task<> AdminTeachersPage::runTransferDialog(Held<AdminTeacherCourseRow> course,
                                                   Held<AdminProfileRow> teacher) {
  // Both ids are needed, the course to move and the teacher whose candidates are read; without
  // either of them the operation ends without a message.
  const QString courseId = course.id();
  const QString teacherId = teacher.id();
  if (courseId.isEmpty() || teacherId.isEmpty()) co_return;
  // Taken before the first wait and tested after the dialog, when transferCourse is about to use
  // the page.
  auto guard = alive_.guard();
  const std::optional<HeldRows<AdminProfileRow>> read =
      co_await readForTeacher(this, keepAlive(repository_, repository_->getTeachersForTransfer(teacherId)));
  if (!read) co_return;
  const HeldRows<AdminProfileRow> candidates = *read;
  // Without candidates an error is shown in place of a dialog that could not be saved.
  if (candidates.isEmpty()) {
    showError(QStringLiteral("لا يوجد معلمون فعالون يمكن نقل المقرر إليهم."));
    co_return;
  }

  auto* dialog = new FormDialog(this, QStringLiteral("transferCourseDialog"), QStringLiteral("نقل المقرر"),
                                QStringLiteral("نقل المقرر"), AppIcon::Move, true, 450);
  QLabel* courseLine = P::label(dialog, QStringLiteral("المقرر: ") + course.title(),
                                QStringLiteral("transferCourseName"));
  dialog->column()->addWidget(CardParts::startAligned(courseLine));
  dialog->column()->addSpacing(10);
  QLabel* note = P::label(
      dialog, QStringLiteral("سيتم تغيير معلم المقرر فقط، ولن يتم حذف الطلاب أو تسجيلاتهم أو بياناتهم المالية."),
      QStringLiteral("transferNote"), 13, false, P::grey);
  note->setWordWrap(true);
  dialog->column()->addWidget(note);
  dialog->column()->addSpacing(20);
  dialog->column()->addWidget(
      P::label(dialog, QStringLiteral("المعلم الجديد"), QStringLiteral("newTeacherLabel"), 13, true));
  // The entries show the names and carry the ids as their data, so two teachers of the same name
  // remain distinct choices.
  auto* choice = new QComboBox(dialog);
  choice->setObjectName(QStringLiteral("newTeacherField"));
  for (const AdminProfileRow& candidate : candidates) {
    const QString id = candidate.id();
    // A candidate without an id could not be named in the request, so it is left out of the
    // choice.
    if (id.isEmpty()) continue;
    const QString name = candidate.fullName().trimmed();
    choice->addItem(name.isEmpty() ? QStringLiteral("بدون اسم") : name, id);
  }
  // No entry is chosen in advance, so a course cannot go to the first name in the list by
  // oversight. The placeholder is shown for as long as the index is -1.
  choice->setCurrentIndex(-1);
  choice->setPlaceholderText(QStringLiteral("اختر المعلم"));
  dialog->column()->addWidget(choice);
  dialog->addInput(choice);
  // Locked at first and unlocked by the change of index below, since the box starts without a
  // choice.
  dialog->saveButton()->setEnabled(false);
  connect(choice, &QComboBox::currentIndexChanged, dialog,
          [dialog](int index) { dialog->saveButton()->setEnabled(index >= 0); });
  // Shared between the handler, which writes it, and this coroutine, which reads it after the
  // dialog has closed. The result therefore does not depend on the combo box still being there.
  auto chosen = std::make_shared<QString>();
  connect(dialog, &FormDialog::saveRequested, dialog, [dialog, choice, chosen] {
    // A save request without a choice leaves the dialog open, whichever way the request was made.
    if (choice->currentIndex() < 0) return;
    *chosen = choice->currentData().toString();
    dialog->accept();
  });
  const int answer = co_await tx::openDialog(dialog);
  // Goes on only when the page is still there, the dialog was accepted and an id was chosen; a
  // cancelled dialog ends here without a message.
  if (!guard || answer != QDialog::Accepted || chosen->isEmpty()) co_return;
  co_await transferCourse(courseId, *chosen);
}

// Sends the transfer and leaves the messages and the reload to runWrite, which gets them in the
// spec.
QCoro::Task<> AdminTeachersPage::transferCourse(QString courseId, QString newTeacherId) {
  WriteSpec spec;
  spec.successText = QStringLiteral("تم نقل المقرر بنجاح، ولم يتم المساس ببيانات الطلاب.");
  spec.failureText = toldBy({}, [this](const QString& text) { showError(text); });
  // The move changes the course counts on the cards of both teachers, so the list is loaded again.
  spec.reload = [this] { loadTeachers(currentSearch()); };
  // keepAlive is given the shared repository along with the task, so that the request can finish
  // even if the page is closed meanwhile. QCoro tasks start when they are called, so the request
  // is under way from here on.
  QCoro::Task<> change = keepAlive(repository_, repository_->transferCourse(courseId, newTeacherId));
  co_await runWrite(this, std::move(change), std::move(spec));
}

// ---- account --------------------------------------------------------------------------------------

void AdminTeachersPage::showAddTeacherDialog() { tx::detach(runAdd(), "add teacher"); }

// The dialog creates the account itself and returns the name, or nothing when no account was made.
// The page then only reports it and reloads; the new teacher shows up in the list if the current
// search matches.
QCoro::Task<> AdminTeachersPage::runAdd() {
  auto guard = alive_.guard();
  const std::optional<QString> name = co_await TeacherAccountDialogs::addTeacher(this, repository_);
  if (!guard || !name) co_return;
  snack(QStringLiteral("تم إنشاء حساب المعلم \"") + *name + QStringLiteral("\" بنجاح."));
  loadTeachers(currentSearch());
}

// Asks for a reload after saving, because the card shows the edited data such as the name and the
// phone.
void AdminTeachersPage::showEditTeacherDialog(Held<AdminProfileRow> row) {
  tx::detach(afterSavingDialog(TeacherAccountDialogs::editTeacher(this, repository_, std::move(row)),
                               QStringLiteral("تم تحديث بيانات المعلم بنجاح."), true),
             "edit teacher");
}

// Works with the accounts repository where the other operations use the teachers repository. There
// is no reload, since nothing on a card depends on the password.
void AdminTeachersPage::showChangeTeacherPasswordDialog(Held<AdminProfileRow> row) {
  tx::detach(afterSavingDialog(TeacherAccountDialogs::changePassword(this, accounts_, std::move(row)),
                               QStringLiteral("تم تغيير كلمة مرور المعلم بنجاح."), false),
             "teacher password");
}

// The dialog saves by itself; the page only says so once it has, and asks again for what the
// list shows of the change.
QCoro::Task<> AdminTeachersPage::afterSavingDialog(QCoro::Task<bool> dialog, QString savedText, bool reload) {
  // Taken before the wait, so it can tell afterwards whether the page was destroyed while the
  // dialog was open.
  auto guard = alive_.guard();
  // A QCoro task can be moved but not copied, so it is moved out of the parameter to be awaited.
  const bool saved = co_await std::move(dialog);
  if (!guard || !saved) co_return;
  snack(savedText);
  if (reload) loadTeachers(currentSearch());
}

// ---- status ---------------------------------------------------------------------------------------

void AdminTeachersPage::confirmChangeTeacherStatus(Held<AdminProfileRow> row, bool active) {
  tx::detach(runStatus(std::move(row), active), "teacher status");
}

// The parameter active is the account's present state. An active account is set to suspended, any
// other to active, and the question, the button and the success text are chosen to match.
QCoro::Task<> AdminTeachersPage::runStatus(Held<AdminProfileRow> row, bool active) {
  const QString trimmed = row.fullName().trimmed();
  const QString name = trimmed.isEmpty() ? QStringLiteral("المعلم") : trimmed;
  const QString id = row.id();
  // A row without an id is reported here, where the courses and the quota operations end silently.
  if (id.isEmpty()) {
    showError(QStringLiteral("تعذر تحديد حساب المعلم."));
    co_return;
  }
  ConfirmSpec question;
  question.name = QStringLiteral("teacherStatusDialog");
  if (active) {
    question.title = QStringLiteral("إيقاف حساب المعلم");
    question.text =
        QStringLiteral("هل تريد إيقاف حساب \"") + name + QStringLiteral("\"؟\n\nسيتم تغيير حالة الحساب إلى موقوف.");
    question.confirmText = QStringLiteral("إيقاف الحساب");
    // Set for the suspension only; activating an account is asked as an ordinary question.
    question.destructive = true;
  } else {
    question.title = QStringLiteral("تفعيل حساب المعلم");
    question.text =
        QStringLiteral("هل تريد تفعيل حساب \"") + name + QStringLiteral("\"؟\n\nسيتم تغيير حالة الحساب إلى فعال.");
    question.confirmText = QStringLiteral("تفعيل الحساب");
  }
  WriteSpec spec;
  // The question travels inside the spec, so runWrite asks it before the change is made.
  spec.confirm = std::move(question);
  spec.successText =
      active ? QStringLiteral("تم إيقاف حساب المعلم بنجاح.") : QStringLiteral("تم تفعيل حساب المعلم بنجاح.");
  spec.failureText =
      toldBy(QStringLiteral("تعذر تغيير حالة المعلم:\n"), [this](const QString& text) { showError(text); });
  spec.reload = [this] { loadTeachers(currentSearch()); };
  // A function and not a ready task, unlike in transferCourse: a QCoro task starts as soon as it
  // is created, so a ready one would send the change before the question is answered. It captures
  // the repository and not the page, so it does not depend on the page's life.
  std::function<QCoro::Task<>()> change = [repository = repository_, id, active] {
    return keepAlive(repository, repository->updateTeacherStatus(
                                     active ? QStringLiteral("suspended") : QStringLiteral("active"), id));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// ---- storage quota --------------------------------------------------------------------------------

void AdminTeachersPage::showTeacherStorageQuotaDialog(Held<AdminProfileRow> row) {
  tx::detach(runQuota(std::move(row)), "teacher quota");
}

// Lets the administrator choose a quota and passes the choice to saveQuota. The id is copied
// first, so the write names the same teacher however long the dialog stays open.
QCoro::Task<> AdminTeachersPage::runQuota(Held<AdminProfileRow> row) {
  const QString id = row.id();
  if (id.isEmpty()) co_return;
  auto guard = alive_.guard();
  // A row without a quota is treated as having the default one, which is then offered as the
  // current choice.
  const qint64 current = row.storageQuota().value_or(defaultQuotaBytes);
  QList<QPair<QString, qint64>> choices;
  // Each label is paired with its exact number of bytes, so the choice is not parsed back from the
  // text: the 500 MiB entry carries 524288000.
  for (qint64 bytes : quotaChoices(current)) choices << qMakePair(formatStorageBytes(bytes), bytes);
  const std::optional<qint64> chosen = co_await TeacherQuotaDialog::choose(this, choices, current);
  // A closed page or a dialog left without a choice ends the operation before anything is written.
  if (!guard || !chosen) co_return;
  co_await saveQuota(id, *chosen);
}

// The spec has no success text; the word of success is tied to the reload instead. A failure is
// reported with the lead set here.
QCoro::Task<> AdminTeachersPage::saveQuota(QString teacherId, qint64 quotaBytes) {
  WriteSpec spec;
  spec.failureLead = QStringLiteral("تعذر تحديث السعة: ");
  // The word comes once the list shows the new quota.
  spec.reload = [this] {
    // The callback waits for a load and may outlast the page, so it holds a pointer that turns
    // null with it.
    QPointer<AdminTeachersPage> self(this);
    loadTeachers(currentSearch());
    // Registered after loadTeachers has started the new request, so it belongs to that load and
    // not to an earlier one.
    load_->afterNext([self] {
      if (self) self->snack(QStringLiteral("تم تحديث السعة التخزينية."));
    });
  };
  QCoro::Task<> change = keepAlive(repository_, repository_->updateTeacherStorageQuota(teacherId, quotaBytes));
  co_await runWrite(this, std::move(change), std::move(spec));
}

// ---- permissions ----------------------------------------------------------------------------------

void AdminTeachersPage::showTeacherPermissions(Held<AdminProfileRow> row) {
  // Shares the reporting of the edit and password dialogs through afterSavingDialog. No reload
  // follows, because the cards show none of the permissions.
  tx::detach(afterSavingDialog(TeacherPermissionsDialog::edit(this, repository_, std::move(row)),
                               QStringLiteral("تم حفظ صلاحيات المعلم بنجاح."), false),
             "teacher permissions");
}
