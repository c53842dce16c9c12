/*
 * Shows a teacher's sections as a week calendar and as a list of cards, and runs every change made
 * from them. A load fills one snapshot, and render passes it to the calendar and turns it into
 * card items, which are laid out again only where they differ. Each user action starts a detached
 * coroutine that may ask something in a dialog, writes through the repository and loads again, so
 * the screen follows the stored data and is not patched by hand. The page may be destroyed while
 * such a coroutine waits, so those that go on to use the page check a guarded pointer first. A
 * counter of running writes switches the create, add and end buttons off.
 */
#include "app/features/sections/presentation/teacher_sections_page.h"
#include "app/core/widgets/part_look.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/keyed_items.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/write_action.h"
#include "app/features/sections/data/section_rows.h"
#include "app/features/sections/presentation/section_rules.h"
#include "app/features/sections/presentation/section_writes.h"
#include "app/features/sections/presentation/timetable_pdf.h"
#include "app/features/sections/presentation/week_calendar.h"
#include "platform/async/async.h"
#include "platform/docs/document_output.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

namespace R = SectionRules;

namespace {
using P = PageKit;

// A menu button whose menu belongs to it, so a card laid again takes its old menus with it.
QToolButton* sectionsMenuButton(QWidget* parent, const QString& name) {
  // The button belongs to `parent` and the menu to the button, so deleting a card or a line
  // removes the menu and its actions as well.
  auto* button = new QToolButton(parent);
  auto* menu = new QMenu(button);
  button->setObjectName(name);
  button->setToolTip(QStringLiteral("إجراءات"));
  button->setIcon(appIcon(AppIcon::MoreVert, parent->palette().color(QPalette::WindowText)));
  button->setIconSize(QSize(20, 20));
  button->setAutoRaise(true);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setMenu(menu);
  setPartLook(button, PartLook::MenuButton);
  return button;
}

QAction* sectionsMenuAction(QMenu* menu, const QString& text, const QString& name) {
  QAction* action = menu->addAction(text);
  action->setObjectName(name);
  return action;
}

const QColor kSectionsRed(0xFFD32F2F);

// A dialog's save, whose refusal (a clash in the teacher's timetable, say) is told on this page's
// red like every other error of the page, not on the kit's default dark ground.
QCoro::Task<bool> sectionsSaveInDialog(QPointer<FormDialog> dialog, std::function<QCoro::Task<>()> write,
                                       QString lead) {
  // The dialog goes into the spec, so the write runs against the open dialog and not against a
  // button on the page. The lead stands before the reason in the failure message.
  WriteSpec spec;
  spec.dialog = dialog;
  spec.busyText = QStringLiteral("جارٍ الحفظ...");
  spec.failureLead = SnackWord(std::move(lead), kSectionsRed);
  return runWrite(dialog.data(), std::move(write), std::move(spec));
}

// Inserts the section and keeps the id the backend gave it, so that the page can show its card.
QCoro::Task<> sectionsInsertKeepingId(std::shared_ptr<SectionsRepository> repo, SectionPayload section,
                                      std::shared_ptr<QString> id) {
  *id = co_await repo->insertSection(std::move(section));
}

// Compares position by position, so the same slots in another order count as a change and the card
// is laid out again in the new order.
bool sameSlots(const HeldRows<SlotRow>& a, const HeldRows<SlotRow>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (!sameRow(a[i], b[i])) return false;
  return true;
}

// The week's timetable, previewed for printing unless the page went while it was laid out.
QCoro::Task<> previewTimetable(QPointer<QWidget> page, SectionsSnapshot state, QDate sunday,
                               tx::docs::DocumentOutput* output) {
  const std::shared_ptr<const tx::docs::PagedDocument> document = co_await TimetablePdf::prepare(std::move(state), sunday);
  // The page may have been closed while the document was prepared; then no preview is opened.
  if (!page) co_return;
  co_await output->printPreview(document, TimetablePdf::documentName);
}

// Begins with a comma because it is joined to a sentence that has no full stop of its own, such as
// the one for an updated slot.
const QString kNoticeFailedTail = QStringLiteral("، لكن تعذر إرسال الإشعار. راجع سياسة الإشعارات في قاعدة البيانات.");

// Finds a control inside one section's card by object name. Many lines of a card hold a control of
// the same name, so a property and value can single one out: the search climbs from each match to
// the card and accepts the match when it or a parent below the card has that value. The result is
// null when the section has no card or nothing matches.
QWidget* controlIn(KeyedColumn* cards, const QString& sectionId, const QString& name, const QString& property = {},
                   const QString& value = {}) {
  QWidget* card = cards->cardOf(sectionId);
  if (!card) return nullptr;
  for (QWidget* widget : card->findChildren<QWidget*>(name)) {
    if (property.isEmpty()) return widget;
    for (QWidget* up = widget; up && up != card; up = up->parentWidget())
      if (up->property(property.toUtf8().constData()).toString() == value) return widget;
  }
  return nullptr;
}

}  // namespace

// The order of construction matters: widgets that render touches are made first, then the load
// tracker that calls render, and only then does the first load start.
TeacherSectionsPage::TeacherSectionsPage(AppServices& services, QWidget* parent)
    : QWidget(parent), services(services), repository(services.get<SectionsRepository>()) {
  pdfAction = new QToolButton(this);
  pdfAction->setObjectName(QStringLiteral("pdfAction"));
  pdfAction->setToolTip(QStringLiteral("طباعة جدول الأسبوع PDF"));
  pdfAction->setAccessibleName(pdfAction->toolTip());
  pdfAction->setIcon(appIcon(AppIcon::Document, palette().color(QPalette::WindowText)));
  pdfAction->setIconSize(QSize(22, 22));
  pdfAction->setAutoRaise(true);
  connect(pdfAction, &QToolButton::clicked, this, [this] { exportPdf(); });
  QVBoxLayout* host = framePage(this, {.name = QStringLiteral("TeacherSectionsPage"),
                                       .title = pageTitle,
                                       .actions = {pdfAction},
                                       .reload = [this] { load(); }})
                          .host;
  // The tab bar and the create button are made with the parent that the layout will give them, for
  // the reason told below at the body.
  QWidget* in = host->parentWidget();

  // The tab bar stays while a load runs; only what is under it waits.
  tabBar = new QTabBar(in);
  tabBar->setObjectName(QStringLiteral("sectionsTabs"));
  tabBar->addTab(QStringLiteral("الرزنامة"));
  tabBar->addTab(QStringLiteral("الشعب والمواعيد"));
  tabBar->setExpanding(true);
  tabBar->setDocumentMode(true);
  host->addWidget(tabBar);

  // The body before what goes into it (a styled widget moved to another parent is styled again).
  body = new PageBody(host);
  host->setStretchFactor(body, 1);
  tabStack = new QStackedWidget(body->contentParent());
  body->setContent(tabStack);
  tabStack->setObjectName(QStringLiteral("tabStack"));
  // The calendar asks for the date through a function, so a page left open past midnight gets the
  // new day when the calendar next asks.
  calendarTab = new WeekCalendar([this] { return today(); }, tabStack);
  tabStack->addWidget(calendarTab);

  // showSectionCard finds the scroll area again by this object name, so the two must stay the
  // same.
  const auto [list, column, listContent] = scrollColumn(tabStack, QStringLiteral("sectionsList"));
  noCourses = P::label(listContent, QStringLiteral("لا توجد مقررات مرتبطة بحساب المعلم الحالي."),
                       QStringLiteral("noCoursesText"), 15);
  noCourses->setAlignment(Qt::AlignCenter);
  noCourses->setWordWrap(true);
  column->addWidget(noCourses, 1);
  infoCard = P::notice(
      listContent,
      QStringLiteral("تظهر هنا مقرراتك فقط. يمكن إسناد التسجيلات الفعّالة، وتتحقق قاعدة البيانات من السعة وتعارض "
                     "المواعيد. لا يتم تعديل جلسات الحضور السابقة تلقائيًا."),
      P::blue, QStringLiteral("sectionsInfoCard"), AppIcon::Info);
  column->addWidget(infoCard);
  emptyCard = P::card(listContent, QStringLiteral("noSectionsCard"));
  auto* emptyColumn = new QVBoxLayout(emptyCard);
  QLabel* emptyTitle =
      P::label(emptyCard, QStringLiteral("لم تُنشأ شعب بعد"), QStringLiteral("noSectionsTitle"), 15, true);
  QLabel* emptyText = P::label(emptyCard, QStringLiteral("استخدم زر «إنشاء شعبة» للبدء."),
                               QStringLiteral("noSectionsText"), 0, false, P::grey);
  emptyTitle->setAlignment(Qt::AlignCenter);
  emptyText->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(emptyTitle);
  emptyColumn->addWidget(emptyText);
  column->addWidget(emptyCard);
  // The column is given three functions: one makes an empty card, one fills it from an item, and
  // one names its key. The key is the section's id, which is also what cardOf is asked with later.
  cards = new KeyedItemColumn<SectionCard>(
      [this](QWidget*) { return makeSectionCard(); },
      [this](QWidget* card, const SectionCard& shown) { fillSectionCard(card, shown); },
      [](const SectionCard& shown) { return shown.section.id(); }, listContent);
  cards->setObjectName(QStringLiteral("sectionCards"));
  column->addWidget(cards);
  column->addStretch();
  tabStack->addWidget(list);
  // The tab's index is used directly as the page's index, so tabs and pages must be added in the
  // same order: calendar 0, list 1.
  connect(tabBar, &QTabBar::currentChanged, tabStack, &QStackedWidget::setCurrentIndex);

  // The create button keeps the end corner but has a strip of its own under the list: floating
  // over the cards, it hid whatever card scrolled under it ("إضافة طالب" of the next section).
  createButton = new IconButton(QStringLiteral("إنشاء شعبة"), AppIcon::Add, QStringLiteral("createSectionButton"), in);
  createButton->setMinimumSize(150, 48);
  createButton->setMaximumHeight(48);
  auto* foot = new QHBoxLayout;
  foot->setContentsMargins(16, 8, 16, 12);
  foot->addStretch();
  foot->addWidget(createButton);
  host->addLayout(foot);
  connect(createButton, &QPushButton::clicked, this, [this] { openSectionDialog(std::nullopt); });
  loads = new PageLoad(this, [this] { render(); });
  load();
}

TeacherSectionsPage::~TeacherSectionsPage() = default;

bool TeacherSectionsPage::isLoading() const { return loads->isBusy(); }
int TeacherSectionsPage::loadCount() const { return loads->finishedCount(); }

// The day is taken in local time. At 22:30 UTC in a zone three hours ahead this already gives the
// next day, while nowText still carries the earlier UTC date.
QDate TeacherSectionsPage::today() const { return services.clock().nowUtc().toLocalTime().date(); }

// Times of changes are sent in UTC with milliseconds, so they do not depend on the zone set on the
// teacher's machine.
QString TeacherSectionsPage::nowText() const { return services.clock().nowUtc().toString(Qt::ISODateWithMs); }

// A load replaces the snapshot as a whole, so calendar and cards are drawn from the same load.
// Copies that a running write took earlier are not affected.
void TeacherSectionsPage::load() {
  // What was shown stays in the state behind the error view (the PDF still prints it).
  loadInto<SectionsSnapshot>(loads, repository->load(), error,
                             [this](SectionsSnapshot loaded) { snapshot = std::move(loaded); });
}

void TeacherSectionsPage::render() {
  // Printing waits only for a running load. After a failed one the button is on again, since the
  // last snapshot is still there to print.
  pdfAction->setEnabled(!loads->isBusy());
  if (!showLoadOrError(body, *loads, error, QStringLiteral("تعذر تحميل بيانات الشعب والجداول"), [this] { load(); })) {
    // The calendar gets a pointer to the page's own snapshot and not a copy, so it has to be told
    // here after each load that the content behind the pointer has changed.
    calendarTab->setState(&snapshot);
    const bool hasCourses = !snapshot.courses.isEmpty();
    noCourses->setVisible(!hasCourses);
    infoCard->setVisible(hasCourses);
    emptyCard->setVisible(hasCourses && snapshot.sections.isEmpty());
    cards->setVisible(hasCourses);
    // Without courses the column is also emptied, not just hidden, so no card of an earlier load
    // remains to be found by its key.
    cards->setItems(hasCourses ? cardItems() : QList<SectionCard>());
    body->showContent();
  }
  // Runs after the cards are set, because buttons on a card that was just laid out start enabled
  // and know nothing of a write still running or of an inactive section.
  applySaving();
}

// Labels are compared besides the rows because they come from other rows: a student's corrected
// name changes the label while the assignment stays the same. Anything new that a card shows must
// be added here too, or the card keeps its old content.
bool SectionCard::operator==(const SectionCard& other) const {
  if (!sameRow(section, other.section) || courseLabel != other.courseLabel || !sameSlots(weekSlots, other.weekSlots) ||
      assigned.size() != other.assigned.size())
    return false;
  for (qsizetype i = 0; i < assigned.size(); ++i)
    if (!sameRow(assigned[i].assignment, other.assigned[i].assignment) || assigned[i].label != other.assigned[i].label)
      return false;
  return true;
}

QList<SectionCard> TeacherSectionsPage::cardItems() const {
  // A card shows its section and what the load holds for it; the item carries all of it, so a
  // card is laid again exactly when something it shows changed.
  QList<SectionCard> items;
  // Inactive sections get a card as well, since their menu is where they are switched on again;
  // only the calendar leaves them out.
  for (qsizetype i = 0; i < snapshot.sections.size(); ++i) {
    SectionCard item;
    item.section = snapshot.sections.held(i);
    const QString id = item.section.id();
    const HeldRows<SectionAssignmentRow> assignments = R::assignmentsOf(snapshot, id);
    // The label is worked out here, not while the card is filled, so it takes part in the
    // comparison. An assignment whose enrollment is not loaded still gets a line, with the
    // unknown-student text.
    for (qsizetype a = 0; a < assignments.size(); ++a)
      item.assigned << AssignedStudent{assignments.held(a),
                                       R::studentLabel(snapshot, R::studentIdForAssignment(snapshot, assignments[a]))};
    item.courseLabel = R::courseTitle(snapshot, item.section.courseId());
    item.weekSlots = snapshot.schedulesBySection.value(id);
    items << item;
  }
  return items;
}

// Made without a parent and with an empty vertical layout; fillSectionCard depends on that layout
// type.
QWidget* TeacherSectionsPage::makeSectionCard() {
  QFrame* card = PageKit::card(nullptr, QStringLiteral("sectionCard"));
  auto* column = new QVBoxLayout(card);
  column->setSpacing(10);
  return card;
}

// Lays out one card from top to bottom: title and menu, chips, notes, students, slots. It only
// appends, so the column must be empty when it is called.
void TeacherSectionsPage::fillSectionCard(QWidget* card, const SectionCard& item) {
  // The cast is unchecked and holds because makeSectionCard gives each card a QVBoxLayout.
  auto* column = static_cast<QVBoxLayout*>(card->layout());
  const Held<SectionRow> section = item.section;
  const SectionRow& shown = section;
  const QString id = shown.id();
  card->setProperty("sectionId", id);
  const bool active = shown.isActive();

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addWidget(CardParts::roundIcon(card, QStringLiteral("groups"), AppIcon::Family, active ? P::teal : P::grey, 22,
                                      40, QStringLiteral("sectionIcon")));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  QLabel* name = P::label(card, shown.nameOr(QStringLiteral("شعبة")), QStringLiteral("sectionName"), 16, true);
  titles->addWidget(CardParts::startAligned(name));
  titles->addWidget(CardParts::startAligned(P::label(card, item.courseLabel, QStringLiteral("sectionCourse"), 0,
                                                     false, palette().color(QPalette::Highlight))));
  top->addLayout(titles, 1);
  QToolButton* menuButton = sectionsMenuButton(card, QStringLiteral("sectionMenuButton"));
  QMenu* menu = menuButton->menu();
  QAction* edit = sectionsMenuAction(menu, QStringLiteral("تعديل الشعبة"), QStringLiteral("editSectionAction"));
  QAction* toggle = sectionsMenuAction(menu, active ? QStringLiteral("تعطيل الشعبة") : QStringLiteral("تفعيل الشعبة"),
                                       QStringLiteral("toggleSectionAction"));
  // The actions hold their own copy of the row the card was filled from. That copy stays current
  // because a changed row makes the items unequal and the card is filled again.
  connect(edit, &QAction::triggered, this, [this, section] { openSectionDialog(section); });
  connect(toggle, &QAction::triggered, this, [this, section] { toggleSection(section); });
  top->addWidget(menuButton, 0, Qt::AlignTop);
  column->addLayout(top);

  const QList<AssignedStudent>& assigned = item.assigned;
  const HeldRows<SlotRow>& slotRows = item.weekSlots;
  int activeSlots = 0;
  // The chip counts active slots only, while the list further down shows them all: three slots
  // with one switched off give 2 on the chip and three lines.
  for (const SlotRow slot : slotRows) activeSlots += slot.isActive() ? 1 : 0;
  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  chips->addWidget(P::chip(card, active ? QStringLiteral("نشطة") : QStringLiteral("معطّلة"), active ? P::teal : P::grey,
                           QStringLiteral("sectionStateChip")));
  QString students = QStringLiteral("الطلاب: ") + QString::number(assigned.size());
  // With a capacity the chip reads like "12 / 30"; without one it shows the count alone, so an
  // unlimited section does not look like one with room for none.
  if (shown.hasCapacity()) students += QStringLiteral(" / ") + shown.capacity();
  chips->addWidget(P::chip(card, students, P::blue, QStringLiteral("sectionStudentsChip")));
  chips->addWidget(P::chip(card, QStringLiteral("المواعيد: ") + QString::number(activeSlots), P::deepPurple,
                           QStringLiteral("sectionSlotsChip")));
  chips->addStretch();
  column->addLayout(chips);

  const QString notes = shown.notes().trimmed();
  if (!notes.isEmpty()) {
    QLabel* label = P::label(card, notes, QStringLiteral("sectionNotes"), 0, false, P::grey);
    label->setWordWrap(true);
    column->addWidget(CardParts::startAligned(label));
  }

  // Starts one of the card's two blocks with a divider, a title and its add button. The section's
  // state is stored on the button because applySaving later works from the widgets alone and has
  // no row at hand.
  const auto heading = [&](const QString& text, const QString& buttonText, AppIcon icon, const QString& buttonName) {
    column->addWidget(P::divider(card));
    auto* line = new QHBoxLayout;
    line->addWidget(P::label(card, text, {}, 14, true), 1);
    QPushButton* button = P::iconButton(card, buttonText, icon, buttonName, false);
    button->setProperty("sectionActive", active);
    line->addWidget(button);
    column->addLayout(line);
    return button;
  };
  QPushButton* addStudent = heading(QStringLiteral("الطلاب المسندون"), QStringLiteral("إضافة طالب"), AppIcon::PersonAdd,
                                    QStringLiteral("addStudentButton"));
  connect(addStudent, &QPushButton::clicked, this, [this, section] { assignStudents(section); });
  if (assigned.isEmpty()) {
    column->addWidget(CardParts::startAligned(P::label(card, QStringLiteral("لا يوجد طلاب مسندون لهذه الشعبة."),
                                                       QStringLiteral("noAssignmentsText"), 0, false, P::grey)));
  }
  for (const AssignedStudent& student : assigned) {
    auto* line = new QWidget(card);
    line->setObjectName(QStringLiteral("assignmentLine"));
    const Held<SectionAssignmentRow>& assignmentRow = student.assignment;
    // Marks the line so that runEndAssignment can find this student's button among the equally
    // named ones.
    line->setProperty("assignmentId", assignmentRow.id());
    auto* lineRow = new QHBoxLayout(line);
    lineRow->setContentsMargins(0, 0, 0, 0);
    lineRow->addWidget(CardParts::roundIcon(line, QStringLiteral("person"), AppIcon::Person, P::blue, 18, 32));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(
        CardParts::startAligned(P::label(line, student.label, QStringLiteral("assignmentStudent"))));
    texts->addWidget(
        CardParts::startAligned(P::label(line, QStringLiteral("رقم التسجيل: ") + assignmentRow.enrollmentId(),
                                         QStringLiteral("assignmentEnrollment"), 12, false, P::grey)));
    lineRow->addLayout(texts, 1);
    auto* end = new QToolButton(line);
    end->setObjectName(QStringLiteral("endAssignmentButton"));
    end->setToolTip(QStringLiteral("إنهاء الإسناد"));
    end->setAccessibleName(end->toolTip());
    end->setIcon(appIcon(AppIcon::PersonMinus, P::red));
    end->setAutoRaise(true);
    // `assignmentRow` is a reference into the item, which may be gone by the time of the click, so
    // the lambda takes a copy.
    connect(end, &QToolButton::clicked, this, [this, assignment = assignmentRow] { endAssignment(assignment); });
    lineRow->addWidget(end);
    column->addWidget(line);
  }

  QPushButton* addSlot = heading(QStringLiteral("الجدول الدراسي"), QStringLiteral("إضافة موعد"), AppIcon::Add,
                                 QStringLiteral("addSlotButton"));
  connect(addSlot, &QPushButton::clicked, this, [this, section] { openSlotDialog(section, std::nullopt); });
  if (slotRows.isEmpty()) {
    column->addWidget(CardParts::startAligned(
        P::label(card, QStringLiteral("لم تتم إضافة مواعيد بعد."), QStringLiteral("noSlotsText"), 0, false, P::grey)));
  }
  // Each line gets a held row, because its menu actions use the slot long after this call has
  // returned.
  for (qsizetype i = 0; i < slotRows.size(); ++i) column->addWidget(makeSlotLine(card, section, slotRows.held(i)));
}

// Builds a slot's line with its menu. Editing needs the section for the save that follows;
// switching and deleting take the slot alone, as SectionWrites finds the section through the
// slot's section id.
QWidget* TeacherSectionsPage::makeSlotLine(QWidget* parent, const Held<SectionRow>& section,
                                           const Held<SlotRow>& slot) {
  auto* line = new QWidget(parent);
  line->setObjectName(QStringLiteral("slotLine"));
  // slotControl looks for this property to tell one slot's menu button from the others in the
  // card.
  line->setProperty("slotId", slot.id());
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  const bool active = slot.isActive();
  row->addWidget(P::icon(line, active ? QStringLiteral("event_available") : QStringLiteral("event_busy"),
                         AppIcon::Calendar, active ? P::teal : P::grey, 22, QStringLiteral("slotIcon")));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(CardParts::startAligned(P::label(line, R::slotTitle(slot), QStringLiteral("slotTitle"), 0, true)));
  const QString subtitle = R::slotSubtitle(slot);
  if (!subtitle.isEmpty()) {
    QLabel* sub = P::label(line, subtitle, QStringLiteral("slotSubtitle"), 12, false, P::grey);
    sub->setWordWrap(true);
    texts->addWidget(CardParts::startAligned(sub));
  }
  row->addLayout(texts, 1);
  QToolButton* menuButton = sectionsMenuButton(line, QStringLiteral("slotMenuButton"));
  QMenu* menu = menuButton->menu();
  QAction* edit = sectionsMenuAction(menu, QStringLiteral("تعديل"), QStringLiteral("editSlotAction"));
  QAction* toggle = sectionsMenuAction(menu, active ? QStringLiteral("تعطيل") : QStringLiteral("تفعيل"),
                                       QStringLiteral("toggleSlotAction"));
  QAction* remove = sectionsMenuAction(menu, QStringLiteral("حذف"), QStringLiteral("deleteSlotAction"));
  connect(edit, &QAction::triggered, this, [this, section, slot] { openSlotDialog(section, slot); });
  connect(toggle, &QAction::triggered, this, [this, slot] { toggleSlot(slot); });
  connect(remove, &QAction::triggered, this, [this, slot] { deleteSlot(slot); });
  row->addWidget(menuButton);
  return line;
}

// Sets the buttons from two conditions: none of them works while a counted write runs, and the add
// buttons also need an active section. Ending an assignment stays possible in an inactive section.
// The names searched for must match those given in fillSectionCard.
void TeacherSectionsPage::applySaving() {
  createButton->setEnabled(!isSaving());
  for (const QString& key : cards->keys()) {
    QWidget* card = cards->cardOf(key);
    if (!card) continue;
    for (const QString& name : {QStringLiteral("addStudentButton"), QStringLiteral("addSlotButton")})
      for (QPushButton* button : card->findChildren<QPushButton*>(name))
        button->setEnabled(!isSaving() && button->property("sectionActive").toBool());
    for (QToolButton* end : card->findChildren<QToolButton*>(QStringLiteral("endAssignmentButton")))
      end->setEnabled(!isSaving());
  }
}

// Keeps a count and not a flag, because writes can overlap: with two running the count goes 1, 2,
// 1, 0 and the buttons come back only at 0. Each call with 1 needs a matching call with -1 on
// every path where the page still exists. Switching a section and switching or deleting a slot are
// not counted.
void TeacherSectionsPage::changeSaving(int by) {
  saving = std::max(0, saving + by);
  applySaving();
}

void TeacherSectionsPage::showMessage(const QString& text, bool error) {
  // The message on show is taken away first, so the newest result is seen at once.
  tx::SnackBar::hideCurrent(this);
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, error ? QColor(0xFFD32F2F) : QColor());
}

// ---- sections -----------------------------------------------------------------------------------

void TeacherSectionsPage::openSectionDialog(std::optional<Held<SectionRow>> section) {
  // The click handler returns at once and the coroutine goes on by itself; the row is moved in, so
  // it does not depend on the card that was clicked.
  tx::detach(runSectionDialog(std::move(section)), "section dialog");
}

QCoro::Task<> TeacherSectionsPage::runSectionDialog(std::optional<Held<SectionRow>> section) {
  // A section belongs to a course, so without any course the dialog has nothing to offer and is
  // not opened.
  if (snapshot.courses.isEmpty()) {
    showMessage(QStringLiteral("لا توجد مقررات مرتبطة بحسابك."), true);
    co_return;
  }
  auto* dialog = new SectionDialog(this, snapshot, section);
  // The guarded pointer turns null if the dialog is destroyed, which the handler and the save both
  // have to allow for.
  QPointer<SectionDialog> keep(dialog);
  connect(dialog, &FormDialog::saveRequested, this, [this, keep, section] {
    if (!keep) return;
    // When check gives none, its messages are already under the fields and the dialog stays open.
    // Each accepted press starts a save of its own with the values read at that moment.
    if (const auto form = keep->check()) tx::detach(saveSection(keep, section, *form), "save section");
  });
  co_await tx::openDialog(QPointer<QDialog>(dialog));
}

// Writes a new or an edited section while its dialog is open, then reloads. The success message is
// held back until the reload ends, so it appears together with the changed list.
QCoro::Task<> TeacherSectionsPage::saveSection(QPointer<SectionDialog> dialog,
                                               std::optional<Held<SectionRow>> section, SectionForm form) {
  // The coroutine's frame can outlive the page, so `this` may be used after the wait only once
  // this pointer has been tested.
  QPointer<TeacherSectionsPage> self(this);
  const SectionPayload payload{.courseId = form.courseId,
                               .name = form.name,
                               .sectionType = form.sectionType,
                               .capacity = form.capacity,
                               .notes = form.notes,
                               .active = form.active,
                               .updatedAt = nowText()};
  const auto repo = repository;
  // Shared between the write and the code after it: an insert fills it with the new id, while an
  // edit leaves it empty, and that decides below whether the list scrolls.
  auto newId = std::make_shared<QString>();
  std::function<QCoro::Task<>()> write;
  if (section) {
    // The edited section stays in its course.
    const QString id = section->id();
    const QString courseId = section->courseId();
    write = [repo, id, courseId, payload] { return repo->updateSection(id, courseId, payload); };
  } else {
    // The coroutine gets the shared repository by value and so keeps it alive until the id has
    // been stored, even if the page closes meanwhile.
    write = [repo, payload, newId] { return sectionsInsertKeepingId(repo, payload, newId); };
  }
  const QString done = section ? QStringLiteral("تم تحديث الشعبة.") : QStringLiteral("تم إنشاء الشعبة.");
  changeSaving(1);
  const bool saved = co_await sectionsSaveInDialog(QPointer<FormDialog>(dialog.data()), std::move(write),
                                                   QStringLiteral("تعذر حفظ الشعبة: "));
  // This test must come before changeSaving, which touches the page's counter and buttons.
  if (!self) co_return;
  changeSaving(-1);
  // After a refusal there is nothing new to load; the failure has been told through the write's
  // spec.
  if (!saved) co_return;
  // Registered before load is called, so that it belongs to the load started just below. The
  // scroll is put off by one more turn of the event loop, and both steps test the page again
  // because each runs later.
  loads->afterNext([self, done, newId] {
    if (!self) return;
    self->showMessage(done);
    // A new section is added at the end of its course's cards, often below the fold: the list
    // brings it into view once its card is laid out.
    if (!newId->isEmpty())
      QTimer::singleShot(0, self, [self, newId] {
        if (self) self->showSectionCard(*newId);
      });
  });
  load();
}

// Does nothing when the section has no card, for example when the reload failed or no longer
// returned it.
void TeacherSectionsPage::showSectionCard(const QString& sectionId) {
  QWidget* card = cards->cardOf(sectionId);
  auto* list = findChild<QScrollArea*>(QStringLiteral("sectionsList"));
  if (!card || !list || !list->widget()) return;
  // The new card may not have been given its place yet; activating the layout does that now, so
  // the position read next is the real one.
  if (QLayout* layout = list->widget()->layout()) layout->activate();
  // The whole card when it fits, its top (its name) when it does not.
  const QPoint top = card->mapTo(list->widget(), QPoint(0, 0));
  // The foot is brought in first and the top second, so the top wins. In a view 600 high, a card
  // at 1200 that is 300 high stays where the first call put it, at 916. One that is 900 high is
  // scrolled to 1516 and then back to 1184, which shows its name.
  list->ensureVisible(top.x(), top.y() + card->height(), 0, 16);
  list->ensureVisible(top.x(), top.y(), 0, 16);
}

void TeacherSectionsPage::toggleSection(Held<SectionRow> section) {
  tx::detach(runToggleSection(std::move(section)), "toggle section");
}

// Switches the section to the opposite of the state its row shows. Nothing of the page is used
// after the wait, so no guarded pointer is needed here.
QCoro::Task<> TeacherSectionsPage::runToggleSection(Held<SectionRow> section) {
  // A missing flag counts as off, so the section is switched on.
  const bool on = !section.isActive();
  QCoro::Task<> change = keepAlive(repository, repository->setSectionActive(section.id(), section.courseId(), on, nowText()));
  // The control is the menu button of the section's card; it is null when the section has no card.
  WriteSpec spec = writeSpec(controlIn(cards, section.id(), QStringLiteral("sectionMenuButton")),
                             QStringLiteral("تعذر تغيير حالة الشعبة: "));
  co_await runWrite(this, std::move(change), std::move(spec));
}

// Gathers what the writes started from a card have in common: the control they came from, the red
// failure message and the reload. Callers add their own texts to the result.
WriteSpec TeacherSectionsPage::writeSpec(QWidget* control, QString failureLead) {
  return WriteSpec{
      .control = control, .failureLead = {std::move(failureLead), kSectionsRed}, .reload = [this] { load(); }};
}

// All slot lines use the same button name, so the slot's id picks the right one; null when the
// line is not on the page.
QWidget* TeacherSectionsPage::slotControl(const SlotRow& slot) const {
  return controlIn(cards, slot.sectionId(), QStringLiteral("slotMenuButton"), QStringLiteral("slotId"), slot.id());
}

// ---- assignments --------------------------------------------------------------------------------

void TeacherSectionsPage::assignStudents(Held<SectionRow> section) {
  tx::detach(runAssign(std::move(section)), "assign students");
}

// Offers the free enrollments of the section's course, then writes those that were ticked. The
// candidates come from the snapshot, so the backend may still refuse some that were taken since
// the last load.
QCoro::Task<> TeacherSectionsPage::runAssign(Held<SectionRow> section) {
  QPointer<TeacherSectionsPage> self(this);
  const HeldRows<SectionEnrollmentRow> candidates = R::candidatesFor(snapshot, section);
  if (candidates.isEmpty()) {
    showMessage(QStringLiteral("لا توجد تسجيلات فعّالة غير مسندة لشعبة أخرى في هذا المقرر."));
    co_return;
  }
  auto* dialog = new AssignDialog(this, snapshot, section, candidates);
  // The choice is copied out when the dialog is accepted, so the code after the wait reads this
  // list and does not have to rely on the dialog still existing.
  auto chosen = std::make_shared<QStringList>();
  connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] { *chosen = dialog->chosen(); });
  const int result = co_await tx::openDialog(QPointer<QDialog>(dialog));
  // Stops when the page has gone, the dialog was cancelled or nothing was ticked; the page is
  // tested first because all that follows uses it.
  if (!self || result != QDialog::Accepted || chosen->isEmpty()) co_return;
  const QString sectionId = section.id();
  auto written = std::make_shared<int>(0);
  QCoro::Task<> change =
      SectionWrites::writeAssignments(repository, sectionId, *chosen, repository->currentUserId(), written);
  // The lead is left empty because the function below supplies the whole failure text.
  WriteSpec spec = writeSpec(controlIn(cards, sectionId, QStringLiteral("addStudentButton")), {});
  // A lost connection is told apart from a refusal, since the teacher can answer the first by
  // trying again and the second only by looking at the capacity and the enrollments.
  spec.failureText = [](const std::exception& e) {
    return AppErrorMessage::isNetworkError(e)
               ? QStringLiteral("الاتصال بالإنترنت غير متوفر أو انقطع. تحقق من اتصالك ثم حاول مجدداً.")
               : QStringLiteral("تعذر إسناد الطلاب. تحقق من سعة الشعبة ومن أن التسجيلات فعّالة وغير مسندة مسبقاً.");
  };
  changeSaving(1);
  const bool ok = co_await runWrite(this, std::move(change), std::move(spec));
  if (!self) co_return;
  changeSaving(-1);
  // The number comes from the repository's answer and not from the count of ticked lines, so the
  // message tells what was assigned.
  if (ok) showMessage(QStringLiteral("تم إسناد ") + QString::number(*written) + QStringLiteral(" طالب إلى الشعبة."));
}

void TeacherSectionsPage::endAssignment(Held<SectionAssignmentRow> assignment) {
  tx::detach(runEndAssignment(std::move(assignment)), "end assignment");
}

// Asks first, then ends the assignment with the present time; as the question says, the record
// itself is kept.
QCoro::Task<> TeacherSectionsPage::runEndAssignment(Held<SectionAssignmentRow> assignment) {
  QPointer<TeacherSectionsPage> self(this);
  ConfirmSpec question{.name = QStringLiteral("endAssignmentDialog"),
                       .title = QStringLiteral("إلغاء إسناد الطالب"),
                       .text = QStringLiteral("سيتم إنهاء الإسناد الحالي دون حذف سجل الإسناد."),
                       .confirmText = QStringLiteral("إنهاء الإسناد"),
                       .confirmIcon = std::nullopt,
                       .destructive = true,
                       .cancelText = QStringLiteral("تراجع")};
  const bool yes = co_await askConfirm(this, std::move(question));
  if (!self || !yes) co_return;
  const QString id = assignment.id();
  QCoro::Task<> change = keepAlive(repository, repository->endAssignment(id, nowText()));
  // The button is looked up again by the assignment's id, because a reload during the question may
  // have laid the card out anew and deleted the one that was clicked.
  WriteSpec spec = writeSpec(controlIn(cards, assignment.sectionId(),
                                       QStringLiteral("endAssignmentButton"), QStringLiteral("assignmentId"), id),
                             QStringLiteral("تعذر إنهاء الإسناد: "));
  spec.successText = QStringLiteral("تم إنهاء الإسناد مع الاحتفاظ بالسجل.");
  changeSaving(1);
  co_await runWrite(this, std::move(change), std::move(spec));
  // The page may have closed during the write; its counter then went with it and needs no
  // balancing.
  if (self) changeSaving(-1);
}

// ---- slots --------------------------------------------------------------------------------------

void TeacherSectionsPage::openSlotDialog(Held<SectionRow> section, std::optional<Held<SlotRow>> slot) {
  tx::detach(runSlotDialog(std::move(section), std::move(slot)), "slot dialog");
}

// Opens the dialog for a new slot or a given one. Nothing is written here: each accepted press of
// save hands the checked values to saveSlot while the dialog remains open.
QCoro::Task<> TeacherSectionsPage::runSlotDialog(Held<SectionRow> section, std::optional<Held<SlotRow>> slot) {
  auto* dialog = new SlotDialog(this, slot, today());
  QPointer<SlotDialog> keep(dialog);
  connect(dialog, &FormDialog::saveRequested, this, [this, keep, section, slot] {
    if (!keep) return;
    if (const auto form = keep->check()) tx::detach(saveSlot(keep, section, slot, *form), "save slot");
  });
  co_await tx::openDialog(QPointer<QDialog>(dialog));
}

QCoro::Task<> TeacherSectionsPage::saveSlot(QPointer<SlotDialog> dialog, Held<SectionRow> section,
                                            std::optional<Held<SlotRow>> slot, SlotPayload payload) {
  QPointer<TeacherSectionsPage> self(this);
  // The dialog leaves these two values open: the section comes from the card, and the time is that
  // of the save, not of the opening of the dialog.
  payload.sectionId = section.id();
  payload.updatedAt = nowText();
  const std::optional<QString> slotId = slot ? std::optional<QString>(slot->id()) : std::nullopt;
  // Starts as true and is shared with the write, which sets it to false when the change was stored
  // but the notice was refused.
  auto notified = std::make_shared<bool>(true);
  const auto repo = repository;
  // A copy, so the recipients and the notice text come from the data on the page at the time of
  // the save, even if a load replaces the snapshot meanwhile.
  const SectionsSnapshot state = snapshot;
  std::function<QCoro::Task<>()> write = [repo, state, section, slotId, payload, notified] {
    return SectionWrites::writeSlot(repo, state, section, slotId, payload, notified);
  };
  changeSaving(1);
  const bool saved = co_await sectionsSaveInDialog(QPointer<FormDialog>(dialog.data()), std::move(write),
                                                   QStringLiteral("تعذر حفظ الموعد؛ قد يوجد تعارض في جدول المعلم. "));
  if (!self) co_return;
  changeSaving(-1);
  if (!saved) co_return;
  const bool told = *notified;
  // Four texts from two questions: was the slot edited or added, and did the notice go out. The
  // failure tail follows a short sentence that says the change itself was kept.
  const QString text = slot ? (told ? QStringLiteral("تم تحديث الموعد وإشعار الطلاب المسندين.")
                                    : QStringLiteral("تم تحديث الموعد") + kNoticeFailedTail)
                            : (told ? QStringLiteral("تمت إضافة الموعد وإشعار الطلاب المسندين.")
                                    : QStringLiteral("تمت إضافة الموعد") + kNoticeFailedTail);
  // Shown in red when only the notice failed, although the slot was saved, so that the teacher
  // knows the students were not told.
  loads->afterNext([self, text, told] {
    if (self) self->showMessage(text, !told);
  });
  load();
}

void TeacherSectionsPage::toggleSlot(Held<SlotRow> slot) { tx::detach(runToggleSlot(std::move(slot)), "toggle slot"); }

// Switches a slot to the opposite state and tells the students. Success is not announced, as the
// reloaded line shows it; only a refused notice brings a message.
QCoro::Task<> TeacherSectionsPage::runToggleSlot(Held<SlotRow> slot) {
  QPointer<TeacherSectionsPage> self(this);
  // Stays true when the slot's section is not in the snapshot and no notice is tried, so that case
  // gives no warning.
  auto notified = std::make_shared<bool>(true);
  QCoro::Task<> change =
      SectionWrites::writeSlotActive(repository, snapshot, slot, !slot.isActive(), nowText(), notified);
  WriteSpec spec = writeSpec(slotControl(slot), QStringLiteral("تعذر تغيير حالة الموعد: "));
  const bool ok = co_await runWrite(this, std::move(change), std::move(spec));
  if (self && ok && !*notified) showMessage(QStringLiteral("تم تغيير حالة الموعد") + kNoticeFailedTail, true);
}

void TeacherSectionsPage::deleteSlot(Held<SlotRow> slot) { tx::detach(runDeleteSlot(std::move(slot)), "delete slot"); }

// Deletes only after a yes. The slot is held by the coroutine, so its ids remain readable for the
// write and the lookup of its button even when a reload has replaced the card.
QCoro::Task<> TeacherSectionsPage::runDeleteSlot(Held<SlotRow> slot) {
  QPointer<TeacherSectionsPage> self(this);
  ConfirmSpec question{.name = QStringLiteral("deleteSlotDialog"),
                       .title = QStringLiteral("حذف الموعد"),
                       .text = QStringLiteral("هل تريد حذف هذا الموعد نهائيًا؟"),
                       .confirmText = QStringLiteral("حذف"),
                       .confirmIcon = std::nullopt,
                       .destructive = true};
  const bool yes = co_await askConfirm(this, std::move(question));
  if (!self || !yes) co_return;
  auto notified = std::make_shared<bool>(true);
  QCoro::Task<> change = SectionWrites::writeSlotDelete(repository, snapshot, slot, notified);
  WriteSpec spec = writeSpec(slotControl(slot), QStringLiteral("تعذر حذف الموعد: "));
  const bool ok = co_await runWrite(this, std::move(change), std::move(spec));
  // A failed deletion has been reported by the write itself, so neither of the two messages below
  // may follow it.
  if (!self || !ok) co_return;
  if (*notified) showMessage(QStringLiteral("تم حذف الموعد وإشعار الطلاب المسندين."));
  else showMessage(QStringLiteral("تم حذف الموعد") + kNoticeFailedTail, true);
}

// ---- timetable ----------------------------------------------------------------------------------

void TeacherSectionsPage::exportPdf() { tx::detach(runExport(), "timetable pdf"); }

QCoro::Task<> TeacherSectionsPage::runExport() {
  // The week the calendar shows and what the page holds now; the page itself is left as it is.
  WriteSpec spec{.failureLead = {QStringLiteral("تعذرت طباعة الجدول PDF: "), kSectionsRed}};
  // Snapshot and Sunday are copied at the click, so a reload or a step to another week while the
  // document is prepared does not change what is printed. The page goes along only as a guarded
  // pointer.
  std::function<QCoro::Task<>()> change = [page = QPointer<QWidget>(this), state = snapshot,
                                           sunday = calendarTab->weekSunday(), output = &services.documentOutput()] {
    return previewTimetable(page, state, sunday, output);
  };
  // Nothing is stored here; the write runner is used so that a failure while preparing or
  // previewing is shown like the page's other errors. No reload is asked for.
  co_await runWrite(this, std::move(change), std::move(spec));
}
