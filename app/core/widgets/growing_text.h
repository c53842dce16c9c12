#pragma once

class QPlainTextEdit;

// A text field that grows with its lines from `minLines` to `maxLines`, then scrolls: the scroll
// bar shows only once the text has passed the last line the field grows to. `spare` pixels of
// room beyond the lines, the frame and the margins. It fits itself again whenever its text is
// laid out again (a field emptied once its message was sent goes back to its first height) and
// once the style sheet has given it its border and padding.
void growWithLines(QPlainTextEdit* edit, int minLines, int maxLines, int spare = 4);
