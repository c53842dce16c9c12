#include "app/core/widgets/action_rows.h"
#include "platform/ui/plain_text.h"

#include "app/core/data/pool_work.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/row_work.h"
#include "app/core/widgets/text_line.h"
#include "platform/docs/bidi_text.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <utility>

namespace {
constexpr int kActionRowAvatar = 40;
constexpr int kActionRowButton = 36;
constexpr int kActionRowSwitchWidth = 40;
constexpr int kActionRowSwitchHeight = 22;
// How many rows a worker tests between looks at whether a newer search superseded it.
constexpr int kActionRowCancelStride = 2048;

template <class RowMatch>
QList<int> actionRowsMatching(const tx::JsonList& rows, const std::any& held, const RowMatch& match,
                              const RowWork::Stop& stop) {
  QList<int> shown;
  shown.reserve(match ? 0 : rows.size());
  for (int i = 0; i < rows.size(); ++i) {
    if (i % kActionRowCancelStride == 0 && stop()) return {};
    if (!match || match(rows, held, i)) shown.append(i);
  }
  return shown;
}
}  // namespace

// ---- model ---------------------------------------------------------------------------------------

SharedRowsModel::SharedRowsModel(QObject* parent, KeyOf keyOf)
    : QAbstractListModel(parent),
      keyOf_(std::move(keyOf)),
      busy_(new BusyKeys(this)),
      work_(new RowWork(this, syncSearchLimit + 1)) {
  connect(busy_, &BusyKeys::changed, this, [this](const QString& key) {
    changed_ = key;
    const int at = indexOfKey(key);
    if (at >= 0) emit dataChanged(index(at), index(at));
  });
}

bool SharedRowsModel::isSearching() const { return work_->isRunning(); }

int SharedRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_.size()); }

QString SharedRowsModel::keyOf(const RowView& row) const {
  return keyOf_ ? keyOf_(row) : tx::textOf(row.json(), "id");
}

QVariant SharedRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shown_.size()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return text_ ? text_(rowAt(index.row())) : keyAt(index.row());
    case KeyRole: return keyAt(index.row());
    case BusyRole: return isBusy(keyAt(index.row()));
    default: return {};
  }
}

ActionRowModel::ActionRowModel(Look look, QObject* parent, KeyOf keyOf)
    : SharedRowsModel(parent, std::move(keyOf)), look_(std::move(look)) {}

ActionRowLook ActionRowModel::lookAt(int row) const {
  const RowView record = rowAt(row);
  ActionRowLook look = shownLook_ ? shownLook_(*this, row) : look_(record);
  look.busy = isBusy(keyOf(record));
  return look;
}

QVariant ActionRowModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
      const ActionRowLook look = lookAt(index.row());
      return look.subtitle.isEmpty() ? look.title : look.title + QStringLiteral("، ") + look.subtitle;
    }
    case Qt::AccessibleDescriptionRole:
    case Qt::ToolTipRole: return tx::plainToolTip(lookAt(index.row()).controlText);
    case Qt::CheckStateRole: {
      const ActionRowLook look = lookAt(index.row());
      if (look.control != ActionRowLook::Control::Switch) return {};
      return look.checked ? Qt::Checked : Qt::Unchecked;
    }
    case ControlNameRole: return lookAt(index.row()).controlName;
    default: return SharedRowsModel::data(index, role);
  }
}

void SharedRowsModel::give(tx::JsonList rows, std::any held, const QString& keptBy) {
  given_ = std::move(rows);
  givenHeld_ = std::move(held);
  if (keptBy != std::exchange(keptBy_, keptBy)) startOver_ = true;
  search();
}

void SharedRowsModel::setMatch(Match match, const QString& matchKey) {
  RowMatch overRows;
  if (match) {
    overRows = [match = std::move(match)](const tx::JsonList& rows, const std::any&, int at) {
      return match(RowView(rows.at(at)));
    };
  }
  setRowMatch(std::move(overRows), matchKey);
}

void SharedRowsModel::setRowMatch(RowMatch match, const QString& matchKey) {
  match_ = std::move(match);
  if (matchKey.isNull() || matchKey != std::exchange(matchKey_, matchKey)) startOver_ = true;
  search();
}

void SharedRowsModel::refreshLooks() {
  if (!shown_.isEmpty()) emit dataChanged(index(0), index(int(shown_.size()) - 1));
}

void SharedRowsModel::setBusy(const QString& key, bool busy) {
  if (busy) busy_->hold(key);
  else busy_->release(key);
}

int SharedRowsModel::indexOfKey(const QString& key) const {
  for (int i = 0; i < shown_.size(); ++i)
    if (keyOf(RowView(rows_.at(shown_.at(i)))) == key) return i;
  return -1;
}

void SharedRowsModel::search() {
  // The work holds its own share of the rows: a newer setRows swaps the model's list, never the
  // one being read. Showing every row needs no pass worth a thread. Until the result lands the view
  // keeps showing the rows its indexes point into.
  std::function<QList<int>(const RowWork::Stop&)> work = [rows = given_, held = givenHeld_,
                                                          match = match_](const RowWork::Stop& stop) {
    return actionRowsMatching(rows, held, match, stop);
  };
  work_->start<QList<int>>(match_ ? given_.size() : 0, std::move(work),
                           [this, rows = given_, held = givenHeld_](QList<int> shown) { show(rows, held, std::move(shown)); });
}

void SharedRowsModel::show(tx::JsonList rows, std::any held, QList<int> shown) {
  // A search still running when new rows came shows with them: the start over it asked for holds.
  reloaded_ = !std::exchange(startOver_, false);
  beginResetModel();
  tx::JsonList old = std::exchange(rows_, std::move(rows));
  held_ = std::move(held);
  shown_ = std::move(shown);
  endResetModel();
  emit rowsShown();
  // Freeing a hundred thousand replaced rows would hold the window still.
  if (old.size() >= syncSearchLimit) poolwork::release(std::move(old));
}

namespace {

// The page's scrolling column a list that grows with its rows stands in.
QScrollArea* rowsPageScrollOf(QListView* view) {
  const auto* list = qobject_cast<SharedRowsList*>(view);
  if (!list || !list->growsWithRows()) return nullptr;
  for (QWidget* up = view->parentWidget(); up; up = up->parentWidget())
    if (auto* page = qobject_cast<QScrollArea*>(up)) return page;
  return nullptr;
}

// The page's place once the rows shown changed its height: the page's range follows now.
void settleRowsPageScroll(QScrollArea* page) {
  if (QWidget* content = page->widget())
    if (QLayout* layout = content->layout()) layout->activate();
  page->setWidgetResizable(page->widgetResizable());
}

}  // namespace

void keepPlaceThroughReloads(QListView* view, SharedRowsModel* model) {
  struct Place {
    int scroll = 0;
    int pageScroll = -1;
    QString current{};
  };
  auto place = std::make_shared<Place>();
  QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, view, [view, model, place] {
    place->scroll = view->verticalScrollBar()->value();
    const QScrollArea* page = rowsPageScrollOf(view);
    place->pageScroll = page ? page->verticalScrollBar()->value() : -1;
    place->current = view->currentIndex().isValid() ? model->keyAt(view->currentIndex().row()) : QString();
  });
  QObject::connect(model, &SharedRowsModel::rowsShown, view, [view, model, place] {
    QScrollArea* page = rowsPageScrollOf(view);
    if (!model->lastShowWasReload()) {
      // Another search, filter or order: its first rows, not the place the last one was read at.
      view->scrollToTop();
      if (page) {
        view->doItemsLayout();
        settleRowsPageScroll(page);
        const int top = view->mapTo(page->widget(), QPoint(0, 0)).y();
        if (page->verticalScrollBar()->value() > top) page->verticalScrollBar()->setValue(std::max(0, top - 8));
      }
      return;
    }
    if (!place->current.isEmpty()) {
      const int row = model->indexOfKey(place->current);
      // Made current again where it is: the view would otherwise scroll it into sight.
      const bool autoScroll = view->hasAutoScroll();
      view->setAutoScroll(false);
      if (row >= 0) view->selectionModel()->setCurrentIndex(model->index(row), QItemSelectionModel::NoUpdate);
      view->setAutoScroll(autoScroll);
    }
    // The scroll bar takes a place, and a list that grows with its rows its height in the page,
    // only once the rows are laid out. A list of its own read from its top (as every list is the
    // first time it shows rows) waits for the layout its reset already asked for: laid out now,
    // its rows would be laid out twice before they first show.
    if (place->scroll != 0 || page) {
      view->doItemsLayout();
      view->verticalScrollBar()->setValue(place->scroll);
    }
    const QString changed = model->takeChangedKey();
    const auto keepChangedInSight = [view, model, changed] {
      if (changed.isEmpty()) return;
      const int row = model->indexOfKey(changed);
      if (row >= 0) view->scrollTo(model->index(row), QAbstractItemView::EnsureVisible);
    };
    if (page && place->pageScroll >= 0) {
      settleRowsPageScroll(page);
      page->verticalScrollBar()->setValue(place->pageScroll);
    }
    keepChangedInSight();
    // Once the page's own layout has run: a page that laid out anew moves the place again.
    if (page && place->pageScroll >= 0)
      QTimer::singleShot(0, view, [view, page = QPointer<QScrollArea>(page), value = place->pageScroll,
                                   keepChangedInSight] {
        if (!page) return;
        view->doItemsLayout();
        settleRowsPageScroll(page);
        page->verticalScrollBar()->setValue(value);
        keepChangedInSight();
      });
  });
}

// ---- delegate ------------------------------------------------------------------------------------

QRect ActionRowDelegate::controlRect(const QRect& item, ActionRowLook::Control control, Qt::LayoutDirection direction) {
  if (control == ActionRowLook::Control::None) return {};
  const int width = control == ActionRowLook::Control::Button ? kActionRowButton : kActionRowSwitchWidth;
  const int height = control == ActionRowLook::Control::Button ? kActionRowButton : kActionRowSwitchHeight;
  // At the end side: the left in a right-to-left row.
  const int left = direction == Qt::RightToLeft ? item.left() + 8 : item.right() + 1 - 8 - width;
  return QRect(left, item.top() + (item.height() - height) / 2, width, height);
}

QPixmap PaintedRowDelegate::icon(AppIcon kind, int size, const QColor& color) const {
  return appIconPixmap(kind, size, color);
}

void ActionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const ActionRowModel*>(index.model());
  if (!model) return QStyledItemDelegate::paint(painter, option, index);
  const ActionRowLook look = model->lookAt(index.row());
  const Qt::LayoutDirection direction = option.direction;
  const bool rtl = direction == Qt::RightToLeft;
  const QRect item = option.rect;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);

  if (option.state & (QStyle::State_HasFocus | QStyle::State_Selected)) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(PageKit::tint(PageKit::blue, 22));
    painter->drawRoundedRect(QRectF(item).adjusted(1, 2, -1, -2), 8, 8);
  }
  if (dividers_ && index.row() > 0) {
    // A one-pixel line along the row's top, filled rather than stroked: a smoothed stroke is a path
    // the rasterizer walks (and may hand to its threads) for every row. Its square ends reach half
    // a pixel past each end, which a stroke shows as half-covered pixels.
    const QColor line(0xFFE0E0E0);
    QColor half = line;
    half.setAlpha(127);
    painter->fillRect(QRect(item.left(), item.top(), item.width() - 1, 1), line);
    painter->fillRect(QRect(item.left() - 1, item.top(), 1, 1), half);
    painter->fillRect(QRect(item.right(), item.top(), 1, 1), half);
  }

  // The avatar at the start side.
  const int avatarLeft = rtl ? item.right() + 1 - 4 - kActionRowAvatar : item.left() + 4;
  const QRect avatar(avatarLeft, item.top() + (item.height() - kActionRowAvatar) / 2, kActionRowAvatar,
                     kActionRowAvatar);
  const QColor avatarColor = look.avatarColor.isValid() ? look.avatarColor : PageKit::blue;
  painter->drawPixmap(avatar, appDiscPixmap(kActionRowAvatar, PageKit::tint(avatarColor, 40)));
  painter->drawPixmap(avatar.adjusted(9, 9, -9, -9), icon(look.avatar, 22, avatarColor));

  // The title over the subtitle, between the avatar and the control.
  const QRect control = controlRect(item, look.control, direction);
  const int textStart = 4 + kActionRowAvatar + 12;
  const int textEnd = look.control == ActionRowLook::Control::None ? 8 : 8 + control.width() + 10;
  const int textWidth = std::max(0, item.width() - textStart - textEnd);
  const int textLeft = rtl ? item.right() + 1 - textStart - textWidth : item.left() + textStart;
  const Qt::Alignment start = Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
  QFont bold = option.font;
  bold.setPixelSize(14);
  bold.setBold(true);
  QFont small = option.font;
  small.setPixelSize(12);
  const int middle = item.top() + item.height() / 2;
  painter->setFont(bold);
  painter->setPen(option.palette.color(QPalette::Text));
  drawLine(painter, QRect(textLeft, middle - 22, textWidth, 22), start, look.title, bold);
  painter->setFont(small);
  painter->setPen(look.subtitleColor.isValid() ? look.subtitleColor : PageKit::grey);
  drawLine(painter, QRect(textLeft, middle, textWidth, 20), start, look.subtitle, small);

  if (look.busy) painter->setOpacity(0.35);
  if (look.control == ActionRowLook::Control::Button) {
    const QPoint cursor = option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
    if (!look.busy && (option.state & QStyle::State_MouseOver) && control.contains(cursor)) {
      painter->drawPixmap(control, appDiscPixmap(kActionRowButton, PageKit::tint(PageKit::grey, 40)));
    }
    const QColor color = look.buttonColor.isValid() ? look.buttonColor : option.palette.color(QPalette::Text);
    painter->drawPixmap(control.adjusted(7, 7, -7, -7), icon(look.buttonIcon, kActionRowButton - 14, color));
  } else if (look.control == ActionRowLook::Control::Switch) {
    // A track with its knob at the end side when on.
    const QRectF track = QRectF(control).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(Qt::NoPen);
    painter->setBrush(look.checked ? PageKit::tint(PageKit::blue, 150) : QColor(0xFFBDBDBD));
    painter->drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    const bool atRight = look.checked != rtl;
    const qreal x = atRight ? track.right() - 2 - knob : track.left() + 2;
    painter->setBrush(look.checked ? PageKit::blue : QColor(0xFFFAFAFA));
    painter->drawEllipse(QRectF(x, track.top() + 2, knob, knob));
  }
  painter->restore();
}

struct ActionRowDelegate::ShapedLine {
  QTextLayout layout;
  qreal width = 0;
  qreal height = 0;
};

std::shared_ptr<const ActionRowDelegate::ShapedLine> ActionRowDelegate::shaped(QPainter* painter,
                                                                              const QString& text) const {
  // Only what the painter draws as one plain line, read in the order it is written: no breaks,
  // tabs or length variants, nothing to reorder, and no space at its end (which a line read right
  // to left places apart from its words).
  if (text.isEmpty() || text.back().isSpace() || text.back().category() == QChar::Other_Format) return nullptr;
  for (const QChar c : text)
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar(ushort(0x9c)) ||
        c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      return nullptr;
  if (painter->layoutDirection() == Qt::RightToLeft && tx::docs::keepOwnOrder(text) != text) return nullptr;
  if (painter->font() != linesFont_ || painter->layoutDirection() != linesDirection_) {
    lines_.clear();
    linesFont_ = painter->font();
    linesDirection_ = painter->layoutDirection();
  }
  if (const auto found = lines_.constFind(text); found != lines_.cend()) return *found;
  // Laid out as QPainter::drawText lays out a line in a rectangle: its own engine over the
  // painter's font, left-aligned in the painter's direction, one line of unbounded width.
  auto line = std::make_shared<ShapedLine>();
  line->layout.setText(text);
  line->layout.setFont(painter->font());
  QTextOption option;
  option.setTextDirection(painter->layoutDirection());
  option.setAlignment(Qt::AlignLeft);
  line->layout.setTextOption(option);
  line->layout.setCacheEnabled(true);
  line->layout.beginLayout();
  QTextLine only = line->layout.createLine();
  only.setLineWidth(0x01000000);
  only.setPosition(QPointF(0, 0));
  line->layout.endLayout();
  line->width = only.naturalTextWidth();
  line->height = only.ascent() + only.descent();
  // The rows on screen, and those scrolled past lately.
  if (lines_.size() >= 512) lines_.clear();
  lines_.insert(text, line);
  return line;
}

void ActionRowDelegate::drawLine(QPainter* painter, const QRect& rect, Qt::Alignment flags, const QString& text,
                                 const QFont& font) const {
  const std::shared_ptr<const ShapedLine> line = shaped(painter, text);
  // A line cut to fit is drawn the general way: cutting is rare, and the cut text is another line.
  if (!line || line->width > rect.width()) {
    drawReadingText(painter, rect, int(flags), QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
    return;
  }
  const QRectF r(rect);
  const qreal top = flags & Qt::AlignBottom ? r.height() - line->height
                    : flags & Qt::AlignVCenter ? (r.height() - line->height) / 2
                                               : 0;
  const QTextLine only = line->layout.lineAt(0);
  const qreal left = flags & Qt::AlignRight     ? r.width() - only.horizontalAdvance()
                     : flags & Qt::AlignHCenter ? (r.width() - only.horizontalAdvance()) / 2
                                                : 0;
  const qreal boundsLeft = flags & Qt::AlignRight     ? r.width() - line->width
                           : flags & Qt::AlignHCenter ? (r.width() - line->width) / 2
                                                      : 0;
  // Clipped to its rectangle when it overflows it, as drawText clips.
  const bool clip = !r.contains(QRectF(r.x() + boundsLeft, r.y() + top, line->width, line->height));
  if (clip) {
    painter->save();
    painter->setClipRect(r, Qt::IntersectClip);
  }
  only.draw(painter, QPointF(r.x() + left, r.y() + top));
  if (clip) painter->restore();
}

QSize ActionRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width() > 0 ? option.rect.width() : 400, rowHeight};
}

bool ActionRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
  const auto* model = qobject_cast<const ActionRowModel*>(index.model());
  if (event->type() != QEvent::ToolTip || !model) return QStyledItemDelegate::helpEvent(event, view, option, index);
  const ActionRowLook look = model->lookAt(index.row());
  if (controlRect(option.rect, look.control, option.direction).contains(event->pos()) && !look.controlText.isEmpty()) {
    tx::showPlainToolTip(event->globalPos(), look.controlText, view, {});
    return true;
  }
  QToolTip::hideText();
  return true;
}

// ---- view ----------------------------------------------------------------------------------------

SharedRowsList::SharedRowsList(QWidget* parent, const QString& objectName, SharedRowsModel* model,
                               QAbstractItemDelegate* delegate)
    : QListView(parent) {
  setObjectName(objectName);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setMouseTracking(true);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  viewport()->setAutoFillBackground(false);
  model->setParent(this);
  delegate->setParent(this);
  setModel(model);
  setItemDelegate(delegate);
  keepPlaceThroughReloads(this, model);
}

void SharedRowsList::growWithRows() {
  grows_ = true;
  // No scroll bar of its own: one that came and went would change the width the rows wrap in.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  updateGeometries();
}

void SharedRowsList::updateGeometries() {
  QListView::updateGeometries();
  if (!grows_) return;
  const int height = model()->rowCount() == 0 ? 0 : contentsSize().height() + 2 * frameWidth();
  if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

void SharedRowsList::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!grows_) return QListView::scrollTo(index, hint);
  QScrollArea* page = nullptr;
  for (QWidget* up = parentWidget(); up && !page; up = up->parentWidget()) page = qobject_cast<QScrollArea*>(up);
  if (!page || !page->widget() || !index.isValid()) return;
  const QRect row = visualRect(index);
  const QPoint top = viewport()->mapTo(page->widget(), row.topLeft());
  const QPoint bottom = viewport()->mapTo(page->widget(), row.bottomLeft());
  // The whole row when it fits, its top when it does not.
  page->ensureVisible(top.x(), bottom.y(), 0, 8);
  page->ensureVisible(top.x(), top.y(), 0, 8);
}

void SharedRowsList::wheelEvent(QWheelEvent* event) {
  if (!grows_) return QListView::wheelEvent(event);
  // The page scrolls, not the list.
  event->ignore();
}

void SharedRowsList::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid()) {
    activateCurrent(currentIndex().row());
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

ActionRowList::ActionRowList(QWidget* parent, const QString& objectName, ActionRowModel* model)
    : SharedRowsList(parent, objectName, model, new ActionRowDelegate),
      model_(model),
      delegate_(static_cast<ActionRowDelegate*>(itemDelegate())) {
  // One height for every row: the view lays out 100,000 rows without asking each for its size.
  setUniformItemSizes(true);
}

QRect ActionRowList::controlRectOf(int row) {
  if (row < 0 || row >= model_->rowCount()) return {};
  const QModelIndex at = model_->index(row);
  scrollTo(at);
  return ActionRowDelegate::controlRect(visualRect(at), model_->lookAt(row).control, layoutDirection());
}

void ActionRowList::activate(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const ActionRowLook look = model_->lookAt(row);
  if (look.control == ActionRowLook::Control::None || look.busy) return;
  emit controlActivated(row);
}

void ActionRowList::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  if (event->button() == Qt::LeftButton && index.isValid()) {
    const QRect control =
        ActionRowDelegate::controlRect(visualRect(index), model_->lookAt(index.row()).control, layoutDirection());
    if (control.contains(at)) {
      setCurrentIndex(index);
      activate(index.row());
      event->accept();
      return;
    }
  }
  QListView::mouseReleaseEvent(event);
}
