#pragma once

#include "app/core/data/row_view.h"

#include <QString>
#include <optional>
#include <string_view>

// For the administration's rows whose pages print a missing value their own way: a column's text
// when the row holds a value, none when it is absent or null. Named among a row's columns:
// `RowWith<IdColumn, HeldTexts>`.
template <class Base>
class HeldTexts : public Base {
 public:
  using Base::Base;

 protected:
  std::optional<QString> textIfHeld(std::string_view key) const {
    return this->holds(key) ? std::optional<QString>(this->text(key)) : std::nullopt;
  }
};
