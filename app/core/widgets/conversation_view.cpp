#include "app/core/widgets/conversation_view.h"

#include "app/core/data/conversation_feed.h"
#include "app/core/data/message_row.h"
#include "app/core/data/pool_work.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/own_font.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/linkified_text.h"
#include "platform/docs/bidi_text.h"
#include "app/core/widgets/text_line.h"
#include "platform/async/async.h"
#include "platform/ui/url_launcher.h"

#include <QAbstractItemView>
#include <QCache>
#include <QEasingCurve>
#include <QItemSelectionModel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSet>
#include <QTextLayout>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

MessageTextSelector::MessageTextSelector(QAbstractItemView* view, tx::UrlLauncher& launcher, SpotOf spotOf)
    : QObject(view), view_(view), launcher_(launcher), spotOf_(std::move(spotOf)) {
  view->setMouseTracking(true);
  view->viewport()->setMouseTracking(true);
  view->viewport()->installEventFilter(this);
  // The text follows its row while the list scrolls or lays out again, and goes with it.
  connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
  connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
  // The text follows the rows as they come and go (an older page inserted above it, a reload).
  if (QAbstractItemModel* model = view->model()) {
    connect(model, &QAbstractItemModel::modelReset, this, [this] { close(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { place(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { place(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { place(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { place(); });
  }
  if (view->selectionModel())
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
      // From the keyboard: the current message's text takes the keys, so Shift+arrows select in it.
      // A click (on an attachment, say) moves the current row too, and leaves no caret behind.
      if (view_ && view_->hasFocus() && current.isValid() && !pressing_) open(current, true);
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
  if (view_ && watched == view_->viewport()) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) pressing_ = true;
    else if (event->type() == QEvent::MouseButtonRelease) pressing_ = false;
  }
  if (view_ && watched == view_->viewport() && event->type() == QEvent::MouseMove) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A press that began a selection keeps its text while the mouse moves on.
    if (mouse->buttons() == Qt::NoButton) {
      // A release the list never saw (a dialog opened by the click took it) ends the press too.
      pressing_ = false;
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

// ---- bubbles ---------------------------------------------------------------------------------

namespace {
constexpr int kBubbleSideMargin = 12;
constexpr int kBubbleRowGap = 5;
constexpr int kBubbleAvatar = 32;
constexpr int kBubbleAvatarGap = 8;
constexpr int kBubblePad = 12;
constexpr double kBubbleShare = 0.73;
constexpr int kBubbleNameHeight = 20;
constexpr int kBubbleChipHeight = 20;
constexpr int kBubbleIcon = 18;
constexpr int kBubbleTallTile = 46;
constexpr int kBubbleShortTile = 32;
constexpr int kBubbleTileMinWidth = 220;
constexpr int kBubbleTimeHeight = 16;

QFont bubbleSized(const QFont& base, int pixels, bool bold = false) {
  QFont f = base;
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

struct BubbleFonts {
  QFont name, chip, text, time, tileName, tileDetail;
  explicit BubbleFonts(const QFont& base)
      : name(bubbleSized(base, 13, true)),
        chip(bubbleSized(base, 11, true)),
        text(ConversationDelegate::textFont(base)),
        time(bubbleSized(base, 11)),
        tileName(bubbleSized(base, 13, true)),
        tileDetail(bubbleSized(base, 11)) {}
};

// The message's text laid out in `width`, links marked; the layout's lines start at (0, 0).
struct LaidBubbleText {
  std::unique_ptr<QTextLayout> layout{};
  QList<QPair<int, int>> links{};  // start, length
  QStringList targets{};
  int width = 0;
  int height = 0;
};

// A bubble's text as it is laid out: right to left, numbers, signs and Latin words keep their own
// order ("-3", not "3-"), as on a label; a link is found again in the ordered text.
tx::docs::OrderedText bubbleOrdered(const QString& text, Qt::LayoutDirection direction) {
  return direction == Qt::RightToLeft ? tx::docs::keepOwnOrderPlaced(text) : tx::docs::OrderedText{text, {}};
}

void markLinks(LaidBubbleText& laid, const QString& text, const tx::docs::OrderedText& ordered) {
  int at = 0;
  for (const LinkifiedText::Piece& piece : LinkifiedText::split(text)) {
    if (piece.isLink) {
      const auto [start, length] = ordered.range(at, int(piece.text.size()));
      laid.links << qMakePair(start, length);
      laid.targets << piece.text;
    }
    at += int(piece.text.size());
  }
}

// Without `links`, only the lines: what a measure needs. A layout `kept` to be drawn keeps its
// glyphs (a layout throws them away once laid out, and shapes every line again each time it is
// drawn).
LaidBubbleText layBubbleText(const QString& text, const QFont& font, int width, Qt::LayoutDirection direction,
                             bool links = true, bool kept = false) {
  LaidBubbleText out;
  const tx::docs::OrderedText ordered = bubbleOrdered(text, direction);
  out.layout = std::make_unique<QTextLayout>(layoutText(ordered.text), font);
  out.layout->setCacheEnabled(kept);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(direction);
  option.setAlignment(Qt::AlignLeading);
  out.layout->setTextOption(option);
  if (links) markLinks(out, text, ordered);
  out.layout->beginLayout();
  qreal y = 0, widest = 0;
  for (;;) {
    QTextLine line = out.layout->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
    widest = std::max(widest, line.naturalTextWidth());
  }
  out.layout->endLayout();
  out.width = int(std::ceil(widest)) + 2;
  out.height = int(std::ceil(y));
  return out;
}

// The lines of a layout kept with its glyphs, laid again in `width` (the bubble's room, at least as
// wide as its widest line) without shaping them again; false when a line would hold other letters
// than before.
bool laidAgainIn(LaidBubbleText& laid, int width) {
  for (int i = 0; i < laid.layout->lineCount(); ++i) {
    QTextLine line = laid.layout->lineAt(i);
    const int start = line.textStart(), length = line.textLength();
    line.setLineWidth(width);
    if (line.textStart() != start || line.textLength() != length) return false;
  }
  return true;
}

QRect bubbleInside(const QRect& box, int x, int y, int w, int h, Qt::LayoutDirection d) {
  return CardDelegate::fromStart(box, x, y, w, h, d);
}

int bubbleTileHeight(const ConversationBubble::Tile& tile) {
  return tile.detail.isEmpty() ? kBubbleShortTile : kBubbleTallTile;
}

const ConversationModel* conversationOf(const QAbstractItemModel* model) {
  return qobject_cast<const ConversationModel*>(model);
}

QCoro::Task<> measuredAlready() { co_return; }

// Texts one pool job shapes at least: fewer are not worth waking another thread for.
constexpr int kMeasureShare = 32;
}  // namespace

// A row's text as it was last painted: shaped once while the row stays in sight, not again on each
// paint (a scroll paints every visible bubble many times). Laid out anew when the row's text, its
// width, direction or font changed.
struct ConversationDelegate::PaintedTexts {
  struct Text {
    QString text;
    int width = 0;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    QFont font;
    LaidBubbleText laid;
  };
  // More than a tall screen shows at once; the ones painted longest ago go first.
  QCache<quint64, Text> texts{400};
  // Texts just measured on this thread, with their glyphs, by text: a row is measured as it comes
  // into sight, right before it is painted, and its paint takes these instead of shaping it again.
  QCache<QString, Text> measured{64};

  void keepMeasured(const QString& text, const QFont& font, int width, Qt::LayoutDirection d, LaidBubbleText laid) {
    measured.insert(text, new Text{text, width, d, font, std::move(laid)});
  }

  const LaidBubbleText& of(quint64 key, const QString& text, const QFont& font, int width, Qt::LayoutDirection d) {
    if (Text* kept = texts.object(key);
        kept && kept->width == width && kept->direction == d && kept->text == text && kept->font == font)
      return kept->laid;
    std::unique_ptr<Text> fresh(measured.take(text));
    if (fresh && fresh->direction == d && fresh->font == font && laidAgainIn(fresh->laid, width)) {
      fresh->width = width;
      markLinks(fresh->laid, text, bubbleOrdered(text, d));
    } else {
      fresh = std::make_unique<Text>(Text{text, width, d, font, layBubbleText(text, font, width, d, true, true)});
    }
    Text* laid = fresh.release();
    texts.insert(key, laid);
    return laid->laid;
  }
};

// Each font made afresh from the view's is a font of its own (a copy changed in size), which
// allocates and looks its engine up again on its first use: six of them for every bubble painted
// or measured, were they made each time.
struct ConversationDelegate::KeptFonts {
  QFont base;
  std::optional<BubbleFonts> fonts;

  const BubbleFonts& of(const QFont& from) {
    if (!fonts || from != base) {
      base = from;
      fonts.emplace(from);
    }
    return *fonts;
  }
};

ConversationDelegate::ConversationDelegate(Describe describe, QObject* parent)
    : QStyledItemDelegate(parent),
      describe_(std::move(describe)),
      painted_(std::make_unique<PaintedTexts>()),
      fonts_(std::make_unique<KeptFonts>()) {}

ConversationDelegate::~ConversationDelegate() = default;

QFont ConversationDelegate::textFont(const QFont& base) { return bubbleSized(base, 14); }

ConversationDelegate::Geometry ConversationDelegate::geometry(const MessageRow& message, const QRect& rowRect,
                                                              Qt::LayoutDirection d, const QFont& font) const {
  return layOut(describe_(message), message.id(), rowRect, d, font);
}

namespace {
// Where the parts of a bubble lie from its top, and how tall it is: the same arithmetic for the
// height a row is given and for the parts painted in it.
struct BubbleRows {
  int nameTop = 0;
  int chipTop = 0;
  int textTop = 0;
  QList<int> tileTops{};
  int timeTop = 0;
  int height = 0;
};

BubbleRows bubbleRows(const ConversationBubble& b, int textHeight) {
  BubbleRows r;
  int y = 10;
  r.nameTop = y;
  if (!b.sender.isEmpty()) y += kBubbleNameHeight + 4;
  r.chipTop = y;
  if (!b.chip.isEmpty()) y += kBubbleChipHeight;
  if (!b.text.isEmpty()) {
    if (y > 10) y += 6;
    r.textTop = y;
    y += textHeight;
  }
  for (const ConversationBubble::Tile& tile : b.tiles) {
    if (y > 10) y += 6;
    r.tileTops << y;
    y += bubbleTileHeight(tile);
  }
  if (!b.time.isEmpty()) {
    y += 6;
    r.timeTop = y;
    y += kBubbleTimeHeight;
  }
  r.height = y + 8;
  return r;
}

int bubbleInnerMax(int rowWidth) { return std::max(80, int(rowWidth * kBubbleShare) - 2 * kBubblePad); }
}  // namespace

ConversationDelegate::Geometry ConversationDelegate::layOut(const ConversationBubble& b, const QString&,
                                                            const QRect& rowRect, Qt::LayoutDirection d,
                                                            const QFont& font) const {
  const BubbleFonts& fonts = fonts_->of(font);
  const bool avatar = !b.initials.isEmpty();
  const int innerMax = bubbleInnerMax(rowRect.width());
  const int extras = (b.more ? kBubbleIcon + 6 : 0) + (b.badge ? kBubbleIcon + 6 : 0);
  const int nameWidth =
      b.sender.isEmpty() ? 0 : std::min(QFontMetrics(fonts.name).horizontalAdvance(b.sender) + 2, innerMax - extras);
  const int chipWidth = b.chip.isEmpty() ? 0 : QFontMetrics(fonts.chip).horizontalAdvance(b.chip) + 20;
  const QSize laid = b.text.isEmpty() ? QSize(0, 0) : textSize(b.text, font, innerMax, d);
  const int timeWidth =
      b.time.isEmpty() ? 0 : QFontMetrics(fonts.time).horizontalAdvance(b.time) + (b.timeIcon ? kBubbleIcon : 4);
  int content = std::max({nameWidth + (b.sender.isEmpty() ? 0 : extras), chipWidth, laid.width(), timeWidth,
                          b.tiles.isEmpty() ? 0 : kBubbleTileMinWidth, 24});
  content = std::min(content, innerMax);

  Geometry g;
  const BubbleRows rows = bubbleRows(b, laid.height());
  const int bubbleHeight = rows.height;
  const int bubbleWidth = content + 2 * kBubblePad;
  const QRect line = rowRect.adjusted(0, kBubbleRowGap, 0, -kBubbleRowGap);
  const int avatarRoom = avatar ? kBubbleAvatar + kBubbleAvatarGap : 0;
  if (b.atEnd) {
    if (avatar)
      g.avatar =
          bubbleInside(line, line.width() - kBubbleSideMargin - kBubbleAvatar, 0, kBubbleAvatar, kBubbleAvatar, d);
    g.bubble = bubbleInside(line, line.width() - kBubbleSideMargin - avatarRoom - bubbleWidth, 0, bubbleWidth,
                            bubbleHeight, d);
  } else {
    if (avatar) g.avatar = bubbleInside(line, kBubbleSideMargin, 0, kBubbleAvatar, kBubbleAvatar, d);
    g.bubble = bubbleInside(line, kBubbleSideMargin + avatarRoom, 0, bubbleWidth, bubbleHeight, d);
  }
  if (!b.sender.isEmpty()) {
    int x = kBubblePad;
    g.name = bubbleInside(g.bubble, x, rows.nameTop, nameWidth, kBubbleNameHeight, d);
    x += nameWidth + 6;
    if (b.more) {
      g.more = bubbleInside(g.bubble, x, rows.nameTop + 1, kBubbleIcon, kBubbleIcon, d);
      x += kBubbleIcon + 6;
    }
    if (b.badge) g.badge = bubbleInside(g.bubble, x, rows.nameTop + 1, kBubbleIcon, kBubbleIcon, d);
  }
  if (!b.chip.isEmpty())
    g.chip = bubbleInside(g.bubble, kBubblePad, rows.chipTop, std::min(chipWidth, content), kBubbleChipHeight, d);
  if (!b.text.isEmpty()) g.text = bubbleInside(g.bubble, kBubblePad, rows.textTop, content, laid.height(), d);
  for (int i = 0; i < rows.tileTops.size(); ++i)
    g.tiles << bubbleInside(g.bubble, kBubblePad, rows.tileTops[i], content, bubbleTileHeight(b.tiles[i]), d);
  if (!b.time.isEmpty()) g.time = bubbleInside(g.bubble, kBubblePad, rows.timeTop, timeWidth, kBubbleTimeHeight, d);
  g.height = bubbleHeight + 2 * kBubbleRowGap;
  return g;
}

QSize ConversationDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const ConversationModel* model = conversationOf(index.model());
  if (!model) return QStyledItemDelegate::sizeHint(option, index);
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  const int width = view ? view->viewport()->width() : std::max(400, option.rect.width());
  const quint64 key = model->keyAt(index.row());
  const auto kept = heights_.constFind(key);
  if (kept != heights_.cend() && kept->first == width) return {width, kept->second};
  // Only the height: the widths of the name, the role and the time do not change it, and the
  // text's height is kept by text, so a row measured again (names came, rights changed) costs no
  // shaping.
  const ConversationBubble b = describe_(model->messageAt(index.row()));
  const int textHeight =
      b.text.isEmpty() ? 0 : textSize(b.text, option.font, bubbleInnerMax(width), option.direction).height();
  const int height = bubbleRows(b, textHeight).height + 2 * kBubbleRowGap;
  heights_.insert(key, qMakePair(width, height));
  return {width, height};
}

bool ConversationDelegate::textKept(const QString& text, const QStyleOptionViewItem& option) const {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  const int width = view ? view->viewport()->width() : std::max(400, option.rect.width());
  return text.isEmpty() || (bubbleInnerMax(width) == textWidth_ && option.direction == textDirection_ &&
                            fonts_->of(option.font).text == textFont_ && textSizes_.contains(text));
}

int ConversationDelegate::heightWithoutShaping(const QStyleOptionViewItem& option, const QModelIndex& index,
                                               bool* exact) const {
  *exact = true;
  const ConversationModel* model = conversationOf(index.model());
  if (!model) return sizeHint(option, index).height();
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  const int width = view ? view->viewport()->width() : std::max(400, option.rect.width());
  const auto kept = heights_.constFind(model->keyAt(index.row()));
  if (kept != heights_.cend() && kept->first == width) return kept->second;
  const ConversationBubble b = describe_(model->messageAt(index.row()));
  const QFont& font = fonts_->of(option.font).text;
  const int innerMax = bubbleInnerMax(width);
  if (b.text.isEmpty() || (innerMax == textWidth_ && option.direction == textDirection_ && font == textFont_ &&
                           textSizes_.contains(b.text)))
    return sizeHint(option, index).height();
  // A guess: the text's length in average letters, wrapped in the bubble's widest room, one line for
  // each line the writer broke.
  *exact = false;
  const QFontMetrics metrics(font);
  const qsizetype breaks = b.text.count(QLatin1Char('\n'));
  const qint64 advance = qint64(b.text.size()) * std::max(1, metrics.averageCharWidth());
  const int lines = int(breaks + 1 + advance / std::max(1, innerMax));
  return bubbleRows(b, lines * metrics.lineSpacing()).height + 2 * kBubbleRowGap;
}

QSize ConversationDelegate::textSize(const QString& text, const QFont& base, int width, Qt::LayoutDirection d) const {
  const QFont& font = fonts_->of(base).text;
  measuringFor(width, d, font);
  const auto kept = textSizes_.constFind(text);
  if (kept != textSizes_.cend()) return *kept;
  LaidBubbleText laid = layBubbleText(text, font, width, d, false, true);
  const QSize size(laid.width, laid.height);
  painted_->keepMeasured(text, font, width, d, std::move(laid));
  return *textSizes_.insert(text, size);
}

void ConversationDelegate::measuringFor(int width, Qt::LayoutDirection d, const QFont& font) const {
  if (width == textWidth_ && d == textDirection_ && font == textFont_) return;
  textSizes_.clear();
  textWidth_ = width;
  textDirection_ = d;
  textFont_ = font;
}

QCoro::Task<> ConversationDelegate::measureAhead(QStringList texts, int viewWidth, Qt::LayoutDirection d, QFont base) {
  QPointer<ConversationDelegate> self(this);
  const int width = bubbleInnerMax(viewWidth);
  const QFont font = textFont(base);
  const auto current = [&] { return width == textWidth_ && d == textDirection_ && font == textFont_; };
  QStringList fresh;
  QSet<QString> seen;
  for (QString& text : texts)
    if (!text.isEmpty() && !(current() && textSizes_.contains(text)) && !seen.contains(text)) {
      seen.insert(text);
      fresh << std::move(text);
    }
  if (fresh.isEmpty()) co_return;
  const int threads = std::clamp(QThreadPool::globalInstance()->maxThreadCount(), 1, 4);
  const int parts = std::clamp(int(fresh.size()) / kMeasureShare, 1, threads);
  std::vector<QCoro::Task<QList<QSize>>> work;
  work.reserve(size_t(parts));
  for (int part = 0; part < parts; ++part) {
    const qsizetype from = fresh.size() * part / parts, to = fresh.size() * (part + 1) / parts;
    // The same lines as on this thread: only the measure, without looking for links.
    std::function<QList<QSize>()> shape = [share = fresh.mid(from, to - from), own = fontOfItsOwn(font), width, d] {
      QList<QSize> sizes;
      sizes.reserve(share.size());
      for (const QString& text : share) {
        const LaidBubbleText laid = layBubbleText(text, own, width, d, false);
        sizes << QSize(laid.width, laid.height);
      }
      return sizes;
    };
    work.push_back(poolwork::run(std::move(shape)));
  }
  QList<QSize> sizes;
  sizes.reserve(fresh.size());
  for (const QCoro::Task<QList<QSize>>& part : work) sizes += co_await part;
  if (!self) co_return;
  // The view laid out in another width, direction or font meanwhile: the sizes are not its.
  if (textWidth_ >= 0 && !current()) co_return;
  measuringFor(width, d, font);
  for (qsizetype i = 0; i < fresh.size() && i < sizes.size(); ++i) textSizes_.insert(fresh.at(i), sizes.at(i));
}

QPixmap ConversationDelegate::icon(AppIcon which, int size, const QColor& color) const {
  return appIconPixmap(which, size, color);
}

void ConversationDelegate::clear() {
  // The texts' heights stay: a text laid out in the same width and font is as tall as before. So
  // do the painted texts (each is checked against its row's text and width when painted): names
  // that came in change no text.
  heights_.clear();
  emit sizeHintChanged(QModelIndex());
}

void ConversationDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const ConversationModel* model = conversationOf(index.model());
  if (!model) return QStyledItemDelegate::paint(p, option, index);
  const MessageRow message = model->messageAt(index.row());
  const Qt::LayoutDirection d = option.direction;
  const BubbleFonts& fonts = fonts_->of(option.font);
  const ConversationBubble b = describe_(message);
  const Geometry g = layOut(b, message.id(), option.rect, d, option.font);
  const QColor ink = b.ink.isValid() ? b.ink : option.palette.color(QPalette::Text);
  const QColor soft = b.soft.isValid() ? b.soft : PageKit::grey;

  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (!g.avatar.isNull()) CardDelegate::paintAvatar(p, g.avatar, b.initials, b.avatarColor, fonts.name);

  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(g.bubble).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  if (b.groundEnd.isValid()) {
    QLinearGradient fill(g.bubble.topLeft(), g.bubble.bottomRight());
    fill.setColorAt(0, b.ground);
    fill.setColorAt(1, b.groundEnd);
    p->fillPath(bubble, fill);
  } else {
    p->fillPath(bubble, b.ground.isValid() ? b.ground : QColor(Qt::white));
  }
  if (b.border.isValid()) {
    p->setPen(QPen(b.border, 1));
    p->drawPath(bubble);
  }

  const int textFlags = Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine;
  if (!g.name.isNull()) {
    p->setFont(fonts.name);
    p->setPen(ink);
    drawReadingText(p, g.name, textFlags,
                    QFontMetrics(fonts.name).elidedText(b.sender, Qt::ElideRight, g.name.width()));
  }
  if (!g.more.isNull()) p->drawPixmap(g.more, icon(AppIcon::MoreVert, kBubbleIcon, soft));
  if (!g.badge.isNull() && b.badge) p->drawPixmap(g.badge, icon(*b.badge, kBubbleIcon, b.badgeColor));
  if (!g.chip.isNull())
    CardDelegate::paintChip(p, g.chip, 0, g.chip.center().y(), b.chip, b.chipColor, fonts.chip, d, kBubbleChipHeight,
                            g.chip.width());

  // A row whose text lies selectable over the bubble leaves it to that text.
  if (!g.text.isNull() && !(textElsewhere && textElsewhere(index))) {
    const LaidBubbleText& laid = painted_->of(model->keyAt(index.row()), b.text, fonts.text, g.text.width(), d);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& [start, length] : laid.links) {
      QTextLayout::FormatRange range;
      range.start = start;
      range.length = length;
      range.format.setForeground(b.link.isValid() ? b.link : PageKit::blue);
      range.format.setFontUnderline(true);
      range.format.setFontWeight(QFont::DemiBold);
      formats << range;
    }
    p->setPen(ink);
    laid.layout->draw(p, g.text.topLeft(), formats.toVector());
  }

  for (int i = 0; i < b.tiles.size() && i < g.tiles.size(); ++i) {
    const ConversationBubble::Tile& tile = b.tiles[i];
    const QRect box = g.tiles[i];
    const int h = box.height();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(box), 10, 10);
    p->fillPath(shape, b.tileGround.isValid() ? b.tileGround : QColor(0xFFF1F4FA));
    const QColor accent = b.own && b.groundEnd.isValid() ? QColor(Qt::white) : PageKit::blue;
    const int glyph = tile.detail.isEmpty() ? 16 : 22;
    p->drawPixmap(bubbleInside(box, 10, (h - glyph) / 2, glyph, glyph, d), icon(tile.icon, glyph, accent));
    p->drawPixmap(bubbleInside(box, box.width() - 10 - kBubbleIcon, (h - kBubbleIcon) / 2, kBubbleIcon, kBubbleIcon, d),
                  icon(AppIcon::ArrowForward, kBubbleIcon, soft));
    const int textX = 10 + glyph + 8;
    const int textWidth = box.width() - textX - kBubbleIcon - 16;
    p->setFont(fonts.tileName);
    p->setPen(tile.detail.isEmpty() ? accent : ink);
    const QRect nameBox = tile.detail.isEmpty() ? bubbleInside(box, textX, 0, textWidth, h, d)
                                                : bubbleInside(box, textX, 5, textWidth, 20, d);
    drawReadingText(p, nameBox, textFlags,
                    QFontMetrics(fonts.tileName).elidedText(tile.name, Qt::ElideRight, textWidth));
    if (!tile.detail.isEmpty()) {
      p->setFont(fonts.tileDetail);
      p->setPen(soft);
      // The detail is Latin text: isolated, so that "60 B" does not read "B 60" in a right-to-left line.
      p->drawText(bubbleInside(box, textX, 25, textWidth, 16, d), textFlags,
                  QChar(0x2066) + tile.detail + QChar(0x2069));
    }
  }

  if (!g.time.isNull()) {
    const int shift = b.timeIcon ? 16 : 0;
    if (b.timeIcon) p->drawPixmap(bubbleInside(g.time, 0, 2, 12, 12, d), icon(AppIcon::Clock, 12, soft));
    p->setFont(fonts.time);
    p->setPen(soft);
    drawReadingText(p, bubbleInside(g.time, shift, 0, g.time.width() - shift, kBubbleTimeHeight, d), textFlags, b.time);
  }
  p->restore();
}

ConversationDelegate::Hit ConversationDelegate::hitAt(const MessageRow& message, const QRect& rowRect,
                                                      Qt::LayoutDirection d, const QFont& font,
                                                      const QPoint& point) const {
  Hit hit;
  const ConversationBubble b = describe_(message);
  const Geometry g = layOut(b, message.id(), rowRect, d, font);
  if (!g.more.isNull() && g.more.adjusted(-6, -6, 6, 6).contains(point)) {
    hit.kind = Hit::More;
    return hit;
  }
  for (int i = 0; i < b.tiles.size() && i < g.tiles.size(); ++i)
    if (g.tiles[i].contains(point)) {
      hit.kind = Hit::Tile;
      hit.tileIndex = i;
      return hit;
    }
  if (g.text.contains(point)) {
    const LaidBubbleText laid = layBubbleText(b.text, fonts_->of(font).text, g.text.width(), d);
    const QPointF local = point - g.text.topLeft();
    for (int i = 0; i < laid.layout->lineCount(); ++i) {
      const QTextLine line = laid.layout->lineAt(i);
      if (local.y() < line.y() || local.y() >= line.y() + line.height()) continue;
      const int cursor = line.xToCursor(local.x());
      for (int k = 0; k < laid.links.size(); ++k)
        if (cursor >= laid.links[k].first && cursor < laid.links[k].first + laid.links[k].second) {
          hit.kind = Hit::Link;
          hit.link = laid.targets[k];
          return hit;
        }
    }
  }
  return hit;
}

bool ConversationDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
  const ConversationModel* conversation = conversationOf(model);
  if (!conversation || event->type() != QEvent::MouseButtonRelease)
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  // A copy: a handler may take the message out of the list while the others still read it.
  const Held<MessageRow> message(conversation->messageAt(index.row()).json());
  const Hit hit = hitAt(message, option.rect, option.direction, option.font, mouse->position().toPoint());
  switch (hit.kind) {
    case Hit::More:
      emit messageMenuRequested(message);
      return true;
    case Hit::Tile:
      emit tileOpened(message, hit.tileIndex);
      return true;
    case Hit::Link: emit linkActivated(hit.link); return true;
    case Hit::None: break;
  }
  return false;
}

// ---- view ------------------------------------------------------------------------------------
ConversationModel* ConversationView::conversation() const { return model_; }

ConversationView::ConversationView(ConversationModel* model, tx::UrlLauncher& launcher,
                                   ConversationDelegate::Describe describe, QWidget* parent)
    : QListView(parent), model_(model), launcher_(launcher) {
  setObjectName(QStringLiteral("messageList"));
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalScrollBar()->setSingleStep(24);
  // A scroll bar that comes and goes would change the width, and with it every bubble's height.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(false);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  bubbles_ = new ConversationDelegate(std::move(describe), this);
  setModel(model);
  setItemDelegate(bubbles_);
  // Before the selectable text's own connection: it asks where its row lies now.
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent, int first, int last) {
    if (parent != rootIndex()) return;
    const size_t count = size_t(last - first + 1);
    if (heights_.size() == size_t(model_->rowCount()) + count && size_t(last) < heights_.size()) {
      guesses_ -= int(std::count(guessed_.begin() + first, guessed_.begin() + last + 1, char(1)));
      heights_.erase(heights_.begin() + first, heights_.begin() + last + 1);
      guessed_.erase(guessed_.begin() + first, guessed_.begin() + last + 1);
      tops_.resize(heights_.size() + 1);
      for (size_t i = size_t(first); i < heights_.size(); ++i) tops_[i + 1] = tops_[i] + heights_[i];
    } else {
      heights_.clear();
      guessed_.clear();
    }
    updateGeometries();
    viewport()->update();
    settleInSight();
  });
  connect(bubbles_, &ConversationDelegate::messageMenuRequested, this, &ConversationView::messageMenuRequested);
  connect(bubbles_, &ConversationDelegate::tileOpened, this, &ConversationView::tileOpened);
  connect(bubbles_, &ConversationDelegate::linkActivated, this, [this](const QString& address) {
    const auto target = LinkifiedText::linkTarget(address);
    if (target) tx::detach(launcher_.launch(*target), "conversation link");
    else emit linkRefused(address);
  });
  selector_ = new MessageTextSelector(this, launcher, [this](const QModelIndex& index) {
    std::optional<MessageTextSelector::Spot> spot;
    if (!model_ || !index.isValid() || index.row() >= model_->rowCount()) return spot;
    const MessageRow message = model_->messageAt(index.row());
    const ConversationBubble b = bubbles_->describe(message);
    if (b.text.isEmpty()) return spot;
    const auto g = bubbles_->geometry(message, visualRect(index), layoutDirection(), font());
    spot = MessageTextSelector::Spot{g.text, b.text, ConversationDelegate::textFont(font()),
                                     b.ink.isValid() ? b.ink : palette().color(QPalette::Text), QColor()};
    return spot;
  });
  bubbles_->textElsewhere = [this](const QModelIndex& index) { return selector_ && selector_->openIndex() == index; };
  // The rows' texts (what the model shows of each, and what the bubbles show) are shaped on the
  // pool before the rows go in. The model may outlive the view.
  model->setMeasure([view = QPointer<ConversationView>(this)](const MessageRows& rows) {
    // A page of older rows goes in above what is read: its rows are placed at a guessed height and
    // measured when the reader comes to them, most never are.
    if (!view ||
        (view->model_ && view->model_->rowCount() > 0 && !rows.isEmpty() &&
         rows.last().createdAtMs() <= view->model_->createdAtMsAt(0)))
      return measuredAlready();
    // So do live rows going in below a reader who scrolled up: they come into sight when the reader
    // scrolls down to them, if ever, and a burst of them waits on no shaping of its texts.
    if (view->model_ && view->model_->rowCount() > 0 && !view->atNewest_ && !view->slidePending_ && !view->slide_ &&
        !rows.isEmpty() &&
        rows.first().createdAtMs() >= view->model_->createdAtMsAt(view->model_->rowCount() - 1))
      return measuredAlready();
    QStringList texts;
    if (view) {
      texts.reserve(rows.size());
      for (qsizetype i = 0; i < rows.size(); ++i) texts << rows.at(i).messageText();
    }
    return view ? view->bubbles_->measureAhead(std::move(texts), view->viewport()->width(), view->layoutDirection(),
                                               view->font())
                : measuredAlready();
  });
  connect(model, &QAbstractItemModel::modelReset, viewport(), qOverload<>(&QWidget::update));

  // Rows going in above what the user reads keep it in its place (its distance from the bottom of
  // the range); rows going in at the end are followed when the user is at the newest message.
  connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex&, int first, int) {
    if (!model_ || atNewest_) return;
    if (first >= model_->rowCount()) keepFromBottom_.reset();
    else if (!keepFromBottom_) keepFromBottom_ = verticalScrollBar()->maximum() - verticalScrollBar()->value();
  });
  connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { keepFromBottom_.reset(); });
  // What the user just sent is shown, even when they had scrolled up to read: it is what they look for.
  connect(model, &ConversationModel::sentShown, this, [this] {
    keepFromBottom_.reset();
    atNewest_ = true;
    scrollToNewest();
  });
  // A list read anew opens at its newest message.
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    keepFromBottom_.reset();
    atNewest_ = true;
    // The rows read anew have keys of their own: the heights kept under the old ones would only
    // pile up.
    bubbles_->clear();
  });
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ConversationView::onRangeChanged);
  connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, &ConversationView::stopSliding);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // Anything else that moves the list (the keyboard, a page of older rows kept in place) ends a
    // slide to the newest message: left running, it would pull the reader back down when it ends.
    if (auto* slide = qobject_cast<QVariantAnimation*>(slide_.data());
        slide && slide->state() == QAbstractAnimation::Running && slide->currentValue().toInt() != value)
      stopSliding();
    if (!keeping_) {
      keepFromBottom_.reset();
      slidePending_ = false;
    }
    atNewest_ = isAtNewest();
    askOlderIfAtTop();
  });
}

void ConversationView::onRangeChanged(int, int maximum) {
  QScrollBar* bar = verticalScrollBar();
  if (keepFromBottom_) {
    keeping_ = true;
    bar->setValue(maximum - *keepFromBottom_);
    keeping_ = false;
  } else if (atNewest_) {
    keeping_ = true;
    bar->setValue(maximum);
    keeping_ = false;
  }
}

void ConversationView::askOlderIfAtTop() {
  QScrollBar* bar = verticalScrollBar();
  if (model_ && bar->maximum() > 0 && bar->value() <= olderThreshold) model_->fetchOlder();
}

bool ConversationView::isAtNewest() const {
  const QScrollBar* bar = verticalScrollBar();
  return bar->value() >= bar->maximum() - 4;
}

ConversationDelegate::Geometry ConversationView::geometryOf(int row) const {
  if (!model_ || row < 0 || row >= model_->rowCount()) return {};
  return bubbles_->geometry(model_->messageAt(row), visualRect(model_->index(row)), layoutDirection(), font());
}

void ConversationView::relayout() {
  bubbles_->clear();
  if (model_) model_->touchAll();
}

void ConversationView::scrollToNewest() {
  // After the view has laid out the rows it gained, so that the end of the range is theirs.
  slidePending_ = true;
  QTimer::singleShot(0, this, [this] {
    // The reader moved the list before the slide could start: it stays where they put it.
    if (!std::exchange(slidePending_, false)) return;
    stopSliding();
    QScrollBar* bar = verticalScrollBar();
    auto* slide = new QPropertyAnimation(bar, "value", this);
    slide_ = slide;
    slide->setObjectName(QStringLiteral("scrollToBottom"));
    slide->setDuration(tx::scaled(std::chrono::milliseconds(300)));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(bar->value());
    slide->setEndValue(bar->maximum());
    // A range that grows while it slides (a late layout) still ends at the bottom.
    connect(slide, &QPropertyAnimation::finished, bar, [bar] { bar->setValue(bar->maximum()); });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

void ConversationView::stopSliding() {
  if (slide_) slide_->stop();
}

void ConversationView::wheelEvent(QWheelEvent* event) {
  stopSliding();
  QListView::wheelEvent(event);
}

// ---- placing the rows ------------------------------------------------------------------------
// The list view's own layout is never run: every call that would run it is answered here.

int ConversationView::measure(int row, QStyleOptionViewItem& option) const {
  const QModelIndex index = model()->index(row, 0, rootIndex());
  return std::max(0, itemDelegateForIndex(index)->sizeHint(option, index).height());
}

void ConversationView::placeAll() const {
  const int count = model() ? model()->rowCount(rootIndex()) : 0;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = viewport()->rect();
  // The same rows placed again (another width, names that came): a row still unmeasured stays a
  // guess until it comes into sight, or every row of the pages read back would be shaped here.
  std::vector<char> guessed(size_t(count), 0);
  if (guessed_.size() == size_t(count)) guessed.swap(guessed_);
  heights_.resize(size_t(count));
  tops_.resize(size_t(count) + 1);
  tops_[0] = 0;
  guesses_ = 0;
  for (int row = 0; row < count; ++row) {
    const QModelIndex index = model()->index(row, 0, rootIndex());
    bool exact = true;
    heights_[size_t(row)] = guessed[size_t(row)] && itemDelegateForIndex(index) == bubbles_
                                ? bubbles_->heightWithoutShaping(option, index, &exact)
                                : measure(row, option);
    guessed[size_t(row)] = exact ? 0 : 1;
    guesses_ += exact ? 0 : 1;
    tops_[size_t(row) + 1] = tops_[size_t(row)] + heights_[size_t(row)];
  }
  guessed_.swap(guessed);
  placedWidth_ = viewport()->width();
}

void ConversationView::ensurePlaced() const {
  if (tops_.empty() || heights_.size() != size_t(model() ? model()->rowCount(rootIndex()) : 0)) placeAll();
}

int ConversationView::rowAtY(int y) const {
  if (y < 0 || heights_.empty() || y >= contentHeight()) return -1;
  return int(std::upper_bound(tops_.begin(), tops_.end(), y) - tops_.begin()) - 1;
}

void ConversationView::doItemsLayout() {
  placeAll();
  // Ends a layout still scheduled, sets the scroll bar's range and repaints.
  QAbstractItemView::doItemsLayout();
  settleInSight();
}

void ConversationView::reset() {
  QListView::reset();
  heights_.clear();
  tops_.clear();
  guessed_.clear();
  guesses_ = 0;
}

void ConversationView::settleInSight() {
  if (guesses_ == 0 || settling_ || tops_.empty()) return;
  settling_ = true;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = viewport()->rect();
  QScrollBar* bar = verticalScrollBar();
  // A row measured can bring others into sight (it was guessed taller than it is): a few rounds.
  for (int round = 0; round < 8 && guesses_ > 0; ++round) {
    const int value = verticalOffset(), seen = viewport()->height();
    const int first = rowAtY(value);
    if (first < 0) break;
    int anchor = -1;
    std::vector<int> guessed;
    for (int row = first; size_t(row) < heights_.size() && tops_[size_t(row)] < value + seen; ++row) {
      if (guessed_[size_t(row)]) guessed.push_back(row);
      else if (anchor < 0) anchor = row;
    }
    if (guessed.empty()) break;
    const int anchorOnScreen = anchor < 0 ? 0 : tops_[size_t(anchor)] - value;
    for (const int row : guessed) {
      heights_[size_t(row)] = measure(row, option);
      guessed_[size_t(row)] = 0;
      --guesses_;
    }
    for (size_t i = size_t(guessed.front()); i < heights_.size(); ++i) tops_[i + 1] = tops_[i] + heights_[i];
    // At the newest message, or with rows just gone in above, the range's change keeps the place.
    updateGeometries();
    if (anchor >= 0 && !atNewest_ && !keepFromBottom_ && bar->value() != tops_[size_t(anchor)] - anchorOnScreen) {
      keeping_ = true;
      bar->setValue(tops_[size_t(anchor)] - anchorOnScreen);
      keeping_ = false;
    }
    viewport()->update();
  }
  settling_ = false;
}

void ConversationView::rowsInserted(const QModelIndex& parent, int first, int last) {
  if (parent != rootIndex() || !model()) return QAbstractItemView::rowsInserted(parent, first, last);
  const size_t count = size_t(last - first + 1);
  const int seenTop = verticalOffset();
  if (!tops_.empty() && heights_.size() + count == size_t(model()->rowCount(rootIndex())) &&
      size_t(first) <= heights_.size()) {
    // Only the rows that came measure; the ones after them move down by their height.
    const int at = tops_[size_t(first)];
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = viewport()->rect();
    std::vector<int> fresh(count);
    std::vector<char> guessed(count, 0);
    int added = 0;
    for (size_t i = 0; i < count; ++i) {
      const QModelIndex index = model()->index(first + int(i), 0, rootIndex());
      bool exact = true;
      if (itemDelegateForIndex(index) != bubbles_) {
        fresh[i] = measure(first + int(i), option);
      } else if (!heights_.empty() && model_ &&
                 !bubbles_->textKept(model_->messageAt(first + int(i)).messageText(), option)) {
        // Unmeasured (a page of older rows): as tall as the rows held are on average, without
        // describing the bubble; its height comes when it comes into sight.
        exact = false;
        fresh[i] = contentHeight() / int(heights_.size());
      } else {
        fresh[i] = bubbles_->heightWithoutShaping(option, index, &exact);
      }
      guessed[i] = exact ? 0 : 1;
      guesses_ += exact ? 0 : 1;
      added += fresh[i];
    }
    heights_.insert(heights_.begin() + first, fresh.begin(), fresh.end());
    guessed_.insert(guessed_.begin() + first, guessed.begin(), guessed.end());
    tops_.resize(heights_.size() + 1);
    for (size_t i = size_t(first); i < heights_.size(); ++i) tops_[i + 1] = tops_[i] + heights_[i];
    // Rows in above what is shown: when the reader's place is kept, the scroll bar moves by their
    // height and nothing on screen changes. Rows in below it change nothing on screen either.
    shiftedAbove_ = at <= seenTop ? added : 0;
    updateGeometries();
    const bool kept = at <= seenTop && verticalOffset() - seenTop == added;
    shiftedAbove_ = 0;
    if (!kept && at < seenTop + viewport()->height()) viewport()->update();
  } else {
    placeAll();
    updateGeometries();
    viewport()->update();
  }
  settleInSight();
  QAbstractItemView::rowsInserted(parent, first, last);
}

void ConversationView::rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
  // The heights go when the rows have gone (the model still holds them now).
  QAbstractItemView::rowsAboutToBeRemoved(parent, first, last);
}

void ConversationView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles) {
  // A few rows changed: measured again (their bubbles keep their heights, unless told to forget
  // them). Every row changed: the bubbles forgot their heights, and a layout of every row follows.
  constexpr int kMeasuredAtOnce = 64;
  if (topLeft.isValid() && bottomRight.isValid() && topLeft.parent() == rootIndex() && !tops_.empty() &&
      heights_.size() == size_t(model()->rowCount(rootIndex())) &&
      bottomRight.row() - topLeft.row() < kMeasuredAtOnce) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = viewport()->rect();
    bool moved = false;
    for (int row = topLeft.row(); row <= bottomRight.row() && size_t(row) < heights_.size(); ++row) {
      const int height = measure(row, option);
      moved = moved || height != heights_[size_t(row)];
      heights_[size_t(row)] = height;
      if (guessed_[size_t(row)]) --guesses_;
      guessed_[size_t(row)] = 0;
    }
    if (moved) {
      for (size_t i = size_t(topLeft.row()); i < heights_.size(); ++i) tops_[i + 1] = tops_[i] + heights_[i];
      updateGeometries();
      viewport()->update();
    }
  }
  QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void ConversationView::updateGeometries() {
  ensurePlaced();
  QScrollBar* bar = verticalScrollBar();
  const int seen = viewport()->height();
  bar->setPageStep(seen);
  bar->setRange(0, std::max(0, contentHeight() - seen));
  horizontalScrollBar()->setRange(0, 0);
  QAbstractItemView::updateGeometries();
}

void ConversationView::resizeEvent(QResizeEvent* event) {
  QAbstractItemView::resizeEvent(event);
  // Another width wraps the texts anew: every row is measured again once the resizing settles.
  if (placedWidth_ >= 0 && viewport()->width() != placedWidth_) scheduleDelayedItemsLayout();
  else settleInSight();
}

void ConversationView::scrollContentsBy(int dx, int dy) {
  if (dx == 0 && shiftedAbove_ != 0 && dy == -shiftedAbove_) {
    shiftedAbove_ = 0;
    return;
  }
  QAbstractItemView::scrollContentsBy(dx, dy);
  // The rows that came into sight are measured now, before they are painted, and the move is the
  // reader's (when the view did not make it): the place is no longer kept from the bottom, and the
  // newest message no longer followed unless the move ends there. (The scroll bar tells the rest
  // of the view after this.)
  if (!keeping_) {
    keepFromBottom_.reset();
    atNewest_ = isAtNewest();
  }
  settleInSight();
}

QRect ConversationView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || index.column() != 0) return {};
  ensurePlaced();
  const size_t row = size_t(index.row());
  if (row >= heights_.size()) return {};
  return {0, tops_[row] - verticalOffset(), viewport()->width(), heights_[row]};
}

QModelIndex ConversationView::indexAt(const QPoint& point) const {
  ensurePlaced();
  if (point.x() < 0 || point.x() >= viewport()->width()) return {};
  const int row = rowAtY(point.y() + verticalOffset());
  return row < 0 ? QModelIndex() : model()->index(row, 0, rootIndex());
}

void ConversationView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  const QRect rect = visualRect(index);
  if (!rect.isValid()) return;
  QScrollBar* bar = verticalScrollBar();
  const int seen = viewport()->height();
  const int top = rect.top() + bar->value(), bottom = top + rect.height();
  int value = bar->value();
  switch (hint) {
    case EnsureVisible:
      if (top < value) value = top;
      else if (bottom > value + seen) value = std::min(top, bottom - seen);
      break;
    case PositionAtTop: value = top; break;
    case PositionAtBottom: value = bottom - seen; break;
    case PositionAtCenter: value = top - (seen - rect.height()) / 2; break;
  }
  bar->setValue(value);
}

int ConversationView::horizontalOffset() const { return 0; }

int ConversationView::verticalOffset() const { return verticalScrollBar()->value(); }

QModelIndex ConversationView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  ensurePlaced();
  const int count = int(heights_.size());
  if (count == 0) return {};
  const QModelIndex current = currentIndex();
  if (!current.isValid()) {
    // No current row yet: the first one in sight.
    const int row = rowAtY(verticalOffset());
    return model()->index(std::max(0, row), 0, rootIndex());
  }
  int row = current.row();
  const int seen = viewport()->height();
  switch (action) {
    case MoveUp:
    case MovePrevious: --row; break;
    case MoveDown:
    case MoveNext: ++row; break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = count - 1; break;
    case MovePageUp: row = std::max(0, rowAtY(std::max(0, tops_[size_t(row)] - seen))); break;
    case MovePageDown: {
      const int below = rowAtY(std::min(contentHeight() - 1, tops_[size_t(row)] + seen));
      row = below < 0 ? count - 1 : below;
      break;
    }
    case MoveLeft:
    case MoveRight: break;
  }
  return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

void ConversationView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  if (!selectionModel()) return;
  ensurePlaced();
  const QRect area = rect.normalized();
  const int offset = verticalOffset();
  const int first = rowAtY(std::max(0, area.top() + offset));
  if (first < 0) return selectionModel()->select(QItemSelection(), command);
  int last = rowAtY(area.bottom() + offset);
  if (last < 0) last = int(heights_.size()) - 1;
  selectionModel()->select(QItemSelection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex())),
                           command);
}

QRegion ConversationView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const QRect seen = viewport()->rect();
  for (const QItemSelectionRange& range : selection) {
    if (!range.isValid() || range.parent() != rootIndex()) continue;
    const QRect top = visualRect(model()->index(range.top(), 0, rootIndex()));
    const QRect bottom = visualRect(model()->index(range.bottom(), 0, rootIndex()));
    region += QRect(top.topLeft(), bottom.bottomRight()).intersected(seen);
  }
  return region;
}

bool ConversationView::isIndexHidden(const QModelIndex&) const { return false; }

QSize ConversationView::viewportSizeHint() const {
  ensurePlaced();
  return {viewport()->width(), contentHeight()};
}

void ConversationView::paintEvent(QPaintEvent* event) {
  ensurePlaced();
  const QRect area = event->rect();
  const int offset = verticalOffset();
  int row = rowAtY(std::max(0, area.top() + offset));
  if (row < 0) return;
  QPainter painter(viewport());
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QStyle::State state = option.state;
  const QModelIndex current = currentIndex();
  const QItemSelectionModel* selection = selectionModel();
  const int width = viewport()->width();
  for (; size_t(row) < heights_.size(); ++row) {
    const int top = tops_[size_t(row)] - offset;
    if (top > area.bottom()) break;
    const QModelIndex index = model()->index(row, 0, rootIndex());
    option.rect = QRect(0, top, width, heights_[size_t(row)]);
    option.state = state;
    if (!(model()->flags(index) & Qt::ItemIsEnabled)) option.state &= ~QStyle::State_Enabled;
    if (selection && selection->isSelected(index)) option.state |= QStyle::State_Selected;
    if (index == current && hasFocus()) option.state |= QStyle::State_HasFocus;
    itemDelegateForIndex(index)->paint(&painter, option, index);
  }
}
