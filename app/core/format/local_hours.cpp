/*
 * Converts instants to local date and time through a cache of zone offsets, keyed by whole hours
 * since the epoch and filled on first use inside a const method.
 */
#include "app/core/format/local_hours.h"

namespace {
constexpr qint64 kHourMs = 3600000;
}

LocalHours::Wall LocalHours::wall(const QDateTime& instant) const {
  const qint64 ms = instant.toMSecsSinceEpoch();
  // Rounds down before 1970 too: -1 ms belongs to hour -1, where plain division would give 0 and
  // mix two hours.
  const qint64 hour = ms >= 0 ? ms / kHourMs : (ms - kHourMs + 1) / kHourMs;
  auto kept = offsets_.constFind(hour);
  if (kept == offsets_.cend()) {
    const auto offsetAt = [](qint64 at) {
      return QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toLocalTime().offsetFromUtc();
    };
    const int start = offsetAt(hour * kHourMs);
    const int end = offsetAt(hour * kHourMs + kHourMs - 1);
    kept = offsets_.insert(hour, start == end ? std::optional<int>(start) : std::nullopt);
  }
  if (!*kept) {
    const QDateTime local = instant.toLocalTime();
    return {local.date(), local.time()};
  }
  // The instant moved by the offset and read as UTC: its date and time are the local clock's.
  const QDateTime shifted = QDateTime::fromMSecsSinceEpoch(ms + qint64(**kept) * 1000, Qt::UTC);
  return {shifted.date(), shifted.time()};
}
