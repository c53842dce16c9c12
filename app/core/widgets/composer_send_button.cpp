/*
 * Makes the send button with its arrow turned by the parent's layout direction, read once here, so
 * `parent` must not be null.
 */
#include "app/core/widgets/composer_send_button.h"
#include "platform/ui/plain_text.h"

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"

IconButton* composerSendButton(QWidget* parent, const QString& tip) {
  auto* button = new IconButton({}, AppIcon::Send, QStringLiteral("sendButton"), parent, true);
  button->setIcon(readingIcon(AppIcon::Send, Qt::white, parent->layoutDirection(), 20));
  button->setToolTip(tx::plainToolTip(tip));
  button->setFixedSize(48, 48);
  return button;
}
