#pragma once

#include "app/core/data/column_list.h"
#include "app/core/data/row_view.h"
#include "app/core/widgets/list_model.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QHelpEvent;
class QPaintEvent;
class QListView;
class QToolButton;
enum class AppIcon;

// One column of a data table, described rather than drawn: its title, its width (a fixed width,
// or a share of what the fixed columns leave) and how a row's cell reads from the row. The shares
// are what the columns take of the room their texts leave over: a narrow table first gives each
// column the room its widest text needs, and when there is not that much, the longest texts give
// way first (down to a least width each), cut with an ellipsis and whole in a tip. A cell's text
// that begins with its column's title and ": " shows without them: the header says it.
struct DataColumn {
  QString title{};
  double stretch = 1;
  int width = 0;  // fixed when above 0
  // The cell's text; a column without one holds only its row actions.
  std::function<QString(const RowView& row)> text{};
  // The text's colour; the palette's text colour when not given.
  std::function<QColor(const RowView& row)> color{};
  // The text in a rounded chip of its colour (on a tint of it) instead of plain.
  bool chip = false;
  bool bold = false;
  // A round badge before the text with this letter (the first of a name, say).
  std::function<QString(const RowView& row)> avatar{};
  // A sign in the chip before its text (a status's icon, say); none when it gives none.
  std::function<std::optional<AppIcon>(const RowView& row)> chipIcon{};
  // A bar under the text filled to this share (0..1) of the cell, in barColor (the text's colour
  // when not given): a payment's ratio, say.
  std::function<double(const RowView& row)> bar{};
  std::function<QColor(const RowView& row)> barColor{};
};

// The screen's column for a column of the table's one list: its header, text and width; the look
// (colour, chip, avatar, bar) is the page's to add.
DataColumn dataColumn(const TableColumn& column);

// What a row offers: a button laid over the row under the pointer (or the current row) in the
// place where every row draws its sign (or, for an action without an icon, its labelled outline). In a column with text
// the buttons stand at the cell's end, in a column of actions alone from its start.
struct RowAction {
  QString name{};  // the button's object name
  QString text{};  // its tool tip, or its label without an icon
  std::optional<AppIcon> icon{};
  QColor color{};
  int column = -1;                                     // the column whose cell shows it; -1 for the last
  std::function<bool(const RowView& row)> enabled{};  // always when not given
  std::function<void(const RowView& row)> run{};
  // Whether a row has the action at all: a row without it shows neither its sign nor its button
  // (absent, not disabled). Always when not given.
  std::function<bool(const RowView& row)> shown{};
  // For a labelled action: the sign its button shows instead of the label (the label becoming its
  // tip and the name a screen reader says) when the table has not room for every text whole with
  // the labels. Without one the label stays, however narrow the table.
  std::optional<AppIcon> narrowIcon{};
};

// A table over a RowListModel: a header of column titles, then one painted row per model row,
// right to left as the page is, so thousands of rows cost one view and a few buttons. The real
// buttons of a row lie over the row under the pointer or, without a pointer, the current row
// (their "row" property tells which). Arrows move the current row; Enter or Space runs the row's
// activation (its first enabled action unless set); Tab reaches the row's buttons, where Enter
// and Space press them. Named `name` (the card), `name`Header, `name`Rows (the list view) and
// `name`Scroll (this area, which scrolls sideways when the page is narrower than the table).
class DataTable : public QScrollArea {
  Q_OBJECT
 public:
  DataTable(const QString& name, QList<DataColumn> columns, QList<RowAction> actions, QWidget* parent = nullptr,
            RowListModel* model = nullptr);

  RowListModel* model() const { return model_; }
  QListView* view() const { return view_; }
  QWidget* header() const { return header_; }
  // Brings the table in line with the rows, as the model's setRows does.
  template <class View>
  void setRows(const HeldRows<View>& rows) {
    model_->setRows(rows);
    laidOutRows();
  }
  // Shows those of `rows` at `order`, as the model's showRows does. Rows kept by another search,
  // filter or order than the ones on show (`keptBy` names it) start the reader at the first row;
  // the same again (a reload) keeps the reader's place.
  template <class Rows>
  void showRows(const Rows& rows, QList<int> order, const QString& keptBy) {
    model_->showRows(rows, std::move(order));
    shownRows(keptBy);
  }
  int rowCount() const;
  // The row shown at `row`, for as long as the table shows it.
  RowView rowAt(int row) const;
  // The same read through the page's typed view.
  template <class View>
  View rowAs(int row) const {
    return viewOfRow<View>(rowAt(row));
  }

  void setRowHeight(int height);
  int rowHeight() const { return rowHeight_; }
  // Below this width, or below the least width of its columns (each column's least and the fixed
  // ones whole), the table scrolls sideways.
  void setMinimumTableWidth(int width);
  int minimumTableWidth() const;

  // The row whose buttons show; -1 when none.
  int actionRow() const { return actionRow_; }
  QToolButton* actionButton(const QString& name) const;

  const QList<DataColumn>& columns() const { return columns_; }
  const QList<RowAction>& actions() const { return actions_; }
  // Start (from the start side) and width of a column in a row of that width.
  std::pair<int, int> columnSpan(int width, int column) const;
  // The text a row's cell shows whole (the cell may cut it), and whether a row of that width cuts it.
  QString cellText(int column, const RowView& row) const;
  bool cellCut(int width, int column, const RowView& row) const;
  // Whether a row of that width draws the column's avatars: only while three rows in four have
  // room for their text beside it; a name narrower than that has the avatar's room for itself.
  bool avatarShown(int width, int column) const;
  // Where an action's sign (and button) stands in a row's rectangle.
  QRect actionRect(const QRect& row, int action, Qt::LayoutDirection direction) const;
  // An action's width: a square for a sign, the label's width for a labelled action.
  int actionWidth(int action) const;
  // The sign an action's button and its rows show now; none while it shows its label.
  std::optional<AppIcon> actionSign(int action) const;
  // Whether the labelled actions show their narrow signs: the table has not room for them.
  bool narrowActions() const { return narrow_; }
  bool hasAction(int action, const RowView& row) const;
  // The room a column's text leaves for its actions at the cell's end.
  int actionRoom(int column) const;
  int actionColumn(int action) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // What the columns' texts need: measured again, once, after the rows change.
  void remeasure();
  void ensureMeasured() const;
  void applyLeastWidth();
  // Notes that a paint of `drawn` covering all of it draws with the widths measured now.
  void noteDrawn(QWidget* drawn, const QPaintEvent* event, quint64& drawnWith) const;
  // The width a row's cell needs to show its text whole: its text's width and the room around it.
  int cellNeed(int column, const RowView& row) const;
  int cellRoom(int column, const RowView& row) const;
  QFont cellFont(int column) const;
  // The text's width in the column's font, shaped once and kept (until the font changes).
  int textAdvance(int column, const QString& text) const;
  // The widths kept for a column, with room for `coming` more.
  QHash<QString, int>& knownAdvances(int column, qsizetype coming) const;
  const std::vector<double>& widthsFor(int width) const;
  bool showCellTip(QHelpEvent* event);
  void placeActions(int row);
  // Labels or signs for the actions, by the room the table has now.
  void fitActions();
  void styleButton(int action);
  int fixedWidth(int column) const;
  void placeAtCurrent();
  // After new rows: the view lays them out at once; shownRows also starts at the first row when
  // `keptBy` is not the one on show.
  void laidOutRows();
  void shownRows(const QString& keptBy);
  void activate(int row);
  void runAction(int action);

  QList<DataColumn> columns_;
  QList<RowAction> actions_;
  RowListModel* model_;
  QListView* view_ = nullptr;
  QWidget* header_;
  QList<QToolButton*> buttons_;
  QList<int> actionWidths_;
  int rowHeight_ = 56;
  int minWidth_ = 720;
  // Per column: the width its widest text needs, and the least it is given before the table scrolls.
  mutable std::vector<int> natural_;
  mutable std::vector<int> least_;
  // Per column: the room its title needs, and the room that three rows in four need for their text
  // (its title's, when more): what a column keeps, in that order, before its widest texts are cut.
  mutable std::vector<int> titled_;
  mutable std::vector<int> typical_;
  bool narrow_ = false;
  mutable bool measured_ = false;
  // The model's held rows the widths were measured by.
  mutable quint64 measuredVersion_ = ~quint64(0);
  // Bumped whenever a measure gives other widths; what the rows and the titles were last drawn
  // whole with.
  mutable quint64 widthsMade_ = 0;
  quint64 rowsDrawnWith_ = ~quint64(0);
  quint64 headerDrawnWith_ = ~quint64(0);
  mutable std::vector<QHash<QString, int>> advances_;
  // Per column: whether its digits are all as wide in its font (1), not (-1), or not known yet (0).
  mutable std::vector<int> digitsEven_;
  bool applyPending_ = false;
  mutable int widthsOf_ = -1;
  mutable std::vector<double> widths_;
  int actionRow_ = -1;
  QString keptBy_;
  bool hovering_ = false;
};
