#include "app/core/data/conversation_feed.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

namespace {
using tx::Json;
using tx::JsonList;

Json chatRow(const QString& id, int minute) {
  return Json{{"id", tx::toStd(id)},
              {"message_text", tx::toStd(id)},
              {"created_at", tx::toStd(QStringLiteral("2026-12-14T08:%1:00Z").arg(minute, 2, 10, QLatin1Char('0')))}};
}

QStringList shownIds(const ConversationModel& model) {
  return model.ids();
}

// A stand-in backend: the stored rows, reads and lookups that wait for the test to let them go.
class FakeConversation : public QObject {
  Q_OBJECT
 public:
  JsonList stored;  // oldest first
  bool holdLookups = false;
  bool failLookups = false;
  int reads = 0;
  int lookups = 0;
  int writesRunning = 0;
  int mostWritesAtOnce = 0;
 signals:
  void released();
  // Lets go the held lookup of the batch that begins with this row.
  void releasedBatch(const QString& firstId);
};

QCoro::Task<JsonList> fakeReadPage(QPointer<FakeConversation> fake, int offset, int limit) {
  ++fake->reads;
  const JsonList rows = fake->stored;
  const int end = int(rows.size()) - offset;
  const int begin = std::max(0, end - limit);
  co_return end <= 0 ? JsonList{} : rows.mid(begin, end - begin);
}

QCoro::Task<ConversationFeed::Apply> fakeLookUp(QPointer<FakeConversation> fake, JsonList) {
  ++fake->lookups;
  if (fake->holdLookups) co_await qCoro(fake.data(), &FakeConversation::released);
  if (fake->failLookups) throw std::runtime_error("lookup refused");
  co_return ConversationFeed::Apply([] {});
}

QCoro::Task<ConversationFeed::Apply> heldBatchLookUp(QPointer<FakeConversation> fake, JsonList rows,
                                                     QStringList* applied) {
  ++fake->lookups;
  const QString first = tx::textOf(rows.first(), "id");
  while (co_await qCoro(fake.data(), &FakeConversation::releasedBatch) != first) {
  }
  co_return [applied, first] { *applied << first; };
}

QCoro::Task<Json> fakeWrite(QPointer<FakeConversation> fake, Json row) {
  ++fake->writesRunning;
  fake->mostWritesAtOnce = std::max(fake->mostWritesAtOnce, fake->writesRunning);
  co_await qCoro(fake.data(), &FakeConversation::released);
  --fake->writesRunning;
  fake->stored << row;
  co_return row;
}

ConversationFeed::Source fakeSource(FakeConversation* fake, int pageSize) {
  QPointer<FakeConversation> guard(fake);
  ConversationFeed::Source source;
  source.readPage = [guard](int offset, int limit) { return fakeReadPage(guard, offset, limit); };
  source.lookUp = [guard](JsonList rows) { return fakeLookUp(guard, std::move(rows)); };
  source.pageSize = pageSize;
  return source;
}
}  // namespace

class tst_conversation_feed : public QObject {
  Q_OBJECT
 private slots:
  // Older rows go in above as one block; rows that overlap what is shown are taken once, and a row
  // older than the top that is out of order still finds its place.
  void olderRows() {
    ConversationModel model;
    model.setMessages({chatRow("c", 30), chatRow("d", 40)});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QCOMPARE(model.addOlder({chatRow("a", 10), chatRow("b", 20), chatRow("c", 30)}), 2);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted[0][1].toInt(), 0);
    QCOMPARE(inserted[0][2].toInt(), 1);
    QCOMPARE(model.addOlder({chatRow("x", 5), chatRow("bb", 25)}), 2);
    QCOMPARE(shownIds(model), (QStringList{"x", "a", "b", "bb", "c", "d"}));
    QVERIFY(model.removeId("bb"));
    QVERIFY(!model.removeId("bb"));
    QCOMPARE(model.indexOfId("c"), 3);
  }

  // The newest page shows first; older pages come on request until none is left.
  void pages() {
    FakeConversation fake;
    for (int i = 0; i < 25; ++i) fake.stored << chatRow(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), i);
    ConversationFeed feed(fakeSource(&fake, 10));
    ConversationModel* model = feed.model();
    QSignalSpy older(&feed, &ConversationFeed::olderAdded);
    feed.fetchOlder();  // nothing shown yet: nothing to page
    QCOMPARE(fake.reads, 0);
    QCoro::waitFor(feed.reload());
    QCOMPARE(model->rowCount(), 10);
    QCOMPARE(shownIds(*model).first(), QString("m15"));
    QVERIFY(model->hasOlder());
    model->fetchOlder();
    QTRY_COMPARE(older.size(), 1);
    QCOMPARE(fake.reads, 2);
    QCOMPARE(model->rowCount(), 20);
    // A row written meanwhile (not shown yet) moves the window down by one: the row read twice
    // shows once.
    fake.stored << chatRow("m25", 25);
    model->fetchOlder();
    QTRY_COMPARE(older.size(), 2);
    QCOMPARE(older[1][0].toInt(), 5);
    QCOMPARE(model->rowCount(), 25);
    QCOMPARE(shownIds(*model).first(), QString("m00"));
    QVERIFY(!model->hasOlder());
    model->fetchOlder();
    QCOMPARE(fake.reads, 3);
  }

  // A reload supersedes the live batches still looking up their rows: the rows it read show once,
  // a row forgotten meanwhile never comes back, and a row taken after the reload began stays
  // although the reload's read was made before it was written.
  void reloadSupersedesLiveBatches() {
    FakeConversation fake;
    fake.stored = {chatRow("a", 1), chatRow("b", 2)};
    ConversationFeed feed(fakeSource(&fake, 50));
    QCoro::waitFor(feed.reload());
    fake.holdLookups = true;
    fake.stored << chatRow("c", 3) << chatRow("gone", 4);
    feed.take(chatRow("c", 3));
    feed.take(chatRow("gone", 4));
    QTRY_COMPARE(fake.lookups, 2);  // the batch is looking up
    QVERIFY(feed.isTakingLive());
    feed.forget("gone");
    fake.stored.removeLast();

    auto read = feed.read();  // the read is served now, before "late" is written
    const Json late = chatRow("late", 5);
    fake.stored << late;
    feed.take(late);
    QCOMPARE(feed.pendingLiveRows(), 1);
    fake.holdLookups = false;
    emit fake.released();  // the old batch, then the read's lookup, then the late row's
    QTRY_VERIFY(!feed.isTakingLive());
    QCOMPARE(shownIds(*feed.model()), (QStringList{"a", "b", "late"}));
    ConversationFeed::Page page = QCoro::waitFor(std::move(read));
    QVERIFY(feed.adopt(std::move(page)));
    QCOMPARE(shownIds(*feed.model()), (QStringList{"a", "b", "c", "late"}));

    // An answer of an older read is dropped once a newer one began.
    auto first = feed.read();
    auto second = feed.read();
    QVERIFY(!feed.adopt(QCoro::waitFor(std::move(first))));
    QVERIFY(feed.adopt(QCoro::waitFor(std::move(second))));
    QCOMPARE(shownIds(*feed.model()), (QStringList{"a", "b", "c", "late"}));
  }

  // Live batches are looked up side by side, no more at once than the feed allows, and their rows
  // go in in the order they were taken, whichever lookup answers first.
  void liveBatchesOverlapAndKeepOrder() {
    FakeConversation fake;
    QStringList applied;
    ConversationFeed::Source source = fakeSource(&fake, 50);
    QPointer<FakeConversation> guard(&fake);
    source.lookUp = [guard, &applied](JsonList rows) { return heldBatchLookUp(guard, std::move(rows), &applied); };
    source.batchLimit = 2;
    source.batchesInFlight = 2;
    ConversationFeed feed(std::move(source));
    QCoro::waitFor(feed.reload());
    QSignalSpy arrived(&feed, &ConversationFeed::arrived);
    // One moment for all: only the order they are added in keeps them in the order taken.
    for (const char* id : {"a", "b", "c", "d", "e"}) feed.take(chatRow(id, 7));
    QCOMPARE(fake.lookups, 2);  // [a b] and [c d] at once
    QCoreApplication::processEvents();
    QCOMPARE(fake.lookups, 2);  // [e] waits for room
    QCOMPARE(feed.pendingLiveRows(), 1);

    emit fake.releasedBatch("c");
    QCoreApplication::processEvents();
    QCOMPARE(feed.model()->rowCount(), 0);
    emit fake.releasedBatch("a");
    QTRY_COMPARE(shownIds(*feed.model()), (QStringList{"a", "b", "c", "d"}));
    QCOMPARE(applied, (QStringList{"a", "c"}));
    QCOMPARE(arrived.size(), 1);  // one insertion for both
    QTRY_COMPARE(fake.lookups, 3);
    QVERIFY(feed.isTakingLive());
    emit fake.releasedBatch("e");
    QTRY_COMPARE(shownIds(*feed.model()), (QStringList{"a", "b", "c", "d", "e"}));
    QVERIFY(!feed.isTakingLive());
  }

  // A lookup that fails leaves its rows without their names: they still show, and the feed goes on.
  void failedLookupsStillShowRows() {
    FakeConversation fake;
    fake.stored = {chatRow("a", 1)};
    fake.failLookups = true;
    ConversationFeed feed(fakeSource(&fake, 50));
    QCoro::waitFor(feed.reload());
    feed.take(chatRow("b", 2));
    QTRY_VERIFY(!feed.isTakingLive());
    feed.take(chatRow("c", 3));
    QTRY_COMPARE(shownIds(*feed.model()), (QStringList{"a", "b", "c"}));
    QCOMPARE(fake.lookups, 3);
  }

  // A batch whose rows were all taken away meanwhile adds nothing; what its lookups stored is still
  // told, for the names and looks of the rows already shown.
  void aBatchThatAddsNothingStillTellsItsLookups() {
    FakeConversation fake;
    fake.stored = {chatRow("a", 1)};
    ConversationFeed feed(fakeSource(&fake, 50));
    QCoro::waitFor(feed.reload());
    fake.holdLookups = true;
    QSignalSpy looked(&feed, &ConversationFeed::lookedUp);
    QSignalSpy arrived(&feed, &ConversationFeed::arrived);
    feed.take(chatRow("b", 2));
    QTRY_COMPARE(fake.lookups, 2);
    feed.forget(QStringLiteral("b"));
    emit fake.released();
    QTRY_COMPARE(looked.size(), 1);
    QCOMPARE(arrived.size(), 0);
    QCOMPARE(shownIds(*feed.model()), QStringList{"a"});
  }

  // Sends run one after the other, in the order asked, and each stored row shows once.
  void sendsOneAtATime() {
    FakeConversation fake;
    ConversationFeed feed(fakeSource(&fake, 50));
    QCoro::waitFor(feed.reload());
    QPointer<FakeConversation> guard(&fake);
    auto first = feed.send([guard] { return fakeWrite(guard, chatRow("s1", 1)); });
    auto second = feed.send([guard] { return fakeWrite(guard, chatRow("s2", 2)); });
    QVERIFY(feed.isSending());
    QCOMPARE(fake.writesRunning, 1);
    emit fake.released();
    // The second write starts only once the first has stored its row.
    QTRY_VERIFY(fake.stored.size() == 1 && fake.writesRunning == 1);
    QVERIFY(feed.isSending());
    emit fake.released();
    QVERIFY(QCoro::waitFor(std::move(first)).value_or(Json()) == chatRow("s1", 1));
    QVERIFY(QCoro::waitFor(std::move(second)).value_or(Json()) == chatRow("s2", 2));
    QCOMPARE(fake.mostWritesAtOnce, 1);
    QVERIFY(!feed.isSending());
    feed.take(chatRow("s1", 1));  // the live feed's echo
    QTRY_COMPARE(shownIds(*feed.model()), (QStringList{"s1", "s2"}));
  }
};

QTEST_MAIN(tst_conversation_feed)
#include "tst_conversation_feed.moc"
