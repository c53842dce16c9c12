#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_columns.h"

#include <QString>

struct KyrRelease;

// How the video pages read the protected videos of the teacher's courses and the replies of the
// video service: one named accessor per field, over the value as it is held.

// Where a protected video sits: the titles of its lesson, module and course, read beside it.
struct VideoPlace {
  QString lessonTitle{};
  QString moduleTitle{};
  QString courseTitle{};
  bool operator==(const VideoPlace&) const = default;
};

// A protected video of one of the teacher's lessons, with where it sits.
class VideoLibraryRow : public ComputedBeside<RowWith<IdColumn, TitleColumn>, VideoPlace> {
 public:
  using ComputedBeside::ComputedBeside;
  QString titleOr(const QString& whenMissing) const { return textOr("title", whenMissing); }
  QString lessonTitle() const { return computed().lessonTitle; }
  QString moduleTitle() const { return computed().moduleTitle; }
  QString courseTitle() const { return computed().courseTitle; }
};

// The video service's description of a video's release: its variants, how many segments each has,
// the whole duration and, when given, each variant's segment timeline.
class VideoReleaseReply : public RowView {
 public:
  using RowView::RowView;
  const tx::Json& variantsValue() const { return value("variants"); }
  // Segments per variant label, an object when given.
  const tx::Json& segmentCountsValue() const { return value("segmentCounts"); }
  QString durationSeconds() const { return text("durationSeconds"); }
  // Entries per variant label (SegmentTimelineEntry), an object when given.
  const tx::Json& segmentTimelineValue() const { return value("segmentTimeline"); }
};

// One segment of a variant's timeline.
class SegmentTimelineEntry : public RowView {
 public:
  using RowView::RowView;
  QString index() const { return text("index"); }
  QString startSeconds() const { return text("startSeconds"); }
  QString durationSeconds() const { return text("durationSeconds"); }
};

// The video service's reply to opening a playback session.
class PlaybackSessionReply : public RowView {
 public:
  using RowView::RowView;
  QString sessionId() const { return text("sessionId"); }
  // The release the session plays, checked (see KyrRelease::read).
  KyrRelease release() const;
};
