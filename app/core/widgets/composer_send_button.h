#pragma once

#include <QString>

class IconButton;
class QWidget;

// The round send button beside a message field: the send arrow pointing the way the text reads,
// white on the filled button, 48 square so it lines up with a one-line field.
IconButton* composerSendButton(QWidget* parent, const QString& tip);
