#pragma once

#include "platform/json/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// One segment's place on a variant's time line, in seconds.
struct KyrTimelineEntry {
  double start = 0;
  double duration = 0;
};

// What the video service says of a video's release once checked: the playable variants (ascending
// by height), the segments of each, their time lines where the service gave complete ones, and
// the whole duration.
struct KyrRelease {
  QStringList variants;
  QHash<QString, int> segmentCounts;
  QHash<QString, QList<KyrTimelineEntry>> timelines;
  double totalDuration = 0;

  static const QString noCountsText;
  static const QString incompleteText;

  // The height a variant label names ("720p" -> 720), 0 when it names none.
  static int height(const QString& label);
  // Reads the service's reply; fails with the texts above when the reply cannot be played, and
  // the way a failed type cast reads when its variants are no list.
  static KyrRelease read(const tx::Json& reply);
};
