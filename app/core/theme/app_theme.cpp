#include "app/core/theme/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QStyleFactory>
#include <dlfcn.h>

namespace {
Q_LOGGING_CATEGORY(lcTheme, "talvorix.theme")

QString hex(const QColor& c) { return c.name(QColor::HexRgb); }

// The folder this code was loaded from (the app library when it runs in the host program).
QString ownBinaryFolder() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&ownBinaryFolder), &info) && info.dli_fname)
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
  return {};
}

bool& fontsRegistered() {
  static bool done = false;
  return done;
}
}  // namespace

QString AppTheme::fontFolder() {
  QStringList starts;
  const QString own = ownBinaryFolder();
  if (!own.isEmpty()) starts << own;
  if (QCoreApplication::instance()) starts << QCoreApplication::applicationDirPath();
  for (const QString& start : starts) {
    QDir dir(start);
    // Beside the library ("data/"), beside the program, or up the build tree to its bundle.
    for (int up = 0; up < 6; ++up) {
      for (const QString& candidate : {QStringLiteral("assets/fonts"), QStringLiteral("data/assets/fonts"),
                                       QStringLiteral("bundle/data/assets/fonts")}) {
        if (QFileInfo::exists(dir.filePath(candidate + QStringLiteral("/Cairo_400Regular.ttf"))))
          return QDir::cleanPath(dir.filePath(candidate));
      }
      if (!dir.cdUp()) break;
    }
  }
  return {};
}

bool AppTheme::cairoLoaded() { return QFontDatabase::families().contains(QStringLiteral("Cairo")); }

AppThemeData AppTheme::light() {
  AppThemeData t;
  t.scheme = tx::ColorScheme::lightFromSeed(QColor::fromRgba(seed));
  t.pageBackground = QColor::fromRgba(background);
  t.fontFamily = QStringLiteral("Cairo");
  const auto& s = t.scheme;

  QPalette p;
  p.setColor(QPalette::Window, t.pageBackground);
  p.setColor(QPalette::WindowText, s.onSurface);
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::AlternateBase, s.surfaceVariant);
  p.setColor(QPalette::Text, s.onSurface);
  p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
  p.setColor(QPalette::Button, Qt::white);
  p.setColor(QPalette::ButtonText, s.primary);
  p.setColor(QPalette::Highlight, QColor::fromRgba(seed));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor::fromRgb(0x24, 0x5B, 0xCB));
  p.setColor(QPalette::ToolTipBase, s.onSurface);
  p.setColor(QPalette::ToolTipText, Qt::white);
  p.setColor(QPalette::Disabled, QPalette::Text, s.outline);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, s.outline);
  p.setColor(QPalette::Disabled, QPalette::WindowText, s.outline);
  t.palette = p;

  const QString focus = hex(QColor::fromRgba(seed));
  t.styleSheet = QStringLiteral(R"(
QWidget { font-family: "Cairo"; }
QWidget#TalvorApp, QWidget[page="true"], QScrollArea, QScrollArea > QWidget > QWidget[scrollBody="true"] { background: %1; }
QWidget[appBar="true"] { background: %1; }
QLabel[role="appBarTitle"] { font-size: 22px; font-weight: 600; color: %2; }
QFrame[card="true"] { background: #ffffff; border: none; border-radius: 12px; }
QLineEdit { background: #ffffff; border: 1px solid transparent; border-radius: 14px; padding: 12px 12px; min-height: 26px; color: %2; selection-background-color: %3; }
QLineEdit:focus { border: 1.5px solid %3; }
QLineEdit[error="true"] { border: 1.5px solid %4; }
QLineEdit[outlined="true"] { border: 1px solid %5; }
QLineEdit[outlined="true"]:focus { border: 1.5px solid %3; }
QLabel[role="fieldLabel"] { color: %6; font-size: 13px; }
QLabel[role="fieldError"] { color: %4; font-size: 12px; }
QPushButton { min-height: 50px; border-radius: 14px; padding: 0 20px; font-size: 15px; font-weight: 600; background: #ffffff; color: %3; border: 1px solid %5; }
QPushButton[variant="filled"] { background: %3; color: #ffffff; border: none; }
QPushButton[variant="filled"]:disabled { background: %7; color: %8; }
QPushButton[variant="text"] { background: transparent; border: none; color: %3; min-height: 36px; padding: 0 8px; }
QPushButton[variant="text"]:disabled { color: %8; }
QToolButton { background: transparent; border: none; border-radius: 18px; padding: 6px; }
QToolButton:hover { background: %9; }
QFrame#offlineBanner { background: %10; border-radius: 12px; }
QFrame#offlineBanner QLabel { color: %11; font-size: 12px; }
QWidget#snackBar { background: #313033; border-radius: 12px; }
QWidget#snackBar QLabel { color: #f4eff4; font-size: 14px; }
QDialog { background: #ffffff; }
QToolTip { background: %2; color: #ffffff; border: none; padding: 4px 8px; }
)")
                     .arg(hex(t.pageBackground), hex(s.onSurface), focus, hex(s.error), hex(s.outline),
                          hex(s.onSurfaceVariant), hex(s.outlineVariant), hex(s.outline), hex(s.surfaceVariant))
                     .arg(hex(s.errorContainer), hex(s.onErrorContainer));
  return t;
}

void AppTheme::apply(QApplication& app) {
  if (!fontsRegistered()) {
    fontsRegistered() = true;
    const QString folder = fontFolder();
    if (folder.isEmpty())
      qCWarning(lcTheme) << "bundled fonts not found; the system fonts are used";
    else
      // Only the UI family: the documents load the fonts they embed themselves.
      tx::loadFontFolder(folder, {QStringLiteral("Cairo_*.ttf")});
  }
  const AppThemeData t = light();
  // The same look on every desktop: the fusion style follows the palette, not the desktop's theme.
  if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  app.setPalette(t.palette);
  QFont font(cairoLoaded() ? t.fontFamily : app.font().family());
  font.setPixelSize(14);
  app.setFont(font);
  app.setStyleSheet(t.styleSheet);
}
