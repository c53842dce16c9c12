#pragma once

#include "platform/json/json.h"

#include <QString>
#include <initializer_list>

// A code a backend column holds (a status, a role, a method) and the words a page shows for it.
struct CodeLabel {
  const char* code{};
  const char* label{};  // UTF-8
};

// The label the table gives the code; the code itself where the table does not name it, so a
// value the backend gains later still reads as something.
QString codeLabel(const QString& code, std::initializer_list<CodeLabel> labels);
// The same for a backend value: `missing` when it is null or absent, else the label of its text.
QString codeLabel(const tx::Json& value, const QString& missing, std::initializer_list<CodeLabel> labels);
