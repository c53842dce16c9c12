/*
 * Drives the notes and stickers board as a signed-in student would, and checks what the board
 * draws against what its model holds and what the local backend has stored or been asked. A
 * typical test puts rows into the backend, calls open() to show the page and wait for its load,
 * then acts through buttons, dialogs and mouse events sent to the board. One widget paints the
 * cards, so tests reach a card by its key, through the model or its rectangle, not as a child
 * widget. Rows and user must be in place before open(), because the page reads them as it loads. A
 * drag shows on the board at once, while its write to the backend has to be waited for.
 */
#include "app/core/widgets/page_load.h"
#include "app/features/students/presentation/user_notes_stickers_page.h"
#include "tests/support/load_waits.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

using namespace testing;
using tx::Json;

namespace {

// u-me has an older note and a newer sticker without a colour; u-other has one card.
const char* kUserNotesStickersPageRows = R"json({"user_notes_stickers": [
  {"id": "n1", "user_id": "u-me", "title": "Plan", "content": "Read chapter 2", "color": 4294963624, "kind": "note",
   "pos_x": 30, "pos_y": 40, "created_at": "2026-01-01T10:00:00Z", "updated_at": null},
  {"id": "n2", "user_id": "u-me", "title": "Hi", "content": "", "color": null, "kind": "sticker",
   "pos_x": 100, "pos_y": 500, "created_at": "2026-01-02T10:00:00Z", "updated_at": null},
  {"id": "n3", "user_id": "u-other", "title": "Theirs", "content": "", "color": 1, "kind": null,
   "pos_x": 0, "pos_y": 0, "created_at": "2026-01-03T10:00:00Z", "updated_at": null}]})json";

// Reads the row straight from the backend's database, past the page and its requests, so it adds
// nothing to the recorded request counts. An id without a row gives a null Json, which
// deleteAfterConfirmationWithoutReload uses as proof that the row is gone.
Json rowOf(lb::LocalBackend& backend, const QString& id) {
  const auto rows =
      backend.db().rowsWhere(QStringLiteral("user_notes_stickers"), QStringLiteral("id"), Json(tx::toStd(id)));
  return rows.isEmpty() ? Json() : rows[0];
}

// Reads afresh on each call, so it can stand inside QTRY_COMPARE and be polled until a write has
// arrived.
double stored(lb::LocalBackend& backend, const QString& id, const char* key) {
  return tx::doubleOr(tx::field(rowOf(backend, id), key));
}

// A mouse event as the window system delivers it, with its screen position.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  // The button is the one that changed and held is the set still down after the event: a release
  // passes LeftButton with NoButton, a move during a drag passes NoButton with LeftButton.
  // sendEvent runs the handler before it returns, so the event may live on the stack and a caller
  // can check the board on the next line.
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

}  // namespace

// The host is the one state the tests share. Qt Test runs init() and cleanup() around each test,
// and around each data row of a test, so rows, requests and scroll positions don't carry over from
// one to the next.
class TstUserNotesStickersPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;

  // A failed QVERIFY returns from this helper, not from the test that called it; the failure is
  // still recorded. The wait also has to end when the load fails, since failuresShowTheOneText
  // opens the page this way and then reads the error text.
  void open(bool pushed = false) {
    QVERIFY(host->showPage(new UserNotesStickersPage(host->app()), pushed));
    QVERIFY(waitLoaded(host->page()));
  }
  // Looks the board up on each call instead of keeping a pointer, which lets
  // scrollSurvivesReloadDialogAndReturn find out whether a reload left the same object in place.
  NotesBoard* board() const { return host->find<NotesBoard>(QStringLiteral("notesBoard")); }
  // What the card of that id shows, through the board's model; invalid when there is no card.
  QVariant shown(const QString& id, int role) const {
    NotesModel* model = board()->model();
    // A negative row means the key is not in the model. The invalid QVariant then tells "no card"
    // apart from a card with an empty title, which would give a valid but empty string.
    const int row = model->indexOfKey(id);
    return row < 0 ? QVariant() : model->index(row).data(role);
  }
  // A hidden dialog counts as no editor, even if its object still exists under the page. So
  // waiting on editor() means waiting until it can be seen, and waiting on !editor() ends as soon
  // as it is closed.
  NoteEditorDialog* editor() const {
    auto* d = host->page()->findChild<NoteEditorDialog*>(QStringLiteral("noteEditorDialog"));
    return d && d->isVisible() ? d : nullptr;
  }
  // Opens a card's menu by its button and picks an entry, as the user does.
  void pick(const QString& id, const QString& action) {
    const QRect button = board()->menuButtonRect(id);
    QVERIFY(!button.isEmpty());
    // The button's centre must belong to this very card. If another card lay over it, the press
    // would go to that one and the wrong menu would open.
    QCOMPARE(board()->cardAt(button.center()), id);
    sendMouse(board(), QEvent::MouseButtonPress, button.center(), Qt::LeftButton, Qt::LeftButton);
    sendMouse(board(), QEvent::MouseButtonRelease, button.center(), Qt::LeftButton, Qt::NoButton);
    QMenu* menu = nullptr;
    // The lookup sits inside the condition so that every retry searches again; the menu may not
    // exist yet at the first try.
    QTRY_VERIFY((menu = board()->findChild<QMenu*>(QStringLiteral("cardMenu"))) && menu->isVisible());
    QCOMPARE(menu->findChild<QAction*>(QStringLiteral("editAction"))->text(), QStringLiteral("تعديل"));
    QCOMPARE(menu->findChild<QAction*>(QStringLiteral("deleteAction"))->text(), QStringLiteral("حذف"));
    menu->findChild<QAction*>(action)->trigger();
    // Waits until the menu object is gone, not just hidden. Otherwise a second pick() in the same
    // test could find the old menu and trigger an action for the previous card.
    QTRY_VERIFY(!board()->findChild<QMenu*>(QStringLiteral("cardMenu")));
  }
  QDialog* confirmDialog() const { return openDialog(QStringLiteral("deleteConfirmDialog"), host->page()); }

 private slots:
  // Runs once, before the first init(), so the scale is in force before any page is made.
  void initTestCase() { tx::setTimeScale(0.2); }
  void init() {
    host = std::make_unique<PageHost>();
    host->signInAs(Role::Student);
  }
  // Qt Test calls this after a failed test too, so a page left half way through a dialog is still
  // torn down before the next host is made.
  void cleanup() { host.reset(); }

  void boardShowsOwnCards() {
    host->addRows(kUserNotesStickersPageRows);
    // Shown as a pushed page because the test ends by leaving it with the back button.
    open(true);
    QCOMPARE(board()->model()->rowCount(), 2);
    // n3 belongs to another user, so it must be absent from the model, not merely left undrawn.
    QVERIFY(!shown(QStringLiteral("n3"), NotesModel::TitleRole).isValid());
    QCOMPARE(textIn(host->page(), QStringLiteral("itemCount")), QStringLiteral("2 عنصر"));
    // 4294963624 is 0xFFFFF1A8, so the stored number is read as alpha, red, green, blue. The null
    // colour of n2 comes out as opaque black below.
    QCOMPARE(shown(QStringLiteral("n1"), NotesModel::ColorRole).value<QColor>().name(QColor::HexArgb),
             QStringLiteral("#fffff1a8"));
    QCOMPARE(shown(QStringLiteral("n2"), NotesModel::ColorRole).value<QColor>().name(QColor::HexArgb),
             QStringLiteral("#ff000000"));
    QCOMPARE(shown(QStringLiteral("n1"), NotesModel::IconRole).toString(), QStringLiteral("push_pin"));
    QCOMPARE(shown(QStringLiteral("n2"), NotesModel::IconRole).toString(), QStringLiteral("smiley"));
    QCOMPARE(shown(QStringLiteral("n1"), NotesModel::ContentRole).toString(), QStringLiteral("Read chapter 2"));
    QCOMPARE(board()->cardRect(QStringLiteral("n1")).topLeft(), QPoint(30, 40));
    QCOMPARE(board()->cardRect(QStringLiteral("n1")).width(), 205);
    QCOMPARE(board()->cardRect(QStringLiteral("n2")).y(), 420);  // stored 500 is drawn at the bound
    // The board draws the cards itself: no widget per card.
    QVERIFY(board()->findChildren<QWidget*>().isEmpty());
    const auto read = host->backend.requestsTo(QStringLiteral("/rest/v1/user_notes_stickers"));
    // Opening the page costs one request. The user filter and the newest-first order are part of
    // that request, so the backend does both.
    QCOMPARE(read.size(), 1);
    QCOMPARE(read[0].queryValue(QStringLiteral("user_id")), QStringLiteral("eq.u-me"));
    QCOMPARE(read[0].queryValue(QStringLiteral("order")), QStringLiteral("created_at.desc.nullslast"));
    saveScreenshot(host->page(), QStringLiteral("user_notes_stickers_page"));
    QVERIFY(host->leaveByBackButton());
  }

  // Where cards overlap, the older one lies on top: it is drawn there and a press there takes it.
  void olderCardLiesAboveNewer() {
    host->addRows(kUserNotesStickersPageRows);
    host->addRows(R"json({"user_notes_stickers": [
      {"id": "n4", "user_id": "u-me", "title": "Newer", "content": "x", "color": 4294957538, "kind": "note",
       "pos_x": 40, "pos_y": 50, "created_at": "2026-01-05T10:00:00Z"}]})json");
    open();
    const QRect older = board()->cardRect(QStringLiteral("n1"));
    const QRect newer = board()->cardRect(QStringLiteral("n4"));
    // A plain spot near the older card's bottom, away from its icons and text, inside both cards.
    const QPoint spot(older.left() + 30, older.bottom() - 3);
    // n1 starts at (30, 40) and n4 at (40, 50), so the spot's x is 60 and lies in both. This check
    // guards the test itself: without an overlap here, the hit and the pixel below would say
    // nothing about which card is on top.
    QVERIFY(newer.contains(spot));
    QCOMPARE(board()->cardAt(spot), QStringLiteral("n1"));
    const QImage drawn = board()->grab().toImage();
    // The grabbed image is measured in device pixels while card rectangles are in widget units. At
    // a ratio of 2, x = 60 in the board is column 120 in the image, so both coordinates are scaled
    // before a pixel is read.
    const qreal ratio = drawn.devicePixelRatio();
    QCOMPARE(drawn.pixelColor(QPoint(spot.x() * ratio, spot.y() * ratio)).name(), QStringLiteral("#fff1a8"));
    // This point's x still falls within the older card, 214 against a right edge of 234; it is
    // free because n4 sits ten lower. With cards of equal height it lies seven pixels below the
    // older card's last row, and so shows n4's own colour, 4294957538 or 0xFFFFD9E2.
    const QPoint newerOnly(newer.right() - 30, newer.bottom() - 3);
    QVERIFY(!older.contains(newerOnly));
    QCOMPARE(drawn.pixelColor(QPoint(newerOnly.x() * ratio, newerOnly.y() * ratio)).name(), QStringLiteral("#ffd9e2"));
  }

  // Makes a note through the sheet and the editor, in the colour at that place of the palette;
  // gives the new card's key.
  QString createNote(int colour) {
    // The keys are taken before anything is pressed, because the new card is recognised later as
    // the one key not in this list. A page on which no board is found counts as having no cards.
    const QStringList before = board() ? board()->drawingOrder() : QStringList();
    if (!tap(host->find<QPushButton>(QStringLiteral("addItemButton")))) return {};
    QDialog* sheet = nullptr;
    if (!QTest::qWaitFor([&] {
          return (sheet = host->page()->findChild<QDialog*>(QStringLiteral("createSheet"))) && sheet->isVisible();
        }))
      return {};
    tap(sheet->findChild<QPushButton*>(QStringLiteral("newNoteEntry")));
    if (!QTest::qWaitFor([&] { return editor() != nullptr; })) return {};
    editor()->findChild<QLineEdit*>(QStringLiteral("titleField"))->setText(QStringLiteral("جديد"));
    tap(editor()->findChild<QPushButton*>(QStringLiteral("color_%1").arg(colour)));
    tap(editor()->findChild<QPushButton*>(QStringLiteral("saveButton")));
    if (!QTest::qWaitFor([&] { return board()->model()->rowCount() == before.size() + 1; })) return {};
    // The card can be in the model while the page is still busy. Waiting for the load to finish
    // lets newCardCoversNoOther compare stored places at once, without polling.
    if (!QTest::qWaitFor([&] { return !host->page()->findChild<PageLoad*>()->isBusy(); })) return {};
    for (const QString& key : board()->drawingOrder())
      if (!before.contains(key)) return key;
    return {};
  }
  // Presses a card, moves the pointer by that much and lets go.
  void dragCard(const QString& id, QPoint by) {
    const QPoint grip = board()->cardRect(id).center();
    sendMouse(board(), QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    sendMouse(board(), QEvent::MouseMove, grip + by, Qt::NoButton, Qt::LeftButton);
    sendMouse(board(), QEvent::MouseButtonRelease, grip + by, Qt::LeftButton, Qt::NoButton);
  }

  // A new card is laid where it covers no other card, and stored where it is drawn.
  void newCardCoversNoOther() {
    host->addRows(R"json({"user_notes_stickers": [
      {"id": "old", "user_id": "u-me", "title": "Old", "content": "x", "color": 4294963624, "kind": "note",
       "pos_x": 12, "pos_y": 12, "created_at": "2026-01-01T10:00:00Z"}]})json");
    // The old card sits exactly on the start corner (12, 12), so the first new card cannot be put
    // there.
    open();
    const QString first = createNote(2);
    QVERIFY(!first.isEmpty());
    const QString second = createNote(3);
    QVERIFY(!second.isEmpty() && second != first);
    const QStringList keys{QStringLiteral("old"), first, second};
    for (const QString& a : keys) {
      const QRect card = board()->cardRect(a);
      // Drawn and stored places must be equal here. For cards beyond the drawing bound they may
      // differ, as n2 shows in boardShowsOwnCards: stored at y 500, drawn at 420.
      QCOMPARE(stored(host->backend, a, "pos_x"), double(card.x()));
      QCOMPARE(stored(host->backend, a, "pos_y"), double(card.y()));
      for (const QString& b : keys)
        if (a != b) QVERIFY2(!card.intersects(board()->cardRect(b)), qPrintable(a + " covers " + b));
    }
    // The free place nearest the start corner: beside the old card, on its line.
    QCOMPARE(board()->cardRect(first).y(), 12);
    saveScreenshot(host->page(), QStringLiteral("user_notes_new_card_beside"));
  }

  // On a board with no free place a new card starts at the corner and lies on top there, drawn
  // and taken by a press, and stays so when another card is made.
  void newCardOnAFullBoardLiesOnTop() {
    Json rows = Json::object();
    // Lays 81 cards: x runs 0, 150 up to 1200 and y runs 0, 50 up to 400. A card is 205 wide, so
    // neighbouring columns overlap and no gap is left between them for a new card.
    for (int x = 0; x < 1300; x += 150)
      for (int y = 0; y <= 420; y += 50)
        rows["user_notes_stickers"].push_back({{"id", "f" + std::to_string(x) + "_" + std::to_string(y)},
                                               {"user_id", "u-me"},
                                               {"title", "Full"},
                                               {"content", ""},
                                               {"color", 4294963624},
                                               {"kind", "note"},
                                               {"pos_x", x},
                                               {"pos_y", y},
                                               {"created_at", "2026-01-01T10:00:00Z"}});
    host->addRows(rows);
    open();
    const QString first = createNote(2);
    QVERIFY(!first.isEmpty());
    // With nowhere free the new card falls back to the start corner, above cards that are already
    // there.
    QCOMPARE(board()->cardRect(first).topLeft(), QPoint(12, 12));
    const QRect card = board()->cardRect(first);
    const QPoint spot(card.left() + 30, card.bottom() - 3);
    // By age alone the new card would lie at the bottom, since olderCardLiesAboveNewer puts older
    // cards on top. Here the card just made has to come out above them, both for a press and in
    // the drawing checked below.
    QCOMPARE(board()->cardAt(spot), first);
    QImage drawn = board()->grab().toImage();
    qreal ratio = drawn.devicePixelRatio();
    QCOMPARE(drawn.pixelColor(QPoint(spot.x() * ratio, spot.y() * ratio)).name(), QStringLiteral("#d9fbe8"));
    const QString second = createNote(3);
    QVERIFY(!second.isEmpty() && second != first);
    // The second card falls on the same corner and covers the first, so the same spot now belongs
    // to it.
    QCOMPARE(board()->cardAt(spot), second);
    // drawingOrder() runs from back to front: the last key is drawn last and lies on top. The
    // first new card must stay next to last, above all the filling cards, rather than drop back
    // among them when the second is made.
    QCOMPARE(board()->drawingOrder().mid(board()->drawingOrder().size() - 2), (QStringList{first, second}));
  }

  // The stored column holds JSON text, not a number, so that one column can carry a number, a
  // quoted string and null.
  void coloursAreDrawnOpaque_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("drawn");
    QTest::addRow("pale yellow") << QByteArray("4294963624") << "#fffff1a8";
    // 14478335 is 0x00DCEBFF. Taken literally its alpha of zero would make the card invisible, so
    // the alpha is replaced by ff and the other three parts are kept.
    QTest::addRow("zero alpha") << QByteArray("14478335") << "#ffdcebff";
    QTest::addRow("text") << QByteArray("\"4294963624\"") << "#fffff1a8";
    QTest::addRow("missing") << QByteArray("null") << "#ff000000";
    // A fraction gives the same opaque black as a missing colour; it is not rounded to 1.
    QTest::addRow("no number") << QByteArray("1.5") << "#ff000000";
  }
  void coloursAreDrawnOpaque() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, drawn);
    // The colour as the card's row holds it.
    const Json row{{"color", tx::parseJson(stored)}};
    // colorFor is called on the class, without a page, so this checks the conversion from row to
    // colour on its own, with no load or drawing involved.
    QCOMPARE(UserNotesStickersPage::colorFor(UserNoteRow(row).color()).name(QColor::HexArgb), drawn);
  }

  void welcomeWithoutCards() {
    host->addRows(kUserNotesStickersPageRows);
    // Signs in again as a user who owns none of the three rows. The table is therefore not empty,
    // and the welcome view has to follow from the user's own cards. This must come before open(),
    // which loads for the user signed in at that time.
    host->signInAs(Role::Student, QStringLiteral("u-new"));
    open();
    QVERIFY(host->find(QStringLiteral("welcomeView"))->isVisible());
    QVERIFY(!host->find(QStringLiteral("notesList"))->isVisible());
    QCOMPARE(textIn(host->page(), QStringLiteral("welcomeTitle")), QStringLiteral("مساحتك الخاصة تبدأ هنا"));
    QCOMPARE(host->find<QPushButton>(QStringLiteral("createFirstNoteButton"))->text(),
             QStringLiteral("إنشاء أول ملاحظة"));
    QVERIFY(!host->find<QPushButton>(QStringLiteral("createFirstNoteButton"))->icon().isNull());
    QVERIFY(tap(host->find(QStringLiteral("createFirstNoteButton"))));
    QTRY_VERIFY(editor());
    QCOMPARE(textIn(editor(), QStringLiteral("editorHeading")), QStringLiteral("إضافة ملاحظة"));
    // Closes the editor without saving, so the test ends with no dialog open.
    editor()->reject();
  }

  void createStickerThroughSheetAndEditor() {
    host->addRows(kUserNotesStickersPageRows);
    open(true);
    auto* add = host->find<QPushButton>(QStringLiteral("addItemButton"));
    QCOMPARE(add->text(), QStringLiteral("إضافة عنصر"));
    QVERIFY(!add->icon().isNull());
    QVERIFY(tap(add));
    QDialog* sheet = nullptr;
    QTRY_VERIFY((sheet = host->page()->findChild<QDialog*>(QStringLiteral("createSheet"))) && sheet->isVisible());
    saveDialogScreenshot(host->page(), sheet, QStringLiteral("user_notes_stickers_create_sheet"));
    QVERIFY(tap(sheet->findChild<QPushButton*>(QStringLiteral("newStickerEntry"))));
    QTRY_VERIFY(editor());
    NoteEditorDialog* dialog = editor();
    QCOMPARE(textIn(dialog, QStringLiteral("editorHeading")), QStringLiteral("إضافة ملصق"));

    // Both blank: "حفظ" does nothing, and shows it by being off until something is written.
    auto* title = dialog->findChild<QLineEdit*>(QStringLiteral("titleField"));
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("saveButton"));
    // Spaces alone count as blank. The Return key must respect that too, or it would save and
    // close the dialog past the disabled button.
    title->setText(QStringLiteral("   "));
    QVERIFY(!save->isEnabled());
    QTest::keyClick(title, Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    QTest::keyClicks(title, QStringLiteral("x"));
    QVERIFY(save->isEnabled());
    QCOMPARE(host->backend.requestsTo(QStringLiteral("/rest/v1/user_notes_stickers"), QStringLiteral("POST")).size(), 0);
    // At most 70 characters of title.
    title->clear();
    // Typed key by key, as a user would enter it: the 71st character is dropped and the first 70
    // stay.
    QTest::keyClicks(title, QString(71, QLatin1Char('a')));
    QCOMPARE(title->text().size(), 70);
    QCOMPARE(textIn(dialog, QStringLiteral("titleCounter")), QStringLiteral("70/70"));
    // The title goes back to spaces, so content alone must be enough to save. The request then
    // carries "ملصق" as the title and the content without its outer spaces.
    title->setText(QStringLiteral("  "));
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("contentField"))->setPlainText(QStringLiteral("  Buy milk "));
    // The chosen colour, and only it, carries the check mark.
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("color_2"))));
    // isNull() must be true for the places other than 2, so a mark left behind on another colour
    // fails as surely as a missing one on the chosen colour.
    for (int i = 0; i < 6; ++i)
      QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("color_%1").arg(i))->icon().isNull(), i != 2);
    saveDialogScreenshot(host->page(), dialog, QStringLiteral("user_notes_stickers_editor"));
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("saveButton"))));

    QTRY_COMPARE(textIn(host->page(), QStringLiteral("itemCount")), QStringLiteral("3 عنصر"));
    QCOMPARE(board()->model()->rowCount(), 3);
    const auto inserts =
        host->backend.requestsTo(QStringLiteral("/rest/v1/user_notes_stickers"), QStringLiteral("POST"));
    QCOMPARE(inserts.size(), 1);
    const Json sent = inserts[0].json();
    QCOMPARE(tx::textOf(sent, "title"), QStringLiteral("ملصق"));
    QCOMPARE(tx::textOf(sent, "content"), QStringLiteral("Buy milk"));
    QCOMPARE(tx::textOf(sent, "kind"), QStringLiteral("sticker"));
    // Compared as qint64 because 0xFFD9FBE8 is 4292475880, more than a signed 32-bit integer can
    // hold.
    QCOMPARE(tx::intOr(tx::field(sent, "color")), qint64(0xFFD9FBE8));
    // The start corner is taken by the older note: the new card is laid beside it.
    QCOMPARE(tx::doubleOr(tx::field(sent, "pos_y")), 12.0);
    // n1 starts at x 30 and is 205 wide, so its right edge is 234 and the new card must start
    // beyond it.
    QVERIFY(tx::doubleOr(tx::field(sent, "pos_x")) > board()->cardRect(QStringLiteral("n1")).right());
    QCOMPARE(tx::textOf(sent, "user_id"), QStringLiteral("u-me"));
    QVERIFY(tx::textOf(sent, "updated_at").endsWith(QLatin1Char('Z')));
  }

  void editKeepsKindAndPosition() {
    host->addRows(kUserNotesStickersPageRows);
    open();
    pick(QStringLiteral("n2"), QStringLiteral("editAction"));
    QTRY_VERIFY(editor());
    QCOMPARE(textIn(editor(), QStringLiteral("editorHeading")), QStringLiteral("تعديل الملاحظة"));
    QCOMPARE(editor()->findChild<QLineEdit*>(QStringLiteral("titleField"))->text(), QStringLiteral("Hi"));
    // Measured while n2 still has no content, so the difference taken after the save is the height
    // of the content block alone.
    const int before = board()->cardRect(QStringLiteral("n2")).height();
    editor()->findChild<QLineEdit*>(QStringLiteral("titleField"))->setText(QStringLiteral("Hello"));
    editor()
        ->findChild<QPlainTextEdit*>(QStringLiteral("contentField"))
        ->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
    QVERIFY(tap(editor()->findChild<QPushButton*>(QStringLiteral("saveButton"))));
    QTRY_COMPARE(shown(QStringLiteral("n2"), NotesModel::TitleRole).toString(), QStringLiteral("Hello"));
    // The card grows with its new content, up to five lines of it.
    QCOMPARE(board()->cardRect(QStringLiteral("n2")).height() - before, 6 + 5 * board()->fontMetrics().height());
    const Json row = rowOf(host->backend, QStringLiteral("n2"));
    QCOMPARE(tx::textOf(row, "kind"), QStringLiteral("sticker"));
    QCOMPARE(tx::doubleOr(tx::field(row, "pos_x")), 100.0);
    // The card is drawn at y 420, but saving the edit must leave the stored 500 alone. Writing the
    // drawn place back would move the card in the database although nobody dragged it.
    QCOMPARE(tx::doubleOr(tx::field(row, "pos_y")), 500.0);
    // A card without a whole-number colour starts the editor on pale yellow.
    QCOMPARE(tx::intOr(tx::field(row, "color")), qint64(0xFFFFF1A8));
    const auto patch =
        host->backend.requestsTo(QStringLiteral("/rest/v1/user_notes_stickers"), QStringLiteral("PATCH"));
    QCOMPARE(patch.size(), 1);
    QCOMPARE(patch[0].queryValue(QStringLiteral("id")), QStringLiteral("eq.n2"));
    // The update is narrowed by user as well as by id.
    QCOMPARE(patch[0].queryValue(QStringLiteral("user_id")), QStringLiteral("eq.u-me"));
  }

  void dragClampsAndStoresLastPosition() {
    host->addRows(kUserNotesStickersPageRows);
    open();
    const QSizeF body = host->find(QStringLiteral("notesBody"))->size();
    const QPoint grip = board()->cardRect(QStringLiteral("n1")).center();
    QCOMPARE(board()->cardAt(grip), QStringLiteral("n1"));
    sendMouse(board(), QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    sendMouse(board(), QEvent::MouseMove, grip + QPoint(5000, 5000), Qt::NoButton, Qt::LeftButton);
    // The drawn and the stored place have different bounds: with a body 1000 wide, the card is
    // drawn at x 780 while 790 is stored. That is why the two are compared with different numbers
    // here.
    QCOMPARE(board()->cardRect(QStringLiteral("n1")).topLeft(), QPoint(int(body.width() - 220), 420));
    // The button is still down at this point, so the write has to come from the move itself and
    // not wait for the release.
    QTRY_COMPARE(stored(host->backend, QStringLiteral("n1"), "pos_x"), body.width() - 210);
    QCOMPARE(stored(host->backend, QStringLiteral("n1"), "pos_y"), body.height() - 145);
    // Several steps in a row: the stored place ends as the last one shown.
    QPoint at = grip + QPoint(5000, 5000);
    // A step counts from the bounded place, not from the total way of the pointer. The first
    // throws the card to (0, 0), the second brings it to (15, 25) and the third to (20, 30). Were
    // the overshoot kept, the card would still be stuck at the corner.
    for (const QPoint step : {QPoint(-10000, -10000), QPoint(15, 25), QPoint(5, 5)}) {
      at += step;
      sendMouse(board(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    sendMouse(board(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(board()->cardRect(QStringLiteral("n1")).topLeft(), QPoint(20, 30));
    QTRY_COMPARE(stored(host->backend, QStringLiteral("n1"), "pos_x"), 20.0);
    QCOMPARE(stored(host->backend, QStringLiteral("n1"), "pos_y"), 30.0);
    // Without the button held, a move drags nothing.
    sendMouse(board(), QEvent::MouseMove, at + QPoint(40, 40), Qt::NoButton, Qt::NoButton);
    QCOMPARE(board()->cardRect(QStringLiteral("n1")).topLeft(), QPoint(20, 30));
    const auto moves =
        host->backend.requestsTo(QStringLiteral("/rest/v1/user_notes_stickers"), QStringLiteral("PATCH"));
    QVERIFY(!moves.isEmpty());
    QCOMPARE(moves.last().queryValue(QStringLiteral("id")), QStringLiteral("eq.n1"));
    QCOMPARE(moves.last().queryValue(QStringLiteral("user_id")), QStringLiteral("eq.u-me"));
    // The one GET is the load at opening: dragging writes without reading the board again.
    QCOMPARE(requestCount(host->backend, QStringLiteral("/rest/v1/user_notes_stickers"), QStringLiteral("GET")), 1);
  }

  // An edit writes the place the card has on the board: after a drag, and after one that
  // happened while the editor was open.
  void editAfterDragKeepsTheDraggedPlace() {
    host->addRows(kUserNotesStickersPageRows);
    open();
    const auto drag = [&](QPoint by) {
      // The centre is looked up for each drag, because the card has moved since the last one and a
      // press at its former centre could miss it.
      const QPoint grip = board()->cardRect(QStringLiteral("n1")).center();
      sendMouse(board(), QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
      sendMouse(board(), QEvent::MouseMove, grip + by, Qt::NoButton, Qt::LeftButton);
      sendMouse(board(), QEvent::MouseButtonRelease, grip + by, Qt::LeftButton, Qt::NoButton);
    };
    const QPoint start = board()->cardRect(QStringLiteral("n1")).topLeft();
    drag(QPoint(30, 40));
    const QPoint dragged = board()->cardRect(QStringLiteral("n1")).topLeft();
    QCOMPARE(dragged, start + QPoint(30, 40));
    // The place must have reached the backend before the edit begins. Otherwise the stored values
    // read next could be those from before the drag. n1 goes from (30, 40) to (60, 80) here.
    QTRY_COMPARE(stored(host->backend, QStringLiteral("n1"), "pos_y"), double(dragged.y()));
    const double x = stored(host->backend, QStringLiteral("n1"), "pos_x");

    pick(QStringLiteral("n1"), QStringLiteral("editAction"));
    QTRY_VERIFY(editor());
    editor()->findChild<QLineEdit*>(QStringLiteral("titleField"))->setText(QStringLiteral("Moved"));
    QVERIFY(tap(editor()->findChild<QPushButton*>(QStringLiteral("saveButton"))));
    QTRY_COMPARE(tx::textOf(rowOf(host->backend, QStringLiteral("n1")), "title"), QStringLiteral("Moved"));
    QCOMPARE(stored(host->backend, QStringLiteral("n1"), "pos_x"), x);
    QCOMPARE(stored(host->backend, QStringLiteral("n1"), "pos_y"), double(dragged.y()));

    pick(QStringLiteral("n1"), QStringLiteral("editAction"));
    QTRY_VERIFY(editor());
    // The events go directly to the board, so the card can move while the editor is open. The
    // editor was opened with the card at y 80; saving has to store 100, the place at the time of
    // saving and not at the time of opening.
    drag(QPoint(0, 20));
    QTRY_COMPARE(stored(host->backend, QStringLiteral("n1"), "pos_y"), double(dragged.y() + 20));
    editor()->findChild<QLineEdit*>(QStringLiteral("titleField"))->setText(QStringLiteral("Moved again"));
    QVERIFY(tap(editor()->findChild<QPushButton*>(QStringLiteral("saveButton"))));
    QTRY_COMPARE(tx::textOf(rowOf(host->backend, QStringLiteral("n1")), "title"), QStringLiteral("Moved again"));
    QCOMPARE(stored(host->backend, QStringLiteral("n1"), "pos_y"), double(dragged.y() + 20));
  }

  // A drag whose write is not yet confirmed keeps its place on the board through a reload (one
  // served before the write reached the backend, or after the write failed), and the next save
  // stores that place.
  void unconfirmedDragOutlastsAReload_data() {
    QTest::addColumn<bool>("writeFails");
    QTest::addRow("write arrives after the read") << false;
    QTest::addRow("write failed") << true;
  }
  void unconfirmedDragOutlastsAReload() {
    QFETCH(bool, writeFails);
    host->addRows(kUserNotesStickersPageRows);
    open();
    const QPoint start = board()->cardRect(QStringLiteral("n1")).topLeft();
    // Matches any PATCH, an edit as well as a drag. This works because the drag's write is the
    // only one sent while the rule is in force; both ways of blocking are lifted before the edit
    // below.
    const auto isMove = [](const lb::Request& r) { return r.method == QLatin1String("PATCH"); };
    if (writeFails)
      host->backend.setInterceptor([isMove](const lb::Request& r) -> std::optional<lb::Reply> {
        // nullopt leaves the request to the backend's normal handling, so the reload's GET still
        // succeeds while the write gets error 500.
        if (!isMove(r)) return std::nullopt;
        return lb::postgrestError(500, QStringLiteral("XX000"), QStringLiteral("boom"));
      });
    else host->backend.holdRequests(isMove, lb::LocalBackend::Hold::ServedOnRelease);
    dragCard(QStringLiteral("n1"), QPoint(0, 20));
    const QPoint dragged = start + QPoint(0, 20);
    QCOMPARE(board()->cardRect(QStringLiteral("n1")).topLeft(), dragged);
    // The drag's write must have been refused or caught before the reload starts; only then is the
    // read sure to meet a row that still has the old place.
    if (writeFails)
      QTRY_COMPARE(requestCount(host->backend, QStringLiteral("/rest/v1/user_notes_stickers"), QStringLiteral("PATCH")),
                   1);
    else QTRY_COMPARE(host->backend.heldCount(), 1);
    // Ends the holding of further requests but keeps the one already caught, which releaseHeld()
    // lets go after the reload.
    host->backend.holdRequests({});

    QVERIFY(tap(host->find(QStringLiteral("refreshButton"))));
    QVERIFY(waitLoaded(host->page()));
    // Confirms that the reload was served the old place: the row still has y 40 while the board
    // shows 60. Without this check, the next line could pass simply because the write had got
    // through.
    QCOMPARE(stored(host->backend, QStringLiteral("n1"), "pos_y"), double(start.y()));
    QCOMPARE(board()->cardRect(QStringLiteral("n1")).topLeft(), dragged);
    host->backend.setInterceptor({});
    host->backend.releaseHeld();

    pick(QStringLiteral("n1"), QStringLiteral("editAction"));
    QTRY_VERIFY(editor());
    editor()->findChild<QLineEdit*>(QStringLiteral("titleField"))->setText(QStringLiteral("Moved"));
    QVERIFY(tap(editor()->findChild<QPushButton*>(QStringLiteral("saveButton"))));
    QTRY_COMPARE(tx::textOf(rowOf(host->backend, QStringLiteral("n1")), "title"), QStringLiteral("Moved"));
    QVERIFY(waitLoaded(host->page()));
    // Holds for both data rows. Where the drag's write failed, the save is what brings the place
    // to the backend.
    QCOMPARE(stored(host->backend, QStringLiteral("n1"), "pos_y"), double(dragged.y()));
    QCOMPARE(board()->cardRect(QStringLiteral("n1")).topLeft(), dragged);
  }

  void deleteAfterConfirmationWithoutReload() {
    host->addRows(kUserNotesStickersPageRows);
    open();
    // Drops the load's own request, so the counts below cover nothing but the deletion: none after
    // cancelling, one after confirming.
    host->backend.clearRequests();
    pick(QStringLiteral("n1"), QStringLiteral("deleteAction"));
    QTRY_VERIFY(confirmDialog());
    QCOMPARE(textIn(confirmDialog(), QStringLiteral("dialogTitle")), QStringLiteral("حذف العنصر؟"));
    QCOMPARE(textIn(confirmDialog(), QStringLiteral("dialogText")), QStringLiteral("لن تتمكن من استعادته بعد الحذف."));
    QVERIFY(tap(confirmDialog()->findChild<QPushButton*>(QStringLiteral("cancelButton"))));
    // Waits for the dialog object itself to go, so that the second round finds a new dialog and
    // not the one just cancelled.
    QTRY_VERIFY(!host->page()->findChild<QDialog*>(QStringLiteral("deleteConfirmDialog")));
    QVERIFY(host->backend.requests().isEmpty());

    pick(QStringLiteral("n1"), QStringLiteral("deleteAction"));
    QTRY_VERIFY(confirmDialog());
    QVERIFY(tap(confirmDialog()->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton"))));
    QTRY_VERIFY(!shown(QStringLiteral("n1"), NotesModel::TitleRole).isValid());
    QVERIFY(shown(QStringLiteral("n2"), NotesModel::TitleRole).isValid());
    QCOMPARE(textIn(host->page(), QStringLiteral("itemCount")), QStringLiteral("1 عنصر"));
    // The single request is the DELETE. A reload would have added a GET, so the card must have
    // been taken out of the model directly.
    QCOMPARE(host->backend.requests().size(), 1);
    QCOMPARE(host->backend.requests()[0].method, QStringLiteral("DELETE"));
    QVERIFY(rowOf(host->backend, QStringLiteral("n1")).is_null());
  }

  void failuresShowTheOneText() {
    // The table is set up with id as the one name given, while the page's read filters by user_id
    // and sorts by created_at. This makes the load fail inside the backend, without an
    // interceptor.
    host->backend.db().createTable(QStringLiteral("user_notes_stickers"), {QStringLiteral("id")}, Json::object(),
                                   {QStringLiteral("id")});
    open();
    QCOMPARE(textIn(host->page(), QStringLiteral("errorText")),
             QStringLiteral("تعذر تحميل الملاحظات. تحقق من اتصال الإنترنت ثم أعد المحاولة."));
    QVERIFY(host->find(QStringLiteral("retryButton")));
  }

  // A board of thousands of cards is one widget, and the list shows their number.
  void thousandsOfCards() {
    Json rows = Json::object();
    // The factors spread the cards out: card 25 lands at (25, 125). The pair of places would
    // repeat after 3600 cards, so the 3000 here all differ, and y stays at 399 or less, within the
    // drawing bound of 420.
    for (int i = 0; i < 3000; ++i)
      rows["user_notes_stickers"].push_back({{"id", "k" + std::to_string(i)},
                                             {"user_id", "u-me"},
                                             {"title", "Card"},
                                             {"content", "Some words"},
                                             {"color", 4294963624},
                                             {"kind", "note"},
                                             {"pos_x", (i * 37) % 900},
                                             {"pos_y", (i * 53) % 400},
                                             {"created_at", "2026-01-01T10:00:00Z"}});
    host->addRows(rows);
    open();
    QCOMPARE(board()->model()->rowCount(), 3000);
    QCOMPARE(textIn(host->page(), QStringLiteral("itemCount")), QStringLiteral("3000 عنصر"));
    QVERIFY(board()->findChildren<QWidget*>().isEmpty());
    // Grabbing makes the board paint, so the test also covers drawing this many cards and not just
    // loading them.
    QVERIFY(!board()->grab().isNull());
  }

  // The refresh button, the editor and a page laid over the board keep the list where the user
  // scrolled it, and a reload keeps the board it had.
  void scrollSurvivesReloadDialogAndReturn() {
    host->addRows(kUserNotesStickersPageRows);
    // A low window makes the list overflow. Without something to scroll, the position would stay 0
    // and the checks would prove nothing.
    host->navigator.resize(1280, 560);
    open();
    QScrollArea* list = host->find<QScrollArea>(QStringLiteral("notesList"));
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 100);
    // Twenty short of the end, and over 80 from the top given the wait above. A jump to either end
    // would therefore show as a changed value.
    const int at = list->verticalScrollBar()->maximum() - 20;
    list->verticalScrollBar()->setValue(at);
    NotesBoard* before = board();

    QVERIFY(tap(host->find(QStringLiteral("refreshButton"))));
    // Checked right after the tap, with no waiting: the add button must already be hidden when the
    // reload begins, and come back once it is done.
    QVERIFY(!host->find(QStringLiteral("addItemButton"))->isVisible());
    QVERIFY(waitLoaded(host->page()));
    QVERIFY(host->find(QStringLiteral("addItemButton"))->isVisible());
    // The same object, not an equal one: a reload that built a new board would lose its state even
    // if the cards looked alike.
    QCOMPARE(board(), before);
    QCOMPARE(scrollOf(host->page(), QStringLiteral("notesList")), at);

    pick(QStringLiteral("n1"), QStringLiteral("editAction"));
    QTRY_VERIFY(editor());
    QVERIFY(tap(editor()->findChild<QPushButton*>(QStringLiteral("cancelButton"))));
    QTRY_VERIFY(!editor());
    QCOMPARE(scrollOf(host->page(), QStringLiteral("notesList")), at);

    auto* over = new QWidget;
    host->push(over);
    QTRY_COMPARE(host->page(), over);
    QVERIFY(leavePage(host->navigator, Leave::Escape));
    // The address serves for comparison and is not followed, so it doesn't matter whether the
    // widget has been deleted by then.
    QTRY_VERIFY(host->page() != over);
    QCOMPARE(scrollOf(host->page(), QStringLiteral("notesList")), at);
  }
};

// Supplies main() with a QApplication, which widgets need. The .moc include has to follow because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstUserNotesStickersPage)
#include "tst_user_notes_stickers_page.moc"
