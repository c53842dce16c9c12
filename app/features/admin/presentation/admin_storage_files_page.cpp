/*
 * Lists files held in storage buckets, narrows them by bucket, path text and owner id, and deletes
 * one after a confirmation. The constructor builds the filter panel, card list and footer, then
 * starts the first load. Filter changes funnel into load(), whose result comes back through
 * render() into keyed cards that makeCard builds and fillCard refills. The teacher lookup is a
 * side path: it keeps its own busy, message and selection state, and acts on the list by writing
 * the owner id field. The coroutines check that the page still exists after a wait before they
 * touch it again.
 */
#include "app/features/admin/presentation/admin_storage_files_page.h"

#include "app/core/format/byte_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/column_box.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/modal_dialog.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/part_look.h"
#include "app/core/widgets/scroll_away.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/write_action.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "app/features/admin/data/admin_storage_repository.h"
#include "app/features/admin/data/stored_file_rows.h"
#include "platform/docs/bidi_text.h"
#include "platform/ui/dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using P = PageKit;

namespace {

// A file card that keeps its parts, so that a load fills them again in place.
class StoredFileCard : public QFrame {
 public:
  // The object name is given by the caller, so style rules and lookups by name find the card under
  // that name.
  StoredFileCard(QWidget* parent, const QString& name) : QFrame(parent) { setObjectName(name); }
  // The file the card shows, for its delete button.
  QString bucketId;
  QString objectName;
  QLabel* bucket = nullptr;
  QLabel* size = nullptr;
  QLabel* name = nullptr;
  QLabel* owner = nullptr;
  // These three show values a file may lack. fillCard hands them an empty text in that case, while
  // the plain labels above receive some text for a missing value or come from the file's own
  // identity.
  LabelSlot* ownerId = nullptr;
  LabelSlot* course = nullptr;
  LabelSlot* created = nullptr;
  IconButton* remove = nullptr;
};

// A label that reads left to right (paths, ids, e-mail addresses) and can be selected.
QLabel* filesLatinLabel(QWidget* parent, const QString& text, const QString& name, int pixelSize,
                        const QColor& color = {}) {
  QLabel* label = CardParts::startAligned(P::label(parent, text, name, pixelSize, false, color));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  return label;
}

// The maker captures the name by value because the slot may call it after this function has
// returned, when the reference parameter would no longer be valid.
LabelSlot* filesOptionalLine(QWidget* parent, const QString& name) {
  return new LabelSlot(parent, [name](QWidget* slot) { return filesLatinLabel(slot, {}, name, 12, P::grey); });
}

// A labelled one-line field with a trailing icon button, as the filter panel lays them.
QLineEdit* filesField(QWidget* parent, QVBoxLayout* column, const QString& label, const QString& name,
                      QToolButton*& button) {
  // The label and the button derive their object names from the field's: "pathField" gives
  // "pathFieldLabel" and "pathFieldClear". Renaming a field therefore renames both companions too.
  column->addWidget(CardParts::startAligned(P::label(parent, label, name + QStringLiteral("Label"), 13, true)));
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  row->addWidget(field, 1);
  // The button goes back to the caller through the reference parameter, unconnected. Each caller
  // attaches its own click handler, because clearing the owner id has to drop the chosen teacher
  // as well while clearing the path does not.
  button = new QToolButton(parent);
  button->setObjectName(name + QStringLiteral("Clear"));
  button->setIcon(appIcon(AppIcon::Clear, P::grey));
  row->addWidget(button);
  column->addLayout(row);
  return field;
}

// What a teacher in the lookup's results dialog shows.
QWidget* lookupEntry(QWidget* parent, const AdminProfileRow& teacher) {
  auto* entry = new QWidget(parent);
  auto* row = new QHBoxLayout(entry);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(10);
  row->addWidget(CardParts::roundIcon(entry, QStringLiteral("person"), AppIcon::Person, P::blue));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(CardParts::startAligned(P::label(
      entry,
      AdminStorageFilesPage::displayValue(teacher.fullName(), QStringLiteral("معلم دون اسم")),
      QStringLiteral("resultName"), 14, true)));
  // The dash means a blank address, so such a teacher gets no email line at all. The test matches
  // the fallback displayValue uses when none is passed; if that default changes, this comparison
  // has to change with it.
  const QString email = AdminStorageFilesPage::displayValue(teacher.email());
  if (email != QStringLiteral("—"))
    texts->addWidget(CardParts::startAligned(P::label(entry, email, QStringLiteral("resultEmail"), 12)));
  // The id is isolated left to right so that its groups of digits and letters are not reordered by
  // the surrounding right-to-left text.
  texts->addWidget(CardParts::startAligned(P::label(entry, QStringLiteral("ID: ") + tx::docs::isolateLtr(teacher.id()),
                                                    QStringLiteral("resultId"), 11, false, P::grey)));
  row->addLayout(texts, 1);
  return entry;
}

}  // namespace

// Widgets are built from top to bottom and the members are filled along the way. The closing calls
// to renderLookup() and load() must stay last, since they use the fields, cards, footer and load
// object made before them.
AdminStorageFilesPage::AdminStorageFilesPage(AppServices& services, QWidget* parent)
    : HeldListPage(parent), repository_(services.get<AdminStorageRepository>()) {
  const PageFrame frame = framePage(this, {.name = QStringLiteral("AdminStorageFilesPage"),
                                           .title = QStringLiteral("إدارة ملفات المستخدمين"),
                                           .reload = [this] { load(); },
                                           .refreshTip = QStringLiteral("تحديث الملفات")});
  refresh_ = frame.refresh;
  QVBoxLayout* host = frame.host;
  // Each part is made where it stays (a styled widget moved to another parent is styled again).
  QWidget* in = host->parentWidget();

  // The note and the filters scroll away with the files on a short window, which then shows more
  // than one file.
  auto* away = new ScrollAwayBox(in, QStringLiteral("filesHead"));
  // columnBox fills this pointer through its reference parameter, so the layout is usable only
  // after the call below.
  QVBoxLayout* headColumn = nullptr;
  QWidget* head = columnBox(away->contentParent(), QStringLiteral("filesHeadColumn"), headColumn, 0);
  away->setHead(head);
  host->addWidget(away);

  QFrame* banner =
      P::notice(head,
                QStringLiteral("يمكنك جرد الملفات والبحث عنها ثم حذف الملف المحدد. يتحقق الخادم من صلاحية المدير "
                               "ومن عدم ارتباط الملف بأي سجل في قاعدة البيانات قبل الحذف."),
                P::teal, QStringLiteral("filesBanner"), AppIcon::Info);
  headColumn->addWidget(banner);

  auto* panelBox = new QWidget(head);
  auto* panelInset = new QVBoxLayout(panelBox);
  panelInset->setContentsMargins(16, 8, 16, 8);
  const auto [panel, panelColumn] = P::cardColumn(panelBox, QStringLiteral("filterPanel"), {16, 12, 16, 12}, 6);
  panelInset->addWidget(panel);

  // The teacher lookup.
  panelColumn->addWidget(CardParts::startAligned(P::label(
      panel, QStringLiteral("البحث عن معلم بالاسم أو البريد الإلكتروني"), QStringLiteral("lookupLabel"), 13, true)));
  auto* lookupRow = new QHBoxLayout;
  lookupField_ = new QLineEdit(panel);
  lookupField_->setObjectName(QStringLiteral("lookupField"));
  lookupField_->setPlaceholderText(QStringLiteral("اكتب اسم المعلم أو بريده"));
  lookupField_->addAction(appIcon(AppIcon::Search, P::grey), QLineEdit::LeadingPosition);
  // Enter and the search button both lead to the same method. Only the button shows the busy
  // state, so runSearchTeachers has to guard against a second start by itself.
  connect(lookupField_, &QLineEdit::returnPressed, this, [this] { searchTeachers(); });
  lookupRow->addWidget(lookupField_, 1);
  lookupButton_ = new IconButton(QString(), AppIcon::Search, QStringLiteral("lookupButton"), panel, false);
  lookupButton_->setToolTip(QStringLiteral("بحث عن المعلم"));
  connect(lookupButton_, &QPushButton::clicked, this, [this] { searchTeachers(); });
  lookupRow->addWidget(lookupButton_);
  panelColumn->addLayout(lookupRow);
  lookupMessageLabel_ = P::label(panel, {}, QStringLiteral("lookupMessage"), 13, false, P::red);
  // Qt mirrors a plain AlignRight in a right-to-left layout, which would put the text at the left.
  // AlignAbsolute keeps the message at the right edge whatever the direction.
  lookupMessageLabel_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  lookupMessageLabel_->setWordWrap(true);
  lookupMessageLabel_->hide();
  panelColumn->addWidget(lookupMessageLabel_);

  // The teacher chosen in the lookup.
  teacherCard_ = P::card(panel, QStringLiteral("selectedTeacherCard"));
  auto* teacherRow = new QHBoxLayout(teacherCard_);
  teacherRow->setContentsMargins(12, 8, 12, 8);
  teacherRow->addWidget(P::icon(teacherCard_, QStringLiteral("verified"), AppIcon::CheckCircle, P::green, 22));
  auto* teacherTexts = new QVBoxLayout;
  teacherTexts->setSpacing(2);
  teacherName_ = CardParts::startAligned(P::label(teacherCard_, {}, QStringLiteral("selectedTeacherName"), 14, true));
  teacherEmail_ = CardParts::startAligned(P::label(teacherCard_, {}, QStringLiteral("selectedTeacherEmail"), 12));
  teacherTexts->addWidget(teacherName_);
  teacherTexts->addWidget(teacherEmail_);
  teacherTexts->addWidget(CardParts::startAligned(P::label(
      teacherCard_, QStringLiteral("سيتم عرض ملفات هذا الحساب فقط"), QStringLiteral("selectedTeacherNote"), 12)));
  teacherRow->addLayout(teacherTexts, 1);
  auto* unselect = new QToolButton(teacherCard_);
  unselect->setObjectName(QStringLiteral("clearTeacherButton"));
  unselect->setIcon(appIcon(AppIcon::Close, P::grey));
  unselect->setToolTip(QStringLiteral("إلغاء اختيار المعلم"));
  connect(unselect, &QToolButton::clicked, this, [this] { clearTeacherSelection(); });
  teacherRow->addWidget(unselect, 0, Qt::AlignTop);
  teacherCard_->hide();
  panelColumn->addWidget(teacherCard_);

  // The bucket list, the path search and the owner id.
  auto* filters = new QHBoxLayout;
  filters->setSpacing(12);
  auto* bucketColumn = new QVBoxLayout;
  bucketColumn->addWidget(CardParts::startAligned(
      P::label(panel, QStringLiteral("مخزن الملفات"), QStringLiteral("bucketLabel"), 13, true)));
  bucketList_ = new QComboBox(panel);
  bucketList_->setObjectName(QStringLiteral("bucketList"));
  for (const auto& [key, label] : bucketChoices()) bucketList_->addItem(label, key);
  // The activated signal comes from a choice by the user, not from a change made in code, and it
  // also comes when the current entry is chosen again. Picking the same bucket twice thus reloads
  // the list. The key is read from the item data, as the visible text is only the Arabic label.
  connect(bucketList_, &QComboBox::activated, this, [this](int index) {
    bucket_ = bucketList_->itemData(index).toString();
    load();
  });
  bucketColumn->addWidget(bucketList_);
  filters->addLayout(bucketColumn, 1);

  auto* pathColumn = new QVBoxLayout;
  QToolButton* pathClear = nullptr;
  pathField_ = filesField(panel, pathColumn, QStringLiteral("بحث في مسار الملف أو اسمه"), QStringLiteral("pathField"),
                          pathClear);
  // Object paths are written left to right, so the field keeps that direction inside the
  // right-to-left page; otherwise slashes and dots would jump while typing.
  pathField_->setLayoutDirection(Qt::LeftToRight);
  pathField_->addAction(appIcon(AppIcon::File, P::grey), QLineEdit::LeadingPosition);
  connect(pathField_, &QLineEdit::returnPressed, this, [this] { load(); });
  connect(pathClear, &QToolButton::clicked, this, [this] {
    pathField_->clear();
    load();
  });
  filters->addLayout(pathColumn, 2);

  auto* ownerColumn = new QVBoxLayout;
  QToolButton* ownerClear = nullptr;
  ownerField_ = filesField(panel, ownerColumn, QStringLiteral("معرف المستخدم (اختياري - للبحث اليدوي)"),
                           QStringLiteral("ownerField"), ownerClear);
  ownerField_->setLayoutDirection(Qt::LeftToRight);
  ownerField_->setPlaceholderText(QStringLiteral("UUID"));
  ownerClear->setToolTip(QStringLiteral("مسح معرف المستخدم"));
  connect(ownerField_, &QLineEdit::returnPressed, this, [this] { load(); });
  // An id typed by hand is no longer the teacher the lookup chose.
  connect(ownerField_, &QLineEdit::textEdited, this, [this] {
    // With no teacher chosen there is nothing to take back, so ordinary typing does not redraw the
    // lookup on each keystroke. The list is not reloaded here either: the typed id takes effect on
    // Enter or with the apply button.
    if (!selectedTeacher_) return;
    selectedTeacher_.reset();
    renderLookup();
  });
  // Clearing the field in code does not emit textEdited, so the handler above does not run and the
  // chosen teacher has to be dropped here. Without that, the card would go on promising files of
  // one account while the list shows all owners.
  connect(ownerClear, &QToolButton::clicked, this, [this] {
    ownerField_->clear();
    selectedTeacher_.reset();
    renderLookup();
    load();
  });
  filters->addLayout(ownerColumn, 2);
  panelColumn->addLayout(filters);

  applyButton_ =
      new IconButton(QStringLiteral("تطبيق البحث والتصفية"), AppIcon::Search, QStringLiteral("applyButton"), panel);
  connect(applyButton_, &QPushButton::clicked, this, [this] { load(); });
  panelColumn->addWidget(applyButton_);

  headColumn->addWidget(panelBox);
  headColumn->addWidget(P::divider(head));

  body_ = new PageBody(host);
  // The body takes the height that the head and the footer leave over.
  host->setStretchFactor(body_, 1);
  const auto [list, column, content] = scrollColumn(body_->contentParent(), QStringLiteral("filesList"));
  body_->setContent(list);
  away->follow(list);
  // The cards are matched to rows by objectKey. A row whose key is still present after a load is
  // filled again in its existing card, so the key must be unique within the list and stay the same
  // for the same file.
  cards_ = new KeyedColumn(HeldCards<StoredFileRow>::make([this](QWidget* parent) { return makeCard(parent); }),
                           HeldCards<StoredFileRow>::fill(
                               [this](QWidget* card, const StoredFileRow& row) { fillCard(card, row); }),
                           content, HeldCards<StoredFileRow>::keyOf([](const StoredFileRow& row) { return objectKey(row); }));
  cards_->setSpacing(8);
  column->addWidget(cards_);
  column->addStretch();

  // The footer label sits in a host of its own because render() shows and hides the label's
  // parent. The margins then disappear along with the text; placing the label directly in a shared
  // parent would hide everything else in it too.
  auto* footerHost = new QWidget(in);
  footer_ = P::label(footerHost, {}, QStringLiteral("filesFooter"), 12, false, P::grey);
  auto* footerRow = new QHBoxLayout(footerHost);
  footerRow->setContentsMargins(16, 4, 16, 8);
  footerRow->addWidget(CardParts::startAligned(footer_));
  host->addWidget(footerHost);

  load_ = new HeldRowsLoad<StoredFileRow>(
      this, [this] { render(); }, ownFailureText);
  pageLoad_ = load_;
  // While a load runs, these three controls are disabled. The text fields and their clear buttons
  // stay usable, and a load asked for through them is turned away by the busy check in load().
  connect(load_, &PageLoad::busyChanged, this, [this](bool busy) {
    refresh_->setEnabled(!busy);
    bucketList_->setEnabled(!busy);
    applyButton_->setEnabled(!busy);
  });
  renderLookup();
  load();
}

AdminStorageFilesPage::~AdminStorageFilesPage() = default;

// ---- texts ----------------------------------------------------------------------------------------

const QList<QPair<QString, QString>>& AdminStorageFilesPage::bucketChoices() {
  // The order here is the order in the combo box. The key is what load() sends as the bucket
  // filter and what bucketLabel looks up, so it must match the storage bucket's id exactly; only
  // the second text may be reworded freely.
  static const QList<QPair<QString, QString>> choices = {
      {QStringLiteral("all"), QStringLiteral("كل المخازن")},
      {QStringLiteral("course-materials"), QStringLiteral("مواد المقررات")},
      {QStringLiteral("question-media"), QStringLiteral("وسائط الأسئلة")},
      {QStringLiteral("course-chat-files"), QStringLiteral("مرفقات دردشة المقررات")},
      {QStringLiteral("course-student-post-files"), QStringLiteral("مرفقات منشورات الطلاب")},
      {QStringLiteral("assignment-submissions"), QStringLiteral("تسليمات الواجبات")},
      {QStringLiteral("support-attachments"), QStringLiteral("مرفقات الدعم الفني")},
      {QStringLiteral("teacher-payment-proofs"), QStringLiteral("إثباتات دفع المعلمين")},
      {QStringLiteral("course-materials-watermarked"), QStringLiteral("المواد ذات العلامة المائية")},
      {QStringLiteral("talvorix-app-releases"), QStringLiteral("إصدارات التطبيق")},
  };
  return choices;
}

// A bucket that is not in the list is shown by its raw id: "question-media" gives its Arabic
// label, while an id such as "new-bucket" comes back unchanged. A file in an unlisted bucket
// therefore still says where it lies.
QString AdminStorageFilesPage::bucketLabel(const QString& bucketId) {
  for (const auto& [key, label] : bucketChoices())
    if (key == bucketId) return label;
  return bucketId;
}

// A missing owner type and a type not in the table give the same "not classified yet" text, so a
// new type sent by the backend shows up as unclassified until it gets an entry here.
QString AdminStorageFilesPage::ownerLabel(const std::optional<QString>& ownerType) {
  static const QHash<QString, QString> labels = {
      {QStringLiteral("teacher"), QStringLiteral("ملفات المعلم")},
      {QStringLiteral("student"), QStringLiteral("ملفات الطالب")},
      {QStringLiteral("uploader"), QStringLiteral("رافع الملف")},
      {QStringLiteral("student_or_author"), QStringLiteral("صاحب المنشور")},
      {QStringLiteral("support_ticket_unresolved"), QStringLiteral("بحاجة لربط تذكرة الدعم")},
      {QStringLiteral("support_uploader"), QStringLiteral("رافع مرفق الدعم الفني")},
      {QStringLiteral("watermarked_owner_unresolved"), QStringLiteral("مسار المالك يحتاج تحقق")},
  };
  if (!ownerType) return QStringLiteral("غير مصنف بعد");
  return labels.value(*ownerType, QStringLiteral("غير مصنف بعد"));
}

// An unknown size and a size of zero are different cases: no value gives the "size not available"
// text, while 0 is formatted as a real byte count.
QString AdminStorageFilesPage::sizeText(std::optional<qint64> bytes) {
  if (!bytes) return QStringLiteral("الحجم غير متاح");
  static const ByteText::Units units{QStringLiteral("بايت"),
                                     QStringLiteral("كيلوبايت"),
                                     1,
                                     QStringLiteral("ميغابايت"),
                                     2,
                                     QStringLiteral("غيغابايت"),
                                     2};
  return ByteText::sizeText(*bytes, units);
}

// Text made only of spaces counts as missing: "  Sara " gives "Sara", and "   " gives the
// fallback. The fallback itself is returned as passed, without trimming.
QString AdminStorageFilesPage::displayValue(const QString& value, const QString& fallback) {
  const QString text = value.trimmed();
  return text.isEmpty() ? fallback : text;
}

// The bucket is part of the key because the same object name can occur in several buckets:
// "a/1.pdf" in "question-media" becomes "question-media::a/1.pdf". The cards, the running deletion
// and removeFile compare these strings, so they must all be built here.
QString AdminStorageFilesPage::objectKey(const QString& bucketId, const QString& objectName) {
  return bucketId + QStringLiteral("::") + objectName;
}

// ---- loading --------------------------------------------------------------------------------------

const HeldRows<StoredFileRow>& AdminStorageFilesPage::files() const { return load_->rows(); }

// Reads the filters as they stand at the moment of the call. The lookup field takes no part: a
// chosen teacher narrows the list only through the id that runSearchTeachers writes into the owner
// field.
void AdminStorageFilesPage::load() {
  // Filters changed meanwhile apply at the next load.
  if (load_->isBusy()) return;
  AdminStorageRepository::ObjectFilter filter;
  filter.bucket = bucket_;
  filter.query = pathField_->text();
  filter.ownerId = ownerField_->text();
  load_->fetch(repository_->listObjects(std::move(filter)));
}

// Draws the list from the state of load_. The footer is settled first because the early return for
// a running or failed load would otherwise leave an outdated count on screen. After that the
// cards, the count and the choice between rows and the empty text all come from the same held
// rows.
void AdminStorageFilesPage::render() {
  footer_->parentWidget()->setVisible(!load_->isBusy() && !load_->error());
  if (load_->showLoadOrError(body_, QStringLiteral("تعذر تحميل الملفات:"), [this] { load(); })) return;
  showHeldRows(cards_, load_->rows());
  footer_->setText(QStringLiteral("عدد النتائج المعروضة: ") + QString::number(load_->rows().size()) +
                   QStringLiteral(" (حد العرض 200 ملف)"));
  load_->showRowsOrEmpty(body_, AppIcon::Folder, QStringLiteral("لا توجد ملفات مطابقة للبحث."));
}

// Draws the whole lookup part from lookupBusy_, lookupMessage_ and selectedTeacher_. Code that
// changes one of them has to call this afterwards, as nothing else updates these widgets. Without
// a teacher the labels keep their old texts, which are hidden along with the card.
void AdminStorageFilesPage::renderLookup() {
  lookupButton_->setBusy(lookupBusy_, QString());
  lookupMessageLabel_->setText(lookupMessage_.value_or(QString()));
  lookupMessageLabel_->setVisible(lookupMessage_.has_value());
  teacherCard_->setVisible(selectedTeacher_.has_value());
  if (!selectedTeacher_) return;
  teacherName_->setText(displayValue(selectedTeacher_->fullName()));
  teacherEmail_->setText(displayValue(selectedTeacher_->email()));
}

// ---- cards ----------------------------------------------------------------------------------------

QWidget* AdminStorageFilesPage::makeCard(QWidget* parent) {
  // Builds the parts without any file data; fillCard supplies it, both for a new card and when the
  // card is reused.
  auto* card = new StoredFileCard(parent, QStringLiteral("storageFileCard"));
  CardParts::lookLikeCard(card);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 10, 16, 10);
  column->setSpacing(4);
  auto* head = new QHBoxLayout;
  head->addWidget(P::icon(card, QStringLiteral("file"), AppIcon::File, P::blue, 20));
  card->bucket = CardParts::startAligned(P::label(card, {}, QStringLiteral("bucketText"), 14, true));
  head->addWidget(card->bucket, 1);
  card->size = P::label(card, {}, QStringLiteral("sizeText"), 12, false, P::grey);
  head->addWidget(card->size);
  column->addLayout(head);
  card->name = filesLatinLabel(card, {}, QStringLiteral("objectNameText"), 12);
  column->addWidget(card->name);
  card->owner = CardParts::startAligned(P::label(card, {}, QStringLiteral("ownerTypeText"), 12));
  column->addWidget(card->owner);
  card->ownerId = filesOptionalLine(card, QStringLiteral("ownerIdText"));
  card->course = filesOptionalLine(card, QStringLiteral("courseIdText"));
  card->created = filesOptionalLine(card, QStringLiteral("createdAtText"));
  column->addWidget(card->ownerId);
  column->addWidget(card->course);
  column->addWidget(card->created);
  card->remove =
      new IconButton(QStringLiteral("حذف الملف"), AppIcon::Delete, QStringLiteral("deleteFileButton"), card, false);
  card->remove->setProperty("destructive", true);
  // The file is read from the card at the moment of the click, not captured when the card is made.
  // A card has no file yet at this point, and later fills may change what it shows.
  connect(card->remove, &QPushButton::clicked, this, [this, card] { deleteFile(card->bucketId, card->objectName); });
  // At the left edge, whatever the reading direction.
  column->addWidget(card->remove, 0, Qt::AlignLeft | Qt::AlignAbsolute);
  return card;
}

void AdminStorageFilesPage::fillCard(QWidget* widget, const StoredFileRow& file) {
  // The cast relies on cards_ being built with makeCard as its maker, so the widgets passed in are
  // StoredFileCard objects. It is unchecked, so a different maker would need a change here as
  // well.
  auto* card = static_cast<StoredFileCard*>(widget);
  card->bucketId = file.bucketId();
  card->objectName = file.objectName();
  const QString key = objectKey(file);
  card->setProperty("objectKey", key);
  card->bucket->setText(bucketLabel(file.bucketId()));
  card->size->setText(sizeText(file.fileSizeBytes()));
  card->name->setText(file.objectName());
  card->owner->setText(ownerLabel(file.ownerType()));
  // The value is isolated left to right, so that an id or a time stamp beginning with digits
  // keeps its order after the Arabic lead.
  const auto line = [&](const std::optional<QString>& value, const QString& lead) {
    // The lead is added only to a value that exists. A missing one yields an empty text, so no
    // line is left with a caption and nothing after it.
    return value ? lead + tx::docs::isolateLtr(*value) : QString();
  };
  card->ownerId->setText(line(file.ownerId(), QStringLiteral("المالك/الرافع: ")));
  card->course->setText(line(file.courseId(), QStringLiteral("المقرر: ")));
  card->created->setText(line(file.createdAt(), QStringLiteral("تاريخ الرفع: ")));
  // The busy state is worked out again at each fill, so a load that finishes during a deletion
  // does not make the button of that file look ready. With no deletion running, deletingKey_ is
  // empty and equals no key.
  card->remove->setBusy(deletingKey_ == key, QStringLiteral("حذف الملف"));
}

// Updates only the delete buttons and leaves the rows and texts alone, which is enough when a
// deletion starts or ends.
void AdminStorageFilesPage::refreshCards() {
  for (const QString& key : cards_->keys())
    if (auto* card = static_cast<StoredFileCard*>(cards_->cardOf(key)))
      card->remove->setBusy(deletingKey_ == key, QStringLiteral("حذف الملف"));
}

// Replaces the held rows with a filtered copy and draws again, so the footer count follows: with 3
// rows shown, removing one leaves "2". When the last row goes, render() shows the empty text. A
// key that is no longer in the list changes nothing.
void AdminStorageFilesPage::removeFile(const QString& key) {
  load_->value() = load_->rows().filtered([&key](const StoredFileRow& row) { return objectKey(row) != key; });
  render();
}

// ---- teacher lookup -------------------------------------------------------------------------------

void AdminStorageFilesPage::searchTeachers() { tx::detach(runSearchTeachers(), "storage teacher lookup"); }

QCoro::Task<> AdminStorageFilesPage::runSearchTeachers() {
  const QString text = lookupField_->text().trimmed();
  if (text.isEmpty()) {
    lookupMessage_ = QStringLiteral("اكتب اسم المعلم أو بريده الإلكتروني أولاً.");
    renderLookup();
    co_return;
  }
  // This check and the assignment below run without a wait between them, so two quick presses of
  // Enter cannot both start a request.
  if (lookupBusy_) co_return;
  lookupBusy_ = true;
  lookupMessage_.reset();
  renderLookup();
  // The guard and the copy of the repository live in the coroutine, not in the page, which may be
  // destroyed during the wait. After each co_await the guard has to be asked before a member is
  // used.
  auto guard = alive_.guard();
  const auto repository = repository_;
  HeldRows<AdminProfileRow> teachers;
  try {
    teachers = co_await repository->findTeachers(text);
  } catch (const std::exception& e) {
    if (!guard) co_return;
    // The busy flag is cleared on the failure path too; if it stayed set, the check at the top
    // would turn away every later search.
    lookupBusy_ = false;
    lookupMessage_ = ownFailureText(e);
    renderLookup();
    co_return;
  }
  if (!guard) co_return;
  lookupBusy_ = false;
  if (teachers.isEmpty()) lookupMessage_ = QStringLiteral("لم يتم العثور على معلم يطابق الاسم أو البريد.");
  renderLookup();
  if (teachers.isEmpty()) co_return;

  const std::optional<Held<AdminProfileRow>> chosen = co_await chooseTeacher(std::move(teachers));
  if (!guard || !chosen) co_return;
  selectedTeacher_ = *chosen;
  // Setting the text in code emits no textEdited signal, so the handler that drops the chosen
  // teacher does not undo the selection made one line earlier. The id must be in the field before
  // load(), which reads it from there.
  ownerField_->setText(chosen->id());
  lookupMessage_.reset();
  renderLookup();
  load();
}

QCoro::Task<std::optional<Held<AdminProfileRow>>> AdminStorageFilesPage::chooseTeacher(
    HeldRows<AdminProfileRow> teachers) {
  // Shows the matches and waits for a choice; closing the dialog gives no value. The rows are
  // taken by value, so they stay in the coroutine while the dialog is open, and nothing after the
  // wait uses the page.
  QDialog* dialog = modalDialog(this, QStringLiteral("teacherResultsDialog"));
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(CardParts::startAligned(
      P::label(dialog, QStringLiteral("نتائج البحث (") + QString::number(teachers.size()) + QStringLiteral(")"),
               QStringLiteral("dialogTitle"), 18, true)));
  auto* list = new QListWidget(dialog);
  list->setObjectName(QStringLiteral("teacherResults"));
  list->setFixedSize(520, 360);
  setPartLook(list, PartLook::DividedList);
  for (const AdminProfileRow& teacher : teachers) {
    auto* item = new QListWidgetItem(list);
    QWidget* entry = lookupEntry(list, teacher);
    entry->setObjectName(QStringLiteral("teacherResult"));
    entry->setProperty("teacherId", teacher.id());
    // A list item does not take its size from the widget placed on it, so the hint is copied by
    // hand. Without it the rows would get a default height and cut off the entry's lines of text.
    item->setSizeHint(entry->sizeHint());
    list->setItemWidget(item, entry);
  }
  column->addWidget(list);
  // The row number is shared between the pick handler and this coroutine, so it remains readable
  // even after the dialog and its handler are gone. It starts at -1, meaning that nothing has been
  // picked.
  auto chosen = std::make_shared<int>(-1);
  picksRow(list, [dialog, chosen](int row) {
    *chosen = row;
    dialog->accept();
  });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* close = P::button(dialog, QStringLiteral("إغلاق"), QStringLiteral("closeResultsButton"), false);
  connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  buttons->addWidget(close);
  column->addLayout(buttons);
  const int answer = co_await tx::openDialog(QPointer<QDialog>(dialog));
  // The row must lie within the result list even when the dialog was accepted: with 3 teachers
  // only 0, 1 and 2 pass. Items were added in the order of the rows, so the row number serves
  // directly as the index.
  if (answer != QDialog::Accepted || *chosen < 0 || *chosen >= teachers.size()) co_return std::nullopt;
  co_return teachers.held(*chosen);
}

// Goes further than the owner field's clear button: it also empties the lookup text and its
// message, so the whole lookup starts afresh before the unfiltered owner list is loaded.
void AdminStorageFilesPage::clearTeacherSelection() {
  selectedTeacher_.reset();
  ownerField_->clear();
  lookupField_->clear();
  lookupMessage_.reset();
  renderLookup();
  load();
}

// ---- deletion -------------------------------------------------------------------------------------

void AdminStorageFilesPage::deleteFile(QString bucketId, QString objectName) {
  tx::detach(runDelete(std::move(bucketId), std::move(objectName)), "delete stored file");
}

QCoro::Task<> AdminStorageFilesPage::runDelete(QString bucketId, QString objectName) {
  // The key is built from the arguments, not from the card, because the card may be refilled or
  // removed while the dialog or the request is pending.
  const QString key = objectKey(bucketId, objectName);

  ConfirmSpec question;
  question.name = QStringLiteral("deleteFileDialog");
  question.title = QStringLiteral("حذف الملف");
  question.text = QStringLiteral(
      "سيتم حذف الملف فعلياً من Supabase Storage. إذا كان مرتبطاً بأي سجل في قاعدة البيانات، "
      "سيرفض الخادم الحذف حتى لا تتعطل المرفقات أو الإصدارات.");
  question.confirmText = QStringLiteral("حذف نهائي");
  question.confirmIcon = AppIcon::Delete;
  question.destructive = true;
  QDialog* dialog = makeConfirmDialog(this, question);
  // The added widgets go into the dialog's own layout, so this depends on makeConfirmDialog using
  // a vertical box layout.
  auto* column = static_cast<QVBoxLayout*>(dialog->layout());
  // The insert positions build on one another. The icon at 0 pushes the existing widgets down by
  // one, so position 3 below was position 2 before, and the object name at 4 lands directly under
  // the bucket line. Changing the order of these inserts changes the layout.
  column->insertWidget(0, P::icon(dialog, QStringLiteral("delete"), AppIcon::Delete, P::red, 32), 0, Qt::AlignHCenter);
  column->insertWidget(3, CardParts::startAligned(P::label(dialog, QStringLiteral("المخزن: ") + bucketId,
                                                           QStringLiteral("dialogBucket"), 0, true)));
  QLabel* name = filesLatinLabel(dialog, objectName, QStringLiteral("dialogObjectName"), 11);
  column->insertWidget(4, name);
  QPointer<AdminStorageFilesPage> self(this);
  const int answer = co_await tx::openDialog(QPointer<QDialog>(dialog));
  // The page is checked before anything else, since it can be destroyed while the question is
  // open. Any answer other than acceptance ends here, before the key is set or a request is made.
  if (!self || answer != QDialog::Accepted) co_return;

  // Set before the request so that the button shows as busy for as long as the deletion runs;
  // fillCard reads the same key if the cards are filled meanwhile.
  deletingKey_ = key;
  refreshCards();
  QCoro::Task<> change = repository_->deleteObject(bucketId, objectName);
  WriteSpec spec;
  spec.successText = QStringLiteral("تم حذف الملف من التخزين.");
  spec.failureLead = QStringLiteral("تعذر حذف الملف: ");
  spec.failureText = ownFailureText;
  // The row goes from the list as it stands; the list is not asked for again.
  spec.reload = [self, key] {
    if (self) self->removeFile(key);
  };
  co_await runWrite(this, std::move(change), std::move(spec));
  if (!self) co_return;
  // The key is cleared before the buttons are refreshed, because refreshCards compares against it.
  // If the card is already gone the loop simply does not meet its key; if the file is still
  // listed, its button becomes usable again.
  deletingKey_.reset();
  refreshCards();
}
