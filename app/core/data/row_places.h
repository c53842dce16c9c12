#pragma once

#include "platform/backend/row_texts.h"

#include <memory>
#include <utility>
#include <vector>

// A reading that keeps what `make` gives for each row of a reply (a row's search text, its list
// entry) in the row's place in `places`, sized to the reply before the first row is read. The rows
// are read on pool threads, each into its own place; the row itself is let go once read.
template <typename T, typename Make>
tx::RowReading readIntoPlaces(std::shared_ptr<std::vector<T>> places, Make make) {
  tx::RowReading reading;
  reading.sized = [places](qsizetype count) { places->assign(size_t(count), T()); };
  reading.read = [places, make = std::move(make)](qsizetype index, const tx::Json& row) {
    (*places)[size_t(index)] = make(row);
    return true;
  };
  return reading;
}
