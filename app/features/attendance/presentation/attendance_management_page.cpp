/*
 * Runs the page where a teacher picks a course and a session, marks students, and offers a QR code
 * or a confirmation request. Reading goes down a chain of three loads, courses, then sessions,
 * then the session's students and marks; each stores its rows in the page's members, and render()
 * sets the widgets from them. An action checks the state, asks in a dialog if needed, and goes
 * through runWrite; most then read the affected lists again before telling the outcome. While it
 * runs, processing disables the controls. Code that resumes after a co_await must check its guard
 * before touching the page.
 */
#include "app/features/attendance/presentation/attendance_management_page.h"
#include "platform/ui/plain_text.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/surface_style.h"
#include "app/core/widgets/write_action.h"
#include "app/features/attendance/data/attendance_repository.h"
#include "app/features/attendance/data/attendance_rows.h"
#include "app/features/attendance/presentation/attendance_dialogs.h"
#include "app/core/data/teacher_courses_repository.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
using P = PageKit;
using namespace attendancedialogs;

// One mark a teacher can give. The value is what the backend stores and what the chip names are
// built from; the label is UTF-8 text for the reader, so it has to be read with fromUtf8.
struct AttendanceStatus {
  const char* value;
  const char* label;
  AppIcon icon;
};
// The order the screen offers them in.
const AttendanceStatus kStatuses[] = {
    {"present", "حاضر", AppIcon::CheckCircle},
    {"absent", "غائب", AppIcon::Close},
    {"late", "متأخر", AppIcon::Clock},
    {"excused", "غائب بعذر", AppIcon::Calendar},
    {"late_excused", "متأخر بعذر", AppIcon::Hourglass},
};

// Not a network failure: a code that does not come in time says nothing about the connection.
const QString kQrTooLate = QStringLiteral("لم يصل رمز الحضور في الوقت المحدد.");
// Thrown by fetchQrCode when the reply came but lacks a token or a readable expiry, as opposed to
// a reply that did not come in time.
const QString kQrIncomplete = QStringLiteral("رد رمز الحضور غير مكتمل.");

// What one load of the courses brings: the list and the number of marks still waiting in the local
// queue, so that both change on screen together.
struct CoursesAnswer {
  HeldRows<AttendanceCourseRow> courses;
  int pending = 0;
};
// Students and marks travel as one answer because a card is drawn from both: a new list with old
// marks would show wrong chips.
struct DetailsAnswer {
  HeldRows<AttendanceStudentRow> students;
  HeldRows<AttendanceMarkRow> marks;
};

// The repositories are passed as shared pointers by value, so they stay alive while the coroutine
// is suspended even if the page has gone. The count is asked for only after the courses have
// arrived; if either call throws, the whole load fails.
QCoro::Task<CoursesAnswer> fetchAttendanceCourses(std::shared_ptr<TeacherCoursesRepository> teachers,
                                                  std::shared_ptr<AttendanceRepository> attendance) {
  CoursesAnswer answer;
  answer.courses = co_await AttendanceRepository::getMyCourses(teachers);
  answer.pending = co_await attendance->getPendingAttendanceCount();
  co_return answer;
}

QCoro::Task<HeldRows<AttendanceSessionRow>> fetchAttendanceSessions(std::shared_ptr<AttendanceRepository> repository, QString courseId) {
  co_return co_await repository->getCourseSessions(courseId);
}

QCoro::Task<DetailsAnswer> fetchSessionDetails(std::shared_ptr<AttendanceRepository> repository, QString courseId,
                                               QString sessionId) {
  // A QCoro task starts running when it is called, so both requests are under way before the first
  // wait, and the load takes about as long as the slower of the two instead of their sum.
  QCoro::Task<HeldRows<AttendanceStudentRow>> students = repository->getCourseStudents(courseId);
  QCoro::Task<HeldRows<AttendanceMarkRow>> marks = repository->getSessionAttendance(sessionId);
  auto both = co_await tx::whenAll(std::move(students), std::move(marks));
  DetailsAnswer answer;
  // The results stand in the order the tasks were passed to whenAll, so swapping the arguments
  // above means swapping these indexes too.
  answer.students = std::move(std::get<0>(both));
  answer.marks = std::move(std::get<1>(both));
  co_return answer;
}

// Asks for a code and gives up after kQrLimitSeconds. A timeout is caught here and turned into a
// failure with its own words; other exceptions pass through unchanged to the action that awaits
// this.
QCoro::Task<Held<AttendanceRequestReply>> qrWithinLimit(std::shared_ptr<AttendanceRepository> repository,
                                                        QString sessionId, int minutes) {
  const std::chrono::milliseconds limit = std::chrono::seconds(AttendanceManagementPage::kQrLimitSeconds);
  QCoro::Task<Held<AttendanceRequestReply>> request = repository->createAttendanceQr(sessionId, minutes);
  std::optional<Held<AttendanceRequestReply>> reply;
  try {
    reply = co_await tx::withTimeout(std::move(request), limit);
  } catch (const tx::TimeoutException&) {
  }
  // An empty reply can only mean the timeout above, since any other failure has already left the
  // function.
  if (!reply) throw tx::OperationFailure(kQrTooLate);
  co_return *reply;
}

// Works like qrWithinLimit but lets the timeout exception through as it is, so the teacher is told
// of it in the general words for a timeout.
QCoro::Task<Held<AttendanceRequestReply>> confirmationWithinLimit(std::shared_ptr<AttendanceRepository> repository,
                                                                  QString sessionId, int minutes) {
  const std::chrono::milliseconds limit = std::chrono::seconds(AttendanceManagementPage::kConfirmationLimitSeconds);
  QCoro::Task<Held<AttendanceRequestReply>> request = repository->createAttendanceConfirmation(sessionId, minutes);
  co_return co_await tx::withTimeout(std::move(request), limit);
}

// Carries the code out of the write: fetchQrCode fills it through a shared pointer and
// showAttendanceQr reads it after runWrite has reported success.
struct AttendanceQrCode {
  QString token;
  QString expiry;
};

// The code and its expiry as the backend made them; a reply missing either is no code.
QCoro::Task<> fetchQrCode(std::shared_ptr<AttendanceRepository> repository, QString sessionId, int minutes,
                          std::shared_ptr<AttendanceQrCode> into) {
  const Held<AttendanceRequestReply> reply = co_await qrWithinLimit(repository, sessionId, minutes);
  // The token may already be stored when the check below throws, so the holder must not be read
  // after a failed write.
  into->token = reply.token();
  const std::optional<QString> expires = AttendanceManagementPage::localMomentText(reply.expiresAt());
  if (into->token.isEmpty() || !expires) throw tx::OperationFailure(kQrIncomplete);
  into->expiry = *expires;
}

// The title comes first, then the name, then a fixed text, so a course with neither still has an
// entry the teacher can pick.
QString courseName(const AttendanceCourseRow& course) {
  for (const QString& text : {course.title(), course.name()}) {
    if (!text.isEmpty()) return text;
  }
  return QStringLiteral("مقرر دون عنوان");
}

QString sessionEntry(const AttendanceSessionRow& session) {
  const QString title = session.title();
  const QString status = session.status();
  const bool open = status.isEmpty() || status == QLatin1String("open");
  return (title.isEmpty() ? QStringLiteral("جلسة حضور") : title) + QStringLiteral(" — ") +
         (open ? QStringLiteral("مفتوحة") : QStringLiteral("مغلقة/ملغاة"));
}

// A status outside the table gets the neutral information icon; statusLabel, in the same case,
// shows the raw status.
AppIcon statusIcon(const QString& status) {
  for (const AttendanceStatus& s : kStatuses)
    if (status == QLatin1String(s.value)) return s.icon;
  return AppIcon::Info;
}

// A choice of the rows that have an id in a chooser, each shown as `textOf` gives it; remade only
// when the entries changed so that an open chooser and its focus survive a render that changed
// nothing in it.
template <class Row>
void syncChooser(QComboBox* box, const HeldRows<Row>& rows, QString (*textOf)(const Row&),
                 const std::optional<QString>& current) {
  // Rows without an id are left out because the id is what the chooser gives back when the teacher
  // picks an entry.
  QList<QPair<QString, QString>> entries;
  for (const Row row : rows) {
    const QString id = row.id();
    if (!id.isEmpty()) entries.append({id, textOf(row)});
  }
  QStringList signature;
  // The separator keeps different pairs from looking alike: without it, id "a" with text "bc" and
  // id "ab" with text "c" would both read "abc".
  for (const auto& [id, text] : entries) signature << id + QLatin1Char('\x1f') + text;
  // Holds back the box's signals until the function returns, so that refilling it and setting its
  // index are not taken for a change of choice.
  const QSignalBlocker block(box);
  if (box->property("entries").toStringList() != signature) {
    box->clear();
    for (const auto& [id, text] : entries) box->addItem(text, id);
    // The signature is kept on the box itself, so each chooser remembers its own entries and the
    // page needs no extra member for it.
    box->setProperty("entries", signature);
  }
  // findData gives -1 for an id that is not in the list, the same as having no choice: the box
  // then shows its placeholder.
  box->setCurrentIndex(current ? box->findData(*current) : -1);
}

QToolButton* smallRefresh(QWidget* parent, const QString& name, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(tx::plainToolTip(tip));
  button->setIcon(appIcon(AppIcon::Refresh, parent->palette().color(QPalette::WindowText)));
  return button;
}

// The width follows the minimum of 20 characters and not the longest entry, so a long course title
// cannot stretch the page.
QComboBox* chooser(QWidget* parent, const QString& name, const QString& placeholder) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setPlaceholderText(placeholder);
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(20);
  return box;
}

}  // namespace

AttendanceManagementPage::AttendanceManagementPage(AppServices& services, QWidget* parent)
    : QWidget(parent),
      services(services),
      attendanceRepository(services.get<AttendanceRepository>()),
      teacherRepository(services.get<TeacherCoursesRepository>()) {
  const PageFrame frame = framePage(this, {.name = QStringLiteral("AttendanceManagementPage"),
                                           .title = QStringLiteral("إدارة الحضور والغياب"),
                                           .centred = false,
                                           .reload = [this] { loadCourses(); },
                                           .refreshTip = QStringLiteral("تحديث المقررات")});
  // Kept as a member because render() switches it off during a course load and while an action
  // runs.
  refreshCourses = frame.refresh;
  QVBoxLayout* host = frame.host;

  body = new PageBody(host);
  const auto [scroll, column, content] = scrollColumn(body->contentParent(), QStringLiteral("attendanceScroll"));
  body->setContent(scroll);

  // 1. The course and the new session.
  QFrame* courseCard = P::card(content, QStringLiteral("courseCard"));
  auto* courseColumn = new QVBoxLayout(courseCard);
  courseColumn->setSpacing(10);
  courseColumn->addWidget(
      P::label(courseCard, QStringLiteral("المقرر الدراسي"), QStringLiteral("courseHeading"), 17, true));
  courseColumn->addWidget(
      P::label(courseCard, QStringLiteral("اختر المقرر"), QStringLiteral("courseSelectorLabel"), 12, false, P::grey));
  courseSelector = chooser(courseCard, QStringLiteral("courseSelector"), QStringLiteral("اختر المقرر"));
  // activated comes only from the user, not from the setCurrentIndex calls in render. It also
  // comes when the current entry is picked again, which then reads the course's sessions anew and
  // drops the chosen session.
  connect(courseSelector, &QComboBox::activated, this,
          [this](int index) { chooseCourse(courseSelector->itemData(index).toString()); });
  courseColumn->addWidget(courseSelector);
  createButton = new IconButton(QStringLiteral("إنشاء جلسة حضور"), AppIcon::Add, QStringLiteral("createSessionButton"),
                                courseCard);
  // A click handler cannot wait, so the coroutine is detached; the text names it for whoever has
  // to trace it. The other action buttons do the same.
  connect(createButton, &QPushButton::clicked, this,
          [this] { tx::detach(createSession(), "create attendance session"); });
  courseColumn->addWidget(createButton);
  column->addWidget(courseCard);

  // 2. Marks waiting in the local queue.
  pendingCard = new QFrame(content);
  pendingCard->setObjectName(QStringLiteral("pendingCard"));
  SurfaceStyle::apply(pendingCard, {.ground = P::tint(P::orange, 30), .radius = 12, .border = P::tint(P::orange, 110)});
  auto* pendingRow = new QHBoxLayout(pendingCard);
  pendingRow->setContentsMargins(16, 12, 12, 12);
  pendingRow->setSpacing(12);
  pendingRow->addWidget(P::icon(pendingCard, QStringLiteral("cloudUpload"), AppIcon::Cloud, P::orange, 28));
  auto* pendingTexts = new QVBoxLayout;
  pendingText = P::label(pendingCard, {}, QStringLiteral("pendingText"), 0, true);
  pendingTexts->addWidget(pendingText);
  pendingTexts->addWidget(P::label(pendingCard, QStringLiteral("تأكد من توفر الإنترنت ثم أعد المحاولة."),
                                   QStringLiteral("pendingHint"), 12, false, P::grey));
  pendingRow->addLayout(pendingTexts, 1);
  syncButton = new QToolButton(pendingCard);
  syncButton->setObjectName(QStringLiteral("syncButton"));
  syncButton->setToolTip(QStringLiteral("مزامنة الآن"));
  syncButton->setIcon(appIcon(AppIcon::Refresh, P::orange));
  connect(syncButton, &QToolButton::clicked, this, [this] { tx::detach(syncPending(), "attendance sync"); });
  pendingRow->addWidget(syncButton);
  column->addWidget(pendingCard);

  // 3. The sessions of the chosen course.
  sessionsSection = new QWidget(content);
  sessionsSection->setObjectName(QStringLiteral("sessionsSection"));
  auto* sessionsColumn = new QVBoxLayout(sessionsSection);
  sessionsColumn->setContentsMargins(0, 0, 0, 0);
  auto* sessionsHeader = new QHBoxLayout;
  sessionsHeader->addWidget(
      P::label(sessionsSection, QStringLiteral("جلسات الحضور"), QStringLiteral("sessionsHeading"), 17, true), 1);
  refreshSessions =
      smallRefresh(sessionsSection, QStringLiteral("refreshSessionsButton"), QStringLiteral("تحديث الجلسات"));
  connect(refreshSessions, &QToolButton::clicked, this, [this] {
    // The id is looked up at the time of the click, so the button always reads the course chosen
    // then and does nothing when there is none.
    if (selectedCourseId) loadSessions(*selectedCourseId);
  });
  sessionsHeader->addWidget(refreshSessions);
  sessionsColumn->addLayout(sessionsHeader);
  noSessions = P::label(sessionsSection, QStringLiteral("لا توجد جلسات لهذا المقرر. أنشئ جلسة جديدة."),
                        QStringLiteral("noSessionsText"), 0, false, P::grey);
  sessionsColumn->addWidget(noSessions);
  sessionChooser = new QWidget(sessionsSection);
  auto* chooserColumn = new QVBoxLayout(sessionChooser);
  chooserColumn->setContentsMargins(0, 0, 0, 0);
  chooserColumn->addWidget(P::label(sessionChooser, QStringLiteral("اختر جلسة الحضور"),
                                    QStringLiteral("sessionSelectorLabel"), 12, false, P::grey));
  sessionSelector = chooser(sessionChooser, QStringLiteral("sessionSelector"), QStringLiteral("اختر جلسة الحضور"));
  connect(sessionSelector, &QComboBox::activated, this,
          [this](int index) { chooseSession(sessionSelector->itemData(index).toString()); });
  chooserColumn->addWidget(sessionSelector);
  sessionsColumn->addWidget(sessionChooser);
  column->addWidget(sessionsSection);

  // 4. and 5. The list loading, and the ways students register themselves.
  detailsSpinner = new BusyIndicator(32, 3, content);
  detailsSpinner->setObjectName(QStringLiteral("detailsSpinner"));
  column->addWidget(detailsSpinner, 0, Qt::AlignHCenter);
  qrButton =
      new IconButton(QStringLiteral("عرض رمز QR لتسجيل الحضور"), AppIcon::Qr, QStringLiteral("showQrButton"), content);
  connect(qrButton, &QPushButton::clicked, this, [this] { tx::detach(showAttendanceQr(), "attendance QR"); });
  column->addWidget(qrButton);
  confirmationButton = new IconButton(QStringLiteral("إرسال طلب تأكيد الحضور للطلاب"), AppIcon::Send,
                                      QStringLiteral("sendConfirmationButton"), content, false);
  connect(confirmationButton, &QPushButton::clicked, this,
          [this] { tx::detach(sendAttendanceConfirmation(), "attendance confirmation"); });
  column->addWidget(confirmationButton);

  // 6. The students of the chosen session.
  studentsSection = new QWidget(content);
  studentsSection->setObjectName(QStringLiteral("studentsSection"));
  auto* studentsColumn = new QVBoxLayout(studentsSection);
  studentsColumn->setContentsMargins(0, 0, 0, 0);
  studentsColumn->setSpacing(10);
  auto* studentsHeader = new QHBoxLayout;
  studentsHeader->addWidget(
      P::label(studentsSection, QStringLiteral("قائمة الطلاب"), QStringLiteral("studentsHeading"), 17, true));
  studentCount = P::label(studentsSection, {}, QStringLiteral("studentCount"), 0, false, P::grey);
  studentsHeader->addWidget(studentCount, 1);
  refreshList = smallRefresh(studentsSection, QStringLiteral("refreshListButton"), QStringLiteral("تحديث سجل الحضور"));
  connect(refreshList, &QToolButton::clicked, this, [this] {
    if (selectedSessionId) loadSessionDetails(*selectedSessionId);
  });
  studentsHeader->addWidget(refreshList);
  studentsColumn->addLayout(studentsHeader);
  // Painted cards: a course of thousands of students costs its rows, not a widget tree each.
  InfoCardModel* studentModel = heldcards::model<AttendanceStudentRow>(
      [this](const AttendanceStudentRow& student) { return studentLook(student); });
  // A row without an id shows nothing.
  heldcards::setMatch<AttendanceStudentRow>(studentModel,
                                            [](const AttendanceStudentRow& student) { return !student.id().isEmpty(); });
  studentCards = new InfoCardList(studentsSection, QStringLiteral("studentCards"), studentModel);
  // The page already scrolls as a whole, so the card list takes the height of its rows instead of
  // scrolling inside it.
  studentCards->growWithRows();
  connect(studentCards, &InfoCardList::buttonActivated, this, [this](int row, const QString& name) {
    // Tapping the chip of the current mark marks it again, as any other chip does.
    const QString studentId = heldcards::rowAt<AttendanceStudentRow>(studentCards->cards(), row).id();
    // The chip names are made in studentLook as "status_" plus the value, so cutting 7 characters
    // from "status_late_excused" leaves "late_excused". Changing the prefix in one place breaks
    // the other.
    tx::detach(changeAttendance(studentId, name.mid(int(qstrlen("status_")))), "attendance mark");
  });
  studentsColumn->addWidget(studentCards);
  noStudents = P::label(studentsSection, QStringLiteral("لا يوجد طلاب نشطون في هذا المقرر."),
                        QStringLiteral("noStudentsText"), 0, false, P::grey);
  studentsColumn->addWidget(noStudents);
  processingBar = new QProgressBar(studentsSection);
  processingBar->setObjectName(QStringLiteral("processingBar"));
  // An equal minimum and maximum makes the bar show activity without a percentage, since the
  // length of an action is not known.
  processingBar->setRange(0, 0);
  processingBar->setTextVisible(false);
  processingBar->setFixedHeight(4);
  studentsColumn->addWidget(processingBar);
  toggleButton = P::button(studentsSection, {}, QStringLiteral("toggleSessionButton"));
  connect(toggleButton, &QPushButton::clicked, this, [this] {
    // The session is looked up again at the click and handed over as a held row, so the coroutine
    // keeps its own even if the list is read again.
    if (const std::optional<Held<AttendanceSessionRow>> session = selectedSession())
      tx::detach(toggleSessionStatus(*session), "attendance session status");
  });
  studentsColumn->addWidget(toggleButton);
  column->addWidget(studentsSection);
  column->addStretch();

  // One redraw serves all three loads. render() works from the whole state, so it does not matter
  // which load changed.
  const auto redraw = [this] { render(); };
  coursesLoad = new PageLoad(this, redraw);
  sessionsLoad = new PageLoad(this, redraw);
  detailsLoad = new PageLoad(this, redraw);
  // Like the app bar's refresh, pulling down waits while an action runs.
  P::addPullToRefresh(this, [this] {
    if (!processing && !isLoading()) loadCourses();
  });
  // Has to come last: the load's callbacks and render() use the widgets and all three PageLoad
  // objects made above.
  loadCourses();
}

AttendanceManagementPage::~AttendanceManagementPage() = default;

// --- texts ------------------------------------------------------------------------------------

QString AttendanceManagementPage::statusLabel(const QString& status) {
  // Matches the backend's value exactly, case included. An unknown one is returned unchanged, so a
  // status added on the backend still shows as something.
  for (const AttendanceStatus& s : kStatuses)
    if (status == QLatin1String(s.value)) return QString::fromUtf8(s.label);
  return status;
}

// Gives the moment in the device's local time zone, or nothing when there is no moment. The
// callers differ on nothing: for a QR code it is a failure, for a confirmation request the line is
// simply left out.
std::optional<QString> AttendanceManagementPage::localMomentText(const std::optional<QDateTime>& moment) {
  if (!moment) return std::nullopt;
  // To the second: a reader of "ينتهي الرمز" wants a time, not the backend's fraction of one.
  const QDateTime local = moment->toLocalTime();
  // Pads to two digits, so 9 becomes "09" and 12 stays "12". Plain %1 ignores the locale, so the
  // digits look the same on every device.
  const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  return QStringLiteral("%1").arg(local.date().year(), 4, 10, QLatin1Char('0')) + QLatin1Char('-') +
         two(local.date().month()) + QLatin1Char('-') + two(local.date().day()) + QLatin1Char(' ') +
         two(local.time().hour()) + QLatin1Char(':') + two(local.time().minute()) + QLatin1Char(':') +
         two(local.time().second());
}

// --- state ------------------------------------------------------------------------------------

bool AttendanceManagementPage::isLoading() const { return coursesLoad->isBusy(); }
// A load of sessions counts as well, because the list of students cannot be relied on until the
// sessions it belongs to are known.
bool AttendanceManagementPage::isLoadingDetails() const { return sessionsLoad->isBusy() || detailsLoad->isBusy(); }

QDateTime AttendanceManagementPage::now() const { return services.clock().nowUtc(); }

// Finds the row of the chosen id in the sessions now held. Nothing comes back either when no
// session is chosen or when the chosen id is not among the rows, for example while a new course's
// sessions are still on their way.
std::optional<Held<AttendanceSessionRow>> AttendanceManagementPage::selectedSession() const {
  if (!selectedSessionId) return std::nullopt;
  for (qsizetype i = 0; i < sessions.size(); ++i)
    if (sessions[i].id() == *selectedSessionId) return sessions.held(i);
  return std::nullopt;
}

// Students and marks are replaced together here, and markOf is rebuilt from the new marks so that
// studentLook finds a student's mark without searching the list for each card. It draws nothing
// itself.
void AttendanceManagementPage::setDetails(HeldRows<AttendanceStudentRow> rows, HeldRows<AttendanceMarkRow> marks) {
  students = std::move(rows);
  attendance = std::move(marks);
  markOf.clear();
  markOf.reserve(attendance.size());
  // The first row of a student decides, as a search from the top would find it.
  for (const AttendanceMarkRow mark : attendance) {
    const QString id = mark.studentId();
    // If a student has two rows, "present" and then "absent", the card shows "present".
    if (!markOf.contains(id)) markOf.insert(id, mark.status());
  }
  // Counts every replacement, empty ones too. renderStudents compares it with the version it last
  // showed and so knows when the cards need new rows.
  ++detailsVersion;
}

// Shared check of the QR and confirmation actions. It tells the teacher what is missing and
// returns nothing, so the caller only has to stop. A chosen id whose row is no longer held gets
// the same words as a closed session.
std::optional<Held<AttendanceSessionRow>> AttendanceManagementPage::chosenOpenSession(const QString& noneText,
                                                                                     const QString& closedText) {
  if (!selectedSessionId) {
    showMessage(noneText, true);
    return std::nullopt;
  }
  const std::optional<Held<AttendanceSessionRow>> session = selectedSession();
  if (session && session->isOpen()) return session;
  showMessage(closedText, true);
  return std::nullopt;
}

void AttendanceManagementPage::showMessage(const QString& text, bool isError) {
  // The message on show is taken away first, so the newest one is what the teacher reads. Without
  // a colour of its own, a message that is not an error gets the snack bar's usual look.
  tx::SnackBar::hideCurrent(this);
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, isError ? P::red : QColor());
}

// Makes the failure handler of a load: the lead says what was being loaded, and AppErrorMessage
// puts the exception into words for the teacher.
std::function<void(const std::exception&)> AttendanceManagementPage::loadFailure(QString lead) {
  return [this, lead](const std::exception& e) { showMessage(lead + AppErrorMessage::safeMessage(e), true); };
}

// Sets the flag and draws at once, because the enabled state of the buttons, choosers and chips is
// worked out from it in render().
void AttendanceManagementPage::setProcessing(bool on) {
  processing = on;
  render();
}

// Counts the actions that have come to their end, with success or with a failure told. It does not
// release the controls; that is done by setProcessing(false).
void AttendanceManagementPage::finishAction() { ++settled; }

// --- loads ------------------------------------------------------------------------------------

void AttendanceManagementPage::loadCourses() {
  coursesLoad->start<CoursesAnswer>(
      fetchAttendanceCourses(teacherRepository, attendanceRepository),
      [this](CoursesAnswer answer) {
        // Rows and count are stored before anything else, because the search for the chosen course
        // below runs over the new rows.
        courses = std::move(answer.courses);
        pending = answer.pending;
        // The teacher's course and session stay chosen while the courses still hold them: a
        // refresh reads them again, it does not send the teacher back to the start.
        const bool kept =
            selectedCourseId && std::any_of(courses.begin(), courses.end(), [this](const AttendanceCourseRow& course) {
              return course.id() == *selectedCourseId;
            });
        // The chosen session goes along as the one to keep. With none chosen this is the plain
        // case, and only the sessions are read.
        if (kept) return loadSessions(*selectedCourseId, selectedSessionId);
        // The chosen course is gone, or none was chosen. Both later loads are stopped before the
        // state is cleared, so that neither can bring back rows of a course that is no longer
        // selected.
        sessionsLoad->cancel();
        detailsLoad->cancel();
        selectedCourseId.reset();
        selectedSessionId.reset();
        sessions = {};
        setDetails({}, {});
      },
      loadFailure(QStringLiteral("تعذر تحميل المقررات: ")));
}

void AttendanceManagementPage::chooseCourse(const QString& courseId) {
  // Stored before the load starts, because render() and loadSessionDetails read it. No session is
  // passed on to keep, since one of another course would mean nothing here.
  selectedCourseId = courseId;
  loadSessions(courseId);
}

// Reads the sessions of a course. Without keep, the old sessions, students and choice are cleared
// at once; with keep, they stay until the answer decides. keep comes by value because the
// selection it was copied from may be reset before the answer arrives.
void AttendanceManagementPage::loadSessions(const QString& courseId, std::optional<QString> keep) {
  // A list still being read belongs to the earlier state of the sessions; its arrival would
  // overwrite what is set below.
  detailsLoad->cancel();
  if (!keep) {
    sessions = {};
    setDetails({}, {});
    selectedSessionId.reset();
  }
  // Kept, the session and its list stay on screen while they are read again, so the teacher's
  // place in the list survives; a session gone meanwhile is chosen no more.
  const auto drop = [this] {
    sessions = {};
    selectedSessionId.reset();
    setDetails({}, {});
    detailsSession.clear();
  };
  sessionsLoad->start<HeldRows<AttendanceSessionRow>>(
      fetchAttendanceSessions(attendanceRepository, courseId),
      [this, keep, drop](HeldRows<AttendanceSessionRow> rows) {
        sessions = std::move(rows);
        if (!keep) return;
        // selectedSession() searches the rows stored just above, so this asks whether the kept
        // session still exists. If so, its list is read again, and the chain goes on to the
        // details load.
        if (selectedSession()) return loadSessionDetails(*keep);
        drop();
      },
      [this, keep, drop, fail = loadFailure(QStringLiteral("تعذر تحميل جلسات الحضور: "))](const std::exception& e) {
        // Without keep everything was cleared before the load began, so only a kept session has
        // something left to drop.
        if (keep) drop();
        fail(e);
      });
}

void AttendanceManagementPage::chooseSession(const QString& sessionId) {
  // The choice is set before the load so that the render during loading already shows it in the
  // chooser.
  selectedSessionId = sessionId;
  loadSessionDetails(sessionId);
}

// Reads students and marks of a session. detailsSession names the session whose list is held:
// reading the same one again leaves it on screen, while another session clears it first, so that
// one session's marks are never shown under another's name.
void AttendanceManagementPage::loadSessionDetails(const QString& sessionId) {
  if (!selectedCourseId) return;
  if (sessionId != detailsSession) {
    setDetails({}, {});
    detailsSession.clear();
  }
  detailsLoad->start<DetailsAnswer>(
      fetchSessionDetails(attendanceRepository, *selectedCourseId, sessionId),
      [this, sessionId](DetailsAnswer answer) {
        setDetails(std::move(answer.students), std::move(answer.marks));
        // Set only once the rows are in place. From here on, renderStudents treats another read of
        // this session as a reload and keeps the list visible.
        detailsSession = sessionId;
      },
      // A list that could not be read again is not shown as if it had been.
      [this, fail = loadFailure(QStringLiteral("تعذر تحميل قائمة الطلاب: "))](const std::exception& e) {
        setDetails({}, {});
        detailsSession.clear();
        fail(e);
      });
}

// --- actions ----------------------------------------------------------------------------------

WriteSpec AttendanceManagementPage::actionSpec(QString failureLead) {
  WriteSpec spec;
  spec.running = [this](bool on) { setProcessing(on); };
  // Told on the page's own snack bar, in red, which also ends the action.
  spec.failureText = toldBy(std::move(failureLead), [this](const QString& text) {
    showMessage(text, true);
    finishAction();
  });
  return spec;
}

QCoro::Task<> AttendanceManagementPage::createSession() {
  // The button is disabled while an action runs, but that depends on a render; the flag is what
  // really keeps two actions from overlapping.
  if (processing) co_return;
  if (!selectedCourseId) {
    showMessage(QStringLiteral("اختر المقرر أولًا."), true);
    co_return;
  }
  // The page can be destroyed while the coroutine waits. The guard is taken before the first wait
  // and turns false when that happens; no member may be read after a co_await until it has been
  // checked.
  auto guard = alive.guard();
  const QString prefilled = QStringLiteral("حضور ") + AttendanceRepository::dateOnly(now());
  const std::optional<NewSession> choice = co_await askNewSession(this, prefilled);
  // The course is tested again because a load that ends while the dialog is open can clear the
  // selection.
  if (!guard || !choice || !selectedCourseId) co_return;
  const QString title = choice->title.trimmed();
  // The trimmed title is what counts and what is sent, so a title of spaces alone is refused here
  // without a request.
  if (title.isEmpty()) {
    showMessage(QStringLiteral("يرجى إدخال عنوان الجلسة."), true);
    co_return;
  }
  const QString courseId = *selectedCourseId;
  WriteSpec spec = actionSpec(QStringLiteral("تعذر إنشاء الجلسة: "));
  // The lambda is not a coroutine itself; it only calls one whose parameters are copies. The
  // running steps therefore never refer to the lambda's captures, which may be gone by then.
  std::function<QCoro::Task<>()> change = [this, courseId, type = choice->type, title] {
    return createAndShow(courseId, type, title);
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// The new session is chosen once the sessions are read again, and the word comes once its list
// shows. A load the teacher starts meanwhile ends the steps where they stand.
QCoro::Task<> AttendanceManagementPage::createAndShow(QString courseId, QString type, QString title) {
  auto guard = alive.guard();
  // The local shared pointer keeps the repository alive during the wait, even if the page and its
  // member are destroyed meanwhile.
  const std::shared_ptr<AttendanceRepository> repository = attendanceRepository;
  const Held<AttendanceSessionRow> created = co_await repository->createSession(courseId, type, now(), title);
  if (!guard) co_return;
  const QString newId = created.id();
  // Called without a session to keep, so the previous choice is cleared; the new session is chosen
  // by hand below once the rows are there.
  loadSessions(courseId);
  // The wait comes first and the guard is read after it, because the page may have gone during
  // that very wait. The same order is used at every such step.
  if (!co_await sessionsLoad->shown() || !guard) co_return;
  // If the reply gave no id, there is nothing to choose, but the session was created and the
  // success is still told.
  if (!newId.isEmpty()) {
    selectedSessionId = newId;
    loadSessionDetails(newId);
    if (!co_await detailsLoad->shown() || !guard) co_return;
  }
  showMessage(QStringLiteral("تم إنشاء جلسة الحضور بنجاح."));
  finishAction();
}

QCoro::Task<> AttendanceManagementPage::toggleSessionStatus(Held<AttendanceSessionRow> session) {
  const QString sessionId = session.id();
  if (processing || sessionId.isEmpty() || !selectedCourseId) co_return;
  // Open closes; closed and cancelled alike open again. The screen never cancels a session.
  const bool closing = session.isOpen();
  const QString courseId = *selectedCourseId;
  WriteSpec spec = actionSpec(QStringLiteral("تعذر تغيير حالة الجلسة: "));
  std::function<QCoro::Task<>()> change = [this, sessionId, closing, courseId] {
    return toggleAndShow(courseId, sessionId, closing);
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// The screen stays held until the sessions are read again; then the session is chosen and the
// word comes once its list shows.
QCoro::Task<> AttendanceManagementPage::toggleAndShow(QString courseId, QString sessionId, bool closing) {
  auto guard = alive.guard();
  const std::shared_ptr<AttendanceRepository> repository = attendanceRepository;
  // A cancelled session arrives with closing false and is therefore set to "open", like a closed
  // one.
  co_await repository->updateSessionStatus(sessionId, closing ? QStringLiteral("closed") : QStringLiteral("open"));
  if (!guard) co_return;
  loadSessions(courseId);
  if (!co_await sessionsLoad->shown() || !guard) co_return;
  // loadSessions was called without keep and cleared the choice, so the session has to be chosen
  // again before its details are read.
  selectedSessionId = sessionId;
  loadSessionDetails(sessionId);
  if (!co_await detailsLoad->shown() || !guard) co_return;
  showMessage(closing ? QStringLiteral("تم إغلاق الجلسة.") : QStringLiteral("تم فتح الجلسة."));
  finishAction();
}

QCoro::Task<> AttendanceManagementPage::changeAttendance(QString studentId, QString status) {
  // Records one mark for one student. A tap during another action, or with no course or session
  // chosen, is dropped without a word; the cases below are told to the teacher.
  if (!selectedSessionId || !selectedCourseId || processing) co_return;
  if (studentId.isEmpty()) {
    showMessage(QStringLiteral("تعذر تحديد هوية الطالب."), true);
    co_return;
  }
  const std::optional<Held<AttendanceSessionRow>> session = selectedSession();
  if (!session) {
    showMessage(QStringLiteral("جلسة الحضور غير موجودة."), true);
    co_return;
  }
  // Refused here, before any request: a mark on a closed session would only be refused later.
  if (!session->isOpen()) {
    showMessage(QStringLiteral("هذه الجلسة مغلقة. افتح جلسة جديدة لتسجيل الحضور."), true);
    finishAction();
    co_return;
  }
  // The ids are copied at the tap, so the mark goes to the session the teacher saw, whatever is
  // selected by the time the request is sent.
  const QString courseId = *selectedCourseId;
  const QString sessionId = *selectedSessionId;
  WriteSpec spec = actionSpec(QStringLiteral("تعذر تسجيل الحضور: "));
  // The student's card shows which mark is on its way.
  spec.row = {studentCards->cards()->busyKeys(), studentId};
  std::function<QCoro::Task<>()> change = [this, courseId, sessionId, studentId, status] {
    return markAndShow(courseId, sessionId, studentId, status);
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// The mark, then the list read again, then the queue's size and the word. Only a lost connection
// queues a mark (reached false); a refusal would be refused again on every sync, and fails here. A
// load the teacher starts meanwhile ends the steps where they stand.
QCoro::Task<> AttendanceManagementPage::markAndShow(QString courseId, QString sessionId, QString studentId,
                                                    QString status) {
  auto guard = alive.guard();
  const std::shared_ptr<AttendanceRepository> repository = attendanceRepository;
  const bool reached = co_await repository->recordAttendance(courseId, sessionId, studentId, status, now());
  if (!guard) co_return;
  // The marks are read again instead of being changed in place, so the card shows what the backend
  // holds. After a queued mark the chip therefore still shows the old one.
  loadSessionDetails(sessionId);
  if (!co_await detailsLoad->shown() || !guard) co_return;
  // Asked for only after the write, which is what may have added to the queue; the waiting card
  // then shows the new number.
  const int count = co_await repository->getPendingAttendanceCount();
  if (!guard) co_return;
  pending = count;
  render();
  // A queued mark is told in its own words but not in red, because it is kept and will be sent
  // later.
  showMessage(reached ? QStringLiteral("تم تسجيل ") + statusLabel(status) + QStringLiteral(" بنجاح.")
                      : QStringLiteral("حُفظ التسجيل محليًا، وستتم محاولة مزامنته لاحقًا."));
  finishAction();
}

QCoro::Task<> AttendanceManagementPage::syncPending() {
  if (processing) co_return;
  // Shared by the write, which fills it, and by reload, which reads it to update the count and
  // build the message. Both lambdas hold it, so it lives as long as either needs it.
  auto result = std::make_shared<AttendanceSyncResult>();
  WriteSpec spec = actionSpec(QStringLiteral("تعذرت المزامنة: "));
  spec.reload = [this, result] {
    pending = result->pending;
    render();
    showMessage(QStringLiteral("تمت مزامنة ") + QString::number(result->synced) +
                    QStringLiteral(" عملية، وتعذر مزامنة ") + QString::number(result->failed) +
                    QStringLiteral(" عملية. المتبقي: ") + QString::number(pending),
                result->failed > 0);
    // Marks that have just reached the backend can now show on the cards, so the open session's
    // list is read again. The action does not wait for this load.
    if (selectedSessionId) loadSessionDetails(*selectedSessionId);
    finishAction();
  };
  // Holds the repository and the result but not the page, so the sync itself does not depend on
  // the page still being there.
  std::function<QCoro::Task<>()> change = [repository = attendanceRepository, result] {
    return keepResult(result, keepAlive(repository, repository->syncPendingAttendance()));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

QCoro::Task<> AttendanceManagementPage::showAttendanceQr() {
  if (processing) co_return;
  // The row is held through both waits below, because its title is needed for the dialog at the
  // end.
  const std::optional<Held<AttendanceSessionRow>> session = chosenOpenSession(QStringLiteral("اختر جلسة الحضور أولًا."),
                                                        QStringLiteral("يجب اختيار جلسة مفتوحة لإنشاء رمز QR."));
  if (!session) co_return;
  const QString sessionId = *selectedSessionId;
  auto guard = alive.guard();
  MinutesQuestion question = qrSettingsQuestion();
  const std::optional<int> minutes = co_await askMinutes(this, std::move(question));
  // Closing the question without confirming gives no minutes: no request is sent and no message is
  // shown.
  if (!guard || !minutes) co_return;

  auto code = std::make_shared<AttendanceQrCode>();
  WriteSpec spec = actionSpec(QStringLiteral("تعذر إنشاء رمز QR: "));
  std::function<QCoro::Task<>()> change = [repository = attendanceRepository, sessionId, minutes = *minutes, code] {
    return fetchQrCode(repository, sessionId, minutes, code);
  };
  // Making the code may take up to kQrLimitSeconds, so the teacher is told at once. On failure,
  // the red message replaces this one.
  showMessage(QStringLiteral("جارٍ إنشاء رمز الحضور، يرجى الانتظار..."));
  const bool made = co_await runWrite(this, std::move(change), std::move(spec));
  // After a failure the code holder may be half filled, and the failure has already been told and
  // the action ended through the spec, so nothing is left to do.
  if (!guard || !made) co_return;
  // Ended before the dialog opens, since the action is the making of the code and not the time it
  // stays on screen.
  finishAction();
  // The wait is over once the code shows: its word goes with it.
  tx::SnackBar::hideCurrent(this);
  // The code is shown once, as it came: nothing refreshes it and the expiry does not count down.
  QPointer<QDialog> dialog =
      makeQrDialog(this, session->title(), code->token.toUtf8(), code->expiry);
  co_await tx::openDialog(dialog);
}

QCoro::Task<> AttendanceManagementPage::sendAttendanceConfirmation() {
  if (processing) co_return;
  const QString notOpen = QStringLiteral("اختر جلسة حضور مفتوحة أولاً.");
  // Having no session and having a closed one need the same step from the teacher, so both get the
  // same text. Only the check matters here; the row itself is not used.
  if (!chosenOpenSession(notOpen, notOpen)) co_return;
  const QString sessionId = *selectedSessionId;
  auto guard = alive.guard();
  MinutesQuestion question = confirmationQuestion();
  const std::optional<int> minutes = co_await askMinutes(this, std::move(question));
  if (!guard || !minutes) co_return;

  WriteSpec spec = actionSpec(QStringLiteral("تعذر إرسال طلب تأكيد الحضور: "));
  std::function<QCoro::Task<>()> change = [this, sessionId, minutes = *minutes] {
    return confirmAndShow(sessionId, minutes);
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// The word comes as the request is sent; the action holds the screen until the list has been read
// again.
QCoro::Task<> AttendanceManagementPage::confirmAndShow(QString sessionId, int minutes) {
  auto guard = alive.guard();
  const Held<AttendanceRequestReply> reply = co_await confirmationWithinLimit(attendanceRepository, sessionId, minutes);
  if (!guard) co_return;
  // A reply without a whole number counts as 0, so the message is still complete and says that 0
  // students were asked.
  const qint64 recipients = reply.recipients();
  QString text =
      QStringLiteral("تم إرسال طلب تأكيد الحضور إلى ") + QString::number(recipients) + QStringLiteral(" طالباً");
  // The request has already gone out, so an unreadable expiry only drops the second line. For a QR
  // code the same gap is a failure, because its dialog has to show when the code ends.
  if (const std::optional<QString> expires = localMomentText(reply.expiresAt()))
    text += QStringLiteral("\nينتهي الطلب: ") + *expires;
  showMessage(text);
  loadSessionDetails(sessionId);
  // The result is not looked at: the request was sent and told, so the action ends whether or not
  // the list could be read again.
  co_await detailsLoad->shown();
  if (guard) finishAction();
}

// --- render -----------------------------------------------------------------------------------

void AttendanceManagementPage::render() {
  // Set before the early return below, so the refresh button is also switched off while the
  // courses load.
  refreshCourses->setEnabled(!isLoading() && !processing);
  // Only the courses' load hides the whole page. The other widgets keep their last state behind it
  // and are brought up to date by the next render after the load.
  if (isLoading()) return body->showLoading();
  renderCourses();
  renderSessions();
  renderStudents();
  body->showContent();
}

void AttendanceManagementPage::renderCourses() {
  syncChooser<AttendanceCourseRow>(courseSelector, courses, courseName, selectedCourseId);
  courseSelector->setEnabled(!processing);
  // A session needs a course to belong to, so the button waits for a choice.
  createButton->setEnabled(selectedCourseId && !processing);
  pendingCard->setVisible(pending > 0);
  pendingText->setText(QStringLiteral("عمليات تنتظر المزامنة: ") + QString::number(pending));
  syncButton->setEnabled(!processing);
}

void AttendanceManagementPage::renderSessions() {
  const bool loadingDetails = isLoadingDetails();
  sessionsSection->setVisible(selectedCourseId.has_value());
  refreshSessions->setEnabled(!loadingDetails && !processing);
  // An empty list says nothing while a load is running, so the text about having no sessions waits
  // until the answer is in.
  noSessions->setVisible(sessions.isEmpty() && !loadingDetails);
  // Goes by the rows held, so during a reload that keeps the session the chooser stays where it
  // is.
  sessionChooser->setVisible(!sessions.isEmpty());
  syncChooser<AttendanceSessionRow>(sessionSelector, sessions, sessionEntry, selectedSessionId);
  sessionSelector->setEnabled(!processing);
  detailsSpinner->setVisible(loadingDetails);

  const std::optional<Held<AttendanceSessionRow>> session = selectedSession();
  const bool open = session && session->isOpen();
  // Both ways of self-registration need an open session whose list has finished loading; otherwise
  // the buttons are hidden and not just disabled. The actions check again, since the state may
  // have changed by the click.
  const bool offer = selectedSessionId && !loadingDetails && open;
  qrButton->setVisible(offer);
  confirmationButton->setVisible(offer);
  qrButton->setEnabled(!processing);
  confirmationButton->setEnabled(!processing);
}

void AttendanceManagementPage::renderStudents() {
  // The list read again for the session it shows stays, so that the reader keeps their place.
  const bool reloading = selectedSessionId && detailsSession == *selectedSessionId;
  // The section shows when a session is chosen and either nothing is loading or the load repeats
  // the list already held. A first load of another session hides it and leaves only the spinner.
  const bool shown = selectedSessionId && (!isLoadingDetails() || reloading);
  studentsSection->setVisible(shown);
  // shownVersion is left alone here, so rows that changed while the section was hidden are still
  // put in when it next appears.
  if (!shown) return;
  studentCount->setText(QString::number(students.size()) + QStringLiteral(" طالب"));
  refreshList->setEnabled(!processing && !isLoadingDetails());
  // render() runs often, for example at the start and end of each action. Setting the rows only
  // when the version moved spares a long list from being rebuilt each time.
  if (shownVersion != detailsVersion) {
    shownVersion = detailsVersion;
    heldcards::setRows(studentCards->cards(), students);
  } else {
    // Only whether the chips take taps changed.
    studentCards->cards()->refreshLooks();
  }
  studentCards->setVisible(!students.isEmpty());
  noStudents->setVisible(students.isEmpty());
  processingBar->setVisible(processing);
  const std::optional<Held<AttendanceSessionRow>> session = selectedSession();
  toggleButton->setText(session && session->isOpen() ? QStringLiteral("إغلاق جلسة الحضور")
                                                     : QStringLiteral("فتح جلسة الحضور"));
  toggleButton->setEnabled(!processing);
}

// Describes one student's card from the row, the mark in markOf and the processing flag. The card
// list asks for it through the model, so a change in either of the last two shows only after
// setRows or refreshLooks.
InfoCardLook AttendanceManagementPage::studentLook(const AttendanceStudentRow& student) const {
  InfoCardLook look;
  const QString name = student.displayName();
  look.tile = true;
  look.tileLetter = name;
  look.accent = P::blue;
  look.title = name;
  const QString number = student.studentNumber();
  if (!number.isEmpty()) look.subtitle = QStringLiteral("رقم الطالب: ") + number;
  // The card shows the backend's mark only; a queued one is not on the backend yet.
  const QString mark = markOf.value(student.id());
  if (!mark.isEmpty()) {
    look.chip = statusLabel(mark);
    look.chipColor = P::blue;
    look.chipIcon = statusIcon(mark);
  }
  // One button for each status in the table's order, with the current mark filled. The name
  // carries the backend's value, which the handler set in the constructor cuts out again.
  for (const AttendanceStatus& s : kStatuses) {
    const QString status = QString::fromLatin1(s.value);
    look.buttons.append({.name = QStringLiteral("status_") + status,
                         .text = QString::fromUtf8(s.label),
                         .icon = s.icon,
                         .color = P::blue,
                         .filled = status == mark,
                         .enabled = !processing});
  }
  return look;
}
