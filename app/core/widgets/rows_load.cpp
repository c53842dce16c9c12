/*
 * Gives failed loads their default wording and switches a page's body between its empty view and
 * its content.
 */
#include "app/core/widgets/rows_load.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/page_kit.h"

QString loadFailureText(const std::exception& e) { return AppErrorMessage::safeMessage(e); }

void showEmptyOrContent(PageBody* body, bool empty, AppIcon icon, const QString& emptyTitle) {
  if (empty) return body->showEmpty(icon, emptyTitle);
  body->showContent();
}
