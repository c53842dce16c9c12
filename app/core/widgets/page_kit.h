#pragma once

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <QToolButton>

#include <QFrame>
#include <QMargins>
#include <QPointer>
#include <QSet>

class BusyIndicator;
class QBoxLayout;
class QDialog;
class QLineEdit;
class QStyleOptionButton;
class QStackedWidget;
class QHBoxLayout;
class TapCard;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

enum class AppIcon;

// The building blocks every page is made of: labels, line icons, cards, chips, buttons with their
// icon beside the label, notices, the loading, error and empty views, and scrolling columns.
class PageKit {
 public:
  PageKit() = delete;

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
  // A label made elsewhere (a subclass) set up as label() sets up its own.
  static QLabel* setUpLabel(QLabel* label, const QString& name = {}, int pixelSize = 0, bool bold = false,
                            const QColor& color = {});
  // A line icon; the kind is kept as the "icon" property for tests. An invalid colour draws it
  // in the page's text colour.
  static QLabel* icon(QWidget* parent, const QString& kind, AppIcon icon, const QColor& color = {}, int pixelSize = 22,
                      const QString& name = {});
  // A button whose icon stands beside its label (at the start side, right to left).
  static QPushButton* iconButton(QWidget* parent, const QString& text, AppIcon icon, const QString& name,
                                 bool filled = true);
  // A rounded chip with a text in the colour on a light tint of it.
  static QLabel* chip(QWidget* parent, const QString& text, const QColor& color, const QString& name = {});
  // An icon, a title and a line under it, centred: what a page shows when it has nothing to list.
  static QWidget* emptyView(QWidget* parent, AppIcon icon, const QString& title, const QString& text = {},
                            const QString& name = QStringLiteral("emptyView"));
  static QFrame* card(QWidget* parent, const QString& name = {});
  // A card laid out as a column, or as a row, with the margins and spacing given.
  struct CardColumn {
    QFrame* card;
    QVBoxLayout* column;
  };
  struct CardRow {
    QFrame* card;
    QHBoxLayout* row;
  };
  static CardColumn cardColumn(QWidget* parent, const QString& name, const QMargins& margins, int spacing);
  static CardRow cardRow(QWidget* parent, const QString& name, const QMargins& margins, int spacing);
  // A thin light line across a card, between its parts.
  static QFrame* divider(QWidget* parent);
  // A scroll area that lets the card or dialog under it show through.
  static void makeTransparent(QScrollArea* scroll);
  // A page whose job is one field (signing in, a code to join by) opens with the caret in it,
  // each time it is shown anew: what is typed at once goes there.
  static void opensTyping(QWidget* page, QWidget* field);
  // The desktop form of pull-to-refresh: F5 on the page runs reload, then refreshed(). Given again,
  // the page's F5 runs the new reload instead.
  static void addPullToRefresh(QWidget* page, std::function<void()> reload);
  // The app-bar refresh button that runs reload, then refreshed().
  static QToolButton* refreshButton(QWidget* page, std::function<void()> reload);
  // A user refreshed a page: besides the page's own reload, what the app asks again (who may see
  // the page may have changed since it opened). Set once by the composition root; none by default.
  static void setRefreshHook(std::function<void()> hook);
  static void refreshed();
  // A framed notice in the given colour on a light tint of it.
  static QFrame* notice(QWidget* parent, const QString& text, const QColor& color, const QString& name);
  static QFrame* notice(QWidget* parent, const QString& text, const QColor& color, const QString& name, AppIcon icon);
  static QWidget* spinner(QWidget* parent);
  // Error icon, bold title, the error text and the retry button ("retryButton").
  static QWidget* errorView(QWidget* parent, const QString& title, const QString& text, std::function<void()> retry);
  static QWidget* errorView(QWidget* parent, const QString& title, const QString& text, std::function<void()> retry,
                            AppIcon icon);
  // A button whose object name is given.
  static QPushButton* button(QWidget* parent, const QString& text, const QString& name, bool filled = true);
  // A button filled with the colour, its text white (a confirm that says what it does by colour);
  // `disabledFill`, when valid, is its fill while it cannot be pressed.
  static void fillButton(QPushButton* button, const QColor& color, const QColor& disabledFill = {});
  // A frame on a light rounded tint of the colour (a note or an error panel inside a card).
  static void tintPanel(QFrame* frame, const QColor& color, int alpha);
  // Colour of a label's text.
  static void setColor(QWidget* widget, const QColor& color);
  // Takes a widget out of the tree at once, so that look-ups by name see only what is shown, and
  // deletes it once the event it may be handling has finished.
  static void discard(QWidget* widget);
  // Deletes every item (and widget) of a layout.
  static void clear(QLayout* layout);
  // Names a page, gives it the page background and stacks its app bar over an empty body host;
  // gives the host's layout.
  static QVBoxLayout* setUpPage(QWidget* page, const QString& name, QWidget* appBar);
  // A scrolling list named `name` whose column (16 from the edges, 12 between items) is `column`.
  static QScrollArea* scrollList(QWidget* parent, const QString& name, QVBoxLayout*& column);
  // A thin bar at a fraction held between 0 and 1.
  static QProgressBar* progressBar(QWidget* parent, double fraction, const QString& name);
  // Shows at most that many lines of the label's font.
  static void limitLines(QLabel* label, int lines);
  // A card that opens and folds by a tap on its header: puts the arrow at the end of the header's
  // row; a tap shows or hides `content` in place (nothing else is built again), adds the id to
  // `open` or takes it out, and calls onToggle when given. True while open.
  static bool makeFoldable(TapCard* header, QHBoxLayout* row, QWidget* content, QSet<QString>& open, const QString& id,
                           std::function<void()> onToggle = {});
  // The button at the end of a dialog's column that closes it.
  static QPushButton* addCloseButton(QDialog* dialog, QVBoxLayout* column, const QString& name);
  // A field for a number (an amount, a grade, minutes): its digits, a sign and a decimal point read
  // left to right, and it starts at the start side like every other field of the right-to-left
  // client. `hints` are the input method's (whole or decimal numbers).
  static QLineEdit* numberField(QLineEdit* edit, Qt::InputMethodHints hints = Qt::ImhFormattedNumbersOnly);
  // A tint of a colour for a light ground.
  static QColor tint(const QColor& color, int alpha = 36);
};

// A button whose line icon stands right beside its label at the start side, the two centred
// together (or from the start edge when its "contentAlign" property is "start"): the style's own
// drawing mirrors the icon across the whole button when it is laid right to left, so on a wide
// button the two would stand apart. While busy it is disabled and a small turning indicator
// stands in the icon's place beside the busy label.
class IconButton : public QPushButton {
  Q_OBJECT
 public:
  IconButton(const QString& text, AppIcon icon, const QString& name, QWidget* parent = nullptr, bool filled = true);
  // The label alone; busy, the indicator stands beside the busy label (or alone when it is empty).
  IconButton(const QString& text, const QString& name, QWidget* parent = nullptr, bool filled = true);
  void setBusy(bool busy, const QString& busyText);
  bool isBusy() const { return busy_; }
  // A new label (and icon) for a button a load keeps: shown at once, or once it is no longer busy.
  void setLabel(const QString& text, std::optional<AppIcon> icon = std::nullopt);
  // The turning indicator's line width (2 by default); its size is the icon size.
  void setBusyStroke(int stroke) { busyStroke_ = stroke; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static constexpr int kGap = 8;
  void layOut(const QStyleOptionButton& option, QRect& iconRect, QRect& textRect) const;
  QRect iconRect() const;
  QString label_;
  BusyIndicator* indicator_ = nullptr;
  bool busy_ = false;
  bool filled_ = true;
  int busyStroke_ = 2;
};

// What a page's body shows: the loading view, an error view, an empty view or its content. The
// content widget is made once and kept, so its scroll position, open cards and typed text survive
// every reload; only the view in front changes. The widget that had the focus in the content gets
// it back when the content shows again, unless the user has put the focus elsewhere meanwhile.
class PageBody : public QWidget {
  Q_OBJECT
 public:
  explicit PageBody(QWidget* content, QWidget* parent = nullptr);
  // Made empty in `host`'s widget and put in `host`; the content is then made under
  // contentParent() and handed over with setContent. Under the app's style sheet a styled widget
  // that moves to another parent is styled again with all it holds, so a page's parts are made
  // where they stay.
  explicit PageBody(QBoxLayout* host);
  QWidget* contentParent() const;
  void setContent(QWidget* content);
  void showLoading();
  void showContent();
  // The error view with the failure's text and a retry button ("retryButton").
  void showError(const QString& title, const QString& text, std::function<void()> retry);
  // The same under another icon than the error sign (a cloud for a connection failure, say).
  void showError(const QString& title, const QString& text, std::function<void()> retry, AppIcon icon);
  void showEmpty(AppIcon icon, const QString& title, const QString& text = {});
  QWidget* content() const { return content_; }
  QWidget* current() const;

 private:
  void replaceExtra(QWidget* view);
  void bringToFront(QWidget* view);
  QStackedWidget* stack_;
  QPointer<QWidget> keptFocus_;
  QPointer<QWidget> focusMovedTo_;
  QWidget* loading_;
  QWidget* content_ = nullptr;
  QWidget* extra_ = nullptr;
};

// A card that reacts to a tap (mouse release inside it). Once something listens to its taps it
// is a Tab stop too, and Space or Enter taps it.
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
  void keyPressEvent(QKeyEvent* event) override;
  void connectNotify(const QMetaMethod& signal) override;

 private:
  bool tappable_ = true;
};

// Lays a page over the navigator of `from` without waiting for it to close.
void pushPageUnawaited(QWidget* from, QWidget* page);
