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
#include <functional>

namespace bench {

// `count` rows whose ids begin with "live-" and differ from one round to the next.
inline tx::JsonList liveBurst(int round, int count, const std::function<tx::Json(const QString&, int, const QDateTime&)>& row) {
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
inline void scrollToFirstMessage(ConversationModel* model, QScrollBar* bar, const std::function<bool()>& fetchingOlder) {
  while (model->hasOlder()) {
    const int before = model->rowCount();
    if (bar->value() == 0) model->fetchOlder();
    bar->setValue(0);
    waitUntil([&] { return !fetchingOlder() && (model->rowCount() > before || !model->hasOlder()); });
    QCoreApplication::processEvents();
  }
}

}  // namespace bench
