/*
 * Finds a code's label by scanning the table in order, so the first of two entries with the same
 * code wins.
 */
#include "app/core/data/code_labels.h"

QString codeLabel(const QString& code, std::initializer_list<CodeLabel> labels) {
  for (const CodeLabel& entry : labels)
    if (code == QLatin1String(entry.code)) return QString::fromUtf8(entry.label);
  return code;
}

QString codeLabel(const tx::Json& value, const QString& missing, std::initializer_list<CodeLabel> labels) {
  if (value.is_null()) return missing;
  return codeLabel(tx::textOf(value), labels);
}
