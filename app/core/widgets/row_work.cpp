#include "app/core/widgets/row_work.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThreadPool>
#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcRowWork, "talvorix.rowwork")
}  // namespace

RowWork::RowWork(QObject* parent, qsizetype inlineBelow) : QObject(parent), inlineBelow_(inlineBelow) {}

RowWork::~RowWork() { cancel(); }

RowWork::Stop RowWork::begin() {
  if (current_) current_->store(true, std::memory_order_relaxed);
  current_ = std::make_shared<std::atomic_bool>(false);
  ++runs_;
  running_ = true;
  Stop stop;
  stop.flag_ = current_;
  return stop;
}

void RowWork::cancel() {
  if (current_) current_->store(true, std::memory_order_relaxed);
  current_.reset();
  ++runs_;
  running_ = false;
}

void RowWork::finish(quint64 run, const std::function<void()>& apply) {
  if (run != runs_) return;
  running_ = false;
  if (!apply) return;
  apply();
  emit settled();
}

void RowWork::post(std::function<void()> job, std::function<void()> back) {
  // The answer goes through the application object, which outlives every pool thread; `back`
  // itself checks whether this object is still there, on the UI thread where that is safe.
  QThreadPool::globalInstance()->start([job = std::move(job), back = std::move(back)] {
    try {
      job();
    } catch (const std::exception& e) {
      qCWarning(lcRowWork) << "row work failed:" << e.what();
    } catch (...) {
      qCWarning(lcRowWork) << "row work failed";
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), back, Qt::QueuedConnection);
  });
}

namespace {
// Stands between a row's values in its search text.
constexpr char16_t kRowSearchApart = u'\0';
}  // namespace

namespace {
// Arabic, which has no case, and ASCII, which lowers by itself, are nearly every character of a
// list's texts: only a text that holds anything else goes through the full case mapping.
bool lowersAlone(char16_t c) { return c < 0x80 || (c >= 0x0600 && c <= 0x06FF); }
}  // namespace

QString rowSearchText(std::initializer_list<QString> values) {
  qsizetype size = qsizetype(values.size()) - 1;
  for (const QString& value : values) size += value.size();
  // Written once, in place, and lower-cased as it is written: a hundred thousand rows are read so
  // on the pool, where every allocation contends. Case is mapped character by character, so the
  // joined text lower-cased is the values lower-cased and joined, and ASCII lowered first and the
  // rest after gives what lowering the whole at once gives.
  QString text(std::max<qsizetype>(size, 0), Qt::Uninitialized);
  QChar* const start = text.data();
  QChar* out = start;
  bool first = true;
  bool cased = false;
  for (const QString& value : values) {
    if (!first) *out++ = QChar(kRowSearchApart);
    first = false;
    for (const QChar ch : value) {
      char16_t c = ch.unicode();
      if (c == kRowSearchApart) continue;
      if (c >= u'A' && c <= u'Z') c = char16_t(c + (u'a' - u'A'));
      else if (!lowersAlone(c)) cased = true;
      *out++ = QChar(c);
    }
  }
  text.truncate(out - start);
  if (cased) return std::move(text).toLower();
  return text;
}

QList<int> rowsHolding(const std::vector<QString>& searchTexts, const QString& query,
                       const std::function<bool()>& stopped) {
  const QString needle = query.trimmed().toLower();
  QList<int> kept;
  // Only a search that holds the separator could match across two values: it matches none.
  if (needle.contains(QChar(kRowSearchApart))) return kept;
  kept.reserve(qsizetype(searchTexts.size()));
  for (size_t i = 0; i < searchTexts.size(); ++i) {
    if (i % 4096 == 0 && stopped && stopped()) break;
    if (needle.isEmpty() || searchTexts[i].contains(needle)) kept << int(i);
  }
  return kept;
}
