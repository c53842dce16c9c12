/*
 * Shows a teacher's students with their online state, a total, an online count and a name search.
 * The first load, the refresh button, the retry and the poll timer all go through loadPresence;
 * its outcome is only stored, by applyRows or applyFailure, and render draws the page from that
 * stored state. The two PageLoads differ in what the user sees, since a shown one replaces the
 * list with the loading view and a silent one does not, but isFetching joins them so that they
 * never run together. Typing changes only the query and renders again, without a request.
 */
#include "app/features/attendance/presentation/teacher_student_presence_page.h"
#include "app/core/widgets/surface_style.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/action_rows.h"
#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/search_field.h"
#include "app/features/attendance/data/attendance_rows.h"
#include "app/features/attendance/data/student_presence_repository.h"
#include "platform/async/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
using P = PageKit;

const QString kPresenceFailure = QStringLiteral("تعذر تحميل حالة اتصال الطلاب. تأكد من تنفيذ SQL الخاص بميزة الاتصال.");

// A name made only of spaces counts as missing and gets the placeholder; any other name is
// returned untrimmed. The search in render matches fullName() and not this text, so typing the
// placeholder does not find the unnamed students.
QString presenceName(const StudentPresenceRow& row) {
  const QString name = row.fullName();
  return name.trimmed().isEmpty() ? QStringLiteral("طالب بدون اسم") : name;
}

// The repository is taken by value, so the coroutine's own frame holds a share of it for as long
// as the request runs. A reference parameter could dangle once the call is suspended.
QCoro::Task<HeldRows<StudentPresenceRow>> fetchPresence(std::shared_ptr<StudentPresenceRepository> repository) {
  co_return co_await repository->getStudentPresence();
}

}  // namespace

TeacherStudentPresencePage::TeacherStudentPresencePage(AppServices& services, QWidget* parent)
    : QWidget(parent), repository(services.get<StudentPresenceRepository>()) {
  const PageFrame frame = framePage(this, {.name = QStringLiteral("TeacherStudentPresencePage"),
                                           .title = QStringLiteral("الطلاب المتصلون الآن"),
                                           .centred = false,
                                           .reload = [this] { loadPresence(); },
                                           .refreshTip = QStringLiteral("تحديث القائمة")});
  refresh = frame.refresh;
  QVBoxLayout* host = frame.host;

  body = new PageBody(host);
  const auto [scroll, column, content] = scrollColumn(body->contentParent(), QStringLiteral("presenceScroll"));
  body->setContent(scroll);

  QFrame* summary = P::card(content, QStringLiteral("presenceSummary"));
  auto* summaryRow = new QHBoxLayout(summary);
  summaryRow->setSpacing(12);
  summaryRow->addWidget(P::icon(summary, QStringLiteral("people"), AppIcon::Family, P::blue, 28));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(P::label(summary, QStringLiteral("الطلاب المسجلون في مقرراتك"), QStringLiteral("summaryTitle")));
  totalLabel = P::label(summary, {}, QStringLiteral("totalCount"), 18, true);
  texts->addWidget(totalLabel);
  summaryRow->addLayout(texts, 1);
  onlineLabel = P::label(summary, {}, QStringLiteral("onlineCount"), 0, true, P::green);
  SurfaceStyle::apply(onlineLabel, {.ground = P::tint(P::green, 40), .radius = 12, .padding = 4});
  onlineLabel->setContentsMargins(8, 0, 8, 0);
  summaryRow->addWidget(onlineLabel, 0, Qt::AlignVCenter);
  column->addWidget(summary);

  search = new SearchField(QStringLiteral("presenceSearch"), QStringLiteral("البحث باسم الطالب"), content);
  connect(search, &SearchField::searchChanged, this, [this](const QString& text) {
    query = text;
    render();
  });
  column->addWidget(search);

  QFrame* listCard = P::card(content, QStringLiteral("presenceList"));
  auto* listColumn = new QVBoxLayout(listCard);
  listColumn->setContentsMargins(0, 4, 0, 4);
  // Painted rows: the students of every course of the teacher may be thousands. A row is known by
  // its student, so a poll that reorders the list keeps the current row.
  list = new ActionRowList(
      listCard, QStringLiteral("presenceRows"),
      heldcards::actionModel<StudentPresenceRow>(&rowLook, nullptr,
                                                 [](const StudentPresenceRow& row) { return row.studentId(); }));
  list->growWithRows();
  connect(list->rows(), &SharedRowsModel::rowsShown, this, [this] { showMatches(); });
  listColumn->addWidget(list);
  noMatch = P::label(listCard, QStringLiteral("لا يوجد طلاب مطابقون للبحث."), QStringLiteral("noMatchText"), 0, false,
                     P::grey);
  noMatch->setAlignment(Qt::AlignCenter);
  noMatch->setContentsMargins(0, 16, 0, 16);
  listColumn->addWidget(noMatch);
  column->addWidget(listCard);

  QLabel* note = P::label(
      content, QStringLiteral("تتحدث الحالة تلقائيًا كل 20 ثانية. قد يستغرق ظهور الانقطاع مدة تصل إلى نحو دقيقتين."),
      QStringLiteral("pollNote"), 12, false, P::grey);
  note->setAlignment(Qt::AlignCenter);
  note->setWordWrap(true);
  column->addWidget(note);
  column->addStretch();

  // render touches the refresh button, the body, the labels and the list, so the loads that call
  // it are made after all of them. Both loads must also exist before the first loadPresence,
  // because isFetching dereferences the two pointers.
  const auto redraw = [this] { render(); };
  shownLoad = new PageLoad(this, redraw);
  silentLoad = new PageLoad(this, redraw);

  loadPresence();
  // The page is the timer's parent, so polling ends with the page. Ticks are not saved up: with a
  // 20-second interval, a request that takes 50 seconds swallows the ticks at 20 and 40, and the
  // one at 60 asks again.
  pollTimer = new QTimer(this);
  pollTimer->setObjectName(QStringLiteral("presencePollTimer"));
  pollTimer->setInterval(tx::scaled(std::chrono::seconds(kPollSeconds)));
  connect(pollTimer, &QTimer::timeout, this, [this] { loadPresence(true); });
  pollTimer->start();
}

TeacherStudentPresencePage::~TeacherStudentPresencePage() = default;

// Leaves silent polls out, because this is the state in which render swaps the list for the
// loading view.
bool TeacherStudentPresencePage::isLoading() const { return shownLoad->isBusy(); }
bool TeacherStudentPresencePage::isFetching() const { return shownLoad->isBusy() || silentLoad->isBusy(); }

// The guard looks at both loads, so a refresh asked for during a poll is dropped just like a poll
// during a refresh.
void TeacherStudentPresencePage::loadPresence(bool silent) {
  if (isFetching()) return;
  PageLoad* load = silent ? silentLoad : shownLoad;
  // A silent load keeps the old error until its answer arrives. Clearing it here would make render
  // show the outdated rows as current while the poll that follows a failure is still running.
  if (!silent) error.reset();
  load->start<HeldRows<StudentPresenceRow>>(
      fetchPresence(repository), [this](HeldRows<StudentPresenceRow> answer) { applyRows(std::move(answer)); },
      [this](const std::exception& e) { applyFailure(e); });
}

// Clearing the error lets a successful poll bring the list back after a failed one, with no click
// from the user. rowsChanged leaves the handover to the model to the next render that reaches the
// list.
void TeacherStudentPresencePage::applyRows(HeldRows<StudentPresenceRow> answer) {
  rows = std::move(answer);
  rowsChanged = true;
  error.reset();
}

void TeacherStudentPresencePage::applyFailure(const std::exception& e) {
  // A failing poll takes the list off the screen too: what it showed may no longer hold.
  error = kPresenceFailure + QLatin1Char('\n') + AppErrorMessage::safeMessage(e);
}

// The order of the checks decides what wins: loading, then the error, then the list. The early
// returns leave rowsChanged and matchedQuery untouched, so rows or search text that came in
// meanwhile are caught up by the next render that gets past them.
void TeacherStudentPresencePage::render() {
  refresh->setEnabled(!isFetching());
  if (shownLoad->isBusy()) return body->showLoading();
  if (error) return body->showError({}, *error, [this] { loadPresence(); });

  // Counted over all rows rather than the filtered model: with 40 students and 3 online, a search
  // that leaves one row still shows 40 and 3.
  int online = 0;
  for (const StudentPresenceRow row : rows) online += row.isOnline() ? 1 : 0;
  totalLabel->setText(QString::number(rows.size()) + QStringLiteral(" طالب"));
  onlineLabel->setText(QStringLiteral("متصل: ") + QString::number(online));

  // Trimming and lowering come before the comparison, so going from "Ali" to "ali " gives "ali"
  // both times and starts no new search. matchedQuery starts unset, which differs even from an
  // empty text, so the first full render always sets the model up.
  const QString wanted = query.trimmed().toLower();
  ActionRowModel* model = list->rows();
  if (matchedQuery != wanted) {
    matchedQuery = wanted;
    if (wanted.isEmpty()) heldcards::showAll<StudentPresenceRow>(model);
    else
      heldcards::setMatch<StudentPresenceRow>(
          model, [wanted](const StudentPresenceRow& row) { return row.fullName().toLower().contains(wanted); });
  }
  // Rows are handed over only when a load brought new ones; renders caused by typing or by a load
  // starting leave the model's rows alone.
  if (rowsChanged) {
    rowsChanged = false;
    heldcards::setRows(model, rows);
  }
  showMatches();
  body->showContent();
}

// The search of a large list answers later than the render that started it.
void TeacherStudentPresencePage::showMatches() {
  // An empty model in the middle of a search is not yet a result, so the notice waits until the
  // search has ended. Otherwise it could flash up before the matches arrive.
  const bool none = list->rows()->rowCount() == 0 && !list->rows()->isSearching();
  list->setVisible(!none);
  noMatch->setVisible(none);
}

// Static, so its plain address can be given to the model in the constructor; everything it needs
// must come from the row. The state is told by icon, colour and words together, so it can be read
// without telling green from red.
ActionRowLook TeacherStudentPresencePage::rowLook(const StudentPresenceRow& row) {
  const bool online = row.isOnline();
  ActionRowLook look;
  look.avatar = online ? AppIcon::Wifi : AppIcon::WifiOff;
  look.avatarColor = online ? P::green : P::red;
  look.title = presenceName(row);
  look.subtitle = online ? QStringLiteral("متصل الآن") : QStringLiteral("غير متصل");
  look.subtitleColor = P::grey;
  return look;
}
