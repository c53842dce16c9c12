#pragma once

#include "platform/async/async.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QRegularExpression>
#include <QUrl>
#include <optional>

namespace tx {
class UrlLauncher;
}

// A text in which every web address is a link that opens in the external browser, through the
// launcher it is given (the page's services hand theirs on; it must outlive the text).
class LinkifiedText : public QLabel {
  Q_OBJECT
 public:
  // The style of the whole text; the links take it too, in bold, underlined and in link colour.
  struct TextStyle {
    QColor color{};
    std::optional<QFont> font{};
  };
  struct Piece {
    QString text{};
    bool isLink = false;
  };

  static inline const QString openErrorText = QStringLiteral("تعذر فتح الرابط. تحقق من صحة الرابط والاتصال.");

  LinkifiedText(tx::UrlLauncher& launcher, QString text, std::optional<TextStyle> style = std::nullopt,
                std::optional<Qt::Alignment> textAlign = std::nullopt, bool selectable = false,
                QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& fullText() const { return text_; }
  // The pieces of the last build, in text order; a link keeps its trailing punctuation.
  const QList<Piece>& pieces() const { return pieces_; }
  QColor linkColor() const;

  // The pieces of a text.
  static QList<Piece> split(const QString& text);
  // What opening a matched address asks the launcher for: trailing punctuation dropped, "https://"
  // before a bare "www."; none when it is no link that isExternalLink accepts.
  static std::optional<QUrl> linkTarget(QString address);
  // Links that may leave the client: http(s) with a host, "mailto:" with one mailbox, "tel:" with
  // a number. Local files and schemes that start other programs are refused.
  static bool isExternalLink(const QUrl& url);

 private:
  void build();
  QCoro::Task<> open(QString address);
  void showOpenError();
  void onLinkActivated(const QString& href);

  tx::UrlLauncher* launcher_;
  QString text_;
  std::optional<TextStyle> style_;
  bool selectable_;
  QList<Piece> pieces_;
  QStringList linkTexts_;  // the matched address of each link of the last build, by index
};
