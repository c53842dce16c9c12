#pragma once

class QPlainTextEdit;

// A text field that grows with its lines from `minLines` to `maxLines`, then scrolls: the scroll
// bar shows only once the text has passed the last line the field grows to.
void growWithLines(QPlainTextEdit* edit, int minLines, int maxLines);

// A message composer's height for what is typed now: one line up to `maxLines`, then it scrolls;
// `spare` pixels of room beyond the frame and margins. Called again whenever the text changes.
void fitComposer(QPlainTextEdit* input, int maxLines, int spare = 4);
