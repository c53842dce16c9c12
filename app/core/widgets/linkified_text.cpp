/*
 * Turns plain text into rich text with clickable addresses. build() splits the text at the
 * pattern's matches, escapes the pieces and gives each link its index in linkTexts_ as href. A
 * click comes back as that index; open() then works out the target, checks it and awaits the
 * launcher. An address that is refused or does not launch ends in the snack bar message, provided
 * the label is still visible.
 */
#include "app/core/widgets/linkified_text.h"

#include "platform/ui/snack_bar.h"
#include "platform/ui/url_launcher.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcLinks, "talvorix.linktext")

const QRegularExpression& urlPattern() {
  // Web addresses, and the mail and telephone links a teacher writes out in full.
  static const QRegularExpression pattern(
      QStringLiteral("(https?://[^\\s<>()]+|www\\.[^\\s<>()]+|mailto:[^\\s<>()]+|tel:\\+?[0-9][0-9.\\-]*)"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

const QString trailingCharacters = QStringLiteral(".,;:!?\u060C\u061B)]}");

// Escaping comes first, or the line breaks put in for newlines would be escaped too and show as
// text.
QString htmlOf(const QString& text) {
  QString html = text.toHtmlEscaped();
  html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return html;
}
}  // namespace

LinkifiedText::LinkifiedText(tx::UrlLauncher& launcher, QString text, std::optional<TextStyle> style,
                             std::optional<Qt::Alignment> textAlign, bool selectable, QWidget* parent)
    : QLabel(parent), launcher_(&launcher), text_(std::move(text)), style_(std::move(style)), selectable_(selectable) {
  setObjectName(QStringLiteral("linkifiedText"));
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  // With this off a click emits linkActivated, so the address passes through linkTarget() before
  // anything opens.
  setOpenExternalLinks(false);
  setAlignment(textAlign.value_or(Qt::AlignLeading | Qt::AlignTop));
  Qt::TextInteractionFlags flags = Qt::LinksAccessibleByMouse;
  if (selectable_) flags |= Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
  setTextInteractionFlags(flags);
  if (style_) {
    if (style_->font) setFont(*style_->font);
    if (style_->color.isValid()) {
      QPalette p = palette();
      p.setColor(QPalette::WindowText, style_->color);
      setPalette(p);
    }
  }
  connect(this, &QLabel::linkActivated, this, &LinkifiedText::onLinkActivated);
  build();
}

void LinkifiedText::setText(const QString& text) {
  text_ = text;
  build();
}

QColor LinkifiedText::linkColor() const {
  if (style_ && style_->color.isValid() && style_->color.rgba() == 0xFFFFFFFF) return QColor::fromRgba(0xFFBBD4FF);
  return QColor::fromRgba(0xFF245BCB);
}

// Joined in order, the pieces give the text back: `last` is the end of the previous match, and
// what lies between matches becomes a plain piece. "call tel:12 now" gives "call ", the link
// "tel:12" and " now".
QList<LinkifiedText::Piece> LinkifiedText::split(const QString& text) {
  QList<Piece> pieces;
  qsizetype last = 0;
  auto it = urlPattern().globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    if (m.capturedStart() > last) pieces.append({text.mid(last, m.capturedStart() - last), false});
    pieces.append({m.captured(0), true});
    last = m.capturedEnd();
  }
  if (last < text.size()) pieces.append({text.mid(last), false});
  return pieces;
}

std::optional<QUrl> LinkifiedText::linkTarget(QString address) {
  while (!address.isEmpty() && trailingCharacters.contains(address.back())) address.chop(1);
  // Without a scheme QUrl would read the address as a relative path, and isExternalLink() would
  // refuse it.
  if (address.toLower().startsWith(QLatin1String("www."))) address.prepend(QStringLiteral("https://"));
  const QUrl url(address, QUrl::TolerantMode);
  if (!isExternalLink(url)) return std::nullopt;
  return url;
}

bool LinkifiedText::isExternalLink(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) return !url.host().isEmpty();
  // A mail or a call goes to the program the desktop has for it; the address is all it carries.
  static const QRegularExpression mailbox(QStringLiteral("^[^@\\s/]+@[^@\\s/]+$"));
  static const QRegularExpression number(QStringLiteral("^\\+?[0-9][0-9.\\-]*$"));
  // QUrl keeps what follows "mailto:" in the path, so an address with a host is no mailbox. A
  // query, such as a subject, is let through here but not for "tel:".
  if (scheme == QLatin1String("mailto")) return url.host().isEmpty() && mailbox.match(url.path()).hasMatch();
  if (scheme == QLatin1String("tel"))
    return url.host().isEmpty() && !url.hasQuery() && number.match(url.path()).hasMatch();
  return false;
}

void LinkifiedText::build() {
  // The links of the previous build are forgotten with it.
  linkTexts_.clear();
  pieces_ = split(text_);
  const QString color = linkColor().name(QColor::HexRgb);
  QString html;
  for (const Piece& piece : pieces_) {
    if (!piece.isLink) {
      html += htmlOf(piece.text);
      continue;
    }
    // The href is an index, so the address itself never stands in the attribute. Colour and text
    // go in through one arg() call, which keeps a "%2" inside a link's text from being taken for a
    // place marker.
    html += QStringLiteral("<a href=\"%1\" style=\"color:%2; font-weight:600; text-decoration:underline;\">%3</a>")
                .arg(linkTexts_.size())
                .arg(color, htmlOf(piece.text));
    linkTexts_.append(piece.text);
  }
  QLabel::setText(html.isEmpty()
                      ? QString()
                      : QStringLiteral("<span style=\"white-space:pre-wrap;\">") + html + QStringLiteral("</span>"));
}

void LinkifiedText::onLinkActivated(const QString& href) {
  bool ok = false;
  const int index = href.toInt(&ok);
  if (!ok || index < 0 || index >= linkTexts_.size()) return;
  tx::detach(open(linkTexts_[index]), "opening a link");
}

QCoro::Task<> LinkifiedText::open(QString address) {
  // The label may be deleted while the launch is awaited; after that wait it is reached through
  // `self` alone.
  QPointer<LinkifiedText> self(this);
  const auto target = linkTarget(address);
  if (!target) {
    showOpenError();
    co_return;
  }
  bool launched = false;
  try {
    launched = co_await launcher_->launch(*target);
  } catch (const std::exception& e) {
    qCDebug(lcLinks) << "link could not be opened:" << tx::describe(e).typeName;
  }
  if (!launched && self) self->showOpenError();
}

void LinkifiedText::showOpenError() {
  if (!isVisible() || !window()) return;
  tx::SnackBar::show(this, openErrorText, std::chrono::milliseconds(4000));
}
