#include "app/core/theme/app_theme.h"
#include "app/core/widgets/busy_dialog.h"
#include "app/core/widgets/data_table.h"
#include "app/core/widgets/elided_label.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/modal_dialog.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/part_look.h"
#include "app/core/widgets/text_line.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/file_dialogs.h"
#include "platform/docs/bidi_text.h"
#include "tests/support/page_host.h"
#include "tests/support/text_run_recorder.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QListView>
#include <QListWidget>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionViewItem>
#include <QTextItem>
#include <QTextEdit>
#include <QAbstractItemView>
#include <QScrollBar>
#include <QScrollArea>
#include <QPushButton>
#include <functional>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>
#include <QSpinBox>
#include <QFileDialog>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>

using namespace testing;

namespace {

// Types text as the keyboard does, one key event per character (any script; keyClicks takes
// only Latin letters).
void typeChars(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &release);
  }
}

QImage pictureOf(QWidget* widget) {
  QCoreApplication::processEvents();
  return widget->grab().toImage();
}

// A page with a text in the middle, to lay dialogs and messages over.
QWidget* plainPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("plain"));
  page->setProperty("page", true);
  page->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(page);
  column->addWidget(makeAppBar(page, QStringLiteral("صفحة"), true));
  column->addStretch();
  return page;
}


}  // namespace

// The look every page shares: fields that show where to type, dialogs that read as dialogs on a
// bare display, messages of one height, and the stand-ins for pages still being built.
class TstTheme : public QObject {
  Q_OBJECT

 private slots:
  // Starting writes nothing to disk: the theme names no picture file, and the first page with
  // drop-downs leaves the cache and temporary folders as they were. First, so that the theme is
  // made here.
  void startWritesNothing() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString cacheHome = root.filePath(QStringLiteral("cache")), temp = root.filePath(QStringLiteral("temp"));
    QVERIFY(QDir().mkpath(cacheHome) && QDir().mkpath(temp));
    const auto restore = [](const char* name, bool wasSet, const QByteArray& was) {
      if (wasSet) qputenv(name, was);
      else qunsetenv(name);
    };
    const bool cacheSet = qEnvironmentVariableIsSet("XDG_CACHE_HOME"), tempSet = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray wasCache = qgetenv("XDG_CACHE_HOME"), wasTemp = qgetenv("TMPDIR");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
    qputenv("TMPDIR", QFile::encodeName(temp));
    const QString ownCache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    {
      PageHost host;
      QWidget* page = plainPage();
      auto* combo = new QComboBox(page);
      combo->addItem(QStringLiteral("ILS"));
      page->layout()->addWidget(combo);
      host.show(page);
      QTRY_VERIFY(combo->isVisible());
      pictureOf(combo);
    }
    restore("XDG_CACHE_HOME", cacheSet, wasCache);
    restore("TMPDIR", tempSet, wasTemp);
    const auto filesIn = [](const QString& folder) {
      return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    QVERIFY(ownCache.startsWith(cacheHome));
    QCOMPARE(filesIn(ownCache), QStringList());
    QCOMPARE(filesIn(temp), QStringList());
    QVERIFY(!AppTheme::light().styleSheet.contains(QStringLiteral("url(")));
  }

  // Each kind of text field has a visible outline before it is focused, and the theme's colour
  // once focused.
  void fieldsShowTheirOutline_data() {
    QTest::addColumn<QString>("kind");
    QTest::addRow("line") << "line";
    QTest::addRow("text") << "text";
    QTest::addRow("plain text") << "plain";
    QTest::addRow("choice") << "combo";
    QTest::addRow("date") << "date";
  }
  void fieldsShowTheirOutline() {
    QFETCH(QString, kind);
    PageHost host;
    QWidget* page = plainPage();
    host.show(page);
    QWidget* field = nullptr;
    if (kind == QLatin1String("line")) field = new QLineEdit(page);
    if (kind == QLatin1String("text")) field = new QTextEdit(page);
    if (kind == QLatin1String("plain")) field = new QPlainTextEdit(page);
    if (kind == QLatin1String("combo")) field = new QComboBox(page);
    if (kind == QLatin1String("date")) field = new QDateEdit(page);
    field->setMinimumSize(300, 60);
    page->layout()->addWidget(field);
    auto* other = new QLineEdit(page);
    page->layout()->addWidget(other);
    other->setFocus();
    field->show();
    other->show();
    QTRY_VERIFY(field->isVisible());
    QVERIFY(!field->hasFocus());
    const auto edgeAndInside = [&] {
      const QImage p = pictureOf(field);
      return std::pair{p.pixelColor(p.width() / 2, 0), p.pixelColor(p.width() / 2, p.height() / 2 + 6)};
    };
    const auto [edge, inside] = edgeAndInside();
    QVERIFY2(edge.lightness() < 200, qPrintable(edge.name()));
    QCOMPARE(inside.name(), QString("#ffffff"));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    const QColor focused = edgeAndInside().first;
    QCOMPARE(focused.name(), QColor::fromRgba(AppTheme::seed).name());
  }

  // A dialog, ours or the toolkit's, draws its own frame: a white rounded card with a firm border,
  // with its contents inside the card; it has no window frame to rely on. Its window has the
  // card's shape: the page shows through the corners, and no band around the card hides the page.
  void dialogsDrawTheirFrame_data() {
    QTest::addColumn<QString>("kind");
    QTest::addRow("message dialog") << "message";
    QTest::addRow("plain dialog") << "plain";
    QTest::addRow("toolkit message box") << "box";
  }
  void dialogsDrawTheirFrame() {
    QFETCH(QString, kind);
    PageHost host;
    host.show(plainPage());
    QDialog* dialog = nullptr;
    int marginBefore = 0;
    if (kind == QLatin1String("message")) {
      dialog = tx::makeMessageDialog(host.page(), QStringLiteral("تم إرسال الرابط"),
                                     QStringLiteral("تم إرسال رابط استعادة كلمة المرور إلى بريدك الإلكتروني."),
                                     QStringLiteral("حسنًا"));
      marginBefore = 24;
    } else if (kind == QLatin1String("plain")) {
      dialog = new QDialog(host.navigator.window());
      auto* column = new QVBoxLayout(dialog);
      column->setContentsMargins(10, 10, 10, 10);
      column->addWidget(new QLabel(QStringLiteral("نص"), dialog));
      marginBefore = 10;
    } else {
      dialog = new QMessageBox(QMessageBox::Information, QStringLiteral("عنوان"), QStringLiteral("نص الرسالة"),
                               QMessageBox::Ok, host.navigator.window());
    }
    QPointer<QDialog> guard(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
    const int edge = AppTheme::dialogBorder;
    if (marginBefore > 0) QCOMPARE(dialog->layout()->contentsMargins().top(), marginBefore + edge);
    const QImage p = pictureOf(dialog);
    // The window is the rounded card: its four outer corners are not part of it, its edges are.
    const QRegion shape = dialog->mask();
    const int w = dialog->width(), h = dialog->height(), mid = w / 2;
    for (const QPoint corner : {QPoint(1, 1), QPoint(w - 2, 1), QPoint(1, h - 2), QPoint(w - 2, h - 2)})
      QVERIFY2(!shape.contains(corner), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
    for (const QPoint inside :
         {QPoint(mid, 0), QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(mid, h - 1), QPoint(mid, h / 2)})
      QVERIFY2(shape.contains(inside), qPrintable(QStringLiteral("%1,%2").arg(inside.x()).arg(inside.y())));
    // A firm border, darker than the white card inside it, all round.
    for (const QPoint border : {QPoint(mid, 0), QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(mid, h - 1)})
      QVERIFY2(p.pixelColor(border).lightness() < 200, qPrintable(p.pixelColor(border).name()));
    QCOMPARE(p.pixelColor(mid, edge + 2).name(), QString("#ffffff"));
    // Every child stands inside the card.
    const QRect card = dialog->rect().adjusted(edge, edge, -edge, -edge);
    for (QWidget* child : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (child->isVisible()) QVERIFY2(card.contains(child->geometry()), qPrintable(child->metaObject()->className()));
    if (kind == QLatin1String("message")) {
      // Seen over the page it belongs to.
      QPixmap shot(host.navigator.size());
      shot.fill(Qt::white);
      host.navigator.render(&shot);
      QPainter painter(&shot);
      // Where the dialog stands: centred over the window (a bare display has no frame around it).
      dialog->render(&painter, QPoint((shot.width() - dialog->width()) / 2, (shot.height() - dialog->height()) / 2));
      painter.end();
      const QString dir = qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR") + QStringLiteral("/screenshots");
      QDir().mkpath(dir);
      QVERIFY(shot.save(dir + QStringLiteral("/message_dialog.png")));
    }
    dialog->close();
    QTRY_VERIFY(!guard);
  }

  // A message keeps one height whatever its length; a long one is cut to two lines with an
  // ellipsis and is still whole in its tooltip and in what the window says it shows.
  void snackBarsHaveOneHeight() {
    PageHost host;
    host.show(plainPage());
    const QString shortText = QStringLiteral("تم الحفظ.");
    QString longText;
    for (int i = 0; i < 12; ++i) longText += QStringLiteral("الاتصال بالإنترنت غير متوفر أو انقطع. ");
    longText = longText.trimmed();
    QList<int> heights;
    for (const QString& text : {shortText, longText}) {
      tx::SnackBar::show(host.page(), text);
      auto* bar = host.navigator.window()->findChild<tx::SnackBar*>(QStringLiteral("snackBar"));
      QTRY_VERIFY(bar && bar->isVisible());
      heights << bar->height();
      QCOMPARE(tx::SnackBar::currentText(host.page()), text);
      auto* label = bar->findChild<QLabel*>(QStringLiteral("snackBarText"));
      QCOMPARE(label->toolTip(), text);
      QVERIFY(label->height() <= bar->height());
      // The shown lines fit the height.
      QVERIFY(label->heightForWidth(label->width()) <= bar->height());
      if (text == longText) {
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        QCOMPARE(label->text().count(QLatin1Char('\n')), 1);
        QVERIFY(testing::saveScreenshot(&host.navigator, QStringLiteral("snack_bar")));
      } else {
        QCOMPARE(label->text(), text);
      }
      QVERIFY(bar->geometry().bottom() < host.navigator.window()->height());
    }
    QCOMPARE(heights[0], tx::SnackBar::fixedHeight);
    QCOMPARE(heights[1], heights[0]);
  }

  // A message stands above the controls at a window's foot (the chat's composer, a dialog's
  // "إغلاق") instead of covering them; buttons of a scrolling list do not move it.
  void snackBarsKeepTheFootClear() {
    PageHost host;
    QWidget* page = plainPage();
    auto* list = new QScrollArea(page);
    list->setWidgetResizable(true);
    auto* inside = new QWidget;
    auto* insideColumn = new QVBoxLayout(inside);
    for (int i = 0; i < 30; ++i) insideColumn->addWidget(new QPushButton(QStringLiteral("زر %1").arg(i)));
    list->setWidget(inside);
    page->layout()->addWidget(list);
    auto* composer = new QPlainTextEdit(page);
    composer->setFixedHeight(60);
    page->layout()->addWidget(composer);
    host.show(page);
    QTRY_VERIFY(composer->isVisible());
    QWidget* window = host.navigator.window();
    tx::SnackBar::show(page, QStringLiteral("تم الحفظ."));
    auto* bar = window->findChild<tx::SnackBar*>(QStringLiteral("snackBar"));
    QTRY_VERIFY(bar && bar->isVisible());
    const QRect composerRect(composer->mapTo(window, QPoint(0, 0)), composer->size());
    QVERIFY2(!bar->geometry().intersects(composerRect),
             qPrintable(QStringLiteral("bar %1..%2, composer from %3")
                            .arg(bar->geometry().top())
                            .arg(bar->geometry().bottom())
                            .arg(composerRect.top())));
    QVERIFY(bar->geometry().bottom() < composerRect.top());
    QVERIFY(bar->geometry().top() >= window->height() / 2 - tx::SnackBar::fixedHeight);
    tx::SnackBar::hideCurrent(page);

    // A button of the scrolling form that the message answers (the assignment's "إرسال الواجب",
    // scrolled to the foot), or the one in use, is not covered either.
    const auto inSight = [&](QWidget* b) {
      return QRect(b->mapTo(window, QPoint(0, 0)), b->size()) &
             QRect(list->viewport()->mapTo(window, QPoint(0, 0)), list->viewport()->size());
    };
    QPushButton* covered = nullptr;
    for (QPushButton* b : inside->findChildren<QPushButton*>())
      if (b->isVisible() && inSight(b).intersects(bar->geometry())) covered = b;
    QVERIFY2(covered, qPrintable(QStringLiteral("bar %1..%2, list %3..%4")
                                     .arg(bar->geometry().top())
                                     .arg(bar->geometry().bottom())
                                     .arg(list->mapTo(window, QPoint(0, 0)).y())
                                     .arg(list->mapTo(window, QPoint(0, list->height())).y())));
    for (const bool marked : {true, false}) {
      if (marked) tx::SnackBar::keepClear(covered);
      else {
        covered->setProperty("snackKeepsClear", QVariant());
        covered->setFocus();
        QTRY_VERIFY(covered->hasFocus());
      }
      tx::SnackBar::show(page, QStringLiteral("تم إرسال الواجب بنجاح."));
      QTRY_VERIFY(bar->isVisible());
      QVERIFY(!bar->geometry().intersects(inSight(covered)));
      tx::SnackBar::hideCurrent(page);
    }

    // Over a dialog, its close button stays in sight.
    auto* dialog = new QDialog(page);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(QStringLiteral("سجل الدفعات")));
    column->addStretch();
    QPushButton* close = PageKit::addCloseButton(dialog, column, QStringLiteral("closeButton"));
    dialog->resize(420, 360);
    dialog->show();
    QTRY_VERIFY(close->isVisible());
    tx::SnackBar::show(dialog, QStringLiteral("تم حذف الدفعة."));
    auto* dialogBar = dialog->findChild<tx::SnackBar*>(QStringLiteral("snackBar"));
    QTRY_VERIFY(dialogBar && dialogBar->isVisible());
    QVERIFY(!dialogBar->geometry().intersects(QRect(close->mapTo(dialog, QPoint(0, 0)), close->size())));
    dialog->close();
  }

  // Text of either script starts at the start side (the right) of a right-to-left page: typed
  // Arabic in a multi-line field, and a Latin title in a label wider than it.
  void textStartsAtTheStartSide_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addRow("plain text, Arabic typed") << "plain" << QStringLiteral("تعليمات الامتحان");
    QTest::addRow("plain text, Latin typed") << "plain" << QStringLiteral("Quiz 1");
    QTest::addRow("rich text, Arabic typed") << "text" << QStringLiteral("وصف المادة");
    QTest::addRow("label, Latin") << "label" << QStringLiteral("Quiz 1");
    QTest::addRow("label, Arabic") << "label" << QStringLiteral("سارة");
    // Figures alone (a duration, points, a capacity, an amount) read left to right, but the field
    // keeps them at the form's start side.
    QTest::addRow("line, figures typed") << "line" << QStringLiteral("120");
    QTest::addRow("line, Latin typed") << "line" << QStringLiteral("Quiz 1");
  }
  void textStartsAtTheStartSide() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    PageHost host;
    QWidget* page = plainPage();
    host.show(page);
    QWidget* widget = nullptr;
    if (kind == QLatin1String("label")) widget = new QLabel(text, page);
    if (kind == QLatin1String("plain")) widget = new QPlainTextEdit(page);
    if (kind == QLatin1String("text")) widget = new QTextEdit(page);
    if (kind == QLatin1String("line")) widget = new QLineEdit(page);
    widget->setMinimumSize(500, 60);
    page->layout()->addWidget(widget);
    widget->show();
    QTRY_VERIFY(widget->isVisible());
    if (kind != QLatin1String("label")) {
      widget->setFocus();
      typeChars(widget, text);
      QCOMPARE(kind == QLatin1String("plain")  ? static_cast<QPlainTextEdit*>(widget)->toPlainText()
               : kind == QLatin1String("line") ? static_cast<QLineEdit*>(widget)->text()
                                               : static_cast<QTextEdit*>(widget)->toPlainText(),
               text);
      // The cursor is drawn beside the text; it is not the text.
      static_cast<QWidget*>(widget)->clearFocus();
    }
    // The ink of the text, inside the outline, lies in the start (right) half.
    const QImage picture = pictureOf(widget);
    int left = picture.width(), right = -1;
    for (int y = 12; y < picture.height() - 12; ++y)
      for (int x = 12; x < picture.width() - 12; ++x)
        if (qGray(picture.pixel(x, y)) < 110) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    QVERIFY2(right >= 0, "no text drawn");
    QVERIFY2(left > picture.width() / 2,
             qPrintable(QStringLiteral("text spans %1..%2 of %3").arg(left).arg(right).arg(picture.width())));
    QVERIFY(right > picture.width() - 40);
  }

  // An arrow's head sits at the end of its shaft, not part way along it: the head's arms start
  // where the shaft does.
  void arrowHeadsEndTheirShaft_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("pointsLeft");
    QTest::addRow("forward") << int(AppIcon::ArrowForward) << true;
    QTest::addRow("back") << int(AppIcon::BackArrow) << false;
  }
  void arrowHeadsEndTheirShaft() {
    QFETCH(int, icon);
    QFETCH(bool, pointsLeft);
    const int size = 48;
    QImage picture = appIconPixmap(AppIcon(icon), size, Qt::black).toImage();
    picture = picture.scaled(size, size);
    // The end of the ink along a row, on the side the arrow points to.
    const auto tipOf = [&](int y) {
      for (int i = 0; i < size; ++i) {
        const int x = pointsLeft ? i : size - 1 - i;
        if (qAlpha(picture.pixel(x, y)) > 128) return i;
      }
      return size;
    };
    const int shaft = tipOf(size / 2);
    const int arm = tipOf(size * 3 / 10);
    QVERIFY(shaft < size / 3);
    QVERIFY2(arm - shaft < size / 4,
             qPrintable(QStringLiteral("shaft ends at %1, the head's arm at %2").arg(shaft).arg(arm)));
    const QString dir =
        qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    appIconPixmap(AppIcon(icon), 96, Qt::black)
        .save(dir + QStringLiteral("/icon_arrow_%1.png").arg(QString::fromLatin1(QTest::currentDataTag())));
  }
  // Tips show over a window that does not have the keyboard too: an icon-only button of the bar
  // (the fees page's PDF and Excel icons) says what it does whether or not its window is active.
  void tipsShowOverEveryWindow() {
    PageHost host;
    host.show(plainPage());
    QTRY_VERIFY(host.navigator.window()->isVisible());
    QVERIFY(host.navigator.window()->testAttribute(Qt::WA_AlwaysShowToolTips));
    auto* dialog = new QDialog(host.page());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(dialog->testAttribute(Qt::WA_AlwaysShowToolTips));
    dialog->close();
  }

  // A drop-down looks like one: a chevron in the dark grey of its text at its end (the left of a
  // right-to-left form), where a line field shows nothing; paler once the drop-down is disabled.
  // A button that opens a menu shows the same chevron.
  void dropDownShowsItsArrow() {
    PageHost host;
    QWidget* page = plainPage();
    host.show(page);
    const auto addCombo = [&](bool enabled) {
      auto* combo = new QComboBox(page);
      combo->addItems({QStringLiteral("ILS"), QStringLiteral("USD")});
      combo->setFixedWidth(240);
      combo->setEnabled(enabled);
      page->layout()->addWidget(combo);
      combo->show();
      return combo;
    };
    QComboBox* combo = addCombo(true);
    QComboBox* disabled = addCombo(false);
    auto* menuButton = new QToolButton(page);
    menuButton->setMenu(new QMenu(menuButton));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setFixedSize(40, 40);
    page->layout()->addWidget(menuButton);
    menuButton->show();
    QTRY_VERIFY(menuButton->isVisible());
    struct Ink {
      int count = 0;
      int darkest = 255;
    };
    const auto inkIn = [](const QImage& picture, int fromX, int toX) {
      Ink ink;
      for (int y = 4; y < picture.height() - 4; ++y)
        for (int x = fromX; x < toX; ++x) {
          const int grey = qGray(picture.pixel(x, y));
          ink.darkest = std::min(ink.darkest, grey);
          if (grey < 200) ++ink.count;
        }
      return ink;
    };
    const QImage picture = pictureOf(combo);
    QVERIFY(!picture.isNull());
    const Ink end = inkIn(picture, 4, 34);
    QVERIFY2(end.count > 8 && end.darkest < 150, qPrintable(QString("ink at the end: %1").arg(end.count)));
    QVERIFY(inkIn(picture, picture.width() - 34, picture.width() - 4).count > 8);  // the text at the start
    const QImage pale = pictureOf(disabled);
    const Ink paleEnd = inkIn(pale, 4, 34);
    QVERIFY2(paleEnd.count > 8, qPrintable(QString("ink at the end: %1").arg(paleEnd.count)));
    QVERIFY2(paleEnd.darkest > end.darkest + 20,
             qPrintable(QString("disabled %1, enabled %2").arg(paleEnd.darkest).arg(end.darkest)));
    const QImage menu = pictureOf(menuButton);
    QVERIFY2(inkIn(menu, 0, menu.width()).count > 4, "no chevron on a menu button");
    const QString dir =
        qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    picture.save(dir + QStringLiteral("/drop_down.png"));
    pale.save(dir + QStringLiteral("/drop_down_disabled.png"));
  }

  // A part a page marks by what it is takes its look from the theme, also when it is marked after
  // it was shown: a sheet's grip is a grey bar, a divided list parts its rows by a light line, a
  // borderless list has no frame around it.
  void partsTakeTheirLookFromTheTheme_data() {
    QTest::addColumn<bool>("markedWhenShown");
    QTest::addRow("marked when made") << false;
    QTest::addRow("marked once shown") << true;
  }
  void partsTakeTheirLookFromTheTheme() {
    QFETCH(bool, markedWhenShown);
    PageHost host;
    QWidget* page = plainPage();
    auto* handle = new QFrame(page);
    handle->setFixedSize(40, 4);
    auto* divided = new QListWidget(page);
    auto* borderless = new QListWidget(page);
    for (QListWidget* list : {divided, borderless}) {
      list->setFixedSize(200, 120);
      list->addItems({QStringLiteral("أحمد"), QStringLiteral("سارة")});
      page->layout()->addWidget(list);
    }
    page->layout()->addWidget(handle);
    const auto mark = [&] {
      setPartLook(handle, PartLook::SheetHandle);
      setPartLook(divided, PartLook::DividedList);
      setPartLook(borderless, PartLook::BorderlessList);
    };
    if (!markedWhenShown) mark();
    host.show(page);
    QTRY_VERIFY(borderless->isVisible());
    if (markedWhenShown) mark();
    QCOMPARE(pictureOf(handle).pixelColor(20, 2), QColor(0xBD, 0xBD, 0xBD));
    // The line under the first row, across the list.
    const QImage rows = pictureOf(divided->viewport());
    const int firstRowEnd = divided->visualItemRect(divided->item(0)).bottom();
    QCOMPARE(rows.pixelColor(100, firstRowEnd), QColor(0xE0, 0xE0, 0xE0));
    // No frame: the list's edge is the page's own ground.
    const QImage flat = pictureOf(borderless);
    QCOMPARE(borderless->frameWidth(), 0);
    QCOMPARE(flat.pixelColor(0, 60), flat.pixelColor(3, 60));
  }

  // A round badge is a filled circle as wide as the badge, whatever its size: its middle and the
  // ends of its middle lines take the colour, its corners stay the page's.
  void roundBadgesAreRound_data() {
    QTest::addColumn<int>("diameter");
    QTest::addRow("attempt number") << 30;
    QTest::addRow("avatar") << 60;
  }
  void roundBadgesAreRound() {
    QFETCH(int, diameter);
    PageHost host;
    QWidget* page = plainPage();
    auto* badge = new QLabel(QStringLiteral("1"), page);
    badge->setFixedSize(diameter, diameter);
    badge->setAlignment(Qt::AlignCenter);
    roundBadge(badge, PageKit::green);
    page->layout()->addWidget(badge);
    host.show(page);
    QTRY_VERIFY(badge->isVisible());
    const QImage picture = pictureOf(page).copy(QRect(badge->mapTo(page, QPoint()), badge->size()));
    const int last = diameter - 1, middle = diameter / 2;
    for (const QPoint at : {QPoint(middle, 2), QPoint(2, middle), QPoint(last - 2, middle), QPoint(middle, last - 2)})
      QCOMPARE(picture.pixelColor(at), PageKit::green);
    for (const QPoint corner : {QPoint(1, 1), QPoint(last - 1, 1), QPoint(1, last - 1), QPoint(last - 1, last - 1)})
      QCOMPARE(picture.pixelColor(corner), QColor::fromRgba(AppTheme::background));
  }

  // The theme makes the application right to left, once: every window takes its direction from
  // there (a kit dialog, a menu, a message box, a drop-down's list, a tip) without setting its own.
  void everyWindowIsRightToLeft() {
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::apply(*qApp);
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    PageHost host;
    QWidget* page = plainPage();
    auto* combo = new QComboBox(page);
    combo->addItem(QStringLiteral("أ"));
    page->layout()->addWidget(combo);
    host.show(page);
    QTRY_VERIFY(combo->isVisible());
    combo->showPopup();
    QToolTip::showText(page->mapToGlobal(QPoint(10, 10)), QStringLiteral("تلميح"), page);
    QTRY_VERIFY(QToolTip::isVisible());
    const QList<QWidget*> windows = {
        modalDialog(page, QStringLiteral("plainDialog")), new BusyDialog(page), new QMenu(page),
        new QMessageBox(QMessageBox::Information, QStringLiteral("عنوان"), QStringLiteral("نص"), QMessageBox::Ok, page)};
    for (QWidget* window : windows) {
      QVERIFY(window->isWindow());
      QCOMPARE(window->layoutDirection(), Qt::RightToLeft);
      QVERIFY2(!window->testAttribute(Qt::WA_SetLayoutDirection), window->metaObject()->className());
    }
    // The list follows its drop-down (the toolkit sets that), which follows the page.
    QCOMPARE(combo->view()->window()->layoutDirection(), Qt::RightToLeft);
    QWidget* tip = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->inherits("QTipLabel") && window->isVisible()) tip = window;
    QVERIFY(tip);
    QCOMPARE(tip->layoutDirection(), Qt::RightToLeft);
    QToolTip::hideText();
    combo->hidePopup();
    qDeleteAll(windows);
  }

  // A button given the error colour (the assignment card's "حذف") shows its text and icon in it
  // over the theme's own button colour; once disabled it is grey like any other. A filled button
  // given a colour (the reports' "تصدير Excel" in green) is filled with it under its white label,
  // never a green label on the theme's blue.
  void coloredButtonShowsItsColor_data() {
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QColor>("color");
    QTest::addRow("outlined, red label") << false << PageKit::red;
    QTest::addRow("filled, green fill") << true << PageKit::green;
  }
  void coloredButtonShowsItsColor() {
    QFETCH(bool, filled);
    QFETCH(QColor, color);
    PageHost host;
    QWidget* page = plainPage();
    host.show(page);
    QPushButton* button =
        PageKit::iconButton(page, QStringLiteral("حذف"), AppIcon::Delete, QStringLiteral("colored"), filled);
    PageKit::setColor(button, color);
    page->layout()->addWidget(button);
    button->show();
    const auto near = [](const QColor& a, const QColor& b) {
      return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
    };
    struct Ink {
      int colored = 0, blue = 0, white = 0;
    };
    const auto inkOf = [&] {
      const QImage picture = pictureOf(button);
      Ink ink;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
          const QColor c = picture.pixelColor(x, y);
          if (near(c, color)) ++ink.colored;
          if (c.blue() > 120 && c.red() < 90 && c.green() < 160) ++ink.blue;
          if (c.red() > 235 && c.green() > 235 && c.blue() > 235) ++ink.white;
        }
      return ink;
    };
    const Ink ink = inkOf();
    const QString seen = QString("colour %1, blue %2, white %3").arg(ink.colored).arg(ink.blue).arg(ink.white);
    if (!filled) {
      QVERIFY2(ink.colored > 40 && ink.blue < ink.colored / 4, qPrintable(seen));
      button->setEnabled(false);
      QVERIFY(inkOf().colored < 10);
      return;
    }
    // Mostly fill, no blue, and a white label inside the fill.
    const int area = button->width() * button->height();
    QVERIFY2(ink.colored > area / 2 && ink.blue < 10 && ink.white > 20, qPrintable(seen));
  }

  // The send arrow of every button ("إرسال الطلب", "حفظ الإجابة", "تسليم الامتحان", "إرسال المشاركة")
  // is the kit's icon, and it points the way the application reads, as the chat composer's does:
  // its tip at the left in a right-to-left application, at the right in a left-to-right one.
  void sendArrowPointsTheReadingWay() {
    const Qt::LayoutDirection was = QGuiApplication::layoutDirection();
    const auto tipColumn = [](const QImage& picture) {
      // The column of the ink on the middle row farthest from the centre.
      const int y = picture.height() / 2;
      int left = picture.width(), right = -1;
      for (int x = 0; x < picture.width(); ++x)
        if (qAlpha(picture.pixel(x, y)) > 128) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      return std::pair{left, right};
    };
    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
      QGuiApplication::setLayoutDirection(direction);
      const QImage kit = appIconPixmap(AppIcon::Send, 48, Qt::black).toImage();
      QCOMPARE(kit.convertToFormat(QImage::Format_ARGB32),
               readingIcon(AppIcon::Send, Qt::black, direction, 48).pixmap(QSize(48, 48)).toImage().convertToFormat(
                   QImage::Format_ARGB32));
      const auto [left, right] = tipColumn(kit.scaled(48, 48));
      // The tip sits near its edge; the tail's notch is well inside the other.
      if (direction == Qt::RightToLeft) QVERIFY2(left < 48 - right, qPrintable(QString("%1..%2").arg(left).arg(right)));
      else QVERIFY2(48 - right < left, qPrintable(QString("%1..%2").arg(left).arg(right)));
    }
    QGuiApplication::setLayoutDirection(was);
  }

  // A drop-down, spin box or date field the user has not chosen leaves the wheel to the form
  // around it, and is not chosen by the wheel either; once chosen, the wheel steps its value.
  void wheelPassesUnchosenFieldsToTheForm_data() {
    QTest::addColumn<QString>("kind");
    QTest::addRow("drop-down") << "combo";
    QTest::addRow("spin box") << "spin";
    QTest::addRow("date") << "date";
  }
  void wheelPassesUnchosenFieldsToTheForm() {
    QFETCH(QString, kind);
    PageHost host;
    QWidget* page = plainPage();
    host.show(page);
    QWidget* field = nullptr;
    std::function<QString()> value;
    if (kind == QLatin1String("combo")) {
      auto* combo = new QComboBox(page);
      combo->addItems({QStringLiteral("50 ميجابايت"), QStringLiteral("1 جيجابايت"), QStringLiteral("2 جيجابايت")});
      field = combo;
      value = [combo] { return combo->currentText(); };
    } else if (kind == QLatin1String("spin")) {
      auto* spin = new QSpinBox(page);
      spin->setValue(5);
      field = spin;
      value = [spin] { return spin->text(); };
    } else {
      auto* date = new QDateEdit(QDate(2026, 3, 5), page);
      field = date;
      value = [date] { return date->text(); };
    }
    page->layout()->addWidget(field);
    auto* other = new QLineEdit(page);
    page->layout()->addWidget(other);
    field->show();
    other->show();
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(field->focusPolicy(), Qt::StrongFocus);
    const QString before = value();
    const auto turnWheel = [&] {
      const QPointF at(field->width() / 2.0, field->height() / 2.0);
      QWheelEvent wheel(at, field->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(field, &wheel);
      return wheel.isAccepted();
    };
    // Ignored: the application hands it on to the field's parents, the scrolling form.
    QVERIFY(!turnWheel());
    QCOMPARE(value(), before);
    QVERIFY(!field->hasFocus());
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    turnWheel();
    QVERIFY(value() != before);
  }

  // Mixed text keeps its own order in right-to-left labels, as it does in the documents: a text
  // whose first strong letter is Latin reads as one left-to-right piece; formulas and signed
  // numbers inside Arabic keep their order; Arabic text and plain figures need nothing.
  void mixedTextKeepsItsOrder_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString lri(QChar(0x2066)), rli(QChar(0x2067)), pdi(QChar(0x2069));
    QTest::addRow("formula") << "2x + 3 = 11" << lri + "2x + 3 = 11" + pdi;
    QTest::addRow("Latin first") << "Android وWindows" << lri + "Android " + rli + "و" + pdi + "Windows" + pdi;
    QTest::addRow("signed number") << "-3" << lri + "-3" + pdi;
    QTest::addRow("signed number after Arabic") << "الناتج: -3"
                                                << "الناتج: " + lri + "-3" + pdi;
    QTest::addRow("Arabic with a figure") << "5 طلاب"
                                          << "5 طلاب";
    QTest::addRow("date after Arabic") << "تاريخ الدفعة: 2024-04-03"
                                       << "تاريخ الدفعة: " + lri + "2024-04-03" + pdi;
    QTest::addRow("Arabic") << "سارة أحمد"
                            << "سارة أحمد";
    QTest::addRow("two lines") << "Quiz 1\nالجزء 2" << lri + "Quiz 1" + pdi + "\nالجزء 2";
    // Figures joined to Latin letters by hyphens are one piece with them, not a date of their own.
    QTest::addRow("student number after Arabic") << "رقم الطالب: W1-9001"
                                                 << "رقم الطالب: " + lri + "W1-9001" + pdi;
    QTest::addRow("id after Arabic") << "المعرّف: 0b7e3f2a-91c4-4d5e-8f60-123456789abc"
                                     << "المعرّف: " + lri + "0b7e3f2a-91c4-4d5e-8f60-123456789abc" + pdi;
    // A percentage reads the same way alone and after Arabic: the figures, then the sign.
    QTest::addRow("percent after Arabic") << "3 من 6 درس • 50%"
                                          << "3 من 6 درس • " + lri + "50%" + pdi;
    QTest::addRow("decimal percent inside Arabic") << "تم تحصيل 25.0% من إجمالي الرسوم"
                                                   << "تم تحصيل " + lri + "25.0%" + pdi + " من إجمالي الرسوم";
    QTest::addRow("percent alone") << "25%"
                                   << "25%";
    // A fraction reads as written, alone or after Arabic; a date with slashes is left as it is.
    QTest::addRow("fraction") << "5.50 / 8" << lri + "5.50 / 8" + pdi;
    QTest::addRow("fraction after Arabic") << "الدرجة: 0 / 2.50" << "الدرجة: " + lri + "0 / 2.50" + pdi;
    QTest::addRow("date with slashes") << "تاريخ إنشاء التقرير: 2026/12/17" << "تاريخ إنشاء التقرير: 2026/12/17";
    // A list runs right to left, each number in its own order.
    QTest::addRow("list of numbers") << "-3، 0، 2.5، 7"
                                     << rli + lri + "-3" + pdi + "، " + lri + "0" + pdi + "، " + lri + "2.5" + pdi +
                                            "، " + lri + "7" + pdi + pdi;
  }
  void mixedTextKeepsItsOrder() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(tx::docs::keepOwnOrder(text), shown);
  }

  // Every way text reaches the screen keeps mixed text in its reader's order: a plain label, a
  // label of rich or selectable text, a one-line label, a painted card, a table's cell and the
  // kit's own painting. Each draws the text onto a recorder; the Latin letters, digits and
  // separators are read back from left to right.
  void textPathsKeepMixedTextInOrder_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("leftToRight");
    QTest::addRow("answer") << QStringLiteral("إجابتك: -3") << QStringLiteral("-3:");
    QTest::addRow("signed number alone") << QStringLiteral("-3") << QStringLiteral("-3");
    QTest::addRow("student number") << QStringLiteral("رقم الطالب: W1-9001") << QStringLiteral("W1-9001:");
    QTest::addRow("student number alone") << QStringLiteral("W1-9001") << QStringLiteral("W1-9001");
    QTest::addRow("id") << QStringLiteral("المعرّف: 0b7e3f2a-91c4-4d5e-8f60-123456789abc")
                        << QStringLiteral("0b7e3f2a-91c4-4d5e-8f60-123456789abc:");
    QTest::addRow("id of figures first") << QStringLiteral("معرف الاشتراك: 12345678-90ab-4cde-8f01-23456789abcd")
                                         << QStringLiteral("12345678-90ab-4cde-8f01-23456789abcd:");
    QTest::addRow("date") << QStringLiteral("تاريخ إنشاء التقرير: 2026/12/16") << QStringLiteral("2026/12/16:");
    QTest::addRow("dashed date") << QStringLiteral("تاريخ الدفعة: 2026-12-16") << QStringLiteral("2026-12-16:");
    QTest::addRow("percent") << QStringLiteral("تم تحصيل 25.0% من إجمالي الرسوم") << QStringLiteral("25.0%");
    QTest::addRow("percent alone") << QStringLiteral("25%") << QStringLiteral("25%");
    // One score, one way on every path: the card and its details, the headline and each question.
    QTest::addRow("score") << QStringLiteral("2.50 / 3.50") << QStringLiteral("2.50/3.50");
    QTest::addRow("score after Arabic") << QStringLiteral("الدرجة: 5.50 / 8") << QStringLiteral("5.50/8:");
    QTest::addRow("question score") << QStringLiteral("0 / 2.50") << QStringLiteral("0/2.50");
    // The first answer of a list stands at the right, and "-3" keeps its sign before its figure.
    QTest::addRow("list after Arabic") << QStringLiteral("إجاباتك: -3، 0، 2.5، 7") << QStringLiteral("72.50-3:");
    // A list alone has no letter to give its line a direction: it still reads the page's way.
    QTest::addRow("list alone") << QStringLiteral("-3، 0، 2.5، 7") << QStringLiteral("72.50-3");
    QTest::addRow("list of two") << QStringLiteral("0، -1.5") << QStringLiteral("-1.50");
    QTest::addRow("results card") << QStringLiteral("3.50 / 2.50") << QStringLiteral("3.50/2.50");
    QTest::addRow("headline") << QStringLiteral("5.50 / 8") << QStringLiteral("5.50/8");
    QTest::addRow("report date") << QStringLiteral("تاريخ إنشاء التقرير: 2026/12/17") << QStringLiteral("2026/12/17:");
  }
  void textPathsKeepMixedTextInOrder() {
    QFETCH(QString, text);
    QFETCH(QString, leftToRight);
    PageHost host;
    QWidget* page = plainPage();
    host.show(page);
    const QRect room(0, 0, 900, 60);
    const auto shownBy = [&](const std::function<void(QPainter&)>& paint) {
      TextRunRecorder recorder;
      QPainter painter(&recorder);
      painter.setLayoutDirection(Qt::RightToLeft);
      paint(painter);
      painter.end();
      return recorder.leftToRight();
    };
    const auto labelShows = [&](QLabel* label) {
      label->setParent(page);
      // As every label of the right-to-left application.
      label->setLayoutDirection(Qt::RightToLeft);
      label->setFixedSize(room.size());
      label->show();
      QCoreApplication::processEvents();
      TextRunRecorder recorder;
      label->render(&recorder);
      return recorder.leftToRight();
    };

    QCOMPARE(labelShows(new QLabel(text)), leftToRight);
    auto* rich = new QLabel(QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped()));
    rich->setTextFormat(Qt::RichText);
    QCOMPARE(labelShows(rich), leftToRight);
    auto* selectable = new QLabel(text);
    selectable->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QCOMPARE(labelShows(selectable), leftToRight);
    QCOMPARE(labelShows(new ElidedLabel(text)), leftToRight);

    QCOMPARE(shownBy([&](QPainter& p) { drawReadingText(&p, room, Qt::AlignRight | Qt::AlignAbsolute, text); }),
             leftToRight);

    // A card's note, as a painted card list draws it.
    InfoCardModel cards([](const RowView& row) {
      InfoCardLook look;
      look.title = QStringLiteral("بطاقة");
      look.note = tx::textOf(row.json(), "text");
      return look;
    });
    cards.setRows(HeldRows<RowView>(tx::JsonList{tx::Json{{"text", tx::toStd(text)}}}));
    InfoCardDelegate cardPainter;
    QStyleOptionViewItem option;
    option.initFrom(page);
    option.direction = Qt::RightToLeft;
    option.rect = QRect(0, 0, 900, InfoCardDelegate::heightFor(cards.lookAt(0), 900, page->font()));
    TextRunRecorder cardRecorder;
    {
      QPainter p(&cardRecorder);
      p.setLayoutDirection(Qt::RightToLeft);
      cardPainter.paint(&p, option, cards.index(0));
    }
    QCOMPARE(cardRecorder.leftToRight(), leftToRight);

    // A table's cell.
    auto* table = new DataTable(QStringLiteral("orderTable"),
                                {{.title = QStringLiteral("النص"), .text = [](const RowView& row) {
                                    return tx::textOf(row.json(), "text");
                                  }}},
                                {}, page);
    table->setRows(HeldRows<RowView>(tx::JsonList{tx::Json{{"text", tx::toStd(text)}}}));
    QStyleOptionViewItem cell;
    cell.initFrom(table->view()->viewport());
    cell.direction = Qt::RightToLeft;
    cell.rect = QRect(0, 0, 900, table->rowHeight());
    QCOMPARE(shownBy([&](QPainter& p) { table->view()->itemDelegate()->paint(&p, cell, table->model()->index(0, 0)); }),
             leftToRight);
  }

  // The marks that order a selectable label's text stay on the screen: the text copied from it is
  // the text it was given.
  void copiedTextLeavesTheOrderMarksBehind() {
    PageHost host;
    QWidget* page = plainPage();
    host.show(page);
    const QString id = QStringLiteral("المعرّف: 0b7e3f2a-91c4-4d5e-8f60-123456789abc");
    auto* label = new QLabel(id, page);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    page->layout()->addWidget(label);
    label->show();
    label->repaint();
    label->setFocus();
    QTest::keyClick(label, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(label->hasSelectedText());
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), id);
  }

  // On screen: "-3" in a right-to-left label shows its sign at the left of the figure, not after it.
  void signedNumbersReadInOrderOnScreen() {
    PageHost host;
    QWidget* page = plainPage();
    host.show(page);
    auto* label = new QLabel(QStringLiteral("-3"), page);
    QFont big = label->font();
    big.setPixelSize(40);
    label->setFont(big);
    label->setMinimumSize(300, 70);
    page->layout()->addWidget(label);
    label->show();
    QTRY_VERIFY(label->isVisible());
    const QImage picture = pictureOf(label);
    // The ink's columns from the left: the first glyph met is the short, flat minus sign.
    int first = -1, top = picture.height(), bottom = -1;
    for (int x = 0; x < picture.width() && first < 0; ++x)
      for (int y = 0; y < picture.height(); ++y)
        if (qGray(picture.pixel(x, y)) < 110) first = x;
    QVERIFY2(first >= 0, "no text drawn");
    for (int x = first; x < first + 3; ++x)
      for (int y = 0; y < picture.height(); ++y)
        if (qGray(picture.pixel(x, y)) < 110) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    QVERIFY2(bottom - top < 10,
             qPrintable(QStringLiteral("the leftmost glyph is %1 pixels tall").arg(bottom - top + 1)));
  }

  // A file dialog fits the screen it opens on, with its name field and its buttons in reach.
  void fileDialogsFitTheScreen_data() {
    QTest::addColumn<bool>("save");
    QTest::addRow("open") << false;
    QTest::addRow("save") << true;
  }
  void fileDialogsFitTheScreen() {
    QFETCH(bool, save);
    PageHost host;
    QWidget* page = plainPage();
    host.show(page);
    QPointer<QFileDialog> dialog = tx::makeFileDialog(page, QStringLiteral("اختيار ملف APK"),
                                                      save ? tx::FileDialogKind::Save : tx::FileDialogKind::OpenOne);
    dialog->open();
    QTRY_VERIFY(dialog->isVisible());
    const QRect room = dialog->screen()->availableGeometry();
    QVERIFY2(dialog->height() <= room.height() && dialog->width() <= room.width(),
             qPrintable(QStringLiteral("%1x%2 on %3x%4")
                            .arg(dialog->width())
                            .arg(dialog->height())
                            .arg(room.width())
                            .arg(room.height())));
    for (const char* name : {"fileNameEdit", "buttonBox"}) {
      auto* part = dialog->findChild<QWidget*>(QLatin1String(name));
      QVERIFY(part && part->isVisible());
      QVERIFY2(dialog->rect().contains(QRect(part->mapTo(dialog, QPoint()), part->size())), name);
    }
    dialog->reject();
  }
  // A drop-down's list opens whole, below the field or above it, not centred on the field and cut
  // behind scroll arrows.
  void dropDownListsOpenWhole() {
    PageHost host;
    QWidget* page = plainPage();
    host.show(page);
    auto* combo = new QComboBox(page);
    for (const char* grade : {"السابع", "الثامن", "التاسع", "العاشر", "الحادي عشر", "الثاني عشر (التوجيهي)"})
      combo->addItem(QString::fromUtf8(grade));
    combo->setCurrentIndex(3);
    page->layout()->addWidget(combo);
    combo->show();
    QTRY_VERIFY(combo->isVisible());
    combo->showPopup();
    QWidget* list = combo->view()->window();
    QTRY_VERIFY(list->isVisible());
    const QRect field(combo->mapToGlobal(QPoint()), combo->size());
    const QRect shown = list->geometry();
    QVERIFY2(shown.top() >= field.bottom() || shown.bottom() <= field.top(),
             qPrintable(QStringLiteral("list %1,%2 %3x%4 over the field at %5")
                            .arg(shown.x())
                            .arg(shown.y())
                            .arg(shown.width())
                            .arg(shown.height())
                            .arg(field.y())));
    QCOMPARE(combo->view()->verticalScrollBar()->maximum(), 0);
    combo->hidePopup();
  }
};

QTEST_MAIN(TstTheme)
#include "tst_theme.moc"
