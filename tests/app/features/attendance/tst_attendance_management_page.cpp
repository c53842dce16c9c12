// The teacher's attendance screen against the local backend: courses and sessions, marks online,
// queued while the backend is out of reach and pushed later, refused marks, sessions created and
// opened or closed, the QR code decoded back from its picture, and the confirmation request, with
// the two time limits.
#include "app/core/errors/app_error_message.h"
#include "app/features/attendance/data/attendance_repository.h"
#include "app/features/attendance/presentation/attendance_dialogs.h"
#include "app/features/attendance/presentation/attendance_management_page.h"
#include "platform/docs/qr_code.h"
#include "platform/store/box_store.h"
#include "tests/support/action_row_finders.h"
#include "tests/support/dialog_shot.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/page_kit.h"
#include "tests/support/page_host.h"
#include "tests/support/request_text.h"
#include "tests/support/widget_finders.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimeZone>
#include <QToolButton>

using namespace testing;
using tx::Json;

namespace {

const QString kTeacher = QStringLiteral("t-me");

// t-me teaches c1 (three sessions, newest first: open, closed, cancelled) and c2 (no sessions);
// c3 is another teacher's. c1's active students: Sara (1001, marked present in the open session)
// and s2, whose names are empty; s3's enrollment is pending.
const char* kAttendanceManagementPageRows = R"json({
  "profiles": [{"id": "s1", "full_name": "Sara"}, {"id": "s2", "full_name": ""}, {"id": "s3", "full_name": "Omar"}],
  "students": [{"id": "s1", "student_number": "1001"}, {"id": "s2", "student_number": ""}, {"id": "s3", "student_number": "1003"}],
  "courses": [{"id": "c1", "teacher_id": "t-me", "title": "Algebra", "created_at": "2025-01-02T00:00:00Z"},
              {"id": "c2", "teacher_id": "t-me", "title": null, "created_at": "2025-01-01T00:00:00Z"},
              {"id": "c3", "teacher_id": "t-other", "title": "Theirs", "created_at": "2025-01-03T00:00:00Z"}],
  "enrollments": [
    {"id": "e1", "course_id": "c1", "student_id": "s1", "status": "active", "created_at": "2025-01-01T00:00:00Z"},
    {"id": "e2", "course_id": "c1", "student_id": "s2", "status": "active", "created_at": "2025-01-02T00:00:00Z"},
    {"id": "e3", "course_id": "c1", "student_id": "s3", "status": "pending", "created_at": "2025-01-03T00:00:00Z"}],
  "attendance_sessions": [
    {"id": "ss-open", "course_id": "c1", "title": "الحصة الثالثة", "session_type": "onsite", "status": "open",
     "starts_at": "2025-03-03T08:00:00Z", "created_by": "t-me", "created_at": "2025-03-03T08:00:00+00:00"},
    {"id": "ss-closed", "course_id": "c1", "title": null, "session_type": "online", "status": "closed",
     "starts_at": "2025-03-02T08:00:00Z", "created_by": "t-me", "created_at": "2025-03-02T08:00:00+00:00"},
    {"id": "ss-cancelled", "course_id": "c1", "title": "ملغاة", "session_type": "onsite", "status": "cancelled",
     "starts_at": "2025-03-01T08:00:00Z", "created_by": "t-me", "created_at": "2025-03-01T08:00:00+00:00"}],
  "attendance": [
    {"id": "a1", "course_id": "c1", "student_id": "s1", "session_id": "ss-open", "status": "present",
     "attendance_date": "2025-03-03", "recorded_at": "2025-03-03T08:05:00.000Z", "method": "manual", "recorded_by": "t-me"}]
})json";

// Decodes a picture with a real QR reader.
QString decodeQr(const QImage& image, const QString& name) {
  const QString path = scratchDir(QStringLiteral("attendance-qr")) + QLatin1Char('/') + name + QStringLiteral(".png");
  if (!image.save(path)) return QStringLiteral("<not saved>");
  QProcess reader;
  reader.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
  if (!reader.waitForFinished(20000)) return QStringLiteral("<no reader>");
  return QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
}

}  // namespace

class TstAttendanceManagementPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  QString boxDir;

  AttendanceManagementPage* page() const { return qobject_cast<AttendanceManagementPage*>(host->page()); }
  AttendanceManagementPage* open() {
    auto* p = new AttendanceManagementPage(host->app());
    if (!host->showPage(p, true)) return nullptr;
    return QTest::qWaitFor([p] { return !p->isLoading(); }) ? p : nullptr;
  }
  bool idle() const {
    return QTest::qWaitFor([this] { return !page()->isLoadingDetails() && !page()->isProcessing(); });
  }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return host->find<T>(name);
  }
  QStringList entries(const QString& chooser) const {
    QStringList out;
    auto* box = find<QComboBox>(chooser);
    for (int i = 0; box && i < box->count(); ++i)
      out << box->itemData(i).toString() + QLatin1Char('=') + box->itemText(i);
    return out;
  }
  bool choose(const QString& chooser, const QString& id) {
    auto* box = find<QComboBox>(chooser);
    const int index = box ? box->findData(id) : -1;
    if (index < 0 || !box->isEnabled()) return false;
    box->setCurrentIndex(index);
    emit box->activated(index);
    return idle();
  }
  // The course and session chosen, with the session's list loaded.
  AttendanceManagementPage* openSession(const QString& session, const QString& course = QStringLiteral("c1")) {
    AttendanceManagementPage* p = open();
    if (!p || !choose(QStringLiteral("courseSelector"), course) || !choose(QStringLiteral("sessionSelector"), session))
      return nullptr;
    return p;
  }
  InfoCardList* studentList() const { return find<InfoCardList>(QStringLiteral("studentCards")); }
  std::optional<InfoCardLook> card(const QString& studentId) const { return cardLook(studentList(), studentId); }
  // Taps, as the teacher would, a student's chip of that status.
  bool tapChip(const QString& studentId, const QString& status) const {
    return clickCardButton(studentList(), studentId, QStringLiteral("status_") + status);
  }
  // The chip of the student's current mark is the selected one.
  bool chipSelected(const QString& studentId, const QString& status) const {
    const auto chip = cardButton(studentList(), studentId, QStringLiteral("status_") + status);
    return chip && chip->filled;
  }
  // Runs one action to its end: the number of settled actions goes up by one.
  bool settleAfter(const std::function<bool()>& act) {
    const int before = page()->settledCount();
    return act() && QTest::qWaitFor([&] { return page()->settledCount() > before; }) && idle();
  }
  Json attendanceOf(const QString& student, const QString& session) const {
    for (const Json& row : host->backend.db().rowsWhere("attendance", "student_id", Json(tx::toStd(student))))
      if (tx::textOf(row, "session_id") == session) return row;
    return Json();
  }
  QString sessionStatus(const QString& id) const {
    return tx::textOf(host->backend.db().rowsWhere("attendance_sessions", "id", Json(tx::toStd(id))).value(0),
                      "status");
  }
  int queued() const { return tx::BoxStore::open(AttendanceRepository::kPendingBoxName).size(); }
  // Answers the session's QR and confirmation requests with the JSON text; kNoAnswer never comes.
  static inline const QString kNoAnswer = QStringLiteral("no answer");
  void answer(const char* procedure, const QString& text) {
    const std::optional<Json> reply =
        text == kNoAnswer ? std::nullopt : std::optional<Json>(Json::parse(text.toStdString()));
    host->backend.registerRpc(procedure, [reply](const Json&, const lb::Caller&) {
      if (!reply) return lb::Reply::hangForever();
      return lb::Reply::json(200, *reply);
    });
  }
  // 325 more active students in c1, "many0" to "many324".
  void addLargeClass() {
    Json profiles = Json::array(), students = Json::array(), enrollments = Json::array();
    for (int i = 0; i < 325; ++i) {
      const std::string id = "many" + std::to_string(i);
      profiles.push_back(Json{{"id", id}, {"full_name", "طالب " + std::to_string(i)}});
      students.push_back(Json{{"id", id}, {"student_number", std::to_string(5000 + i)}});
      enrollments.push_back(Json{{"id", "em" + std::to_string(i)}, {"course_id", "c1"}, {"student_id", id},
                                 {"status", "active"}, {"created_at", "2025-02-01T00:00:00Z"}});
    }
    host->addRows(Json{{"profiles", profiles}, {"students", students}, {"enrollments", enrollments}});
  }
  // Opens a minutes dialog by its button and confirms it with that many minutes.
  bool confirmMinutes(const QString& button, const QString& dialogName, int minutes) {
    if (!tap(find<QPushButton>(button))) return false;
    QDialog* dialog = waitForDialog(dialogName);
    if (!dialog) return false;
    auto* box = in<QComboBox>(dialog, QStringLiteral("minutesChooser"));
    if (box->currentData().toInt() != 5) return false;  // the preselected validity
    box->setCurrentIndex(box->findData(minutes));
    return tap(in<QPushButton>(dialog, QStringLiteral("confirmButton")));
  }

 private slots:
  void initTestCase() { boxDir = scratchDir(QStringLiteral("attendance-page-boxes")); }
  void init() {
    tx::BoxStore::initialize(boxDir);
    tx::BoxStore::open(AttendanceRepository::kPendingBoxName).clear();
    host = std::make_unique<PageHost>();
    host->addRows(kAttendanceManagementPageRows);
    // Time runs at its own pace outside the cases about time limits, so that a busy machine
    // cannot make the sign-in outlast the client's idle limit; a failed sign-in fails the case.
    QVERIFY_THROWS_NO_EXCEPTION(host->signInAs(Role::Teacher, kTeacher));
  }
  void cleanup() {
    tx::setTimeScale(1.0);
    host.reset();
    tx::BoxStore::close();
  }

  void coursesSessionsAndStudents() {
    AttendanceManagementPage* p = open();
    QVERIFY(p);
    QCOMPARE(textIn(p, QStringLiteral("appBarTitle")), QStringLiteral("إدارة الحضور والغياب"));
    QCOMPARE(entries("courseSelector"), QStringList({"c1=Algebra", "c2=مقرر دون عنوان"}));
    QVERIFY(!find("createSessionButton")->isEnabled());
    QVERIFY(!find("pendingCard")->isVisible());
    QVERIFY(!find("sessionsSection")->isVisible());

    QVERIFY(choose("courseSelector", "c1"));
    QVERIFY(find("createSessionButton")->isEnabled());
    QCOMPARE(entries("sessionSelector"),
             QStringList({"ss-open=الحصة الثالثة — مفتوحة", "ss-closed=جلسة حضور — مغلقة/ملغاة",
                          "ss-cancelled=ملغاة — مغلقة/ملغاة"}));
    QCOMPARE(find<QComboBox>("sessionSelector")->currentIndex(), -1);  // no session is chosen for the teacher
    QVERIFY(!find("studentsSection")->isVisible());

    QVERIFY(choose("sessionSelector", "ss-open"));
    QCOMPARE(textIn(p, QStringLiteral("studentCount")), QStringLiteral("2 طالب"));
    // The pending enrollment is no student of the session.
    QCOMPARE(rowKeys(studentList()), QStringList({"s1", "s2"}));
    QVERIFY(card("s1") && card("s2"));
    QCOMPARE(card("s1")->title, QStringLiteral("Sara"));
    QCOMPARE(card("s1")->subtitle, QStringLiteral("رقم الطالب: 1001"));
    QCOMPARE(card("s1")->chip, QStringLiteral("حاضر"));
    QVERIFY(chipSelected("s1", "present"));
    QVERIFY(!chipSelected("s1", "absent"));
    QCOMPARE(card("s2")->title, QStringLiteral("طالب دون اسم"));
    QCOMPARE(CardDelegate::firstGrapheme(card("s2")->tileLetter), QStringLiteral("ط"));
    QVERIFY(card("s2")->subtitle.isEmpty());
    QVERIFY(card("s2")->chip.isEmpty());
    QStringList labels;
    const std::optional<InfoCardLook> unnamed = card("s2");
    for (const CardButtonLook& b : unnamed->buttons) labels << b.text;
    QCOMPARE(labels, QStringList({"حاضر", "غائب", "متأخر", "غائب بعذر", "متأخر بعذر"}));
    QVERIFY(find("showQrButton")->isVisible());
    QVERIFY(find("sendConfirmationButton")->isVisible());
    QCOMPARE(find<QPushButton>("toggleSessionButton")->text(), QStringLiteral("إغلاق جلسة الحضور"));
    saveScreenshot(p, QStringLiteral("attendance_management_page"));

    // A closed session offers neither a QR code nor a request.
    QVERIFY(choose("sessionSelector", "ss-closed"));
    QVERIFY(!find("showQrButton")->isVisible());
    QVERIFY(!find("sendConfirmationButton")->isVisible());
    QCOMPARE(find<QPushButton>("toggleSessionButton")->text(), QStringLiteral("فتح جلسة الحضور"));

  }

  // A refresh reads the courses, the sessions and the list again and keeps the teacher's course
  // and session; a session gone meanwhile is chosen no more, the course still is.
  void refreshKeepsTheChoice() {
    AttendanceManagementPage* p = openSession("ss-closed");
    QVERIFY(p);
    host->backend.db().update(
        "attendance", [](const Json& row) { return tx::textOf(row, "id") == QLatin1String("a1"); },
        Json{{"session_id", "ss-closed"}});
    host->backend.clearRequests();
    QVERIFY(tap(find("refreshButton")));
    QTRY_VERIFY(!p->isLoading());
    QVERIFY(idle());
    QCOMPARE(find<QComboBox>("courseSelector")->currentData().toString(), QStringLiteral("c1"));
    QCOMPARE(find<QComboBox>("sessionSelector")->currentData().toString(), QStringLiteral("ss-closed"));
    QVERIFY(find("studentsSection")->isVisible());
    QCOMPARE(find<QPushButton>("toggleSessionButton")->text(), QStringLiteral("فتح جلسة الحضور"));
    // What changed on the backend shows: the list was read again.
    QCOMPARE(card("s1")->chip, QStringLiteral("حاضر"));
    QVERIFY(requestCount(host->backend, "/rest/v1/attendance_sessions", "GET") > 0);

    host->backend.db().remove("attendance_sessions",
                              [](const Json& row) { return tx::textOf(row, "id") == QLatin1String("ss-closed"); });
    QVERIFY(tap(find("refreshButton")));
    QTRY_VERIFY(!p->isLoading());
    QVERIFY(idle());
    QCOMPARE(find<QComboBox>("courseSelector")->currentData().toString(), QStringLiteral("c1"));
    QCOMPARE(find<QComboBox>("sessionSelector")->currentIndex(), -1);
    QVERIFY(find("sessionsSection")->isVisible());
    QVERIFY(!find("studentsSection")->isVisible());
  }

  void markOnline() {
    AttendanceManagementPage* p = openSession("ss-open");
    QVERIFY(p);
    QVERIFY(settleAfter([&] { return tapChip("s2", "late"); }));
    const Json row = attendanceOf("s2", "ss-open");
    QCOMPARE(tx::textOf(row, "status"), QStringLiteral("late"));
    QCOMPARE(tx::textOf(row, "recorded_by"), kTeacher);
    QCOMPARE(lastSnack(), QStringLiteral("تم تسجيل متأخر بنجاح."));
    QCOMPARE(card("s2")->chip, QStringLiteral("متأخر"));
    QVERIFY(chipSelected("s2", "late"));
    QCOMPARE(queued(), 0);
    QVERIFY(!find("pendingCard")->isVisible());
  }

  // A class of 325: a mark far down the list reads the list again, and the teacher still sees the
  // student just marked, at the place they were reading, not the first student.
  void markKeepsTheReadersPlace() {
    addLargeClass();
    AttendanceManagementPage* p = openSession("ss-open");
    QVERIFY(p);
    QCOMPARE(textIn(p, QStringLiteral("studentCount")), QStringLiteral("327 طالب"));
    auto* scroll = find<QScrollArea>(QStringLiteral("attendanceScroll"));
    QVERIFY(scroll);
    const QString marked = QStringLiteral("many300");
    // The card of that key wholly inside the page's view.
    const auto inSight = [&](const QString& key) {
      const int row = studentList()->cards()->indexOfKey(key);
      if (row < 0) return false;
      const QRect rect = studentList()->visualRect(studentList()->cards()->index(row));
      const QRect shown(studentList()->viewport()->mapTo(scroll->viewport(), rect.topLeft()), rect.size());
      return scroll->viewport()->rect().contains(shown);
    };
    QVERIFY(settleAfter([&] { return tapChip(marked, "late"); }));
    QCOMPARE(tx::textOf(attendanceOf(marked, "ss-open"), "status"), QStringLiteral("late"));
    QCOMPARE(card(marked)->chip, QStringLiteral("متأخر"));
    QVERIFY(scroll->verticalScrollBar()->value() > 0);
    QVERIFY(inSight(marked));
    QVERIFY(!inSight(studentList()->cards()->keyAt(0)));
    // Once the page has laid itself out again too.
    QCoreApplication::processEvents();
    QVERIFY(inSight(marked));
  }

  // The backend out of reach: the mark waits in the queue, the list cannot be read again, and
  // the word left on screen is the saved-locally one. A push once it is back sends it.
  void markQueuedWhileUnreachableThenSynced() {
    AttendanceManagementPage* p = openSession("ss-open");
    QVERIFY(p);
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == QLatin1String("/rest/v1/attendance")) return lb::Reply::drop();
      return std::nullopt;
    });
    tx::SnackBar::clearHistory();
    QVERIFY(settleAfter([&] { return tapChip("s2", "absent"); }));
    QCOMPARE(queued(), 1);
    QCOMPARE(p->pendingCount(), 1);
    QVERIFY(find("pendingCard")->isVisible());
    QCOMPARE(textIn(p, QStringLiteral("pendingText")), QStringLiteral("عمليات تنتظر المزامنة: 1"));
    QCOMPARE(snackTexts(), QStringList({QStringLiteral("تعذر تحميل قائمة الطلاب: ") + AppErrorMessage::networkMessage,
                                        QStringLiteral("حُفظ التسجيل محليًا، وستتم محاولة مزامنته لاحقًا.")}));
    QCOMPARE(textIn(p, QStringLiteral("studentCount")), QStringLiteral("0 طالب"));
    QVERIFY(find("noStudentsText")->isVisible());
    saveScreenshot(p, QStringLiteral("attendance_management_pending"));

    host->backend.setInterceptor({});
    QVERIFY(settleAfter([&] { return tap(find("syncButton")); }));
    QCOMPARE(lastSnack(), QStringLiteral("تمت مزامنة 1 عملية، وتعذر مزامنة 0 عملية. المتبقي: 0"));
    QCOMPARE(tx::SnackBar::currentBackground(p) == PageKit::red, false);
    QCOMPARE(tx::textOf(attendanceOf("s2", "ss-open"), "status"), QStringLiteral("absent"));
    QCOMPARE(queued(), 0);
    QVERIFY(!find("pendingCard")->isVisible());
    // The list is read again after the push and shows the mark now on the backend.
    QTRY_COMPARE(card("s2").value_or(InfoCardLook{}).chip, QStringLiteral("غائب"));
  }

  // A push in which one queued mark is refused reports it as an error and keeps it.
  void syncWithAFailureIsAnError() {
    auto offline = host->offlineClient();
    AttendanceRepository offlineRepo(*offline);
    QCOMPARE(await(offlineRepo.recordAttendance("c1", "ss-open", "s1", "late", QDateTime::currentDateTime())), false);
    QCOMPARE(await(offlineRepo.recordAttendance("c1", "ss-open", "s2", "late", QDateTime::currentDateTime())), false);
    // The backend refuses s2's mark.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == QLatin1String("/rest/v1/attendance") && r.method == QLatin1String("POST") &&
          tx::textOf(r.json(), "student_id") == QLatin1String("s2"))
        return lb::postgrestError(403, "42501", "new row violates row-level security policy");
      return std::nullopt;
    });
    AttendanceManagementPage* p = open();
    QVERIFY(p);
    QVERIFY(find("pendingCard")->isVisible());
    QCOMPARE(textIn(p, QStringLiteral("pendingText")), QStringLiteral("عمليات تنتظر المزامنة: 2"));
    QVERIFY(settleAfter([&] { return tap(find("syncButton")); }));
    QCOMPARE(lastSnack(), QStringLiteral("تمت مزامنة 1 عملية، وتعذر مزامنة 1 عملية. المتبقي: 1"));
    QCOMPARE(tx::SnackBar::currentBackground(p), PageKit::red);
    QCOMPARE(textIn(p, QStringLiteral("pendingText")), QStringLiteral("عمليات تنتظر المزامنة: 1"));
  }

  // While a mark is on its way every chip waits (that student's card shows it busy), and a tap on
  // another student's chip sends nothing.
  void oneMarkAtATime() {
    AttendanceManagementPage* p = openSession("ss-open");
    QVERIFY(p);
    host->backend.clearRequests();
    // The tap starts the mark at once; its requests answer only once the test waits.
    QVERIFY(settleAfter([&] {
      if (!tapChip("s2", "late") || !p->isProcessing()) return false;
      const auto mine = cardButton(studentList(), "s2", "status_late");
      const auto other = cardButton(studentList(), "s1", "status_absent");
      if (!mine || !mine->busy || !other || other->busy || other->enabled) return false;
      tapChip("s1", "absent");
      return true;
    }));
    QCOMPARE(requestCount(host->backend, "/rest/v1/attendance", "POST"), 1);
    QCOMPARE(tx::textOf(attendanceOf("s2", "ss-open"), "status"), QStringLiteral("late"));
    QVERIFY(attendanceOf("s1", "ss-open").contains("status") &&
            tx::textOf(attendanceOf("s1", "ss-open"), "status") == QStringLiteral("present"));
  }

  // A mark the backend refuses is not queued: it would be refused again on every push.
  void refusedMarkIsNotQueued() {
    AttendanceManagementPage* p = openSession("ss-open");
    QVERIFY(p);
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == QLatin1String("/rest/v1/attendance") && r.method == QLatin1String("POST"))
        return lb::postgrestError(403, "42501", "new row violates row-level security policy");
      return std::nullopt;
    });
    QVERIFY(settleAfter([&] { return tapChip("s2", "present"); }));
    QCOMPARE(lastSnack(), QStringLiteral("تعذر تسجيل الحضور: ") + AppErrorMessage::refusedMessage);
    QCOMPARE(queued(), 0);
    QVERIFY(!find("pendingCard")->isVisible());
    QVERIFY(attendanceOf("s2", "ss-open").is_null());
  }

  // A chip of a closed session's student is refused before any request.
  void markOnClosedSessionRefusedInClient() {
    AttendanceManagementPage* p = openSession("ss-closed");
    QVERIFY(p);
    host->backend.clearRequests();
    QVERIFY(settleAfter([&] { return tapChip("s1", "absent"); }));
    QCOMPARE(lastSnack(), QStringLiteral("هذه الجلسة مغلقة. افتح جلسة جديدة لتسجيل الحضور."));
    QCOMPARE(requestCount(host->backend, "/rest/v1/attendance"), 0);
    QCOMPARE(queued(), 0);
  }

  void createSession_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message");
    QTest::addRow("online session") << " مراجعة "
                                    << "online"
                                    << "تم إنشاء جلسة الحضور بنجاح.";
    QTest::addRow("title of spaces") << "   "
                                     << "onsite"
                                     << "يرجى إدخال عنوان الجلسة.";
  }
  void createSession() {
    QFETCH(QString, title);
    QFETCH(QString, type);
    QFETCH(QString, message);
    AttendanceManagementPage* p = open();
    QVERIFY(p);
    QVERIFY(choose("courseSelector", "c2"));
    QVERIFY(find("noSessionsText")->isVisible());
    QVERIFY(tap(find("createSessionButton")));
    QDialog* dialog = waitForDialog(QStringLiteral("createSessionDialog"));
    QVERIFY(dialog);
    auto* edit = in<QLineEdit>(dialog, QStringLiteral("sessionTitle"));
    QCOMPARE(edit->text(), QStringLiteral("حضور ") + AttendanceRepository::dateOnly(QDateTime::currentDateTimeUtc()));
    QCOMPARE(in<QComboBox>(dialog, QStringLiteral("sessionType"))->currentData().toString(), QStringLiteral("onsite"));
    saveDialogScreenshot(p, dialog, QStringLiteral("attendance_create_session_dialog"));
    edit->setText(title);
    auto* kind = in<QComboBox>(dialog, QStringLiteral("sessionType"));
    kind->setCurrentIndex(kind->findData(type));
    host->backend.clearRequests();
    QVERIFY(tap(in<QPushButton>(dialog, QStringLiteral("saveButton"))));
    QTRY_COMPARE(lastSnack(), message);
    QVERIFY(idle());
    const auto rows = host->backend.db().rowsWhere("attendance_sessions", "course_id", Json("c2"));
    if (title.trimmed().isEmpty()) {
      QCOMPARE(rows.size(), 0);
      QCOMPARE(requestCount(host->backend, "/rest/v1/attendance_sessions", "POST"), 0);
      return;
    }
    QCOMPARE(rows.size(), 1);
    QCOMPARE(tx::textOf(rows[0], "title"), title.trimmed());
    QCOMPARE(tx::textOf(rows[0], "session_type"), type);
    QCOMPARE(tx::textOf(rows[0], "status"), QStringLiteral("open"));
    // The new session is chosen and its list shown.
    QCOMPARE(find<QComboBox>("sessionSelector")->currentData().toString(), tx::textOf(rows[0], "id"));
    QVERIFY(find("studentsSection")->isVisible());
    QVERIFY(find("showQrButton")->isVisible());
  }

  // Enter in the title moves on to the type instead of creating the session at once; Enter there
  // creates it, with the type chosen.
  void createSessionByKeyboard() {
    AttendanceManagementPage* p = open();
    QVERIFY(p);
    QVERIFY(choose("courseSelector", "c2"));
    QVERIFY(tap(find("createSessionButton")));
    QDialog* dialog = waitForDialog(QStringLiteral("createSessionDialog"));
    QVERIFY(dialog);
    auto* edit = in<QLineEdit>(dialog, QStringLiteral("sessionTitle"));
    auto* kind = in<QComboBox>(dialog, QStringLiteral("sessionType"));
    QTRY_VERIFY(edit->hasFocus());
    edit->setText(QStringLiteral("مراجعة"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY(dialog->isVisible());
    QVERIFY(kind->hasFocus());
    QCOMPARE(requestCount(host->backend, "/rest/v1/attendance_sessions", "POST"), 0);
    // Untouched, the type opens its list on Enter: nothing is created for a type not chosen.
    QTest::keyClick(kind, Qt::Key_Return);
    QTRY_VERIFY(kind->view()->isVisible());
    kind->hidePopup();
    QCOMPARE(requestCount(host->backend, "/rest/v1/attendance_sessions", "POST"), 0);
    // Chosen by its arrow keys, Enter there creates the session.
    for (int i = 0; i < kind->count() && kind->currentData() != QStringLiteral("online"); ++i)
      QTest::keyClick(kind, kind->currentIndex() + 1 < kind->count() ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(kind->currentData().toString(), QStringLiteral("online"));
    QTest::keyClick(kind, Qt::Key_Return);
    QTRY_COMPARE(lastSnack(), QStringLiteral("تم إنشاء جلسة الحضور بنجاح."));
    QVERIFY(idle());
    const auto rows = host->backend.db().rowsWhere("attendance_sessions", "course_id", Json("c2"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(tx::textOf(rows[0], "title"), QStringLiteral("مراجعة"));
    QCOMPARE(tx::textOf(rows[0], "session_type"), QStringLiteral("online"));
  }

  void toggleSession_data() {
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("message");
    QTest::addRow("open closes") << "ss-open"
                                 << "closed"
                                 << "تم إغلاق الجلسة.";
    QTest::addRow("closed opens") << "ss-closed"
                                  << "open"
                                  << "تم فتح الجلسة.";
    QTest::addRow("cancelled opens") << "ss-cancelled"
                                     << "open"
                                     << "تم فتح الجلسة.";
  }
  void toggleSession() {
    QFETCH(QString, session);
    QFETCH(QString, after);
    QFETCH(QString, message);
    AttendanceManagementPage* p = openSession(session);
    QVERIFY(p);
    QVERIFY(settleAfter([&] { return tap(find("toggleSessionButton")); }));
    QCOMPARE(sessionStatus(session), after);
    QCOMPARE(lastSnack(), message);
    // The same session stays chosen, with its new status.
    QCOMPARE(find<QComboBox>("sessionSelector")->currentData().toString(), session);
    QCOMPARE(find("showQrButton")->isVisible(), after == QLatin1String("open"));
    QVERIFY(find("studentsSection")->isVisible());
  }

  // The code is the bare token: a reader gives it back from the painted picture.
  void qrDialogShowsTheToken() {
    AttendanceManagementPage* p = openSession("ss-open");
    QVERIFY(p);
    const QString token = QStringLiteral("7f3c2a10-5b9e-4d21-a6f8-0c4e9b1d2e3f");
    answer("teacher_create_attendance_qr",
           QStringLiteral(R"({"token": "%1", "expires_at": "2025-03-07T10:05:00.123456Z"})").arg(token));
    QVERIFY(confirmMinutes("showQrButton", "qrSettingsDialog", 10));
    QDialog* dialog = waitForDialog(QStringLiteral("qrDialog"));
    QVERIFY(dialog);
    QCOMPARE(QString::fromUtf8(tx::dumpJson(procedureParams(host->backend, "teacher_create_attendance_qr"))),
             QStringLiteral(R"({"p_session_id":"ss-open","p_valid_minutes":10})"));
    QVERIFY(!p->isProcessing());
    QCOMPARE(textIn(dialog, QStringLiteral("qrSessionTitle")), QStringLiteral("الحصة الثالثة"));
    const QString local = QDateTime(QDate(2025, 3, 7), QTime(10, 5, 0, 123), QTimeZone::utc())
                              .toLocalTime()
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(textIn(dialog, QStringLiteral("qrExpiry")), QStringLiteral("ينتهي الرمز: ") + local);
    auto* code = in<tx::docs::QrView>(dialog, QStringLiteral("qrCode"));
    QCOMPARE(code->side(), 260);
    QCOMPARE(decodeQr(code->grab().toImage(), QStringLiteral("dialog")), token);
    saveDialogScreenshot(p, dialog, QStringLiteral("attendance_qr_dialog"));
    QVERIFY(tap(in<QPushButton>(dialog, QStringLiteral("closeQrButton"))));
    QTRY_VERIFY(!openDialog(QStringLiteral("qrDialog")));
  }

  // The teacher at the top of a class of 325 asks for a code: the page behind the code keeps its
  // place (the focus moving off the held button does not centre the list), and the word that the
  // code is on its way goes once the code shows.
  void qrKeepsThePlaceAndItsWordGoes() {
    addLargeClass();
    AttendanceManagementPage* p = openSession("ss-open");
    QVERIFY(p);
    answer("teacher_create_attendance_qr", QStringLiteral(R"({"token": "t-1", "expires_at": "2025-03-07T10:05:00Z"})"));
    auto* scroll = find<QScrollArea>(QStringLiteral("attendanceScroll"));
    QVERIFY(scroll);
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // The teacher marked a student halfway down the list, then went back up to the button.
    studentList()->setCurrentIndex(studentList()->cards()->index(160));
    scroll->verticalScrollBar()->setValue(0);
    auto* button = find<QPushButton>("showQrButton");
    // As a click leaves it: the button holds the window's focus.
    button->setFocus(Qt::MouseFocusReason);
    QCOMPARE(button->window()->focusWidget(), button);
    tx::SnackBar::clearHistory();
    QVERIFY(confirmMinutes("showQrButton", "qrSettingsDialog", 5));
    QDialog* dialog = waitForDialog(QStringLiteral("qrDialog"));
    QVERIFY(dialog);
    QCOMPARE(snackTexts(), QStringList({QStringLiteral("جارٍ إنشاء رمز الحضور، يرجى الانتظار...")}));
    QVERIFY(tx::SnackBar::currentText(p).isEmpty());
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    QVERIFY(tap(in<QPushButton>(dialog, QStringLiteral("closeQrButton"))));
    QTRY_VERIFY(!openDialog(QStringLiteral("qrDialog")));
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
  }

  void qrSide_data() {
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("side");
    QTest::addRow("wide window") << 1280 << 260;
    QTest::addRow("300 wide, 268 clamped") << 300 << 260;
    QTest::addRow("150 wide") << 150 << 150;
    QTest::addRow("250 wide") << 250 << 218;
  }
  void qrSide() {
    QFETCH(int, window);
    QFETCH(int, side);
    QCOMPARE(attendancedialogs::qrSide(window), side);
  }

  // Neither an incomplete reply nor a code that does not come in 20 seconds is a network failure.
  void qrFailures_data() {
    QTest::addColumn<QString>("reply");
    QTest::addRow("no expiry") << R"({"token": "abc"})";
    QTest::addRow("empty token") << R"({"token": "", "expires_at": "2025-03-07T10:05:00Z"})";
    QTest::addRow("expiry not a date") << R"({"token": "abc", "expires_at": "soon"})";
    QTest::addRow("no answer in 20 seconds") << kNoAnswer;
  }
  void qrFailures() {
    QFETCH(QString, reply);
    AttendanceManagementPage* p = openSession("ss-open");
    QVERIFY(p);
    answer("teacher_create_attendance_qr", reply);
    // The 20 seconds pass in 200 ms (the client's own idle limit shrinks with them).
    if (reply == kNoAnswer) tx::setTimeScale(0.01);
    QVERIFY(settleAfter([&] { return confirmMinutes("showQrButton", "qrSettingsDialog", 5); }));
    QCOMPARE(snackTexts().value(snackTexts().size() - 2), QStringLiteral("جارٍ إنشاء رمز الحضور، يرجى الانتظار..."));
    QCOMPARE(lastSnack(), QStringLiteral("تعذر إنشاء رمز QR: ") + AppErrorMessage::genericMessage);
    QVERIFY(!openDialog(QStringLiteral("qrDialog")));
    QVERIFY(!p->isProcessing());
    QVERIFY(find("showQrButton")->isEnabled());
  }

  void confirmation_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("message");
    const QString local = QDateTime(QDate(2025, 3, 7), QTime(10, 5), QTimeZone::utc())
                              .toLocalTime()
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QTest::addRow("sent") << R"({"recipients": 4, "expires_at": "2025-03-07T10:05:00Z"})"
                          << QStringLiteral("تم إرسال طلب تأكيد الحضور إلى 4 طالباً\nينتهي الطلب: ") + local;
    QTest::addRow("no recipients, no expiry") << "{}" << QStringLiteral("تم إرسال طلب تأكيد الحضور إلى 0 طالباً");
    QTest::addRow("no answer in 25 seconds")
        << kNoAnswer << QStringLiteral("تعذر إرسال طلب تأكيد الحضور: ") + AppErrorMessage::networkMessage;
  }
  void confirmation() {
    QFETCH(QString, reply);
    QFETCH(QString, message);
    AttendanceManagementPage* p = openSession("ss-open");
    QVERIFY(p);
    answer("teacher_create_attendance_confirmation", reply);
    if (reply == kNoAnswer) tx::setTimeScale(0.01);
    const int listReads = requestCount(host->backend, "/rest/v1/attendance", "GET");
    QVERIFY(settleAfter([&] { return confirmMinutes("sendConfirmationButton", "confirmationDialog", 15); }));
    QCOMPARE(lastSnack(), message);
    QCOMPARE(QString::fromUtf8(tx::dumpJson(procedureParams(host->backend, "teacher_create_attendance_confirmation"))),
             QStringLiteral(R"({"p_session_id":"ss-open","p_valid_minutes":15})"));
    // A sent request reads the list once more; a failed one leaves it as it was.
    QCOMPARE(requestCount(host->backend, "/rest/v1/attendance", "GET"), listReads + (reply == kNoAnswer ? 0 : 1));
    QVERIFY(!p->isProcessing());
  }

  // Cancelling either dialog sends nothing and leaves the screen free.
  void cancelledDialogsSendNothing() {
    AttendanceManagementPage* p = openSession("ss-open");
    QVERIFY(p);
    for (const auto& [button, name] :
         {std::pair{"showQrButton", "qrSettingsDialog"}, std::pair{"sendConfirmationButton", "confirmationDialog"}}) {
      QVERIFY(tap(find<QPushButton>(button)));
      QDialog* dialog = waitForDialog(name);
      QVERIFY(dialog);
      if (QLatin1String(name) == QLatin1String("confirmationDialog"))
        saveDialogScreenshot(p, dialog, QStringLiteral("attendance_confirmation_dialog"));
      QVERIFY(tap(in<QPushButton>(dialog, QStringLiteral("cancelButton"))));
      QTRY_VERIFY(!openDialog(name));
      QVERIFY(!p->isProcessing());
    }
    QCOMPARE(procedureNames(host->backend), QStringList());
  }

  // The client killed in the middle of a push loses no queued mark: each one it queued is either
  // on the backend or still whole in the queue, and a later push sends what is left.
  void noQueuedMarkLostWhenKilledDuringSync() {
    host.reset();
    tx::BoxStore::close();
    const QString dir = scratchDir(QStringLiteral("attendance-sync-kill"));
    const int marks = 60;
    const auto lines =
        linesBeforeKill(QStringLiteral(ATTENDANCE_SYNC_WRITER), {dir, QString::number(marks)}, marks + 8);
    QVERIFY(lines);
    QStringList queuedOps;
    QSet<QString> written;
    for (const QByteArray& raw : *lines) {
      const QString line = QString::fromUtf8(raw);
      if (line.startsWith(QLatin1String("queued "))) queuedOps << line.mid(7);
      if (line.startsWith(QLatin1String("written "))) written.insert(line.mid(8));
      QVERIFY2(line != QLatin1String("done"), "the push ended before the kill");
    }
    QCOMPARE(queuedOps.size(), marks);
    QVERIFY(!written.isEmpty());

    tx::BoxStore::initialize(dir);
    tx::Box& box = tx::BoxStore::open(AttendanceRepository::kPendingBoxName);
    int left = 0;
    for (const QString& op : queuedOps) {
      const std::optional<Json> entry = box.get(op);
      QVERIFY2(entry || written.contains(op), qPrintable(op + QStringLiteral(" was lost")));
      if (!entry) continue;
      ++left;
      QVERIFY(entry->is_string());
      QCOMPARE(tx::textOf(tx::parseJson(QByteArray::fromStdString(entry->get<std::string>())), "operation_id"), op);
    }
    QVERIFY2(left > 0, "the push was not under way when the client died");
    QCOMPARE(box.size(), left);

    // The next start pushes the rest.
    host = std::make_unique<PageHost>();
    host->addRows(kAttendanceManagementPageRows);
    // The marked students and the writer's session are the course's: the backend takes marks of
    // its students at its sessions only.
    Json students = Json::array();
    for (int i = 0; i < marks; ++i)
      students.push_back(Json{{"course_id", "c1"}, {"student_id", tx::toStd(QStringLiteral("s-%1").arg(i))}, {"status", "active"}});
    host->addRows(Json{{"enrollments", students},
                       {"attendance_sessions", Json::array({Json{{"id", "ss1"}, {"course_id", "c1"}, {"status", "open"}}})}});
    QVERIFY_THROWS_NO_EXCEPTION(host->signInAs(Role::Teacher, kTeacher));
    AttendanceManagementPage* p = open();
    QVERIFY(p);
    QCOMPARE(p->pendingCount(), left);
    QVERIFY(tap(find("syncButton")));
    QVERIFY(QTest::qWaitFor([p] { return p->settledCount() > 0; }, 60000));
    QCOMPARE(lastSnack(), QStringLiteral("تمت مزامنة %1 عملية، وتعذر مزامنة 0 عملية. المتبقي: 0").arg(left));
    QCOMPARE(int(host->backend.db().rowsWhere("attendance", "session_id", Json("ss1")).size()), left);
  }

  // The code's expiry reads to the second ("12:24:00", not "12:24:00.302"), whatever fraction the
  // backend wrote.
  void localMomentText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    QTest::addRow("microseconds") << "2025-03-07T10:05:00.302456Z" << true;
    QTest::addRow("milliseconds only") << "2025-03-07T10:05:00.5Z" << true;
    QTest::addRow("whole seconds") << "2025-03-07T10:05:00Z" << true;
    QTest::addRow("not a date") << "soon" << false;
  }
  void localMomentText() {
    QFETCH(QString, text);
    QFETCH(bool, reads);
    const Json reply = Json{{"expires_at", tx::toStd(text)}};
    const std::optional<QString> shown = AttendanceManagementPage::localMomentText(AttendanceRequestReply(reply).expiresAt());
    QCOMPARE(bool(shown), reads);
    if (!reads) return;
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs).toLocalTime();
    QCOMPARE(*shown, at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  }
};

QTEST_MAIN(TstAttendanceManagementPage)
#include "tst_attendance_management_page.moc"
