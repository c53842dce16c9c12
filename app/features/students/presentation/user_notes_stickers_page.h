#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QPointF>
#include <QWidget>
#include <optional>

class AppServices;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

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
  NoteEditorDialog(QWidget* parent, const std::optional<tx::Json>& card, const QString& kind);
  const std::optional<NoteValues>& values() const { return values_; }
  qint64 chosenColor() const { return chosen_; }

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

// One card on the board; it follows the pointer while it is dragged.
class NoteCard : public QFrame {
  Q_OBJECT
 public:
  explicit NoteCard(QWidget* parent = nullptr);

 signals:
  void dragged(QPointF movement);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::optional<QPointF> last_;
};

// A private board of coloured notes and stickers that the user places by dragging.
class UserNotesStickersPage : public QWidget {
  Q_OBJECT
 public:
  explicit UserNotesStickersPage(QWidget* parent = nullptr);
  explicit UserNotesStickersPage(AppServices&, QWidget* parent = nullptr) : UserNotesStickersPage(parent) {}

  static inline const QString failureText =
      QStringLiteral("تعذر تحميل الملاحظات. تحقق من اتصال الإنترنت ثم أعد المحاولة.");
  // The colour a card is drawn in: the stored value with full opacity.
  static QColor colorFor(const tx::Json& stored);
  // Where a stored position is drawn on a body of the given size.
  static QPointF drawnPosition(const tx::Json& card, QSizeF body);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> loadItems();
  QCoro::Task<> showCreateMenu();
  QCoro::Task<> showEditor(std::optional<tx::Json> card, QString kind);
  QCoro::Task<> saveItem(NoteValues values, std::optional<tx::Json> card);
  void moveItem(const QString& id, QPointF movement, QSizeF body);
  QCoro::Task<> sendMoves(QString id);
  QCoro::Task<> deleteItem(tx::Json card);
  static QString friendlyError(const std::exception& error);

  void render();
  QWidget* buildBody();
  NoteCard* buildCard(QWidget* board, const tx::Json& card);
  void placeAddButton();
  QSizeF bodySize() const;

  QList<tx::Json> items;
  bool loading = true;
  bool saving = false;
  std::optional<QString> errorText;

  // Moves are written one at a time per card; the newest position waits for the write before it.
  QHash<QString, QPointF> pendingMoves;
  QSet<QString> movesInFlight;
  QHash<QString, QPointer<NoteCard>> cards;

  tx::Generation loads;
  QPushButton* addButton = nullptr;
  QWidget* bodyHost = nullptr;
  QVBoxLayout* bodyLayout = nullptr;
  tx::AliveToken alive;
};
