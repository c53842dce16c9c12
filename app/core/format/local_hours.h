#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>
#include <optional>

// Many instants on the local clock (a conversation's times, thousands of them, described again on
// every layout and paint): each conversion to local time reads the system's zone again, so the
// zone's offset is asked for once an hour. An offset that is the same at both ends of an hour holds
// through it (no zone changes twice within one); an hour in which it changes is converted instant
// by instant.
class LocalHours {
 public:
  struct Wall {
    QDate date{};
    QTime time{};
  };
  // The local date and time of `instant`.
  Wall wall(const QDateTime& instant) const;

 private:
  // Hours since the epoch -> the zone's offset from UTC in seconds through that hour; none for an
  // hour in which it changes.
  mutable QHash<qint64, std::optional<int>> offsets_;
};
