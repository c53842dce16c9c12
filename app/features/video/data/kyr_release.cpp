/*
 * Checks the service's reply and turns it into a KyrRelease that can be played. read() narrows the
 * data step by step: well-formed labels, then those with a usable segment count, then the time
 * lines that agree with that count. A missing count table, no playable variant or no positive
 * duration fails the whole reply, while a bad time line costs only itself.
 */
#include "app/features/video/data/kyr_release.h"

#include "app/features/video/data/video_rows.h"
#include "platform/failures/failures.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

using tx::Json;

const QString KyrRelease::noCountsText =
    QStringLiteral("الخادم لا يعيد عدد المقاطع لكل جودة. حدّث وظائف KYR قبل تشغيل الفيديو.");
const QString KyrRelease::incompleteText = QStringLiteral("بيانات إصدار الفيديو غير مكتملة.");

namespace {

// A reply member of the wrong kind, reported the way a failed type cast reads.
class ReplyTypeError : public tx::Failure {
 public:
  using tx::Failure::Failure;
  QString typeName() const override { return QStringLiteral("_TypeError"); }
  TX_FAILURE_BOILERPLATE(ReplyTypeError)
};

// Integers are tested before numbers in general, because an integer is also a number: 6 gives
// "int" and 6.5 gives "double".
QString kindOf(const Json& v) {
  if (v.is_string()) return QStringLiteral("String");
  if (v.is_boolean()) return QStringLiteral("bool");
  if (v.is_number_integer()) return QStringLiteral("int");
  if (v.is_number()) return QStringLiteral("double");
  if (v.is_object()) return QStringLiteral("_Map<String, dynamic>");
  return QStringLiteral("Object");
}

}  // namespace

KyrRelease PlaybackSessionReply::release() const { return KyrRelease::read(json()); }

int KyrRelease::height(const QString& label) {
  if (!label.endsWith(QLatin1Char('p'))) return 0;
  return int(tx::parseInteger(label.chopped(1)).value_or(0));
}

// Null variants pass the type test but leave the label list empty, so they fail further down as
// incomplete data.
KyrRelease KyrRelease::read(const Json& reply) {
  KyrRelease out;
  const VideoReleaseReply release(reply);
  const Json& variants = release.variantsValue();
  if (!variants.is_null() && !variants.is_array())
    throw ReplyTypeError(
        QStringLiteral("type '%1' is not a subtype of type 'List<dynamic>?' in type cast").arg(kindOf(variants)));
  static const QRegularExpression pattern(QStringLiteral("^\\d{2,4}p$"));
  QStringList labels;
  if (variants.is_array()) {
    for (const Json& item : variants) {
      const QString label = tx::nestedTextOf(item);
      // The pattern alone would let "1440p" through, so the height is limited separately. Repeated
      // labels are dropped, keeping the first.
      if (!pattern.match(label).hasMatch() || height(label) > 1080 || labels.contains(label)) continue;
      labels << label;
    }
  }
  // Labels of equal height, such as "0720p" and "720p", keep the order of the reply. The later
  // lists are built from this one and inherit its order.
  std::stable_sort(labels.begin(), labels.end(),
                   [](const QString& a, const QString& b) { return height(a) < height(b); });

  const Json& counts = release.segmentCountsValue();
  if (!counts.is_object()) throw tx::StateError(noCountsText);
  QStringList counted;
  for (const QString& label : labels) {
    const std::string key = tx::toStd(label);
    // A label without a count, or with an unreadable one, gets 0 and is left out below.
    const qint64 n = counts.contains(key) ? tx::parseInteger(tx::textOf(counts[key])).value_or(0) : 0;
    // The range is checked before narrowing to int, so a huge count is refused instead of
    // wrapping.
    if (n > 0 && n <= std::numeric_limits<int>::max()) {
      out.segmentCounts.insert(label, int(n));
      counted << label;
    }
  }
  const double total = tx::parseDecimal(release.durationSeconds()).value_or(0.0);
  // Written as a negated comparison so that a NaN duration is refused too.
  if (labels.isEmpty() || counted.isEmpty() || !(total > 0)) throw tx::StateError(incompleteText);

  const Json& timeline = release.segmentTimelineValue();
  if (timeline.is_object()) {
    for (const QString& label : counted) {
      const std::string key = tx::toStd(label);
      if (!timeline.contains(key) || !timeline[key].is_array()) continue;
      QList<KyrTimelineEntry> entries;
      bool valid = true;
      // The index each entry must carry. Entries have to run 0, 1, 2 in order; a gap, a repeat or
      // a swap rejects this variant's time line.
      int position = 0;
      for (const Json& entry : timeline[key]) {
        if (!entry.is_object()) {
          valid = false;
          break;
        }
        const SegmentTimelineEntry segment(entry);
        const auto index = tx::parseDecimal(segment.index());
        const auto start = tx::parseDecimal(segment.startSeconds());
        const auto duration = tx::parseDecimal(segment.durationSeconds());
        if (!index || !start || !duration || *index != double(position) || !std::isfinite(*start) || *start < 0 ||
            !std::isfinite(*duration) || !(*duration > 0)) {
          valid = false;
          break;
        }
        entries.append({*start, *duration});
        ++position;
      }
      // A time line of 9 entries for 10 segments is dropped, yet the variant stays playable
      // without one.
      if (valid && entries.size() == out.segmentCounts.value(label)) out.timelines.insert(label, entries);
    }
  }
  out.variants = counted;
  out.totalDuration = total;
  return out;
}
