#pragma once

#include "app/core/data/row_view.h"
#include "platform/backend/row_texts.h"
#include "platform/json/json.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>

class QAbstractItemView;
class QListView;

// Rows of backend records for a list view that may grow to a hundred thousand rows. The model
// holds the rows it is given as they are, shared with whoever gave them (a list of rows is
// implicitly shared: handing it over copies no row), and shows some of them in an order of its
// own, so that a search, a filter or a sort hands over a list of indexes and never a copy of a
// row. Every change reaches the view as one step (one reset, one run of rows in or out, or one
// new layout that keeps the current row and the scroll position), in time linear in the rows.
// Rows are known by a key. Rows that page in come through fetchMore, which asks the owner for
// the next page while the owner says there is more.
class JsonListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Roles { RowRole = Qt::UserRole + 1, KeyRole };
  using KeyOf = std::function<QString(const tx::Json& row)>;
  // By default a row's key is its "id" in text form.
  explicit JsonListModel(QObject* parent = nullptr, KeyOf keyOf = {});

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

  // Shows the rows at `order` (indexes into `rows`, in the order shown), sharing the rows with the
  // caller. The view hears one step: the row it had current stays current where it is still shown
  // (found by its place when `rows` is the list already held, else by its key). Rows kept by
  // another search, filter or order than the ones on show (`keptBy` names it) tell startedOver, so
  // that a view starts at the first row; the same again (a reload) keeps the reader's place.
  void showRows(tx::JsonList rows, QList<int> order, const QString& keptBy = {});
  // Shows every row, in order, the same way.
  void showRows(tx::JsonList rows);
  // The same for rows kept as text: a row is parsed when it is read (rowAt), and the parsed rows
  // last read are kept, so that a view painting a screenful parses each of its rows once. Rows are
  // known by the keys the texts carry (their "id") unless a key function was given.
  void showRows(tx::RowTexts rows, QList<int> order, const QString& keptBy = {});
  // For rows kept as text: what a row is given once parsed, before anyone reads it (what it names,
  // joined from another read, say). Set before the texts it belongs with are shown; rows parsed
  // before are parsed again.
  void setParsedRowCompletion(std::function<void(tx::Json& row)> complete);
  // Brings the model in line with the rows, by key: rows whose key stays keep their place in the
  // view (selection, scroll position). One run of rows coming or going is told as that run; any
  // other difference as one new layout; rows whose content changed as one changed range.
  void setRows(const QList<tx::Json>& rows);
  // Adds a page of rows at the end (rows whose key is already shown are updated instead).
  void appendRows(const QList<tx::Json>& rows);
  // Replaces the row with that key; false when no row has it.
  bool updateRow(const tx::Json& row);
  bool removeKey(const QString& key);

  // For rows kept as text, the reference stays good until the list is replaced or a few thousand
  // other rows were read.
  // The kit and data layers read the rows themselves (ReplyKey); a page reads them through its
  // view (viewAt, heldAt).
  const tx::Json& rowAt(int row, ReplyKey = {}) const {
    return lean_ ? parsedRow(order_.at(row)) : source_.at(order_.at(row));
  }
  // For rows kept as text, before many of them are read in a row (a table measuring its first
  // rows): the shown rows [first, first + count) not parsed yet are parsed at once, with the pool's
  // free threads beside this one (the completion runs there too, as for rowsLater), and kept as
  // rowAt keeps them.
  void parseAhead(int first, int count) const;
  // The rows held, whether shown or not: how many, and the one at `at` (an index into the held
  // rows, not a shown place), parsed and kept as rowAt parses and keeps; parseHeldAhead parses the
  // first `count` of them as parseAhead does.
  int heldCount() const { return lean_ ? int(texts_.size()) : int(source_.size()); }
  const tx::Json& heldRow(int at, ReplyKey = {}) const { return lean_ ? parsedRow(at) : source_.at(at); }
  void parseHeldAhead(int count) const;
  // Changes whenever the rows held do (other rows given, a row updated or added) and only then:
  // a search, a filter or a sort that shows others of the same held rows leaves it as it was.
  quint64 heldVersion() const { return heldVersion_; }
  // The shown rows in their order: the held list itself when every row shows in order, else a
  // copy of the shown ones (for an export, say; a view reads rowAt).
  QList<tx::Json> rows(ReplyKey = {}) const;
  // The same rows, made when the answer is called (on the pool, say): rows kept as text are
  // parsed then, and a hundred thousand of them would hold the window. What it reads is taken
  // now (shared lists, the completion), so the model may change meanwhile.
  using RowsLater = std::function<QList<tx::Json>()>;
  RowsLater rowsLater() const;
  // The same rows one at a time, for work that reads each in turn (a statement of a hundred
  // thousand rows): how many show, and the row at a shown place, made when it is asked for (on
  // any thread; rows kept as text are parsed then), so that such work holds one parsed row, not
  // all. What it reads is taken now, as for rowsLater.
  struct RowsOneByOne {
    qsizetype count = 0;
    std::function<tx::Json(qsizetype at)> row;
  };
  RowsOneByOne rowsOneByOneLater() const;
  // The rows held and which of them show: what showRows was given (source() is empty while rows
  // kept as text are shown, texts() while rows are).
  const tx::JsonList& source() const { return source_; }
  const tx::RowTexts& texts() const { return texts_; }
  const QList<int>& order() const { return order_; }
  int indexOfKey(const QString& key) const;
  // The text the display role shows; the row's key by default.
  void setDisplayText(std::function<QString(const tx::Json&)> text) { displayText_ = std::move(text); }

  // Paging: `fetch` is asked for the next page while `hasMore` is set and no fetch is running; the
  // owner answers with appendRows and setHasMore (which also ends the running fetch).
  void setPager(std::function<void()> fetch) { fetch_ = std::move(fetch); }
  void setHasMore(bool more);
  bool isFetching() const { return fetching_; }

 signals:
  // The rows on show were kept by another search, filter or order than the ones before.
  void startedOver();

 private:
  void keptBy(const QString& keptBy);
  QString keyOf(const tx::Json& row) const;
  // The key of the held row at `at` (an index into the held rows, not a shown place).
  QString heldKey(int at) const;
  const tx::Json& parsedRow(int at) const;
  // Keeps a parsed row, letting the one parsed longest ago go when the model holds its fill.
  const tx::Json& keepParsed(int at, tx::Json row) const;
  // The held text at `at` parsed and completed (not kept).
  tx::Json textRow(int at) const;
  // Parses and keeps the held rows at `at` (indexes into the held rows) not parsed yet.
  void parseHeld(std::vector<int> at) const;
  // Takes the new order as one new layout, `take` putting the new rows in place; `keyed` finds
  // the rows the view holds on to by key (`newKey` of an index into the new rows), otherwise by
  // their index in the held list.
  void relayout(QList<int> order, bool keyed, const std::function<QString(int)>& newKey,
                const std::function<void()>& take);
  // Holds these rows instead of the ones held (which are let go).
  void holdRows(tx::JsonList rows);
  void holdTexts(tx::RowTexts rows);
  // Rows kept as text become parsed rows, for the changes that only parsed rows take.
  void parseAllHeld();
  // One changed range over the shown rows [first, last]; nothing when first > last.
  void tellChanged(int first, int last);

  KeyOf keyOf_;
  tx::JsonList source_;
  // Rows kept as text, while lean_; parsed_ keeps the rows last parsed (parsedAge_ oldest
  // first) and changed_ the rows updateRow replaced.
  tx::RowTexts texts_;
  bool lean_ = false;
  mutable std::unordered_map<int, std::unique_ptr<tx::Json>> parsed_;
  mutable std::deque<int> parsedAge_;
  std::unordered_map<int, tx::Json> changed_;
  std::function<void(tx::Json&)> complete_;
  QList<int> order_;
  std::function<QString(const tx::Json&)> displayText_;
  std::function<void()> fetch_;
  bool hasMore_ = false;
  bool fetching_ = false;
  QString keptBy_;
  quint64 heldVersion_ = 0;
};

// A view of the model starts at its first row whenever the model's rows are kept by another
// search, filter or order (startedOver); a reload leaves it where its reader is.
void startAtFirstRowOnNewSearch(QAbstractItemView* view, JsonListModel* model);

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
QListView* makeCardList(QWidget* parent, const QString& objectName, JsonListModel* model, CardDelegate* delegate);
