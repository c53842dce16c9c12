/*
 * Lays out, paints and hit-tests chat messages as bubbles in an item view. Names, roles and
 * attachments come from the shared context, the message itself from the model's row. A single
 * geometry calculation places every part, and sizing, painting and clicking all go through it, so
 * a change to the layout there reaches all three. Row heights are cached by message and view
 * width, so the cache has to be cleared when the content, context or font behind a height changes.
 * A left-button release is matched against the same rectangles and leaves as a signal.
 */
#include "app/features/course_chat/presentation/chat_bubble_delegate.h"

#include "app/core/format/value_text.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/initial_badge.h"
#include "app/core/widgets/linkified_text.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/course_chat/presentation/chat_message_model.h"

#include <QAbstractItemView>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>
#include <cmath>
#include <memory>

namespace {
using tx::Json;
using tx::textOf;

// Measures in pixels, except kBubbleShare, the part of the row's width a bubble may take with its
// padding. A row 400 wide allows 0.73 * 400 = 292, less 2 * 12 of padding, so 268 for the content.
constexpr int kSideMargin = 12;
constexpr int kRowGap = 5;
constexpr int kAvatar = 32;
constexpr int kAvatarGap = 8;
constexpr int kPad = 12;
constexpr double kBubbleShare = 0.73;
constexpr int kNameHeight = 20;
constexpr int kChipHeight = 20;
constexpr int kIcon = 18;
constexpr int kTileHeight = 46;
constexpr int kTileMinWidth = 220;
constexpr int kTimeHeight = 16;

const QColor kOwnTop{0xFF1565C0};
const QColor kOwnBottom{0xFF1E88E5};
const QColor kLinkOnWhite{0xFF245BCB};
const QColor kLinkOnBlue{0xFFBBD4FF};

// Sets a pixel size, so the base font's own size has no effect on the layout; its family and other
// attributes are kept.
QFont sized(const QFont& base, int pixels, bool bold = false) {
  QFont f = base;
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// Measuring and painting must build this from the same base font, otherwise the drawn text no
// longer fits the rectangles computed for it.
struct Fonts {
  QFont name, chip, text, time, tileName, tileSize;
  explicit Fonts(const QFont& base)
      : name(sized(base, 13, true)),
        chip(sized(base, 11, true)),
        text(sized(base, 14)),
        time(sized(base, 11)),
        tileName(sized(base, 13, true)),
        tileSize(sized(base, 11)) {}
};

// The message's text laid out in `width`, links marked; the layout's lines start at (0, 0).
struct LaidText {
  // QTextLayout cannot be copied, so a LaidText can only be moved.
  std::unique_ptr<QTextLayout> layout;
  // Parallel to targets: links[k] is the place of targets[k] in the whole message text, counted in
  // QString characters.
  QList<QPair<int, int>> links;  // start, length
  QStringList targets;
  // The widest line's natural width, not the width the text was wrapped to, so that a short
  // message gets a narrow bubble.
  int width = 0;
  int height = 0;
};

// Used once to measure and again to draw or hit-test; the same text, font and direction must be
// given each time for the lines to break alike.
LaidText layText(const QString& text, const QFont& font, int width, Qt::LayoutDirection direction) {
  LaidText out;
  out.layout = std::make_unique<QTextLayout>(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(direction);
  option.setAlignment(Qt::AlignLeading);
  out.layout->setTextOption(option);
  // Running position of the current piece. Pieces of 4, 11 and 3 characters with the middle one a
  // link record the range (4, 11). This relies on the pieces joining up to exactly the original
  // text.
  int at = 0;
  for (const LinkifiedText::Piece& piece : LinkifiedText::split(text)) {
    if (piece.isLink) {
      out.links << qMakePair(at, int(piece.text.size()));
      out.targets << piece.text;
    }
    at += int(piece.text.size());
  }
  out.layout->beginLayout();
  qreal y = 0, widest = 0;
  for (;;) {
    QTextLine line = out.layout->createLine();
    // createLine returns an invalid line once the text is used up, which is what ends the loop.
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
    widest = std::max(widest, line.naturalTextWidth());
  }
  out.layout->endLayout();
  // Rounded up with 2 pixels to spare, because the text is laid out again in a box that may be
  // only this wide, and a width cut short could wrap a line earlier than it was measured.
  out.width = int(std::ceil(widest)) + 2;
  out.height = int(std::ceil(y));
  return out;
}

QString fromStartText(const QString& text, const QFontMetrics& metrics, int width) {
  return metrics.elidedText(text, Qt::ElideRight, width);
}

// Offsets are written once, counted from the start side, and the direction passed along settles
// which side that is.
QRect inside(const QRect& box, int x, int y, int w, int h, Qt::LayoutDirection d) {
  return CardDelegate::fromStart(box, x, y, w, h, d);
}
}  // namespace

// ---- texts -----------------------------------------------------------------------------------

QString ChatText::senderName(const Json& row, const ChatBubbleContext& c) {
  const QString sender = textOf(row, "sender_id");
  // Tested before the comparison with the current user: when signed out that id is empty too, and
  // a row without a sender would pass for the user's own.
  if (sender.isEmpty()) return QStringLiteral("عضو");
  if (sender == c.currentUserId) return QStringLiteral("أنت");
  const QString name = c.names.value(sender).trimmed();
  return name.isEmpty() ? QStringLiteral("عضو") : name;
}

// The first match wins, so a teacher who is also a moderator is shown as the teacher. The returned
// label is also the key roleColor compares with, so the wording must change in both places.
QString ChatText::senderRole(const Json& row, const ChatBubbleContext& c) {
  const QString sender = textOf(row, "sender_id");
  if (sender.isEmpty()) return QStringLiteral("طالب");
  if (sender == c.teacherId) return QStringLiteral("المعلم");
  if (sender == c.currentUserId && c.isModerator) return QStringLiteral("مشرف");
  if (c.moderatorIds.contains(sender)) return QStringLiteral("مشرف");
  return QStringLiteral("طالب");
}

QColor ChatText::roleColor(const QString& role) {
  if (role == QLatin1String("المعلم")) return PageKit::amber;
  if (role == QLatin1String("مشرف")) return PageKit::teal;
  return PageKit::blue;
}

// Takes the first grapheme of the first word rather than its first QChar, so that a letter with
// combining marks or a surrogate pair is not split. A blank name falls back to a fixed letter.
QString ChatText::initials(const QString& name) {
  if (name == QLatin1String("أنت")) return QStringLiteral("أ");
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  const QStringList words = name.trimmed().split(spaces, Qt::SkipEmptyParts);
  if (words.isEmpty() || words.first().isEmpty()) return QStringLiteral("ع");
  return firstGrapheme(words.first(), QStringLiteral("ع"));
}

// An unreadable time gives an empty string, which geometry takes as a message without a time line.
// 5 March, 09:07 local time, reads "5/3  09:07": only hour and minute are padded.
QString ChatText::formatTime(const Json& createdAt) {
  const auto at = ValueText::instantOf(createdAt);
  if (!at) return {};
  const QDateTime local = at->toLocalTime();
  return QStringLiteral("%1/%2  %3:%4")
      .arg(local.date().day())
      .arg(local.date().month())
      .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
      .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

// Steps of 1024 with one decimal from KB upwards: 1023 gives "1023 B", 1536 gives "1.5 KB" and
// 1572864 gives "1.5 MB". An absent or unreadable size counts as 0.
QString ChatText::sizeText(const Json& sizeBytes) {
  bool ok = false;
  qint64 bytes = textOf(sizeBytes).trimmed().toLongLong(&ok);
  if (!ok) bytes = 0;
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  if (bytes < 1048576) return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
  return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

// ---- delegate --------------------------------------------------------------------------------

ChatBubbleDelegate::ChatBubbleDelegate(const ChatBubbleContext& context, QObject* parent)
    : QStyledItemDelegate(parent), context_(context) {}

// Without the empty check a signed-out user would own the rows that carry no sender.
bool ChatBubbleDelegate::own(const Json& row) const {
  return !context_.currentUserId.isEmpty() && textOf(row, "sender_id") == context_.currentUserId;
}

// Works in three passes: the widths settle the content width, a running y settles the tops and the
// bubble's height, and then the rectangles are placed. Parts a message lacks keep a null
// rectangle, which paint and hitAt test for.
ChatBubbleDelegate::Geometry ChatBubbleDelegate::geometry(const Json& row, const QRect& rowRect,
                                                          Qt::LayoutDirection d, const QFont& font) const {
  const Fonts fonts(font);
  const bool mine = own(row);
  // The floor of 80 keeps a usable content width in very narrow views.
  const int innerMax = std::max(80, int(rowRect.width() * kBubbleShare) - 2 * kPad);

  const QString name = ChatText::senderName(row, context_);
  // Room for the icons after the name, 18 + 6 = 24 each. The conditions must match those that
  // place g.more and g.badge below. On the owner's own message both appear, so with innerMax 268
  // the name gets at most 220 and is elided beyond that.
  const int extras = (context_.isOwner ? kIcon + 6 : 0) + (mine && (context_.isOwner || context_.isModerator) ? kIcon + 6 : 0);
  const int nameWidth = std::min(QFontMetrics(fonts.name).horizontalAdvance(name) + 2, innerMax - extras);
  const int chipWidth = QFontMetrics(fonts.chip).horizontalAdvance(ChatText::senderRole(row, context_)) + 20;
  const QString text = textOf(row, "message_text");
  LaidText laid;
  if (!text.isEmpty()) laid = layText(text, fonts.text, innerMax, d);
  const tx::JsonList tiles = context_.attachments.value(textOf(row, "id"));
  const QString time = ChatText::formatTime(tx::field(row, "created_at"));
  // The extra 18 covers the 12 pixel clock and the 4 pixel gap paint leaves before the text, with
  // 2 to spare.
  const int timeWidth = time.isEmpty() ? 0 : QFontMetrics(fonts.time).horizontalAdvance(time) + kIcon;
  int content = std::max({nameWidth + extras, chipWidth, laid.width, timeWidth, tiles.isEmpty() ? 0 : kTileMinWidth});
  // Needed after the maximum, since the chip or the 220 pixel tile minimum can exceed what a
  // narrow row allows.
  content = std::min(content, innerMax);

  Geometry g;
  // With text 20 high, a time and no files: name at 10, chip at 34, text at 60, time at 86, ending
  // at 102, so the bubble is 110 high and the row 120 with its gaps.
  int y = 10;
  const int nameTop = y;
  y += kNameHeight + 4;
  const int chipTop = y;
  y += kChipHeight;
  int textTop = 0;
  if (!text.isEmpty()) {
    y += 6;
    textTop = y;
    y += laid.height;
  }
  QList<int> tileTops;
  for (int i = 0; i < tiles.size(); ++i) {
    y += 6;
    tileTops << y;
    y += kTileHeight;
  }
  int timeTop = 0;
  if (!time.isEmpty()) {
    y += 6;
    timeTop = y;
    y += kTimeHeight;
  }
  y += 8;
  const int bubbleHeight = y;
  const int bubbleWidth = content + 2 * kPad;
  const QRect line = rowRect.adjusted(0, kRowGap, 0, -kRowGap);
  // Own messages sit at the far end of the line, others at the start. In a row 400 wide with a
  // bubble of 224, an own avatar starts at 356 and its bubble at 124; for others they start at 12
  // and 52.
  if (mine) {
    g.avatar = inside(line, line.width() - kSideMargin - kAvatar, 0, kAvatar, kAvatar, d);
    g.bubble = inside(line, line.width() - kSideMargin - kAvatar - kAvatarGap - bubbleWidth, 0, bubbleWidth, bubbleHeight, d);
  } else {
    g.avatar = inside(line, kSideMargin, 0, kAvatar, kAvatar, d);
    g.bubble = inside(line, kSideMargin + kAvatar + kAvatarGap, 0, bubbleWidth, bubbleHeight, d);
  }
  int x = kPad;
  g.name = inside(g.bubble, x, nameTop, nameWidth, kNameHeight, d);
  x += nameWidth + 6;
  if (context_.isOwner) {
    g.more = inside(g.bubble, x, nameTop + 1, kIcon, kIcon, d);
    x += kIcon + 6;
  }
  if (mine && (context_.isOwner || context_.isModerator)) g.badge = inside(g.bubble, x, nameTop + 1, kIcon, kIcon, d);
  g.chip = inside(g.bubble, kPad, chipTop, std::min(chipWidth, content), kChipHeight, d);
  if (!text.isEmpty()) g.text = inside(g.bubble, kPad, textTop, content, laid.height, d);
  for (int top : tileTops) g.tiles << inside(g.bubble, kPad, top, content, kTileHeight, d);
  if (!time.isEmpty()) g.time = inside(g.bubble, kPad, timeTop, timeWidth, kTimeHeight, d);
  g.height = bubbleHeight + 2 * kRowGap;
  return g;
}

QSize ChatBubbleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const ChatMessageModel*>(index.model());
  if (!model) return QStyledItemDelegate::sizeHint(option, index);
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  // Measures against the viewport, the width rows are laid out in; without a view, at least 400 is
  // assumed.
  const int width = view ? view->viewport()->width() : std::max(400, option.rect.width());
  const Json& row = model->rowAt(index.row());
  const QString key = textOf(row, "id") + QLatin1Char('#') + QString::number(index.row());
  const QString id = textOf(row, "id");
  // A row without an id is cached under its position, "#7" for row 7, so that such rows do not
  // share one entry.
  const QString cacheKey = id.isEmpty() ? key : id;
  const auto kept = heights_.constFind(cacheKey);
  // A kept height holds for one width only; after a resize it is measured again and overwritten.
  // Changes to the text, attachments, context or font are not noticed here, which is why clear()
  // exists.
  if (kept != heights_.cend() && kept->first == width) return {width, kept->second};
  // The rectangle's height is arbitrary, because geometry derives the row's height from the
  // content and the width alone.
  const int height = geometry(row, QRect(0, 0, width, 100000), option.direction, option.font).height;
  heights_.insert(cacheKey, qMakePair(width, height));
  return {width, height};
}

// The cache is emptied before the signal, so that a view laying out its items again in response
// measures them afresh.
void ChatBubbleDelegate::clear() {
  heights_.clear();
  emit sizeHintChanged(QModelIndex());
}

// The font message text is measured and drawn in, for text shown outside this delegate that has to
// line up with the bubble.
QFont ChatBubbleDelegate::textFont(const QFont& base) { return Fonts(base).text; }

void ChatBubbleDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const ChatMessageModel*>(index.model());
  if (!model) return QStyledItemDelegate::paint(p, option, index);
  const Json& row = model->rowAt(index.row());
  const Qt::LayoutDirection d = option.direction;
  const Fonts fonts(option.font);
  const Geometry g = geometry(row, option.rect, d, option.font);
  const bool mine = own(row);
  const QColor ink = mine ? QColor(Qt::white) : option.palette.color(QPalette::Text);
  const QColor soft = mine ? QColor(255, 255, 255, 200) : PageKit::grey;

  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QString name = ChatText::senderName(row, context_);
  CardDelegate::paintAvatar(p, g.avatar, ChatText::initials(name), mine ? PageKit::blue : PageKit::deepPurple, fonts.name);

  QPainterPath bubble;
  // The half pixel inset puts the 1 pixel border on pixel centres, which keeps it sharp under
  // antialiasing and inside the rectangle.
  bubble.addRoundedRect(QRectF(g.bubble).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  if (mine) {
    QLinearGradient fill(g.bubble.topLeft(), g.bubble.bottomRight());
    fill.setColorAt(0, kOwnTop);
    fill.setColorAt(1, kOwnBottom);
    p->fillPath(bubble, fill);
  } else {
    p->fillPath(bubble, Qt::white);
    p->setPen(QPen(QColor(0xFFE3E6EE), 1));
    p->drawPath(bubble);
  }

  const int textFlags = Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine;
  p->setFont(fonts.name);
  p->setPen(ink);
  p->drawText(g.name, textFlags, fromStartText(name, QFontMetrics(fonts.name), g.name.width()));
  if (!g.more.isNull()) p->drawPixmap(g.more, appIconPixmap(AppIcon::MoreVert, kIcon, soft));
  if (!g.badge.isNull())
    p->drawPixmap(g.badge, appIconPixmap(context_.isOwner ? AppIcon::CheckCircle : AppIcon::Badge, kIcon,
                                         mine ? QColor(Qt::white) : PageKit::teal));

  const QString role = ChatText::senderRole(row, context_);
  const QColor roleInk = mine ? QColor(Qt::white) : ChatText::roleColor(role);
  CardDelegate::paintChip(p, g.chip, 0, g.chip.center().y(), role, roleInk, fonts.chip, d, kChipHeight, g.chip.width());

  const QString text = textOf(row, "message_text");
  // A row whose text lies selectable over the bubble leaves it to that text.
  if (!text.isEmpty() && !(textElsewhere && textElsewhere(index))) {
    // The box is either at least as wide as the measured text or the full innerMax it was first
    // wrapped to, so the lines break as they did when the height was computed.
    LaidText laid = layText(text, fonts.text, g.text.width(), d);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& [start, length] : laid.links) {
      QTextLayout::FormatRange range;
      range.start = start;
      range.length = length;
      range.format.setForeground(mine ? kLinkOnBlue : kLinkOnWhite);
      range.format.setFontUnderline(true);
      range.format.setFontWeight(QFont::DemiBold);
      formats << range;
    }
    p->setPen(ink);
    laid.layout->draw(p, g.text.topLeft(), formats.toVector());
  }

  const tx::JsonList tiles = context_.attachments.value(textOf(row, "id"));
  for (int i = 0; i < tiles.size() && i < g.tiles.size(); ++i) {
    const Json& tile = tiles[i];
    const QRect box = g.tiles[i];
    QPainterPath shape;
    shape.addRoundedRect(QRectF(box), 10, 10);
    p->fillPath(shape, mine ? QColor(255, 255, 255, 46) : QColor(0xFFF1F4FA));
    const QString mime = textOf(tile, "mime_type");
    // Any image type shares one icon, PDF has its own, and everything else, a missing type
    // included, shows the generic attachment.
    const AppIcon kind = mime.startsWith(QLatin1String("image/")) ? AppIcon::Image
                         : mime == QLatin1String("application/pdf") ? AppIcon::Document
                                                                   : AppIcon::Attach;
    const QColor accent = mine ? QColor(Qt::white) : PageKit::blue;
    p->drawPixmap(inside(box, 10, (kTileHeight - 22) / 2, 22, 22, d), appIconPixmap(kind, 22, accent));
    p->drawPixmap(inside(box, box.width() - 10 - kIcon, (kTileHeight - kIcon) / 2, kIcon, kIcon, d),
                  appIconPixmap(AppIcon::ArrowForward, kIcon, soft));
    // Text starts at 10 + 22 + 8 = 40, after the icon; 18 + 16 more are kept for the arrow and its
    // margins. A tile 220 wide leaves 146, so the text ends at 186 and the arrow starts at 192.
    const int textWidth = box.width() - 10 - 22 - 8 - kIcon - 16;
    const QString fileName = tx::has(tile, "file_name") ? textOf(tile, "file_name") : QStringLiteral("ملف مرفق");
    p->setFont(fonts.tileName);
    p->setPen(ink);
    const QRect nameBox = inside(box, 40, 5, textWidth, 20, d);
    p->drawText(nameBox, textFlags, QFontMetrics(fonts.tileName).elidedText(fileName, Qt::ElideRight, textWidth));
    p->setFont(fonts.tileSize);
    p->setPen(soft);
    // The size is Latin text: isolated, so that "60 B" does not read "B 60" in a right-to-left line.
    p->drawText(inside(box, 40, 25, textWidth, 16, d), textFlags,
                QChar(0x2066) + ChatText::sizeText(tx::field(tile, "size_bytes")) + QChar(0x2069));
  }

  if (!g.time.isNull()) {
    p->drawPixmap(inside(g.time, 0, 2, 12, 12, d), appIconPixmap(AppIcon::Clock, 12, soft));
    p->setFont(fonts.time);
    p->setPen(soft);
    p->drawText(inside(g.time, 16, 0, g.time.width() - 16, kTimeHeight, d), textFlags,
                ChatText::formatTime(tx::field(row, "created_at")));
  }
  p->restore();
}

// Tests the menu icon, then the tiles, then the links, and the first match wins. Rectangle,
// direction and font must be those the row was painted with, or the hit areas move away from what
// is seen.
ChatBubbleDelegate::Hit ChatBubbleDelegate::hitAt(const Json& row, const QRect& rowRect, Qt::LayoutDirection d,
                                                  const QFont& font, const QPoint& point) const {
  Hit hit;
  const Geometry g = geometry(row, rowRect, d, font);
  // The margin turns the 18 pixel icon into a 30 pixel target. The null check has to come first,
  // because a null rectangle grown by 6 would become a real area around the origin.
  if (!g.more.isNull() && g.more.adjusted(-6, -6, 6, 6).contains(point)) {
    hit.kind = Hit::More;
    return hit;
  }
  const tx::JsonList tiles = context_.attachments.value(textOf(row, "id"));
  for (int i = 0; i < tiles.size() && i < g.tiles.size(); ++i)
    if (g.tiles[i].contains(point)) {
      hit.kind = Hit::Attachment;
      hit.attachment = tiles[i];
      return hit;
    }
  if (g.text.contains(point)) {
    const LaidText laid = layText(textOf(row, "message_text"), Fonts(font).text, g.text.width(), d);
    // Relative to the text box, since the layout's lines start at (0, 0).
    const QPointF local = point - g.text.topLeft();
    for (int i = 0; i < laid.layout->lineCount(); ++i) {
      const QTextLine line = laid.layout->lineAt(i);
      // The bottom edge belongs to the next line, so a point on the boundary matches one line
      // rather than two.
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

bool ChatBubbleDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
  auto* chat = qobject_cast<ChatMessageModel*>(model);
  if (!chat || event->type() != QEvent::MouseButtonRelease) return QStyledItemDelegate::editorEvent(event, model, option, index);
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  // Held by value, so the row stays valid while a receiver of moreRequested changes the model.
  const Json row = chat->rowAt(index.row());
  const Hit hit = hitAt(row, option.rect, option.direction, option.font, mouse->position().toPoint());
  switch (hit.kind) {
    case Hit::More: emit moreRequested(row); return true;
    case Hit::Attachment: emit attachmentActivated(hit.attachment); return true;
    case Hit::Link: emit linkActivated(hit.link); return true;
    case Hit::None: break;
  }
  // A click on the plain bubble or beside it is reported as not handled.
  return false;
}
