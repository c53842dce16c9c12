#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>
#include <functional>

namespace tx {

class QueryBuilder;

// Rows of a large read kept as the text they came in, inside the reply itself: a parsed row holds
// four times its text (every key and value a member of its own), so a list of a hundred thousand
// rows that only a few at a time are looked at keeps the reply and where each row lies in it, and
// parses a row when it is read. Each row's key is read once, when the reply is decoded, so that
// rows can be found by key without parsing them. Implicitly shared and never changed once made.
class RowTexts {
 public:
  RowTexts() = default;

  qsizetype size() const { return spans_.size(); }
  bool isEmpty() const { return spans_.isEmpty(); }
  // The row's text and the row parsed from it (the text was parsed once already, so it parses).
  QByteArrayView text(qsizetype i) const;
  Json row(qsizetype i) const;
  QString key(qsizetype i) const { return keys_.value(i); }
  // Both came from the same decode (a copy of this list, say): then index i is the same row.
  bool isSharedWith(const RowTexts& other) const { return spans_.isSharedWith(other.spans_); }

  // Where a row's text lies in the reply.
  struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
  };

 private:
  friend struct RowTextsMaker;
  QByteArray bytes_;
  QList<Span> spans_;
  QStringList keys_;
};

// What a decode of row texts does with each row while it has it parsed. `sized` hears the number
// of rows in the reply before any row is read (on a pool thread for a large reply); `read` is then
// called once for every row, with its index in the reply, on several pool threads at once (never
// twice for one index), and says whether the row is kept. Both may only touch what they own or
// what is theirs by index. A row's key is its "id" in text form.
struct RowReading {
  std::function<void(qsizetype count)> sized;
  std::function<bool(qsizetype index, const Json& row)> read;
};

// The rows a read kept and where they were in the reply (ascending), so that what `read` made for
// each row by reply index can be matched to the kept rows.
struct ReadRowTexts {
  RowTexts rows;
  // Empty when every row was kept.
  QList<qsizetype> keptFrom;
};

// Decodes a PostgREST reply of rows into row texts, reading each row as it goes: a large reply on
// pool threads, a small one at once. Fails as decodeRows fails (FormatException) on a malformed
// reply or anything but an array.
QCoro::Task<ReadRowTexts> decodeRowTexts(QByteArray body, RowReading reading);
// Sends the read and decodes its reply so.
QCoro::Task<ReadRowTexts> listRowTexts(const QueryBuilder& query, RowReading reading);

}  // namespace tx
