#include "app/core/routing/app_router.h"
#include "localbackend/database.h"
#include "platform/ui/plain_text.h"
#include "tests/support/page_host.h"
#include "tests/support/route_pages.h"
#include "tests/support/shell_fixture.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QRegularExpression>
#include <QTextDocument>
#include <QToolTip>

using namespace testing;

namespace {

// What another person may type into any text the client shows. Were it read as markup, the
// picture would be looked up on the viewer's own disk and the table laid out.
const QString kPlantedMarkup = QStringLiteral("<img src=\"file:///nonexistent/planted.png\"><table><tr><td><b>مزروع</b></td></tr></table>");
// The part of it that only an unescaped text holds.
const QString kPlantedRaw = QStringLiteral("<img src=\"file:");

// What the pages laid over the homes read: a course with its content, an exam, a chat message,
// a note, a notification, a support ticket, a section with its timetable.
const char* kShownTextRows = R"json({
  "courses": [{"id": "c1", "title": "Algebra", "description": "About", "teacher_id": "u-teacher", "is_published": true}],
  "enrollments": [{"id": "e1", "course_id": "c1", "student_id": "u-me", "status": "active"}],
  "modules": [{"id": "m1", "course_id": "c1", "title": "Unit 1", "order_index": 1, "is_published": true}],
  "lessons": [{"id": "l1", "module_id": "m1", "title": "Lesson 1", "order_index": 1, "is_published": true}],
  "materials": [{"id": "mt1", "lesson_id": "l1", "title": "Sheet", "type": "pdf", "description": "Read it", "sort_order": 1}],
  "assignments": [{"id": "a1", "lesson_id": "l1", "title": "Homework", "description": "Do it", "max_score": 10, "is_published": true}],
  "exams": [{"id": "x1", "course_id": "c1", "title": "Quiz", "description": "Short", "is_published": true}],
  "course_chat_messages": [{"id": "cm1", "course_id": "c1", "sender_id": "u-teacher", "message_text": "Hello"}],
  "user_notes_stickers": [{"id": "n1", "user_id": "u-me", "title": "Note", "content": "Body", "kind": "note"}],
  "notifications": [{"id": "nt1", "user_id": "u-me", "title": "News", "body": "Text", "type": "general", "is_read": false}],
  "support_tickets": [{"id": "t1", "teacher_id": "u-teacher", "teacher_name": "Mona", "subject": "Help", "status": "open"}],
  "course_sections": [{"id": "s1", "course_id": "c1", "name": "Group A", "notes": "Room 2"}],
  "section_schedule": [{"id": "ss1", "section_id": "s1", "weekday": 1, "starts_at": "09:00", "ends_at": "10:00", "location": "Hall"}]
})json";

// The columns a page shows as text (names, titles, bodies, notes); ids, codes, states, times and
// addresses keep their values so that the rows still join and pass the rules.
bool plantedColumn(const QString& column) {
  static const QRegularExpression shown(QStringLiteral(
      "^(title|full_name|name|subject|description|body|message_text|content|question_text|explanation|notes|"
      "location|specialization|city|address|resolution_notes|reason)$|_(name|title|text)$"));
  return shown.match(column).hasMatch();
}

// Puts the markup before every shown text of every row there is (the users a sign-in made too).
void plantMarkup(lb::Database& db) {
  for (auto it = sharedSeed()["tables"].begin(); it != sharedSeed()["tables"].end(); ++it) {
    const QString table = QString::fromStdString(it.key());
    if (!db.hasTable(table) || !db.columns(table).contains(QStringLiteral("id"))) continue;
    for (const tx::Json& row : db.rows(table)) {
      tx::Json changes = tx::Json::object();
      for (auto c = row.begin(); c != row.end(); ++c) {
        if (!c.value().is_string() || !plantedColumn(QString::fromStdString(c.key()))) continue;
        const QString value = QString::fromStdString(c.value().get<std::string>());
        if (!value.startsWith(kPlantedMarkup)) changes[c.key()] = (kPlantedMarkup + value).toStdString();
      }
      if (changes.empty()) continue;
      const tx::Json id = row["id"];
      db.update(table, [id](const tx::Json& r) { return r["id"] == id; }, changes);
    }
  }
}

QCoro::Task<> pushShownLocation(QString location) { co_await appRouter().push(location); }

// A tip (or a label left to guess) is read as markup when the toolkit's guess says so: the planted
// text must never reach one such unescaped.
bool readAsMarkup(const QString& text) { return Qt::mightBeRichText(text) && text.contains(kPlantedRaw); }

QString describeWidget(const QWidget* w) {
  return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
}

}  // namespace

// Text that the backend or another person wrote is shown as its characters on every page: no
// label, tip or list reads it as markup.
class TstShownText : public QObject {
  Q_OBJECT
  std::unique_ptr<shell::ShellFixture> s;
  int plantedSeen_ = 0;

  // Every window's labels, tips and list tips as they stand now.
  void checkEveryWidget(const QString& where) {
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->textFormat() == Qt::PlainText) {
          if (label->text().contains(kPlantedRaw)) ++plantedSeen_;
        } else {
          QVERIFY2(label->textFormat() == Qt::AutoText ? !readAsMarkup(label->text()) : !label->text().contains(kPlantedRaw),
                   qPrintable(where + QStringLiteral(": markup in ") + describeWidget(w) + QStringLiteral(" ") + label->text()));
        }
      }
      QVERIFY2(!readAsMarkup(w->toolTip()), qPrintable(where + QStringLiteral(": markup tip on ") + describeWidget(w)));
      if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
        const QAbstractItemModel* model = view->model();
        for (int r = 0; r < std::min(model->rowCount(), 50); ++r)
          for (int c = 0; c < model->columnCount(); ++c)
            QVERIFY2(!readAsMarkup(model->index(r, c).data(Qt::ToolTipRole).toString()),
                     qPrintable(where + QStringLiteral(": markup tip in ") + describeWidget(w)));
      }
    }
  }

  void signInPlanted(int role) {
    s->fx.signInAs(Role(role));
    plantMarkup(s->backend().db());
    SHELL_GO(QStringLiteral("/"));
  }

  // Opens a page over the home, waits for its answers, checks it and leaves it.
  void openCheckLeave(const std::function<void()>& open, const QString& where) {
    open();
    QTRY_COMPARE(s->navigator()->depth(), 2);
    QTRY_VERIFY(!appRouter().isNavigating());
    QWidget* top = s->page();
    PageHost::waitForGates(top);
    (void)QTest::qWaitFor([top] {
      for (const PageBody* body : top->findChildren<PageBody*>())
        if (body->current() && body->current()->objectName() == QLatin1String("loadingView")) return false;
      return true;
    });
    checkEveryWidget(where);
    if (QTest::currentTestFailed()) return;
    QVERIFY(leavePage(*s->navigator(), Leave::Escape));
    if (top->objectName() == QLatin1String("StudentExamPage"))
      if (auto* leave = top->findChild<QAbstractButton*>(QStringLiteral("exitLeaveButton"))) leave->click();
    QTRY_COMPARE(s->navigator()->depth(), 1);
  }

 private slots:
  void initTestCase() {
    tx::setTimeScale(0.2);
    s = std::make_unique<shell::ShellFixture>();
    s->setOnline(true);
    s->fx.addRows(kShownTextRows);
  }
  void cleanupTestCase() {
    // The walk met the planted texts, shown as they are.
    QVERIFY2(plantedSeen_ > 20, qPrintable(QString::number(plantedSeen_)));
    s.reset();
  }

  // The kit's plain forms hold what crashed or stalled a client when read as markup.
  void kitShowsMarkupAsCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addRow("a file's picture") << QStringLiteral("<img src=\"file:///dev/zero\">");
    QTest::addRow("tables 3000 deep") << QStringLiteral("<table><tr><td>").repeated(3000) + QStringLiteral("x");
    QTest::addRow("bold") << QStringLiteral("<b>bold</b> and a line\nbelow");
  }
  void kitShowsMarkupAsCharacters() {
    QFETCH(QString, text);
    QWidget window;
    QLabel* label = tx::plainLabel(text, &window);
    window.resize(400, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), text);
    (void)label->grab();
    // A tip shows the escaped text; the characters come back as written.
    const QString tip = tx::plainToolTip(text);
    QVERIFY(!tip.contains(QStringLiteral("<img")) && !tip.contains(QStringLiteral("<table")));
    QTextDocument shown;
    shown.setHtml(tip);
    QCOMPARE(shown.toPlainText(), text);
    tx::showPlainToolTip(window.mapToGlobal(QPoint(10, 10)), text, &window, {});
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), tip);
    QToolTip::hideText();
    // An ordinary text is handed on as it is.
    QCOMPARE(tx::plainToolTip(QStringLiteral("رجوع")), QStringLiteral("رجوع"));
  }

  void routes_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("location");
    const int student = int(Role::Student), teacher = int(Role::Teacher), admin = int(Role::Admin);
    for (const char* l : {"/student/schedule", "/student/course/c1", "/student/lesson/l1", "/student/assignment/a1"})
      QTest::addRow("%s", l) << student << QString::fromLatin1(l);
    QTest::addRow("/teacher/students") << teacher << QStringLiteral("/teacher/students");
    for (const char* l :
         {"/admin/assistants", "/admin/teachers", "/admin/teacher-permissions", "/admin/students", "/admin/courses",
          "/admin/applications", "/admin/users", "/admin/subscriptions", "/admin/storage-management",
          "/admin/subscription-finance", "/admin/storage-files"})
      QTest::addRow("admin %s", l) << admin << QString::fromLatin1(l);
  }
  void routes() {
    QFETCH(int, role);
    QFETCH(QString, location);
    signInPlanted(role);
    checkEveryWidget(QStringLiteral("home"));
    openCheckLeave([location] { tx::detach(pushShownLocation(location), "push"); }, location);
  }

  void pushedPages_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<Factory>("make");
    pushedPageRows([](const char* tag, int role, const Factory& make) { QTest::addRow("%s", tag) << role << make; });
  }
  void pushedPages() {
    QFETCH(int, role);
    QFETCH(Factory, make);
    signInPlanted(role);
    AppServices& services = *s->fx.services;
    openCheckLeave([&] { pushPageUnawaited(s->page(), make(services, s->navigator())); },
                   QString::fromLatin1(QTest::currentDataTag()));
  }
};

QTEST_MAIN(TstShownText)
#include "tst_shown_text.moc"
