#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/message_row.h"
#include "platform/json/json.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class ChannelSubscription;

// The messages of one conversation, oldest first, for a list view that may hold tens of
// thousands. A whole load replaces the list in one reset; a live message goes where its
// created_at puts it (after the messages of the same moment), and an older page goes in before
// the first row, so the view only lays out what it gained. Messages are known by id: a message
// already held is not taken twice.
class ConversationModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Roles { IdRole = Qt::UserRole + 1, SenderRole };
  explicit ConversationModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The rows must be in ascending created_at order.
  void setMessages(tx::JsonList rows);
  // False (and nothing changes) for a row without an id or with one already held.
  bool addLive(const tx::Json& row);
  // The same for several rows; rows that all come after the last one held go in as one block.
  // Gives how many were taken.
  int addLive(tx::JsonList rows);
  // Rows read from further back (ascending): those before the first row go in as one block at the
  // top, any other where it belongs. Gives how many were taken.
  int addOlder(tx::JsonList rows);
  bool removeId(const QString& id);
  bool contains(const QString& id) const { return ids_.contains(id); }
  // A message read through a view of the page's own (the columns its conversation has beside the
  // common ones), valid while the row is held.
  template <class View>
  View viewAt(int row) const {
    return View(rows_.at(row));
  }
  // The message at `row`, read through its columns (valid while the row is held).
  MessageRow messageAt(int row) const { return MessageRow(rows_.at(row)); }
  // The row's id as text, kept with the row: a view that asks for every row's id on each layout
  // does not convert ten thousand ids each time.
  // A number that stays with the row while rows go in and out around it, and is never given to
  // another: a view keeps what it measured of a row under it without hashing the row's id on each
  // of its layout passes.
  quint64 keyAt(int row) const { return keys_.at(row); }
  // Milliseconds since the epoch of the row's created_at (0 when unreadable), read once when it
  // came in.
  qint64 createdAtMsAt(int row) const { return times_.at(row); }
  // The rows' ids, in the rows' order.
  const QStringList& ids() const { return rowIds_; }
  int indexOfId(const QString& id) const;
  // Every row's look may have changed (names, roles, attachments): the view paints them again.
  void touchAll();

 signals:
  // A message this client sent is in the list now (the row at `row`), or is stored and on its way
  // in by the live feed (`row` the newest row held, -1 for none): a view shows the newest message
  // and follows the sent one in, wherever its reader had scrolled to.
  void sentShown(int row);

 public:
  // Ascending by created_at, rows of the same moment in their given order.
  static void sortMessages(tx::JsonList& rows);

  // Rows on their way in are measured first by the view that shows them (their texts shaped on the
  // pool, beside the lookups), so that the layout pass that follows their insertion reads what was
  // measured instead of shaping each one on this thread. The function reads the rows before it
  // returns and keeps no share of them (the rows are moved into the list afterwards).
  using Measure = std::function<QCoro::Task<>(const MessageRows& rows)>;
  void setMeasure(Measure measure) { measure_ = std::move(measure); }
  // Done at once without a view's function.
  QCoro::Task<> measure(const tx::JsonList& rows) const;

  // Older pages: the view asks when the user reaches the top while the owner says there are more.
  void setPager(std::function<void()> fetchOlder) { fetchOlder_ = std::move(fetchOlder); }
  bool hasOlder() const { return hasOlder_; }
  void setHasOlder(bool more) { hasOlder_ = more; }
  void fetchOlder() {
    if (hasOlder_ && fetchOlder_) fetchOlder_();
  }

 private:
  // The feed puts the rows it took while a reload ran back into the reload's answer.
  friend class ConversationFeed;

  tx::JsonList rows_;
  QList<qint64> times_;
  QStringList rowIds_;
  QList<quint64> keys_;
  quint64 nextKey_ = 1;
  QSet<QString> ids_;
  std::function<void()> fetchOlder_;
  Measure measure_;
  bool hasOlder_ = false;
};

// One conversation as the pages show it: its model, the live feed, the names and attachments of
// the rows looked up in batches, older pages on request and sends one at a time. A page
// configures it with where the rows come from and what to look up.
//
// Live rows are looked up in batches that run side by side (a full batch starts at once, a partial
// one when no other is in flight), and go into the list in the order they were taken, whichever
// lookup answers first.
//
// A reload supersedes every live batch still in flight: a row taken before the reload began is in
// what the reload reads (or was deleted before it), so a batch still looking up its names never
// adds it back; a row taken after the reload began (live or just sent) is kept when the reload's
// answer replaces the list, even if the read was served before the row was written.
class ConversationFeed : public QObject {
  Q_OBJECT
 public:
  // Stores what a lookup found; run only when the rows it was made for are taken.
  using Apply = std::function<void()>;
  // What a lookup by keys is told of the rows on their way in: their ids and their senders (each
  // non-empty one, in the rows' order, repeats kept).
  struct MessageKeys {
    QStringList ids{};
    QStringList senders{};
  };
  struct Source {
    // The rows [offset, offset + limit) counted from the newest, answered oldest first.
    std::function<QCoro::Task<tx::JsonList>(int offset, int limit)> readPage{};
    // What the rows need besides themselves (names, attachments); optional. Failures are the
    // lookup's own to swallow: a row without its name still shows.
    std::function<QCoro::Task<Apply>(tx::JsonList rows)> lookUp{};
    // The same from the rows' ids and senders alone; when given, it is asked instead of lookUp.
    std::function<QCoro::Task<Apply>(MessageKeys keys)> lookUpSenders{};
    // Opens the live feed, handing every inserted row to `take`; optional.
    std::function<ChannelSubscription*(QObject* owner, std::function<void(const tx::Json&)> take)> subscribe{};
    int pageSize = 50;
    // A burst is looked up in batches of a bounded size, so that an id filter stays a short address.
    int batchLimit = 200;
    // Batches looked up at once; the rows of a burst larger than that wait for a batch to finish.
    int batchesInFlight = 4;
  };

  // What one load read, for the page's load to hand back to adopt().
  struct Page {
    tx::JsonList rows{};
    Apply apply{};
    quint64 generation = 0;
    bool more = false;
  };

  explicit ConversationFeed(Source source, QObject* parent = nullptr);

  ConversationModel* model() const { return model_; }
  ChannelSubscription* subscription() const { return subscription_; }

  // Starts a reload: every live batch in flight is superseded, and the newest page read with its
  // lookups. Touches nothing shown; the page's load applies the answer with adopt().
  QCoro::Task<Page> read();
  // Shows what a read gave, unless a newer read began since (then false).
  bool adopt(Page page);
  // read() and adopt() in one, for a reload outside the page's load.
  QCoro::Task<> reload();
  // Joins the live feed (again: the old subscription is left first).
  QCoro::Task<> listen();

  // A row the live feed brought or a send stored: shown once its lookups are in.
  void take(const tx::Json& row);
  // A message known to be gone: it leaves the list, and neither the feed nor a reload read before
  // its deletion brings it back.
  void forget(const QString& id);
  // Reads the page before the oldest row shown (nothing while one is read or none is left).
  void fetchOlder();

  // Runs one write that stores a message, after any send still running; the row it gives (if any)
  // is taken at once so that it shows before the feed brings it.
  QCoro::Task<std::optional<tx::Json>> send(std::function<QCoro::Task<tx::Json>()> write);
  // The same for a write that gives the stored message, or none when it does not read it back
  // (the live feed brings it then). True when the stored message came back.
  using StoreMessage = std::function<QCoro::Task<std::optional<Held<MessageRow>>>()>;
  QCoro::Task<bool> sendStored(StoreMessage write);
  bool isSending() const { return sending_ > 0; }

  // Live rows not yet in a batch, and whether any live row is still on its way into the list.
  int pendingLiveRows() const { return int(queue_.size()); }
  bool isTakingLive() const { return !batches_.empty() || !queue_.isEmpty(); }
  bool isFetchingOlder() const { return fetchingOlder_; }

 signals:
  // Rows came in after the newest one shown (live or sent): a view at the bottom follows them.
  void arrived();
  // The list was replaced by a load.
  void adopted();
  // A page of older rows went in at the top (or the read failed: `taken` 0).
  void olderAdded(int taken);
  // Lookups stored something new: the rows' look may have changed.
  void lookedUp();
  void sendFinished();

 private:
  struct LiveBatch {
    tx::JsonList rows{};
    Apply apply{};
    bool done = false;
  };
  void supersede();
  void startBatches();
  QCoro::Task<> lookUpBatch(std::shared_ptr<LiveBatch> batch);
  // Shows the batches at the front whose lookups are in, in the order they were taken.
  void settleBatches();
  QCoro::Task<> readOlder();
  QCoro::Task<Apply> lookUp(tx::JsonList rows);

  Source source_;
  ConversationModel* model_ = nullptr;
  ChannelSubscription* subscription_ = nullptr;
  quint64 generation_ = 0;
  tx::JsonList queue_;
  // Ids queued or in a batch still in flight: a row the feed brings twice is looked up once.
  QSet<QString> queued_;
  // In flight, oldest first; a reload drops them all.
  std::deque<std::shared_ptr<LiveBatch>> batches_;
  bool flushQueued_ = false;
  QSet<QString> removed_;
  QSet<QString> takenSinceRead_;
  bool fetchingOlder_ = false;
  int sending_ = 0;
  bool writing_ = false;
  // Messages sent here, on their way into the list.
  QSet<QString> sentOnTheirWay_;
};
