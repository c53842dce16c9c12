// What the conversation benches share: the burst of live rows, its removal after each run, and the
// user's drag of the list up to its first message, page after page.
#pragma once

#include "app/core/data/conversation_feed.h"
#include "bench/bench_harness.h"
#include "localbackend/database.h"
#include "platform/json/json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QScrollBar>
#include <cstdio>
#include <functional>
#include <optional>

namespace bench {

// `count` rows whose ids begin with "live-" and differ from one round to the next.
inline tx::JsonList liveBurst(int round, int count,
                              const std::function<tx::Json(const QString&, int, const QDateTime&)>& row) {
  const QDateTime start(QDate(2026, 12, 20), QTime(8, 0), Qt::UTC);
  tx::JsonList live;
  for (int i = 0; i < count; ++i)
    live << row(QStringLiteral("live-%1-%2").arg(round).arg(i, 4, 10, QLatin1Char('0')), i, start.addSecs(i));
  return live;
}

inline void dropLiveRows(lb::Database& db, const QString& table) {
  db.remove(table, [](const tx::Json& row) { return tx::textOf(row, "id").startsWith(QLatin1String("live-")); });
  QCoreApplication::processEvents();
}

// Up to the first message, as a user drags the list to its top page after page.
inline void scrollToFirstMessage(ConversationModel* model, QScrollBar* bar,
                                 const std::function<bool()>& fetchingOlder) {
  while (model->hasOlder()) {
    const int before = model->rowCount();
    if (bar->value() == 0) model->fetchOlder();
    bar->setValue(0);
    waitUntil([&] { return !fetchingOlder() && (model->rowCount() > before || !model->hasOlder()); });
    QCoreApplication::processEvents();
  }
}

// "--only page" or "--only floor" runs that side alone, "--runs N" times (5 unless told), and
// prints its times instead of a ratio: a profile of one side holds nothing of the other.
// Gives whether the arguments asked for it (and it ran).
inline bool runOneSide(const QStringList& arguments, const char* name, const std::function<double()>& page,
                       const std::function<double()>& floor) {
  const qsizetype only = arguments.indexOf(QStringLiteral("--only"));
  if (only < 0 || only + 1 >= arguments.size()) return false;
  const QString side = arguments.at(only + 1);
  if (side != QLatin1String("page") && side != QLatin1String("floor")) return false;
  const qsizetype at = arguments.indexOf(QStringLiteral("--runs"));
  const int runs = at >= 0 && at + 1 < arguments.size() ? std::max(1, arguments.at(at + 1).toInt()) : 5;
  const std::function<double()>& run = side == QLatin1String("page") ? page : floor;
  for (int i = 0; i < runs; ++i) std::printf("%s %s run %d: %.0f ms\n", name, qPrintable(side), i + 1, run());
  return true;
}

}  // namespace bench
