#pragma once

#include <QString>

namespace tx::docs {

// Arabic letters replaced by their joined presentation forms (initial, medial, final, isolated,
// and the lam-alef ligatures), in logical order. PDF pages are drawn from this text: the fonts
// map these code points to glyphs of their own, so the page's text layer reads back as the
// letters that were written, which it does not when the shaper's contextual glyphs are used.
QString toPresentationForms(const QString& text);

}  // namespace tx::docs
