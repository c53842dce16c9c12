// The support chat against the local backend, teacher and administrator each on a client of their
// own: texts and what they do to the ticket, attachments and their signed links, the finish dialog
// with its two paths, and the report PDF read back with poppler.

#include "app/core/data/channel_subscription.h"
#include "app/core/widgets/conversation_view.h"
#include "app/core/widgets/linkified_text.h"
#include "app/features/support/data/support_report.h"
#include "app/features/support/data/support_repository.h"
#include "app/features/support/presentation/support_chat_page.h"
#include "tests/app/features/support/support_test_util.h"
#include "tests/platform/docs/docs_test_util.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/fake_picker.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QListView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>

using namespace testing;
using supporttest::Json;
using supporttest::messageRow;
using supporttest::PageHost;
using supporttest::Peer;
using supporttest::sendText;
using supporttest::storedTicket;
using supporttest::ticketRow;
using supporttest::waitIdle;
using tx::Json;

namespace {

const QString kTicket = QStringLiteral("k1");

// A host signed in as the teacher, holding ticket k1 in the status (with two messages) and an
// administrator on a client of their own.
struct TwoSides {
  std::unique_ptr<PageHost> host = std::make_unique<PageHost>();
  std::unique_ptr<Peer> admin;

  explicit TwoSides(const QString& status) {
    host->signInAs(Role::Teacher);
    admin = std::make_unique<Peer>(*host, AppFixture::emailOf(host->addUser(Role::Admin)));
    Json rows{{"support_tickets", Json::array({ticketRow(kTicket, status)})},
              {"support_messages",
               Json::array({messageRow("m1", kTicket, "teacher", "لا يعمل رفع الفيديو.", "2026-12-10T08:00:00Z"),
                            messageRow("m2", kTicket, "admin", "هل جربت ملفًا أصغر؟", "2026-12-10T08:05:00Z")})}};
    host->addRows(rows);
    host->backend.storage().createBucket(SupportRepository::bucket, false);
    host->backend.clearRequests();
  }
  ~TwoSides() {
    admin.reset();
    host.reset();
  }
  SupportChatPage* teacherChat() {
    auto* page = new SupportChatPage(host->app(), Held<SupportTicketRow>(storedTicket(*host, kTicket)), false);
    host->show(page);
    return waitIdle(page) ? page : nullptr;
  }
  SupportChatPage* adminChat() {
    auto* page = new SupportChatPage(*admin->services, Held<SupportTicketRow>(storedTicket(*host, kTicket)), true);
    admin->navigator.replaceAll(page);
    return waitIdle(page) ? page : nullptr;
  }
  Json ticket() { return storedTicket(*host, kTicket); }
  int ticketWrites() { return requestCount(host->backend, "/rest/v1/support_tickets", "PATCH"); }
};

QDialog* chooseOutcome(SupportChatPage* page, const QString& outcome, const QString& summary) {
  if (!tap(page->findChild<QToolButton*>(QStringLiteral("finishButton")))) return nullptr;
  QDialog* dialog = waitForDialog(QStringLiteral("finishDialog"));
  if (!dialog) return nullptr;
  auto* box = dialog->findChild<QComboBox*>(QStringLiteral("outcomeBox"));
  box->setCurrentIndex(box->findData(outcome));
  dialog->findChild<QPlainTextEdit*>(QStringLiteral("summaryInput"))->setPlainText(summary);
  tap(dialog->findChild<QPushButton*>(QStringLiteral("saveButton")));
  return dialog;
}

// The page's text as a reader copies it: presentation forms folded, direction marks dropped.
QString pdfText(const QByteArray& pdf) {
  const QString path = docs_test::writeTemp(QStringLiteral("support-report.pdf"), pdf);
  return docs_test::run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")})
      .out.normalized(QString::NormalizationForm_KC)
      .remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
}

// Whether one line holds both: poppler places the Latin runs of a right-to-left line by their
// visual side, so a line is not compared whole.
bool lineHas(const QString& text, const QString& label, const QString& value) {
  for (const QString& line : text.split(u'\n'))
    if (line.contains(label) && line.contains(value)) return true;
  return false;
}

}  // namespace

class TstSupportChat : public QObject {
  Q_OBJECT

 private slots:
  // The conversation oldest first, shown from its newest end.
  void loadEndsAtTheNewest() {
    TwoSides sides(QStringLiteral("open"));
    Json more = Json::array();
    for (int i = 0; i < 40; ++i)
      more.push_back(messageRow(QStringLiteral("n%1").arg(i), kTicket, i % 2 ? "admin" : "teacher",
                                QStringLiteral("رسالة رقم %1").arg(i),
                                QStringLiteral("2026-12-11T08:%1:00Z").arg(i, 2, 10, QChar('0'))));
    sides.host->addRows(Json{{"support_messages", more}});
    SupportChatPage* page = sides.teacherChat();
    QVERIFY(page);
    QCOMPARE(page->messageCount(), 42);
    QCOMPARE(tx::textOf(page->message(0).json(), "id"), QString("m1"));
    QCOMPARE(tx::textOf(page->message(page->messageCount() - 1).json(), "id"), QString("n39"));
    QScrollBar* bar = page->messageList()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    QVERIFY(saveScreenshot(page, "support_chat_teacher"));

    // Part of the newest message's text, selected over its bubble and copied from the keyboard.
    QListView* list = page->messageList();
    LinkifiedText* text = page->selectableText()->open(list->model()->index(41, 0), true);
    QVERIFY(text);
    QCOMPARE(text->fullText(), QString("رسالة رقم 39"));
    QVERIFY(text->isVisible());
    QGuiApplication::clipboard()->clear();
    text->setSelection(6, 3);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("رقم"));
  }

  // Each side hears the other's new messages while its chat is open, with no reload of its own: the
  // teacher's client joins the ticket's channel as the administrator's does.
  void bothSidesHearEachOtherLive() {
    TwoSides sides(QStringLiteral("open"));
    SupportChatPage* teacher = sides.teacherChat();
    SupportChatPage* admin = sides.adminChat();
    QVERIFY(teacher && admin);
    QTRY_VERIFY(teacher->feed() && teacher->feed()->isJoined() && admin->feed() && admin->feed()->isJoined());
    QCOMPARE(teacher->feed()->name(), QString("support-chat-k1"));
    const int teacherLoads = teacher->loadCount();
    const int adminLoads = admin->loadCount();

    QVERIFY(sendText(admin, QStringLiteral("جرّب الآن من فضلك.")));
    QTRY_COMPARE(teacher->messageCount(), 3);
    QCOMPARE(tx::textOf(teacher->message(teacher->messageCount() - 1).json(), "message_text"), QString("جرّب الآن من فضلك."));

    QVERIFY(sendText(teacher, QStringLiteral("ما زال الرفع متوقفًا.")));
    QTRY_COMPARE(admin->messageCount(), 4);
    QCOMPARE(tx::textOf(admin->message(admin->messageCount() - 1).json(), "message_text"), QString("ما زال الرفع متوقفًا."));
    // Neither page loaded again for the other side's message.
    QCOMPARE(teacher->loadCount(), teacherLoads + 1);
    QCOMPARE(admin->loadCount(), adminLoads + 1);
    QCOMPARE(teacher->messageCount(), 4);
    QCOMPARE(admin->messageCount(), 4);
  }

  // A teacher renamed after opening the ticket is named as the profile reads now: in the chat's
  // strip once the chat reads the ticket again, and in the report.
  void renamedTeacherIsNamedByTheCurrentName() {
    TwoSides sides(QStringLiteral("open"));
    auto recorder = std::make_shared<testing::RecordingOutput>();
    sides.admin->services->setDocumentOutput(recorder);
    const auto rename = [&](const char* name) {
      sides.host->backend.db().update(
          QStringLiteral("profiles"), [](const Json& row) { return tx::textOf(row, "id") == "u-teacher"; },
          Json{{"full_name", name}});
    };
    rename("أحمد المعلم");
    SupportChatPage* page = sides.adminChat();
    QVERIFY(page);
    QCOMPARE(textIn(page, "teacherStrip"), QString("المعلم: أحمد المعلم • البريد: u-teacher@example.test"));
    rename("أحمد بن سالم");
    QVERIFY(sendText(page, QStringLiteral("سنراجع الحساب.")));
    QCOMPARE(textIn(page, "teacherStrip"), QString("المعلم: أحمد بن سالم • البريد: u-teacher@example.test"));
    // The stored ticket keeps the name it was opened with.
    QCOMPARE(tx::textOf(sides.ticket(), "teacher_name"), QString("أحمد المعلم"));

    QVERIFY(chooseOutcome(page, "resolved", QStringLiteral("تمت مراجعة الحساب.")));
    QDialog* done = waitForDialog(QStringLiteral("reportDialog"));
    QVERIFY(done);
    // The ticket as finished, before any read, keeps the name read beside it.
    QVERIFY(page->isFinished());
    QCOMPARE(textIn(page, "teacherStrip"), QString("المعلم: أحمد بن سالم • البريد: u-teacher@example.test"));
    QVERIFY(tap(done->findChild<QPushButton*>(QStringLiteral("saveButton"))));
    QTRY_COMPARE(recorder->previews.size(), 1);
    const QString text = pdfText(recorder->previews.first());
    QVERIFY2(lineHas(text, QStringLiteral("المعلم"), QStringLiteral("أحمد بن سالم")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("أحمد المعلم")), qPrintable(text));
    QVERIFY(tap(done->findChild<QPushButton*>(QStringLiteral("cancelButton"))));
    QTRY_VERIFY(waitIdle(page));
  }

  // An administrator's text moves an unfinished ticket to in_progress with the time of the text; a
  // teacher's changes nothing on the ticket; an ended ticket is never moved back, whoever writes.
  void whoMovesTheTicket_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("afterAdmin");
    QTest::addRow("open") << "open"
                          << "in_progress";
    QTest::addRow("waiting for the teacher") << "waiting_teacher"
                                             << "in_progress";
    QTest::addRow("no status") << "-"
                               << "in_progress";
    QTest::addRow("resolved elsewhere") << "resolved"
                                        << "resolved";
    QTest::addRow("partially resolved elsewhere") << "partially_resolved"
                                                  << "partially_resolved";
    QTest::addRow("unresolved elsewhere") << "unresolved"
                                          << "unresolved";
    QTest::addRow("closed elsewhere") << "closed"
                                      << "closed";
  }
  void whoMovesTheTicket() {
    QFETCH(QString, status);
    QFETCH(QString, afterAdmin);
    // Both open the chat while the ticket is open; the status of the case is set afterwards, as a
    // finish on another administrator's screen would.
    TwoSides sides(QStringLiteral("open"));
    SupportChatPage* teacher = sides.teacherChat();
    SupportChatPage* admin = sides.adminChat();
    QVERIFY(teacher && admin);
    sides.host->backend.db().update(
        QStringLiteral("support_tickets"), [](const Json&) { return true; },
        Json{{"status", status == "-" ? Json() : Json(status.toStdString())}});
    const bool ended = SupportRepository::finishedStatuses.contains(status);
    if (!ended) {
      QVERIFY(sendText(teacher, QStringLiteral("ما زالت المشكلة قائمة.")));
      QCOMPARE(sides.ticketWrites(), 0);
      QCOMPARE(tx::textOf(sides.ticket(), "updated_at"), QString("2026-12-10T08:00:00Z"));
    }
    QVERIFY(sendText(admin, QStringLiteral("نعمل على الحل الآن.")));
    const Json stored = sides.ticket();
    QCOMPARE(tx::textOf(stored, "status"), afterAdmin);
    QCOMPARE(tx::textOf(stored, "updated_at"),
             ended ? QString("2026-12-10T08:00:00Z") : QString("2026-12-15T09:30:00.000Z"));
    // The message itself is stored either way, and the administrator sees the ticket as it is now.
    QCOMPARE(tx::textOf(admin->message(admin->messageCount() - 1).json(), "message_text"), QString("نعمل على الحل الآن."));
    QCOMPARE(tx::textOf(admin->message(admin->messageCount() - 1).json(), "sender_role"), QString("admin"));
    QCOMPARE(admin->isFinished(), ended);
    auto* composer = admin->findChild<QWidget*>(QStringLiteral("composer"));
    QCOMPARE(composer->isVisible(), !ended);
    QCOMPARE(admin->findChild<QLabel*>(QStringLiteral("finishedNote"))->isVisible(), ended);
    QCOMPARE(admin->findChild<QToolButton*>(QStringLiteral("finishButton"))->isVisible(), !ended);
    if (ended)
      QCOMPARE(admin->findChild<QLabel*>(QStringLiteral("finishedNote"))->text(),
               QString("تم إنهاء الطلب. احتُفظ بالمحادثة والتقرير في الأرشيف."));
  }

  // Blanks send nothing; a second press while the first send runs is ignored.
  void sendsOnceAndNeverBlanks() {
    TwoSides sides(QStringLiteral("open"));
    SupportChatPage* page = sides.teacherChat();
    QVERIFY(page);
    auto* input = page->findChild<QPlainTextEdit*>(QStringLiteral("messageInput"));
    auto* send = page->findChild<QPushButton*>(QStringLiteral("sendButton"));
    // The send arrow points the way the Arabic text runs.
    QCOMPARE(arrowDirection(send), -1);
    input->setPlainText(QStringLiteral("   \n  "));
    send->click();
    input->setPlainText(QStringLiteral("مرحبًا"));
    page->sendText();
    page->sendText();
    QTRY_VERIFY(waitIdle(page) && page->messageCount() == 3);
    QCOMPARE(requestCount(sides.host->backend, "/rest/v1/support_messages", "POST"), 1);
    QCOMPARE(input->toPlainText(), QString());
    // Enter starts a new line; Ctrl+Enter sends, as in the other conversations.
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("line"));
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(input->toPlainText(), QStringLiteral("line\n"));
    QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
    QTRY_VERIFY(waitIdle(page) && page->messageCount() == 4);
    QCOMPARE(requestCount(sides.host->backend, "/rest/v1/support_messages", "POST"), 2);
  }

  // Sent by its button from the keyboard, on either side, the keyboard stays in the composer for
  // the next message: not on the button, which waits meanwhile, nor on the controls after it
  // ("إنهاء الطلب وإعداد التقرير", "رجوع").
  void keyboardStaysInTheComposer_data() {
    QTest::addColumn<bool>("admin");
    QTest::addRow("teacher") << false;
    QTest::addRow("administrator") << true;
  }
  void keyboardStaysInTheComposer() {
    QFETCH(bool, admin);
    TwoSides sides(QStringLiteral("open"));
    SupportChatPage* page = admin ? sides.adminChat() : sides.teacherChat();
    QVERIFY(page);
    page->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page->window()));
    auto* input = page->findChild<QPlainTextEdit*>(QStringLiteral("messageInput"));
    auto* send = page->findChild<QPushButton*>(QStringLiteral("sendButton"));
    const int before = page->messageCount();
    input->setPlainText(QStringLiteral("شكرًا لكم"));
    send->setFocus(Qt::TabFocusReason);
    QTest::keyClick(send, Qt::Key_Space);
    QTRY_VERIFY(waitIdle(page) && page->messageCount() == before + 1);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(input));
  }

  // A picked file goes under the ticket's folder with a safe name, then its message names it as
  // picked; only a name ending exactly in ".png" is sent as a picture.
  void attachmentStoredUnderASafeName_data() {
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("contentType");
    QTest::addRow("teacher, Arabic name with a blank") << false << "صورة 1.PNG"
                                                       << "_____1.PNG"
                                                       << "application/octet-stream";
    QTest::addRow("administrator, png") << true << "log-file_2.png"
                                        << "log-file_2.png"
                                        << "image/png";
    QTest::addRow("teacher, an emoji is one mark") << false << "😀 x.txt"
                                                   << "__x.txt"
                                                   << "application/octet-stream";
  }
  void attachmentStoredUnderASafeName() {
    QFETCH(bool, admin);
    QFETCH(QString, fileName);
    QFETCH(QString, storedName);
    QFETCH(QString, contentType);
    TwoSides sides(QStringLiteral("waiting_teacher"));
    auto picker = std::make_shared<FakePicker>();
    picker->files = QList<tx::PickedFile>{{fileName, QByteArray("\x89PNG bytes"), -1}};
    AppServices& services = admin ? *sides.admin->services : sides.host->app();
    services.setFilePicker(picker);
    SupportChatPage* page = admin ? sides.adminChat() : sides.teacherChat();
    QVERIFY(page);
    const int loads = page->loadCount();
    QVERIFY(tap(page->findChild<QToolButton*>(QStringLiteral("attachButton"))));
    QTRY_VERIFY(page->loadCount() > loads && waitIdle(page));

    const QStringList objects = sides.host->backend.storage().objectNames(SupportRepository::bucket);
    QCOMPARE(objects.size(), 1);
    const QRegularExpression expected(QStringLiteral("^k1/(\\d+)_") + QRegularExpression::escape(storedName) +
                                      QLatin1Char('$'));
    QVERIFY2(expected.match(objects.first()).hasMatch(), qPrintable(objects.first()));
    const auto object = sides.host->backend.storage().object(SupportRepository::bucket, objects.first());
    QCOMPARE(object->contentType, contentType);
    QCOMPARE(object->cacheControl, QString("max-age=3600"));
    const Json last = page->message(page->messageCount() - 1).json();
    QCOMPARE(tx::textOf(last, "message_text"), QStringLiteral("مرفق: ") + fileName);
    QCOMPARE(tx::textOf(last, "attachment_name"), fileName);
    QCOMPARE(tx::textOf(last, "attachment_path"), objects.first());
    QCOMPARE(tx::textOf(last, "sender_role"), QString(admin ? "admin" : "teacher"));
    // An attachment leaves the ticket alone in either mode.
    QCOMPARE(sides.ticketWrites(), 0);
    QCOMPARE(tx::textOf(sides.ticket(), "status"), QString("waiting_teacher"));
  }

  // Cancelling the picker says nothing; a picker that cannot open says so.
  void pickerCancelledOrFailing() {
    TwoSides sides(QStringLiteral("open"));
    auto picker = std::make_shared<FakePicker>();
    sides.host->app().setFilePicker(picker);
    SupportChatPage* page = sides.teacherChat();
    QVERIFY(page);
    tx::SnackBar::clearHistory();
    page->attachFile();
    QTRY_COMPARE(picker->asked.size(), 1);
    QVERIFY(!picker->asked.first().allowMultiple);
    picker->fail = true;
    page->attachFile();
    QTRY_COMPARE(snackTexts().size(), 1);
    QVERIFY(snackTexts().first().startsWith(QStringLiteral("تعذر إرفاق الملف: ")));
    QCOMPARE(requestCount(sides.host->backend, "/storage/v1"), 0);
  }

  // The attachment button puts a link valid for 60 seconds on the clipboard; a link that cannot be
  // made leaves the clipboard alone.
  void signedLinkToTheClipboard_data() {
    QTest::addColumn<bool>("stored");
    QTest::addRow("stored object") << true;
    QTest::addRow("missing object") << false;
  }
  void signedLinkToTheClipboard() {
    QFETCH(bool, stored);
    TwoSides sides(QStringLiteral("open"));
    const QString path = QStringLiteral("k1/1765400000000_report.pdf");
    if (stored)
      sides.host->backend.storage().putObject(SupportRepository::bucket, path, "%PDF-1.4", "application/pdf",
                                              "u-teacher");
    Json message = messageRow("m3", kTicket, "teacher", "مرفق: report.pdf", "2026-12-10T08:10:00Z");
    message["attachment_path"] = path.toStdString();
    message["attachment_name"] = "report.pdf";
    sides.host->addRows(Json{{"support_messages", Json::array({message})}});
    SupportChatPage* page = sides.adminChat();
    QVERIFY(page);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    tx::SnackBar::clearHistory();
    // The button as the bubble draws it, clicked where it stands.
    QListView* list = page->messageList();
    list->scrollToBottom();
    const QRect button = page->attachmentButtonRect(2);
    QVERIFY(!button.isEmpty());
    QCOMPARE(page->attachmentButtonRect(0), QRect());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
    QTRY_COMPARE(snackTexts().size(), 1);
    if (!stored) {
      QVERIFY(snackTexts().first().startsWith(QStringLiteral("تعذر إنشاء رابط للمرفق: ")));
      QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
      return;
    }
    QCOMPARE(snackTexts().first(), QString("تم نسخ رابط آمن مؤقت للمرفق."));
    const QString link = QGuiApplication::clipboard()->text();
    QVERIFY2(link.startsWith(sides.host->backend.baseUrl() + "/storage/v1/object/sign/support-attachments/k1/"),
             qPrintable(link));
    const auto sign = sides.host->backend.requestsTo("/storage/v1/object/sign/support-attachments", "POST");
    QCOMPARE(sign.size(), 1);
    QCOMPARE(tx::intOr(tx::field(sign.first().json(), "expiresIn"), -1), qint64(60));
    // The page does not open the link.
    QVERIFY(sides.host->launcher->launched.isEmpty());
  }

  // A summary is required for every outcome: blank, the dialog stays open and nothing is written.
  void blankSummaryKeepsTheDialogOpen_data() {
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("summary");
    QTest::addRow("resolved, empty") << "resolved"
                                     << "";
    QTest::addRow("waiting, blanks") << "waiting_teacher"
                                     << "  \n ";
  }
  void blankSummaryKeepsTheDialogOpen() {
    QFETCH(QString, outcome);
    QFETCH(QString, summary);
    TwoSides sides(QStringLiteral("open"));
    SupportChatPage* page = sides.adminChat();
    QVERIFY(page);
    QDialog* dialog = chooseOutcome(page, outcome, summary);
    QVERIFY(dialog);
    // The outcomes in order, the first chosen at the start.
    auto* box = dialog->findChild<QComboBox*>(QStringLiteral("outcomeBox"));
    QStringList labels;
    for (int i = 0; i < box->count(); ++i) labels << box->itemText(i);
    QCOMPARE(labels,
             (QStringList{"تمت المعالجة", "تمت المعالجة جزئيًا", "لم تتم المعالجة", "بانتظار معلومات من المعلم"}));
    QTest::qWait(50);
    QVERIFY(dialog->isVisible());
    QCOMPARE(sides.ticketWrites(), 0);
    QCOMPARE(requestCount(sides.host->backend, "/storage/v1"), 0);
    QVERIFY(saveDialogScreenshot(page, dialog, "support_finish_dialog"));
    tap(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    QTRY_VERIFY(!openDialog(QStringLiteral("finishDialog")));
    QVERIFY(!page->isFinishing());
  }

  // Waiting for the teacher writes the status and the summary only, makes no report, and leaves
  // the ticket open to both sides.
  void waitingForTheTeacher() {
    TwoSides sides(QStringLiteral("in_progress"));
    SupportChatPage* page = sides.adminChat();
    QVERIFY(page);
    tx::SnackBar::clearHistory();
    const int loads = page->loadCount();
    QVERIFY(chooseOutcome(page, "waiting_teacher", QStringLiteral("  أرسل لنا لقطة من الخطأ.  ")));
    QTRY_VERIFY(page->loadCount() > loads && waitIdle(page));
    const Json stored = sides.ticket();
    QCOMPARE(tx::textOf(stored, "status"), QString("waiting_teacher"));
    QCOMPARE(tx::textOf(stored, "resolution_notes"), QString("أرسل لنا لقطة من الخطأ."));
    QVERIFY(tx::field(stored, "closed_at").is_null());
    QVERIFY(tx::field(stored, "report_path").is_null());
    QCOMPARE(tx::textOf(stored, "updated_at"), QString("2026-12-10T08:00:00Z"));
    QCOMPARE(requestCount(sides.host->backend, "/storage/v1"), 0);
    QTRY_VERIFY(snackTexts().contains(QString("تم تحديث حالة الطلب.")));
    QVERIFY(!openDialog(QStringLiteral("reportDialog")));
    QVERIFY(page->findChild<QWidget*>(QStringLiteral("composer"))->isVisible());
    QVERIFY(page->findChild<QToolButton*>(QStringLiteral("finishButton"))->isVisible());
    SupportChatPage* teacher = sides.teacherChat();
    QVERIFY(teacher && !teacher->isFinished());
    QVERIFY(sendText(teacher, QStringLiteral("هذه لقطة الخطأ.")));
    QCOMPARE(tx::textOf(sides.ticket(), "status"), QString("waiting_teacher"));
  }

  // A report outcome: the conversation as it stands now (a message that came after the chat was
  // opened included) goes into an A4 Amiri PDF, uploaded under a new name before the ticket's five
  // columns are written; the report can be previewed, and the chat is read-only from then on.
  void partiallyResolvedWithItsReport() {
    TwoSides sides(QStringLiteral("open"));
    auto recorder = std::make_shared<testing::RecordingOutput>();
    sides.admin->services->setDocumentOutput(recorder);
    SupportChatPage* page = sides.adminChat();
    QVERIFY(page);
    QCOMPARE(page->messageCount(), 2);
    Json late = messageRow("m3", kTicket, "teacher", "وصلت رسالتي الأخيرة بعد فتح المحادثة.", "2026-12-10T08:20:00Z");
    late["attachment_path"] = "k1/1765400000000_log.txt";
    late["attachment_name"] = "log.txt";
    sides.host->addRows(Json{{"support_messages", Json::array({late})}});

    QVERIFY(chooseOutcome(page, "partially_resolved", QStringLiteral("رُفع الحد الأقصى لحجم الملفات.")));
    QDialog* done = waitForDialog(QStringLiteral("reportDialog"));
    QVERIFY(done);
    QCOMPARE(textIn(done, "dialogTitle"), QString("تم إعداد التقرير"));
    QVERIFY(page->isFinishing());
    QVERIFY(saveDialogScreenshot(page, done, "support_report_dialog"));

    // The upload first, then the one write of the ticket.
    const QList<lb::Request>& log = sides.host->backend.requests();
    int upload = -1, write = -1;
    for (int i = 0; i < log.size(); ++i) {
      if (log[i].method == "POST" && log[i].path.startsWith("/storage/v1/object/support-attachments/")) upload = i;
      if (log[i].method == "PATCH" && log[i].path == "/rest/v1/support_tickets") write = i;
    }
    QVERIFY(upload >= 0 && write > upload);
    QCOMPARE(sides.ticketWrites(), 1);
    const QString reportName =
        QStringLiteral("k1/support_report_%1.pdf").arg(sides.admin->clock.nowUtc().toMSecsSinceEpoch());
    QCOMPARE(log[upload].path, QStringLiteral("/storage/v1/object/support-attachments/") + reportName);
    QCOMPARE(log[upload].header("content-type"), QByteArray("application/pdf"));
    QCOMPARE(log[upload].header("x-upsert"), QByteArray("false"));
    const Json written = log[write].json();
    QStringList columns;
    for (auto it = written.begin(); it != written.end(); ++it) columns << QString::fromStdString(it.key());
    columns.sort();
    QCOMPARE(columns, (QStringList{"closed_at", "report_path", "resolution_notes", "status", "updated_at"}));
    const Json stored = sides.ticket();
    QCOMPARE(tx::textOf(stored, "status"), QString("partially_resolved"));
    QCOMPARE(tx::textOf(stored, "report_path"), reportName);
    QCOMPARE(tx::textOf(stored, "closed_at"), QString("2026-12-15T09:30:00.000Z"));
    QCOMPARE(tx::textOf(stored, "updated_at"), QString("2026-12-15T09:30:00.000Z"));
    QCOMPARE(tx::textOf(stored, "resolution_notes"), QString("رُفع الحد الأقصى لحجم الملفات."));

    // The preview gets the stored bytes, as often as it is asked.
    QCOMPARE(
        textIn(done, "dialogText"),
        QString("حُفظ تقرير PDF في مساحة التخزين الخاصة. يمكنك معاينته أو طباعته، وتبقى المحادثة محفوظة داخل المنصة."));
    auto* preview = done->findChild<QPushButton*>(QStringLiteral("saveButton"));
    QCOMPARE(preview->text(), QString("معاينة / طباعة PDF"));
    QVERIFY(tap(preview) && tap(preview));
    QTRY_COMPARE(recorder->previews.size(), 2);
    const QByteArray pdf = sides.host->backend.storage().object(SupportRepository::bucket, reportName)->bytes;
    QCOMPARE(recorder->previews.first(), pdf);
    QVERIFY(done->isVisible());
    auto* close = done->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    QCOMPARE(close->text(), QString("إغلاق"));
    QVERIFY(tap(close));
    QTRY_VERIFY(waitIdle(page));
    QVERIFY(page->isFinished());
    QVERIFY(!page->findChild<QWidget*>(QStringLiteral("composer"))->isVisible());
    QVERIFY(!page->findChild<QToolButton*>(QStringLiteral("finishButton"))->isVisible());
    QCOMPARE(page->messageCount(), 3);

    // The report read back.
    const QString text = pdfText(pdf);
    QVERIFY2(lineHas(text, QStringLiteral("نتيجة المعالجة"), QStringLiteral("partially_resolved")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("تقرير الدعم الفني")) && text.contains(QStringLiteral("سجل المحادثة")),
             qPrintable(text));
    QVERIFY(lineHas(text, QStringLiteral("البريد الإلكتروني"), QStringLiteral("u-teacher@example.test")));
    QVERIFY(lineHas(text, QStringLiteral("ملخص الإجراء"), QStringLiteral("الحد الأقصى لحجم الملفات")));
    const qsizetype first = text.indexOf(QStringLiteral("لا يعمل رفع الفيديو"));
    const qsizetype second = text.indexOf(QStringLiteral("هل جربت"));
    const qsizetype third = text.indexOf(QStringLiteral("وصلت رسالتي الأخيرة بعد فتح المحادثة"));
    QVERIFY2(first > text.indexOf(QStringLiteral("سجل المحادثة")) && second > first && third > second,
             qPrintable(text));
    QVERIFY(lineHas(text, QStringLiteral("مرفق"), QStringLiteral("log.txt")));
    const QString path = docs_test::writeTemp(QStringLiteral("support-report.pdf"), pdf);
    const QString info = docs_test::run(QStringLiteral("pdfinfo"), {path}).out;
    QVERIFY2(info.contains(
                 QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))),
             qPrintable(info));
    const QString fonts = docs_test::run(QStringLiteral("pdffonts"), {path}).out;
    QStringList embedded;
    for (const QString& line : fonts.split(u'\n').mid(2))
      if (!line.trimmed().isEmpty()) embedded << line;
    QVERIFY2(!embedded.isEmpty(), qPrintable(fonts));
    // Amiri alone, both faces, embedded (the first yes/no column).
    QCOMPARE(embedded.size(), 2);
    for (const QString& line : embedded)
      QVERIFY2(line.contains(QRegularExpression(QStringLiteral("^Amiri-(Regular|Bold)\\s.*Identity-H\\s+yes\\b"))),
               qPrintable(fonts));
    // The first page, for a person to look at.
    const QString png = docs_test::outputPath(QStringLiteral("screenshots"), QStringLiteral("support_report"));
    QCOMPARE(
        docs_test::run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                                    QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                    QStringLiteral("1"), QStringLiteral("-singlefile"), path, png})
            .code,
        0);
  }

  // The report's own rules, on the document alone: a missing e-mail, a conversation without
  // messages, an attachment named twice (the message's text and the attachment line).
  void reportLines_data() {
    QTest::addColumn<bool>("withEmail");
    QTest::addColumn<bool>("withMessages");
    QTest::addRow("no e-mail, no messages") << false << false;
    QTest::addRow("an attachment") << true << true;
  }
  void reportLines() {
    QFETCH(bool, withEmail);
    QFETCH(bool, withMessages);
    Json ticket = ticketRow("k9", "open");
    if (!withEmail) ticket["teacher_email"] = nullptr;
    tx::JsonList messages;
    if (withMessages) {
      Json message = messageRow("m1", "k9", "teacher", "مرفق: screen.png", "2026-12-10T08:00:00Z");
      message["attachment_name"] = "screen.png";
      message["attachment_path"] = "k9/1765400000000_screen.png";
      messages << message;
    }
    const QString text = pdfText(supportreport::build(SupportTicketRow(ticket), messages, "resolved", QStringLiteral("تم الحل")));
    QCOMPARE(lineHas(text, QStringLiteral("البريد الإلكتروني"), QStringLiteral("غير متاح")), !withEmail);
    QStringList lines;
    for (const QString& line : text.split(u'\n'))
      if (!line.trimmed().remove(QChar(0x0C)).isEmpty()) lines << line.trimmed();
    if (!withMessages) QVERIFY2(lines.last().contains(QStringLiteral("سجل المحادثة")), qPrintable(text));
    QCOMPARE(text.count(QStringLiteral("screen.png")), withMessages ? 2 : 0);
  }

  // A ticket finished by another administrator after the chat was opened is not finished again: the
  // report path stops before the ticket is written and the chat shows the ticket as finished.
  void finishedElsewhereIsNotFinishedAgain() {
    TwoSides sides(QStringLiteral("open"));
    SupportChatPage* page = sides.adminChat();
    QVERIFY(page);
    sides.host->backend.db().update(
        QStringLiteral("support_tickets"), [](const Json&) { return true; }, Json{{"status", "resolved"}});
    tx::SnackBar::clearHistory();
    QVERIFY(chooseOutcome(page, "unresolved", QStringLiteral("لم يُعثر على السبب.")));
    QTRY_VERIFY(!snackTexts().isEmpty());
    QCOMPARE(snackTexts().first(), QString("تعذر إنهاء الطلب: انتهت معالجة هذا الطلب من قبل."));
    QTRY_VERIFY(waitIdle(page) && page->isFinished());
    QCOMPARE(sides.ticketWrites(), 0);
    QCOMPARE(requestCount(sides.host->backend, "/storage/v1"), 0);
    QCOMPARE(tx::textOf(sides.ticket(), "status"), QString("resolved"));
    QVERIFY(!page->findChild<QWidget*>(QStringLiteral("composer"))->isVisible());
  }
};

QTEST_MAIN(TstSupportChat)
#include "tst_support_chat.moc"
