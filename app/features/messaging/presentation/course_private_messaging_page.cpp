/*
 * Shows the list of private conversations as a page of cards and, for a teacher with a course, a
 * student picker that starts a new one. Loading fills `rows` or `error`, and `render()` turns
 * these two, with the load's state and `starting`, into what is visible. A tap finds its entry
 * again by key and opens it: a teacher's entry directly, a student's after the repository has
 * answered with the conversation. Both paths end in `showConversation()`, which waits for the
 * pushed page and then loads the list again. Coroutines that wait hold the page in a `QPointer`
 * and check it before touching members.
 */
#include "app/features/messaging/presentation/course_private_messaging_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/column_box.h"
#include "app/core/widgets/elided_label.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/initial_badge.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/write_action.h"
#include "app/features/messaging/data/private_messaging_repository.h"
#include "app/features/messaging/data/private_messaging_rows.h"
#include "app/features/messaging/presentation/private_conversation_page.h"
#include "platform/async/async.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcPrivateMessaging)

namespace {
using P = PageKit;

const QColor kPrimary{0xFF1565C0};
const QString kStartText = QStringLiteral("بدء محادثة جديدة");

// Reads the entries for either mode and reports a refusal beside them. The repository is taken by
// value, so the coroutine's own share keeps it alive while it waits. Student mode never writes the
// flag, so the caller must set it to false beforehand.
QCoro::Task<HeldRows<ConversationEntryRow>> fetchMessagingEntries(std::shared_ptr<PrivateMessagingRepository> repository,
                                                                  bool studentMode, std::optional<QString> courseId,
                                                                  bool* notPermitted) {
  if (studentMode) co_return co_await repository->studentTeachers();
  auto entries = co_await repository->teacherConversations(courseId);
  *notPermitted = !entries.has_value();
  // A refusal becomes an empty list here. The flag alone tells it apart from a teacher who has no
  // conversations yet.
  co_return entries.value_or(HeldRows<ConversationEntryRow>{});
}

}  // namespace

// ---- the picker ---------------------------------------------------------------------------------

StudentPickerDialog::StudentPickerDialog(HeldRows<MessagingStudentRow> students, QWidget* parent)
    : QDialog(parent), students_(std::move(students)) {
  setObjectName(QStringLiteral("studentPickerDialog"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 12);
  layout->setSpacing(12);
  QLabel* title = P::label(this, QStringLiteral("بدء محادثة خاصة"), QStringLiteral("dialogTitle"), 20, true);
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);

  auto* content = new QWidget(this);
  // With a fixed size the dialog keeps its shape while the search hides and shows rows.
  content->setFixedSize(420, 420);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  auto* search = new SearchField(QStringLiteral("studentSearch"), QStringLiteral("ابحث عن اسم الطالب"), content);
  connect(search, &SearchField::searchChanged, this, [this](const QString& text) { filter(text); });
  column->addWidget(search);
  QVBoxLayout* rowsColumn = nullptr;
  QScrollArea* scroll = P::scrollList(content, QStringLiteral("studentPickerScroll"), rowsColumn);
  rowsColumn->setSpacing(0);
  // Builds one row for each student, once. Searching only changes visibility, so index i means the
  // same student in `students_` and `rows_` for the dialog's whole life; `filter()` and the tap
  // handler rely on that.
  for (int i = 0; i < students_.size(); ++i) {
    const QString name = students_.at(i).fullName();
    auto* row = new TapCard(rowsColumn->parentWidget(), QStringLiteral("studentOption"));
    row->setProperty("studentId", students_.at(i).id());
    auto* outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Each row carries its divider at its top edge. `filter()` finds it by its object name and
    // hides it on whichever row is the first visible one.
    QFrame* line = P::divider(row);
    line->setObjectName(QStringLiteral("rowDivider"));
    outer->addWidget(line);
    auto* inner = new QHBoxLayout;
    inner->setContentsMargins(8, 8, 8, 8);
    inner->setSpacing(12);
    auto* badge = new InitialBadge(36, kPrimary, row);
    badge->setName(name, QStringLiteral("ط"));
    inner->addWidget(badge);
    inner->addWidget(P::label(row, name, QStringLiteral("studentName")), 1);
    inner->addWidget(P::icon(row, QStringLiteral("chevron"), AppIcon::Chevron, P::grey, 18));
    outer->addLayout(inner);
    connect(row, &TapCard::tapped, this, [this, i] {
      // The choice is stored before `accept()` ends the dialog, because the opener reads
      // `chosen()` once its wait is over. Cancelling goes through `reject()` and leaves `chosen_`
      // empty.
      chosen_ = students_.held(i);
      accept();
    });
    rowsColumn->addWidget(row);
    rows_ << row;
  }
  // Sits in the same column after the rows, so it takes their place when the search hides them
  // all.
  noMatch_ = P::label(rowsColumn->parentWidget(), QStringLiteral("لا توجد نتائج مطابقة."),
                      QStringLiteral("noMatchText"), 0, false, P::grey);
  noMatch_->setAlignment(Qt::AlignCenter);
  noMatch_->setContentsMargins(0, 24, 0, 24);
  rowsColumn->addWidget(noMatch_);
  rowsColumn->addStretch();
  column->addWidget(scroll, 1);
  layout->addWidget(content);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* cancel = P::button(this, QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // Enter searches; it never presses "إلغاء".
  enterMovesThroughFields(this, {});
  // Brings the dialog to its starting state: an empty query shows every row, hides the top
  // divider, and shows the no-match text only if there are no students at all.
  filter({});
}

// Shows the rows whose name contains the query, ignoring case and outer spaces. `first` stays true
// until a match is found, so it decides both the dividers and the no-match text. With the names
// A1, B1 and A2, the query " a " becomes "a": A1 shows without a divider, B1 is hidden, A2 shows
// with one, and `first` ends false, which hides the text.
void StudentPickerDialog::filter(const QString& query) {
  const QString wanted = query.trimmed().toLower();
  bool first = true;
  for (int i = 0; i < rows_.size(); ++i) {
    const bool match = wanted.isEmpty() || students_.at(i).fullName().toLower().contains(wanted);
    rows_.at(i)->setVisible(match);
    if (!match) continue;
    rows_.at(i)->findChild<QFrame*>(QStringLiteral("rowDivider"))->setVisible(!first);
    first = false;
  }
  noMatch_->setVisible(first);
}

// ---- the page -----------------------------------------------------------------------------------

CoursePrivateMessagingPage::CoursePrivateMessagingPage(AppServices& services, std::optional<QString> id,
                                                       std::optional<QString> title, bool studentMode, QWidget* parent)
    : QWidget(parent),
      services(services),
      repository(services.get<PrivateMessagingRepository>()),
      courseId(std::move(id)),
      courseTitle(std::move(title)),
      studentMode(studentMode) {
  QList<QWidget*> actions;
  // In student mode or without a course the button is never made and `startButton` stays null,
  // which is why `render()` tests it. `emptyStart` below follows the same condition.
  if (!studentMode && hasCourse()) {
    startButton = new IconButton({}, AppIcon::PersonAdd, QStringLiteral("startConversationButton"), this, false);
    startButton->setToolTip(kStartText);
    startButton->setProperty("variant", "text");
    startButton->setFixedSize(40, 40);
    connect(startButton, &QPushButton::clicked, this, [this] { startNewConversation(); });
    actions << startButton;
  }
  const PageFrame frame = framePage(
      this, {.name = QStringLiteral("CoursePrivateMessagingPage"),
             .title = courseTitle ? QStringLiteral("مراسلات ") + *courseTitle : QStringLiteral("المراسلة الخاصة"),
             .actions = actions,
             .reload = [this] { loadConversations(); }});
  refresh = frame.refresh;
  QVBoxLayout* host = frame.host;

  body = new PageBody(host);
  host->setStretchFactor(body, 1);
  const auto [scroll, column, content] = scrollColumn(body->contentParent(), QStringLiteral("conversationsScroll"));
  body->setContent(scroll);
  // The column makes cards with `makeCard()`, writes entries into them with `fillCard()`, and
  // tells entries apart by `keyOf()`. Two entries with the same key would count as one and the
  // same.
  list = (new KeyedItemColumn<Held<ConversationEntryRow>>(
              [this](QWidget* parent) { return makeCard(parent); },
              [this](QWidget* card, const Held<ConversationEntryRow>& entry) { fillCard(card, entry); },
              [](const Held<ConversationEntryRow>& entry) { return keyOf(entry); }, content))
             ->filledInPlace();
  list->setObjectName(QStringLiteral("conversationList"));
  column->addWidget(list);

  // The empty view lives in the content: in teacher mode with a course it carries the start button.
  QVBoxLayout* emptyColumn = nullptr;
  emptyView = columnBox(content, QStringLiteral("conversationsEmpty"), emptyColumn, 16, {24, 80, 24, 24});
  emptyColumn->addWidget(P::icon(emptyView, QStringLiteral("chat"), AppIcon::Chat, P::grey, 72), 0, Qt::AlignHCenter);
  QLabel* emptyText = P::label(emptyView,
                               studentMode ? QStringLiteral("لا يوجد معلم متاح للمراسلة الخاصة حالياً")
                                           : QStringLiteral("لا توجد محادثات خاصة حتى الآن"),
                               QStringLiteral("emptyText"), 16, false, P::grey);
  emptyText->setAlignment(Qt::AlignCenter);
  emptyText->setWordWrap(true);
  emptyColumn->addWidget(emptyText);
  if (!studentMode && hasCourse()) {
    emptyStart = P::iconButton(emptyView, kStartText, AppIcon::PersonAdd, QStringLiteral("emptyStartButton"), true);
    connect(emptyStart, &QPushButton::clicked, this, [this] { startNewConversation(); });
    emptyColumn->addWidget(emptyStart, 0, Qt::AlignHCenter);
  }
  column->addWidget(emptyView);
  column->addStretch();

  // Made after the widgets, because its callback runs `render()`, which uses `refresh`, `body`,
  // `list` and `emptyView` without null checks. It must also exist before the first
  // `loadConversations()`, which dereferences it.
  load = new PageLoad(this, [this] { render(); });
  P::addPullToRefresh(this, [this] { loadConversations(); });
  loadConversations();
}

CoursePrivateMessagingPage::~CoursePrivateMessagingPage() = default;

bool CoursePrivateMessagingPage::isLoading() const { return load->isBusy(); }

// Identifies an entry for the list and for taps. An entry without a conversation id is named by
// its pair instead: course "c1" with teacher "t9" gives "c1/t9", so several such entries stay
// distinct.
QString CoursePrivateMessagingPage::keyOf(const ConversationEntryRow& entry) {
  const QString id = entry.id();
  if (!id.isEmpty()) return id;
  return entry.courseId() + QLatin1Char('/') + entry.teacherId();
}

QString CoursePrivateMessagingPage::dateText(const std::optional<QDateTime>& instant, const QDate& today) {
  if (!instant) return {};
  // The day is compared in local time, so the conversion comes first. In a zone three hours ahead
  // of UTC, 22:30 UTC on 4 March is 01:30 on 5 March, and with `today` at 5 March the result is
  // "01:30".
  const QDateTime local = instant->toLocalTime();
  if (local.date() == today) return local.toString(QStringLiteral("HH:mm"));
  // Day and month are padded to two digits, the year is left as it is: 4 March 2024 gives
  // "04/03/2024".
  return QStringLiteral("%1/%2/%3")
      .arg(local.date().day(), 2, 10, QLatin1Char('0'))
      .arg(local.date().month(), 2, 10, QLatin1Char('0'))
      .arg(local.date().year());
}

// Starts a fresh read of the list; the constructor, the refresh action, a retry and a closed
// conversation all come here. Without a signed-in user nothing is requested: a running load is
// cancelled and the message is rendered directly, as no new load will do it.
void CoursePrivateMessagingPage::loadConversations() {
  if (repository->currentUserId().isEmpty()) {
    load->cancel();
    error = PrivateMessagingRepository::signInFirst;
    render();
    return;
  }
  // Cleared here because the success callback sets `error` only on a refusal and never resets it;
  // otherwise an old error would outlast a good load.
  error.reset();
  // A second result beside the rows. The coroutine writes it through the raw pointer before
  // returning, and the success callback, which shares its ownership, reads it afterwards.
  auto notPermitted = std::make_shared<bool>(false);
  // `hasCourse()` trims before testing, so an id of blanks only is passed on as no course. Any
  // other id goes on unchanged.
  const std::optional<QString> course = hasCourse() ? courseId : std::nullopt;
  load->start<HeldRows<ConversationEntryRow>>(
      fetchMessagingEntries(repository, studentMode, course, notPermitted.get()),
      [this, notPermitted](HeldRows<ConversationEntryRow> answer) {
        rows = std::move(answer);
        if (*notPermitted) error = PrivateMessagingRepository::notPermitted;
      },
      [this](const std::exception& e) {
        const QString safe = AppErrorMessage::safeMessage(e);
        // The two modes fail differently. A student's list is emptied and the message includes the
        // reason; a teacher's earlier rows stay in `rows`, the message is a fixed text, and the
        // reason goes only to the log.
        if (studentMode) {
          rows = {};
          error = studentLoadFailedLead + safe;
          qCDebug(lcPrivateMessaging).noquote() << "Load available private messaging teachers error: " + safe;
        } else {
          error = teacherLoadFailedText;
          qCDebug(lcPrivateMessaging).noquote() << "Private messaging load error: " + safe;
        }
      });
}

// Brings the widgets in line with the page's state. The buttons come before the early return, so
// they stay correct while the body shows a load or an error.
void CoursePrivateMessagingPage::render() {
  refresh->setEnabled(!load->isBusy());
  if (startButton) startButton->setBusy(starting, {});
  if (emptyStart) emptyStart->setEnabled(!starting);
  if (showLoadOrError(body, *load, error, {}, [this] { loadConversations(); })) return;
  QList<Held<ConversationEntryRow>> shown;
  shown.reserve(rows.size());
  for (qsizetype i = 0; i < rows.size(); ++i) shown << rows.held(i);
  list->setItems(std::move(shown));
  // The list and the empty view share one column, and exactly one of them is visible at a time.
  list->setVisible(!rows.isEmpty());
  emptyView->setVisible(rows.isEmpty());
  body->showContent();
}

// Builds a card without any entry data. The object names given here are what `fillCard()` searches
// for, so a name must be changed in both places.
QWidget* CoursePrivateMessagingPage::makeCard(QWidget* parent) {
  auto* card = new TapCard(parent, QStringLiteral("conversationCard"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(12);
  row->addWidget(new InitialBadge(44, kPrimary, card), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  // A long name, course or last message is cut with an ellipsis inside the card: a one-line
  // label as wide as its text would widen the card past the list and scroll it sideways.
  QLabel* name = P::setUpLabel(new ElidedLabel({}, card), QStringLiteral("entryName"), 16, true);
  texts->addWidget(name);
  QLabel* course = P::setUpLabel(new ElidedLabel({}, card), QStringLiteral("entryCourse"), 13, false, kPrimary);
  texts->addWidget(course);
  QLabel* last = P::setUpLabel(new ElidedLabel({}, card), QStringLiteral("entryLastMessage"), 13, false, P::grey);
  texts->addWidget(last);
  row->addLayout(texts, 1);
  // One width for every card's trailing end, so that the chevrons stand in one column.
  auto* trailing = new QVBoxLayout;
  trailing->setSpacing(4);
  QLabel* chevron = P::icon(card, QStringLiteral("chevron"), AppIcon::Chevron, P::grey, 20);
  QLabel* date = P::label(card, {}, QStringLiteral("entryDate"), 11, false, P::grey);
  for (QLabel* end : {chevron, date}) {
    end->setFixedWidth(72);
    end->setAlignment(Qt::AlignCenter);
    trailing->addWidget(end);
  }
  row->addLayout(trailing);
  // One-line texts: a wrapping label in a row asks for its height at any width, and a date or a
  // name broken over lines would make the card tall.
  for (QLabel* oneLine : {name, course, last, date}) oneLine->setWordWrap(false);
  // The key is read from the card at the moment of the tap, not captured here, since no entry is
  // known yet and a card may later be filled again.
  connect(card, &TapCard::tapped, this, [this, card] { tapped(card->property("entryKey").toString()); });
  return card;
}

// Writes one entry into a card, possibly over an earlier one, so every part that depends on the
// entry must be set on each call, including the date's visibility. The lookups are used unchecked
// and expect a card from `makeCard()`.
void CoursePrivateMessagingPage::fillCard(QWidget* card, const ConversationEntryRow& row) {
  card->setProperty("entryKey", keyOf(row));
  const QString name = row.studentName();
  card->findChild<InitialBadge*>()->setName(name, QStringLiteral("ط"));
  card->findChild<QLabel*>(QStringLiteral("entryName"))->setText(name);
  card->findChild<QLabel*>(QStringLiteral("entryCourse"))->setText(row.courseTitle());
  card->findChild<QLabel*>(QStringLiteral("entryLastMessage"))->setText(row.lastMessageText());
  // Taken from the app's clock at each fill, so a card filled after midnight no longer shows
  // yesterday's message as a bare time.
  const QDate today = services.clock().nowUtc().toLocalTime().date();
  QLabel* date = card->findChild<QLabel*>(QStringLiteral("entryDate"));
  date->setText(dateText(row.lastMessageAt(), today));
  date->setVisible(!date->text().isEmpty());
}

// Looks the key up in the current `rows`; if a reload has removed the entry, the tap does nothing.
// The entry is passed by value to the detached coroutine, which therefore does not depend on
// `rows` staying as it is.
void CoursePrivateMessagingPage::tapped(const QString& key) {
  for (qsizetype i = 0; i < rows.size(); ++i)
    if (keyOf(rows.at(i)) == key) return tx::detach(openConversation(rows.held(i)), "open private conversation");
}

// ---- opening and starting -----------------------------------------------------------------------

QCoro::Task<> CoursePrivateMessagingPage::showConversation(QString id, QString name, QString title) {
  // The page can be destroyed while the conversation is open above it, so the reload after the
  // wait happens only if it still exists.
  QPointer<CoursePrivateMessagingPage> self(this);
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  co_await navigator->push(new PrivateConversationPage(services, id, name, title, navigator));
  if (self) loadConversations();
}

// A teacher's entry is opened with the id it carries. A student's entry may stand for a pair
// without a conversation, so the repository has to supply one first.
QCoro::Task<> CoursePrivateMessagingPage::openConversation(Held<ConversationEntryRow> entry) {
  if (!studentMode) {
    co_await showConversation(entry.id(), entry.studentNameOr(QStringLiteral("طالب")),
                              entry.courseTitleOr(QStringLiteral("مقرر")));
    co_return;
  }
  co_await openStudentConversation(std::move(entry));
}

QCoro::Task<> CoursePrivateMessagingPage::openStudentConversation(Held<ConversationEntryRow> entry) {
  WriteSpec spec;
  spec.failureLead = openFailedLead;
  spec.failureText = [](const std::exception& e) {
    const QString failure = AppErrorMessage::safeMessage(e);
    qCDebug(lcPrivateMessaging).noquote() << "Open student private conversation error: " + failure;
    return failure;
  };
  // Carries the answer from the write to the follow-up step: `change` fills it and `reload` reads
  // the id from it. `reload` dereferences it unchecked, so it may run only after `change` has
  // stored a result.
  auto conversation = std::make_shared<std::optional<Held<ConversationEntryRow>>>();
  // The id comes from the repository's answer, the heading texts from the tapped entry. The
  // conversation is opened detached, so the write does not stay running until it closes.
  spec.reload = [this, conversation, entry] {
    tx::detach(showConversation((*conversation)->id(), entry.studentNameOr(QStringLiteral("معلم")),
                                entry.courseTitleOr(QStringLiteral("مقرر"))),
               "open private conversation");
  };
  std::function<QCoro::Task<>()> change = [messages = repository, conversation, course = entry.courseId(),
                                           teacher = entry.teacherId()] {
    return keepResult(conversation, keepAlive(messages, messages->openStudentConversation(course, teacher)));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// Both start buttons lead here. `starting` turns away a second click while a flow runs, and the
// course check is what lets `pickAndOpen()` dereference `courseId`.
void CoursePrivateMessagingPage::startNewConversation() {
  if (studentMode || !hasCourse() || starting) return;
  tx::detach(startFlow(), "start private conversation");
}

// Runs the whole flow as one write, so a failure in reading the students or in opening the
// conversation reaches the same snack bar. No reload is given, because `showConversation()`
// already loads the list when the conversation closes.
QCoro::Task<> CoursePrivateMessagingPage::startFlow() {
  WriteSpec spec;
  // On until the conversation opened by the flow has closed and the list has reloaded.
  spec.running = [this](bool running) {
    starting = running;
    render();
  };
  spec.failureText = toldBy({}, [this](const QString& failure) {
    tx::SnackBar::show(this, failure);
    qCDebug(lcPrivateMessaging).noquote() << "Start private conversation error: " + failure;
  });
  std::function<QCoro::Task<>()> change = [this] { return pickAndOpen(); };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// Reads the students, asks for a choice and opens the conversation. The repository, course and
// title are copied first, so the later repository call needs nothing from the page. Having no
// students or making no choice ends the flow normally, not as a failure.
QCoro::Task<> CoursePrivateMessagingPage::pickAndOpen() {
  QPointer<CoursePrivateMessagingPage> self(this);
  const std::shared_ptr<PrivateMessagingRepository> messages = repository;
  const QString course = *courseId;
  const QString title = courseTitle.value_or(QString());
  const HeldRows<MessagingStudentRow> students = co_await messages->courseStudents(course);
  if (!self) co_return;
  if (students.isEmpty()) {
    tx::SnackBar::show(this, noActiveStudentsText);
    co_return;
  }
  // The dialog belongs to the window and can be destroyed during the wait, independently of the
  // page. The pointer then becomes null, which counts as no choice.
  QPointer<StudentPickerDialog> picker = new StudentPickerDialog(students, window());
  co_await tx::openDialog(picker.data());
  const std::optional<Held<MessagingStudentRow>> choice = picker ? picker->chosen() : std::nullopt;
  if (!self || !choice) co_return;
  const Held<ConversationEntryRow> conversation =
      co_await messages->openTeacherConversation(course, title, choice->id(), choice->fullName());
  // Student mode was turned away at the start, so this takes the teacher's direct path. Waiting
  // for it keeps the flow, and with it `starting`, going until the conversation closes.
  if (self) co_await openConversation(conversation);
}
