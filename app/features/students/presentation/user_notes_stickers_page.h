#pragma once

#include "app/core/widgets/busy_keys.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/core/widgets/list_model.h"
#include "platform/async/async.h"
#include "app/core/data/held_rows.h"
#include "app/features/students/data/student_rows.h"

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class UserNotesRepository;
namespace tx {
class Clock;
}

// What the editor gives back when it is saved.
struct NoteValues {
  QString title;
  QString content;
  qint64 color = 0;
  QString kind;
};

// The editor of one card: title, content and one of six colours.
class NoteEditorDialog : public QDialog {
  Q_OBJECT
 public:
  static const QList<QRgb>& palette();
  // card: the card being edited, or none for a new card of the given kind.
  NoteEditorDialog(QWidget* parent, const std::optional<Held<UserNoteRow>>& card, const QString& kind);
  const std::optional<NoteValues>& values() const { return values_; }

 private:
  void choose(qint64 color);
  void save();

  bool editing_;
  QString kind_;
  qint64 chosen_;
  QLineEdit* title_;
  QPlainTextEdit* content_;
  QLabel* titleCounter_;
  QLabel* contentCounter_;
  QList<QPushButton*> swatches_;
  std::optional<NoteValues> values_;
};

// The cards of a board, newest first, keyed by id. Besides the row, each card answers what it
// shows: its title, its content, the colour it is drawn in and its kind's icon.
class NotesModel : public RowListModel {
  Q_OBJECT
 public:
  enum Roles { TitleRole = KeyRole + 1, ContentRole, ColorRole, IconRole };
  using RowListModel::RowListModel;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // The card shown at `row`, for as long as the model keeps it.
  UserNoteRow noteAt(int row) const;
};

// The board the cards lie on. Every card is drawn, not made of widgets, so that a board of
// thousands of cards costs one widget. Cards are drawn in the model's order, newest first, so
// where they overlap an older card lies above a newer one; a press on a card and a drag move it,
// the button at the top end of a card opens its menu.
class NotesBoard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int cardWidth = 205;
  // bodySize: the size of the page's body, which bounds where a card is drawn.
  NotesBoard(NotesModel* model, std::function<QSizeF()> bodySize, QWidget* parent = nullptr);

  NotesModel* model() const { return model_; }
  // Where the card with that key is drawn, in board coordinates; empty when there is none.
  QRect cardRect(const QString& key) const;
  // Where its menu button is drawn.
  QRect menuButtonRect(const QString& key) const;
  // The key of the top card at a point of the board; empty when none is there.
  QString cardAt(const QPoint& point) const;
  // Lays the card above all others (a card the user has just made, so that it is not hidden
  // under an older one at the same place); the last one brought lies highest.
  void bringToTop(const QString& key);
  // The keys of the cards in the order they are drawn, lowest first.
  QStringList drawingOrder() const;
  // Where a new card with these fields covers no other card: the first free spot from the start
  // corner along the top, then lower down; none when the board is full.
  std::optional<QPoint> freePlace(const QString& title, const QString& content) const;

 signals:
  void dragged(const QString& key, QPointF movement);
  void editRequested(const QString& key);
  void deleteRequested(const QString& key);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // What a card shows, laid out for its width.
  struct Face {
    QStringList titleLines;
    QStringList contentLines;
    int height = 0;
  };
  Face layOut(const QString& title, const QString& content) const;
  const Face& faceOf(const UserNoteRow& row) const;
  QRect rectOf(const UserNoteRow& row) const;
  void paintCard(QPainter& painter, const UserNoteRow& row, const QModelIndex& index) const;
  void openMenu(const QString& key);
  void rowsChanged(int first, int last);

  NotesModel* model_;
  std::function<QSizeF()> bodySize_;
  mutable QHash<QString, Face> faces_;
  QHash<QString, QRect> drawn_;
  QString dragging_;
  std::optional<QPointF> last_;
  QStringList onTop_;  // brought to the top, lowest first
};

// A private board of coloured notes and stickers that the user places by dragging.
class UserNotesStickersPage : public QWidget {
  Q_OBJECT
 public:
  explicit UserNotesStickersPage(AppServices& services, QWidget* parent = nullptr);

  static inline const QString failureText =
      QStringLiteral("تعذر تحميل الملاحظات. تحقق من اتصال الإنترنت ثم أعد المحاولة.");
  // The colour a card is drawn in: the stored value with full opacity.
  static QColor colorFor(const std::optional<qint64>& stored);
  // Where a stored position is drawn on a body of the given size.
  static QPointF drawnPosition(const UserNoteRow& card, QSizeF body);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void loadItems();
  QCoro::Task<> showCreateMenu();
  QCoro::Task<> showEditor(std::optional<Held<UserNoteRow>> card, QString kind);
  QCoro::Task<> saveItem(NoteValues values, std::optional<Held<UserNoteRow>> card);
  void moveItem(const QString& id, QPointF movement, QSizeF body);
  QCoro::Task<> sendMoves(QString id);
  QCoro::Task<> writeMoves(QString id, std::shared_ptr<bool> stored);
  void confirmPlace(const QString& id);
  QCoro::Task<> deleteItem(Held<UserNoteRow> card);
  static QString friendlyError(const std::exception& error);
  std::optional<Held<UserNoteRow>> rowOf(const QString& id) const;

  void render();
  void updateContent();
  void placeAddButton();
  QSizeF bodySize() const;

  std::shared_ptr<UserNotesRepository> repository;
  const tx::Clock& clock;
  bool saving = false;
  std::optional<QString> errorText;

  // Moves are written one at a time per card; the newest position waits for the write before it.
  QHash<QString, QPointF> pendingMoves;
  BusyKeys* movesInFlight = new BusyKeys(this);
  // A card whose place on the board is not yet known to be stored (a write on its way or failed)
  // keeps that place through reloads, so that the next write carries it. A card moved or
  // confirmed after a read was sent keeps it too: that read may have been served before the
  // write. `moveClock` orders drags, confirmations and reads.
  QSet<QString> unconfirmedMoves;
  QHash<QString, quint64> lastMoveAt;
  quint64 moveClock = 0;
  // The cards on the board before a create, so that the reload after it can lay the new card on
  // top (a new card starts at the corner where an older one may already lie).
  std::optional<QSet<QString>> keysBeforeCreate;

  PageLoad* loads = nullptr;
  PageBody* body = nullptr;
  NotesModel* model = nullptr;
  NotesBoard* board = nullptr;
  QWidget* welcome = nullptr;
  QScrollArea* list = nullptr;
  QLabel* itemCount = nullptr;
  QPushButton* addButton = nullptr;
  QWidget* bodyHost = nullptr;
  tx::AliveToken alive;
};
