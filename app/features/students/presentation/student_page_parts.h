#pragma once

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <QToolButton>

#include <QFrame>
#include <QPointer>
#include <QSet>

class QDialog;
class QHBoxLayout;
class TapCard;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// Small building blocks that the student pages share: labels, cards, the loading and error
// views, and a scrolling body that a page fills again on every render.
class StudentPageParts {
 public:
  StudentPageParts() = delete;

  static inline const QColor green{0xFF2E7D32};
  static inline const QColor grey{0xFF757575};
  static inline const QColor red{0xFFC62828};
  static inline const QColor redAccent{0xFFFF1744};
  static inline const QColor orange{0xFFEF6C00};
  static inline const QColor amber{0xFFFFA000};
  static inline const QColor blue{0xFF1565C0};
  static inline const QColor teal{0xFF00897B};
  static inline const QColor deepPurple{0xFF5E35B1};

  static QLabel* label(QWidget* parent, const QString& text, const QString& name = {}, int pixelSize = 0,
                       bool bold = false, const QColor& color = {});
  // A glyph standing in for an icon; the kind is kept as the "icon" property for tests.
  static QLabel* icon(QWidget* parent, const QString& kind, const QString& glyph, const QColor& color = {},
                      int pixelSize = 22, const QString& name = {});
  static QFrame* card(QWidget* parent, const QString& name = {});
  // The desktop form of pull-to-refresh: F5 on the page runs reload.
  static void addPullToRefresh(QWidget* page, std::function<void()> reload);
  // The app-bar refresh button that runs reload.
  static QToolButton* refreshButton(QWidget* page, std::function<void()> reload);
  // A framed notice in the given colour on a light tint of it.
  static QFrame* notice(QWidget* parent, const QString& text, const QColor& color, const QString& name,
                        const QString& glyph = {});
  static QWidget* spinner(QWidget* parent);
  // Error icon, bold title, the error text and the retry button ("retryButton").
  static QWidget* errorView(QWidget* parent, const QString& title, const QString& text, std::function<void()> retry,
                            const QString& glyph = QStringLiteral("⚠"));
  // A button whose object name is given.
  static QPushButton* button(QWidget* parent, const QString& text, const QString& name, bool filled = true);
  // Colour of a label's text.
  static void setColor(QWidget* widget, const QColor& color);
  // Deletes every item (and widget) of a layout.
  static void clear(QLayout* layout);
  // Names a page, gives it the page background and stacks its app bar over an empty body host;
  // gives the host's layout, where showBody puts the body the page builds on every render.
  static QVBoxLayout* setUpPage(QWidget* page, const QString& name, QWidget* appBar);
  static void showBody(QVBoxLayout* bodyLayout, QWidget* body);
  // A scrolling list named `name` whose column (16 from the edges, 12 between items) is `column`.
  static QScrollArea* scrollList(QWidget* parent, const QString& name, QVBoxLayout*& column);
  // A thin bar at a fraction held between 0 and 1.
  static QProgressBar* progressBar(QWidget* parent, double fraction, const QString& name);
  // Shows at most that many lines of the label's font.
  static void limitLines(QLabel* label, int lines);
  // A card that opens and folds by a tap on its header: puts the arrow at the end of the header's
  // row and a tap adds the id to `open` or takes it out, then calls render. True while open.
  static bool makeFoldable(TapCard* header, QHBoxLayout* row, QSet<QString>& open, const QString& id,
                           std::function<void()> render);
  // The button at the end of a dialog's column that closes it.
  static QPushButton* addCloseButton(QDialog* dialog, QVBoxLayout* column, const QString& name);
  // A tint of a colour for a light ground.
  static QColor tint(const QColor& color, int alpha = 36);
};

// A card that reacts to a tap (mouse release inside it).
class TapCard : public QFrame {
  Q_OBJECT
 public:
  explicit TapCard(QWidget* parent = nullptr, const QString& name = {});
  void setTappable(bool on);
  bool isTappable() const { return tappable_; }

 signals:
  void tapped();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool tappable_ = true;
};

// Lays a page over the navigator of `from` without waiting for it to close.
void pushPageUnawaited(QWidget* from, QWidget* page);
