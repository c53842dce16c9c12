#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/data/message_row.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/linkified_text.h"

#include <QHash>
#include <QAbstractAnimation>
#include <QStringList>
#include <qcoro/qcorotask.h>
#include <QListView>
#include <QStyledItemDelegate>

class ConversationModel;
class QAbstractItemView;
namespace tx {
class UrlLauncher;
}

// Selectable text for a list whose messages are painted: the message under the mouse, or the
// current one when the list is moved through from the keyboard, gets a read-only text laid over
// its painted text, in which the user selects any part with the mouse or the keyboard, copies it
// and opens its links. The painted list stays as cheap as painting; only one row at a time holds
// a widget.
class MessageTextSelector : public QObject {
  Q_OBJECT
 public:
  // Where a row's text is painted (viewport coordinates), and how; none for a row without text.
  struct Spot {
    QRect rect{};
    QString text{};
    QFont font{};
    QColor ink{};
    QColor ground{};
  };
  using SpotOf = std::function<std::optional<Spot>(const QModelIndex& index)>;

  MessageTextSelector(QAbstractItemView* view, tx::UrlLauncher& launcher, SpotOf spotOf);

  // Lays the selectable text over that row's text (and gives it the keyboard when `focus`); null
  // for a row without text.
  LinkifiedText* open(const QModelIndex& index, bool focus = false);
  // The row whose text is selectable now, and its text widget (null when none).
  QModelIndex openIndex() const { return shown_; }
  LinkifiedText* text() const { return label_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void close();
  void place();

  QPointer<QAbstractItemView> view_;
  tx::UrlLauncher& launcher_;
  SpotOf spotOf_;
  QPersistentModelIndex shown_;
  QPointer<LinkifiedText> label_;
  // A mouse button is down on the list: the current row it moves is no keyboard's.
  bool pressing_ = false;
};

// What one message's bubble shows and how; the page describes each row, the view paints it.
struct ConversationBubble {
  // A click on a tile names the message and the tile's place among its bubble's tiles.
  struct Tile {
    AppIcon icon = AppIcon::Attach;
    QString name;
    QString detail;  // a second line (a size, say); empty: a one-line tile
  };
  bool own = false;
  // Which side of the list the bubble stands on: the start side (where the reading begins) or the
  // end side.
  bool atEnd = false;
  // A round badge with the initials beside the bubble; none when empty.
  QString initials{};
  QColor avatarColor{};
  QString sender{};   // the name line; none when empty
  bool more = false;  // a menu after the name
  std::optional<AppIcon> badge{};
  QColor badgeColor{};
  QString chip{};  // a role under the name; none when empty
  QColor chipColor{};
  QString text{};
  QList<Tile> tiles{};
  QString time{};
  bool timeIcon = false;
  // The look: a fill (a gradient to groundEnd when that is valid), a border when valid, the ink of
  // the texts, the softer ink of times and icons, the links' colour and the tiles' fill.
  QColor ground{};
  QColor groundEnd{};
  QColor border{};
  QColor ink{};
  QColor soft{};
  QColor link{};
  QColor tileGround{};
};

// Paints each message as a bubble, right to left when the view is. Heights are kept per message
// and width, so a list of tens of thousands lays out at the cost of the rows it gained; clear()
// forgets them when what the rows show changes (names, roles, attachments).
class ConversationDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using Describe = std::function<ConversationBubble(const MessageRow& message)>;
  // What a point of a bubble does when it is clicked.
  struct Hit {
    enum Kind { None, More, Tile, Link } kind = None;
    // Which of the bubble's tiles (Tile hits only).
    int tileIndex = -1;
    QString link{};
  };
  // Where the parts of a bubble lie, in the view's coordinates.
  struct Geometry {
    QRect bubble{};
    QRect avatar{};
    QRect name{};
    QRect more{};
    QRect badge{};
    QRect chip{};
    QRect text{};
    QList<QRect> tiles{};
    QRect time{};
    int height = 0;
  };

  ConversationDelegate(Describe describe, QObject* parent = nullptr);
  ~ConversationDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  Geometry geometry(const MessageRow& message, const QRect& rowRect, Qt::LayoutDirection direction,
                    const QFont& font) const;
  Hit hitAt(const MessageRow& message, const QRect& rowRect, Qt::LayoutDirection direction, const QFont& font,
            const QPoint& point) const;
  ConversationBubble describe(const MessageRow& message) const { return describe_(message); }
  // Shapes the texts on the thread pool as a view `viewWidth` wide lays them out (in `d`, from the
  // font `base`) and keeps their sizes, so that measuring the rows that show them shapes nothing on
  // this thread. Sizes for another width, direction or font than the view's when they come back are
  // dropped.
  QCoro::Task<> measureAhead(QStringList texts, int viewWidth, Qt::LayoutDirection d, QFont base);
  // The size kept for a text in the width, direction and font the bubbles are measured in now.
  std::optional<QSize> keptTextSize(const QString& text) const {
    const auto kept = textSizes_.constFind(text);
    return kept == textSizes_.cend() ? std::nullopt : std::optional<QSize>(*kept);
  }
  // Whether the size of `text` is kept for the width, direction and font the rows are measured in.
  bool textKept(const QString& text, const QStyleOptionViewItem& option) const;
  // The row's height without shaping its text on this thread: exact when its height or its text's
  // size is kept (`exact` set), else a guess from the text's length (`exact` cleared).
  int heightWithoutShaping(const QStyleOptionViewItem& option, const QModelIndex& index, bool* exact) const;
  // Forgets every kept height (and tells the view to lay out again).
  void clear();
  // Rows whose text another widget shows over the bubble (the selectable text): not painted.
  std::function<bool(const QModelIndex& index)> textElsewhere;
  // The font of a bubble's text, from the view's font.
  static QFont textFont(const QFont& base);

 signals:
  // A bubble's menu or one of its tiles was clicked: the message (valid while the signal is
  // handled) and which of its tiles.
  void messageMenuRequested(const MessageRow& message);
  void tileOpened(const MessageRow& message, int tile);
  void linkActivated(const QString& address);

 private:
  Geometry layOut(const ConversationBubble& bubble, const QString& id, const QRect& rowRect, Qt::LayoutDirection d,
                  const QFont& font) const;
  // The width and height of a text laid out in the bubble's widest room, kept by text for the
  // width, direction and font it was laid out with (another of them forgets every one).
  QSize textSize(const QString& text, const QFont& base, int width, Qt::LayoutDirection d) const;
  // The kept texts' sizes are for the text font `font`, in `width` and `d` from now on (other ones
  // are forgotten).
  void measuringFor(int width, Qt::LayoutDirection d, const QFont& font) const;
  QPixmap icon(AppIcon which, int size, const QColor& color) const;
  struct PaintedTexts;
  struct KeptFonts;
  Describe describe_;
  mutable QHash<quint64, QPair<int, int>> heights_;  // the row's key in the model -> (width, height)
  mutable QHash<QString, QSize> textSizes_;
  // The texts of the rows painted last, shaped, under the rows' keys.
  std::unique_ptr<PaintedTexts> painted_;
  // The bubbles' fonts, made once for the view's font.
  std::unique_ptr<KeptFonts> fonts_;
  mutable int textWidth_ = -1;
  mutable Qt::LayoutDirection textDirection_ = Qt::LayoutDirectionAuto;
  mutable QFont textFont_;
};

// A conversation shown as a list: one painted delegate for every message (no widget per
// bubble), the text of the message under the mouse selectable in part, links that open, tiles
// for attachments. It stays at the newest message when one arrives while the user is there, and
// stays where it is when the user has scrolled up to read; reaching the top asks the model for
// older messages, and the rows that come in above keep what the user reads in its place.
//
// The rows are placed by the view itself, one under the other, from the heights it keeps for them
// (a list view's own layout measures and places every row again whenever any goes in: a
// conversation of ten thousand messages read back a page at a time paid for that on each page).
// Rows that go in are measured alone and the rows after them move down by their height; every row
// is measured again only when the width changes or the bubbles ask for it (what they show
// changed). Rows going in out of sight repaint nothing but the scroll bar.
class ConversationView : public QListView {
  Q_OBJECT
 public:
  ConversationView(ConversationModel* model, tx::UrlLauncher& launcher, ConversationDelegate::Describe describe,
                   QWidget* parent = nullptr);

  ConversationModel* conversation() const;
  ConversationDelegate* bubbles() const { return bubbles_; }
  MessageTextSelector* selector() const { return selector_; }
  // The parts of a row's bubble where the view shows them now.
  ConversationDelegate::Geometry geometryOf(int row) const;
  // What the rows show changed (names, roles, attachments): every bubble is measured again.
  void relayout();
  // Slides to the newest message once the rows it gained are laid out.
  void scrollToNewest();
  bool isAtNewest() const;
  // How far from the top (in pixels) the user must be for older messages to be asked for.
  static constexpr int olderThreshold = 48;

  QRect visualRect(const QModelIndex& index) const override;
  QModelIndex indexAt(const QPoint& point) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  void doItemsLayout() override;
  void reset() override;

 signals:
  void messageMenuRequested(const MessageRow& message);
  void tileOpened(const MessageRow& message, int tile);
  // A link the user clicked that this system does not open (not http or https).
  void linkRefused(const QString& address);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void rowsInserted(const QModelIndex& parent, int first, int last) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void updateGeometries() override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  bool isIndexHidden(const QModelIndex& index) const override;
  QSize viewportSizeHint() const override;

 private:
  // Every row measured and placed again (in the viewport's width now).
  void placeAll() const;
  // Rows placed at a guessed height that are in sight now are measured; what the reader saw keeps
  // its place on screen (the first row in sight that was measured before, if any, else the top).
  void settleInSight();
  // Rows added or removed since the rows were placed: they are placed again.
  void ensurePlaced() const;
  int measure(int row, QStyleOptionViewItem& option) const;
  // The row at `y` (in the list's coordinates), or -1 below the last.
  int rowAtY(int y) const;
  int contentHeight() const { return tops_.empty() ? 0 : tops_.back(); }

  void onRangeChanged(int minimum, int maximum);
  void stopSliding();
  void askOlderIfAtTop();

  // The model may go first (its feed is the page's child, as the view is).
  QPointer<ConversationModel> model_;
  tx::UrlLauncher& launcher_;
  ConversationDelegate* bubbles_;
  MessageTextSelector* selector_;
  // The user is at the newest message: a range that grows (rows gained, bubbles measured again)
  // keeps the view there. Only a move of the scroll bar changes it.
  bool atNewest_ = true;
  // Set when rows go in above: what the user reads keeps its distance from the bottom through every
  // layout pass that follows (a busy machine may lay the rows out over several), until the user
  // (or the page) moves the view, rows go in at the end or leave, or the list is read anew.
  std::optional<int> keepFromBottom_;
  // The view itself moves the list (keeping the reader's place, following the newest message).
  bool keeping_ = false;
  // A slide to the newest message is asked for and starts on the next turn of the event loop.
  bool slidePending_ = false;
  // The slide to the newest message; it gives way to the user's own scrolling.
  QPointer<QAbstractAnimation> slide_;
  // Each row's height, and the top of each row in the list (one more: the bottom of the last).
  mutable std::vector<int> heights_;
  mutable std::vector<int> tops_;
  // Rows of older pages are placed at a guessed height until they come into sight: a conversation
  // read back to its first message shapes the texts the reader passes, not every text.
  mutable std::vector<char> guessed_;
  mutable int guesses_ = 0;
  bool settling_ = false;
  // The viewport width the rows were measured in.
  mutable int placedWidth_ = -1;
  // Rows went in above what is shown, this high: the move of the scroll bar that keeps the reader's
  // place moves nothing on screen, and repaints nothing.
  int shiftedAbove_ = 0;
};
