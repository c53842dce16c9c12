#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/notification_rows.h"
#include "app/core/widgets/held_views.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/core/widgets/page_kit.h"

#include <QColor>
#include <QString>
#include <functional>

enum class AppIcon;

// The picture of a notification type: the icon and its name, kept on the tile for tests.
struct NotificationIcon {
  QString kind;
  AppIcon icon;
};

// What one notification card shows; the student and the teacher centre each decide it their way.
struct NotificationLook {
  NotificationIcon icon;
  QColor accent;
  QString title;
  QString body;
  bool unread = false;
  QString date;
};

// The list of a notification centre: the header card ("مركز الإشعارات", the unread line and a
// badge with the number of rows), the heading "آخر التحديثات" with the number of rows, and the
// notifications as painted cards ("notificationCards", keyed by id) that a reload updates in
// place; a card with `emptyTitle` stands in for them when there are none.
//
// A card shows the type's icon on a tile in the accent colour, the title (heavier and followed by
// a dot in the accent colour while unread), the body, the card's own buttons, and the footer with
// the date and "مقروء" or "جديد"; an unread card is framed in its accent colour. A click anywhere
// but on a button or a link, or Enter, opens it.
class NotificationList : public QWidget {
  Q_OBJECT
 public:
  using Look = std::function<InfoCardLook(const NotificationRow& row)>;
  NotificationList(QWidget* parent, const QString& emptyTitle, Look look);
  void setRows(const HeldRows<NotificationRow>& rows, int unread);
  InfoCardList* cards() const { return cards_; }

  // The page's body view added to `host` and the list made in it; gives the list and sets `body`.
  static NotificationList* addToPage(QVBoxLayout* host, const QString& emptyTitle, Look look, PageBody*& body);
  // A centre's render: the loading or error view, else the rows in place and the list in front.
  void render(PageBody* body, const HeldRowsLoad<NotificationRow>& load, std::function<void()> retry);
  // The shown notification at this place of the list, kept apart from the list's next reset.
  Held<NotificationRow> rowAt(int row) const;

  // The card of a notification as each centre decides it.
  static InfoCardLook cardLook(const NotificationLook& look);
  // Unread: anything but the boolean true.
  static bool isUnread(const NotificationRow& row);
  static int unreadCount(const HeldRows<NotificationRow>& rows);

 private:
  QLabel* unreadLine_;
  QLabel* badge_;
  QLabel* count_;
  QWidget* empty_;
  InfoCardList* cards_;
};

// The dialog a notification opens in ("notificationDialog"): right to left and modal, with its
// column; the text goes in `scroll`, a frameless scroll area at most `maxHeight` high.
struct NotificationDialog {
  QDialog* dialog;
  QVBoxLayout* column;
  QScrollArea* scroll;
};
NotificationDialog makeNotificationDialog(QWidget* parent, int minWidth, int maxHeight);
// Adds the close button and opens the dialog without waiting for it.
void openNotificationDialog(const NotificationDialog& parts);
