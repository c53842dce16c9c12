#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_view.h"
#include "app/core/widgets/busy_keys.h"
#include "app/core/widgets/icons.h"
#include "platform/json/json.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <any>
#include <functional>
#include <memory>

class RowWork;

// How long typing rests before a list of thousands of rows is searched again.
constexpr int kListSearchPauseMs = 300;

// What one painted row shows: a round avatar with an icon, a title over a subtitle, and at the
// end side at most one control (an icon button or a switch) that acts on the row.
struct ActionRowLook {
  enum class Control { None, Button, Switch };
  AppIcon avatar = AppIcon::Person;
  QColor avatarColor{};
  QString title{};
  QString subtitle{};
  QColor subtitleColor{};
  Control control = Control::None;
  AppIcon buttonIcon = AppIcon::MoreVert;
  QColor buttonColor{};
  // Names the control for tests and scripts ("assignModeratorButton"), and the words a tooltip
  // and a screen reader give it.
  QString controlName{};
  QString controlText{};
  bool checked = false;
  // Set by the model for a row whose action is running: its control takes no clicks.
  bool busy = false;
};

// Rows of backend records for a list that may hold 100,000 of them. The rows are held once
// (shared with the caller's list, never copied row by row); a search keeps indices into them.
// Searching a large list runs as the kit's row work (off the UI thread; a newer search supersedes
// one still running), and the view takes the result in one reset. Subclasses say what a row shows.
class SharedRowsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  // Runs on a worker thread for large lists: it may read only the row and what it captured by value.
  using Match = std::function<bool(const RowView& row)>;
  using KeyOf = std::function<QString(const RowView& row)>;
  using TextOf = std::function<QString(const RowView& row)>;
  enum Roles { KeyRole = Qt::UserRole + 1, ControlNameRole, BusyRole };
  // Lists up to this size are searched at once on the calling thread.
  static constexpr int syncSearchLimit = 4000;

  // By default a row's key is its "id" in text form.
  explicit SharedRowsModel(QObject* parent = nullptr, KeyOf keyOf = {});

  int rowCount(const QModelIndex& parent = {}) const override;
  // QAbstractListModel's, without its three virtual calls a row: a view lays out every row
  // through it (twice a row), which at 100,000 rows shows.
  QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override {
    return !parent.isValid() && column == 0 && row >= 0 && row < shown_.size() ? createIndex(row, 0) : QModelIndex();
  }
  // The display and accessible text come from setText (the key by default).
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  void setText(TextOf text) { text_ = std::move(text); }

  // Starts over with these rows under the current search. Rows kept by another search, filter or
  // order than the ones on show (`keptBy` names it: a backend search's words, say) start the reader
  // at the first row; the same again (a reload) keeps the reader's place.
  // The rows are a data layer's (shared, not copied); what its view computes beside each row comes
  // with them, so that viewAt reads the row as the data layer gave it.
  template <class View>
  void setRows(const HeldRows<View>& rows, const QString& keptBy = {}) {
    give(rows.replyRows(), rows, keptBy);
  }
  // An empty match shows every row. A match is another search (its rows start at the first one)
  // unless `matchKey` names it and names the one on show (a render that sets the same search again).
  void setMatch(Match match, const QString& matchKey = QString());
  // The same over the rows' typed view, with what the data layer computed beside each row when its
  // list gave them (HeldRows<View>). Runs where a Match runs, so `keep` reads only its view and
  // what it captured by value.
  template <class View, class Keep>
  void setMatchOver(Keep keep, const QString& matchKey = QString()) {
    setRowMatch(
        [keep = std::move(keep)](const tx::JsonList& rows, const std::any& held, int at) {
          if (const auto* list = std::any_cast<HeldRows<View>>(&held)) return bool(keep(list->at(at)));
          return bool(keep(View(rows.at(at))));
        },
        matchKey);
  }
  // What the rows show depends on something else that changed: repaints them without a reset.
  void refreshLooks();
  // The rows whose action is running; their controls take no clicks. A change keyed to a row holds
  // its key here (WriteSpec::row), and the row repaints as it comes and goes.
  BusyKeys* busyKeys() const { return busy_; }
  void setBusy(const QString& key, bool busy);
  bool isBusy(const QString& key) const { return !busy_->isEmpty() && busy_->isBusy(key); }
  // A search still running on a worker thread.
  bool isSearching() const;
  // The last reset brought new rows (a reload) rather than another search's result.
  bool lastShowWasReload() const { return reloaded_; }
  // The row whose change ran last (held in busyKeys), until a reload has shown it again: what a
  // reader keeps in sight through the reload that follows the change.
  QString takeChangedKey() { return std::exchange(changed_, QString()); }

  // The rows the view shows now; rows given while a search over them still runs show with its result.
  // How many rows are held, shown or not.
  int heldCount() const { return int(rows_.size()); }
  // The shown row `row`, valid while the rows are held.
  RowView rowAt(int row) const { return RowView(rows_.at(shown_.at(row))); }
  QString keyAt(int row) const { return keyOf(rowAt(row)); }
  // The shown row `row` through its typed view (valid while the rows are held).
  template <class View>
  View viewAt(int row) const {
    if (const auto* held = std::any_cast<HeldRows<View>>(&held_)) return held->at(shown_.at(row));
    return View(rowAt(row).json());
  }
  // A look of the shown row `row` read through its typed view (viewAt), for the models whose rows
  // come as HeldRows<View> (InfoCardModel::ofHeld, ActionRowModel::ofHeld).
  template <class View, class F>
  static auto lookOverViews(F look) {
    return [look = std::move(look)](const SharedRowsModel& rows, int row) { return look(rows.viewAt<View>(row)); };
  }
  // The shown row `row` as a value of its own, for work that outlives the next reset: it shares
  // the data layer's list it came from (what its view computed included).
  template <class View>
  Held<View> heldAt(int row) const {
    if (const auto* held = std::any_cast<HeldRows<View>>(&held_)) return held->held(shown_.at(row));
    return Held<View>(rowAt(row).json());
  }
  int indexOfKey(const QString& key) const;

 signals:
  // The shown rows were replaced (new rows or a search's result).
  void rowsShown();

 protected:
  QString keyOf(const RowView& row) const;

 private:
  // A match of the given row `at` of `rows`, with the data layer's list they came from (or nothing).
  using RowMatch = std::function<bool(const tx::JsonList& rows, const std::any& held, int at)>;
  void setRowMatch(RowMatch match, const QString& matchKey);
  void give(tx::JsonList rows, std::any held, const QString& keptBy);
  void search();
  void show(tx::JsonList rows, std::any held, QList<int> shown);

  KeyOf keyOf_;
  TextOf text_;
  RowMatch match_;
  // The rows shown and the indexes of those that match, always replaced together; and the newest
  // rows given, which the newest search runs over.
  tx::JsonList rows_;
  QList<int> shown_;
  tx::JsonList given_;
  // The HeldRows<View> the rows on show and the newest rows came from, when a data layer's list
  // gave them (empty otherwise): what each row's view computed rides with its row.
  std::any held_;
  std::any givenHeld_;
  BusyKeys* busy_;
  bool reloaded_ = false;
  // Another search, filter or order was asked for and has not shown yet.
  bool startOver_ = false;
  QString keptBy_;
  QString matchKey_;
  QString changed_;
  RowWork* work_;
};

// Shared rows that each show an ActionRowLook, made only for the rows on screen.
class ActionRowModel : public SharedRowsModel {
  Q_OBJECT
 public:
  using Look = std::function<ActionRowLook(const RowView& row)>;
  explicit ActionRowModel(Look look, QObject* parent = nullptr, KeyOf keyOf = {});
  // Rows whose look reads what the data layer computed beside each row, as InfoCardModel::ofHeld.
  template <class View, class F>
  static ActionRowModel* ofHeld(F look, QObject* parent = nullptr, KeyOf keyOf = {}) {
    auto* model = new ActionRowModel(Look(), parent, std::move(keyOf));
    model->shownLook_ = lookOverViews<View>(std::move(look));
    return model;
  }
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  ActionRowLook lookAt(int row) const;

 private:
  Look look_;
  std::function<ActionRowLook(const SharedRowsModel& rows, int row)> shownLook_;
};

// A reload starts the view's list over: this puts the scroll position and the current row (by
// key) back once the reloaded rows show, so that a reader stays where they were, and keeps the row
// a change just ran on in sight. A new search, filter or order starts at the first row. A list that
// grows with its rows inside a page's scrolling column keeps the page's place the same way.
void keepPlaceThroughReloads(QListView* view, SharedRowsModel* model);

// A delegate that paints rows of the kit's line icons (each look drawn once, by appIconPixmap).
class PaintedRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit PaintedRowDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

 protected:
  QPixmap icon(AppIcon kind, int size, const QColor& color) const;
};

// Paints ActionRowModel rows at one height, with a thin divider between rows, right to left when
// the view is.
class ActionRowDelegate : public PaintedRowDelegate {
  Q_OBJECT
 public:
  static constexpr int rowHeight = 60;
  explicit ActionRowDelegate(QObject* parent = nullptr) : PaintedRowDelegate(parent) {}
  void setDividers(bool on) { dividers_ = on; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // Where a row's control is drawn inside the row's rectangle.
  static QRect controlRect(const QRect& item, ActionRowLook::Control control, Qt::LayoutDirection direction);

 private:
  // A row's title or subtitle shaped once, in the painter's font and direction (null: drawn the
  // general way). Painting a line shaped it twice, once to know whether it must be cut to fit and
  // once to draw it, and again at every paint; most rows share their subtitle.
  struct ShapedLine;
  std::shared_ptr<const ShapedLine> shaped(QPainter* painter, const QString& text) const;
  // Draws the line as drawReadingText draws it, cut with an ellipsis to the rectangle's width as
  // `font` measures it.
  void drawLine(QPainter* painter, const QRect& rect, Qt::Alignment flags, const QString& text, const QFont& font) const;

  bool dividers_ = true;
  mutable QHash<QString, std::shared_ptr<const ShapedLine>> lines_;
  mutable QFont linesFont_;
  mutable Qt::LayoutDirection linesDirection_ = Qt::LayoutDirectionAuto;
};

// A list view of shared rows painted by a delegate of the kit: frameless, scrolled by the pixel,
// one current row, hover tracked, the reader's place kept through reloads. It takes the model and
// the delegate. Enter or space on the current row goes to the subclass; arrow keys move between
// rows.
class SharedRowsList : public QListView {
  Q_OBJECT
 public:
  SharedRowsList(QWidget* parent, const QString& objectName, SharedRowsModel* model, QAbstractItemDelegate* delegate);

  // For a list that stands in a page's scrolling column under other parts of the page: the list is
  // as tall as its rows and scrolls with the page (still painting only the rows in sight), the
  // wheel scrolls the page, and a row made current is scrolled into sight in the page.
  void growWithRows();
  bool growsWithRows() const { return grows_; }
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 protected:
  // Enter or space on the current row.
  virtual void activateCurrent(int row) = 0;
  void keyPressEvent(QKeyEvent* event) override;
  void updateGeometries() override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  bool grows_ = false;
};

// A list view of ActionRowModel rows: a click on a row's control, or Enter or space on the
// focused row, activates the control (not while the row is busy).
class ActionRowList : public SharedRowsList {
  Q_OBJECT
 public:
  ActionRowList(QWidget* parent, const QString& objectName, ActionRowModel* model);
  ActionRowModel* rows() const { return model_; }
  ActionRowDelegate* rowDelegate() const { return delegate_; }
  // The control of a shown row in the viewport's coordinates (empty when it has none); scrolls the
  // row into sight first.
  QRect controlRectOf(int row);

 signals:
  void controlActivated(int row);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void activateCurrent(int row) override { activate(row); }

 private:
  void activate(int row);
  ActionRowModel* model_;
  ActionRowDelegate* delegate_;
};
