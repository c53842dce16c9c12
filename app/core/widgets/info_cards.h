#pragma once

#include "app/core/widgets/action_rows.h"

#include <QList>
#include <QListView>
#include <QStyledItemDelegate>
#include <optional>

class QMenu;
namespace tx {
class UrlLauncher;
}

// A text button painted on a card.
struct CardButtonLook {
  // Names the button for tests and scripts ("toggleTeacherButton").
  QString name{};
  QString text{};
  AppIcon icon = AppIcon::Check;
  QColor color{};
  // Filled in its colour rather than outlined.
  bool filled = false;
  bool enabled = true;
  // Set by the model for a row whose action is running: its buttons show busy and take no clicks.
  bool busy = false;
  // What the button says while busy; its text when empty.
  QString busyText{};
  // False: while its row is busy the button is only greyed out, because another button of the
  // card shows the work running.
  bool showsWork = true;
  // Drawn as its icon alone (arrows, say); its text is still what menus and screen readers say.
  bool iconOnly = false;
};

// A small tinted label in a row of them under a card's body (a kind, a mark, a level).
struct CardChipLook {
  // Names the chip for tests and scripts ("typeChip").
  QString name{};
  QString text{};
  QColor color{};
};

// One entry of a list inside a card (a file of a post, say): an icon, a text of up to two lines
// over a small grey detail, and a button of its own at the end side.
struct CardItemLook {
  AppIcon icon = AppIcon::Attach;
  QColor color{};
  QString text{};
  QString detail{};
  std::optional<CardButtonLook> button{};
  // Without a button, a name makes the whole entry pressable under that name.
  QString name{};
};

// What one painted card shows, top to bottom: an optional icon tile at the start side, the title
// (with a dot and a chip after it) over a small subtitle, "label: value" lines, a wrapped body text, a row of buttons,
// a footer (with an end text in its own colour) and a small note. Unread-style cards are framed in
// their accent colour.
struct InfoCardLook {
  bool tile = false;
  AppIcon tileIcon = AppIcon::Bell;
  // A round tile with the first character of this text (a person's initial) in place of the icon.
  QString tileLetter{};
  // A round badge filled in the accent colour with this whole text (a place number) at the start
  // side, where a tile would stand.
  QString badge{};
  QColor accent{};
  QString title{};
  bool titleBold = true;
  // A long title wraps onto up to this many lines, the last cut with an ellipsis.
  int titleLines = 1;
  // A small grey line under the title.
  QString subtitle{};
  bool dot = false;
  QString chip{};
  QColor chipColor{};
  std::optional<AppIcon> chipIcon{};
  QList<std::pair<QString, QString>> lines{};
  // Long values (notes someone wrote) wrap onto more lines instead of being cut short.
  bool wrapLines = false;
  // Each line reads as one text, "label: value", where the card says it as a sentence rather
  // than as a table of labels.
  bool linesJoined = false;
  // A thin bar under the lines filled to this share (0 to 1) in the accent colour: how much of
  // something is used.
  std::optional<double> progress{};
  QString body{};
  // The body is cut after this many lines with an ellipsis (0: all of it).
  int bodyLines = 0;
  // A row of chips under the body, going on to another line when they do not fit.
  QList<CardChipLook> chips{};
  // Entries under the body, each with its own button (pressed by name like the card's buttons).
  QList<CardItemLook> items{};
  // The body's web addresses are links: drawn as links, and a click on one opens it.
  bool bodyLinks = false;
  QList<CardButtonLook> buttons{};
  // The buttons stand at the end side of the card instead of its start.
  bool buttonsAtEnd = false;
  bool footerClock = false;
  QString footer{};
  QString footerEnd{};
  QColor footerEndColor{};
  QString note{};
  bool framed = false;
  // A chevron at the end side, across from the content: the card opens something.
  bool chevron = false;

  // Every button of the card in the order painted: the entries' buttons, then the card's own.
  QList<CardButtonLook> pressable() const;
};

// Shared rows that each show an InfoCardLook, made only for the cards on screen.
class InfoCardModel : public SharedRowsModel {
  Q_OBJECT
 public:
  using Look = std::function<InfoCardLook(const RowView& row)>;
  explicit InfoCardModel(Look look, QObject* parent = nullptr, KeyOf keyOf = {});
  // Cards whose look reads what the data layer computed beside each row: the rows come as
  // HeldRows<View> (setRows, showHeldRows), and the look takes each card's view as the list holds it.
  template <class View, class F>
  static InfoCardModel* ofHeld(F look, QObject* parent = nullptr, KeyOf keyOf = {}) {
    auto* model = new InfoCardModel(Look(), parent, std::move(keyOf));
    model->shownLook_ = lookOverViews<View>(std::move(look));
    return model;
  }
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  InfoCardLook lookAt(int row) const;

 private:
  Look look_;
  std::function<InfoCardLook(const SharedRowsModel& cards, int row)> shownLook_;
};

// Paints InfoCardModel rows as cards whose height follows their content.
class InfoCardDelegate : public PaintedRowDelegate {
  Q_OBJECT
 public:
  explicit InfoCardDelegate(QObject* parent = nullptr) : PaintedRowDelegate(parent) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // An icon-only button says what it does in a tip, as a tool button would.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // Where each button of a card is painted inside the item's rectangle, in the order of
  // InfoCardLook::pressable.
  static QList<QRect> buttonRects(const InfoCardLook& look, const QRect& item, const QFont& font,
                                  Qt::LayoutDirection direction);
  static int heightFor(const InfoCardLook& look, int width, const QFont& font);
  // Where each link of a card's body is painted (the start of it, on the line it starts on), with
  // its address as written; and the address under a point, if any.
  static QList<std::pair<QRect, QString>> linkRects(const InfoCardLook& look, const QRect& item, const QFont& font,
                                                    Qt::LayoutDirection direction);
  static std::optional<QString> linkAt(const InfoCardLook& look, const QRect& item, const QFont& font,
                                       Qt::LayoutDirection direction, const QPoint& point);
};

// A list view of InfoCardModel cards. A click on a card's button activates it; a click elsewhere
// on a tappable card, or Enter or space on the focused one, opens the card; on a card that does not
// open, Enter, space, the menu key and a right click offer its buttons in a menu ("cardActions").
// Arrow keys move between cards.
class InfoCardList : public SharedRowsList {
  Q_OBJECT
 public:
  InfoCardList(QWidget* parent, const QString& objectName, InfoCardModel* model);
  InfoCardModel* cards() const { return model_; }
  void setTappable(bool tappable) { tappable_ = tappable; }
  // A shown card's button in the viewport's coordinates (empty when it has none of that name);
  // scrolls the card into sight first.
  QRect buttonRectOf(int row, const QString& name);
  // The menu of a card's buttons, opened under the card.
  QMenu* openMenu(int row);
  // Links in the cards' bodies open through this launcher (which must outlive the list); a link
  // that cannot be opened is told in a snack bar. Without one, a click on a link opens the card.
  void setLinkLauncher(tx::UrlLauncher* launcher) { launcher_ = launcher; }
  // A shown card's first link in the viewport's coordinates; scrolls the card into sight first.
  QRect linkRectOf(int row);

 signals:
  void buttonActivated(int row, const QString& name);
  void cardActivated(int row);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void activateCurrent(int row) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void press(int row, const QString& name);
  std::optional<QString> linkUnder(const QPoint& at) const;
  InfoCardModel* model_;
  bool tappable_ = false;
  tx::UrlLauncher* launcher_ = nullptr;
};
