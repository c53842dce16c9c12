#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

// A page's work over its rows that at tens of thousands of rows outlasts a frame (filtering,
// sorting, reading what a search needs): it runs on a pool thread and its result is applied on the
// UI thread in one step, so the window keeps drawing and taking keys. A newer run supersedes the
// one still running: the older one is told to stop and its result is never applied, so the
// newest search decides. Below `inlineBelow` rows the work runs at once, on the calling thread,
// where handing it to a thread would cost more than the work.
class RowWork : public QObject {
  Q_OBJECT
 public:
  // What a run asks now and then: true once a newer run started or the owner went.
  class Stop {
   public:
    bool operator()() const { return flag_ && flag_->load(std::memory_order_relaxed); }

   private:
    friend class RowWork;
    std::shared_ptr<std::atomic_bool> flag_;
  };

  static constexpr qsizetype defaultInlineBelow = 2000;
  explicit RowWork(QObject* parent = nullptr, qsizetype inlineBelow = defaultInlineBelow);
  ~RowWork() override;

  // Runs `work` over `size` rows and hands its result to `apply`, unless a newer run started in
  // the meantime. `work` must only read what it captured (copies of implicitly shared lists, or
  // shared pointers to what nothing changes while it runs).
  template <typename T>
  void start(qsizetype size, std::function<T(const Stop&)> work, std::function<void(T)> apply) {
    const Stop stop = begin();
    const quint64 run = runs_;
    if (size < inlineBelow_) {
      T result = work(stop);
      finish(run, [&] { apply(std::move(result)); });
      return;
    }
    auto result = std::make_shared<std::optional<T>>();
    QPointer<RowWork> self(this);
    post([work = std::move(work), stop, result] { result->emplace(work(stop)); },
         [self, run, result, apply = std::move(apply)] {
           if (!self) return;
           if (result->has_value()) self->finish(run, [&] { apply(std::move(**result)); });
           else self->finish(run, {});
         });
  }
  // Stops the running work; its result will not be applied.
  void cancel();
  // A run started and not yet applied or superseded.
  bool isRunning() const { return running_; }

 signals:
  // The newest run's result was applied.
  void settled();

 private:
  Stop begin();
  // Applies the run's result when no newer run started; an empty `apply` ends a run that failed.
  void finish(quint64 run, const std::function<void()>& apply);
  // Runs `job` on the pool, then `back` on the UI thread (also when `job` threw: nothing to apply).
  void post(std::function<void()> job, std::function<void()> back);

  qsizetype inlineBelow_;
  quint64 runs_ = 0;
  bool running_ = false;
  std::shared_ptr<std::atomic_bool> current_;
};

// What a search over many rows reads of each row, made once (while the row is decoded, say): the
// values it searches, lower-cased, each apart from the next by a character no typed search holds,
// so that a search matches inside one value and never across two.
QString rowSearchText(std::initializer_list<QString> values);
// The indexes, in order, of the search texts that hold the query (trimmed and lower-cased here; a
// blank query keeps every row); stops early, with a partial answer nobody reads, once `stopped`
// says a newer search took over.
QList<int> rowsHolding(const std::vector<QString>& searchTexts, const QString& query,
                       const std::function<bool()>& stopped = {});
