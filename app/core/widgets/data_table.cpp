#include "app/core/widgets/data_table.h"
#include "platform/ui/plain_text.h"

#include "app/core/data/pool_work.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/own_font.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/text_widths.h"
#include "platform/docs/bidi_text.h"

#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr int kTableButton = 34;
constexpr int kTableAvatar = 32;
constexpr int kChipIcon = 14;
// Room a column keeps for its text however narrow the table: a word or two, cut.
constexpr int kLeastText = 48;
// Rows measured for the room their texts need: a table of thousands takes its widths from the first it holds.
constexpr int kMeasuredRows = 400;
// Texts whose width a column keeps: the same names, months and amounts come back in row after row
// and in each new search, and shaping a text to measure it is most of what measuring costs.
constexpr qsizetype kAdvancesKept = 4096;
// Room around a cell's text: its start gap, and its end gap when no actions stand there.
constexpr int kCellGap = 8;
constexpr int kAvatarRoom = 12 + kTableAvatar + 10;
// A chip's ground around its text.
constexpr int kChipRoom = 16 + 20;
// A header title's room: the cell starts 12 in and leaves 4 at its end.
constexpr int kHeaderRoom = 16;

// First character as the reader sees it (a letter with its marks).
QString tableFirstGrapheme(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("?");
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  const qsizetype end = finder.toNextBoundary();
  return text.left(end > 0 ? end : 1);
}

Qt::Alignment tableStartAlignment(Qt::LayoutDirection direction) {
  return Qt::AlignAbsolute | Qt::AlignVCenter | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

// A line of a cell's text, shaped once: measured, then drawn in its box, or cut with an ellipsis
// when it is wider than the box. Nearly every text fits, and measuring it to cut it and drawing it
// would shape it twice or three times: text is what a table's paint spends most on.
class CellLine {
 public:
  CellLine(const QString& text, const QFont& font, QPaintDevice* device, Qt::LayoutDirection direction)
      : text_(text), direction_(direction), layout_(ordered(text), font, device) {
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    layout_.setTextOption(option);
    layout_.beginLayout();
    line_ = layout_.createLine();
    layout_.endLayout();
  }

  qreal width() const { return line_.isValid() ? line_.naturalTextWidth() : 0; }

  // At the box's start (its absolute left or right, as `alignment` says) or its middle.
  void draw(QPainter* painter, const QRect& box, Qt::Alignment alignment) const {
    if (!line_.isValid() || width() > box.width()) {
      const QString shown =
          QFontMetrics(layout_.font(), painter->device()).elidedText(text_, Qt::ElideRight, box.width());
      painter->drawText(box, alignment | Qt::AlignVCenter, ordered(shown));
      return;
    }
    qreal x = box.left();
    if (alignment & Qt::AlignHCenter) x += (box.width() - width()) / 2;
    else if (alignment & Qt::AlignRight) x = box.left() + box.width() - width();
    layout_.draw(painter, QPointF(x - line_.x(), box.top() + (box.height() - line_.height()) / 2));
  }

 private:
  QString ordered(const QString& shown) const {
    return direction_ == Qt::RightToLeft ? tx::docs::keepOwnOrder(shown) : shown;
  }
  QString text_;
  Qt::LayoutDirection direction_;
  QTextLayout layout_;
  QTextLine line_;
};

// One row: each cell as its column describes it, then the signs of the row's actions where
// their buttons are laid.
class TableRowDelegate : public QStyledItemDelegate {
 public:
  explicit TableRowDelegate(const DataTable* table)
      : QStyledItemDelegate(const_cast<DataTable*>(table)), table_(table) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {table_->minimumTableWidth(), table_->rowHeight()};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const RowView row = table_->rowAt(index.row());
    const QRect rect = option.rect;
    const Qt::LayoutDirection direction = option.direction;
    const int height = rect.height();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) painter->fillRect(rect, QColor(0xFFF5F7FB));
    // A one-pixel rule needs no smoothing, and a smoothed line costs as much as a row's text.
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), QColor(0xFFEEEEEE));
    const QList<DataColumn>& columns = table_->columns();
    for (int c = 0; c < columns.size(); ++c) {
      const DataColumn& column = columns[c];
      if (!column.text) continue;
      const auto [x, width] = table_->columnSpan(rect.width(), c);
      const QString text = table_->cellText(c, row);
      const QColor color = column.color ? column.color(row) : option.palette.color(QPalette::Text);
      QFont font = option.font;
      if (column.chip) {
        font.setPixelSize(12);
        font.setBold(true);
        const CellLine line(text, font, painter->device(), direction);
        const std::optional<AppIcon> icon = column.chipIcon ? column.chipIcon(row) : std::nullopt;
        const int iconRoom = icon ? kChipIcon + 4 : 0;
        const int chipWidth = std::min(width - 16, int(std::ceil(line.width())) + 20 + iconRoom);
        const QRect chip = CardDelegate::fromStart(rect, x + 8, (height - 24) / 2, chipWidth, 24, direction);
        painter->setPen(Qt::NoPen);
        painter->setBrush(PageKit::tint(color, 40));
        painter->drawRoundedRect(chip, 12, 12);
        QRect label = chip;
        if (icon) {
          painter->drawPixmap(CardDelegate::fromStart(chip, 8, (24 - kChipIcon) / 2, kChipIcon, kChipIcon, direction),
                              pixmap(*icon, color, kChipIcon));
          label = CardDelegate::fromStart(chip, 8 + iconRoom, 0, chipWidth - 8 - iconRoom, 24, direction);
        }
        painter->setFont(font);
        painter->setPen(color);
        const int room = std::max(0, label.width() - (icon ? 6 : 12));
        line.draw(painter, QRect(label.left() + (label.width() - room) / 2, label.top(), room, label.height()),
                  Qt::AlignHCenter);
        continue;
      }
      int textX = x + 8;
      if (table_->avatarShown(rect.width(), c)) {
        const QRect circle =
            CardDelegate::fromStart(rect, x + 12, (height - kTableAvatar) / 2, kTableAvatar, kTableAvatar, direction);
        painter->drawPixmap(circle, appDiscPixmap(kTableAvatar, PageKit::tint(PageKit::blue, 44)));
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(PageKit::blue);
        painter->drawText(circle, Qt::AlignCenter, tableFirstGrapheme(column.avatar(row)));
        textX = x + 12 + kTableAvatar + 10;
      }
      font.setBold(column.bold);
      painter->setFont(font);
      const int room = table_->actionRoom(c);
      const int textWidth = std::max(0, width - (textX - x) - (room > 0 ? room : 8));
      // With a bar, the text stands above the middle and the bar under it.
      const int lift = column.bar ? 8 : 0;
      const QRect cell = CardDelegate::fromStart(rect, textX, -lift, textWidth, height, direction);
      painter->setPen(color);
      CellLine(text, font, painter->device(), direction).draw(painter, cell, tableStartAlignment(direction));
      if (column.bar) {
        const double share = std::clamp(column.bar(row), 0.0, 1.0);
        const int barWidth = std::min(textWidth, 120);
        const QRect track = CardDelegate::fromStart(rect, textX, height / 2 + 8, barWidth, 6, direction);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0xFFE0E0E0));
        painter->drawRoundedRect(track, 3, 3);
        const int filled = int(std::lround(barWidth * share));
        if (filled > 0) {
          painter->setBrush(column.barColor ? column.barColor(row) : color);
          painter->drawRoundedRect(CardDelegate::fromStart(rect, textX, height / 2 + 8, filled, 6, direction), 3, 3);
        }
      }
    }
    const QList<RowAction>& actions = table_->actions();
    for (int a = 0; a < actions.size(); ++a) {
      const RowAction& action = actions[a];
      if (!table_->hasAction(a, row)) continue;
      const bool enabled = !action.enabled || action.enabled(row);
      const QColor tone = enabled ? action.color : PageKit::grey;
      const QRect place = table_->actionRect(rect, a, direction);
      if (const std::optional<AppIcon> sign = table_->actionSign(a)) {
        painter->drawPixmap(place.adjusted(7, 7, -7, -7), pixmap(*sign, tone, 20));
        continue;
      }
      // A labelled action: its outline and label, where its button is laid over the row.
      painter->setPen(QPen(PageKit::tint(tone, 110), 1));
      painter->setBrush(Qt::NoBrush);
      painter->drawRoundedRect(QRectF(place).adjusted(0.5, 3.5, -0.5, -3.5), 8, 8);
      QFont font = option.font;
      font.setPixelSize(12);
      font.setBold(true);
      painter->setFont(font);
      painter->setPen(tone);
      painter->drawText(place, Qt::AlignCenter, action.text);
    }
    painter->restore();
  }

 private:
  static QPixmap pixmap(AppIcon icon, const QColor& color, int size) { return appIconPixmap(icon, size, color); }
  const DataTable* table_;
};

// A list view whose rows are as wide as the view, never narrower than the table's least width.
class TableRowsView : public QListView {
 public:
  TableRowsView(const DataTable* table, QWidget* parent) : QListView(parent), table_(table) {}
  void fitRows() {
    setGridSize(QSize(std::max(table_->minimumTableWidth(), viewport()->width()), table_->rowHeight()));
  }
  // Lays the rows out now rather than when the view's timer comes, so that the next paint finds
  // them laid out.
  void layOutNow() { executeDelayedItemsLayout(); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QListView::resizeEvent(event);
    fitRows();
  }
  void paintEvent(QPaintEvent* event) override {
    // Rows not laid out yet are laid out by the paint itself, which then asks for the whole view
    // to be painted again; a paint of the whole view draws them laid out anyway, so it lays them
    // out first without that second paint.
    if (event->region().contains(viewport()->rect())) {
      const bool held = viewport()->testAttribute(Qt::WA_UpdatesDisabled);
      viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
      executeDelayedItemsLayout();
      viewport()->setAttribute(Qt::WA_UpdatesDisabled, held);
    }
    QListView::paintEvent(event);
  }

 private:
  const DataTable* table_;
};

// The column titles, laid out as the rows are; a cut title is whole in its tip.
class TableHeader : public QWidget {
 public:
  explicit TableHeader(const DataTable* table, QWidget* parent) : QWidget(parent), table_(table) { setFixedHeight(40); }

 protected:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (int i = 0; i < table_->columns().size(); ++i) {
      const auto [x, width] = table_->columnSpan(rect().width(), i);
      const QRect cell = CardDelegate::fromStart(rect(), x, 0, width, rect().height(), layoutDirection());
      if (!cell.contains(help->pos())) continue;
      const QString& title = table_->columns()[i].title;
      if (metrics.horizontalAdvance(title) > width - kHeaderRoom) {
        tx::showPlainToolTip(help->globalPos(), title, this, cell);
        return true;
      }
      break;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xFFF3F4F8));
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(QColor(0xFF424242));
    const QRect row = rect();
    const QFontMetrics metrics(bold);
    for (int i = 0; i < table_->columns().size(); ++i) {
      const auto [x, width] = table_->columnSpan(row.width(), i);
      const QRect cell = CardDelegate::fromStart(row, x + 12, 0, width - 16, row.height(), layoutDirection());
      painter.drawText(cell, tableStartAlignment(layoutDirection()),
                       metrics.elidedText(table_->columns()[i].title, Qt::ElideRight, cell.width()));
    }
  }

 private:
  const DataTable* table_;
};

}  // namespace

DataColumn dataColumn(const TableColumn& column) {
  DataColumn out;
  out.title = column.header;
  out.stretch = column.stretch;
  out.width = column.width;
  out.text = column.value;
  return out;
}

QString DataTable::cellText(int column, const RowView& row) const {
  const DataColumn& c = columns_[column];
  if (!c.text) return {};
  QString text = c.text(row);
  // "الصف: الصف العاشر" under the header "الصف" says the column's name twice.
  if (!c.title.isEmpty() && text.size() > c.title.size() + 2 && text.startsWith(c.title) &&
      QStringView(text).mid(c.title.size(), 2) == QLatin1String(": "))
    text.remove(0, c.title.size() + 2);
  return text;
}

QFont DataTable::cellFont(int column) const {
  const DataColumn& c = columns_[column];
  QFont font = view_->font();
  if (c.chip) {
    font.setPixelSize(12);
    font.setBold(true);
  } else {
    font.setBold(c.bold);
  }
  return font;
}

QHash<QString, int>& DataTable::knownAdvances(int column, qsizetype coming) const {
  if (advances_.size() != size_t(columns_.size())) advances_.assign(size_t(columns_.size()), {});
  QHash<QString, int>& known = advances_[size_t(column)];
  // A search over a hundred thousand rows measures other rows each time: the texts kept stay few.
  if (known.size() + coming > kAdvancesKept) known.clear();
  return known;
}

int DataTable::textAdvance(int column, const QString& text) const {
  QHash<QString, int>& known = knownAdvances(column, 1);
  if (const auto found = known.constFind(text); found != known.cend()) return *found;
  return *known.insert(text, int(std::ceil(QFontMetricsF(cellFont(column)).horizontalAdvance(text))));
}

int DataTable::cellRoom(int column, const RowView& row) const {
  const DataColumn& c = columns_[column];
  if (c.chip) {
    const bool icon = c.chipIcon && c.chipIcon(row);
    return kChipRoom + (icon ? kChipIcon + 4 : 0) + 1;
  }
  const int room = actionRoom(column);
  return (c.avatar ? kAvatarRoom : kCellGap) + (room > 0 ? room : kCellGap) + 1;
}

int DataTable::cellNeed(int column, const RowView& row) const {
  if (!columns_[column].text) return 0;
  return textAdvance(column, cellText(column, row)) + cellRoom(column, row);
}

bool DataTable::cellCut(int width, int column, const RowView& row) const {
  if (!columns_[column].text) return false;
  int need = cellNeed(column, row);
  if (columns_[column].avatar && !avatarShown(width, column)) need -= kAvatarRoom - kCellGap;
  return need > columnSpan(width, column).second;
}

bool DataTable::avatarShown(int width, int column) const {
  return columns_[column].avatar && columnSpan(width, column).second >= typical_[size_t(column)];
}

void DataTable::remeasure() {
  // Columns take their widths from the rows held, not from the ones a search, a filter or a sort
  // shows of them: the columns stand still while the user types, and a keystroke shapes nothing.
  if (model_->heldVersion() != measuredVersion_) {
    measured_ = false;
    widthsOf_ = -1;
  }
  // Rows come and go one range at a time: the table is measured once they have.
  if (std::exchange(applyPending_, true)) return;
  QTimer::singleShot(0, this, [this] {
    applyPending_ = false;
    fitActions();
    applyLeastWidth();
  });
}

void DataTable::ensureMeasured() const {
  if (measured_) return;
  measured_ = true;
  measuredVersion_ = model_->heldVersion();
  widthsOf_ = -1;
  const int count = int(columns_.size());
  const std::vector<int> naturalWas = natural_, leastWas = least_, titledWas = titled_, typicalWas = typical_;
  natural_.assign(count, 0);
  least_.assign(count, 0);
  titled_.assign(count, 0);
  typical_.assign(count, 0);
  QFont bold = header_->font();
  bold.setBold(true);
  const auto measuredByRows = [this](int c) { return columns_[c].width <= 0 && columns_[c].text; };
  // The rows parsed first (rows kept as text, with the pool's free threads). Then, again shared
  // out with the pool's free threads, each held cell's text read, and the texts whose width is not
  // known yet gathered with the most room a row of them needs around them. Then each of those
  // texts shaped once (or its digit pattern, once for all the texts that have it), once more
  // shared out, and the widest need of each column taken: parsing and shaping are what measuring
  // a table spends nearly all of its time on, and reading or shaping on this thread alone left
  // the helpers waiting.
  const int rows = std::min(model_->heldCount(), kMeasuredRows);
  model_->parseHeldAhead(rows);
  std::vector<RowView> shown;
  shown.reserve(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) shown.push_back(model_->heldRow(r));
  std::vector<int> measured;
  for (int c = 0; c < count; ++c)
    if (measuredByRows(c)) {
      measured.push_back(c);
      knownAdvances(c, rows);
    }
  // What one part read, per measured column: the widest need of the texts whose width is known,
  // and the others with the most room a row of each needs.
  struct Read {
    std::vector<int> widest;
    std::vector<QHash<QString, int>> rooms;
    std::vector<char> worded;  // per measured column: whether a text of it holds a letter
    // Per measured column: each text with the most room a row of it needs and how many rows hold it.
    std::vector<QHash<QString, std::pair<int, int>>> seen;
  };
  std::vector<std::shared_ptr<Read>> reads;
  poolwork::shareOut(shown.size(), 8, [&]() -> poolwork::SharedPart {
    auto mine = std::make_shared<Read>();
    mine->widest.assign(measured.size(), 0);
    mine->rooms.resize(measured.size());
    mine->worded.assign(measured.size(), 0);
    mine->seen.resize(measured.size());
    reads.push_back(mine);
    return [this, &shown, &measured, mine](size_t from, size_t to) {
      for (size_t r = from; r < to; ++r) {
        const RowView& row = shown[r];
        for (size_t m = 0; m < measured.size(); ++m) {
          const int c = measured[m];
          const QString text = cellText(c, row);
          const int room = cellRoom(c, row);
          if (!mine->worded[m])
            mine->worded[m] = std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.isLetter(); });
          auto& seen = mine->seen[m][text];
          seen = {std::max(seen.first, room), seen.second + 1};
          // Only read here: the widths kept take what was shaped once every part has ended.
          const QHash<QString, int>& known = advances_[size_t(c)];
          if (const auto kept = known.constFind(text); kept != known.cend()) {
            mine->widest[m] = std::max(mine->widest[m], *kept + room);
          } else {
            int& most = mine->rooms[m][text];
            most = std::max(most, room);
          }
        }
      }
    };
  });
  std::vector<int> widest(measured.size(), 0);
  std::vector<QHash<QString, int>> rooms(measured.size());
  std::vector<char> worded(measured.size(), 0);
  std::vector<QHash<QString, std::pair<int, int>>> seen(measured.size());
  for (const auto& part : reads)
    for (size_t m = 0; m < measured.size(); ++m) {
      widest[m] = std::max(widest[m], part->widest[m]);
      worded[m] = worded[m] || part->worded[m];
      for (auto it = part->seen[m].cbegin(); it != part->seen[m].cend(); ++it) {
        auto& both = seen[m][it.key()];
        both = {std::max(both.first, it.value().first), both.second + it.value().second};
      }
      for (auto it = part->rooms[m].cbegin(); it != part->rooms[m].cend(); ++it) {
        int& most = rooms[m][it.key()];
        most = std::max(most, it.value());
      }
    }
  // What is shaped: per column, each text or the digit pattern it shares with others, and a few
  // texts shaped whole beside their pattern, to show that the column's digits add up as counted.
  struct Shape {
    size_t m;
    QString text;
  };
  std::vector<Shape> shapes;
  std::vector<QHash<QString, size_t>> shapeOf(measured.size());
  std::vector<std::vector<std::pair<QString, size_t>>> checks(measured.size());
  const auto shapeFor = [&](size_t m, const QString& text) {
    if (const auto at = shapeOf[m].constFind(text); at != shapeOf[m].cend()) return *at;
    shapeOf[m].insert(text, shapes.size());
    shapes.push_back({m, text});
    return shapes.size() - 1;
  };
  std::vector<QHash<QString, size_t>> textShape(measured.size());
  const auto gather = [&](size_t m, bool byPattern) {
    textShape[m].clear();
    checks[m].clear();
    for (auto it = rooms[m].cbegin(); it != rooms[m].cend(); ++it) {
      const QString pattern = byPattern ? textwidths::digitPattern(it.key()) : QString();
      textShape[m].insert(it.key(), shapeFor(m, pattern.isNull() ? it.key() : pattern));
      if (!pattern.isNull() && pattern != it.key() && checks[m].size() < 3)
        checks[m].emplace_back(pattern, shapeFor(m, it.key()));
    }
  };
  if (digitsEven_.size() != size_t(count)) digitsEven_.assign(size_t(count), 0);
  for (size_t m = 0; m < measured.size(); ++m) {
    int& even = digitsEven_[size_t(measured[m])];
    if (even == 0)
      for (auto it = rooms[m].cbegin(); it != rooms[m].cend(); ++it)
        if (!textwidths::digitPattern(it.key()).isNull()) {
          even = textwidths::digitsAsWide(QFontMetricsF(cellFont(measured[m])), it.key()) ? 1 : -1;
          break;
        }
    gather(m, even > 0);
  }
  std::vector<int> shaped;
  const auto shapeFrom = [&](size_t first) {
    shaped.resize(shapes.size());
    poolwork::shareOut(shapes.size() - first, 4, [&]() -> poolwork::SharedPart {
      std::vector<QFont> fonts;
      for (const int c : measured) fonts.push_back(fontOfItsOwn(cellFont(c)));
      return [&shapes, &shaped, first, fonts = std::move(fonts)](size_t from, size_t to) {
        std::vector<std::optional<QFontMetricsF>> metrics(fonts.size());
        for (size_t i = first + from; i < first + to; ++i) {
          const size_t m = shapes[i].m;
          if (!metrics[m]) metrics[m].emplace(fonts[m]);
          shaped[i] = int(std::ceil(metrics[m]->horizontalAdvance(shapes[i].text)));
        }
      };
    });
  };
  shapeFrom(0);
  // A column whose texts were not as wide as their patterns is measured text by text from here on.
  for (size_t m = 0; m < measured.size(); ++m) {
    const bool added = std::all_of(checks[m].cbegin(), checks[m].cend(), [&](const auto& check) {
      return shaped[shapeOf[m].value(check.first)] == shaped[check.second];
    });
    if (added) continue;
    digitsEven_[size_t(measured[m])] = -1;
    const size_t first = shapes.size();
    gather(m, false);
    if (shapes.size() > first) shapeFrom(first);
  }
  for (size_t m = 0; m < measured.size(); ++m) {
    QHash<QString, int>& known = advances_[size_t(measured[m])];
    for (auto it = rooms[m].cbegin(); it != rooms[m].cend(); ++it) {
      const int width = shaped[textShape[m].value(it.key())];
      known.insert(it.key(), width);
      widest[m] = std::max(widest[m], width + it.value());
    }
  }
  // The need that three rows in four fit in: what a column of names is given before its longest
  // ones, so that one long name cuts itself, not every name of the table.
  std::vector<int> typical(measured.size(), 0);
  for (size_t m = 0; m < measured.size(); ++m) {
    const QHash<QString, int>& known = advances_[size_t(measured[m])];
    std::vector<std::pair<int, int>> needs;  // need, rows
    int rowsSeen = 0;
    for (auto it = seen[m].cbegin(); it != seen[m].cend(); ++it) {
      needs.emplace_back(known.value(it.key()) + it.value().first, it.value().second);
      rowsSeen += it.value().second;
    }
    std::sort(needs.begin(), needs.end());
    int counted = 0;
    for (const auto& [need, many] : needs) {
      typical[m] = need;
      counted += many;
      if (counted * 4 >= rowsSeen * 3) break;
    }
  }
  for (int c = 0; c < count; ++c) {
    const DataColumn& column = columns_[c];
    if (column.width > 0) continue;
    if (!column.text) {
      natural_[c] = least_[c] = titled_[c] = typical_[c] = std::max(actionRoom(c), kCellGap);
      continue;
    }
    // Whole pixels past the title's fractional width: the header cuts a title wider than its cell
    // by a fraction of a pixel.
    const int title = int(std::ceil(QFontMetricsF(bold).horizontalAdvance(column.title))) + kHeaderRoom + 1;
    int natural = title;
    const auto at = std::find(measured.begin(), measured.end(), c);
    const size_t m = size_t(at - measured.begin());
    if (at != measured.end()) natural = std::max(natural, widest[m]);
    titled_[c] = std::min(natural, title);
    typical_[c] = std::min(natural, std::max(title, at != measured.end() ? typical[m] : 0));
    // The least room: whatever surrounds the text (a chip's ground, the actions) and a word of it;
    // an avatar gives its room to a cut text.
    const int room = actionRoom(c);
    const int around =
        column.chip ? kChipRoom + (column.chipIcon ? kChipIcon + 4 : 0) : kCellGap + (room > 0 ? room : kCellGap);
    natural_[c] = natural;
    least_[c] = std::min(natural, around + kLeastText);
    // Figures (amounts, numbers, dates, shares) are never cut: "120.0…" reads as another amount.
    // Their title may be; the worded columns give way first, and below the least of them all the
    // table scrolls sideways.
    if (at != measured.end() && !worded[m]) least_[c] = std::min(natural, std::max(least_[c], widest[m]));
  }
  if (natural_ != naturalWas || least_ != leastWas || titled_ != titledWas || typical_ != typicalWas) ++widthsMade_;
}

void DataTable::applyLeastWidth() {
  const int least = minimumTableWidth();
  if (widget() && widget()->minimumWidth() != least) widget()->setMinimumWidth(least);
  static_cast<TableRowsView*>(view_)->fitRows();
  // Rows and titles already drawn whole with these widths (the rows came and were painted before
  // this ran) are not drawn again; the rows that changed were updated by the model's own signals.
  if (rowsDrawnWith_ != widthsMade_) view_->viewport()->update();
  if (headerDrawnWith_ != widthsMade_) header_->update();
  placeActions(actionRow_);
}

void DataTable::noteDrawn(QWidget* drawn, const QPaintEvent* event, quint64& drawnWith) const {
  if (!event->region().contains(drawn->rect())) return;
  ensureMeasured();
  drawnWith = widthsMade_;
}

int DataTable::minimumTableWidth() const {
  ensureMeasured();
  int least = 0;
  for (int c = 0; c < columns_.size(); ++c)
    least += columns_[c].width > 0 ? fixedWidth(c) : (least_.size() > size_t(c) ? least_[c] : 0);
  return std::max(minWidth_, least);
}

const std::vector<double>& DataTable::widthsFor(int width) const {
  ensureMeasured();
  if (width == widthsOf_ && widths_.size() == size_t(columns_.size())) return widths_;
  const int count = int(columns_.size());
  widths_.assign(count, 0);
  widthsOf_ = width;
  double fixed = 0, shares = 0, natural = 0;
  const bool measured = natural_.size() == size_t(count);  // always, once ensureMeasured() ran
  for (int c = 0; c < count; ++c) {
    if (columns_[c].width > 0) {
      widths_[c] = fixedWidth(c);
      fixed += widths_[c];
    } else {
      shares += columns_[c].stretch;
      natural += measured ? natural_[c] : 0;
    }
  }
  const double free = std::max(0.0, width - fixed);
  if (shares <= 0) return widths_;
  if (natural <= free) {
    // Every text whole; what is left over goes by the columns' shares.
    for (int c = 0; c < count; ++c)
      if (columns_[c].width <= 0)
        widths_[c] = (measured ? natural_[c] : 0) + (free - natural) * columns_[c].stretch / shares;
    return widths_;
  }
  // Not room for every text: the widest give way first, none below its floor. The floor is the
  // most of these that the room holds for every column at once: the room of its title and of
  // three rows in four, its title's, its least width. The level that the wide columns are cut to
  // is found by halving.
  const std::vector<int>* floors = &least_;
  for (const std::vector<int>* wanted : {&typical_, &titled_}) {
    double sum = 0;
    for (int c = 0; c < count; ++c)
      if (columns_[c].width <= 0) sum += std::max((*wanted)[c], least_[c]);
    if (sum <= free) {
      floors = wanted;
      break;
    }
  }
  const auto floorOf = [&](int c) { return std::max((*floors)[c], least_[c]); };
  const auto total = [&](double level) {
    double sum = 0;
    for (int c = 0; c < count; ++c)
      if (columns_[c].width <= 0) sum += std::max<double>(floorOf(c), std::min<double>(natural_[c], level));
    return sum;
  };
  double low = 0, high = *std::max_element(natural_.begin(), natural_.end());
  for (int i = 0; i < 40; ++i) {
    const double level = (low + high) / 2;
    (total(level) > free ? high : low) = level;
  }
  for (int c = 0; c < count; ++c)
    if (columns_[c].width <= 0) widths_[c] = std::max<double>(floorOf(c), std::min<double>(natural_[c], low));
  return widths_;
}

DataTable::DataTable(const QString& name, QList<DataColumn> columns, QList<RowAction> actions, QWidget* parent,
                     RowListModel* model)
    : QScrollArea(parent), columns_(std::move(columns)), actions_(std::move(actions)) {
  setObjectName(name + QStringLiteral("Scroll"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // In its place before it is filled: under the app's style sheet a widget moved to another
  // parent once styled is styled again with everything in it.
  QFrame* card = PageKit::card(nullptr, name);
  card->setMinimumWidth(minWidth_);
  setWidget(card);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new TableHeader(this, card);
  header_->setObjectName(name + QStringLiteral("Header"));
  header_->installEventFilter(this);
  column->addWidget(header_);

  model_ = model ? model : new RowListModel(this);
  model_->setDisplayText([this](const RowView& row) {
    QStringList cells;
    for (const DataColumn& c : columns_)
      if (c.text) cells << c.text(row);
    return cells.join(QStringLiteral(" • "));
  });
  auto* view = new TableRowsView(this, card);
  view_ = view;
  view_->setObjectName(name + QStringLiteral("Rows"));
  view_->setModel(model_);
  view_->setItemDelegate(new TableRowDelegate(this));
  view_->setUniformItemSizes(true);
  view_->setFrameShape(QFrame::NoFrame);
  view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setMouseTracking(true);
  view_->viewport()->installEventFilter(this);
  view_->installEventFilter(this);
  column->addWidget(view_, 1);

  // A labelled action's width is measured once: rows paint it and their columns lay out by it.
  for (int a = 0; a < actions_.size(); ++a) actionWidths_ << actionWidth(a);
  for (int a = 0; a < actions_.size(); ++a) {
    const RowAction& action = actions_[a];
    auto* button = new QToolButton(view_->viewport());
    button->setObjectName(action.name);
    buttons_ << button;
    styleButton(a);
    button->setAccessibleName(action.text);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("row", -1);
    button->hide();
    button->installEventFilter(this);
    connect(button, &QToolButton::clicked, this, [this, a] { runAction(a); });
  }

  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    hovering_ = false;
    placeActions(current.isValid() ? current.row() : -1);
  });
  connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeActions(actionRow_); });
  connect(view_, &QListView::doubleClicked, this, [this](const QModelIndex& index) { activate(index.row()); });
  // Rows that come or go move the one under the buttons: they go back to the current row.
  connect(model_, &QAbstractItemModel::modelReset, this, &DataTable::placeAtCurrent);
  connect(model_, &QAbstractItemModel::layoutChanged, this, &DataTable::placeAtCurrent);
  connect(model_, &QAbstractItemModel::rowsInserted, this, &DataTable::placeAtCurrent);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, &DataTable::placeAtCurrent);
  connect(model_, &QAbstractItemModel::dataChanged, this, [this] { placeActions(actionRow_); });
  // The columns' widths follow their texts.
  connect(model_, &QAbstractItemModel::modelReset, this, &DataTable::remeasure);
  connect(model_, &QAbstractItemModel::layoutChanged, this, &DataTable::remeasure);
  connect(model_, &QAbstractItemModel::rowsInserted, this, &DataTable::remeasure);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, &DataTable::remeasure);
  connect(model_, &QAbstractItemModel::dataChanged, this, &DataTable::remeasure);
  applyLeastWidth();
}

void DataTable::styleButton(int action) {
  const RowAction& a = actions_[action];
  QToolButton* button = buttons_[action];
  if (const std::optional<AppIcon> sign = actionSign(action)) {
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(appIcon(*sign, a.color, 20));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tx::plainToolTip(a.text));
  } else {
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setIcon(QIcon());
    button->setText(a.text);
    button->setToolTip(QString());
    QFont font = button->font();
    font.setPixelSize(12);
    font.setBold(true);
    button->setFont(font);
  }
  button->setFixedSize(actionWidth(action), kTableButton);
}

void DataTable::fitActions() {
  int gain = 0;  // what the labels take more than their signs
  for (int a = 0; a < actions_.size(); ++a)
    if (!actions_[a].icon && actions_[a].narrowIcon) gain += actionWidths_[a] - kTableButton;
  if (gain == 0) return;
  ensureMeasured();
  // The room every text and title needs whole beside the labels.
  int need = narrow_ ? gain : 0;
  for (int c = 0; c < columns_.size(); ++c) need += columns_[c].width > 0 ? fixedWidth(c) : natural_[c];
  const bool narrow = maximumViewportSize().width() < need;
  if (narrow == narrow_) return;
  narrow_ = narrow;
  for (int a = 0; a < actions_.size(); ++a) styleButton(a);
  // The actions' room is in the columns' measures.
  measured_ = false;
  widthsOf_ = -1;
  ++widthsMade_;
  applyLeastWidth();
}

void DataTable::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  fitActions();
  // The sideways bar shows or hides by the new size only an event later (the scroll area hears its
  // range change through a queued call): a paint before that would show a bar the table no longer
  // needs and then lay out and draw it all again. Settled now, as the size is known.
  const QScrollBar* bar = horizontalScrollBar();
  const bool needed = horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ||
                      (horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded && bar->minimum() < bar->maximum());
  if (bar->isVisibleTo(this) != needed) setViewportMargins(viewportMargins());
}

void DataTable::laidOutRows() {
  if (view_->isVisible()) static_cast<TableRowsView*>(view_)->layOutNow();
}

void DataTable::shownRows(const QString& keptBy) {
  if (keptBy != std::exchange(keptBy_, keptBy)) view_->scrollToTop();
  laidOutRows();
}

int DataTable::rowCount() const { return model_->rowCount(); }

RowView DataTable::rowAt(int row) const { return model_->rowAt(row); }

void DataTable::setRowHeight(int height) {
  rowHeight_ = height;
  static_cast<TableRowsView*>(view_)->fitRows();
}

void DataTable::setMinimumTableWidth(int width) {
  minWidth_ = width;
  widget()->setMinimumWidth(minimumTableWidth());
  static_cast<TableRowsView*>(view_)->fitRows();
}

QToolButton* DataTable::actionButton(const QString& name) const {
  for (QToolButton* button : buttons_)
    if (button->objectName() == name) return button;
  return nullptr;
}

int DataTable::fixedWidth(int column) const {
  const DataColumn& c = columns_[column];
  if (c.width <= 0) return 0;
  if (c.text) return c.width;
  // A column of actions alone is as wide as its actions and its title, whatever width was guessed
  // for it: labels differ in width by font, and room left over beside the buttons is room the
  // worded columns (a student's whole name) lack.
  QFont bold = header_->font();
  bold.setBold(true);
  return std::max(actionRoom(column), QFontMetrics(bold).horizontalAdvance(c.title) + kHeaderRoom);
}

std::pair<int, int> DataTable::columnSpan(int width, int column) const {
  const std::vector<double>& widths = widthsFor(width);
  double start = 0;
  for (int i = 0; i < column; ++i) start += widths[i];
  // Whole pixels that meet: a column ends where the next one starts.
  return {int(start), int(start + widths[column]) - int(start)};
}

int DataTable::actionColumn(int action) const {
  const int column = actions_[action].column;
  return column >= 0 && column < columns_.size() ? column : int(columns_.size()) - 1;
}

std::optional<AppIcon> DataTable::actionSign(int action) const {
  const RowAction& a = actions_[action];
  if (a.icon) return a.icon;
  return narrow_ ? a.narrowIcon : std::nullopt;
}

int DataTable::actionWidth(int action) const {
  const RowAction& a = actions_[action];
  if (actionSign(action)) return kTableButton;
  if (action < actionWidths_.size()) return actionWidths_[action];
  QFont bold = font();
  bold.setPixelSize(12);
  bold.setBold(true);
  return std::max(kTableButton, QFontMetrics(bold).horizontalAdvance(a.text) + 24);
}

bool DataTable::hasAction(int action, const RowView& row) const {
  const RowAction& a = actions_[action];
  return !a.shown || a.shown(row);
}

int DataTable::actionRoom(int column) const {
  int room = 0;
  for (int a = 0; a < actions_.size(); ++a)
    if (actionColumn(a) == column) room += actionWidth(a) + 8;
  return room == 0 ? 0 : room + 8;
}

QRect DataTable::actionRect(const QRect& row, int action, Qt::LayoutDirection direction) const {
  const int column = actionColumn(action);
  // What the actions before it in its column take.
  int before = 0;
  for (int a = 0; a < action; ++a)
    if (actionColumn(a) == column) before += actionWidth(a) + 8;
  const int width = actionWidth(action);
  const auto [start, span] = columnSpan(row.width(), column);
  const int top = (row.height() - kTableButton) / 2;
  const int x = columns_[column].text ? start + span - before - width - 8 : start + 8 + before;
  return CardDelegate::fromStart(row, x, top, width, kTableButton, direction);
}

void DataTable::placeAtCurrent() {
  const QModelIndex current = view_->currentIndex();
  hovering_ = false;
  placeActions(current.isValid() ? current.row() : -1);
}

void DataTable::placeActions(int row) {
  actionRow_ = row >= 0 && row < rowCount() ? row : -1;
  const QRect rect = actionRow_ >= 0 ? view_->visualRect(model_->index(actionRow_)) : QRect();
  const bool visible = rect.isValid() && rect.intersects(view_->viewport()->rect());
  const Qt::LayoutDirection direction = view_->layoutDirection();
  for (int a = 0; a < buttons_.size(); ++a) {
    QToolButton* button = buttons_[a];
    button->setVisible(visible);
    if (visible) {
      const RowAction& action = actions_[a];
      const RowView row = rowAt(actionRow_);
      button->setVisible(hasAction(a, row));
      button->setGeometry(actionRect(rect, a, direction));
      button->setEnabled(!action.enabled || action.enabled(row));
    }
    button->setProperty("row", actionRow_);
  }
}

void DataTable::activate(int row) {
  if (row < 0 || row >= rowCount()) return;
  // A copy: the action may change the rows under it.
  const RowListModel::Kept held = model_->keptAt(row);
  const RowView data = held.row();
  for (int a = 0; a < actions_.size(); ++a) {
    const RowAction& action = actions_[a];
    if (!hasAction(a, data) || (action.enabled && !action.enabled(data))) continue;
    if (action.run) action.run(data);
    return;
  }
}

void DataTable::runAction(int action) {
  if (actionRow_ < 0 || actionRow_ >= rowCount()) return;
  const RowAction& a = actions_[action];
  const RowListModel::Kept held = model_->keptAt(actionRow_);
  const RowView row = held.row();
  if (!hasAction(action, row) || (a.enabled && !a.enabled(row))) return;
  if (a.run) a.run(row);
}

bool DataTable::showCellTip(QHelpEvent* event) {
  const QModelIndex index = view_->indexAt(event->pos());
  if (index.isValid()) {
    const QRect row = view_->visualRect(index);
    const RowView data = rowAt(index.row());
    for (int c = 0; c < columns_.size(); ++c) {
      const auto [x, width] = columnSpan(row.width(), c);
      const QRect cell = CardDelegate::fromStart(row, x, 0, width, row.height(), view_->layoutDirection());
      if (!cell.contains(event->pos())) continue;
      if (!cellCut(row.width(), c, data)) break;
      tx::showPlainToolTip(event->globalPos(), cellText(c, data), view_->viewport(), cell);
      return true;
    }
  }
  QToolTip::hideText();
  event->ignore();
  return true;
}

bool DataTable::eventFilter(QObject* watched, QEvent* event) {
  // The card is watched from the moment it is in place, before the rows' view is made.
  if (!view_) return QScrollArea::eventFilter(watched, event);
  if (event->type() == QEvent::Paint && (watched == view_->viewport() || watched == header_)) {
    const bool rows = watched == view_->viewport();
    noteDrawn(static_cast<QWidget*>(watched), static_cast<QPaintEvent*>(event), rows ? rowsDrawnWith_ : headerDrawnWith_);
    return false;
  }
  if (watched == view_->viewport()) {
    if (event->type() == QEvent::ToolTip) return showCellTip(static_cast<QHelpEvent*>(event));
    if (event->type() == QEvent::MouseMove) {
      const QModelIndex index = view_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
      if (index.isValid() && (index.row() != actionRow_ || !hovering_)) {
        hovering_ = true;
        placeActions(index.row());
      }
    } else if (event->type() == QEvent::Leave) {
      // Without the pointer the buttons go back to the current row; a button under the pointer
      // keeps them where they are.
      if (hovering_ && !view_->viewport()->rect().contains(view_->viewport()->mapFromGlobal(QCursor::pos())))
        placeAtCurrent();
    } else if (event->type() == QEvent::Resize) {
      placeActions(actionRow_);
    }
  } else if (watched == view_ && (event->type() == QEvent::FontChange || event->type() == QEvent::Polish)) {
    advances_.clear();
    digitsEven_.clear();
    measured_ = false;
    widthsOf_ = -1;
    remeasure();
  } else if (watched == view_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      activate(view_->currentIndex().row());
      return true;
    }
  } else if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* button = qobject_cast<QToolButton*>(watched);
    if (button && buttons_.contains(button) && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      button->click();
      return true;
    }
  }
  return QScrollArea::eventFilter(watched, event);
}
