/*
 * Builds the list widget shared by the notification centres and the dialog a notification opens
 * in. A page calls addToPage once, giving a function that turns a row into a card look, and then
 * calls render whenever its load changes. Render shows the loading or error view, or hands the
 * rows to setRows, which refreshes the header texts, the numbers and the cards together. The
 * dialog is made in two steps: makeNotificationDialog gives the parts, the caller fills them, and
 * openNotificationDialog completes and shows it.
 */
#include "app/features/notifications/presentation/notification_centre.h"

#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/surface_style.h"
#include "platform/async/async.h"
#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QScrollArea>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using P = PageKit;

// The header's ground runs from the first colour to the second. The first also colours the number
// on the white badge, so a change here shows in both places.
const QColor kNoticeHeaderStart(0xFF4776A8);
const QColor kNoticeHeaderEnd(0xFF2F5F8F);

// A label whose colour follows the card's state: its own sheet, so that a later polish of the card
// does not bring back the colour of the row it showed before.
void paintNoticeText(QLabel* label, const QColor& color) {
  SurfaceStyle::paintText(label, color);
  // The colour is also kept on the label as text such as "#ffffff", where it can be read back
  // without parsing the style sheet.
  label->setProperty("textColor", color.name());
}

}  // namespace

// The unread flag decides the bold title, the dot, the frame and the word at the footer's end, so
// these cannot disagree. Buttons are not set here; a centre that wants them adds them to the
// returned look.
InfoCardLook NotificationList::cardLook(const NotificationLook& shown) {
  InfoCardLook look;
  look.tile = true;
  look.tileIcon = shown.icon.icon;
  look.accent = shown.accent;
  look.title = shown.title;
  look.titleBold = shown.unread;
  look.dot = shown.unread;
  look.body = shown.body;
  look.footerClock = true;
  look.footer = shown.date;
  look.footerEnd = shown.unread ? QStringLiteral("جديد") : QStringLiteral("مقروء");
  look.footerEndColor = shown.accent;
  look.framed = shown.unread;
  return look;
}

// The unread line, the badge and the count are made without text, and setRows fills them. Until
// its first call the header shows no numbers, so a page should reach setRows, normally through
// render, before it brings the list to the front.
NotificationList::NotificationList(QWidget* parent, const QString& emptyTitle, Look look) : QWidget(parent) {
  setObjectName(QStringLiteral("notificationList"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 0);
  column->setSpacing(12);

  auto* header = new QFrame(this);
  header->setObjectName(QStringLiteral("notificationsHeader"));
  SurfaceStyle::apply(header, {.ground = kNoticeHeaderStart, .radius = 16, .groundEnd = kNoticeHeaderEnd});
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(18, 18, 18, 18);
  headerRow->setSpacing(14);
  // An alpha of 46 out of 255 is about 18 percent white, so the header's gradient shows through
  // the tile.
  headerRow->addWidget(
      CardParts::filledTile(header, QStringLiteral("bell"), AppIcon::Bell, 26, 48, QColor(255, 255, 255, 46), 14));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  QLabel* heading = CardParts::startAligned(
      P::label(header, QStringLiteral("مركز الإشعارات"), QStringLiteral("notificationsHeading"), 19, true));
  paintNoticeText(heading, Qt::white);
  texts->addWidget(heading);
  unreadLine_ = CardParts::startAligned(P::label(header, {}, QStringLiteral("unreadLine")));
  paintNoticeText(unreadLine_, QColor(0xFFE8F0F8));
  texts->addWidget(unreadLine_);
  headerRow->addLayout(texts, 1);
  badge_ = P::label(header, {}, QStringLiteral("totalBadge"), 15, true);
  badge_->setWordWrap(false);
  badge_->setAlignment(Qt::AlignCenter);
  badge_->setMinimumSize(40, 40);
  // The radius is half the minimum side of 40, so a short number sits in a circle. A longer one
  // widens the badge and keeps the ends round.
  SurfaceStyle::apply(badge_, {.ground = Qt::white, .radius = 20, .text = kNoticeHeaderStart});
  badge_->setContentsMargins(8, 0, 8, 0);
  headerRow->addWidget(badge_, 0, Qt::AlignVCenter);
  column->addWidget(header);

  auto* latest = new QHBoxLayout;
  latest->addWidget(CardParts::startAligned(
      P::label(this, QStringLiteral("آخر التحديثات"), QStringLiteral("latestHeading"), 17, true)));
  latest->addStretch();
  count_ = P::label(this, {}, QStringLiteral("latestCount"), 0, false, P::grey);
  count_->setWordWrap(false);
  latest->addWidget(count_);
  column->addLayout(latest);

  empty_ = P::card(this, QStringLiteral("notificationsEmpty"));
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setContentsMargins(24, 32, 24, 32);
  emptyColumn->setSpacing(8);
  emptyColumn->addWidget(P::icon(empty_, QStringLiteral("bell"), AppIcon::Bell, P::grey, 40), 0, Qt::AlignCenter);
  QLabel* emptyHeading = P::label(empty_, emptyTitle, QStringLiteral("notificationsEmptyTitle"), 16, true);
  emptyHeading->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(emptyHeading);
  QLabel* emptyText = P::label(empty_, QStringLiteral("ستظهر هنا آخر المستجدات الخاصة بك"),
                               QStringLiteral("notificationsEmptyText"), 0, false, P::grey);
  emptyText->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(emptyText);
  column->addWidget(empty_);

  // Painted cards: a centre of thousands of notifications costs its rows, not a widget tree each.
  cards_ = new InfoCardList(this, QStringLiteral("notificationCards"), heldcards::model<NotificationRow>(std::move(look)));
  cards_->setTappable(true);
  cards_->setFrameShape(QFrame::NoFrame);
  // The cards take the height left over by the header, the heading row and the empty card.
  column->addWidget(cards_, 1);
  // Keeps the header and the empty card at the top while the list is hidden.
  column->addStretch(0);
}

// The unread number comes from the caller and is not checked against the rows. Pass a count made
// from the same rows, as render does, or the header and the cards will tell different things.
void NotificationList::setRows(const HeldRows<NotificationRow>& rows, int unread) {
  unreadLine_->setText(unread > 0
                           ? QStringLiteral("لديك ") + QString::number(unread) + QStringLiteral(" إشعار غير مقروء")
                           : QStringLiteral("أنت على اطلاع بكل جديد"));
  badge_->setText(QString::number(rows.size()));
  count_->setText(QString::number(rows.size()) + QStringLiteral(" إشعار"));
  // Exactly one of the empty card and the card list is visible, chosen by whether there are rows.
  empty_->setVisible(rows.isEmpty());
  cards_->setVisible(!rows.isEmpty());
  cards_->cards()->setRows(rows);
}

bool NotificationList::isUnread(const NotificationRow& row) { return !row.isRead(); }

int NotificationList::unreadCount(const HeldRows<NotificationRow>& rows) {
  int unread = 0;
  // Rows marked read, unread, unread give 0 + 1 + 1 = 2.
  for (const NotificationRow& row : rows) unread += isUnread(row) ? 1 : 0;
  return unread;
}

// The place is an index into the rows as shown now, so ask for the row while handling the click
// and not after a wait, when a reload may have moved it.
Held<NotificationRow> NotificationList::rowAt(int row) const { return heldcards::rowAt<NotificationRow>(cards_->cards(), row); }

NotificationList* NotificationList::addToPage(QVBoxLayout* host, const QString& emptyTitle, Look look,
                                              PageBody*& body) {
  // The body before what goes into it (a styled widget moved to another parent is styled again).
  body = new PageBody(host);
  // The body gets the stretch, so it fills the page's height below whatever else the host holds.
  host->setStretchFactor(body, 1);
  auto* list = new NotificationList(body->contentParent(), emptyTitle, std::move(look));
  body->setContent(list);
  return list;
}

void NotificationList::render(PageBody* body, const HeldRowsLoad<NotificationRow>& load, std::function<void()> retry) {
  // A true answer means the loading or error view is in front. The list is then left untouched and
  // keeps the rows it had until a load brings others.
  if (showLoadOrError(body, load, load.error(), QStringLiteral("تعذر تحميل الإشعارات"), std::move(retry),
                      AppIcon::CloudOff))
    return;
  // The list is filled before it is brought to the front, so the earlier rows do not show for a
  // moment.
  setRows(load.rows(), unreadCount(load.rows()));
  body->showContent();
}

// The scroll area is made here but not yet put in the column. The caller can therefore add an icon
// and a title first and have them stand above the text.
NotificationDialog makeNotificationDialog(QWidget* parent, int minWidth, int maxHeight) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("notificationDialog"));
  dialog->setModal(true);
  dialog->setMinimumWidth(minWidth);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);
  auto* scroll = new QScrollArea(dialog);
  // The text widget follows the width of the area, so long lines can wrap and the scrolling is
  // left to the height.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  PageKit::makeTransparent(scroll);
  scroll->setMaximumHeight(maxHeight);
  return {dialog, column, scroll};
}

// Call it once and last: it puts the scroll area under what the caller added and the close button
// under that. It returns while the dialog is still open, so code after the call must not count on
// the dialog's outcome.
void openNotificationDialog(const NotificationDialog& parts) {
  parts.column->addWidget(parts.scroll);
  PageKit::addCloseButton(parts.dialog, parts.column, QStringLiteral("closeButton"));
  tx::detach(tx::openDialog(parts.dialog), "notification dialog");
}
