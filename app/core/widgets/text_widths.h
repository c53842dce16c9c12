#pragma once

#include <QFontMetricsF>
#include <QString>

// Measuring many texts in one font (a column of a table) shapes each of them, which is nearly all
// that measuring costs. Phone numbers, amounts, dates and numbered names differ in their digits
// alone: where a font's digits are all as wide, such texts are as wide as their digit pattern
// (every digit as the zero of its kind), which is shaped once for all of them.
namespace textwidths {

// The text with every digit (European, Arabic-Indic or Persian) as the zero of its kind; a null
// string when the text holds no digit.
QString digitPattern(const QString& text);

// Whether the digits in `sample` are all as wide where it sets them: the sample with its digits as
// zeros, and as every digit in turn, shaped whole (a font, or the font standing in for the
// sample's script, whose figures differ in width tells them apart). A sample without digits
// tells nothing and gives false.
bool digitsAsWide(const QFontMetricsF& metrics, const QString& sample);

}  // namespace textwidths
