#pragma once

#include "app/core/data/row_columns.h"

#include <QString>

struct KyrRelease;

// How the video pages read the protected videos of the teacher's courses and the replies of the
// video service: one named accessor per field, over the value as it is held.

// A protected video of one of the teacher's lessons, with where it sits.
class VideoLibraryRow : public RowWith<IdColumn, TitleColumn, CourseTitleColumn> {
 public:
  using RowWith::RowWith;
  QString titleOr(const QString& whenMissing) const { return textOr("title", whenMissing); }
  QString lessonTitle() const { return text("lesson_title"); }
  QString moduleTitle() const { return text("module_title"); }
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
