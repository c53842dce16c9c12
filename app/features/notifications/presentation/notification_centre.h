#pragma once

#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_kit.h"
#include "platform/json/json.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

class LinkifiedText;
class PageLoad;
class QDialog;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
enum class AppIcon;
namespace tx {
class UrlLauncher;
}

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

// One notification: the type's icon on a tile in the accent colour, the title (heavier and
// followed by a dot in the accent colour while unread), the body, a row for the card's own
// buttons, and the footer with the date and "مقروء" or "جديد". An unread card is framed in its
// accent colour. A tap anywhere but on a button opens it. Object name "notificationCard_<id>".
class NotificationCard : public TapCard {
  Q_OBJECT
 public:
  // With a launcher the body is a text whose web addresses open as links; without, plain text.
  NotificationCard(QWidget* parent, tx::UrlLauncher* launcher);
  void show(const NotificationLook& look);
  // Keeps the row (for the card's buttons), names the card after its id and shows the look.
  void fill(const tx::Json& row, const NotificationLook& look);
  // The row under the body for the card's buttons, hidden until a caller shows it.
  QWidget* actions() const { return actions_; }
  QHBoxLayout* actionsRow() const { return actionsRow_; }
  // The row the card was last filled with, so that its buttons act on the row it shows now.
  tx::Json row;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* tile_;
  QLabel* title_;
  QLabel* dot_;
  QLabel* body_ = nullptr;
  LinkifiedText* links_ = nullptr;
  QWidget* actions_;
  QHBoxLayout* actionsRow_;
  QLabel* date_;
  QLabel* state_;
  QColor accent_;
  bool unread_ = false;
};

// The list of a notification centre (the page puts it in a scrolling column): the header card ("مركز الإشعارات",
// the unread line and a badge with the number of rows), the heading "آخر التحديثات" with the
// number of rows, and the cards, kept by id and filled again in place by every load; a card with
// `emptyTitle` stands in for them when there are none.
class NotificationList : public QWidget {
  Q_OBJECT
 public:
  NotificationList(QWidget* parent, const QString& emptyTitle, KeyedColumn::Make make, KeyedColumn::Fill fill);
  void setRows(const tx::JsonList& rows, int unread);
  KeyedColumn* cards() const { return cards_; }

  // The list in a scrolling column under the page's body view, added to `host`; gives the list and
  // sets `body`.
  static NotificationList* addToPage(QWidget* page, QVBoxLayout* host, const QString& emptyTitle, KeyedColumn::Make make,
                                     KeyedColumn::Fill fill, PageBody*& body);
  // A centre's render: the loading or error view, else the rows in place and the list in front.
  void render(PageBody* body, const PageLoad& load, const std::optional<QString>& error, const tx::JsonList& rows,
              std::function<void()> retry);

  // Unread: anything but the boolean true.
  static bool isUnread(const tx::Json& row);
  static int unreadCount(const tx::JsonList& rows);

 private:
  QLabel* unreadLine_;
  QLabel* badge_;
  QLabel* count_;
  QWidget* empty_;
  KeyedColumn* cards_;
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
