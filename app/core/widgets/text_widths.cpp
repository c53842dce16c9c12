#include "app/core/widgets/text_widths.h"

namespace {

// The kinds of digit a text may hold, by their zero.
constexpr char16_t kDigitZeros[3] = {u'0', u'\u0660', u'\u06F0'};

// Which kind of digit `c` is (an index into kDigitZeros), or -1.
int digitKind(QChar c) {
  if (c.unicode() < u'0') return -1;
  for (int kind = 0; kind < 3; ++kind)
    if (c.unicode() >= kDigitZeros[kind] && c.unicode() <= kDigitZeros[kind] + 9) return kind;
  return -1;
}

}  // namespace

namespace textwidths {

QString digitPattern(const QString& text) {
  QString pattern;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const int kind = digitKind(text.at(i));
    if (kind < 0) continue;
    if (pattern.isNull()) pattern = text;
    pattern[i] = QChar(kDigitZeros[kind]);
  }
  return pattern;
}

bool digitsAsWide(const QFontMetricsF& metrics, const QString& sample) {
  QString zeros = sample, all = sample;
  int next[3] = {0, 0, 0};
  bool any = false;
  for (qsizetype i = 0; i < sample.size(); ++i) {
    const int kind = digitKind(sample.at(i));
    if (kind < 0) continue;
    any = true;
    zeros[i] = QChar(kDigitZeros[kind]);
    all[i] = QChar(char16_t(kDigitZeros[kind] + next[kind]));
    next[kind] = (next[kind] + 1) % 10;
  }
  if (!any) return false;
  // Each kind's digits the sample did not reach, after it (a pattern of fewer than ten digits).
  for (int kind = 0; kind < 3; ++kind) {
    if (next[kind] == 0) continue;
    for (int d = next[kind]; d < 10; ++d) {
      zeros += QChar(kDigitZeros[kind]);
      all += QChar(char16_t(kDigitZeros[kind] + d));
    }
  }
  return metrics.horizontalAdvance(zeros) == metrics.horizontalAdvance(all);
}

}  // namespace textwidths
