/*
 * Checks the player's state without any widgets: reading the session reply, mapping times to
 * segments, choosing quality, wording errors, and the whole run of playback. The first cases are
 * pure functions fed from tables. The later ones take a state from a Rig, whose fake players log
 * their calls and whose backend lists the fetched segments, so order and number of requests can be
 * compared. Asynchronous work is either awaited or polled with waitUntil. Several cases hold a
 * fetch or a player's initialisation open on purpose and then seek or close, to show that
 * abandoned work neither changes the state nor leaves a server or player behind.
 */
#include "app/features/video/data/kyr_segment_server.h"
#include "app/features/video/presentation/kyr_video_player_state.h"
#include "tests/app/features/video/fake_video_player.h"
#include "tests/app/features/video/kyr_rig.h"

#include <QLoggingCategory>
#include <QTest>
#include <QUrlQuery>

using kyrtest::FakeVideoPlayer;
using kyrtest::Rig;
using tx::Json;
using State = KyrVideoPlayerState;
// Lets an exception pointer be a column of test data. It specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

const QString kIncomplete = QStringLiteral("بيانات إصدار الفيديو غير مكتملة.");

bool waitUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); }

// The client's own log lines (the local backend stands in for the server and logs as a server may).
QStringList capturedLines;
// A message handler is a plain function pointer and cannot capture anything, so the lines go to a
// list at file scope, which the test clears before use.
void captureLine(QtMsgType, const QMessageLogContext& context, const QString& line) {
  const QLatin1String category(context.category ? context.category : "");
  if (category.startsWith(QLatin1String("talvorix.")) && category != QLatin1String("talvorix.localbackend"))
    capturedLines << line;
}

}  // namespace

class TstKyrVideoPlayerState : public QObject {
  Q_OBJECT
 private slots:
  // ---- session reply ---------------------------------------------------------------------
  void release_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("outcome");  // variants and the default, or the failure
    // 2160p has a usable count and is still dropped, as is hd. The repeated 720p is kept once, the
    // rest is sorted upwards, and 720p is the default even though 1080p is on offer.
    QTest::addRow("filtering and order") << R"({"variants": ["1080p", "720p", "480p", "2160p", "hd", "720p"],
              "segmentCounts": {"1080p": 2, "720p": 2, "480p": 2, "2160p": 2}, "durationSeconds": 12})"
                                         << "480p,720p,1080p default 720p";
    // The length arrives as text here and is accepted. Without 720p the highest variant, 480p,
    // becomes the default.
    QTest::addRow("highest without 720p") << R"({"variants": ["480p", "360p"], "segmentCounts": {"360p": 1, "480p": 1},
                                             "durationSeconds": "6"})"
                                          << "360p,480p default 480p";
    // "12" and 12 count as whole numbers. 12.0 is refused for being written as a real, just as
    // 12.5 is, and 0 is no usable count, so 240p and 360p remain.
    QTest::addRow("counts as text, whole number and real") << R"({"variants": ["240p", "360p", "480p", "720p", "1080p"],
              "segmentCounts": {"240p": "12", "360p": 12, "480p": 12.0, "720p": 12.5, "1080p": 0}, "durationSeconds": 72})"
                                                           << "240p,360p default 360p";
    QTest::addRow("no usable count")
        << R"({"variants": ["720p"], "segmentCounts": {"720p": "x"}, "durationSeconds": 6})"
        << "StateError|" + kIncomplete;
    QTest::addRow("absent count") << R"({"variants": ["720p"], "segmentCounts": {}, "durationSeconds": 6})"
                                  << "StateError|" + kIncomplete;
    QTest::addRow("no variants") << R"({"segmentCounts": {"720p": 1}, "durationSeconds": 6})"
                                 << "StateError|" + kIncomplete;
    QTest::addRow("no duration") << R"({"variants": ["720p"], "segmentCounts": {"720p": 1}})"
                                 << "StateError|" + kIncomplete;
    QTest::addRow("zero duration") << R"({"variants": ["720p"], "segmentCounts": {"720p": 1}, "durationSeconds": 0})"
                                   << "StateError|" + kIncomplete;
    // Counts of the wrong shape get a text of their own, distinct from the one for incomplete
    // data, which the rows above expect.
    QTest::addRow("counts not an object")
        << R"({"variants": ["720p"], "segmentCounts": [1], "durationSeconds": 6})"
        << QStringLiteral("StateError|الخادم لا يعيد عدد المقاطع لكل جودة. حدّث وظائف KYR قبل تشغيل الفيديو.");
    QTest::addRow("variants not a list")
        << R"({"variants": "720p", "segmentCounts": {"720p": 1}, "durationSeconds": 6})"
        << "_TypeError|type 'String' is not a subtype of type 'List<dynamic>?' in type cast";
  }
  // Success and failure are folded into one string, so a row that should fail and does not shows
  // up as a plain difference in text.
  void release() {
    QFETCH(QString, reply);
    QFETCH(QString, outcome);
    QString got;
    try {
      const auto r = KyrRelease::read(tx::parseJson(reply.toUtf8()));
      got = r.variants.join(',') + " default " + State::defaultVariant(r.variants);
    } catch (const tx::Failure& e) {
      got = e.typeName() + QLatin1Char('|') + e.message();
    }
    QCOMPARE(got, outcome);
  }

  void timelines_data() {
    QTest::addColumn<QString>("entries");
    QTest::addColumn<bool>("kept");
    // Entries 0 and 2 stay the same while the rows vary the one between them. The valid row covers
    // 0 to 4, 4 to 12 and 12 to 18 s, with some numbers given as text.
    const QString e1 = R"({"index": 0, "startSeconds": 0, "durationSeconds": 4})";
    const QString e3 = R"({"index": 2, "startSeconds": 12, "durationSeconds": 6})";
    QTest::addRow("valid") << "[" + e1 + R"(, {"index": "1", "startSeconds": "4", "durationSeconds": 8}, )" + e3 + "]"
                           << true;
    QTest::addRow("second index 2") << "[" + e1 + R"(, {"index": 2, "startSeconds": 4, "durationSeconds": 8}, )" + e3 +
                                           "]"
                                    << false;
    QTest::addRow("negative start") << "[" + e1 + R"(, {"index": 1, "startSeconds": -1, "durationSeconds": 8}, )" + e3 +
                                           "]"
                                    << false;
    QTest::addRow("zero duration") << "[" + e1 + R"(, {"index": 1, "startSeconds": 4, "durationSeconds": 0}, )" + e3 +
                                          "]"
                                   << false;
    QTest::addRow("not an object") << "[" + e1 + ", 5, " + e3 + "]" << false;
    // One entry for three segments: a timeline has to cover the whole count to be kept.
    QTest::addRow("too short") << "[" + e1 + "]" << false;
    QTest::addRow("not a list") << QStringLiteral("{}") << false;
  }
  void timelines() {
    QFETCH(QString, entries);
    QFETCH(bool, kept);
    // A bad timeline does not make the reply fail: read() returns the release without it, and
    // playback can still go by slots.
    const auto r = KyrRelease::read(
        tx::parseJson(QStringLiteral(R"({"variants": ["720p"], "segmentCounts": {"720p": 3}, "durationSeconds": 18,
                           "segmentTimeline": {"720p": %1}})")
                          .arg(entries)
                          .toUtf8()));
    QCOMPARE(r.timelines.contains("720p"), kept);
    // Without a timeline, times map by six-second slots.
    QCOMPARE(State::indexForTime(r, "720p", 5), kept ? 1 : 0);
  }

  void indexForTime_data() {
    QTest::addColumn<QString>("timeline");  // empty: none
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("index");
    // Each pair is a start and a duration. The second list leaves a hole from 4 to 5 s.
    const QString exact = "[[0,4],[4,8],[12,6]]", gap = "[[0,4],[5,7],[12,6]]";
    QTest::addRow("inside second") << exact << 3 << 5.0 << 1;
    QTest::addRow("at a start") << exact << 3 << 12.0 << 2;
    QTest::addRow("at the end") << exact << 3 << 18.0 << 2;
    QTest::addRow("past the end") << exact << 3 << 30.0 << 2;
    // 4.5 s belongs to no entry and goes to the last segment that started before it, index 0.
    QTest::addRow("in a gap") << gap << 3 << 4.5 << 0;
    QTest::addRow("slots 5.9") << QString() << 10 << 5.9 << 0;
    QTest::addRow("slots 6") << QString() << 10 << 6.0 << 1;
    // 500 / 6 is slot 83, which is held to the last of the ten segments, index 9. Negative times
    // are held to 0 in the same way.
    QTest::addRow("slots 500") << QString() << 10 << 500.0 << 9;
    QTest::addRow("slots -3") << QString() << 10 << -3.0 << 0;
    // With no segments at all the answer is 0 and not an invalid index, so callers must check the
    // count themselves.
    QTest::addRow("no segments") << QString() << 0 << 10.0 << 0;
  }
  void indexForTime() {
    QFETCH(QString, timeline);
    QFETCH(int, count);
    QFETCH(double, t);
    QFETCH(int, index);
    // The release is filled by hand, without read(), so a row can give a timeline with a hole or
    // no count at all.
    State::Release r;
    if (count > 0) r.segmentCounts.insert("720p", count);
    if (!timeline.isEmpty()) {
      QList<State::TimelineEntry> entries;
      for (const Json& e : tx::parseJson(timeline.toUtf8())) entries.append({e[0].get<double>(), e[1].get<double>()});
      r.timelines.insert("720p", entries);
    }
    QCOMPARE(State::indexForTime(r, "720p", t), index);
  }

  void qualityStep_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected");
    // What matters is the media's length against the time its download took: 6 s in 10 s is 0.6
    // and steps down, 6 s in 1 s steps up, and 6 s in 3 s, a factor of 2, stays.
    QTest::addRow("slow steps down") << 3000000ll << 6.0 << 10.0 << 1 << 0;
    QTest::addRow("fast steps up") << 3000000ll << 6.0 << 1.0 << 1 << 2;
    QTest::addRow("in between stays") << 3000000ll << 6.0 << 3.0 << 1 << 1;
    QTest::addRow("lowest stays") << 3000000ll << 6.0 << 10.0 << 0 << 0;
    QTest::addRow("highest stays") << 3000000ll << 6.0 << 1.0 << 2 << 2;
    // Raising 0.01 s to 0.05 s gives 0.1 / 0.05 = 2, the factor that stays. Taken as measured it
    // would be 10 and look like a very fast line.
    QTest::addRow("tiny time counts as 0.05 s") << 1000ll << 0.1 << 0.01 << 1 << 1;
    QTest::addRow("huge time counts as 120 s") << 1000ll << 200.0 << 200.0 << 1 << 1;
  }
  void qualityStep() {
    QFETCH(qint64, bytes);
    QFETCH(double, duration);
    QFETCH(double, elapsed);
    QFETCH(int, index);
    QFETCH(int, expected);
    // The 3 is the number of variants, so 0 is the lowest index, 2 the highest, and a step must
    // not leave that range.
    QCOMPARE(State::qualityStep(bytes, duration, elapsed, index, 3), expected);
  }

  void safeError_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("text");
    // The errors are stored as exception pointers so that unrelated types fit one column. The
    // first three carry texts meant for the user and come through unchanged; the others are
    // replaced.
    QTest::addRow("operation") << std::make_exception_ptr(tx::OperationFailure("تعذر")) << "تعذر";
    QTest::addRow("state") << std::make_exception_ptr(tx::StateError("حالة")) << "حالة";
    QTest::addRow("playback") << std::make_exception_ptr(KyrPlaybackException("مرفوض")) << "مرفوض";
    // No English text of the transport or media layers reaches the user.
    QTest::addRow("timeout") << std::make_exception_ptr(tx::TimeoutException("Connection timed out"))
                             << "الاتصال بالإنترنت غير متوفر أو انقطع. تحقق من اتصالك ثم حاول مجدداً.";
    // A refusal says it is refused; the function's English words stay hidden.
    QTest::addRow("function") << std::make_exception_ptr(tx::FunctionException(401, Json("no"), "Unauthorized"))
                              << "رُفض الطلب: لا تملك صلاحية تنفيذ هذه العملية.";
    // The player cannot open the media on this machine: said so, in the client's words.
    QTest::addRow("media") << std::make_exception_ptr(
                                  tx::PlatformException("Video could not be opened: Failed to load source"))
                           << "تعذر تشغيل الفيديو على هذا الجهاز.";
  }
  void safeError() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, text);
    QCOMPARE(State::safeError(error), text);
  }

  // ---- playback --------------------------------------------------------------------------
  void opensPausedAtTheStartWithTheNextSegmentPrepared() {
    Rig rig;
    auto s = rig.ready();
    QCOMPARE(s->sessionId(), QStringLiteral("sess-1"));
    QCOMPARE(s->variants(), QStringList({"720p"}));
    QCOMPARE(s->segmentIndex(), 0);
    QCOMPARE(s->position(), 0.0);
    QCOMPARE(s->totalDuration(), 30.0);
    QVERIFY(!s->errorText());
    QVERIFY(s->currentPlayer()->isInitialized());
    QVERIFY(!s->currentPlayer()->isPlaying());
    // Only the first two fetches are compared: the segment on screen, then its successor.
    QCOMPARE(rig.fetched.mid(0, 2), QStringList({"720p/0", "720p/1"}));
    // Player 0 is initialised and set to its start. Player 1 is just initialised and waits for its
    // turn.
    QCOMPARE(rig.factory->log.mid(0, 3), QStringList({"p0 init", "p0 seek 0", "p1 init"}));
    QCOMPARE(kyrSegmentServerCount(), 2);  // on screen and prepared
    const auto created = rig.backend.requestsTo("/functions/v1/kyr-create-playback-session");
    QCOMPARE(tx::textOf(created[0].json(), "materialId"), QStringLiteral("mat-1"));
    // Destroying the state has to close both loopback servers and end the session, which is why
    // the wait asks for both.
    s.reset();
    QVERIFY(waitUntil([&] { return rig.revokes == 1 && kyrSegmentServerCount() == 0; }));
    QCOMPARE(rig.revokedId, QStringLiteral("sess-1"));
  }

  void segmentEndsHandOverToThePreparedSegment() {
    Rig rig;
    auto s = rig.ready();
    testing::await(s->playOrPause(s->currentPlayer()));
    QVERIFY(s->currentPlayer()->isPlaying());
    auto* p0 = rig.fake(*s);
    // The fake player counts milliseconds within its segment. Segment 0 starts at 0, so 3000
    // becomes 3.0 s.
    p0->moveTo(3000);
    QCOMPARE(s->position(), 3.0);
    p0->moveTo(3100);  // within 0.2 s: not redrawn
    QCOMPARE(s->position(), 3.0);
    p0->finish();
    QVERIFY(waitUntil([&] { return s->segmentIndex() == 1 && s->preparedIndex() == 2; }));
    QVERIFY(rig.factory->log.contains("p0 dispose"));
    // The player on screen is the one prepared earlier, number 1, and not a new one, which is what
    // makes the change quick.
    QCOMPARE(rig.fake(*s)->id(), 1);
    QVERIFY(s->currentPlayer()->isPlaying());
    QCOMPARE(s->position(), 6.0);
    QCOMPARE(s->segmentStart(), 6.0);
    // The whole list is compared, so fetching segment 1 again at the handover would fail here.
    QCOMPARE(rig.fetched, QStringList({"720p/0", "720p/1", "720p/2"}));
    QCOMPARE(kyrSegmentServerCount(), 2);
  }

  void lastSegmentRestsAtTheEndAndPlayRestarts() {
    Rig rig;
    // Two segments, while the length stays at 30 s. This separates the end of the last segment
    // from the length announced by the session.
    rig.session["segmentCounts"] = Json::parse(R"({"720p": 2})");
    auto s = rig.ready();
    rig.fake(*s)->finish();
    QVERIFY(waitUntil([&] { return s->segmentIndex() == 1 && !s->advancing(); }));
    QCOMPARE(s->preparedIndex(), -1);  // the last segment needs no successor
    rig.fake(*s)->finish();
    QVERIFY(waitUntil([&] { return !s->advancing(); }));
    // The position rests on the announced length, 30, and not on 12, where two six-second slots
    // would end.
    QCOMPARE(s->position(), 30.0);
    QCOMPARE(rig.fetched.size(), 2);
    // Play after the end starts again from the beginning, playing.
    testing::await(s->playOrPause(s->currentPlayer()));
    // Segment 0 was given up long ago, so the restart is a real load and has to be waited for.
    QVERIFY(waitUntil([&] { return s->segmentIndex() == 0 && !s->loading(); }));
    QVERIFY(s->currentPlayer()->isPlaying());
    QCOMPARE(s->position(), 0.0);
  }

  void failedPreparationFallsBackToALoadThatPlays() {
    Rig rig;
    auto plain = rig.segment;
    // Only segment 1 is refused, so the start succeeds and the preparation behind it fails.
    rig.segment = [plain](const QString& v, int i) {
      return i == 1 ? lb::Reply::json(500, Json{{"error", "x"}}) : plain(v, i);
    };
    auto s = rig.open();
    // The usual ready() would wait for a prepared segment that cannot come, so this waits until
    // the attempt has ended.
    QVERIFY(waitUntil([&] { return !s->loading() && !s->preparing(); }));
    QCOMPARE(s->preparedIndex(), -1);
    // A failed preparation stays silent, since the picture on screen is still good and a later
    // load may succeed.
    QVERIFY(!s->errorText());
    rig.segment = plain;
    rig.fake(*s)->finish();
    QVERIFY(waitUntil([&] { return s->segmentIndex() == 1 && !s->loading(); }));
    QVERIFY(s->currentPlayer()->isPlaying());
    QCOMPARE(s->position(), 6.0);
  }

  void seeking() {
    Rig rig;
    auto s = rig.ready();
    // Fetches are compared against this count, as ready() has already caused some.
    const int fetches = rig.fetched.size();
    testing::await(s->seek(4.5));  // inside the segment on screen
    QCOMPARE(rig.fetched.size(), fetches);
    QCOMPARE(rig.factory->log.last(), QStringLiteral("p0 seek 4500"));
    QCOMPARE(s->position(), 4.5);
    QCOMPARE(s->preparedIndex(), 1);

    testing::await(s->seek(20.25));  // past its end: segment 3, the prepared one dropped
    QVERIFY(rig.factory->log.contains("p1 dispose"));
    QCOMPARE(s->segmentIndex(), 3);
    QCOMPARE(s->position(), 20.25);
    QCOMPARE(rig.fetched.mid(fetches, 1), QStringList({"720p/3"}));
    // Segment 3 starts at 18 s, so 20.25 s is 2250 ms into it. The log is filtered because the
    // next preparation may already have added lines after the seek.
    QCOMPARE(rig.factory->log.filter("seek").last(), QStringLiteral("p2 seek 2250"));
    // The player was paused before the seek, and loading another segment must not start it.
    QVERIFY(!s->currentPlayer()->isPlaying());
    QVERIFY(waitUntil([&] { return s->preparedIndex() == 4; }));
    testing::await(s->seek(-5));  // clamped to the start
    QCOMPARE(s->segmentIndex(), 0);
    QCOMPARE(s->position(), 0.0);
  }

  void secondSeekOvertakesTheFirst() {
    Rig rig;
    auto s = rig.ready();
    auto plain = rig.segment;
    rig.segment = [plain](const QString& v, int i) { return i == 2 ? lb::Reply::hangForever() : plain(v, i); };
    // Neither seek is awaited yet. 13 s needs segment 2, which never arrives, and 25 s needs
    // segment 4.
    auto first = s->seek(13);
    auto second = s->seek(25);
    testing::await(std::move(second));
    // This can finish only because the second seek released the first; otherwise it would wait for
    // the hanging fetch.
    testing::await(std::move(first));
    QCOMPARE(s->segmentIndex(), 4);
    QVERIFY(!s->errorText());
    QVERIFY(!s->loading());
    // The first load's fetch was abandoned (its segment would never have come).
    QVERIFY(!rig.fetched.contains("720p/3"));
    // Segment 4 is the last and has no successor to prepare, so one server is left, and the
    // abandoned load keeps none.
    QVERIFY(waitUntil([&] { return kyrSegmentServerCount() == 1; }));
  }

  void variantChoices() {
    Rig rig;
    rig.session = Json::parse(R"({"sessionId": "sess-1", "variants": ["480p", "720p", "1080p"],
        "segmentCounts": {"480p": 5, "720p": 5, "1080p": 5}, "durationSeconds": 30})");
    auto s = rig.ready();
    testing::await(s->seek(8));
    QCOMPARE(s->segmentIndex(), 1);
    rig.fetched.clear();
    testing::await(s->changeVariant("480p"));
    QVERIFY(!s->automaticQuality());
    QCOMPARE(s->currentVariant(), QStringLiteral("480p"));
    // The new variant is loaded at the same segment, 1, and the position of 8 s is kept. value(0)
    // yields an empty string if nothing was fetched, so the check fails instead of crashing.
    QCOMPARE(rig.fetched.value(0), QStringLiteral("480p/1"));
    QCOMPARE(s->position(), 8.0);
    rig.fetched.clear();
    testing::await(s->changeVariant("480p"));   // already chosen: nothing
    testing::await(s->changeVariant("2160p"));  // not offered: nothing
    testing::await(s->changeVariant(""));
    QVERIFY(rig.fetched.isEmpty());
    testing::await(s->changeVariant("auto"));
    QVERIFY(s->automaticQuality());
    // Returning to automatic starts over from the default variant, 720p, and reloads the current
    // segment in it.
    QCOMPARE(rig.fetched.value(0), QStringLiteral("720p/1"));
  }

  void choosingTheCurrentVariantUnderAutomaticQualityReloads() {
    Rig rig;
    auto s = rig.ready();
    rig.fetched.clear();
    // The variant stays the same but the choice is now the user's, so it is not treated as already
    // chosen: it reloads and automatic quality goes off.
    testing::await(s->changeVariant("720p"));
    QVERIFY(!s->automaticQuality());
    QCOMPARE(rig.fetched.value(0), QStringLiteral("720p/0"));
  }

  void automaticQualityFollowsTheMeasuredSpeed_data() {
    QTest::addColumn<QByteArray>("duration");
    QTest::addColumn<QString>("variant");
    // The reply's header claims a length so extreme that the real download time does not matter.
    // With time counted between 0.05 and 120 s, 100000 s is over 800 times faster than needed, and
    // 0.0001 s at most 0.002 times.
    QTest::addRow("far faster than the media") << QByteArray("100000") << "1080p";
    QTest::addRow("far slower than the media") << QByteArray("0.0001") << "480p";
  }
  void automaticQualityFollowsTheMeasuredSpeed() {
    QFETCH(QByteArray, duration);
    QFETCH(QString, variant);
    Rig rig;
    rig.session = Json::parse(R"({"sessionId": "sess-1", "variants": ["480p", "720p", "1080p"],
        "segmentCounts": {"480p": 5, "720p": 5, "1080p": 5}, "durationSeconds": 30})");
    rig.segment = [duration](const QString&, int index) {
      lb::Reply r = lb::Reply::text(200, "bytes", "video/mp4");
      r.headers = {{"x-kyr-start", QByteArray::number(index * 6)}, {"x-kyr-duration", duration}};
      return r;
    };
    auto s = rig.ready();
    // The segment on screen stays in the variant it was fetched in; the next fetch moves one step.
    QCOMPARE(s->currentVariant(), variant);
    // Segment 0 is fetched in the default 720p. Its measured speed then moves the choice one step,
    // which the prepared segment 1 is the first to use.
    QCOMPARE(rig.fetched.mid(0, 2), QStringList({"720p/0", variant + "/1"}));
  }

  void failuresShowTheirTextAndRetryReloads() {
    Rig rig;
    auto plain = rig.segment;
    rig.segment = [](const QString&, int) { return lb::Reply::json(403, Json{{"error", "الجهاز غير مسموح"}}); };
    auto s = rig.open();
    QVERIFY(waitUntil([&] { return !s->loading(); }));
    // The server's own words for a refusal reach the user unchanged, unlike the media failure
    // further down, which gets a fixed text.
    QCOMPARE(s->errorText().value_or(QString()), QStringLiteral("الجهاز غير مسموح"));
    QVERIFY(!s->currentPlayer());
    rig.segment = plain;
    testing::await(s->retry());
    QVERIFY(!s->errorText());
    QCOMPARE(s->segmentIndex(), 0);

    // A failed initialisation throws the new player away and keeps the one on screen.
    rig.factory->configure = [](FakeVideoPlayer& p) { p.failInitialize = true; };
    auto* before = rig.fake(*s);
    testing::await(s->seek(25));
    QCOMPARE(s->errorText().value_or(QString()), State::unplayableText);
    // Comparing pointers shows that the very same player stays on screen; a replacement at the
    // same position would not pass.
    QCOMPARE(rig.fake(*s), before);
    QVERIFY(!before->disposed());
    // The factory holds weak pointers, so the rejected player may already be gone. Gone or
    // disposed both mean that it was thrown away.
    QVERIFY(rig.factory->made.back().expired() || rig.factory->made.back().lock()->disposed());
  }

  void startFailures_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("text");
    QTest::addRow("no session id") << R"({"variants": ["720p"]})"
                                   << "لم يصدر الخادم تصريح تشغيل صالحًا.";
    QTest::addRow("empty session id") << R"({"sessionId": "", "variants": ["720p"]})"
                                      << "لم يصدر الخادم تصريح تشغيل صالحًا.";
    // The numeric id 7 gets past the id check, so the complaint is about the counts. This row
    // leaves a session behind that has to be revoked.
    QTest::addRow("incomplete")
        << R"({"sessionId": 7, "variants": ["720p"], "segmentCounts": {}, "durationSeconds": 6})" << kIncomplete;
    QTest::addRow("list reply") << "[1]"
                                << "تعذر إصدار تصريح تشغيل الفيديو.";
  }
  void startFailures() {
    QFETCH(QString, reply);
    QFETCH(QString, text);
    Rig rig;
    rig.session = tx::parseJson(reply.toUtf8());
    auto s = rig.open();
    QVERIFY(waitUntil([&] { return !s->loading(); }));
    QCOMPARE(s->errorText().value_or(QString()), text);
    testing::await(s->retry());  // without a session nothing is loaded
    QVERIFY(rig.fetched.isEmpty());
    // Read before reset(), since the state is gone afterwards. It decides whether a revoke is
    // expected.
    const bool hadSession = !s->sessionId().isEmpty();
    s.reset();
    // A session that was kept is still ended on close.
    QVERIFY(waitUntil([&] { return rig.revokes == (hadSession ? 1 : 0); }));
  }

  void logLinesCarryNoSecrets() {
    Rig rig;
    auto plain = rig.segment;
    rig.segment = [plain](const QString& v, int i) {
      return i == 1 ? lb::Reply::json(403, Json{{"error", "x"}}) : plain(v, i);
    };
    // This answers in place of a working revoke, so that the path which logs its failure runs as
    // well.
    rig.backend.registerFunction("kyr-revoke-playback-session", [](const lb::Request&, const lb::Caller&) {
      return lb::Reply::json(500, Json::object());
    });
    QStringList secrets;  // the loopback tokens, then the access token and the fingerprint
    // Each fake player passes through here, and the token is taken from the address it was given
    // to play.
    rig.factory->configure = [&secrets](FakeVideoPlayer& p) { secrets << QUrlQuery(p.source()).queryItemValue("t"); };
    capturedLines.clear();
    // Debug lines are switched on too, so that the quieter messages are searched along with the
    // rest.
    QLoggingCategory::setFilterRules(QStringLiteral("talvorix.*.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(captureLine);
    auto s = rig.open();
    // Results are kept in variables until the old handler is back. A QVERIFY that failed here
    // would return at once and leave this handler installed for the tests that follow.
    const bool loaded = waitUntil([&] { return !s->loading() && !s->preparing(); });
    rig.segment = plain;
    rig.fake(*s)->finish();  // the failed preparation makes the advance load segment 1 itself
    const bool advanced = waitUntil([&] { return s->segmentIndex() == 1 && !s->loading(); });
    s.reset();
    const bool closed = waitUntil([&] {
      return kyrSegmentServerCount() == 0 &&
             !rig.backend.requestsTo("/functions/v1/kyr-revoke-playback-session").isEmpty();
    });
    QTest::qWait(50);  // the failed revoke's line
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(loaded && advanced && closed);

    secrets << rig.client->auth().currentSession()->accessToken << testing::await(KyrDeviceIdentity::fingerprintHash());
    // Empty entries must go, because an empty string is contained in any line and would make every
    // line fail.
    secrets.removeAll(QString());
    // At least two loopback tokens, one for each segment played, plus the access token and the
    // fingerprint.
    QVERIFY(secrets.size() >= 4);
    // Without this check the search below would also pass when nothing had been logged.
    QVERIFY(capturedLines.filter("failed").size() >= 2);  // the preparation and the revoke were logged
    for (const QString& line : std::as_const(capturedLines))
      for (const QString& secret : std::as_const(secrets)) QVERIFY2(!line.contains(secret), qPrintable(line));
  }

  void closingWhileTheSessionIsOpeningRevokesItOnArrival() {
    Rig rig;
    auto s = rig.open();
    // The state is destroyed while the session request is still under way, so the id that could
    // end it is known only when the reply comes in.
    s.reset();
    QVERIFY(waitUntil([&] { return rig.revokes == 1; }));
    QCOMPARE(rig.revokedId, QStringLiteral("sess-1"));
    QVERIFY(rig.fetched.isEmpty());
    QCOMPARE(rig.factory->made.size(), size_t(0));
  }

  void closingDuringALoadAbandonsIt() {
    Rig rig;
    auto s = rig.ready();
    rig.segment = [](const QString&, int) { return lb::Reply::hangForever(); };
    auto load = s->seek(25);
    QVERIFY(s->loading());
    // close() ends playback but keeps the object, so the state can still be questioned below.
    s->close();
    // The fetch itself hangs for good, so the load can end only if closing abandons it.
    testing::await(std::move(load));
    QVERIFY(waitUntil([&] { return rig.revokes == 1 && kyrSegmentServerCount() == 0; }));
    for (const auto& p : rig.factory->made)
      if (auto locked = p.lock()) QVERIFY(locked->disposed());
    // The seek to segment 4 was cut short and must leave the index where it was.
    QCOMPARE(s->segmentIndex(), 0);
  }

  void closingWhileAPlayerInitialisesThrowsItAway() {
    Rig rig;
    tx::Completer<void> gate;
    rig.factory->configure = [&gate](FakeVideoPlayer& p) { p.initializeGate = &gate; };
    auto s = rig.open();
    // The player exists now, and its initialisation stands at the gate. Closing at this moment
    // hits the load in mid-step.
    QVERIFY(waitUntil([&] { return rig.factory->made.size() == 1; }));
    s.reset();
    // Opened after the state is gone, so the load resumes without its owner and has to dispose of
    // the player and its server.
    gate.complete();
    QVERIFY(waitUntil([&] { return kyrSegmentServerCount() == 0 && rig.revokes == 1; }));
    QVERIFY(rig.factory->player(0) == nullptr || rig.factory->player(0)->disposed());
  }

  // A seek inside the segment on screen, made while a far load is still under way, is the last
  // choice: the far segment, once ready, is thrown away instead of replacing what the user chose.
  void seekInTheShownSegmentOvertakesAFarLoad() {
    Rig rig;
    auto s = rig.ready();
    const size_t before = rig.factory->made.size();
    tx::Completer<void> gate;
    // Set after ready(), so that the first two players initialise freely and just the far one is
    // held back.
    rig.factory->configure = [&gate](FakeVideoPlayer& p) { p.initializeGate = &gate; };
    // Not awaited, because this seek cannot finish before the gate opens further down.
    tx::detach(s->seek(25), "far seek");
    QVERIFY(waitUntil([&] { return rig.factory->made.size() > before; }));  // the far player initialises
    QVERIFY(s->loading());
    // 3 s lies inside segment 0, whose player is ready, so this seek completes while the far one
    // is still held.
    testing::await(s->seek(3));
    QVERIFY(!s->loading());
    QCOMPARE(s->position(), 3.0);
    QCOMPARE(s->segmentIndex(), 0);
    // The far player becomes ready only now. The position, index and loading flag are checked
    // again afterwards, since a late result would show up in them.
    gate.complete();
    QVERIFY(waitUntil([&] {
      auto far = rig.factory->made.back().lock();
      return !far || far->disposed();
    }));
    QCOMPARE(s->segmentIndex(), 0);
    QCOMPARE(s->position(), 3.0);
    QVERIFY(!s->loading());
    QVERIFY(!s->errorText());
  }
};

QTEST_MAIN(TstKyrVideoPlayerState)
#include "tst_kyr_video_player_state.moc"
