#pragma once

#include "platform/ui/theme.h"

#include <QPalette>
#include <QString>
#include <thread>

class QApplication;
class QDialog;
class QLabel;
class QTextDocument;

// The client's one theme: light, generated from the seed colour, the Cairo family everywhere.
struct AppThemeData {
  tx::ColorScheme scheme{};
  QPalette palette{};
  QString styleSheet{};
  QString fontFamily{};
  QColor pageBackground{};
};

class AppTheme {
 public:
  AppTheme() = delete;
  static constexpr QRgb seed = 0xFF3157D5;
  static constexpr QRgb background = 0xFFF7F8FC;
  // Every dialog draws its own frame: a rounded card with this radius inside a border this wide;
  // the dialog's window has the card's shape.
  static constexpr int dialogBorder = 2;
  static constexpr int dialogRadius = 16;
  // The ring around the control the keyboard is on (see apply()): its colour and width.
  static constexpr QRgb focusMarkColor = 0xFFE8590C;
  static constexpr int focusMarkWidth = 3;

  // The theme, made once; each call returns a copy of it.
  static AppThemeData light();
  // Registers the bundled fonts (once, unless loadFontsInBackground() did) and gives the app the
  // light theme, whatever the desktop's own colour setting.
  // From then on, every dialog is framed (frameDialog) when it is first polished, no dialog of our
  // own has a default button it did not set, Enter works a focused button, check box or option as
  // Space does, Tab (Shift+Tab, Ctrl+Tab) leaves every multi-line field instead of typing a tab,
  // and the control the keyboard is on is ringed (object name "focusMark").
  static void apply(QApplication& app);
  // Makes the dialog draw its own frame (it gets no window frame), gives its window the rounded
  // card's shape and moves its layout inside the border; done once per dialog. Applied to all
  // dialogs by apply().
  static void frameDialog(QDialog* dialog);
  // Text of either script starts at the start side of its widget: a label's leading alignment and
  // a multi-line field's paragraphs are anchored to the side its layout direction starts on (a
  // right-to-left page keeps "Quiz 1" and typed Arabic at the right). Applied to every label and
  // multi-line field by apply() when they are polished; call again after replacing a document.
  static void alignToStart(QLabel* label);
  static void alignToStart(QTextDocument* document, Qt::LayoutDirection direction);
  // Adds to the right-to-left paragraphs of a document the marks that keep Latin text, ids, dates and signed
  // numbers in their own order (as a plain label's text is drawn); once for each content. Applied
  // by apply() to every label that draws a document (rich or selectable text) before it paints.
  static void keepOwnOrder(QTextDocument* document);
  // The folder of the bundled fonts: beside the app library or the program, or in the build
  // tree's bundle for tests; empty when none is found (the system's fonts are used then).
  static QString fontFolder();
  // True once the Cairo family is available.
  static bool cairoLoaded();
  // Registers the bundled fonts and fills the toolkit's font database on a thread of its own, so
  // that the first page is built meanwhile; apply() then waits only for the registration. Call
  // once the QApplication exists, and keep the thread within its lifetime (it is joined when
  // destroyed). Returns no thread when the fonts are already registered.
  [[nodiscard]] static std::jthread loadFontsInBackground();
  // The host may already be reading the font configuration on a thread of its own when the app
  // starts: the font thread waits for that instead of reading it a second time beside it.
  static void setFontConfigurationReady(void (*wait)());
};
