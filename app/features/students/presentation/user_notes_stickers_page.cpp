#include "app/features/students/presentation/user_notes_stickers_page.h"

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/page_kit.h"
#include "platform/backend/backend_client.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QDateTime>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcNotes, "talvorix.student.notes")

using P = PageKit;
using tx::Json;
using tx::JsonList;
using tx::textOf;

const QString kTable = QStringLiteral("user_notes_stickers");
const QString kSticker = QStringLiteral("sticker");
const QString kNote = QStringLiteral("note");
constexpr double kStart = 12;
constexpr int kBoardHeight = 570;

QString nowUtc() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

double positionOf(const Json& card, std::string_view key) {
  return tx::has(card, key) ? tx::doubleOr(tx::field(card, key), kStart) : kStart;
}

QString kindOf(const Json& card) {
  const QString kind = textOf(card, "kind");
  return kind.isEmpty() ? kNote : kind;
}

std::optional<qint64> storedColor(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_string()) return tx::parseInteger(textOf(value));
  return std::nullopt;
}

// A dialog whose choice is kept by the caller; a tap outside closes it without one.
class ChoiceDialog : public QDialog {
 public:
  using QDialog::QDialog;
  QString choice;
};
}  // namespace

// ---- editor ------------------------------------------------------------------------------------

const QList<QRgb>& NoteEditorDialog::palette() {
  static const QList<QRgb> colors = {0xFFFFF1A8, 0xFFFFD9E2, 0xFFD9FBE8, 0xFFDCEBFF, 0xFFE9DDFE, 0xFFFFE4C7};
  return colors;
}

NoteEditorDialog::NoteEditorDialog(QWidget* parent, const std::optional<Json>& card, const QString& kind)
    : QDialog(parent), editing_(card.has_value()), kind_(card ? kindOf(*card) : kind) {
  setObjectName(QStringLiteral("noteEditorDialog"));
  setLayoutDirection(Qt::RightToLeft);
  setFixedWidth(430);
  const auto stored = card ? storedColor(tx::field(*card, "color")) : std::nullopt;
  chosen_ = stored.value_or(qint64(palette().first()));

  auto* col = new QVBoxLayout(this);
  const QString heading = editing_ ? QStringLiteral("تعديل الملاحظة")
                                   : (kind_ == kSticker ? QStringLiteral("إضافة ملصق") : QStringLiteral("إضافة ملاحظة"));
  col->addWidget(P::label(this, heading, QStringLiteral("editorHeading"), 18, true));

  col->addWidget(P::label(this, QStringLiteral("العنوان"), QStringLiteral("titleLabel")));
  title_ = new QLineEdit(this);
  title_->setObjectName(QStringLiteral("titleField"));
  title_->setMaxLength(70);
  title_->setText(card ? textOf(*card, "title") : QString());
  col->addWidget(title_);
  titleCounter_ = P::label(this, {}, QStringLiteral("titleCounter"), 11, false, P::grey);
  col->addWidget(titleCounter_);

  col->addWidget(P::label(this, QStringLiteral("المحتوى"), QStringLiteral("contentLabel")));
  content_ = new QPlainTextEdit(this);
  content_->setObjectName(QStringLiteral("contentField"));
  const int line = content_->fontMetrics().lineSpacing();
  content_->setMinimumHeight(line * 3 + 12);
  content_->setMaximumHeight(line * 6 + 12);
  content_->setPlainText(card ? textOf(*card, "content") : QString());
  col->addWidget(content_);
  contentCounter_ = P::label(this, {}, QStringLiteral("contentCounter"), 11, false, P::grey);
  col->addWidget(contentCounter_);

  const auto count = [this] {
    titleCounter_->setText(QStringLiteral("%1/70").arg(title_->text().size()));
    QString text = content_->toPlainText();
    if (text.size() > 1000) {
      // Typed or pasted past the limit: keep the first 1000 characters.
      text.truncate(1000);
      const QSignalBlocker block(content_);
      content_->setPlainText(text);
      content_->moveCursor(QTextCursor::End);
    }
    contentCounter_->setText(QStringLiteral("%1/1000").arg(text.size()));
  };
  connect(title_, &QLineEdit::textChanged, this, count);
  connect(content_, &QPlainTextEdit::textChanged, this, count);
  count();

  col->addWidget(P::label(this, QStringLiteral("اختر اللون"), QStringLiteral("colorLabel")));
  auto* row = new QHBoxLayout;
  for (int i = 0; i < palette().size(); ++i) {
    const qint64 color = qint64(palette()[i]);
    auto* swatch = new QPushButton(this);
    swatch->setObjectName(QStringLiteral("color_%1").arg(i));
    swatch->setFixedSize(35, 35);
    swatch->setProperty("color", color);
    connect(swatch, &QPushButton::clicked, this, [this, color] { choose(color); });
    swatches_ << swatch;
    row->addWidget(swatch);
  }
  row->addStretch();
  col->addLayout(row);
  choose(chosen_);

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  auto* cancel = P::button(this, QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* saveButton = P::button(this, QStringLiteral("حفظ"), QStringLiteral("saveButton"));
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  actions->addWidget(cancel);
  actions->addWidget(saveButton);
  col->addLayout(actions);
}

void NoteEditorDialog::choose(qint64 color) {
  chosen_ = color;
  const QColor primary = QWidget::palette().color(QPalette::Highlight);
  for (QPushButton* s : swatches_) {
    const bool on = s->property("color").toLongLong() == color;
    s->setProperty("chosen", on);
    s->setText(on ? QStringLiteral("✓") : QString());
    s->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 17px; border: %2px solid %3; }")
                         .arg(QColor::fromRgba(QRgb(s->property("color").toLongLong())).name(),
                              on ? QStringLiteral("3") : QStringLiteral("1"),
                              on ? primary.name() : QStringLiteral("#BDBDBD")));
  }
}

void NoteEditorDialog::save() {
  const QString title = title_->text().trimmed();
  const QString content = content_->toPlainText().trimmed();
  if (title.isEmpty() && content.isEmpty()) return;
  NoteValues v;
  v.title = !title.isEmpty() ? title : (kind_ == kSticker ? QStringLiteral("ملصق") : QStringLiteral("ملاحظة جديدة"));
  v.content = content;
  v.color = chosen_;
  v.kind = kind_;
  values_ = v;
  accept();
}

// ---- card --------------------------------------------------------------------------------------

NoteCard::NoteCard(QWidget* parent) : QFrame(parent) { setCursor(Qt::OpenHandCursor); }

void NoteCard::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) last_ = event->globalPosition();
  QFrame::mousePressEvent(event);
}

void NoteCard::mouseMoveEvent(QMouseEvent* event) {
  if (last_ && (event->buttons() & Qt::LeftButton)) {
    const QPointF now = event->globalPosition();
    const QPointF step = now - *last_;
    last_ = now;
    if (!step.isNull()) emit dragged(step);
  }
  QFrame::mouseMoveEvent(event);
}

void NoteCard::mouseReleaseEvent(QMouseEvent* event) {
  last_.reset();
  QFrame::mouseReleaseEvent(event);
}

// ---- page --------------------------------------------------------------------------------------

UserNotesStickersPage::UserNotesStickersPage(QWidget* parent) : QWidget(parent) {
  setLayoutDirection(Qt::RightToLeft);
  auto* refresh = new QToolButton(this);
  refresh->setObjectName(QStringLiteral("refreshButton"));
  refresh->setIcon(appIcon(AppIcon::Refresh, QWidget::palette().color(QPalette::WindowText)));
  refresh->setToolTip(QStringLiteral("تحديث"));
  connect(refresh, &QToolButton::clicked, this, [this] { tx::detach(loadItems(), "notes reload"); });
  QWidget* bar = makeAppBar(this, QStringLiteral("ملاحظاتي وملصقاتي"), true, {refresh});
  if (auto* title = bar->findChild<QLabel*>(QStringLiteral("appBarTitle"))) {
    QFont f = title->font();
    f.setWeight(QFont::Black);
    title->setFont(f);
    // The note icon stands before the title, both centred together.
    if (auto* row = qobject_cast<QHBoxLayout*>(bar->layout()))
      row->insertWidget(row->indexOf(title), P::icon(bar, QStringLiteral("sticky_note"), AppIcon::Notes, {}, 20,
                                                     QStringLiteral("titleIcon")));
  }

  bodyLayout = P::setUpPage(this, QStringLiteral("UserNotesStickersPage"), bar);
  bodyHost = bodyLayout->parentWidget();
  bodyHost->setObjectName(QStringLiteral("notesBody"));

  addButton = P::button(this, QStringLiteral("+  إضافة عنصر"), QStringLiteral("addItemButton"));
  addButton->setFixedHeight(48);
  connect(addButton, &QPushButton::clicked, this, [this] { tx::detach(showCreateMenu(), "notes create"); });
  tx::detach(loadItems(), "notes load");
}

QColor UserNotesStickersPage::colorFor(const Json& stored) {
  const qint64 value = storedColor(stored).value_or(0);
  return QColor::fromRgba(QRgb(quint32(value) | 0xFF000000u));
}

QPointF UserNotesStickersPage::drawnPosition(const Json& card, QSizeF body) {
  const double x = std::clamp(positionOf(card, "pos_x"), 0.0, std::max(0.0, body.width() - 220));
  const double y = std::clamp(positionOf(card, "pos_y"), 0.0, 420.0);
  return {x, y};
}

QString UserNotesStickersPage::friendlyError(const std::exception&) { return failureText; }

QSizeF UserNotesStickersPage::bodySize() const { return QSizeF(bodyHost->size()); }

void UserNotesStickersPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeAddButton();
}

void UserNotesStickersPage::placeAddButton() {
  addButton->adjustSize();
  addButton->resize(std::max(addButton->width(), 150), 48);
  // The floating button sits at the end corner: the left one in right-to-left layout.
  const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - addButton->width() - 16;
  addButton->move(x, height() - addButton->height() - 16);
  addButton->raise();
}

QCoro::Task<> UserNotesStickersPage::loadItems() {
  auto guard = alive.guard();
  const quint64 generation = loads.next();
  loading = true;
  errorText.reset();
  render();
  tx::BackendClient& client = tx::BackendClient::instance();
  try {
    const QString userId = client.auth().currentUserId();
    if (userId.isEmpty()) throw tx::StateError(QStringLiteral("signed out"));
    const JsonList rows =
        co_await client.from(kTable)
            .select(QStringLiteral("id,user_id,title,content,color,kind,pos_x,pos_y,created_at,updated_at"))
            .eq(QStringLiteral("user_id"), userId)
            .order(QStringLiteral("created_at"), tx::Order::Descending)
            .list();
    if (!guard || !loads.isCurrent(generation)) co_return;
    items = rows;
    loading = false;
  } catch (const std::exception& e) {
    if (!guard || !loads.isCurrent(generation)) co_return;
    loading = false;
    errorText = friendlyError(e);
  }
  render();
}

QCoro::Task<> UserNotesStickersPage::showCreateMenu() {
  auto guard = alive.guard();
  auto* sheet = new ChoiceDialog(this);
  sheet->setObjectName(QStringLiteral("createSheet"));
  sheet->setLayoutDirection(Qt::RightToLeft);
  auto* col = new QVBoxLayout(sheet);
  auto* handle = new QFrame(sheet);
  handle->setFixedSize(40, 4);
  handle->setStyleSheet(QStringLiteral("background: #BDBDBD; border-radius: 2px;"));
  col->addWidget(handle, 0, Qt::AlignHCenter);
  const auto entry = [&](const QString& name, const QString& title, const QString& subtitle, AppIcon glyph,
                         const QString& kind) {
    auto* button = P::iconButton(sheet, title + QStringLiteral("\n") + subtitle, glyph, name, false);
    button->setMinimumHeight(56);
    QObject::connect(button, &QPushButton::clicked, sheet, [sheet, kind] {
      sheet->choice = kind;
      sheet->accept();
    });
    col->addWidget(button);
  };
  entry(QStringLiteral("newNoteEntry"), QStringLiteral("ملاحظة جديدة"), QStringLiteral("عنوان ومحتوى لتنظيم أفكارك"),
        AppIcon::Notes, kNote);
  entry(QStringLiteral("newStickerEntry"), QStringLiteral("ملصق جديد"), QStringLiteral("بطاقة ملونة قصيرة يمكنك تحريكها"),
        AppIcon::Sparkle, kSticker);
  QPointer<ChoiceDialog> keep(sheet);
  co_await tx::openDialog(sheet);
  if (!guard || !keep || keep->choice.isEmpty()) co_return;
  const QString kind = keep->choice;
  co_await showEditor(std::nullopt, kind);
}

QCoro::Task<> UserNotesStickersPage::showEditor(std::optional<Json> card, QString kind) {
  auto guard = alive.guard();
  auto* editor = new NoteEditorDialog(this, card, kind.isEmpty() ? kNote : kind);
  QPointer<NoteEditorDialog> keep(editor);
  co_await tx::openDialog(editor);
  if (!guard || !keep || !keep->values()) co_return;
  const NoteValues values = *keep->values();
  co_await saveItem(values, card);
}

QCoro::Task<> UserNotesStickersPage::saveItem(NoteValues values, std::optional<Json> card) {
  auto guard = alive.guard();
  saving = true;
  addButton->setEnabled(false);
  tx::BackendClient& client = tx::BackendClient::instance();
  bool saved = false;
  try {
    const QString userId = client.auth().currentUserId();
    if (userId.isEmpty()) throw tx::StateError(QStringLiteral("signed out"));
    Json row = Json::object();
    row["user_id"] = tx::toStd(userId);
    row["title"] = tx::toStd(values.title);
    row["content"] = tx::toStd(values.content);
    row["color"] = values.color;
    row["kind"] = tx::toStd(values.kind);
    row["pos_x"] = card ? positionOf(*card, "pos_x") : kStart;
    row["pos_y"] = card ? positionOf(*card, "pos_y") : kStart;
    row["updated_at"] = tx::toStd(nowUtc());
    if (card)
      co_await client.from(kTable)
          .update(row)
          .eq(QStringLiteral("id"), textOf(*card, "id"))
          .eq(QStringLiteral("user_id"), userId)
          .execute();
    else
      co_await client.from(kTable).insert(row).execute();
    saved = true;
  } catch (const std::exception& e) {
    if (guard) tx::SnackBar::show(this, friendlyError(e));
  }
  if (!guard) co_return;
  if (saved) co_await loadItems();
  if (!guard) co_return;
  saving = false;
  addButton->setEnabled(true);
}

void UserNotesStickersPage::moveItem(const QString& id, QPointF movement, QSizeF body) {
  for (Json& row : items) {
    if (textOf(row, "id") != id) continue;
    const double x = std::clamp(positionOf(row, "pos_x") + movement.x(), 0.0, std::max(0.0, body.width() - 210));
    const double y = std::clamp(positionOf(row, "pos_y") + movement.y(), 0.0, std::max(0.0, body.height() - 145));
    row["pos_x"] = x;
    row["pos_y"] = y;
    if (NoteCard* card = cards.value(id)) card->move(drawnPosition(row, body).toPoint());
    pendingMoves.insert(id, QPointF(x, y));
  }
  if (pendingMoves.contains(id) && !movesInFlight.contains(id)) tx::detach(sendMoves(id), "note move");
}

QCoro::Task<> UserNotesStickersPage::sendMoves(QString id) {
  auto guard = alive.guard();
  movesInFlight.insert(id);
  tx::BackendClient& client = tx::BackendClient::instance();
  while (guard && pendingMoves.contains(id)) {
    const QPointF position = pendingMoves.take(id);
    const QString userId = client.auth().currentUserId();
    if (userId.isEmpty()) break;
    Json changes = Json::object();
    changes["pos_x"] = position.x();
    changes["pos_y"] = position.y();
    changes["updated_at"] = tx::toStd(nowUtc());
    try {
      co_await client.from(kTable)
          .update(changes)
          .eq(QStringLiteral("id"), id)
          .eq(QStringLiteral("user_id"), userId)
          .execute();
    } catch (const std::exception& e) {
      // The card keeps its place on screen; a later step writes again.
      qCDebug(lcNotes).noquote() << QStringLiteral("Move not saved: ") + tx::describe(e).typeName;
    }
  }
  if (guard) movesInFlight.remove(id);
}

QCoro::Task<> UserNotesStickersPage::deleteItem(Json card) {
  auto guard = alive.guard();
  auto* confirm = new QDialog(this);
  confirm->setObjectName(QStringLiteral("deleteConfirmDialog"));
  confirm->setLayoutDirection(Qt::RightToLeft);
  auto* col = new QVBoxLayout(confirm);
  col->addWidget(P::label(confirm, QStringLiteral("حذف العنصر؟"), QStringLiteral("dialogTitle"), 18, true));
  col->addWidget(P::label(confirm, QStringLiteral("لن تتمكن من استعادته بعد الحذف."), QStringLiteral("dialogText")));
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* no = P::button(confirm, QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), false);
  auto* yes = P::button(confirm, QStringLiteral("حذف"), QStringLiteral("confirmDeleteButton"));
  connect(no, &QPushButton::clicked, confirm, &QDialog::reject);
  connect(yes, &QPushButton::clicked, confirm, &QDialog::accept);
  row->addWidget(no);
  row->addWidget(yes);
  col->addLayout(row);
  const int answer = co_await tx::openDialog(confirm);
  if (!guard || answer != QDialog::Accepted) co_return;
  tx::BackendClient& client = tx::BackendClient::instance();
  const QString userId = client.auth().currentUserId();
  if (userId.isEmpty()) co_return;
  const QString id = textOf(card, "id");
  try {
    co_await client.from(kTable).remove().eq(QStringLiteral("id"), id).eq(QStringLiteral("user_id"), userId).execute();
    if (!guard) co_return;
    items.erase(std::remove_if(items.begin(), items.end(), [&](const Json& r) { return textOf(r, "id") == id; }),
                items.end());
    render();
  } catch (const std::exception& e) {
    if (guard) tx::SnackBar::show(this, friendlyError(e));
  }
}

// ---- view --------------------------------------------------------------------------------------

void UserNotesStickersPage::render() {
  addButton->setVisible(!loading);
  addButton->setEnabled(!saving);
  cards.clear();
  P::showBody(bodyLayout, buildBody());
  placeAddButton();
}

QWidget* UserNotesStickersPage::buildBody() {
  if (loading) return P::spinner(bodyHost);
  if (errorText)
    return P::errorView(bodyHost, QString(), *errorText, [this] { tx::detach(loadItems(), "notes retry"); },
                        AppIcon::WifiOff);
  if (items.isEmpty()) {
    auto* welcome = new QWidget(bodyHost);
    welcome->setObjectName(QStringLiteral("welcomeView"));
    auto* col = new QVBoxLayout(welcome);
    col->addStretch();
    col->addWidget(P::icon(welcome, QStringLiteral("note"), AppIcon::Notes, {}, 64), 0, Qt::AlignCenter);
    auto* title = P::label(welcome, QStringLiteral("مساحتك الخاصة تبدأ هنا"), QStringLiteral("welcomeTitle"), 20, true);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    auto* line = P::label(welcome, QStringLiteral("أنشئ ملاحظاتك، اختر ألوانها، واسحبها لترتيبها بالطريقة التي تناسبك."),
                          QStringLiteral("welcomeText"), 0, false, P::grey);
    line->setAlignment(Qt::AlignCenter);
    col->addWidget(line);
    auto* first = P::button(welcome, QStringLiteral("+  إنشاء أول ملاحظة"), QStringLiteral("createFirstNoteButton"));
    connect(first, &QPushButton::clicked, this, [this] { tx::detach(showEditor(std::nullopt, kNote), "first note"); });
    col->addWidget(first, 0, Qt::AlignCenter);
    col->addStretch();
    return welcome;
  }

  auto* scroll = new QScrollArea(bodyHost);
  scroll->setObjectName(QStringLiteral("notesList"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(content);
  auto* hint = new QHBoxLayout;
  hint->setContentsMargins(12, 8, 12, 0);
  hint->addWidget(P::icon(content, QStringLiteral("touch"), AppIcon::Info, P::grey, 16));
  hint->addWidget(P::label(content, QStringLiteral("اضغط مطولاً واسحب أي بطاقة لتغيير مكانها"), QStringLiteral("dragHint"), 0,
                           false, P::grey),
                  1);
  hint->addWidget(P::label(content, QString::number(items.size()) + QStringLiteral(" عنصر"), QStringLiteral("itemCount")));
  col->addLayout(hint);

  auto* board = new QFrame(content);
  board->setObjectName(QStringLiteral("notesBoard"));
  board->setFixedHeight(kBoardHeight);
  board->setStyleSheet(QStringLiteral("QFrame#notesBoard { background: #F1F3F9; border: 1px solid #D6DAE5; border-radius: 16px; }"));
  auto* boardRow = new QHBoxLayout;
  boardRow->setContentsMargins(12, 12, 12, 12);
  boardRow->addWidget(board);
  col->addLayout(boardRow);
  const QSizeF body = bodySize();
  // Newest first in the list, so an older card lies above a newer one where they overlap.
  for (const Json& item : items) {
    NoteCard* card = buildCard(board, item);
    card->move(drawnPosition(item, body).toPoint());
    card->raise();
  }
  col->addSpacing(90);
  col->addStretch();
  return scroll;
}

NoteCard* UserNotesStickersPage::buildCard(QWidget* board, const Json& item) {
  const QString id = textOf(item, "id");
  auto* card = new NoteCard(board);
  card->setObjectName(QStringLiteral("note_") + id);
  card->setFixedWidth(205);
  const QColor color = colorFor(tx::field(item, "color"));
  card->setProperty("color", color.name(QColor::HexArgb));
  card->setStyleSheet(QStringLiteral("NoteCard { background: %1; border-radius: 14px; }").arg(color.name()));
  auto* shadow = new QGraphicsDropShadowEffect(card);
  shadow->setBlurRadius(10);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, 40));
  card->setGraphicsEffect(shadow);
  auto* col = new QVBoxLayout(card);
  auto* top = new QHBoxLayout;
  const bool sticker = kindOf(item) == kSticker;
  top->addWidget(P::icon(card, sticker ? QStringLiteral("smiley") : QStringLiteral("push_pin"),
                         sticker ? AppIcon::Sparkle : AppIcon::Notes, {}, 16, QStringLiteral("kindIcon")));
  // A dark stored colour (an opaque black card, say) still has a readable title.
  const bool dark = color.lightness() < 110;
  auto* title = P::label(card, textOf(item, "title"), QStringLiteral("noteTitle"), 0, true, dark ? Qt::white : Qt::black);
  QFont f = title->font();
  f.setWeight(QFont::Black);
  title->setFont(f);
  P::limitLines(title, 2);
  top->addWidget(title, 1);
  auto* menuButton = new QToolButton(card);
  menuButton->setObjectName(QStringLiteral("cardMenuButton"));
  menuButton->setText(QStringLiteral("⋮"));
  menuButton->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(menuButton);
  QAction* edit = menu->addAction(QStringLiteral("✎  تعديل"));
  edit->setObjectName(QStringLiteral("editAction"));
  QAction* remove = menu->addAction(QStringLiteral("🗑  حذف"));
  remove->setObjectName(QStringLiteral("deleteAction"));
  menuButton->setMenu(menu);
  connect(edit, &QAction::triggered, this, [this, item] { tx::detach(showEditor(item, kindOf(item)), "edit note"); });
  connect(remove, &QAction::triggered, this, [this, item] { tx::detach(deleteItem(item), "delete note"); });
  top->addWidget(menuButton);
  col->addLayout(top);
  const QString content = textOf(item, "content");
  if (!content.isEmpty()) {
    auto* text = P::label(card, content, QStringLiteral("noteContent"), 0, false, dark ? QColor(0xFFE0E0E0) : QColor(0xFF424242));
    P::limitLines(text, 5);
    col->addWidget(text);
  }
  col->addWidget(P::icon(card, QStringLiteral("open_with"), AppIcon::Edit, P::grey, 12), 0, Qt::AlignLeft);
  card->adjustSize();
  connect(card, &NoteCard::dragged, this, [this, id](QPointF movement) { moveItem(id, movement, bodySize()); });
  cards.insert(id, card);
  return card;
}
