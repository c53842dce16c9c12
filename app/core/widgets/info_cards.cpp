/*
 * Lays out, measures, paints and hit-tests the cards of a list, each described by the look its
 * model builds for a row. One walk over that look yields the painting, the card's height, its
 * button rectangles and the place of a body with links. The delegate uses the walk for painting,
 * size hints and tool tips; the list view uses the same geometry to turn clicks into signals,
 * menus or opened links. Button rectangles and pressable() are matched by index, so a change to
 * the order of one needs the same change in the other.
 */
#include "app/core/widgets/info_cards.h"
#include "platform/ui/plain_text.h"

#include "app/core/widgets/linkified_text.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/text_line.h"
#include "platform/docs/bidi_text.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/url_launcher.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {
// The outer margins lie between the item's rectangle and the card's outline, the pads between the
// outline and the content. An item 400 wide thus leaves 400 - 2 * 4 - 2 * 16 = 360 for content.
constexpr int kInfoCardOuterX = 4;
constexpr int kInfoCardOuterY = 6;
constexpr int kInfoCardPadX = 16;
constexpr int kInfoCardPadY = 12;
constexpr int kInfoCardTile = 44;
// The space above each block that follows the title and lines: progress, body, chips, items,
// buttons and footer.
constexpr int kInfoCardGap = 6;
constexpr int kInfoCardTitleHeight = 26;
constexpr int kInfoCardLineHeight = 22;
constexpr int kInfoCardLabelWidth = 90;
// Width taken from the texts when a chevron is shown: the 20 pixels of its picture and 8 of space
// before it.
constexpr int kInfoCardChevronRoom = 28;
constexpr int kInfoCardButtonHeight = 34;
constexpr int kInfoCardFooterHeight = 20;
// Shared by the one-line grey texts: the subtitle, the note and the detail under an item.
constexpr int kInfoCardNoteHeight = 18;
constexpr int kInfoCardBarHeight = 7;
constexpr int kInfoCardBadge = 36;
// Chips are painted with a corner radius of 12, half this height, which makes their ends fully
// round; change the two together.
constexpr int kInfoCardChipHeight = 24;
constexpr int kInfoCardIconButton = 40;

// The fonts of one card, all derived from the view's font so that its family carries over. Sizes
// are set in pixels because the row heights above are pixels too. Measuring and painting must both
// build them from the same base font, or texts would be cut at other widths than those measured.
struct InfoCardFonts {
  QFont title, plain, small, smallBold, note;
  explicit InfoCardFonts(const QFont& base, bool boldTitle)
      : title(base), plain(base), small(base), smallBold(base), note(base) {
    title.setPixelSize(15);
    title.setWeight(boldTitle ? QFont::Bold : QFont::Medium);
    plain.setPixelSize(13);
    small.setPixelSize(12);
    smallBold.setPixelSize(12);
    smallBold.setBold(true);
    note.setPixelSize(11);
  }
};

// A rectangle given from the start side of `area` (x measured from its start edge).
QRect infoCardFromStart(const QRect& area, int x, int y, int width, int height, bool rtl) {
  // QRect::right() is left + width - 1, hence the + 1. For an area from 20 with width 300, x = 10
  // and width = 50 give left = 30 left to right, and 319 + 1 - 10 - 50 = 260 right to left, where
  // the rectangle ends 10 before the far edge at 320.
  const int left = rtl ? area.right() + 1 - x - width : area.left() + x;
  return QRect(left, y, width, height);
}

// The width a button asks for; callers may give it less. The sum is the text, an 18 pixel icon, 8
// between them, 14 of padding on both sides and 4 spare. A text 60 wide gives 118, of which the
// painting leaves 118 - 28 - 26 = 64 for the text, so it isn't cut by rounding.
int infoCardButtonWidth(const CardButtonLook& button, const QFont& font) {
  if (button.iconOnly) return kInfoCardIconButton;
  return QFontMetrics(font).horizontalAdvance(button.text) + 18 + 8 + 28 + 4;
}

// A body whose links are drawn as links, laid out in `width`; its lines start at (0, 0).
struct InfoCardLinkedBody {
  // Held by pointer so that the finished layout can be moved out of the function that builds it
  // and then both drawn and asked for positions.
  std::unique_ptr<QTextLayout> layout{};
  // Positions count in the text as laid out, which right to left may differ from the text given.
  // The entry at an index belongs to the address at the same index below.
  QList<std::pair<int, int>> links{};  // start, length
  QStringList addresses{};
  int height = 0;
};

// Painting, linkRects() and linkAt() all lay the body out through here. With the same text, font,
// width and direction they get the same line breaks, so a click meets the link that was drawn.
InfoCardLinkedBody layInfoCardBody(const QString& text, const QFont& font, int width, bool rtl) {
  InfoCardLinkedBody out;
  // Right to left, numbers, signs and Latin words keep their own order, as on a label; the links
  // are found again in the ordered text.
  const tx::docs::OrderedText ordered = rtl ? tx::docs::keepOwnOrderPlaced(text) : tx::docs::OrderedText{text, {}};
  // The link ranges below are positions in the ordered text, so they hold in the layout only as
  // long as layoutText() keeps the number of characters.
  out.layout = std::make_unique<QTextLayout>(layoutText(ordered.text), font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  // The start side named as a physical one: a line that begins with a link would otherwise be
  // laid out from the link's side.
  option.setAlignment(Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
  out.layout->setTextOption(option);
  int at = 0;
  // The pieces are walked over the text as given, with a running position, and each link is then
  // mapped to its place in the ordered text. With pieces of 4, 10 and 5 characters and the middle
  // one a link, the range asked for starts at 4 and is 10 long.
  for (const LinkifiedText::Piece& piece : LinkifiedText::split(text)) {
    if (piece.isLink) {
      out.links << ordered.range(at, int(piece.text.size()));
      out.addresses << piece.text;
    }
    // Counted for plain pieces too, since they push the links after them further on.
    at += int(piece.text.size());
  }
  out.layout->beginLayout();
  qreal y = 0;
  for (;;) {
    QTextLine line = out.layout->createLine();
    if (!line.isValid()) break;
    // A card narrower than its paddings can leave a width of 0; at least 1 keeps the layout going
    // on with a usable line width.
    line.setLineWidth(std::max(1, width));
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  out.layout->endLayout();
  // Rounded up so that the last line is not cut when line heights are fractions.
  out.height = int(std::ceil(y));
  return out;
}

// One button of a card: outlined or filled in its colour, its icon at the start, greyed out while
// it takes no clicks.
void paintInfoCardButton(QPainter* painter, const QRect& rect, const CardButtonLook& button, const InfoCardFonts& fonts,
                         const std::function<QPixmap(AppIcon, int, const QColor&)>& icon, bool rtl) {
  // AlignAbsolute stops Qt from swapping left and right by the layout direction; the side has
  // already been chosen here.
  const Qt::Alignment start = Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
  const QColor color = button.color.isValid() ? button.color : PageKit::blue;
  // The same two conditions that press() and the menu check, so a greyed button is one that gives
  // no signal.
  const bool live = button.enabled && !button.busy;
  painter->save();
  if (!live) painter->setOpacity(0.45);
  painter->setPen(button.filled ? Qt::NoPen : QPen(PageKit::tint(color, 140), 1));
  painter->setBrush(button.filled ? color : QColor(Qt::transparent));
  // Moved in by half a pixel so that the one pixel outline falls on whole pixels and stays inside
  // the rectangle.
  painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const QColor ink = button.filled ? QColor(Qt::white) : color;
  if (button.iconOnly) {
    // A busy button shows the hourglass in place of its own icon and keeps its size, so nothing
    // moves when work starts.
    painter->drawPixmap(QRect(rect.center().x() - 8, rect.center().y() - 8, 18, 18),
                        icon(button.busy ? AppIcon::Hourglass : button.icon, 18, ink));
    painter->restore();
    return;
  }
  const QRect inside = rect.adjusted(14, 0, -14, 0);
  painter->drawPixmap(infoCardFromStart(inside, 0, rect.top() + (rect.height() - 18) / 2, 18, 18, rtl),
                      icon(button.busy ? AppIcon::Hourglass : button.icon, 18, ink));
  painter->setFont(fonts.smallBold);
  painter->setPen(ink);
  // 26 is the 18 pixel icon and the 8 after it. Buttons squeezed by a narrow card may have no room
  // left, and the text width then stops at 0.
  const int textWidth = std::max(0, inside.width() - 26);
  // The width was measured from the normal text, so a longer busy text is cut with an ellipsis
  // instead of widening the button.
  drawReadingText(painter, infoCardFromStart(inside, 26, rect.top(), textWidth, rect.height(), rtl), start,
                  QFontMetrics(fonts.smallBold)
                      .elidedText(button.busy && !button.busyText.isEmpty() ? button.busyText : button.text,
                                  Qt::ElideRight, textWidth));
  painter->restore();
}

// A text laid out in up to `most` lines, the last cut with an ellipsis when more follows.
struct InfoCardItemText {
  QStringList lines{};
  int height = 0;
};

// Breaks a text with the layout engine but hands back plain strings, for callers that draw line by
// line. If the text needs three lines and two are allowed, the first is kept as broken and the
// second gets all the rest, cut to the width. A text that ends sooner gives fewer lines.
InfoCardItemText layInfoCardItemText(const QString& text, const QFont& font, int width, int most = 2) {
  InfoCardItemText out;
  const QFontMetrics metrics(font);
  const QString flowing = layoutText(text);
  QTextLayout layout(flowing, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (int i = 0; i < most; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(std::max(1, width));
    const bool last = i == most - 1;
    // A line keeps its words, not the break it ends at; the last one runs the rest together
    // before it is cut.
    QString part = last ? flowing.mid(line.textStart()) : flowing.mid(line.textStart(), line.textLength());
    if (last) part.replace(QChar::LineSeparator, QLatin1Char(' '));
    else if (part.endsWith(QChar::LineSeparator)) part.chop(1);
    // The other lines were broken to fit the width, so only the last, which may carry more than
    // one line's text, has to be cut.
    out.lines << (last ? metrics.elidedText(part, Qt::ElideRight, std::max(1, width)) : part);
  }
  layout.endLayout();
  // Counts at least one line, so an empty text still takes up the height of a line.
  out.height = std::max(1, int(out.lines.size())) * metrics.lineSpacing();
  return out;
}

// Walks the card's parts top to bottom: paints them when given a painter, and gives the card's
// height and its buttons' rectangles. One walk for both, so that what is hit is what was painted.
struct InfoCardWalk {
  int height = 0;
  // Item rectangles first, then the card's own buttons, in the order of pressable(). Callers pair
  // the two lists by index.
  QList<QRect> buttons{};
  // Where a body with links lies.
  QRect body{};
};

// Without a painter this only measures: palette may then be null and icon is not called. Every
// step that moves y must therefore stand outside the painter checks, or the measured height and
// the hit areas would part from the picture. The item's height plays no part in the result, only
// its position and width.
InfoCardWalk walkInfoCard(const InfoCardLook& look, const QRect& item, const QFont& base, bool rtl, QPainter* painter,
                          const QPalette* palette,
                          const std::function<QPixmap(AppIcon, int, const QColor&)>& icon) {
  InfoCardWalk walk;
  const InfoCardFonts fonts(base, look.titleBold);
  const QRect card = item.adjusted(kInfoCardOuterX, kInfoCardOuterY, -kInfoCardOuterX, -kInfoCardOuterY);
  const QRect inner = card.adjusted(kInfoCardPadX, kInfoCardPadY, -kInfoCardPadX, -kInfoCardPadY);
  const QColor accent = look.accent.isValid() ? look.accent : PageKit::blue;
  const Qt::Alignment start = Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
  const Qt::Alignment end = Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight);
  // The black stands in when there is no palette, which is when the walk only measures and the
  // colour goes unused.
  const QColor text = palette ? palette->color(QPalette::Text) : QColor(Qt::black);

  // What stands at the start side is chosen in order: a badge wins over a tile, and a tile's
  // letter wins over its icon. The indent and the least height further down follow the same order.
  const bool badge = !look.badge.isEmpty();
  if (painter && badge) {
    const QRect round = infoCardFromStart(inner, 0, inner.top(), kInfoCardBadge, kInfoCardBadge, rtl);
    painter->setPen(Qt::NoPen);
    painter->setBrush(accent);
    painter->drawEllipse(round);
    QFont number = fonts.title;
    number.setBold(true);
    painter->setFont(number);
    painter->setPen(Qt::white);
    drawReadingText(painter, round, Qt::AlignCenter,
                    QFontMetrics(number).elidedText(look.badge, Qt::ElideRight, kInfoCardBadge - 4));
  } else if (painter && look.tile && !look.tileLetter.isEmpty()) {
    const QRect tile = infoCardFromStart(inner, 0, inner.top(), kInfoCardTile, kInfoCardTile, rtl);
    CardDelegate::paintAvatar(painter, tile.adjusted(2, 2, -2, -2), look.tileLetter, accent, fonts.title);
  } else if (painter && look.tile) {
    const QRect tile = infoCardFromStart(inner, 0, inner.top(), kInfoCardTile, kInfoCardTile, rtl);
    painter->setPen(Qt::NoPen);
    painter->setBrush(PageKit::tint(accent, look.framed ? 46 : 28));
    painter->drawRoundedRect(tile, 12, 12);
    // The 44 pixel tile less 10 on each side leaves the 24 pixels that the icon is asked for, so
    // it is drawn unscaled.
    painter->drawPixmap(tile.adjusted(10, 10, -10, -10), icon(look.tileIcon, 24, accent));
  }
  // Offset of the texts from the start edge: 48 beside a badge, 56 beside a tile, 0 without
  // either. From here on x and width bound all rows, so an inner width of 360 with a tile and a
  // chevron leaves 360 - 56 - 28 = 276.
  const int x = badge ? kInfoCardBadge + 12 : look.tile ? kInfoCardTile + 12 : 0;
  const int width = std::max(0, inner.width() - x - (look.chevron ? kInfoCardChevronRoom : 0));
  int y = inner.top();
  // A grey line of one text, cut short to the width, from the start side (the subtitle, the note).
  const auto greyLine = [&](const QFont& font, const QString& words) {
    if (painter) {
      painter->setFont(font);
      painter->setPen(PageKit::grey);
      drawReadingText(painter, infoCardFromStart(inner, x, y, width, kInfoCardNoteHeight, rtl), start,
                      QFontMetrics(font).elidedText(words, Qt::ElideRight, width));
    }
    y += kInfoCardNoteHeight;
  };

  // The title, then the dot and the chip after it.
  {
    const QFontMetrics metrics(fonts.title);
    const int chipIconRoom = look.chipIcon ? 20 : 0;
    // The chip gets at most a third of the row, so a long one can't push the title out. Its 20
    // pixels of padding are 10 on each side.
    const int chipWidth =
        look.chip.isEmpty()
            ? 0
            : std::min(width / 3, QFontMetrics(fonts.smallBold).horizontalAdvance(look.chip) + 20 + chipIconRoom);
    // What the title may use once the dot and the chip have taken theirs. A row of 304 with a dot
    // and a chip 60 wide leaves 304 - 16 - 68 = 220.
    const int room = std::max(0, width - (look.dot ? 16 : 0) - (chipWidth ? chipWidth + 8 : 0));
    const bool wraps = look.titleLines > 1;
    // A one-line title with a dot or chip is narrowed to its own text, so that the dot comes right
    // after the last word. Without them, or when it wraps, it takes all the room.
    const int titleWidth =
        (look.chip.isEmpty() && !look.dot) || wraps ? room : std::min(room, metrics.horizontalAdvance(look.title) + 2);
    const InfoCardItemText titleText =
        wraps ? layInfoCardItemText(look.title, fonts.title, titleWidth, look.titleLines) : InfoCardItemText{};
    if (painter && wraps) {
      painter->setFont(fonts.title);
      painter->setPen(text);
      // Each line as tall as the one-line title, so that a title of one line sits where it always did.
      int ty = y + (kInfoCardTitleHeight - metrics.lineSpacing()) / 2;
      for (const QString& line : titleText.lines) {
        drawReadingText(painter, infoCardFromStart(inner, x, ty, titleWidth, metrics.lineSpacing(), rtl), start, line);
        ty += metrics.lineSpacing();
      }
    }
    if (painter) {
      painter->setFont(fonts.title);
      painter->setPen(text);
      if (!wraps)
        drawReadingText(painter, infoCardFromStart(inner, x, y, titleWidth, kInfoCardTitleHeight, rtl), start,
                        metrics.elidedText(look.title, Qt::ElideRight, titleWidth));
      // Distance from the start edge, not a screen position: infoCardFromStart() turns it round
      // for right to left.
      int after = x + titleWidth + 8;
      if (look.dot) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(accent);
        painter->drawEllipse(infoCardFromStart(inner, after, y + kInfoCardTitleHeight / 2 - 4, 8, 8, rtl));
        after += 16;
      }
      if (chipWidth) {
        // The chip stands at the end side, as a badge of the card.
        const QRect chip = infoCardFromStart(inner, x + width - chipWidth, y + 1, chipWidth, 24, rtl);
        const QColor color = look.chipColor.isValid() ? look.chipColor : PageKit::blue;
        painter->setPen(Qt::NoPen);
        painter->setBrush(PageKit::tint(color, 36));
        painter->drawRoundedRect(chip, 12, 12);
        QRect words = chip;
        if (look.chipIcon) {
          painter->drawPixmap(infoCardFromStart(chip, 10, chip.top() + 4, 16, 16, rtl),
                              icon(*look.chipIcon, 16, color));
          // With an icon the words are centred in what is left after it: the icon begins 10 in and
          // is 16 wide, so 24 is 6 before the 20 pixels of icon room and padding run out.
          words =
              infoCardFromStart(chip, chipIconRoom + 4, chip.top(), chipWidth - chipIconRoom - 4, chip.height(), rtl);
        }
        painter->setFont(fonts.smallBold);
        painter->setPen(color);
        drawReadingText(painter, words, Qt::AlignCenter,
                        QFontMetrics(fonts.smallBold).elidedText(look.chip, Qt::ElideRight, words.width() - 12));
      }
    }
    // Adds the same free space as a one-line title has. With a line spacing of 18, two lines take
    // 36 + 26 - 18 = 44, and one line comes to 26 again.
    y += wraps ? std::max(kInfoCardTitleHeight, titleText.height + kInfoCardTitleHeight - metrics.lineSpacing())
               : kInfoCardTitleHeight;
  }

  if (!look.subtitle.isEmpty()) greyLine(fonts.small, look.subtitle);

  for (const auto& [label, value] : look.lines) {
    y += 2;
    const int valueWidth = std::max(0, width - kInfoCardLabelWidth - 6);
    const int wrapFlags = Qt::TextWordWrap | Qt::AlignAbsolute | Qt::AlignTop | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    // A wrapped value starts on the label's line and takes the lines it needs under it.
    const int valueHeight =
        look.wrapLines ? std::max(kInfoCardLineHeight,
                                  QFontMetrics(fonts.plain)
                                          .boundingRect(QRect(0, 0, std::max(1, valueWidth), 100000), wrapFlags, value)
                                          .height() +
                                      (kInfoCardLineHeight - QFontMetrics(fonts.plain).height()))
                       : kInfoCardLineHeight;
    // Label and value run together as one text across the whole width. Such a row is always a
    // single cut line, even when wrapping is asked for.
    if (look.linesJoined) {
      if (painter) {
        painter->setFont(fonts.plain);
        painter->setPen(text);
        drawReadingText(
            painter, infoCardFromStart(inner, x, y, width, kInfoCardLineHeight, rtl), start,
            QFontMetrics(fonts.plain).elidedText(label + QStringLiteral(": ") + value, Qt::ElideRight, width));
      }
      y += kInfoCardLineHeight;
      continue;
    }
    if (painter) {
      painter->setFont(fonts.small);
      painter->setPen(PageKit::grey);
      drawReadingText(painter, infoCardFromStart(inner, x, y, kInfoCardLabelWidth, kInfoCardLineHeight, rtl), start,
                      label);
      painter->setFont(fonts.plain);
      painter->setPen(text);
      const QRect valueRect = infoCardFromStart(inner, x + kInfoCardLabelWidth + 6, y, valueWidth, valueHeight, rtl);
      // A wrapped value is aligned to the top, so it is moved down by half the row's free space to
      // stand level with its label, which is centred in the first row.
      if (look.wrapLines)
        drawReadingText(painter,
                        valueRect.adjusted(0, (kInfoCardLineHeight - QFontMetrics(fonts.plain).height()) / 2, 0, 0),
                        wrapFlags, value);
      else
        drawReadingText(painter, valueRect, start,
                        QFontMetrics(fonts.plain).elidedText(value, Qt::ElideRight, valueWidth));
    }
    y += valueHeight;
  }

  if (look.progress) {
    y += kInfoCardGap;
    if (painter) {
      const QRect track = infoCardFromStart(inner, x, y, width, kInfoCardBarHeight, rtl);
      painter->setPen(Qt::NoPen);
      painter->setBrush(PageKit::tint(accent, 40));
      painter->drawRoundedRect(track, kInfoCardBarHeight / 2.0, kInfoCardBarHeight / 2.0);
      // Values outside 0 to 1 are held to the ends, so the bar can't leave its track. A progress
      // of 0.25 on a width of 304 fills 76 pixels.
      const int filled = int(std::lround(std::clamp(*look.progress, 0.0, 1.0) * width));
      if (filled > 0) {
        painter->setBrush(accent);
        painter->drawRoundedRect(infoCardFromStart(inner, x, y, filled, kInfoCardBarHeight, rtl),
                                 kInfoCardBarHeight / 2.0, kInfoCardBarHeight / 2.0);
      }
    }
    y += kInfoCardBarHeight;
  }

  // The three ways to show a body exclude each other: links come first, then a limit on lines,
  // then the full wrapped text. A line limit thus has no effect on a body with links.
  if (!look.body.isEmpty() && look.bodyLinks) {
    y += kInfoCardGap;
    const InfoCardLinkedBody laid = layInfoCardBody(look.body, fonts.plain, width, rtl);
    // Recorded without a painter too. Its width is the one the body was laid out in, so the link
    // lookups can repeat the layout from this rectangle alone.
    walk.body = infoCardFromStart(inner, x, y, width, laid.height, rtl);
    if (painter) {
      QList<QTextLayout::FormatRange> formats;
      for (const auto& [from, length] : laid.links) {
        QTextLayout::FormatRange range;
        range.start = from;
        range.length = length;
        range.format.setForeground(QColor::fromRgba(0xFF245BCB));
        range.format.setFontUnderline(true);
        range.format.setFontWeight(QFont::DemiBold);
        formats << range;
      }
      painter->setPen(PageKit::grey);
      laid.layout->draw(painter, walk.body.topLeft(), formats.toVector());
    }
    y += laid.height;
  } else if (!look.body.isEmpty() && look.bodyLines > 0) {
    y += kInfoCardGap;
    // The limit must be the same for measuring and painting; both come through this one call, and
    // y moves on by the height it reports.
    const InfoCardItemText laid = layInfoCardItemText(look.body, fonts.plain, width, look.bodyLines);
    if (painter) {
      painter->setFont(fonts.plain);
      painter->setPen(PageKit::grey);
      int ly = y;
      for (const QString& line : laid.lines) {
        drawReadingText(painter, infoCardFromStart(inner, x, ly, width, QFontMetrics(fonts.plain).lineSpacing(), rtl),
                        start, line);
        ly += QFontMetrics(fonts.plain).lineSpacing();
      }
    }
    y += laid.height;
  } else if (!look.body.isEmpty()) {
    y += kInfoCardGap;
    // The same flags go to measuring and drawing, since other wrapping flags would give another
    // number of lines.
    const int flags = Qt::TextWordWrap | Qt::AlignAbsolute | Qt::AlignTop | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const QRect bounds =
        QFontMetrics(fonts.plain).boundingRect(QRect(0, 0, std::max(1, width), 100000), flags, look.body);
    if (painter) {
      painter->setFont(fonts.plain);
      painter->setPen(PageKit::grey);
      drawReadingText(painter, infoCardFromStart(inner, x, y, width, bounds.height(), rtl), flags, look.body);
    }
    y += bounds.height();
  }

  if (!look.chips.isEmpty()) {
    y += kInfoCardGap;
    const QFontMetrics metrics(fonts.smallBold);
    int cx = x;
    for (const CardChipLook& chip : look.chips) {
      // No chip is wider than the row; a longer text is cut when drawn.
      const int w = std::min(width, metrics.horizontalAdvance(chip.text) + 20);
      // A chip goes to a new row only if another already stands before it, so one as wide as the
      // card doesn't leave an empty row. In a width of 200, three chips of 80 start at 0 and 86,
      // and the third, which would end at 172 + 80 = 252, starts the next row.
      if (cx > x && cx + w > x + width) {
        cx = x;
        y += kInfoCardChipHeight + 4;
      }
      if (painter) {
        const QRect rect = infoCardFromStart(inner, cx, y, w, kInfoCardChipHeight, rtl);
        const QColor color = chip.color.isValid() ? chip.color : PageKit::blue;
        painter->setPen(Qt::NoPen);
        painter->setBrush(PageKit::tint(color, 36));
        painter->drawRoundedRect(rect, 12, 12);
        painter->setFont(fonts.smallBold);
        painter->setPen(color);
        drawReadingText(painter, rect, Qt::AlignCenter,
                        metrics.elidedText(chip.text, Qt::ElideRight, std::max(0, w - 12)));
      }
      cx += w + 6;
    }
    y += kInfoCardChipHeight;
  }

  for (const CardItemLook& item : look.items) {
    y += kInfoCardGap;
    // Held to half of the row so that the item's text keeps some room beside its button.
    const int buttonWidth = item.button ? std::min(infoCardButtonWidth(*item.button, fonts.smallBold), width / 2) : 0;
    // Past the 22 pixel icon and a gap of 10. In a width of 304 with a button of 118, the text
    // gets 304 - 32 - 126 = 146.
    const int textX = x + 22 + 10;
    const int textWidth = std::max(0, x + width - textX - (buttonWidth ? buttonWidth + 8 : 0));
    const InfoCardItemText laid = layInfoCardItemText(item.text, fonts.plain, textWidth);
    // Never lower than a button, so an item's button can't reach into its neighbours. Two lines of
    // 17 with a detail give 34 + 18 = 52.
    const int height = std::max(kInfoCardButtonHeight, laid.height + (item.detail.isEmpty() ? 0 : kInfoCardNoteHeight));
    QRect buttonRect;
    if (item.button) {
      buttonRect = infoCardFromStart(inner, x + width - buttonWidth, y + (height - kInfoCardButtonHeight) / 2,
                                     buttonWidth, kInfoCardButtonHeight, rtl);
      // Exactly one rectangle for an item that can be pressed: its button, or the whole row when
      // it has a name but no button. An item with neither adds none, and pressable() skips it in
      // the same way; otherwise the indices after it would shift.
      walk.buttons << buttonRect;
    } else if (!item.name.isEmpty()) {
      walk.buttons << infoCardFromStart(inner, x, y, width, height, rtl);
    }
    if (painter) {
      const QColor color = item.color.isValid() ? item.color : accent;
      painter->drawPixmap(infoCardFromStart(inner, x, y + (height - 22) / 2, 22, 22, rtl), icon(item.icon, 22, color));
      const QFontMetrics metrics(fonts.plain);
      // Text and detail are centred as one block against the item's height, so a single short line
      // stands level with the icon and the button.
      int ty = y + (height - laid.height - (item.detail.isEmpty() ? 0 : kInfoCardNoteHeight)) / 2;
      painter->setFont(fonts.plain);
      painter->setPen(text);
      for (const QString& line : laid.lines) {
        drawReadingText(painter, infoCardFromStart(inner, textX, ty, textWidth, metrics.lineSpacing(), rtl), start,
                        line);
        ty += metrics.lineSpacing();
      }
      if (!item.detail.isEmpty()) {
        painter->setFont(fonts.small);
        painter->setPen(PageKit::grey);
        drawReadingText(painter, infoCardFromStart(inner, textX, ty, textWidth, kInfoCardNoteHeight, rtl), start,
                        QFontMetrics(fonts.small).elidedText(item.detail, Qt::ElideRight, textWidth));
      }
      if (item.button) paintInfoCardButton(painter, buttonRect, *item.button, fonts, icon, rtl);
    }
    y += height;
  }

  if (!look.buttons.isEmpty()) {
    y += kInfoCardGap + 2;
    int bx = x;
    if (look.buttonsAtEnd) {
      // Starts at -8 because each button adds the gap after it and the last one has none. Buttons
      // of 100 and 80 give -8 + 108 + 88 = 188, and in a width of 304 the row begins at 116.
      int row = -8;
      for (const CardButtonLook& button : look.buttons) row += infoCardButtonWidth(button, fonts.smallBold) + 8;
      // If the row is wider than the card it begins at the start edge instead of before it.
      // Buttons at the end never go on to a second line; the later ones are narrowed below.
      bx = std::max(x, x + width - row);
    }
    for (const CardButtonLook& button : look.buttons) {
      // Buttons that do not fit beside the ones before them go on to another line.
      if (!look.buttonsAtEnd && bx > x && bx + infoCardButtonWidth(button, fonts.smallBold) > x + width) {
        bx = x;
        y += kInfoCardButtonHeight + kInfoCardGap;
      }
      // A button gets no more than what is left of the row, down to a width of 0. Its rectangle is
      // still listed, which keeps the indices in step with pressable().
      const int w = std::min(infoCardButtonWidth(button, fonts.smallBold), std::max(0, x + width - bx));
      const QRect rect = infoCardFromStart(inner, bx, y, w, kInfoCardButtonHeight, rtl);
      walk.buttons << rect;
      bx += w + 8;
      if (painter) paintInfoCardButton(painter, rect, button, fonts, icon, rtl);
    }
    y += kInfoCardButtonHeight;
  }

  if (!look.footer.isEmpty() || !look.footerEnd.isEmpty()) {
    y += kInfoCardGap;
    if (painter) {
      int fx = x;
      if (look.footerClock) {
        painter->drawPixmap(infoCardFromStart(inner, fx, y + 3, 14, 14, rtl), icon(AppIcon::Clock, 14, PageKit::grey));
        fx += 20;
      }
      painter->setFont(fonts.small);
      painter->setPen(PageKit::grey);
      // 80 pixels are kept free at the end for the other footer text, which is drawn over the
      // whole width but aligned to the far side.
      drawReadingText(painter,
                      infoCardFromStart(inner, fx, y, std::max(0, x + width - fx - 80), kInfoCardFooterHeight, rtl),
                      start, look.footer);
      painter->setFont(fonts.smallBold);
      painter->setPen(look.footerEndColor.isValid() ? look.footerEndColor : accent);
      drawReadingText(painter, infoCardFromStart(inner, x, y, width, kInfoCardFooterHeight, rtl), end, look.footerEnd);
    }
    y += kInfoCardFooterHeight;
  }

  if (!look.note.isEmpty()) {
    y += 2;
    greyLine(fonts.note, look.note);
  }

  // A card with little text still has to hold its badge or tile. For an item at 0 with only a
  // title, y ends at 18 + 26 = 44, while a tile reaches 18 + 44 = 62.
  const int contentBottom = std::max(y, badge       ? inner.top() + kInfoCardBadge
                                        : look.tile ? inner.top() + kInfoCardTile
                                                    : y);
  // Content starts below the upper margin and padding, which the subtraction already counts; the
  // lower ones are added here. The title-only card comes to 44 + 12 + 6 = 62, the one with a tile
  // to 80.
  walk.height = contentBottom - item.top() + kInfoCardPadY + kInfoCardOuterY;
  if (painter && look.chevron) {
    // The kit's chevron points the right-to-left reading way; left to right it is turned round.
    const QPixmap& drawn = icon(AppIcon::Chevron, 20, PageKit::grey);
    // Centred on the finished content, which is why the chevron is drawn last: its place depends
    // on the height of all the rows.
    const int middle = inner.top() + (contentBottom - inner.top()) / 2;
    painter->drawPixmap(infoCardFromStart(inner, inner.width() - 20, middle - 10, 20, 20, rtl),
                        rtl ? drawn : drawn.transformed(QTransform().scale(-1, 1)));
  }
  return walk;
}

}  // namespace

// Lists what can be pressed in the order in which the walk adds rectangles: items first, then the
// card's buttons. An item with its own button gives that button; one with just a name is turned
// into a button so that clicks and menus treat both alike. Disabled and busy buttons stay in the
// list, as they also have rectangles.
QList<CardButtonLook> InfoCardLook::pressable() const {
  QList<CardButtonLook> out;
  for (const CardItemLook& item : items) {
    if (item.button) out << *item.button;
    else if (!item.name.isEmpty())
      out << CardButtonLook{.name = item.name, .text = item.text, .icon = item.icon, .color = item.color};
  }
  return out + buttons;
}

// ---- model ---------------------------------------------------------------------------------------

InfoCardModel::InfoCardModel(Look look, QObject* parent, KeyOf keyOf)
    : SharedRowsModel(parent, std::move(keyOf)), look_(std::move(look)) {}

// Builds the look anew on each call, from shownLook_ if it is set and from the record otherwise.
// The row must be a valid one. Painting, measuring and clicks all come through here, so they see
// the same state.
InfoCardLook InfoCardModel::lookAt(int row) const {
  const RowView record = rowAt(row);
  InfoCardLook look = shownLook_ ? shownLook_(*this, row) : look_(record);
  // While work runs for this record's key, the buttons that show work turn busy and the card's
  // others are disabled, so no second action can start from them. Buttons inside items stay as the
  // look gave them.
  if (isBusy(keyOf(record)))
    for (CardButtonLook& button : look.buttons) {
      if (button.showsWork) button.busy = true;
      else button.enabled = false;
    }
  return look;
}

// Only the display and accessible texts are made here; other roles go to the base model. The parts
// are joined with an Arabic comma and a space, and optional ones are left out when empty so that
// no bare commas are read out.
QVariant InfoCardModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return SharedRowsModel::data(index, role);
  // What a screen reader says of the card: its texts in reading order.
  const InfoCardLook look = lookAt(index.row());
  QStringList parts{look.title};
  if (!look.badge.isEmpty()) parts.prepend(look.badge);
  if (!look.subtitle.isEmpty()) parts << look.subtitle;
  if (!look.chip.isEmpty()) parts << look.chip;
  for (const auto& [label, value] : look.lines) parts << label + QStringLiteral(": ") + value;
  if (!look.body.isEmpty()) parts << look.body;
  for (const CardChipLook& chip : look.chips) parts << chip.text;
  for (const CardItemLook& item : look.items) {
    parts << item.text;
    if (!item.detail.isEmpty()) parts << item.detail;
    if (item.button) parts << item.button->text;
  }
  if (!look.footer.isEmpty()) parts << look.footer;
  if (!look.footerEnd.isEmpty()) parts << look.footerEnd;
  for (const CardButtonLook& button : look.buttons) parts << button.text;
  return parts.join(QStringLiteral("، "));
}

// ---- delegate ------------------------------------------------------------------------------------

void InfoCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const InfoCardModel*>(index.model());
  // The look comes from the model behind the index, so an index of another model, such as a proxy,
  // gets the standard painting.
  if (!model) return QStyledItemDelegate::paint(painter, option, index);
  const InfoCardLook look = model->lookAt(index.row());
  const bool rtl = option.direction == Qt::RightToLeft;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect card = option.rect.adjusted(kInfoCardOuterX, kInfoCardOuterY, -kInfoCardOuterX, -kInfoCardOuterY);
  QPainterPath path;
  // Half of the widest outline, 1.5, so that the stroke stays within the card's rectangle.
  path.addRoundedRect(QRectF(card).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
  painter->fillPath(path, option.palette.color(QPalette::Base));
  const bool focused = option.state & (QStyle::State_HasFocus | QStyle::State_Selected);
  const QColor accent = look.accent.isValid() ? look.accent : PageKit::blue;
  // A framed card keeps its accent outline even when focused, so its focus is shown by the second
  // ring drawn further inside.
  if (look.framed) painter->setPen(QPen(accent, 1.5));
  else painter->setPen(QPen(focused ? PageKit::tint(PageKit::blue, 140) : QColor(0xFFE0E0E0), focused ? 1.5 : 1));
  painter->drawPath(path);
  if (focused && look.framed) {
    painter->setPen(QPen(PageKit::tint(PageKit::blue, 140), 1));
    painter->drawRoundedRect(QRectF(card).adjusted(3, 3, -3, -3), 10, 10);
  }
  // Comes after the background and outline, as it paints the content over them.
  walkInfoCard(
      look, option.rect, option.font, rtl, painter, &option.palette,
      [this](AppIcon kind, int size, const QColor& color) { return icon(kind, size, color); });
  painter->restore();
}

// Runs the walk without a painter. The 100 is an arbitrary item height that the result doesn't
// depend on; the width decides, since it sets where texts, chips and buttons wrap.
int InfoCardDelegate::heightFor(const InfoCardLook& look, int width, const QFont& font) {
  static const QPixmap none;
  return walkInfoCard(look, QRect(0, 0, width, 100), font, true, nullptr, nullptr,
                      [](AppIcon, int, const QColor&) -> const QPixmap& { return none; })
      .height;
}

QSize InfoCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const InfoCardModel*>(index.model());
  // An option without a width gets 400, so that a height can still be worked out.
  const int width = option.rect.width() > 0 ? option.rect.width() : 400;
  if (!model) return QStyledItemDelegate::sizeHint(option, index);
  return {width, heightFor(model->lookAt(index.row()), width, option.font)};
}

// Gives tips just for buttons that show an icon and no words. Anywhere else on a card a tip still
// on screen is hidden, and the event counts as handled.
bool InfoCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
  const auto* model = qobject_cast<const InfoCardModel*>(index.model());
  if (event->type() != QEvent::ToolTip || !model || !view)
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  const InfoCardLook look = model->lookAt(index.row());
  // Laid out as the list lays them out for a click, so that the tip names the button a click presses.
  const QList<QRect> rects = buttonRects(look, option.rect, view->font(), option.direction);
  const QList<CardButtonLook> buttons = look.pressable();
  for (int i = 0; i < buttons.size() && i < rects.size(); ++i) {
    if (!rects[i].contains(event->pos())) continue;
    // Leaves the loop to hide the tip: the pointer is on a button whose text is already visible,
    // or that has none to tell.
    if (!buttons[i].iconOnly || buttons[i].text.isEmpty()) break;
    tx::showPlainToolTip(event->globalPos(), buttons[i].text, view, rects[i]);
    return true;
  }
  QToolTip::hideText();
  return true;
}

// Rectangles in the coordinates of item, one for each entry of pressable(). Item, font and
// direction must be those used for painting, or a click would land on another button than the one
// seen.
QList<QRect> InfoCardDelegate::buttonRects(const InfoCardLook& look, const QRect& item, const QFont& font,
                                           Qt::LayoutDirection direction) {
  static const QPixmap none;
  return walkInfoCard(look, item, font, direction == Qt::RightToLeft, nullptr, nullptr,
                      [](AppIcon, int, const QColor&) -> const QPixmap& { return none; })
      .buttons;
}

namespace {
// Finds where the body lies by walking the whole card, because its top depends on all the rows
// above it.
QRect infoCardBodyRect(const InfoCardLook& look, const QRect& item, const QFont& font, bool rtl) {
  static const QPixmap none;
  return walkInfoCard(look, item, font, rtl, nullptr, nullptr,
                      [](AppIcon, int, const QColor&) -> const QPixmap& { return none; })
      .body;
}
}  // namespace

// Gives each link's rectangle and address. Of a link that runs over several lines only the part on
// its first line is returned, so a point inside the rectangle is on the link.
QList<std::pair<QRect, QString>> InfoCardDelegate::linkRects(const InfoCardLook& look, const QRect& item,
                                                             const QFont& font, Qt::LayoutDirection direction) {
  QList<std::pair<QRect, QString>> out;
  const bool rtl = direction == Qt::RightToLeft;
  const QRect body = look.bodyLinks ? infoCardBodyRect(look, item, font, rtl) : QRect();
  if (body.isNull()) return out;
  // Laid out again with the font and width of the walk, so the line breaks match the painted body.
  // The walk keeps just the rectangle, not the layout.
  const InfoCardLinkedBody laid =
      layInfoCardBody(look.body, InfoCardFonts(font, look.titleBold).plain, body.width(), rtl);
  for (int k = 0; k < laid.links.size(); ++k) {
    const auto [from, length] = laid.links[k];
    const QTextLine line = laid.layout->lineForTextPosition(from);
    if (!line.isValid()) continue;
    // Ends at the link's end or the line's, whichever comes first. A link from 10 to 30 on a line
    // that ends at 22 is measured from 10 to 22.
    const int last = std::min(from + length, line.textStart() + line.textLength());
    const qreal a = line.cursorToX(from), b = line.cursorToX(last);
    // Right to left the end of the link can lie left of its start, so the smaller x is taken as
    // the left edge and the distance as the width.
    const QRectF part(std::min(a, b), line.y(), std::abs(b - a), line.height());
    // Layout positions are relative to the body, hence the shift; rounding outwards keeps partly
    // covered pixels in the rectangle.
    out << std::pair<QRect, QString>(part.translated(body.topLeft()).toAlignedRect(), laid.addresses[k]);
  }
  return out;
}

// Unlike linkRects(), this finds a link on any line it runs over. It looks up the line under the
// point, then the character, then the link range that holds that character.
std::optional<QString> InfoCardDelegate::linkAt(const InfoCardLook& look, const QRect& item, const QFont& font,
                                                Qt::LayoutDirection direction, const QPoint& point) {
  const bool rtl = direction == Qt::RightToLeft;
  const QRect body = look.bodyLinks ? infoCardBodyRect(look, item, font, rtl) : QRect();
  if (body.isNull() || !body.contains(point)) return std::nullopt;
  const InfoCardLinkedBody laid =
      layInfoCardBody(look.body, InfoCardFonts(font, look.titleBold).plain, body.width(), rtl);
  const QPointF local = point - body.topLeft();
  for (int i = 0; i < laid.layout->lineCount(); ++i) {
    const QTextLine line = laid.layout->lineAt(i);
    // The lower edge belongs to the next line, so a point on the border between two lines matches
    // one of them only.
    if (local.y() < line.y() || local.y() >= line.y() + line.height()) continue;
    // Past either end of a line's text is no link, even where the nearest character is one.
    if (local.x() < line.naturalTextRect().left() || local.x() > line.naturalTextRect().right()) return std::nullopt;
    // Asks for the character under the point rather than the nearest gap between characters, so
    // the second half of a link's last letter still counts as the link.
    const int cursor = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
    for (int k = 0; k < laid.links.size(); ++k)
      if (cursor >= laid.links[k].first && cursor < laid.links[k].first + laid.links[k].second)
        return laid.addresses[k];
  }
  return std::nullopt;
}

// ---- view ----------------------------------------------------------------------------------------

namespace {
// Opens a card's link as the kit's linked texts do: a refused or failed one is told.
QCoro::Task<> openInfoCardLink(QPointer<QWidget> list, tx::UrlLauncher* launcher, QString address) {
  const auto target = LinkifiedText::linkTarget(address);
  bool launched = false;
  // An address without a target is never launched; launched stays false and the same error is
  // shown as for a failed launch.
  if (target) {
    try {
      launched = co_await launcher->launch(*target);
    } catch (const std::exception&) {
      launched = false;
    }
  }
  if (!launched && list) tx::SnackBar::show(list, LinkifiedText::openErrorText, std::chrono::milliseconds(4000));
}
}  // namespace

InfoCardList::InfoCardList(QWidget* parent, const QString& objectName, InfoCardModel* model)
    : SharedRowsList(parent, objectName, model, new InfoCardDelegate), model_(model) {
  setResizeMode(QListView::Adjust);
}

// Scrolls the card into view first, because visualRect() depends on the scroll position. The
// result is in viewport coordinates, and is an empty rectangle for a row out of range or a name
// the card doesn't have.
QRect InfoCardList::buttonRectOf(int row, const QString& name) {
  if (row < 0 || row >= model_->rowCount()) return {};
  const QModelIndex at = model_->index(row);
  scrollTo(at);
  const InfoCardLook look = model_->lookAt(row);
  const QList<QRect> rects = InfoCardDelegate::buttonRects(look, visualRect(at), font(), layoutDirection());
  const QList<CardButtonLook> buttons = look.pressable();
  for (int i = 0; i < buttons.size() && i < rects.size(); ++i)
    if (buttons[i].name == name) return rects[i];
  return {};
}

// Clicks and menu entries both end here. The look is read again, so a button that has since become
// busy or disabled emits nothing. The row must be valid; callers check it before.
void InfoCardList::press(int row, const QString& name) {
  const InfoCardLook look = model_->lookAt(row);
  for (const CardButtonLook& button : look.pressable())
    if (button.name == name && button.enabled && !button.busy) return emit buttonActivated(row, name);
}

// Offers the card's buttons as a menu, for keyboard and context clicks. Returns null when the row
// is out of range or has nothing to press, which contextMenuEvent() uses to pass the event on.
// popup() returns at once, so the menu is still open when the caller gets it.
QMenu* InfoCardList::openMenu(int row) {
  if (row < 0 || row >= model_->rowCount()) return nullptr;
  const InfoCardLook look = model_->lookAt(row);
  const QList<CardButtonLook> buttons = look.pressable();
  if (buttons.isEmpty()) return nullptr;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("cardActions"));
  menu->setLayoutDirection(layoutDirection());
  // The menu deletes itself once closed, so callers must not keep the pointer beyond that.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QString key = model_->keyAt(row);
  for (const CardButtonLook& button : buttons) {
    QAction* action =
        menu->addAction(appIcon(button.icon, button.color.isValid() ? button.color : PageKit::blue), button.text);
    action->setObjectName(button.name);
    action->setEnabled(button.enabled && !button.busy);
    // The card is found again by its key: a reload may have moved it while the menu was open.
    connect(action, &QAction::triggered, this, [this, key, name = button.name] {
      // A negative row means that the card has gone while the menu was open; the choice is then
      // dropped.
      const int now = model_->indexOfKey(key);
      if (now >= 0) press(now, name);
    });
  }
  const QRect at = visualRect(model_->index(row));
  menu->popup(viewport()->mapToGlobal(QPoint(at.center().x(), at.bottom() - 8)));
  return menu;
}

// Tries the targets from the most specific to the least: a button, then a link, then the card
// itself. The first that matches accepts the event and ends the handling, so pressing a button
// doesn't also open the card.
void InfoCardList::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  if (event->button() == Qt::LeftButton && index.isValid()) {
    const InfoCardLook look = model_->lookAt(index.row());
    const QList<QRect> rects = InfoCardDelegate::buttonRects(look, visualRect(index), font(), layoutDirection());
    const QList<CardButtonLook> buttons = look.pressable();
    for (int i = 0; i < buttons.size() && i < rects.size(); ++i) {
      if (!rects[i].contains(at)) continue;
      setCurrentIndex(index);
      // A disabled or busy button emits nothing here, yet the click is still used up and doesn't
      // fall through to the card below it.
      press(index.row(), buttons[i].name);
      event->accept();
      return;
    }
    // Links can be opened only with a launcher set; without one, a click on a link counts as a
    // click on the card.
    if (launcher_) {
      if (const auto address = linkUnder(at)) {
        setCurrentIndex(index);
        tx::detach(openInfoCardLink(QPointer<QWidget>(this), launcher_, *address), "card link");
        event->accept();
        return;
      }
    }
    if (tappable_) {
      setCurrentIndex(index);
      emit cardActivated(index.row());
      event->accept();
      return;
    }
  }
  QListView::mouseReleaseEvent(event);
}

// A card that opens as a whole does so; for one that doesn't, its actions are offered in the menu
// instead.
void InfoCardList::activateCurrent(int row) {
  if (tappable_) emit cardActivated(row);
  else openMenu(row);
}

void InfoCardList::keyPressEvent(QKeyEvent* event) {
  // The menu key works on the current card, so the actions can be reached without a mouse.
  if (currentIndex().isValid() && event->key() == Qt::Key_Menu) {
    openMenu(currentIndex().row());
    event->accept();
    return;
  }
  SharedRowsList::keyPressEvent(event);
}

void InfoCardList::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  // Accepts the event only if a menu was opened; a card without actions, or the space between
  // cards, leaves it to the base view.
  if (index.isValid() && openMenu(index.row())) return event->accept();
  QListView::contextMenuEvent(event);
}

void InfoCardList::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // Wrapped bodies take another height at another width.
  scheduleDelayedItemsLayout();
}

// Takes a point in viewport coordinates. The font and direction are the view's own, as for the
// button rectangles.
std::optional<QString> InfoCardList::linkUnder(const QPoint& at) const {
  const QModelIndex index = indexAt(at);
  if (!index.isValid()) return std::nullopt;
  return InfoCardDelegate::linkAt(model_->lookAt(index.row()), visualRect(index), font(), layoutDirection(), at);
}

// The first line's part of the card's first link, scrolled into view beforehand as in
// buttonRectOf(). Empty for a row out of range or a card without links.
QRect InfoCardList::linkRectOf(int row) {
  if (row < 0 || row >= model_->rowCount()) return {};
  const QModelIndex at = model_->index(row);
  scrollTo(at);
  const auto links = InfoCardDelegate::linkRects(model_->lookAt(row), visualRect(at), font(), layoutDirection());
  return links.isEmpty() ? QRect() : links.first().first;
}

void InfoCardList::mouseMoveEvent(QMouseEvent* event) {
  SharedRowsList::mouseMoveEvent(event);
  // A link shows the hand; so does a card that opens.
  const bool link = launcher_ && linkUnder(event->position().toPoint());
  const bool hand = link || (tappable_ && indexAt(event->position().toPoint()).isValid());
  // Set on the viewport, which is the widget under the pointer, and put back to the arrow as soon
  // as the pointer leaves a link or a card that opens.
  viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}
