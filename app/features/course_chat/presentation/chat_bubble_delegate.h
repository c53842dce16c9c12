#pragma once

#include "platform/json/json.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QStyledItemDelegate>
#include <functional>

class QTextLayout;

// What a bubble needs to know besides its row; the page holds it and the delegate reads it.
struct ChatBubbleContext {
  QString currentUserId;
  QString teacherId;
  bool isOwner = false;
  bool isModerator = false;
  QSet<QString> moderatorIds;
  QHash<QString, QString> names;
  QHash<QString, tx::JsonList> attachments;
};

// The texts a bubble shows.
namespace ChatText {
QString senderName(const tx::Json& row, const ChatBubbleContext& context);
QString senderRole(const tx::Json& row, const ChatBubbleContext& context);
QColor roleColor(const QString& role);
// "أنت" gives "أ"; otherwise the first grapheme of the first word, "ع" when there is none.
QString initials(const QString& name);
// day/month, two blanks, HH:mm in local time; empty when unreadable.
QString formatTime(const tx::Json& createdAt);
// "1023 B", "1.5 KB", "1.0 MB" of size_bytes (0 when unreadable).
QString sizeText(const tx::Json& sizeBytes);
}  // namespace ChatText

// Paints each message as a bubble, right to left when the view is: others' bubbles at the start
// side in white with the avatar before them, the user's own at the end side in blue with the
// avatar after them. A bubble holds the sender's name (with the owner's menu and the user's own
// badge), the role chip, the text with its links, one tile per attachment and the time. Heights
// are kept per message and width, so a list of thousands lays out at the cost of the rows it
// gained; clear() forgets them when names, roles or attachments change.
class ChatBubbleDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  // What a point of a bubble does when it is clicked.
  struct Hit {
    enum Kind { None, More, Attachment, Link } kind = None;
    tx::Json attachment;
    QString link;
  };
  // Where the parts of a bubble lie, in the view's coordinates.
  struct Geometry {
    QRect bubble;
    QRect avatar;
    QRect name;
    QRect more;
    QRect badge;
    QRect chip;
    QRect text;
    QList<QRect> tiles;
    QRect time;
    int height = 0;
  };

  ChatBubbleDelegate(const ChatBubbleContext& context, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  Geometry geometry(const tx::Json& row, const QRect& rowRect, Qt::LayoutDirection direction, const QFont& font) const;
  Hit hitAt(const tx::Json& row, const QRect& rowRect, Qt::LayoutDirection direction, const QFont& font,
            const QPoint& point) const;
  // Forgets every kept height (and tells the view to lay out again).
  void clear();
  // Rows whose text another widget shows over the bubble (the selectable text): not painted.
  std::function<bool(const QModelIndex& index)> textElsewhere;
  // The font of a bubble's text, from the view's font.
  static QFont textFont(const QFont& base);

 signals:
  void moreRequested(const tx::Json& row);
  void attachmentActivated(const tx::Json& attachment);
  void linkActivated(const QString& address);

 private:
  bool own(const tx::Json& row) const;
  const ChatBubbleContext& context_;
  mutable QHash<QString, QPair<int, int>> heights_;  // message id -> (width, height)
};
