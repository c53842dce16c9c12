// The support ticket list of both roles and the teacher's new ticket against the local backend,
// and the demo's tickets with pictures of the list and a chat.

#include "app/features/support/data/support_repository.h"
#include "app/features/support/presentation/support_chat_page.h"
#include "app/features/support/presentation/support_ticket_list.h"
#include "app/core/widgets/page_kit.h"
#include "localbackend/local_backend.h"
#include "tests/app/features/support/support_test_util.h"
#include "tests/support/action_row_finders.h"
#include "tests/support/dialog_shot.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>

using namespace testing;
using supporttest::Json;
using supporttest::PageHost;
using supporttest::waitIdle;
using tx::Json;

namespace {

// Tickets of two teachers: k-old (closed, oldest), k-mine (waiting, newest), k-other (another
// teacher's, unknown status), k-never (never updated).
const char* kTickets = R"({"support_tickets": [
  {"id": "k-old", "teacher_id": "u-teacher", "teacher_name": "أحمد المعلم", "subject": "حساب مغلق", "status": "closed",
   "created_at": "2026-12-01T08:00:00Z", "updated_at": "2026-12-02T08:00:00Z"},
  {"id": "k-never", "teacher_id": "u-teacher", "teacher_name": "أحمد المعلم", "subject": null, "status": null,
   "created_at": "2026-12-09T08:00:00Z", "updated_at": null},
  {"id": "k-mine", "teacher_id": "u-teacher", "teacher_name": "أحمد المعلم", "subject": "رفع الفيديو", "status": "waiting_teacher",
   "created_at": "2026-12-03T08:00:00Z", "updated_at": "2026-12-12T08:00:00Z"},
  {"id": "k-other", "teacher_id": "u-other", "teacher_name": null, "subject": "طلب آخر", "status": "escalated",
   "created_at": "2026-12-04T08:00:00Z", "updated_at": "2026-12-11T08:00:00Z"}
]})";

InfoCardList* ticketList(QWidget* page) { return page->findChild<InfoCardList*>(QStringLiteral("ticketCards")); }

// The cards' titles, their lines under the title as a reader sees them (the marks that keep a
// time's order are left out), or their icons.
QStringList cardTitles(QWidget* page) {
  QStringList out;
  InfoCardList* list = ticketList(page);
  for (int i = 0; i < list->cards()->rowCount(); ++i) out << list->cards()->lookAt(i).title;
  return out;
}
QStringList cardSubtitles(QWidget* page) {
  QStringList out;
  InfoCardList* list = ticketList(page);
  for (int i = 0; i < list->cards()->rowCount(); ++i)
    out << list->cards()->lookAt(i).body.remove(QRegularExpression(QStringLiteral("[\\x{2066}-\\x{2069}]")));
  return out;
}
QStringList cardIcons(QWidget* page) {
  QStringList out;
  InfoCardList* list = ticketList(page);
  for (int i = 0; i < list->cards()->rowCount(); ++i)
    out << (list->cards()->lookAt(i).tileIcon == AppIcon::CheckCircle ? QStringLiteral("finished")
                                                                      : QStringLiteral("open"));
  return out;
}

// Clicks the card of the ticket shown at that place.
bool tapTicket(QWidget* page, int at) {
  InfoCardList* list = ticketList(page);
  return at >= 0 && at < list->cards()->rowCount() && clickCard(list, list->cards()->keyAt(at));
}

// Opens the new-ticket form and fills it.
QDialog* fillNewTicket(SupportTicketList* list, const QString& subject, const QString& description) {
  if (!tap(list->findChild<QPushButton*>(QStringLiteral("newTicketButton")))) return nullptr;
  QDialog* dialog = waitForDialog(QStringLiteral("newTicketDialog"));
  if (!dialog) return nullptr;
  dialog->findChild<QLineEdit*>(QStringLiteral("subjectInput"))->setText(subject);
  dialog->findChild<QPlainTextEdit*>(QStringLiteral("descriptionInput"))->setPlainText(description);
  return dialog;
}

}  // namespace

class TstSupportTickets : public QObject {
  Q_OBJECT

 private slots:
  // Administrators see every ticket under its teacher's name, teachers their own; the most
  // recently updated first, never-updated last; the status labels and icons.
  void listOfEachRole_data() {
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("subjects");
    QTest::addColumn<QStringList>("subtitles");
    QTest::addColumn<QStringList>("icons");
    QTest::addRow("administrator") << true << "مركز الدعم الفني"
                                   << QStringList{"رفع الفيديو", "طلب آخر", "حساب مغلق", "طلب دعم"}
                                   << QStringList{"أحمد المعلم • بانتظار رد المعلم\n2026-12-12T08:00:00Z",
                                                  "معلم • escalated\n2026-12-11T08:00:00Z",
                                                  "أحمد المعلم • مغلقة\n2026-12-02T08:00:00Z",
                                                  "أحمد المعلم • غير محددة\n2026-12-09T08:00:00Z"}
                                   << QStringList{"open", "open", "finished", "open"};
    QTest::addRow("teacher") << false << "الدعم الفني" << QStringList{"رفع الفيديو", "حساب مغلق", "طلب دعم"}
                             << QStringList{"بانتظار رد المعلم\n2026-12-12T08:00:00Z", "مغلقة\n2026-12-02T08:00:00Z",
                                            "غير محددة\n2026-12-09T08:00:00Z"}
                             << QStringList{"open", "finished", "open"};
  }
  void listOfEachRole() {
    QFETCH(bool, admin);
    QFETCH(QString, title);
    QFETCH(QStringList, subjects);
    QFETCH(QStringList, subtitles);
    QFETCH(QStringList, icons);
    auto host = PageHost::with(admin ? Role::Admin : Role::Teacher, kTickets);
    SupportTicketList* list = admin ? static_cast<SupportTicketList*>(new AdminSupportPage(host->app()))
                                    : new TeacherSupportPage(host->app());
    host->show(list);
    QTRY_VERIFY(list->loadCount() == 1 && !list->isLoading());
    QCOMPARE(list->objectName(), QString(admin ? "AdminSupportPage" : "TeacherSupportPage"));
    QCOMPARE(textIn(list, "appBarTitle"), title);
    QCOMPARE(cardTitles(list), subjects);
    QCOMPARE(cardSubtitles(list), subtitles);
    QCOMPARE(cardIcons(list), icons);
    QCOMPARE(list->findChild<QPushButton*>(QStringLiteral("newTicketButton")) != nullptr, !admin);
    const auto reads = host->backend.requestsTo("/rest/v1/support_tickets", "GET");
    QCOMPARE(reads.size(), 1);
    QCOMPARE(reads.first().queryValue("order"), QString("updated_at.desc.nullslast"));
    QCOMPARE(reads.first().queryValue("teacher_id"), admin ? QString() : QString("eq.u-teacher"));
    QVERIFY(saveScreenshot(list, admin ? "support_list_admin" : "support_list_teacher"));
  }

  // Thousands of tickets are all there once the load returns, and only the cards in sight are
  // drawn; the last one still opens its chat.
  void thousandsOfTickets() {
    Json many = Json::array();
    for (int i = 0; i < 5000; ++i)
      many.push_back(
          Json{{"id", tx::toStd(QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0')))},
               {"teacher_id", "u-teacher"},
               {"teacher_name", "أحمد المعلم"},
               {"subject", tx::toStd(QStringLiteral("طلب %1").arg(i))},
               {"status", "open"},
               {"created_at", "2026-12-01T08:00:00Z"},
               {"updated_at",
                tx::toStd(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 60).toString(Qt::ISODate))}});
    auto host = PageHost::with(Role::Admin, "{}");
    host->addRows(Json{{"support_tickets", many}});
    auto* list = new AdminSupportPage(host->app());
    QVERIFY(host->showPage(list, true));
    QTRY_VERIFY(list->loadCount() == 1 && !list->isLoading());
    QCOMPARE(ticketList(list)->cards()->rowCount(), 5000);
    QCOMPARE(ticketList(list)->cards()->keyAt(0), QString("t4999"));
    const int painted = paintedRows(ticketList(list), list);
    QVERIFY2(painted > 0 && painted < 30, qPrintable(QString::number(painted)));
    QVERIFY(list->findChildren<QWidget*>().size() < 300);
    QVERIFY(tapTicket(list, 4999));
    QTRY_VERIFY(qobject_cast<SupportChatPage*>(host->page()));
    QCOMPARE(tx::textOf(qobject_cast<SupportChatPage*>(host->page())->ticket().json(), "id"), QString("t0000"));
  }

  // The administrator's list names each teacher as the profile reads now: a teacher renamed since
  // the ticket was opened shows by the new name; a ticket whose teacher has no readable profile
  // keeps the name it was opened with.
  void renamedTeacherInTheList() {
    auto host = PageHost::with(Role::Admin, kTickets);
    host->addUser(Role::Teacher);
    host->backend.db().update(
        QStringLiteral("profiles"), [](const Json& row) { return tx::textOf(row, "id") == "u-teacher"; },
        Json{{"full_name", "أحمد بن سالم"}});
    auto* list = new AdminSupportPage(host->app());
    host->show(list);
    QTRY_VERIFY(list->loadCount() == 1 && !list->isLoading());
    QCOMPARE(cardSubtitles(list), (QStringList{"أحمد بن سالم • بانتظار رد المعلم\n2026-12-12T08:00:00Z",
                                               "معلم • escalated\n2026-12-11T08:00:00Z",
                                               "أحمد بن سالم • مغلقة\n2026-12-02T08:00:00Z",
                                               "أحمد بن سالم • غير محددة\n2026-12-09T08:00:00Z"}));
  }

  // The empty list of each role, and the list's failure view with its retry.
  void emptyAndFailing() {
    auto host = PageHost::with(Role::Admin, "{}");
    auto* list = new AdminSupportPage(host->app());
    host->show(list);
    QTRY_VERIFY(list->loadCount() == 1);
    QVERIFY(labelWithText(list, "لا توجد طلبات دعم حتى الآن."));
    // A table without the order's column fails the read, as a changed schema would.
    breakTable(host->backend.db(), QStringLiteral("support_tickets"));
    QVERIFY(tap(list->findChild<QToolButton*>(QStringLiteral("refreshButton"))));
    QTRY_VERIFY(list->loadCount() == 2);
    QVERIFY(labelWithText(list, "تعذر تحميل الطلبات:"));
    QVERIFY(list->findChild<QPushButton*>(QStringLiteral("retryButton")));

    auto teacher = PageHost::with(Role::Teacher, "{}");
    auto* own = new TeacherSupportPage(teacher->app());
    teacher->show(own);
    QTRY_VERIFY(own->loadCount() == 1);
    QVERIFY(labelWithText(own, "لا توجد محادثات دعم. اضغط «طلب دعم جديد» لبدء محادثة."));
  }

  // A ticket opens its chat; the list loads again when the chat is left.
  void openingAndLeavingATicket() {
    auto host = PageHost::with(Role::Admin, kTickets);
    auto* list = new AdminSupportPage(host->app());
    QVERIFY(host->showPage(list, true));
    QTRY_VERIFY(list->loadCount() == 1);
    QVERIFY(tapTicket(list, 0));
    QTRY_VERIFY(qobject_cast<SupportChatPage*>(host->page()));
    auto* chat = qobject_cast<SupportChatPage*>(host->page());
    QCOMPARE(tx::textOf(chat->ticket().json(), "id"), QString("k-mine"));
    QCOMPARE(textIn(chat, "appBarTitle"), QString("رفع الفيديو"));
    QCOMPARE(textIn(chat, "teacherStrip"), QString("المعلم: أحمد المعلم • البريد: غير متاح"));
    QTRY_VERIFY(waitIdle(chat));
    QVERIFY(labelWithText(chat, "ابدأ المحادثة بكتابة رسالة."));
    QVERIFY(leavePage(host->navigator, Leave::BackButton));
    QTRY_COMPARE(list->loadCount(), 2);
  }

  // A new ticket: both fields are needed; the ticket carries the account's e-mail as the name when
  // the account has none, the explanation becomes its first message, and the teacher lands in it.
  void newTicketLandsInItsChat() {
    auto host = PageHost::with(Role::Teacher, "{}");
    auto* list = new TeacherSupportPage(host->app());
    QVERIFY(host->showPage(list, true));
    QTRY_VERIFY(list->loadCount() == 1);
    QDialog* dialog = fillNewTicket(list, QStringLiteral("  لا تظهر الدرجات  "), QStringLiteral("   "));
    QVERIFY(dialog);
    QCOMPARE(textIn(dialog, "dialogTitle"), QString("فتح طلب دعم فني"));
    tap(dialog->findChild<QPushButton*>(QStringLiteral("saveButton")));
    QTest::qWait(50);
    QVERIFY(dialog->isVisible());
    QCOMPARE(requestCount(host->backend, "/rest/v1/support_tickets", "POST"), 0);
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("descriptionInput"))
        ->setPlainText(QStringLiteral("\nالدرجات لا تظهر بعد النشر.\n"));
    QVERIFY(saveDialogScreenshot(list, dialog, "support_new_ticket"));
    tap(dialog->findChild<QPushButton*>(QStringLiteral("saveButton")));
    QTRY_VERIFY(qobject_cast<SupportChatPage*>(host->page()));
    auto* chat = qobject_cast<SupportChatPage*>(host->page());
    QTRY_VERIFY(waitIdle(chat));
    const tx::JsonList tickets = host->backend.db().rows(QStringLiteral("support_tickets"));
    QCOMPARE(tickets.size(), 1);
    const Json& ticket = tickets.first();
    QCOMPARE(tx::textOf(ticket, "teacher_id"), QString("u-teacher"));
    QCOMPARE(tx::textOf(ticket, "teacher_name"), QString("u-teacher@example.test"));
    QCOMPARE(tx::textOf(ticket, "teacher_email"), QString("u-teacher@example.test"));
    QCOMPARE(tx::textOf(ticket, "subject"), QString("لا تظهر الدرجات"));
    QCOMPARE(tx::textOf(ticket, "status"), QString("open"));
    QCOMPARE(tx::textOf(ticket, "priority"), QString("normal"));
    QCOMPARE(chat->messageCount(), 1);
    QCOMPARE(tx::textOf(chat->message(0).json(), "message_text"), QString("الدرجات لا تظهر بعد النشر."));
    QCOMPARE(tx::textOf(chat->message(0).json(), "sender_role"), QString("teacher"));
    QCOMPARE(tx::textOf(chat->message(0).json(), "ticket_id"), tx::textOf(ticket, "id"));
    QVERIFY(leavePage(host->navigator, Leave::BackButton));
    QTRY_VERIFY(host->page() == list && !list->isLoading());
    QCOMPARE(cardTitles(list), QStringList{"لا تظهر الدرجات"});
  }

  // The first message cannot be written: the form keeps what was typed and says so; sending again
  // writes only the message, to the ticket already made, so no empty ticket is left behind.
  void failedFirstMessageCanBeSentAgain() {
    auto host = PageHost::with(Role::Teacher, "{}");
    auto* list = new TeacherSupportPage(host->app());
    QVERIFY(host->showPage(list, true));
    QTRY_VERIFY(list->loadCount() == 1);
    bool refuse = true;
    host->backend.db().setPolicy(QStringLiteral("support_messages"),
                                 [&refuse](const Json&, const lb::Caller&, const QString& action) {
                                   return !(refuse && action == QLatin1String("insert"));
                                 });
    tx::SnackBar::clearHistory();
    QDialog* dialog = fillNewTicket(list, QStringLiteral("مشكلة في الحضور"), QStringLiteral("لا يُحفظ الحضور."));
    QVERIFY(dialog);
    tap(dialog->findChild<QPushButton*>(QStringLiteral("saveButton")));
    QTRY_VERIFY(!snackTexts().isEmpty());
    QVERIFY(snackTexts().first().startsWith(QStringLiteral("تعذر إنشاء الطلب: ")));
    QTRY_VERIFY(dialog->findChild<QPushButton*>(QStringLiteral("saveButton"))->isEnabled());
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChild<QPlainTextEdit*>(QStringLiteral("descriptionInput"))->toPlainText(),
             QString("لا يُحفظ الحضور."));
    QCOMPARE(textIn(dialog, "pendingMessageNote"), SupportTicketList::messagePendingText);
    QCOMPARE(host->backend.db().rows(QStringLiteral("support_tickets")).size(), 1);

    refuse = false;
    tap(dialog->findChild<QPushButton*>(QStringLiteral("saveButton")));
    QTRY_VERIFY(qobject_cast<SupportChatPage*>(host->page()));
    auto* chat = qobject_cast<SupportChatPage*>(host->page());
    QTRY_VERIFY(waitIdle(chat));
    QCOMPARE(host->backend.db().rows(QStringLiteral("support_tickets")).size(), 1);
    QCOMPARE(requestCount(host->backend, "/rest/v1/support_tickets", "POST"), 1);
    QCOMPARE(chat->messageCount(), 1);
    QCOMPARE(tx::textOf(chat->message(0).json(), "message_text"), QString("لا يُحفظ الحضور."));
  }

  // The demo: open and finished tickets, conversations and an attachment; pictures of the
  // administrator's list and a chat with the attachment.
  void demoTickets() {
    PageHost host;
    host.backend.db().dropAll();
    host.backend.loadSeed(testing::demoSeed());
    await(host.client->auth().signInWithPassword("admin@talvorix.demo", "demo-admin-2026"));
    auto* list = new AdminSupportPage(host.app());
    QVERIFY(host.showPage(list, true));
    QTRY_VERIFY(list->loadCount() == 1 && !list->isLoading());
    QVERIFY(list->tickets().size() >= 5);
    bool open = false, finished = false;
    for (const SupportTicketRow& ticket : list->tickets()) (ticket.isFinished() ? finished : open) = true;
    QVERIFY(open && finished);
    QVERIFY(saveScreenshot(list, "support_list_demo"));
    int withAttachment = -1;
    for (int i = 0; i < list->tickets().size(); ++i)
      if (list->tickets()[i].id() == QLatin1String("45200000-0000-4000-8000-000000000001"))
        withAttachment = i;
    QVERIFY(withAttachment >= 0);
    QVERIFY(tapTicket(list, withAttachment));
    QTRY_VERIFY(qobject_cast<SupportChatPage*>(host.page()));
    auto* chat = qobject_cast<SupportChatPage*>(host.page());
    QTRY_VERIFY(waitIdle(chat));
    QVERIFY(chat->messageCount() >= 3);
    int attached = -1;
    for (int i = 0; i < chat->messageCount(); ++i)
      if (!tx::textOf(chat->message(i).json(), "attachment_path").isEmpty()) attached = i;
    QVERIFY(attached >= 0);
    QVERIFY(host.backend.storage().object(SupportRepository::bucket,
                                          tx::textOf(chat->message(attached).json(), "attachment_path")));
    QVERIFY(saveScreenshot(chat, "support_chat_demo"));
  }
};

QTEST_MAIN(TstSupportTickets)
#include "tst_support_tickets.moc"
