#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/held_row_texts.h"
#include "app/core/data/row_view.h"
#include "platform/backend/row_texts.h"
#include "platform/json/json.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

class QAbstractItemView;
class QListView;

// Rows of backend records for a list view that may grow to a hundred thousand rows. The model
// holds the rows it is given as they are, shared with whoever gave them (held rows and held texts
// are implicitly shared: handing them over copies no row), and shows some of them in an order of
// its own, so that a search, a filter or a sort hands over a list of indexes and never a copy of a
// row. Every change reaches the view as one step (one reset, one run of rows in or out, or one
// new layout that keeps the current row and the scroll position), in time linear in the rows.
// Rows are known by a key. Rows that page in come through fetchMore, which asks the owner for
// the next page while the owner says there is more. Rows come and go as a data layer's typed rows
// (HeldRows, HeldRowTexts, Held) and are read as RowView or the page's view: the model's interface
// holds no reply.
class RowListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Roles { RowRole = Qt::UserRole + 1, KeyRole };
  using KeyOf = std::function<QString(const RowView& row)>;
  // By default a row's key is its "id" in text form.
  explicit RowListModel(QObject* parent = nullptr, KeyOf keyOf = {});

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

  // Shows the rows at `order` (indexes into `rows`, in the order shown), sharing the rows with the
  // caller. The view hears one step: the row it had current stays current where it is still shown
  // (found by its place when `rows` is the list already held, else by its key). Rows kept by
  // another search, filter or order than the ones on show (`keptBy` names it) tell startedOver, so
  // that a view starts at the first row; the same again (a reload) keeps the reader's place.
  template <class View>
  void showRows(const HeldRows<View>& rows, QList<int> order, const QString& keptBy = {}) {
    static_assert(!heldrows_detail::computes<View>, "rows with computed values come as held texts");
    showList(rows.replyRows(), std::move(order), keptBy);
  }
  // Shows every row, in order, the same way.
  template <class View>
  void showRows(const HeldRows<View>& rows) {
    showRows(rows, wholeOrder(rows.size()));
  }
  // The same for rows kept as text: a row is parsed when it is read (rowAt), together with what
  // the data layer computes beside it (the texts' join), and the parsed rows last read are kept,
  // so that a view painting a screenful parses each of its rows once. Rows are known by the keys
  // the texts carry (their "id") unless a key function was given.
  template <class View>
  void showRows(const HeldRowTexts<View>& rows, QList<int> order, const QString& keptBy = {}) {
    using Computed = heldrows_detail::Computed<View>;
    Join join;
    const void* joinId = nullptr;
    if constexpr (heldrows_detail::computes<View>) {
      if (const auto& made = rows.join()) {
        join = [made](const tx::Json& row) { return Beside::of(std::make_shared<const Computed>((*made)(row))); };
        joinId = made.get();
      }
    }
    showTexts(rows.replyTexts(), std::move(join), joinId, std::move(order), keptBy);
  }
  // Brings the model in line with the rows, by key: rows whose key stays keep their place in the
  // view (selection, scroll position). One run of rows coming or going is told as that run; any
  // other difference as one new layout; rows whose content changed as one changed range.
  template <class View>
  void setRows(const HeldRows<View>& rows) {
    static_assert(!heldrows_detail::computes<View>, "rows with computed values come as held texts");
    setList(rows.replyRows());
  }
  // Adds a page of rows at the end (rows whose key is already shown are updated instead).
  template <class View>
  void appendRows(const HeldRows<View>& rows) {
    static_assert(!heldrows_detail::computes<View>, "rows with computed values come as held texts");
    appendList(rows.replyRows());
  }
  // Replaces the row with that key; false when no row has it.
  template <class View>
  bool updateRow(const Held<View>& row) {
    static_assert(!heldrows_detail::computes<View>, "rows with computed values come as held texts");
    return updateOne(row.json());
  }
  bool removeKey(const QString& key);

  // The row shown at `row`. For rows kept as text, it stays good until the list is replaced or a
  // few thousand other rows were read.
  RowView rowAt(int row) const { return heldRow(order_.at(row)); }
  // The same read through the page's typed view.
  template <class View>
  View viewAt(int row) const {
    return viewOfRow<View>(rowAt(row));
  }
  // The row shown at `row` as a value of its own, for work that outlives the model's next change.
  template <class View>
  Held<View> heldAt(int row) const {
    const RowView shown = rowAt(row);
    return Held<View>(tx::Json(shown.json()), heldrows_detail::besideOf<View>(shown));
  }
  // The row shown at `row` copied, with what was computed beside it: for work that may change the
  // rows under it (a row's action).
  class Kept;
  Kept keptAt(int row) const;
  // For rows kept as text, before many of them are read in a row (a table measuring its first
  // rows): the shown rows [first, first + count) not parsed yet are parsed at once, with the pool's
  // free threads beside this one (the join runs there too, as for rowsLater), and kept as rowAt
  // keeps them.
  void parseAhead(int first, int count) const;
  // The rows held, whether shown or not: how many, and the one at `at` (an index into the held
  // rows, not a shown place), parsed and kept as rowAt parses and keeps; parseHeldAhead parses the
  // first `count` of them as parseAhead does.
  int heldCount() const { return lean_ ? int(texts_.size()) : int(source_.size()); }
  RowView heldRow(int at) const;
  void parseHeldAhead(int count) const;
  // Changes whenever the rows held do (other rows given, a row updated or added) and only then:
  // a search, a filter or a sort that shows others of the same held rows leaves it as it was.
  quint64 heldVersion() const { return heldVersion_; }
  // Whether these are the very rows held (the same read, not an equal one).
  template <class View>
  bool holds(const HeldRows<View>& rows) const {
    return !lean_ && rows.replyRows().isSharedWith(source_);
  }
  template <class View>
  bool holds(const HeldRowTexts<View>& rows) const {
    return lean_ && rows.replyTexts().isSharedWith(texts_) && static_cast<const void*>(rows.join().get()) == joinId_;
  }
  // Whether the rows held are kept as text.
  bool holdsTexts() const { return lean_; }
  // The shown rows in their order, held as the page's rows: the held list itself when every row
  // shows in order, else a copy of the shown ones (for an export, say; a view reads rowAt).
  template <class View>
  HeldRows<View> shownHeld() const {
    return snapshot().template shownAs<View>();
  }
  // The same rows, made when the answer is called (on the pool, say): rows kept as text are
  // parsed then, and a hundred thousand of them would hold the window. What it reads is taken
  // now (shared lists, the join), so the model may change meanwhile.
  template <class View>
  std::function<HeldRows<View>()> rowsLater() const {
    return [held = std::make_shared<const Snapshot>(snapshot())] { return held->template shownAs<View>(); };
  }
  // The same rows one at a time, for work that reads each in turn (a statement of a hundred
  // thousand rows): how many show, and the row at a shown place, made when it is asked for (on
  // any thread; rows kept as text are parsed then), so that such work holds one parsed row, not
  // all. What it reads is taken now, as for rowsLater.
  template <class View>
  struct RowsOneByOne {
    qsizetype count = 0;
    std::function<Held<View>(qsizetype at)> row;
  };
  template <class View>
  RowsOneByOne<View> rowsOneByOneLater() const {
    auto held = std::make_shared<const Snapshot>(snapshot());
    return {held->order.size(), [held](qsizetype at) { return held->template heldAs<View>(held->order.at(at)); }};
  }
  // Which of the held rows show, in order (indexes into the held rows).
  const QList<int>& order() const { return order_; }
  int indexOfKey(const QString& key) const;
  // The text the display role shows; the row's key by default.
  void setDisplayText(std::function<QString(const RowView&)> text) { displayText_ = std::move(text); }

  // Paging: `fetch` is asked for the next page while `hasMore` is set and no fetch is running; the
  // owner answers with appendRows and setHasMore (which also ends the running fetch).
  void setPager(std::function<void()> fetch) { fetch_ = std::move(fetch); }
  void setHasMore(bool more);
  bool isFetching() const { return fetching_; }

  static QList<int> wholeOrder(qsizetype size);

 signals:
  // The rows on show were kept by another search, filter or order than the ones before.
  void startedOver();

 private:
  // What a data layer computed beside a row kept as text, of the type the view names, and how a
  // row is handed out with it.
  struct Beside {
    std::shared_ptr<const void> value;
    RowView (*view)(const tx::Json& row, const void* value) = nullptr;

    template <class Computed>
    static Beside of(std::shared_ptr<const Computed> value) {
      return {std::move(value),
              [](const tx::Json& row, const void* at) { return RowView(row, static_cast<const Computed*>(at)); }};
    }
    RowView rowView(const tx::Json& row) const { return view ? view(row, value.get()) : RowView(row); }
  };
  using Join = std::function<Beside(const tx::Json& row)>;
  // A row kept as text, parsed, with its value beside it.
  struct Parsed {
    tx::Json row;
    Beside beside;
    RowView rowView() const { return beside.rowView(row); }
  };

 public:
  // A shown row copied by keptAt: the row and its value beside it, as they were then.
  class Kept {
   public:
    RowView row() const { return held_.rowView(); }

   private:
    friend class RowListModel;
    explicit Kept(Parsed held) : held_(std::move(held)) {}
    Parsed held_;
  };

 private:
  // What the model holds, taken at once for work that reads the rows later.
  struct Snapshot {
    bool lean = false;
    tx::RowTexts texts;
    tx::JsonList source;
    QList<int> order;
    std::unordered_map<int, Parsed> changed;
    Join join;

    Parsed held(int at) const;
    template <class View>
    Held<View> heldAs(int at) const {
      Parsed parsed = held(at);
      auto computed = heldrows_detail::besideOf<View>(parsed.rowView());
      return Held<View>(std::move(parsed.row), std::move(computed));
    }
    template <class View>
    HeldRows<View> shownAs() const {
      using Computed = heldrows_detail::Computed<View>;
      if (!lean) return HeldRows<View>(shownList());
      tx::JsonList rows;
      QList<Computed> computed;
      rows.reserve(order.size());
      for (int at : order) {
        Parsed parsed = held(at);
        if constexpr (heldrows_detail::computes<View>) computed.append(heldrows_detail::besideOf<View>(parsed.rowView()));
        rows.append(std::move(parsed.row));
      }
      return HeldRows<View>(std::move(rows), std::move(computed));
    }
    tx::JsonList shownList() const;
  };
  Snapshot snapshot() const;

  void showList(tx::JsonList rows, QList<int> order, const QString& keptBy);
  void showTexts(tx::RowTexts rows, Join join, const void* joinId, QList<int> order, const QString& keptBy);
  void setList(const tx::JsonList& rows);
  void appendList(const tx::JsonList& rows);
  bool updateOne(const tx::Json& row);
  void keptBy(const QString& keptBy);
  QString keyOf(const RowView& row) const;
  // The key of the held row at `at` (an index into the held rows, not a shown place).
  QString heldKey(int at) const;
  // The held row at `at` as the reply gave it.
  const tx::Json& heldJson(int at) const;
  const Parsed& parsedRow(int at) const;
  // Keeps a parsed row, letting the one parsed longest ago go when the model holds its fill.
  const Parsed& keepParsed(int at, Parsed row) const;
  // The held text at `at` parsed and joined (not kept).
  Parsed textRow(int at) const;
  // Parses and keeps the held rows at `at` (indexes into the held rows) not parsed yet.
  void parseHeld(std::vector<int> at) const;
  // Takes the new order as one new layout, `take` putting the new rows in place; `keyed` finds
  // the rows the view holds on to by key (`newKey` of an index into the new rows), otherwise by
  // their index in the held list.
  void relayout(QList<int> order, bool keyed, const std::function<QString(int)>& newKey,
                const std::function<void()>& take);
  // Holds these rows instead of the ones held (which are let go).
  void holdRows(tx::JsonList rows);
  void holdTexts(tx::RowTexts rows, Join join, const void* joinId);
  // Rows kept as text become parsed rows, for the changes that only parsed rows take (appendRows,
  // which takes no computed values either: what a join made beside the texts goes with them).
  void parseAllHeld();
  // One changed range over the shown rows [first, last]; nothing when first > last.
  void tellChanged(int first, int last);

  KeyOf keyOf_;
  tx::JsonList source_;
  // Rows kept as text, while lean_; parsed_ keeps the rows last parsed (parsedAge_ oldest
  // first) and changed_ the rows updateRow replaced.
  tx::RowTexts texts_;
  bool lean_ = false;
  mutable std::unordered_map<int, std::unique_ptr<Parsed>> parsed_;
  mutable std::deque<int> parsedAge_;
  std::unordered_map<int, Parsed> changed_;
  Join join_;
  // Names the join held (the data layer's, shared by the copies of its rows), so that the same
  // rows shown again under it are known as the rows held.
  const void* joinId_ = nullptr;
  QList<int> order_;
  std::function<QString(const RowView&)> displayText_;
  std::function<void()> fetch_;
  bool hasMore_ = false;
  bool fetching_ = false;
  QString keptBy_;
  quint64 heldVersion_ = 0;
};

// A view of the model starts at its first row whenever the model's rows are kept by another
// search, filter or order (startedOver); a reload leaves it where its reader is.
void startAtFirstRowOnNewSearch(QAbstractItemView* view, RowListModel* model);

// A delegate that paints each row as a card in a list view, right to left when the view is: it
// hands the subclass the card's rectangle and a mirror for rectangles laid out from the start
// side, so that one drawing serves both directions.
class CardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit CardDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // A rectangle given from the start side (x measured from the card's start edge) in the view's
  // coordinates, mirrored for a right-to-left view.
  static QRect fromStart(const QRect& card, int x, int y, int width, int height, Qt::LayoutDirection direction);
  // The pieces painted cards share. A rounded chip of the text in the colour on a tint of it,
  // `height` high, starting `x` from the start side of `area` and centred on `centreY`, at most
  // maxWidth wide; gives its width.
  static int paintChip(QPainter* painter, const QRect& area, int x, int centreY, const QString& text,
                       const QColor& color, const QFont& font, Qt::LayoutDirection direction, int height = 24,
                       int maxWidth = 100000);
  // A round badge with the first character of the text (as a reader sees it) in the colour.
  static void paintAvatar(QPainter* painter, const QRect& circle, const QString& text, const QColor& color,
                          const QFont& font);
  static QString firstGrapheme(const QString& text);

 protected:
  // Paints one row's content inside the card (already drawn); `card` excludes the margins.
  virtual void paintRow(QPainter* painter, const QRect& card, const RowView& row,
                        const QStyleOptionViewItem& option) const;
  // Height of a row's card, margins left out.
  virtual int rowHeight(const RowView& row, int width, const QStyleOptionViewItem& option) const;
  int margin_ = 8;
};

// A list view set up for card rows: no frame, smooth pixel scrolling, uniform background, rows
// that lay out again when the width changes.
QListView* makeCardList(QWidget* parent, const QString& objectName, RowListModel* model, CardDelegate* delegate);
