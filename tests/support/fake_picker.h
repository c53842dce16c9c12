#pragma once

#include "platform/async/async.h"
#include "platform/failures/failures.h"
#include "platform/ui/file_picker.h"

#include <QList>
#include <optional>

namespace testing {

// A file picker that hands over the files a test sets, in place of the platform's dialog: hand it
// to the services object (AppServices::setFilePicker) or install it process-wide.
class FakePicker : public tx::FilePicker {
 public:
  // What every pick hands over; none: the user cancelled.
  std::optional<QList<tx::PickedFile>> files;
  // The options of each pick, in order.
  QList<tx::FilePickOptions> asked;
  // A pick fails as a picker that cannot open its dialog does.
  bool fail = false;
  // When set, a pick waits for it, as a dialog still open does; it hands over what `files` held
  // when it was asked.
  std::optional<tx::Completer<void>> hold;

  QCoro::Task<std::optional<QList<tx::PickedFile>>> pickFiles(tx::FilePickOptions options) override {
    asked << options;
    if (fail) throw tx::StateError(QStringLiteral("no dialog"));
    const std::optional<QList<tx::PickedFile>> chosen = files;
    if (hold) {
      const tx::Completer<void> wait = *hold;
      co_await wait;
    }
    co_return chosen;
  }
};

}  // namespace testing
