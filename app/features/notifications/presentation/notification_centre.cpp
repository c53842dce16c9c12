#include "app/features/notifications/presentation/notification_centre.h"

#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/linkified_text.h"
#include "app/core/widgets/page_load.h"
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

const QColor kNoticeHeaderStart(0xFF4776A8);
const QColor kNoticeHeaderEnd(0xFF2F5F8F);

// A label whose colour follows the card's state: its own sheet, so that a later polish of the card
// does not bring back the colour of the row it showed before.
void paintNoticeText(QLabel* label, const QColor& color) {
  SurfaceStyle::paintText(label, color);
  label->setProperty("textColor", color.name());
}

}  // namespace

NotificationCard::NotificationCard(QWidget* parent, tx::UrlLauncher* launcher) : TapCard(parent) {
  CardParts::lookLikeCard(this);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 14, 14, 12);
  row->setSpacing(12);

  tile_ = new QLabel(this);
  tile_->setObjectName(QStringLiteral("notificationIcon"));
  tile_->setFixedSize(44, 44);
  tile_->setAlignment(Qt::AlignCenter);
  row->addWidget(tile_, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  column->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  title_ = CardParts::startAligned(P::label(this, {}, QStringLiteral("notificationTitle"), 15));
  top->addWidget(title_, 1);
  dot_ = new QLabel(this);
  dot_->setObjectName(QStringLiteral("unreadDot"));
  dot_->setFixedSize(8, 8);
  top->addWidget(dot_, 0, Qt::AlignVCenter);
  column->addLayout(top);

  if (launcher) {
    links_ = new LinkifiedText(*launcher, QString(), std::nullopt, std::nullopt, false, this);
    links_->setObjectName(QStringLiteral("notificationBody"));
    CardParts::startAligned(links_);
    column->addWidget(links_);
  } else {
    body_ = CardParts::startAligned(P::label(this, {}, QStringLiteral("notificationBody"), 0, false, P::grey));
    column->addWidget(body_);
  }

  actions_ = new QWidget(this);
  actionsRow_ = new QHBoxLayout(actions_);
  actionsRow_->setContentsMargins(0, 4, 0, 0);
  actionsRow_->setSpacing(8);
  actions_->hide();
  column->addWidget(actions_);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(6);
  footer->addWidget(P::icon(this, QStringLiteral("clock"), AppIcon::Clock, P::grey, 14));
  date_ = P::label(this, {}, QStringLiteral("notificationDate"), 12, false, P::grey);
  date_->setWordWrap(false);
  footer->addWidget(date_);
  footer->addStretch();
  state_ = P::label(this, {}, QStringLiteral("notificationState"), 12, true);
  state_->setWordWrap(false);
  footer->addWidget(state_);
  column->addLayout(footer);
  row->addLayout(column, 1);
}

void NotificationCard::fill(const tx::Json& shown, const NotificationLook& look) {
  row = shown;
  setObjectName(QStringLiteral("notificationCard_") + tx::textOf(shown, "id"));
  show(look);
}

void NotificationCard::show(const NotificationLook& look) {
  accent_ = look.accent;
  unread_ = look.unread;
  setProperty("accent", look.accent.name());
  setProperty("unread", look.unread);
  // An unread card's tile is tinted a little more strongly than a read one's.
  tile_->setPixmap(appIconPixmap(look.icon.icon, 24, look.accent));
  tile_->setProperty("icon", look.icon.kind);
  SurfaceStyle::apply(tile_, {.ground = P::tint(look.accent, look.unread ? 46 : 28), .radius = 12});
  title_->setText(look.title);
  QFont font = title_->font();
  font.setWeight(look.unread ? QFont::Bold : QFont::Medium);
  title_->setFont(font);
  dot_->setVisible(look.unread);
  SurfaceStyle::apply(dot_, {.ground = look.accent, .radius = 4});
  if (links_)
    links_->setText(look.body);
  else
    body_->setText(look.body);
  date_->setText(look.date);
  state_->setText(look.unread ? QStringLiteral("جديد") : QStringLiteral("مقروء"));
  paintNoticeText(state_, look.accent);
  update();
}

void NotificationCard::paintEvent(QPaintEvent* event) {
  TapCard::paintEvent(event);
  if (!unread_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(accent_, 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
}

NotificationList::NotificationList(QWidget* parent, const QString& emptyTitle, KeyedColumn::Make make,
                                   KeyedColumn::Fill fill)
    : QWidget(parent) {
  setObjectName(QStringLiteral("notificationList"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* header = new QFrame(this);
  header->setObjectName(QStringLiteral("notificationsHeader"));
  SurfaceStyle::apply(header, {.ground = kNoticeHeaderStart, .radius = 16, .groundEnd = kNoticeHeaderEnd});
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(18, 18, 18, 18);
  headerRow->setSpacing(14);
  QLabel* bell = P::icon(header, QStringLiteral("bell"), AppIcon::Bell, Qt::white, 26);
  bell->setFixedSize(48, 48);
  bell->setAlignment(Qt::AlignCenter);
  SurfaceStyle::apply(bell, {.ground = QColor(255, 255, 255, 46), .radius = 14});
  headerRow->addWidget(bell);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  QLabel* heading = CardParts::startAligned(P::label(header, QStringLiteral("مركز الإشعارات"),
                                                     QStringLiteral("notificationsHeading"), 19, true));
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
  badge_->setStyleSheet(QStringLiteral("QLabel { background: #ffffff; color: %1; border-radius: 20px; padding: 0 8px; }")
                            .arg(kNoticeHeaderStart.name()));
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

  cards_ = new KeyedColumn(std::move(make), std::move(fill), this);
  column->addWidget(cards_);
}

void NotificationList::setRows(const tx::JsonList& rows, int unread) {
  unreadLine_->setText(unread > 0 ? QStringLiteral("لديك ") + QString::number(unread) + QStringLiteral(" إشعار غير مقروء")
                                  : QStringLiteral("أنت على اطلاع بكل جديد"));
  badge_->setText(QString::number(rows.size()));
  count_->setText(QString::number(rows.size()) + QStringLiteral(" إشعار"));
  empty_->setVisible(rows.isEmpty());
  cards_->setVisible(!rows.isEmpty());
  cards_->setRows(rows);
}

bool NotificationList::isUnread(const tx::Json& row) { return tx::field(row, "is_read") != tx::Json(true); }

int NotificationList::unreadCount(const tx::JsonList& rows) {
  int unread = 0;
  for (const tx::Json& row : rows) unread += isUnread(row) ? 1 : 0;
  return unread;
}

NotificationList* NotificationList::addToPage(QWidget* page, QVBoxLayout* host, const QString& emptyTitle,
                                              KeyedColumn::Make make, KeyedColumn::Fill fill, PageBody*& body) {
  QVBoxLayout* column = nullptr;
  QScrollArea* scroll = PageKit::scrollList(page, QStringLiteral("notificationsList"), column);
  auto* list = new NotificationList(scroll->widget(), emptyTitle, std::move(make), std::move(fill));
  column->addWidget(list);
  column->addStretch();
  body = new PageBody(scroll, page);
  host->addWidget(body);
  return list;
}

void NotificationList::render(PageBody* body, const PageLoad& load, const std::optional<QString>& error,
                              const tx::JsonList& rows, std::function<void()> retry) {
  if (showLoadOrError(body, load, error, QStringLiteral("تعذر تحميل الإشعارات"), std::move(retry), AppIcon::CloudOff))
    return;
  setRows(rows, unreadCount(rows));
  body->showContent();
}

NotificationDialog makeNotificationDialog(QWidget* parent, int minWidth, int maxHeight) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("notificationDialog"));
  dialog->setLayoutDirection(Qt::RightToLeft);
  dialog->setModal(true);
  dialog->setMinimumWidth(minWidth);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);
  auto* scroll = new QScrollArea(dialog);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  PageKit::makeTransparent(scroll);
  scroll->setMaximumHeight(maxHeight);
  return {dialog, column, scroll};
}

void openNotificationDialog(const NotificationDialog& parts) {
  parts.column->addWidget(parts.scroll);
  PageKit::addCloseButton(parts.dialog, parts.column, QStringLiteral("closeButton"));
  tx::detach(tx::openDialog(parts.dialog), "notification dialog");
}
