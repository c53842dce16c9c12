#include "app/core/widgets/conversation_view.h"

#include "app/core/widgets/linkified_text.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>

MessageTextSelector::MessageTextSelector(QAbstractItemView* view, tx::UrlLauncher& launcher, SpotOf spotOf)
    : QObject(view), view_(view), launcher_(launcher), spotOf_(std::move(spotOf)) {
  view->setMouseTracking(true);
  view->viewport()->setMouseTracking(true);
  view->viewport()->installEventFilter(this);
  // The text follows its row while the list scrolls or lays out again, and goes with it.
  connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
  connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
  const auto watchModel = [this] {
    if (!view_ || !view_->model()) return;
    connect(view_->model(), &QAbstractItemModel::modelReset, this, [this] { close(); }, Qt::UniqueConnection);
    connect(view_->model(), &QAbstractItemModel::layoutChanged, this, [this] { place(); }, Qt::UniqueConnection);
    connect(view_->model(), &QAbstractItemModel::rowsInserted, this, [this] { place(); }, Qt::UniqueConnection);
    connect(view_->model(), &QAbstractItemModel::rowsRemoved, this, [this] { place(); }, Qt::UniqueConnection);
    connect(view_->model(), &QAbstractItemModel::dataChanged, this, [this] { place(); }, Qt::UniqueConnection);
  };
  watchModel();
  if (view->selectionModel())
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
      // From the keyboard: the current message's text takes the keys, so Shift+arrows select in it.
      if (view_ && view_->hasFocus() && current.isValid()) open(current, true);
    });
}

LinkifiedText* MessageTextSelector::open(const QModelIndex& index, bool focus) {
  if (!view_ || !index.isValid()) return nullptr;
  const std::optional<Spot> spot = spotOf_(index);
  if (!spot || spot->text.isEmpty() || spot->rect.isEmpty()) {
    close();
    return nullptr;
  }
  if (label_ && shown_ == index) {
    place();
    if (focus) label_->setFocus();
    return label_;
  }
  close();
  LinkifiedText::TextStyle style{spot->ink, spot->font};
  label_ = new LinkifiedText(launcher_, spot->text, style, std::nullopt, true, view_->viewport());
  label_->setObjectName(QStringLiteral("selectableMessageText"));
  label_->setLayoutDirection(view_->layoutDirection());
  label_->setFocusPolicy(Qt::ClickFocus);
  label_->setAutoFillBackground(spot->ground.isValid());
  QPalette palette = label_->palette();
  if (spot->ground.isValid()) palette.setColor(QPalette::Window, spot->ground);
  label_->setPalette(palette);
  shown_ = index;
  place();
  label_->show();
  view_->viewport()->update();
  if (focus) label_->setFocus();
  return label_;
}

void MessageTextSelector::close() {
  shown_ = QPersistentModelIndex();
  if (label_) label_->deleteLater();
  label_ = nullptr;
  if (view_) view_->viewport()->update();
}

void MessageTextSelector::place() {
  if (!label_) return;
  if (!view_ || !shown_.isValid()) return close();
  const std::optional<Spot> spot = spotOf_(shown_);
  if (!spot || spot->rect.isEmpty()) return close();
  if (label_->fullText() != spot->text) label_->setText(spot->text);
  QRect rect = spot->rect;
  // The painted text and the label wrap alike within a pixel or two: the label never cuts a line.
  rect.setHeight(std::max(rect.height(), label_->heightForWidth(rect.width())));
  label_->setGeometry(rect);
}

bool MessageTextSelector::eventFilter(QObject* watched, QEvent* event) {
  if (view_ && watched == view_->viewport() && event->type() == QEvent::MouseMove) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A press that began a selection keeps its text while the mouse moves on.
    if (mouse->buttons() == Qt::NoButton) {
      const QPoint at = mouse->position().toPoint();
      const QModelIndex index = view_->indexAt(at);
      if (index.isValid() && index != shown_) {
        const std::optional<Spot> spot = spotOf_(index);
        if (spot && spot->rect.contains(at)) open(index);
      }
    }
  }
  return QObject::eventFilter(watched, event);
}
