#pragma once

#include <QColor>
#include <QLabel>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

#include <QFrame>

class QVBoxLayout;
class TapCard;
enum class AppIcon;

// Small pieces list cards are made of, for cards a load fills again in place.
namespace CardParts {

// Leading text of a label that stands at the page's start side also when it is in a left-to-right
// script.
QLabel* startAligned(QLabel* label);

// A list card's texts: the bold title over a grey line cut after two lines, both at the start side,
// in a column the caller places and may add more lines to.
struct TitleOverLine {
  QVBoxLayout* column;
  QLabel* title;
  QLabel* line;
};
TitleOverLine titleOverLine(QWidget* parent, const QString& titleName, const QString& lineName);

// Gives a frame the look of the kit's cards (PageKit::card), for card classes of their own.
void lookLikeCard(QFrame* frame);

// A line icon centred on a round tint of its colour (the leading badge of a list card).
QLabel* roundIcon(QWidget* parent, const QString& kind, AppIcon icon, const QColor& color, int iconSize = 22,
                  int diameter = 40, const QString& name = {});
// The same on a rounded square of `side` (the leading picture of a page's header card).
QLabel* iconTile(QWidget* parent, const QString& kind, AppIcon icon, const QColor& color, int iconSize, int side,
                 int radius, int tintAlpha = 36);
// A white line icon on a rounded square filled with `ground` (the emblem of a coloured header or of
// a bar's heading).
QLabel* filledTile(QWidget* parent, const QString& kind, AppIcon icon, int iconSize, int side, const QColor& ground,
                   int radius, const QString& name = {});
// A number in white on a filled circle of the colour (a question's or an option's place).
QLabel* numberBadge(QWidget* parent, const QString& text, const QColor& color, int diameter, int pixelSize,
                    const QString& name);

// A short text (a name's first letter) in bold in the colour, on a round tint of it.
QLabel* letterBadge(QWidget* parent, const QString& text, const QColor& color, int diameter, int pixelSize,
                    const QString& name);

// A card holding one grey centred line (what a section shows when it has nothing to list); the
// line is named `name` + "Text".
QFrame* noteCard(QWidget* parent, const QString& text, const QString& name);

}  // namespace CardParts

// The place of a part a load may leave out (a card, a row, a button): the part is made when it is
// wanted and deleted when not, so that look-ups by name find only what shows and a part that stays
// is kept as it was (focus, typed text, an open fold).
class WidgetSlot : public QWidget {
  Q_OBJECT
 public:
  using Make = std::function<QWidget*(QWidget* parent)>;
  WidgetSlot(QWidget* parent, Make make);
  // Makes the part when wanted and missing, deletes it when not wanted; gives the part or null.
  QWidget* setWanted(bool wanted);
  QWidget* part() const { return part_; }

 private:
  Make make_;
  QWidget* part_ = nullptr;
};

// The place of a label a row may lack: the label is there only while it has a text, so a card
// filled again by a load shows no stale line and look-ups by name find none.
class LabelSlot : public WidgetSlot {
  Q_OBJECT
 public:
  LabelSlot(QWidget* parent, std::function<QLabel*(QWidget* parent)> make) : WidgetSlot(parent, std::move(make)) {}
  // Makes the label when it is missing; an empty text deletes it and hides the slot.
  void setText(const QString& text);
  QLabel* label() const;
};

// A card whose header (a leading icon, a title and the lines under it) folds its body in and out
// by a tap. It is built once for its id and filled again by every load: open or folded, it stays so
// across loads, and `open` remembers it for cards made again.
class FoldCard : public QFrame {
  Q_OBJECT
 public:
  FoldCard(QWidget* parent, const QString& name, const QString& headerName, QLabel* icon, const QString& titleName,
           const QString& bodyName, QSet<QString>& open, const QString& id);
  QLabel* title() const { return title_; }
  // The header's text column under the title, for the lines the caller adds.
  QVBoxLayout* texts() const { return texts_; }
  QWidget* body() const { return body_; }
  QVBoxLayout* bodyColumn() const { return bodyColumn_; }
  TapCard* header() const { return header_; }
  bool isOpen() const { return open_.contains(id_); }
  void setOpen(bool open);

 private:
  TapCard* header_;
  QLabel* title_;
  QVBoxLayout* texts_;
  QWidget* body_;
  QVBoxLayout* bodyColumn_;
  QSet<QString>& open_;
  QString id_;
};
