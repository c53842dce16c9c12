/*
 * Shows a student's notes and stickers as coloured cards on a painted board, where they can be
 * created, edited, dragged and deleted. A read fills a list model; the board paints from it and
 * reports drags and menu choices as signals, which the page turns into model changes and
 * repository writes. A drag changes the model at once and is written behind it, so a counter,
 * moveClock, stamps reads and moves alike, and a read sent before a card's latest move does not
 * put the card back. A save reads the whole list again, while a delete takes just its own card out
 * of the model. Dialogs and writes are coroutines that check after a wait whether the page still
 * exists.
 */
#include "app/features/students/presentation/user_notes_stickers_page.h"

#include "app/core/widgets/viewed_card_delegate.h"

#include "app/core/services/app_services.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/floating_button.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/part_look.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/write_action.h"
#include "app/features/students/data/student_rows.h"
#include "app/features/students/data/user_notes_repository.h"
#include "app/core/widgets/text_line.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcNotes, "talvorix.student.notes")

using P = PageKit;

const QString kNotesTable = QStringLiteral("user_notes_stickers");
const QString kSticker = QStringLiteral("sticker");
const QString kNote = QStringLiteral("note");
// Both the x and the y of a card with no stored place, and the corner where the search for a free
// place begins.
constexpr double kStart = 12;
// drawnPosition puts a card's top at 420 or less, so at least 150 pixels of the board lie below
// it.
constexpr int kBoardHeight = 570;
constexpr int kPad = 12;
constexpr int kMenu = 24;
constexpr int kKindIcon = 16;
constexpr int kMoveIcon = 12;
constexpr int kTitleLines = 2;
constexpr int kContentLines = 5;

// A row without a kind counts as a note. Other values pass through unchanged, and since callers
// compare with kSticker, an unknown kind is drawn and titled like a note.
QString kindOf(const UserNoteRow& card) {
  const QString kind = card.kind();
  return kind.isEmpty() ? kNote : kind;
}

// A dialog whose choice is kept by the caller; a tap outside closes it without one.
class ChoiceDialog : public QDialog {
 public:
  using QDialog::QDialog;
  // Stays empty when the dialog is closed without a pick, which showCreateMenu takes as cancelled.
  QString choice;
};
}  // namespace

// ---- editor ------------------------------------------------------------------------------------

const QList<QRgb>& NoteEditorDialog::palette() {
  // The first colour is the one preselected for a card that has none stored. The position in the
  // list also gives each swatch its object name, color_0 to color_5, so reordering changes both.
  static const QList<QRgb> colors = {0xFFFFF1A8, 0xFFFFD9E2, 0xFFD9FBE8, 0xFFDCEBFF, 0xFFE9DDFE, 0xFFFFE4C7};
  return colors;
}

// With a card the editor changes that card and takes the kind from it; the kind argument counts
// just for a new one.
NoteEditorDialog::NoteEditorDialog(QWidget* parent, const std::optional<Held<UserNoteRow>>& card, const QString& kind)
    : QDialog(parent), editing_(card.has_value()), kind_(card ? kindOf(*card) : kind) {
  setObjectName(QStringLiteral("noteEditorDialog"));
  setFixedWidth(430);
  const auto stored = card ? card->color() : std::nullopt;
  // A stored colour need not be in the palette. Then no swatch gets the check mark, and saving
  // writes the stored value back unless another colour is picked.
  chosen_ = stored.value_or(qint64(palette().first()));

  auto* col = new QVBoxLayout(this);
  const QString heading = editing_
                              ? QStringLiteral("تعديل الملاحظة")
                              : (kind_ == kSticker ? QStringLiteral("إضافة ملصق") : QStringLiteral("إضافة ملاحظة"));
  col->addWidget(P::label(this, heading, QStringLiteral("editorHeading"), 18, true));

  col->addWidget(P::label(this, QStringLiteral("العنوان"), QStringLiteral("titleLabel")));
  title_ = new QLineEdit(this);
  title_->setObjectName(QStringLiteral("titleField"));
  // The line edit itself cuts typed, pasted and preset text at 70, so the counter below needs no
  // trimming of its own.
  title_->setMaxLength(70);
  title_->setText(card ? card->title() : QString());
  col->addWidget(title_);
  titleCounter_ = P::label(this, {}, QStringLiteral("titleCounter"), 11, false, P::grey);
  col->addWidget(titleCounter_);

  col->addWidget(P::label(this, QStringLiteral("المحتوى"), QStringLiteral("contentLabel")));
  content_ = new QPlainTextEdit(this);
  content_->setObjectName(QStringLiteral("contentField"));
  // Tab leaves the field instead of writing a tab character into the note.
  content_->setTabChangesFocus(true);
  // The field grows between three and six text lines plus 12 pixels: with a line spacing of 16
  // that is 60 to 108 pixels.
  const int line = content_->fontMetrics().lineSpacing();
  content_->setMinimumHeight(line * 3 + 12);
  content_->setMaximumHeight(line * 6 + 12);
  content_->setPlainText(card ? card->content() : QString());
  col->addWidget(content_);
  contentCounter_ = P::label(this, {}, QStringLiteral("contentCounter"), 11, false, P::grey);
  col->addWidget(contentCounter_);

  // Refreshes both counters and holds the content to its limit, because QPlainTextEdit has no
  // maximum length. Sizes are in UTF-16 units, so an emoji outside the basic plane counts as two.
  const auto count = [this] {
    titleCounter_->setText(QStringLiteral("%1/70").arg(title_->text().size()));
    QString text = content_->toPlainText();
    if (text.size() > 1000) {
      // Typed or pasted past the limit: keep the first 1000 characters.
      text.truncate(1000);
      // Without the block, setPlainText would emit textChanged and run this handler again from
      // within itself.
      const QSignalBlocker block(content_);
      content_->setPlainText(text);
      // Setting the whole text puts the cursor at the start; moving it to the end lets typing go
      // on from there.
      content_->moveCursor(QTextCursor::End);
    }
    contentCounter_->setText(QStringLiteral("%1/1000").arg(text.size()));
  };
  connect(title_, &QLineEdit::textChanged, this, count);
  connect(content_, &QPlainTextEdit::textChanged, this, count);
  // The fields were filled before the signals were connected, so the first counts are set by hand.
  // This call also trims stored content longer than 1000.
  count();

  col->addWidget(P::label(this, QStringLiteral("اختر اللون"), QStringLiteral("colorLabel")));
  auto* row = new QHBoxLayout;
  for (int i = 0; i < palette().size(); ++i) {
    const qint64 color = qint64(palette()[i]);
    auto* swatch = new QPushButton(this);
    swatch->setObjectName(QStringLiteral("color_%1").arg(i));
    swatch->setFixedSize(35, 35);
    // choose() reads the colour back from this property to tell which swatch is the chosen one.
    swatch->setProperty("color", color);
    connect(swatch, &QPushButton::clicked, this, [this, color] { choose(color); });
    swatches_ << swatch;
    row->addWidget(swatch);
  }
  row->addStretch();
  col->addLayout(row);
  // Comes after the loop, because choose() gives the look to the swatches that exist by then.
  choose(chosen_);

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  auto* cancel = P::button(this, QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* saveButton = P::iconButton(this, QStringLiteral("حفظ"), AppIcon::Save, QStringLiteral("saveButton"));
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  // "حفظ" does nothing while both fields are blank: it shows so by being off until something is written.
  const auto written = [this, saveButton] {
    saveButton->setEnabled(!title_->text().trimmed().isEmpty() || !content_->toPlainText().trimmed().isEmpty());
  };
  connect(title_, &QLineEdit::textChanged, this, written);
  connect(content_, &QPlainTextEdit::textChanged, this, written);
  written();
  // Going through click() keeps the button's state in force: a disabled button ignores it, so
  // nothing is saved while both fields are blank.
  enterMovesThroughFields(this, [saveButton] { saveButton->click(); });
  actions->addWidget(cancel);
  actions->addWidget(saveButton);
  col->addLayout(actions);
}

// Remembers the colour for save() and styles all swatches anew, which also takes the mark off the
// one chosen before.
void NoteEditorDialog::choose(qint64 color) {
  chosen_ = color;
  // The class name is needed: the dialog's own static palette() hides the widget's.
  const QColor primary = QWidget::palette().color(QPalette::Highlight);
  for (QPushButton* s : swatches_) {
    const bool on = s->property("color").toLongLong() == color;
    s->setProperty("chosen", on);
    // The chosen colour carries a check mark, drawn dark on the pale colours.
    s->setIcon(on ? appIcon(AppIcon::Check, QColor(0xFF212121), 18) : QIcon());
    s->setIconSize(QSize(18, 18));
    s->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border-radius: 17px; border: %2px solid %3; "
                       "min-height: 35px; max-height: 35px; min-width: 35px; max-width: 35px; padding: 0; }")
            .arg(QColor::fromRgba(QRgb(s->property("color").toLongLong())).name(),
                 on ? QStringLiteral("3") : QStringLiteral("1"), on ? primary.name() : QStringLiteral("#BDBDBD")));
  }
}

// Trims both texts and hands the result over through values_, which stays unset on cancel;
// showEditor tells the two cases apart by that. A blank title is replaced by a default for the
// kind, while blank content is stored as it is.
void NoteEditorDialog::save() {
  const QString title = title_->text().trimmed();
  const QString content = content_->toPlainText().trimmed();
  if (title.isEmpty() && content.isEmpty()) return;
  NoteValues v;
  v.title = !title.isEmpty() ? title : (kind_ == kSticker ? QStringLiteral("ملصق") : QStringLiteral("ملاحظة جديدة"));
  v.content = content;
  v.color = chosen_;
  v.kind = kind_;
  // Set before accept(), since the waiting coroutine reads the values once the dialog has closed.
  values_ = v;
  accept();
}

// ---- board -------------------------------------------------------------------------------------

namespace {

// Icons are drawn once per kind, size and colour, not once per card and paint.
const QPixmap& cachedIcon(AppIcon icon, int size, const QColor& color) {
  // Shared by all boards and kept for the life of the program. The returned reference points into
  // the hash, where a later insert may move the entries, so it is to be used at once, as the
  // drawPixmap calls do.
  static QHash<QString, QPixmap> cache;
  const QString key = QStringLiteral("%1/%2/%3").arg(int(icon)).arg(size).arg(color.rgba());
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.insert(key, appIconPixmap(icon, size, color));
  return *it;
}

// The lines a text takes in a width, at most `most` of them, the last one cut with an ellipsis
// when the text goes on.
QStringList wrapped(const QString& text, const QFont& font, int width, int most) {
  // The line positions found below count in this string and not in the text passed in, so the
  // pieces must be cut from it.
  const QString flowing = layoutText(text);
  QTextLayout layout(flowing, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  const QFontMetrics metrics(font);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width must be set before the line's length is read, since this is what breaks the text.
    line.setLineWidth(width);
    // The last allowed line takes all the text that remains and lets elidedText shorten it. With
    // most = 2, the first pass finds no lines yet and adds its piece; the second finds one, equal
    // to most - 1, adds the elided rest and stops. A rest that fits is left whole.
    if (lines.size() == most - 1) {
      QString rest = flowing.mid(line.textStart());
      // The rest is drawn as one line, so the breaks inside it become spaces and the words on
      // either side stay apart.
      rest.replace(QChar::LineSeparator, QLatin1Char(' '));
      lines << metrics.elidedText(rest.trimmed(), Qt::ElideRight, width);
      break;
    }
    QString piece = flowing.mid(line.textStart(), line.textLength());
    piece.remove(QChar::LineSeparator);
    lines << piece.trimmed();
  }
  layout.endLayout();
  return lines;
}

// Used both to measure and to paint titles. The two must agree, or the wrapped lines would not fit
// the width they were cut for.
QFont titleFont(const QFont& base) {
  QFont f = base;
  f.setWeight(QFont::Black);
  return f;
}

// Lightness runs from 0 to 255 as the mean of the largest and smallest channel. The first palette
// colour, with 255 and 168, gives 211 and gets black ink; the opaque black of a card with no
// colour gives 0 and gets white.
bool darkColor(const QColor& color) { return color.lightness() < 110; }

}  // namespace

// An index that is out of range or has a parent yields an empty value. Roles not handled here go
// on to the base model.
QVariant NotesModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const UserNoteRow row = noteAt(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return row.title();
    case ContentRole: return row.content();
    case ColorRole: return UserNotesStickersPage::colorFor(row.color());
    // paintCard compares this name with "smiley" to choose the pixmap, so the two places must
    // change together.
    case IconRole: return kindOf(row) == kSticker ? QStringLiteral("smiley") : QStringLiteral("push_pin");
    default: return RowListModel::data(index, role);
  }
}

// For reading a row within one call. Where a row has to last across a wait, as for editing and
// deleting, rowOf is used.
UserNoteRow NotesModel::noteAt(int row) const { return viewAt<UserNoteRow>(row); }

// The body's size comes as a function because cards are placed by the page's current body, not by
// the board's own size, and it changes as the window does.
NotesBoard::NotesBoard(NotesModel* model, std::function<QSizeF()> bodySize, QWidget* parent)
    : QWidget(parent), model_(model), bodySize_(std::move(bodySize)) {
  setObjectName(QStringLiteral("notesBoard"));
  setFixedHeight(kBoardHeight);
  // Delivers move events with no button pressed, which the open-hand cursor over a card needs.
  setMouseTracking(true);
  // The page creates the model without a parent; from here the board owns it and deletes it.
  model_->setParent(this);
  const auto all = [this] { update(); };
  connect(model_, &QAbstractItemModel::rowsInserted, this, all);
  // The ids must be read before the removal, as the rows can no longer be asked afterwards.
  connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
    for (int i = first; i <= last; ++i) faces_.remove(model_->noteAt(i).id());
  });
  connect(model_, &QAbstractItemModel::rowsRemoved, this, all);
  connect(model_, &QAbstractItemModel::layoutChanged, this, all);
  // A reset does not say which rows changed, so all measured faces are dropped.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    faces_.clear();
    update();
  });
  connect(model_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& from, const QModelIndex& to) { rowsChanged(from.row(), to.row()); });
}

const NotesBoard::Face& NotesBoard::faceOf(const UserNoteRow& row) const {
  // Kept until the model says the row changed, so that a paint of thousands of cards lays out
  // no text.
  Face& face = faces_[row.id()];
  // Looking up an unknown id inserts an empty face, and height 0 marks it as not measured yet. A
  // measured face is at least 12 + 24 + 8 + 12 + 10 = 66 high, so it is never taken for an empty
  // one.
  if (face.height == 0) face = layOut(row.title(), row.content());
  return face;
}

// Wraps the texts and adds up the card's height, using the same distances as paintCard; a change
// in one needs the same change in the other. With one title line no taller than 24 and no content
// the height is 66; two content lines of 16 add 6 + 32, making 104.
NotesBoard::Face NotesBoard::layOut(const QString& title, const QString& content) const {
  Face face;
  const QFont heading = titleFont(font());
  // Comes to cardWidth - 74, the same width paintCard works out for drawing the title.
  const int titleWidth = cardWidth - 2 * kPad - kKindIcon - 6 - kMenu - 4;
  face.titleLines = wrapped(title, heading, titleWidth, kTitleLines);
  face.contentLines = content.isEmpty() ? QStringList() : wrapped(content, font(), cardWidth - 2 * kPad, kContentLines);
  // The title area is never lower than the menu button beside it.
  const int top = std::max<int>(kMenu, int(face.titleLines.size()) * QFontMetrics(heading).height());
  const int text = face.contentLines.isEmpty() ? 0 : 6 + int(face.contentLines.size()) * fontMetrics().height();
  face.height = kPad + top + text + 8 + kMoveIcon + 10;
  return face;
}

std::optional<QPoint> NotesBoard::freePlace(const QString& title, const QString& content) const {
  constexpr int gap = 8;
  const QSize size(cardWidth, layOut(title, content).height);
  // The places where a stored position is drawn as it is (see drawnPosition).
  const int lastX = int(std::max(0.0, bodySize_().width() - 220));
  // The greatest y that drawnPosition allows. A lower place would be moved up when drawn and might
  // then cover another card.
  const int lastY = 420;
  QList<QRect> taken;
  taken.reserve(model_->rowCount());
  // Widening the existing cards, and not the candidate, is enough to keep 8 pixels free on each
  // side.
  for (int i = 0; i < model_->rowCount(); ++i) taken << rectOf(model_->noteAt(i)).marginsAdded({gap, gap, gap, gap});
  for (int y = int(kStart); y <= lastY; y += gap) {
    int x = int(kStart);
    while (x <= lastX) {
      const QRect candidate(QPoint(x, y), size);
      const auto blocker =
          std::find_if(taken.cbegin(), taken.cend(), [&](const QRect& r) { return r.intersects(candidate); });
      if (blocker == taken.cend()) return candidate.topLeft();
      // Nothing left of the blocker's far edge can fit on this line either.
      x = blocker->right() + 1;
    }
  }
  return std::nullopt;
}

// Where the card is drawn, after clamping to the body. The x is counted from the left edge in both
// layout directions; just the parts inside a card are placed by direction.
QRect NotesBoard::rectOf(const UserNoteRow& row) const {
  const QPoint at = UserNotesStickersPage::drawnPosition(row, bodySize_()).toPoint();
  return QRect(at, QSize(cardWidth, faceOf(row).height));
}

// An unknown key gives an empty rectangle, which contains no point, so hit tests need no check of
// their own.
QRect NotesBoard::cardRect(const QString& key) const {
  const int at = model_->indexOfKey(key);
  return at < 0 ? QRect() : rectOf(model_->noteAt(at));
}

// The area that opens the menu. It is 24 pixels square, 8 from the card's top and end edges, and
// so larger than the 16-pixel dots painted in its middle.
QRect NotesBoard::menuButtonRect(const QString& key) const {
  const QRect card = cardRect(key);
  if (card.isEmpty()) return {};
  return CardDelegate::fromStart(card, cardWidth - 8 - kMenu, 8, kMenu, kMenu, layoutDirection());
}

// With A, B, C in the model and A raised, the order is B, C, A. Raised ids whose cards have left
// the model are skipped.
QStringList NotesBoard::drawingOrder() const {
  // Newest first, so where cards overlap an older card lies above a newer one; the cards brought
  // to the top come last.
  QStringList order, raised;
  for (int i = 0; i < model_->rowCount(); ++i) {
    const QString key = model_->noteAt(i).id();
    if (!onTop_.contains(key)) order << key;
  }
  for (const QString& key : onTop_)
    if (model_->indexOfKey(key) >= 0) raised << key;
  return order + raised;
}

// Taking the key out first keeps it in the list once and makes it the last, hence topmost, entry.
// The added margins cover the shadow, which reaches 1 pixel to the sides and 3 below.
void NotesBoard::bringToTop(const QString& key) {
  onTop_.removeAll(key);
  onTop_ << key;
  update(cardRect(key).marginsAdded(QMargins(2, 2, 2, 4)));
}

QString NotesBoard::cardAt(const QPoint& point) const {
  // The last card drawn lies on top.
  for (auto it = onTop_.crbegin(); it != onTop_.crend(); ++it)
    if (cardRect(*it).contains(point)) return *it;
  // Then the model is searched backwards, the reverse of the drawing order. Raised cards come up
  // again here, but they have already missed the point and cannot match.
  for (int i = model_->rowCount() - 1; i >= 0; --i) {
    const UserNoteRow row = model_->noteAt(i);
    if (rectOf(row).contains(point)) return row.id();
  }
  return {};
}

// Repaints just the area a changed card leaves and enters, so a drag does not redraw the whole
// board.
void NotesBoard::rowsChanged(int first, int last) {
  const QMargins shadow(2, 2, 2, 4);
  for (int i = std::max(0, first); i <= last && i < model_->rowCount(); ++i) {
    const UserNoteRow row = model_->noteAt(i);
    const QString key = row.id();
    // Dropped before rectOf is asked, because a changed text can change the height.
    faces_.remove(key);
    const QRect now = rectOf(row);
    // Joins the place last recorded with the new one, so that the old picture is wiped. A card
    // with no recorded place repaints its new one alone.
    update(drawn_.value(key, now).united(now).marginsAdded(shadow));
    // Recorded before any painting. If a card goes from A to B to C before the next paint, the two
    // updates cover A with B and B with C, and nothing is left behind.
    drawn_.insert(key, now);
  }
}

void NotesBoard::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0xFFD6DAE5), 1));
  painter.setBrush(QColor(0xFFF1F3F9));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  const QRect exposed = event->rect();
  const bool anyRaised = !onTop_.isEmpty();
  const QStringList order = anyRaised ? drawingOrder() : QStringList();
  const int count = anyRaised ? int(order.size()) : model_->rowCount();
  for (int n = 0; n < count; ++n) {
    // Without raised cards the model's order is the drawing order, and a board of thousands of
    // cards is not looked up key by key.
    const int i = anyRaised ? model_->indexOfKey(order[n]) : n;
    const UserNoteRow row = model_->noteAt(i);
    const QRect card = rectOf(row);
    // Recorded ahead of the skip below, so a card shifted by a change of the body's width is known
    // at its present place even when it lies outside the exposed area.
    drawn_.insert(row.id(), card);
    // Widened by the reach of the shadow; otherwise a card whose shadow alone is exposed would
    // lose it.
    if (!card.adjusted(-2, -2, 2, 4).intersects(exposed)) continue;
    paintCard(painter, row, model_->index(i));
  }
}

// Draws from the stored face and wraps no text itself. The shadow goes first, as two faint layers,
// with the card over it.
void NotesBoard::paintCard(QPainter& painter, const UserNoteRow& row, const QModelIndex& index) const {
  const QRect card = rectOf(row);
  const Face& face = faceOf(row);
  const Qt::LayoutDirection direction = layoutDirection();
  const QColor color = index.data(NotesModel::ColorRole).value<QColor>();
  const bool dark = darkColor(color);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 14));
  painter.drawRoundedRect(QRectF(card).adjusted(-1, 0, 1, 3), 15, 15);
  painter.setBrush(QColor(0, 0, 0, 24));
  painter.drawRoundedRect(QRectF(card).translated(0, 1.5), 14, 14);
  painter.setBrush(color);
  painter.drawRoundedRect(QRectF(card), 14, 14);

  const bool sticker = index.data(NotesModel::IconRole).toString() == QLatin1String("smiley");
  const QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
  const QRect kindIcon =
      CardDelegate::fromStart(card, kPad, kPad + (kMenu - kKindIcon) / 2 - 2, kKindIcon, kKindIcon, direction);
  painter.drawPixmap(kindIcon, cachedIcon(sticker ? AppIcon::Smiley : AppIcon::PushPin, kKindIcon, ink));
  painter.drawPixmap(CardDelegate::fromStart(card, cardWidth - 8 - kMenu + 4, 12, kMenu - 8, kMenu - 8, direction),
                     cachedIcon(AppIcon::MoreVert, kMenu - 8, dark ? QColor(0xFFE0E0E0) : QColor(0xFF616161)));

  // AlignAbsolute stops Qt from swapping left and right once more in a right-to-left layout, since
  // the side is already chosen here.
  const Qt::Alignment start =
      Qt::AlignAbsolute | Qt::AlignVCenter | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  const QFont heading = titleFont(font());
  const int titleHeight = QFontMetrics(heading).height();
  const int titleX = kPad + kKindIcon + 6;
  const int titleWidth = cardWidth - titleX - kPad - kMenu - 4;
  painter.setFont(heading);
  painter.setPen(ink);
  int y = kPad - 4;
  for (const QString& line : face.titleLines) {
    drawReadingText(&painter, CardDelegate::fromStart(card, titleX, y, titleWidth, titleHeight, direction), start,
                    line);
    y += titleHeight;
  }
  // Starts again from the height layOut reserved instead of running on from the title lines. With
  // a heading 20 high, one line gives max(24, 20) and y = 36; two lines give 40 and y = 52.
  y = kPad + std::max<int>(kMenu, int(face.titleLines.size()) * titleHeight);
  if (!face.contentLines.isEmpty()) {
    y += 6;
    painter.setFont(font());
    painter.setPen(dark ? QColor(0xFFE0E0E0) : QColor(0xFF424242));
    const int lineHeight = fontMetrics().height();
    for (const QString& line : face.contentLines) {
      drawReadingText(&painter, CardDelegate::fromStart(card, kPad, y, cardWidth - 2 * kPad, lineHeight, direction),
                      start, line);
      y += lineHeight;
    }
  }
  painter.drawPixmap(
      CardDelegate::fromStart(card, kPad, card.height() - 10 - kMoveIcon, kMoveIcon, kMoveIcon, direction),
      cachedIcon(AppIcon::Move, kMoveIcon, PageKit::grey));
}

// The menu is shown without waiting for a choice, so its actions carry their own copy of the key
// and the menu deletes itself on closing.
void NotesBoard::openMenu(const QString& key) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("cardMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setLayoutDirection(layoutDirection());
  const QColor ink = palette().color(QPalette::WindowText);
  QAction* edit = menu->addAction(appIcon(AppIcon::Edit, ink, 18), QStringLiteral("تعديل"));
  edit->setObjectName(QStringLiteral("editAction"));
  QAction* remove = menu->addAction(appIcon(AppIcon::Delete, ink, 18), QStringLiteral("حذف"));
  remove->setObjectName(QStringLiteral("deleteAction"));
  connect(edit, &QAction::triggered, this, [this, key] { emit editRequested(key); });
  connect(remove, &QAction::triggered, this, [this, key] { emit deleteRequested(key); });
  connect(menu, &QMenu::triggered, menu, &QMenu::close);
  const QRect button = menuButtonRect(key);
  menu->popup(mapToGlobal(layoutDirection() == Qt::RightToLeft ? button.bottomLeft() : button.bottomRight()));
}

void NotesBoard::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  const QString key = cardAt(at);
  if (key.isEmpty()) return QWidget::mousePressEvent(event);
  // Tested before the drag is set up, so a press on the dots cannot move the card.
  if (menuButtonRect(key).contains(at)) return openMenu(key);
  // The card follows the pointer from the first movement; no long press is needed.
  dragging_ = key;
  // Kept in global coordinates, so the steps measure the pointer's own movement even if the board
  // scrolls beneath it.
  last_ = event->globalPosition();
  setCursor(Qt::ClosedHandCursor);
}

// Reports how far the pointer went since the last event, not a position; the page adds the step to
// the card's place. The button is checked again, so a drag whose release never arrived ends up in
// the hover branch.
void NotesBoard::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_.isEmpty() && last_ && (event->buttons() & Qt::LeftButton)) {
    const QPointF now = event->globalPosition();
    const QPointF step = now - *last_;
    last_ = now;
    if (!step.isNull()) emit dragged(dragging_, step);
    return;
  }
  setCursor(cardAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::OpenHandCursor);
}

// Nothing is saved here, because each step of the drag has already been handed to the page.
void NotesBoard::mouseReleaseEvent(QMouseEvent* event) {
  dragging_.clear();
  last_.reset();
  setCursor(cardAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::OpenHandCursor);
}

// ---- page --------------------------------------------------------------------------------------

UserNotesStickersPage::UserNotesStickersPage(AppServices& services, QWidget* parent)
    : QWidget(parent), repository(services.get<UserNotesRepository>()), clock(services.clock()) {
  QToolButton* refresh = P::refreshButton(this, [this] { loadItems(); });
  AppBar* bar = makeAppBar(this, QStringLiteral("ملاحظاتي وملصقاتي"), true, {refresh});
  QLabel* title = bar->titleLabel();
  QFont f = title->font();
  f.setWeight(QFont::Black);
  title->setFont(f);
  // The note icon stands before the title, both centred together.
  if (auto* row = qobject_cast<QHBoxLayout*>(bar->layout()))
    row->insertWidget(row->indexOf(title),
                      P::icon(bar, QStringLiteral("sticky_note"), AppIcon::Notes, {}, 20, QStringLiteral("titleIcon")));

  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("UserNotesStickersPage"), bar);
  // bodySize() measures this widget, and its size sets the limits for where cards may lie.
  bodyHost = host->parentWidget();
  bodyHost->setObjectName(QStringLiteral("notesBody"));

  // Each part is made where it stays (a styled widget moved to another parent is styled again).
  body = new PageBody(host);
  auto* content = new QWidget(body->contentParent());
  content->setObjectName(QStringLiteral("notesContent"));
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  body->setContent(content);

  welcome = new QWidget(content);
  welcome->setObjectName(QStringLiteral("welcomeView"));
  auto* wcol = new QVBoxLayout(welcome);
  wcol->addStretch();
  QLabel* badge = CardParts::roundIcon(welcome, QStringLiteral("note"), AppIcon::Notes,
                                       palette().color(QPalette::Highlight), 64, 112);
  wcol->addWidget(badge, 0, Qt::AlignCenter);
  auto* welcomeTitle =
      P::label(welcome, QStringLiteral("مساحتك الخاصة تبدأ هنا"), QStringLiteral("welcomeTitle"), 20, true);
  QFont wf = welcomeTitle->font();
  wf.setWeight(QFont::Black);
  welcomeTitle->setFont(wf);
  welcomeTitle->setAlignment(Qt::AlignCenter);
  wcol->addWidget(welcomeTitle);
  auto* line = P::label(welcome, QStringLiteral("أنشئ ملاحظاتك، اختر ألوانها، واسحبها لترتيبها بالطريقة التي تناسبك."),
                        QStringLiteral("welcomeText"), 0, false, P::grey);
  line->setAlignment(Qt::AlignCenter);
  wcol->addWidget(line);
  auto* first =
      P::iconButton(welcome, QStringLiteral("إنشاء أول ملاحظة"), AppIcon::Add, QStringLiteral("createFirstNoteButton"));
  connect(first, &QPushButton::clicked, this, [this] { tx::detach(showEditor(std::nullopt, kNote), "first note"); });
  wcol->addWidget(first, 0, Qt::AlignCenter);
  wcol->addStretch();
  contentColumn->addWidget(welcome);

  list = new QScrollArea(content);
  list->setObjectName(QStringLiteral("notesList"));
  list->setFrameShape(QFrame::NoFrame);
  list->setWidgetResizable(true);
  // Has no parent until setWidget below gives it to the scroll area.
  auto* column = new QWidget;
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  list->setWidget(column);
  auto* hint = new QHBoxLayout;
  hint->setContentsMargins(12, 8, 12, 0);
  hint->addWidget(P::icon(column, QStringLiteral("touch"), AppIcon::Move, P::grey, 16));
  hint->addWidget(P::label(column, QStringLiteral("اضغط مطولاً واسحب أي بطاقة لتغيير مكانها"),
                           QStringLiteral("dragHint"), 0, false, P::grey),
                  1);
  itemCount = P::label(column, {}, QStringLiteral("itemCount"));
  itemCount->setWordWrap(false);
  hint->addWidget(itemCount);
  col->addLayout(hint);
  model = new NotesModel;
  board = new NotesBoard(
      model, [this] { return bodySize(); }, column);
  auto* boardRow = new QHBoxLayout;
  boardRow->setContentsMargins(12, 12, 12, 12);
  boardRow->addWidget(board);
  col->addLayout(boardRow);
  col->addStretch();
  contentColumn->addWidget(list);
  connect(board, &NotesBoard::dragged, this,
          [this](const QString& id, QPointF step) { moveItem(id, step, bodySize()); });
  // The row is looked up when the choice is made. If the card has left the list by then, nothing
  // opens; the delete request below works the same way.
  connect(board, &NotesBoard::editRequested, this, [this](const QString& id) {
    if (const auto row = rowOf(id)) tx::detach(showEditor(*row, kindOf(*row)), "edit note");
  });
  connect(board, &NotesBoard::deleteRequested, this, [this](const QString& id) {
    if (const auto row = rowOf(id)) tx::detach(deleteItem(*row), "delete note");
  });

  addButton = P::iconButton(this, QStringLiteral("إضافة عنصر"), AppIcon::Add, QStringLiteral("addItemButton"));
  addButton->setFixedHeight(48);
  connect(addButton, &QPushButton::clicked, this, [this] { tx::detach(showCreateMenu(), "notes create"); });
  loads = new PageLoad(this, [this] { render(); });
  // Comes last, because render() works on the button, the body and the views made above.
  loadItems();
}

// Keeps the low 32 bits and forces full opacity: 0x00FFF1A8 becomes 0xFFFFF1A8, and a negative
// value such as -1 becomes white. No stored colour gives opaque black.
QColor UserNotesStickersPage::colorFor(const std::optional<qint64>& stored) {
  const qint64 value = stored.value_or(0);
  return QColor::fromRgba(QRgb(quint32(value) | 0xFF000000u));
}

// Limits a stored place for drawing and leaves the row as it is, so a card pushed in by a narrow
// window returns when it widens. In a body 1000 wide, a card stored at (900, 500) is drawn at
// (780, 420).
QPointF UserNotesStickersPage::drawnPosition(const UserNoteRow& card, QSizeF body) {
  const double x = std::clamp(card.xOr(kStart), 0.0, std::max(0.0, body.width() - 220));
  const double y = std::clamp(card.yOr(kStart), 0.0, 420.0);
  return {x, y};
}

QString UserNotesStickersPage::friendlyError(const std::exception&) { return failureText; }

QSizeF UserNotesStickersPage::bodySize() const { return QSizeF(bodyHost->size()); }

// Returns nothing when the id is no longer in the list, which callers must expect after a wait.
std::optional<Held<UserNoteRow>> UserNotesStickersPage::rowOf(const QString& id) const {
  const int at = model->indexOfKey(id);
  if (at < 0) return std::nullopt;
  return heldAt<UserNoteRow>(model, at);
}

void UserNotesStickersPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeAddButton();
  // Where a card is drawn depends on the body's width.
  board->update();
}

void UserNotesStickersPage::placeAddButton() {
  placeFloatingButton(this, addButton);
}

void UserNotesStickersPage::loadItems() {
  errorText.reset();
  // The stamp is a counter shared with the moves, not a time, so it tells whether this read was
  // sent before or after a card's latest move.
  const quint64 sentAt = ++moveClock;
  loads->start<HeldRows<UserNoteRow>>(
      repository->loadItems(),
      [this, sentAt](HeldRows<UserNoteRow> read) {
        const HeldRows<UserNoteRow> rows =
            notesKeepingPlaces(read, [this, sentAt](const UserNoteRow& row) -> std::optional<Held<UserNoteRow>> {
              const QString id = row.id();
              // The read place is taken when no move of the card awaits confirmation and its last
              // stamp is older than this read. A card without a stamp counts as 0 and passes. If
              // the read has stamp 5 and the card was dragged at 6, the read may hold the old
              // place, and the one on the board stays.
              if (!unconfirmedMoves.contains(id) && lastMoveAt.value(id) < sentAt) {
                // The stamp has done its work: later reads carry higher numbers and would pass the
                // test anyway.
                lastMoveAt.remove(id);
                return std::nullopt;
              }
              return rowOf(id);
            });
        setHeldRows(model, rows);
        // Set just before the reload that follows a create. Ids not seen then are new and go on
        // top, so the new card is not hidden. This must follow setHeldRows, as the board finds the
        // card through the model. If the read fails, the set waits for the next one that succeeds.
        if (keysBeforeCreate) {
          for (const UserNoteRow& row : rows)
            if (const QString id = row.id(); !keysBeforeCreate->contains(id)) board->bringToTop(id);
          keysBeforeCreate.reset();
        }
      },
      [this](const std::exception& e) { errorText = friendlyError(e); });
}

// Loading takes precedence over an error, and an error over the content. The add button is hidden
// while loading and off while a save runs.
void UserNotesStickersPage::render() {
  const bool busy = loads->isBusy();
  addButton->setVisible(!busy);
  addButton->setEnabled(!saving);
  if (busy) {
    body->showLoading();
  } else if (errorText) {
    body->showError(
        QString(), *errorText, [this] { loadItems(); }, AppIcon::WifiOff);
  } else {
    updateContent();
    body->showContent();
  }
  placeAddButton();
}

// Swaps the welcome view and the list by whether there are cards. A delete calls it directly,
// since it does not go through render().
void UserNotesStickersPage::updateContent() {
  const int count = model->rowCount();
  welcome->setVisible(count == 0);
  list->setVisible(count > 0);
  itemCount->setText(QString::number(count) + QStringLiteral(" عنصر"));
}

QCoro::Task<> UserNotesStickersPage::showCreateMenu() {
  auto guard = alive.guard();
  auto* sheet = new ChoiceDialog(this);
  sheet->setObjectName(QStringLiteral("createSheet"));
  sheet->setMinimumWidth(420);
  auto* col = new QVBoxLayout(sheet);
  auto* handle = new QFrame(sheet);
  handle->setFixedSize(40, 4);
  setPartLook(handle, PartLook::SheetHandle);
  col->addWidget(handle, 0, Qt::AlignHCenter);
  // The entry is built at once and may use this function's variables by reference, but the click
  // comes later, so the inner handler copies the sheet and the kind.
  const auto entry = [&](const QString& name, const QString& title, const QString& subtitle, AppIcon glyph,
                         const QString& kind) {
    auto* button = P::iconButton(sheet, title + QStringLiteral("\n") + subtitle, glyph, name, false);
    button->setMinimumHeight(64);
    button->setProperty("contentAlign", QStringLiteral("start"));
    QObject::connect(button, &QPushButton::clicked, sheet, [sheet, kind] {
      sheet->choice = kind;
      sheet->accept();
    });
    col->addWidget(button);
  };
  entry(QStringLiteral("newNoteEntry"), QStringLiteral("ملاحظة جديدة"), QStringLiteral("عنوان ومحتوى لتنظيم أفكارك"),
        AppIcon::Notes, kNote);
  entry(QStringLiteral("newStickerEntry"), QStringLiteral("ملصق جديد"),
        QStringLiteral("بطاقة ملونة قصيرة يمكنك تحريكها"), AppIcon::Smiley, kSticker);
  // The sheet may be destroyed during the wait, and this pointer then turns null.
  QPointer<ChoiceDialog> keep(sheet);
  co_await tx::openDialog(sheet);
  if (!guard || !keep || keep->choice.isEmpty()) co_return;
  // Copied out, because the sheet need not last through the wait for the editor.
  const QString kind = keep->choice;
  co_await showEditor(std::nullopt, kind);
}

// The parameters are taken by value so that they live in the coroutine; references to a caller's
// variables could be gone after the first wait.
QCoro::Task<> UserNotesStickersPage::showEditor(std::optional<Held<UserNoteRow>> card, QString kind) {
  auto guard = alive.guard();
  auto* editor = new NoteEditorDialog(this, card, kind.isEmpty() ? kNote : kind);
  QPointer<NoteEditorDialog> keep(editor);
  co_await tx::openDialog(editor);
  if (!guard || !keep || !keep->values()) co_return;
  const NoteValues values = *keep->values();
  co_await saveItem(values, card);
}

// Stores a new card, or the changed one when a card is given, then reads the list again.
QCoro::Task<> UserNotesStickersPage::saveItem(NoteValues values, std::optional<Held<UserNoteRow>> card) {
  UserNoteFields fields;
  fields.title = values.title;
  fields.content = values.content;
  fields.color = values.color;
  fields.kind = values.kind;
  if (card) {
    // The card may have been dragged since the editor opened: its place is the one on the board
    // now, never the one it had when the editor took its copy.
    const std::optional<Held<UserNoteRow>> current = rowOf(card->id());
    // If the card has left the board meanwhile, the place it had when the editor opened is the
    // best one known.
    const UserNoteRow& place = current ? *current : *card;
    fields.x = place.xOr(kStart);
    fields.y = place.yOr(kStart);
  } else {
    // A new card is laid where it hides no other; on a full board it starts at the corner.
    const std::optional<QPoint> free = board->freePlace(fields.title, fields.content);
    fields.x = free ? double(free->x()) : kStart;
    fields.y = free ? double(free->y()) : kStart;
  }
  fields.updatedAt = clock.nowUtc().toString(Qt::ISODateWithMs);
  std::optional<QString> id;
  if (card) id = card->id();
  // Marks when the place was taken from the board. With stamp 8, a drag during the save gets 9 or
  // more; the reload then sees that the saved place is out of date and leaves the move
  // unconfirmed.
  const quint64 placeTakenAt = ++moveClock;
  WriteSpec spec;
  // A failed save keeps the list as it was.
  spec.failureText = friendlyError;
  spec.running = [this](bool running) {
    saving = running;
    addButton->setEnabled(!running);
  };
  spec.reload = [this, id, placeTakenAt] {
    // The save stored the place the card had; unless it was dragged since, that place is known.
    if (id && !movesInFlight->isBusy(*id) && lastMoveAt.value(*id) < placeTakenAt) confirmPlace(*id);
    // The reload hides the add button until the list is read again.
    if (!id) {
      // Notes the ids known before the reload, so that loadItems can recognise the new card and
      // raise it.
      QSet<QString> keys;
      for (int i = 0; i < model->rowCount(); ++i) keys.insert(model->noteAt(i).id());
      keysBeforeCreate = std::move(keys);
    }
    loadItems();
  };
  // Captures the repository and copies of the values but not the page, so the write does not
  // depend on the page staying open.
  std::function<QCoro::Task<>()> change = [repo = repository, fields, id] {
    return keepAlive(repo, repo->saveItem(fields, id));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// Runs for each step of a drag. The model changes first, so the card follows the pointer without
// waiting for the write. The sum is clamped: in a body 1000 wide, x = 780 moved by 30 gives 810
// and is held at 790.
void UserNotesStickersPage::moveItem(const QString& id, QPointF movement, QSizeF body) {
  const int at = model->indexOfKey(id);
  if (at < 0) return;
  const UserNoteRow row = model->noteAt(at);
  const double x = std::clamp(row.xOr(kStart) + movement.x(), 0.0, std::max(0.0, body.width() - 210));
  const double y = std::clamp(row.yOr(kStart) + movement.y(), 0.0, std::max(0.0, body.height() - 145));
  updateHeldRow(model, notePlacedAt(row, x, y));
  unconfirmedMoves.insert(id);
  lastMoveAt.insert(id, ++moveClock);
  // Replaces a position not sent yet. If three steps arrive during one write, just the last is
  // written next.
  pendingMoves.insert(id, QPointF(x, y));
  // With a write under way for this card no second one starts; the loop in writeMoves picks up the
  // new position.
  if (!movesInFlight->isBusy(id)) tx::detach(sendMoves(id), "note move");
}

QCoro::Task<> UserNotesStickersPage::sendMoves(QString id) {
  // A failed step is not told: the card keeps its place on screen, and a later step or save
  // writes it again.
  auto stored = std::make_shared<bool>(false);
  WriteSpec spec;
  spec.row = {movesInFlight, id};
  // Confirms the place if the last write succeeded. Otherwise the card stays marked as
  // unconfirmed, and later reads leave it where it is on the board.
  spec.reload = [this, id, stored] {
    if (*stored) confirmPlace(id);
  };
  std::function<QCoro::Task<>()> change = [this, id, stored] { return writeMoves(id, stored); };
  co_await runWrite(this, std::move(change), std::move(spec));
}

QCoro::Task<> UserNotesStickersPage::writeMoves(QString id, std::shared_ptr<bool> stored) {
  auto guard = alive.guard();
  // Its own reference, so the repository outlives a page closed during the wait.
  const auto repo = repository;
  // The guard is tested first, because pendingMoves belongs to the page and must not be touched
  // once the page is gone.
  while (guard && pendingMoves.contains(id)) {
    // Taken out before the wait, so a step that arrives meanwhile makes a new entry and brings the
    // loop round again.
    const QPointF position = pendingMoves.take(id);
    const QString at = clock.nowUtc().toString(Qt::ISODateWithMs);
    *stored = false;
    try {
      // A false result ends the loop with the flag still false, so the place remains unconfirmed.
      if (!co_await repo->moveItem(id, position.x(), position.y(), at)) break;
      *stored = true;
    } catch (const std::exception& e) {
      // Caught inside the loop, so a newer position still gets its turn after a failed one, and
      // the error does not reach runWrite.
      qCDebug(lcNotes).noquote() << QStringLiteral("Move not saved: ") + tx::describe(e).typeName;
    }
  }
}

// Called once a write has stored the card's place. With a read sent at 10, this sets 11: that read
// still leaves the card alone, and the next one, at 12, is believed again.
void UserNotesStickersPage::confirmPlace(const QString& id) {
  unconfirmedMoves.remove(id);
  // A read sent before this moment may have been served before the write.
  lastMoveAt.insert(id, ++moveClock);
}

// Asks first, then deletes. The card leaves the board after the repository reports success, so a
// refused or failed delete changes nothing on screen.
QCoro::Task<> UserNotesStickersPage::deleteItem(Held<UserNoteRow> card) {
  const QString id = card.id();
  WriteSpec spec;
  spec.confirm = ConfirmSpec{.name = QStringLiteral("deleteConfirmDialog"),
                             .title = QStringLiteral("حذف العنصر؟"),
                             .text = QStringLiteral("لن تتمكن من استعادته بعد الحذف."),
                             .confirmText = QStringLiteral("حذف"),
                             .confirmName = QStringLiteral("confirmDeleteButton"),
                             .safeDefault = true};
  spec.failureText = friendlyError;
  // Signed out, nothing is sent and nothing said.
  auto deleted = std::make_shared<std::optional<bool>>();
  // The flag stays empty when the delete gave no result, and that counts as not deleted.
  spec.reload = [this, deleted, id] {
    if (!deleted->value_or(false)) return;
    // Only that card goes; the others are not read again.
    while (model->removeKey(id)) {
    }
    // Brings the count up to date and shows the welcome view if that was the last card.
    updateContent();
  };
  std::function<QCoro::Task<>()> change = [repo = repository, deleted, id] {
    return keepResult(deleted, keepAlive(repo, repo->deleteItem(id)));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}
