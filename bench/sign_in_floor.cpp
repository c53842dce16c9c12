// The floor of the start-up benchmark: the client's sign-in page as a plain Qt program would make
// it. The same widgets in the same places (the product's name and line, the hidden offline banner
// with its retry button, the two labelled fields with their icons, the text button and the filled
// one), in the same window frame, under the same style, palette, style sheet and bundled fonts at
// the same four sizes, on one thread; none of the client's libraries, router, services, font
// thread or event filters. It says when its first frame is painted; it measures nothing itself.
//
// The look is copied from the client's theme and sign-in page (app/core/theme, app/features/auth,
// app/core/widgets): a change there that costs start-up time should be copied here only when it
// belongs to the page itself, so that the ratio keeps measuring what the client adds around it.
#include "app/main/window_frame.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleFactory>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

namespace {

// The client's light theme, its colours worked out from its seed colour once.
constexpr QRgb kSeed = 0xFF3157D5;
// These repeat colours that the style sheet writes out as literals, for instance #f7f8fc for the
// page and #797c85 for borders, so a colour changed here has to be changed there too. The leading
// FF is the alpha byte: QColor::fromRgba() keeps alpha, and a value without it would come out
// fully transparent.
constexpr QRgb kPageBackground = 0xFFF7F8FC;
constexpr QRgb kOnSurface = 0xFF17181B;
constexpr QRgb kOnSurfaceVariant = 0xFF474951;
constexpr QRgb kOutline = 0xFF797C85;
constexpr QRgb kSurfaceVariant = 0xFFE3E4E7;
constexpr QRgb kPrimary = 0xFF2946A3;
constexpr QRgb kOnErrorContainer = 0xFF410002;

// The client's style sheet, whole: every widget is matched against all of its rules as it is
// polished, so a shorter sheet would be a cheaper page than the one the client shows.
const char* const kStyleSheet = R"(
QWidget { font-family: "Cairo"; }
QWidget#TalvorApp, QWidget[page="true"], QScrollArea, QScrollArea > QWidget > QWidget[scrollBody="true"] { background: #f7f8fc; }
QWidget[appBar="true"] { background: #f7f8fc; }
QLabel[role="appBarTitle"] { font-size: 22px; font-weight: 600; color: #17181b; }
QFrame[card="true"] { background: #ffffff; border: none; border-radius: 12px; }
QLineEdit { background: #ffffff; border: 1px solid #797c85; border-radius: 14px; padding: 12px 12px; min-height: 26px; color: #17181b; selection-background-color: #3157d5; lineedit-password-character: 8226; }
QTextEdit, QPlainTextEdit { background: #ffffff; border: 1px solid #797c85; border-radius: 14px; padding: 6px; color: #17181b; selection-background-color: #3157d5; }
QComboBox { padding: 7px 13px; min-height: 26px; color: #17181b; }
QComboBox::drop-down { border: none; width: 28px; }
QAbstractSpinBox { background: #ffffff; border: 1px solid #797c85; border-radius: 14px; padding: 6px 12px; min-height: 26px; color: #17181b; }
QAbstractSpinBox:focus { border: 2px solid #3157d5; padding: 5px 11px; }
QComboBox QLineEdit, QAbstractSpinBox QLineEdit, QComboBox QLineEdit:focus, QAbstractSpinBox QLineEdit:focus { border: none; padding: 0; min-height: 0; background: transparent; }
QLineEdit:focus { border: 2px solid #3157d5; padding: 11px 11px; }
QTextEdit:focus, QPlainTextEdit:focus { border: 2px solid #3157d5; padding: 5px; }
QTextBrowser, QTextBrowser:focus { border: none; background: transparent; padding: 0; }
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled { background: #e3e4e7; color: #797c85; }
QComboBox:disabled { color: #797c85; }
QLineEdit[error="true"], QLineEdit[error="true"]:focus { border: 2px solid #ba1a1a; padding: 11px 11px; }
QLabel[role="fieldLabel"] { color: #474951; font-size: 13px; }
QLabel[role="fieldError"] { color: #ba1a1a; font-size: 12px; }
QPushButton { min-height: 50px; border-radius: 14px; padding: 0 20px; font-size: 15px; font-weight: 600; background: #ffffff; color: #3157d5; border: 1px solid #797c85; }
QPushButton:disabled { background: #e3e4e7; color: #797c85; border: 1px solid #c9cbcf; }
QPushButton[variant="filled"] { background: #3157d5; color: #ffffff; border: none; }
QPushButton[variant="filled"]:disabled { background: #c9cbcf; color: #797c85; }
QPushButton[variant="text"] { background: transparent; border: none; color: #3157d5; min-height: 36px; padding: 0 8px; }
QPushButton[variant="text"]:disabled { color: #797c85; }
QPushButton[destructive="true"] { background: #ba1a1a; color: #ffffff; border: none; }
QFrame[divider="true"] { color: #E0E0E0; }
QFrame[look="sheetHandle"] { background: #BDBDBD; border: none; border-radius: 2px; }
QListWidget[look="borderlessList"] { border: none; }
QListWidget[look="dividedList"]::item { border-bottom: 1px solid #E0E0E0; }
QFrame[look="outlinedTile"] { border: 1px solid #D5DAE3; border-radius: 10px; }
QLabel[look="quietNote"] { background: #F2F2F2; padding: 10px; border-radius: 8px; }
QToolButton[look="menuButton"]::menu-indicator { image: none; width: 0px; }
QWidget[look="keyPad"] QPushButton { min-height: 34px; max-height: 34px; padding: 0px 10px; border-radius: 8px; font-size: 15px; }
QProgressBar[look="rateBar"] { background: #E0E0E0; border: none; border-radius: 4px; }
QProgressBar[look="rateBar"]::chunk { background: #2E7D32; border-radius: 4px; }
QScrollArea[transparent="true"], QScrollArea[transparent="true"] > QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }
QPushButton[destructive="true"]:disabled { background: #c9cbcf; color: #797c85; }
QToolButton { background: transparent; border: none; border-radius: 18px; padding: 6px; }
QToolButton:hover { background: #e3e4e7; }
QToolButton:pressed { background: #c9cbcf; }
QFrame[choice="true"] { border: 1px solid #c9cbcf; }
QFrame[choice="true"]:hover { background: #e3e4e7; }
QFrame[choice="true"][checked="true"] { border: 2px solid #3157d5; }
QFrame[choice="true"][pressed="true"] { background: #c9cbcf; }
QScrollArea[outlined="true"] { border: 1px solid #E0E0E0; border-radius: 10px; background: transparent; }
QScrollArea[outlined="true"] > QWidget#qt_scrollarea_viewport, QScrollArea[outlined="true"] > QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }
TapCard[chosen="true"] { background: rgba(21, 101, 192, 34); }
TapCard[chosen="false"] { background: transparent; }
QLabel[role="choiceRing"] { border: 2px solid #BDBDBD; border-radius: 10px; }
QFrame#offlineBanner { background: #ffdad6; border-radius: 12px; }
QFrame#offlineBanner QLabel { color: #410002; font-size: 12px; }
QWidget#snackBar { background: #313033; border-radius: 12px; }
QWidget#snackBar QLabel { color: #f4eff4; font-size: 14px; }
QWidget#snackBar QPushButton#snackBarAction { color: #d0bcff; background: transparent; border: none; font-size: 14px; font-weight: bold; padding: 6px 8px; }
QDialog { background: #ffffff; }
QToolTip { background: #17181b; color: #ffffff; border: none; padding: 4px 8px; }
QScrollBar:vertical { background: transparent; border: none; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; border: none; height: 10px; margin: 0; }
QScrollBar::handle { background: #c9cbcf; border-radius: 3px; margin: 2px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: #797c85; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { border: none; background: none; width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QToolButton[onDark="true"]:hover { background: rgba(255, 255, 255, 40); }
QLabel[onDark="text"] { color: white; }
QLabel[onDark="small"] { color: white; font-size: 11px; }
QLabel[onDark="title"] { color: white; font-weight: bold; }
QWidget#kyrFullscreenBar { background: rgba(0, 0, 0, 158); border-radius: 12px; }
QScrollArea#kyrScroll, QScrollArea#kyrScroll > QWidget > QWidget { background: #121212; }
QScrollArea#kyrScroll QScrollBar { background: #121212; border: none; width: 10px; height: 10px; }
QScrollArea#kyrScroll QScrollBar::handle { background: #4a4a4a; border-radius: 5px; margin: 0; min-height: 24px; min-width: 24px; }
QScrollArea#kyrScroll QScrollBar::add-line, QScrollArea#kyrScroll QScrollBar::sub-line { width: 0; height: 0; }
QScrollArea#kyrScroll QScrollBar::add-page, QScrollArea#kyrScroll QScrollBar::sub-page { background: none; }
QFrame#welcomeCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #2946a3, stop:1 #5b7cf0); border-radius: 18px; }
QFrame#welcomeCard QLabel { color: #ffffff; background: transparent; }
QFrame#welcomeCard QLabel#welcomeIcon { background: rgba(255,255,255,40); border-radius: 32px; }
QFrame#welcomeCard QLabel#welcomeChip { background: rgba(255,255,255,46); border-radius: 11px; padding: 3px 12px; font-size: 12px; font-weight: 600; }
QLabel#teacherHomeTitleIcon { background: #2946a3; border-radius: 10px; }
QWidget#quickActions QPushButton { color: #ffffff; border: none; border-radius: 12px; font-weight: 700; }
)";

// The palette the application gets before any widget exists. The sheet's own colours win where one
// of its rules matches. The palette supplies the rest, such as placeholder text, links and labels
// that no colour rule names.
QPalette lightPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor::fromRgba(kPageBackground));
  p.setColor(QPalette::WindowText, QColor::fromRgba(kOnSurface));
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::AlternateBase, QColor::fromRgba(kSurfaceVariant));
  p.setColor(QPalette::Text, QColor::fromRgba(kOnSurface));
  p.setColor(QPalette::PlaceholderText, QColor::fromRgba(kOnSurfaceVariant));
  p.setColor(QPalette::Button, Qt::white);
  p.setColor(QPalette::ButtonText, QColor::fromRgba(kPrimary));
  p.setColor(QPalette::Highlight, QColor::fromRgba(kSeed));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor::fromRgb(0x24, 0x5B, 0xCB));
  p.setColor(QPalette::ToolTipBase, QColor::fromRgba(kOnSurface));
  p.setColor(QPalette::ToolTipText, Qt::white);
  // setColor() without a group writes the active, inactive and disabled groups together, so these
  // disabled greys have to come after the general calls above. Placed earlier, they would be
  // overwritten by the normal text colours.
  p.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgba(kOutline));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor::fromRgba(kOutline));
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor::fromRgba(kOutline));
  return p;
}

// The page's line icons, drawn as the client draws them: strokes on a transparent square.
enum class Icon { Mail, Lock, Eye, WifiOff, Refresh };

// Draws in fractions of the side, so one set of numbers serves any size. The size is in logical
// pixels: 24 on a screen with ratio 2 gives a 48 by 48 pixel image that still measures 24 in
// layouts. It needs the application object to exist, because the ratio is read from qGuiApp.
QPixmap drawIcon(Icon icon, int size, const QColor& color) {
  const qreal dpr = qGuiApp->devicePixelRatio();
  QPixmap pixmap(QSize(size, size) * dpr);
  // Set before the painter is opened, so that the painter scales by the ratio and the drawing
  // below can use coordinates from 0 to size. Without it a 24-pixel icon would fill only a quarter
  // of the area of its 48-pixel image.
  pixmap.setDevicePixelRatio(dpr);
  // A new pixmap's contents are undefined, so the background has to be cleared before strokes are
  // laid over it.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The stroke grows with the icon but stays at least 1.5 wide: 24 / 13 gives about 1.85 and 20 /
  // 13 about 1.54, while a 16-pixel icon would get 1.5 instead of 1.23.
  p.setPen(QPen(color, qMax(1.5, size / 13.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const double s = size;
  switch (icon) {
    case Icon::Mail: {
      p.drawRoundedRect(QRectF(s * 0.12, s * 0.24, s * 0.76, s * 0.52), s * 0.05, s * 0.05);
      QPainterPath fold;
      // The fold starts and ends on the envelope's top corners: the rectangle begins at 0.12 and
      // is 0.76 wide, so its right edge is at 0.88. Moving the rectangle means moving these points
      // as well.
      fold.moveTo(s * 0.12, s * 0.24);
      fold.lineTo(s * 0.5, s * 0.52);
      fold.lineTo(s * 0.88, s * 0.24);
      p.drawPath(fold);
      break;
    }
    case Icon::Lock: {
      p.drawRoundedRect(QRectF(s * 0.22, s * 0.45, s * 0.56, s * 0.42), s * 0.06, s * 0.06);
      QPainterPath shackle;
      shackle.moveTo(s * 0.34, s * 0.45);
      shackle.lineTo(s * 0.34, s * 0.32);
      // The arc's box spans 0.34 to 0.66 across and 0.16 to 0.48 down, so its centre height is
      // 0.32, where the left leg ends. Starting at 180 degrees and sweeping -180 goes clockwise
      // over the top to (0.66, 0.32), from where the right leg drops to the body's top edge at
      // 0.45.
      shackle.arcTo(QRectF(s * 0.34, s * 0.16, s * 0.32, s * 0.32), 180, -180);
      shackle.lineTo(s * 0.66, s * 0.45);
      p.drawPath(shackle);
      p.drawEllipse(QPointF(s * 0.5, s * 0.64), s * 0.035, s * 0.035);
      break;
    }
    case Icon::Eye: {
      QPainterPath eye;
      eye.moveTo(s * 0.1, s * 0.5);
      // A quadratic curve goes only halfway towards its control point: with ends at 0.5 and the
      // control at 0.12, the upper lid peaks at 0.31, and the lower one mirrors it at 0.69. The
      // pupil, from 0.38 to 0.62, therefore fits between them.
      eye.quadTo(s * 0.5, s * 0.12, s * 0.9, s * 0.5);
      eye.quadTo(s * 0.5, s * 0.88, s * 0.1, s * 0.5);
      p.drawPath(eye);
      p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.12, s * 0.12);
      break;
    }
    case Icon::WifiOff: {
      for (int i = 0; i < 3; ++i) {
        // The radii are 0.16, 0.30 and 0.44 of the side, around one centre at (0.5, 0.72). The
        // largest arc thus tops out at 0.28, inside the square.
        const double r = s * (0.16 + 0.14 * i);
        // drawArc() counts in sixteenths of a degree, hence the factor 16: each arc starts at 45
        // degrees and spans 90, a quarter circle opening upwards.
        p.drawArc(QRectF(s * 0.5 - r, s * 0.72 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
      }
      p.drawEllipse(QPointF(s * 0.5, s * 0.74), s * 0.03, s * 0.03);
      p.drawLine(QPointF(s * 0.15, s * 0.15), QPointF(s * 0.85, s * 0.85));
      break;
    }
    case Icon::Refresh: {
      p.drawArc(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6), 60 * 16, 300 * 16);
      // The arrow head sits where the arc starts, at 60 degrees on a circle of radius 0.3: cos 60
      // is 0.5 and sin 60 is 0.866, subtracted because y grows downwards. At size 24 that is about
      // (15.6, 5.8). Changing the arc's start angle or radius means working this point out again.
      const QPointF tip(s * 0.5 + s * 0.3 * 0.5, s * 0.5 - s * 0.3 * 0.866);
      p.drawLine(tip, tip + QPointF(-s * 0.02, -s * 0.16));
      p.drawLine(tip, tip + QPointF(s * 0.15, s * 0.02));
      break;
    }
  }
  // Closes the painter before the pixmap is handed back. Otherwise it would still be active on the
  // image while the return value is made, since the painter's destructor runs after that.
  p.end();
  return pixmap;
}

// Starts from the widget's current palette, so roles not named here keep their colours. The three
// roles are set for all groups, which gives the widget the same text colour when disabled. A
// colour from a matching style sheet rule would still win; the two labels this is used on have no
// such rule.
void setTextColor(QWidget* widget, const QColor& color) {
  QPalette p = widget->palette();
  p.setColor(QPalette::WindowText, color);
  p.setColor(QPalette::Text, color);
  p.setColor(QPalette::ButtonText, color);
  widget->setPalette(p);
}

// A field under its label, with the hidden line for its error.
QLineEdit* labelledField(QWidget* card, QVBoxLayout* content, const QString& label, const QString& name) {
  // The box groups label, field and error with a spacing of 4, while the card's own layout keeps
  // 12 between one group and the next. The box belongs to the card and the three widgets to the
  // box, so the returned pointer is not the caller's to delete.
  auto* box = new QWidget(card);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* title = new QLabel(label, box);
  title->setObjectName(name + QStringLiteral("Label"));
  // The sheet's [role="fieldLabel"] selector reads this property when the widget is polished, so
  // it is set before the window is shown. A value changed later would not restyle the label until
  // it was polished again.
  title->setProperty("role", "fieldLabel");
  auto* edit = new QLineEdit(box);
  edit->setObjectName(name);
  // The application runs right to left, but addresses and passwords are entered left to right.
  // This also puts a leading icon at the left end of the field and a trailing one at the right.
  // AlignAbsolute keeps "left" from being mirrored when the direction is right to left.
  edit->setLayoutDirection(Qt::LeftToRight);
  edit->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  auto* error = new QLabel(box);
  error->setProperty("role", "fieldError");
  error->setWordWrap(true);
  // An explicit hide() holds when the window is shown, whereas a child left alone would appear
  // with its parent. While hidden, the line takes no room in the column.
  error->hide();
  column->addWidget(title);
  column->addWidget(edit);
  column->addWidget(error);
  content->addWidget(box);
  return edit;
}

// Says when the card, the part of the page the first frame shows for sure, is first painted.
class FirstFrame : public QObject {
 public:
  using QObject::QObject;
  // A filter sees the event before the widget does, so the line is written as the card's first
  // paint event arrives, just ahead of the card's own drawing.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      // Taking the filter off at the first paint makes the message appear once, and later repaints
      // and other events of the card no longer pass through here.
      watched->removeEventFilter(this);
      std::fprintf(stderr, "first frame of the sign-in floor\n");
      // The program goes on running after this line, so the text is pushed out now for whoever
      // waits for it instead of at exit.
      std::fflush(stderr);
    }
    // False passes the event on. Returning true would swallow the paint event and leave the card
    // undrawn.
    return false;
  }
};

}  // namespace

// Fonts, style, palette, direction and sheet are all set before the first widget is made, so the
// widgets come up with their final look and are not styled a second time.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The client's bundled UI family: beside the bundle in a build folder, inside the shipped folder
  // when the Windows benchmark puts this program next to the client.
  QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/../bundle/data/assets/fonts"));
  if (!fonts.exists()) fonts.setPath(QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/fonts"));
  int registered = 0;
  // addApplicationFont() returns -1 for a file it cannot load, so the comparison adds 1 for a
  // loaded file and 0 for a failed one. The message below appears when none loaded; one success is
  // enough to suppress it.
  for (const QString& file : fonts.entryList({QStringLiteral("Cairo_*.ttf")}, QDir::Files, QDir::Name))
    registered += QFontDatabase::addApplicationFont(fonts.filePath(file)) >= 0;
  // When neither folder exists, the list is empty and the path printed is the second one tried.
  // The program carries on with whatever font Qt substitutes, so timings from such a run do not
  // include loading the bundled family.
  if (registered == 0) std::fprintf(stderr, "sign-in floor: no bundled font in %s\n", qPrintable(fonts.path()));

  // create() gives null when the style is not available, and the platform's default style then
  // stays. The application takes ownership of the style.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  app.setPalette(lightPalette());
  // Widgets inherit this unless they set their own direction, as the two line edits do. It makes
  // horizontal layouts fill from the right, so the banner's icon ends up at its right end.
  QGuiApplication::setLayoutDirection(Qt::RightToLeft);
  QFont font(QStringLiteral("Cairo"));
  // The size for text that no sheet rule sizes, such as the tagline and what is typed in the
  // fields. Labels and buttons with a font-size rule take theirs from the sheet.
  font.setPixelSize(14);
  app.setFont(font);
  app.setStyleSheet(QString::fromUtf8(kStyleSheet));

  // Declared after the application, so it is destroyed first, along with the widgets it owns.
  // Widgets must not outlive the QApplication.
  QWidget window;
  // The sheet's QWidget#TalvorApp rule finds the window by this name; with another name it would
  // lose that background rule.
  window.setObjectName(QStringLiteral("TalvorApp"));
  window.setWindowTitle(QStringLiteral("talvorix"));
  window.setAttribute(Qt::WA_StyledBackground);
  auto* windowLayout = new QVBoxLayout(&window);
  windowLayout->setContentsMargins(0, 0, 0, 0);

  // The page: a centred card of at most 430 pixels in a scroll area.
  auto* page = new QWidget(&window);
  // A boolean property is compared as text by the sheet, so true matches [page="true"]. The
  // scrollBody and card properties below work the same way.
  page->setProperty("page", true);
  page->setAttribute(Qt::WA_StyledBackground);
  windowLayout->addWidget(page);
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // Made without a parent because setWidget() below hands it to the scroll area, which then owns
  // it.
  auto* body = new QWidget;
  body->setProperty("scrollBody", true);
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(24, 24, 24, 24);
  auto* card = new QFrame(body);
  card->setProperty("card", true);
  card->setMaximumWidth(430);
  // Maximum makes the size hint the upper limit for the height, so the card stays as tall as its
  // contents and the stretches above and below it share what is left.
  card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* row = new QHBoxLayout;
  row->addStretch();
  // The card's factor of 1 beats the two stretches, whose factor is 0, so it widens first, up to
  // 430. In a body 1000 wide the margins leave 952; the card takes 430 and each side gets about
  // 261. In a narrow window the stretches shrink to nothing and the card fills the width.
  row->addWidget(card, 1);
  row->addStretch();
  bodyLayout->addStretch();
  bodyLayout->addLayout(row);
  bodyLayout->addStretch();
  auto* scroll = new QScrollArea(page);
  scroll->setFrameShape(QFrame::NoFrame);
  // The body follows the viewport's size, which gives its stretches room to centre the card.
  // Without this it would stay at its own size hint. It still does not shrink below its minimum,
  // and then the area scrolls.
  scroll->setWidgetResizable(true);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);
  auto* content = new QVBoxLayout(card);
  content->setContentsMargins(24, 28, 24, 24);
  content->setSpacing(12);
  // The filter belongs to the application, so it outlives the card it watches.
  card->installEventFilter(new FirstFrame(&app));

  auto* name = new QLabel(QStringLiteral("Talvorix"), card);
  name->setAlignment(Qt::AlignCenter);
  // Copied from the label's current font so that the family is kept and just size and weight
  // differ.
  QFont display = name->font();
  display.setPixelSize(36);
  display.setWeight(QFont::ExtraBold);
  name->setFont(display);
  setTextColor(name, QColor::fromRgba(kOnSurface));
  auto* tagline = new QLabel(QStringLiteral("منصتك الذكية للتعلم"), card);
  tagline->setAlignment(Qt::AlignCenter);
  setTextColor(tagline, QColor::fromRgba(kOnSurfaceVariant));
  content->addWidget(name);
  content->addWidget(tagline);

  // The offline banner, made as the client makes it and hidden as it is while the connection is
  // not known to be down.
  auto* banner = new QFrame(card);
  banner->setObjectName(QStringLiteral("offlineBanner"));
  auto* bannerRow = new QHBoxLayout(banner);
  bannerRow->setContentsMargins(12, 10, 8, 10);
  auto* bannerIcon = new QLabel(banner);
  bannerIcon->setPixmap(drawIcon(Icon::WifiOff, 20, QColor::fromRgba(kOnErrorContainer)));
  // Matches the logical size the icon is drawn at, so the pixmap is shown unscaled.
  bannerIcon->setFixedSize(20, 20);
  bannerRow->addWidget(bannerIcon);
  auto* bannerText = new QLabel(QStringLiteral("الاتصال بالإنترنت غير متوفر أو انقطع. تحقق من اتصالك ثم حاول مجدداً."), banner);
  bannerText->setWordWrap(true);
  bannerRow->addWidget(bannerText, 1);
  auto* retry = new QToolButton(banner);
  retry->setIcon(QIcon(drawIcon(Icon::Refresh, 24, QColor::fromRgba(kOnErrorContainer))));
  // The icon is drawn at 24 and scaled down to 19 here, so its strokes come out thinner than ones
  // drawn at 19 would.
  retry->setIconSize(QSize(19, 19));
  retry->setToolTip(QStringLiteral("إعادة فحص الاتصال"));
  bannerRow->addWidget(retry);
  // The layout already puts its spacing of 12 between widgets, so 6 more makes the gap above the
  // banner 18. This spacer stays when the banner is hidden: the gap from tagline to first field is
  // then 12 + 6 + 8 = 26.
  content->addSpacing(18 - content->spacing());
  content->addWidget(banner);
  // Hidden, the banner takes no room, but its widgets and both pixmaps have been made by now, so
  // their cost remains part of the floor.
  banner->setVisible(false);

  const QColor iconColor = QColor::fromRgba(kOnSurfaceVariant);
  content->addSpacing(8);
  QLineEdit* email = labelledField(card, content, QStringLiteral("البريد الإلكتروني"), QStringLiteral("emailField"));
  email->addAction(QIcon(drawIcon(Icon::Mail, 24, iconColor)), QLineEdit::LeadingPosition);
  QLineEdit* password = labelledField(card, content, QStringLiteral("كلمة المرور"), QStringLiteral("passwordField"));
  password->setEchoMode(QLineEdit::Password);
  password->addAction(QIcon(drawIcon(Icon::Lock, 24, iconColor)), QLineEdit::LeadingPosition);
  // The field runs left to right, so the lock is at its left end and the eye at its right.
  password->addAction(QIcon(drawIcon(Icon::Eye, 24, iconColor)), QLineEdit::TrailingPosition);

  auto* forgot = new QPushButton(QStringLiteral("نسيت كلمة المرور؟"), card);
  forgot->setProperty("variant", "text");
  auto* forgotRow = new QHBoxLayout;
  // An alignment keeps the button at its own width instead of stretching it across the row.
  // AlignAbsolute holds it at the physical left, where plain AlignLeft would be mirrored to the
  // right in this layout.
  forgotRow->addWidget(forgot, 0, Qt::AlignLeft | Qt::AlignAbsolute);
  content->addLayout(forgotRow);

  auto* submit = new QPushButton(QStringLiteral("دخول"), card);
  submit->setProperty("variant", "filled");
  submit->setCursor(Qt::PointingHandCursor);
  submit->setIconSize(QSize(24, 24));
  submit->setFixedHeight(52);
  content->addWidget(submit);

  // The same frame the client opens in, with the keyboard in the e-mail field as there.
  window.setGeometry(firstWindowFrame(QGuiApplication::primaryScreen()));
  window.show();
  // Focus switches the field to the sheet's :focus rule, with a border of 2 and padding of 11 in
  // place of 1 and 12. Both add up to 13, so the text does not shift.
  email->setFocus(Qt::OtherFocusReason);
  return app.exec();
}
