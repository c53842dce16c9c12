/*
 * Runs UserNotesStickersPage against a seeded table of cards and checks both sides of each action:
 * what the board shows and what the backend received or stored. Each test gets a new host from
 * init(), opens the page with open() and acts through card(), trigger() and editor(). Changes
 * reach the backend asynchronously, so a test first waits for a visible or stored result and then
 * inspects the requests. The drawn place and colour of a card may differ from the stored ones, and
 * several checks depend on that difference.
 */
#include "app/features/students/presentation/user_notes_stickers_page.h"
#include "tests/app/studentpages/page_fixture.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace studentpages;
using tx::Json;

namespace {

// u-me has an older note and a newer sticker without a colour; u-other has one card.
const char* kSeed = R"json({"tables": {
  "user_notes_stickers": {
    "columns": ["id", "user_id", "title", "content", "color", "kind", "pos_x", "pos_y", "created_at", "updated_at"],
    "defaults": {"id": "gen_random_uuid()", "created_at": "now()"},
    "rows": [
      {"id": "n1", "user_id": "u-me", "title": "Plan", "content": "Read chapter 2", "color": 4294963624, "kind": "note",
       "pos_x": 30, "pos_y": 40, "created_at": "2026-01-01T10:00:00Z", "updated_at": null},
      {"id": "n2", "user_id": "u-me", "title": "Hi", "content": "", "color": null, "kind": "sticker",
       "pos_x": 100, "pos_y": 500, "created_at": "2026-01-02T10:00:00Z", "updated_at": null},
      {"id": "n3", "user_id": "u-other", "title": "Theirs", "content": "", "color": 1, "kind": null,
       "pos_x": 0, "pos_y": 0, "created_at": "2026-01-03T10:00:00Z", "updated_at": null}]}
}})json";

// Reads the stored row itself, not what the page displays. An id without a row gives a null Json,
// which the delete test uses as proof that the row is gone.
Json rowOf(lb::LocalBackend& backend, const QString& id) {
  const auto rows = backend.db().rowsWhere(QStringLiteral("user_notes_stickers"), QStringLiteral("id"), Json(tx::toStd(id)));
  return rows.isEmpty() ? Json() : rows[0];
}

}  // namespace

// The host lives for one test function only, so a card or dialog pointer must not be kept from one
// test to the next.
class TstUserNotesStickersPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;

  void open() {
    host->show(new UserNotesStickersPage);
    QTRY_VERIFY(!host->find(QStringLiteral("loadingView")));
  }
  // Null when the board has no card for the id, so it also serves to check that a card is absent.
  NoteCard* card(const QString& id) const { return host->find<NoteCard>(QStringLiteral("note_") + id); }
  // Counts a hidden dialog as no dialog, so polling this waits until the editor is really on
  // screen. It also means that the result turns null once the editor closes.
  NoteEditorDialog* editor() const {
    auto* d = host->page()->findChild<NoteEditorDialog*>(QStringLiteral("noteEditorDialog"));
    return d && d->isVisible() ? d : nullptr;
  }
  // Fires the action on the card directly, without opening a menu. The card and the action must
  // both exist, as neither lookup is checked.
  void trigger(const QString& id, const QString& action) {
    card(id)->findChild<QAction*>(action)->trigger();
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  void init() {
    host = std::make_unique<PageHost>();
    host->backend().loadSeed(tx::parseJson(kSeed));
    host->signIn();
  }
  void cleanup() { host.reset(); }

  void boardShowsOwnCards() {
    open();
    QVERIFY(card(QStringLiteral("n1")) && card(QStringLiteral("n2")));
    // n3 is the newest row but belongs to u-other. It must be missing from the board and from the
    // count of 2.
    QVERIFY(!card(QStringLiteral("n3")));
    QCOMPARE(textIn(host->page(), QStringLiteral("itemCount")), QStringLiteral("2 عنصر"));
    // 4294963624 is 0xFFFFF1A8, written with alpha first. The null colour of n2 is drawn as opaque
    // black.
    QCOMPARE(card(QStringLiteral("n1"))->property("color").toString(), QStringLiteral("#fffff1a8"));
    QCOMPARE(card(QStringLiteral("n2"))->property("color").toString(), QStringLiteral("#ff000000"));
    QCOMPARE(card(QStringLiteral("n1"))->findChild<QLabel*>(QStringLiteral("kindIcon"))->property("icon").toString(),
             QStringLiteral("push_pin"));
    QCOMPARE(card(QStringLiteral("n2"))->findChild<QLabel*>(QStringLiteral("kindIcon"))->property("icon").toString(),
             QStringLiteral("smiley"));
    QCOMPARE(card(QStringLiteral("n1"))->pos(), QPoint(30, 40));
    QCOMPARE(card(QStringLiteral("n2"))->pos().y(), 420);  // stored 500 is drawn at the bound
    const auto read = host->backend().requestsTo(QStringLiteral("/rest/v1/user_notes_stickers"));
    QCOMPARE(read.size(), 1);
    // The page itself asks for the user's own rows and does not leave the selection to the
    // backend.
    QCOMPARE(read[0].queryValue(QStringLiteral("user_id")), QStringLiteral("eq.u-me"));
    QCOMPARE(read[0].queryValue(QStringLiteral("order")), QStringLiteral("created_at.desc.nullslast"));
  }

  // QtTest pairs this with the function of the same name and runs that once per row. The first
  // column holds JSON text, so a number, a quoted number and null can all be given.
  void coloursAreDrawnOpaque_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("drawn");
    QTest::addRow("pale yellow") << QByteArray("4294963624") << "#fffff1a8";
    // 14478335 is 0x00DCEBFF: the red, green and blue parts are kept and the alpha of 0 becomes
    // ff.
    QTest::addRow("zero alpha") << QByteArray("14478335") << "#ffdcebff";
    QTest::addRow("text") << QByteArray("\"4294963624\"") << "#fffff1a8";
    QTest::addRow("missing") << QByteArray("null") << "#ff000000";
    // A fraction is not a colour value, so it falls back to black just as null does.
    QTest::addRow("no number") << QByteArray("1.5") << "#ff000000";
  }
  void coloursAreDrawnOpaque() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, drawn);
    QCOMPARE(UserNotesStickersPage::colorFor(tx::parseJson(stored)).name(QColor::HexArgb), drawn);
  }

  void welcomeWithoutCards() {
    // Replaces the sign-in made by init(). The seed has no row for u-new, so the board is empty
    // and the welcome is shown.
    host->signIn(QStringLiteral("u-new"));
    open();
    QCOMPARE(textIn(host->page(), QStringLiteral("welcomeTitle")), QStringLiteral("مساحتك الخاصة تبدأ هنا"));
    QVERIFY(tap(host->find(QStringLiteral("createFirstNoteButton"))));
    QTRY_VERIFY(editor());
    QCOMPARE(textIn(editor(), QStringLiteral("editorHeading")), QStringLiteral("إضافة ملاحظة"));
    editor()->reject();
  }

  void createStickerThroughSheetAndEditor() {
    open();
    QVERIFY(tap(host->find(QStringLiteral("addItemButton"))));
    QDialog* sheet = nullptr;
    // The assignment is part of the polled condition: the sheet is looked up again at each
    // attempt, and the pointer is ready for the lines after it.
    QTRY_VERIFY((sheet = host->page()->findChild<QDialog*>(QStringLiteral("createSheet"))) && sheet->isVisible());
    QVERIFY(tap(sheet->findChild<QPushButton*>(QStringLiteral("newStickerEntry"))));
    QTRY_VERIFY(editor());
    // Kept in a variable because editor() would return null as soon as the dialog is hidden.
    NoteEditorDialog* dialog = editor();
    QCOMPARE(textIn(dialog, QStringLiteral("editorHeading")), QStringLiteral("إضافة ملصق"));

    // Both blank: saving does nothing.
    dialog->findChild<QLineEdit*>(QStringLiteral("titleField"))->setText(QStringLiteral("   "));
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("saveButton"))));
    QVERIFY(dialog->isVisible());
    // At most 70 characters of title.
    auto* title = dialog->findChild<QLineEdit*>(QStringLiteral("titleField"));
    title->clear();
    // Types 71 characters one by one; the last one must be refused, so the text and the counter
    // both stop at 70.
    QTest::keyClicks(title, QString(71, QLatin1Char('a')));
    QCOMPARE(title->text().size(), 70);
    QCOMPARE(textIn(dialog, QStringLiteral("titleCounter")), QStringLiteral("70/70"));
    // A blank title alone does not block saving once there is content. The title sent is then the
    // default for a sticker, and the content is sent without its outer spaces.
    title->setText(QStringLiteral("  "));
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("contentField"))->setPlainText(QStringLiteral("  Buy milk "));
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("color_2"))));
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("saveButton"))));

    // Waiting for the count to go from 2 to 3 ensures that the insert is finished before its
    // request is examined.
    QTRY_COMPARE(textIn(host->page(), QStringLiteral("itemCount")), QStringLiteral("3 عنصر"));
    const auto inserts = host->backend().requestsTo(QStringLiteral("/rest/v1/user_notes_stickers"), QStringLiteral("POST"));
    QCOMPARE(inserts.size(), 1);
    const Json sent = inserts[0].json();
    QCOMPARE(tx::textOf(sent, "title"), QStringLiteral("ملصق"));
    QCOMPARE(tx::textOf(sent, "content"), QStringLiteral("Buy milk"));
    QCOMPARE(tx::textOf(sent, "kind"), QStringLiteral("sticker"));
    // The value of the colour picked with color_2. With its alpha of FF it exceeds the signed
    // 32-bit range, hence the 64-bit comparison.
    QCOMPARE(tx::intOr(tx::field(sent, "color")), qint64(0xFFD9FBE8));
    // A new card starts at 12, 12.
    QCOMPARE(tx::doubleOr(tx::field(sent, "pos_x")), 12.0);
    QCOMPARE(tx::doubleOr(tx::field(sent, "pos_y")), 12.0);
    QCOMPARE(tx::textOf(sent, "user_id"), kStudentId);
    QVERIFY(tx::textOf(sent, "updated_at").endsWith(QLatin1Char('Z')));
  }

  void editKeepsKindAndPosition() {
    open();
    trigger(QStringLiteral("n2"), QStringLiteral("editAction"));
    QTRY_VERIFY(editor());
    QCOMPARE(textIn(editor(), QStringLiteral("editorHeading")), QStringLiteral("تعديل الملاحظة"));
    editor()->findChild<QLineEdit*>(QStringLiteral("titleField"))->setText(QStringLiteral("Hello"));
    QVERIFY(tap(editor()->findChild<QPushButton*>(QStringLiteral("saveButton"))));
    QTRY_COMPARE(textIn(card(QStringLiteral("n2")), QStringLiteral("noteTitle")), QStringLiteral("Hello"));
    const Json row = rowOf(host->backend(), QStringLiteral("n2"));
    QCOMPARE(tx::textOf(row, "kind"), QStringLiteral("sticker"));
    QCOMPARE(tx::doubleOr(tx::field(row, "pos_x")), 100.0);
    // The stored 500 has to survive, although the card is drawn at 420. Saving the drawn position
    // would move the card without a drag.
    QCOMPARE(tx::doubleOr(tx::field(row, "pos_y")), 500.0);
    // A card without a whole-number colour starts the editor on pale yellow.
    QCOMPARE(tx::intOr(tx::field(row, "color")), qint64(0xFFFFF1A8));
    const auto patch = host->backend().requestsTo(QStringLiteral("/rest/v1/user_notes_stickers"), QStringLiteral("PATCH"));
    QCOMPARE(patch.size(), 1);
    QCOMPARE(patch[0].queryValue(QStringLiteral("id")), QStringLiteral("eq.n2"));
    // The update is limited by owner as well as by id.
    QCOMPARE(patch[0].queryValue(QStringLiteral("user_id")), QStringLiteral("eq.u-me"));
  }

  // The signal carries a movement, not a target. Drawing and storing use different upper bounds:
  // with a body 800 wide, the card is drawn at 580 at most, while 590 is stored.
  void dragClampsAndStoresLastPosition() {
    open();
    const QSizeF body = host->find(QStringLiteral("notesBody"))->size();
    NoteCard* n1 = card(QStringLiteral("n1"));
    emit n1->dragged(QPointF(5000, 5000));
    // The card moves within the emit itself, so no wait is needed here; the stored row follows
    // later and is polled for.
    QCOMPARE(n1->pos(), QPoint(int(body.width() - 220), 420));
    QTRY_COMPARE(tx::doubleOr(tx::field(rowOf(host->backend(), QStringLiteral("n1")), "pos_x")), body.width() - 210);
    QCOMPARE(tx::doubleOr(tx::field(rowOf(host->backend(), QStringLiteral("n1")), "pos_y")), body.height() - 145);
    // Several steps in a row: the stored place ends as the last one shown.
    emit n1->dragged(QPointF(-10000, -10000));
    emit n1->dragged(QPointF(15, 25));
    emit n1->dragged(QPointF(5, 5));
    // The first step stops at 0, 0, then 15, 25 and 5, 5 are added, which gives 20, 30. Without
    // the clamp the card would still be far outside the board.
    QCOMPARE(n1->pos(), QPoint(20, 30));
    QTRY_COMPARE(tx::doubleOr(tx::field(rowOf(host->backend(), QStringLiteral("n1")), "pos_x")), 20.0);
    QCOMPARE(tx::doubleOr(tx::field(rowOf(host->backend(), QStringLiteral("n1")), "pos_y")), 30.0);
    QVERIFY(card(QStringLiteral("n1")) == n1);  // moved in place, not rebuilt
  }

  void deleteAfterConfirmationWithoutReload() {
    open();
    // Drops the requests of the initial load, so the counts below cover the deletion alone.
    host->backend().clearRequests();
    trigger(QStringLiteral("n1"), QStringLiteral("deleteAction"));
    QDialog* confirm = nullptr;
    QTRY_VERIFY((confirm = host->page()->findChild<QDialog*>(QStringLiteral("deleteConfirmDialog"))) && confirm->isVisible());
    QCOMPARE(textIn(confirm, QStringLiteral("dialogTitle")), QStringLiteral("حذف العنصر؟"));
    QVERIFY(tap(confirm->findChild<QPushButton*>(QStringLiteral("cancelButton"))));
    // Waits until the dialog is no longer a child of the page, not merely hidden, so that the
    // second lookup below cannot find the cancelled one.
    QTRY_VERIFY(!host->page()->findChild<QDialog*>(QStringLiteral("deleteConfirmDialog")));
    QVERIFY(host->backend().requests().isEmpty());

    trigger(QStringLiteral("n1"), QStringLiteral("deleteAction"));
    QTRY_VERIFY((confirm = host->page()->findChild<QDialog*>(QStringLiteral("deleteConfirmDialog"))) && confirm->isVisible());
    QVERIFY(tap(confirm->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton"))));
    QTRY_VERIFY(!card(QStringLiteral("n1")));
    QVERIFY(card(QStringLiteral("n2")));
    // A single DELETE and nothing after it: the card is removed from the board without reading the
    // list again.
    QCOMPARE(host->backend().requests().size(), 1);
    QCOMPARE(host->backend().requests()[0].method, QStringLiteral("DELETE"));
    QVERIFY(rowOf(host->backend(), QStringLiteral("n1")).is_null());
  }

  void failuresShowTheOneText() {
    // Leaves the table with only an id column before the page opens, so the read, which filters on
    // user_id and sorts by created_at, cannot succeed.
    host->backend().db().createTable(QStringLiteral("user_notes_stickers"), {QStringLiteral("id")}, Json::object(),
                                     {QStringLiteral("id")});
    open();
    QCOMPARE(textIn(host->page(), QStringLiteral("errorText")),
             QStringLiteral("تعذر تحميل الملاحظات. تحقق من اتصال الإنترنت ثم أعد المحاولة."));
  }
};

QTEST_MAIN(TstUserNotesStickersPage)
#include "tst_user_notes_stickers_page.moc"
