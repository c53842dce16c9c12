#pragma once

// What the tests of the student's and the teacher's notification centres share.

#include "tests/support/action_row_finders.h"
#include "tests/support/page_fixtures.h"
#include "tests/support/page_host.h"

namespace testing::notices {

inline InfoCardList* cardsOf(QWidget* page) { return page->findChild<InfoCardList*>("notificationCards"); }
// What the card of that notification shows; none when no card has its id.
inline std::optional<InfoCardLook> cardOf(QWidget* page, const QString& id) { return cardLook(cardsOf(page), id); }
inline bool tapCard(QWidget* page, const QString& id) { return clickCard(cardsOf(page), id); }
inline QStringList buttonsOf(QWidget* page, const QString& id) {
  QStringList names;
  if (const auto look = cardOf(page, id))
    for (const CardButtonLook& button : look->buttons) names << button.name;
  return names;
}
inline int reads(const lb::LocalBackend& backend) { return requestCount(backend, "/rest/v1/notifications", "GET"); }
inline int patches(const lb::LocalBackend& backend) { return requestCount(backend, "/rest/v1/notifications", "PATCH"); }
// Fails every read-mark the page sends.
inline void failMarks(lb::LocalBackend& backend) { failRequests(backend, "PATCH", "/rest/v1/notifications"); }

}  // namespace testing::notices
