/*
 * Builds the shared pieces of the auth forms: an e-mail field, a password field with a show/hide
 * button, and a heading. The widgets are created for the given page; the field functions leave it
 * to the caller to place the returned field in a layout, whereas addAuthHeading fills the given
 * layout itself.
 */
#include "app/features/auth/presentation/auth_form_parts.h"
#include "platform/ui/plain_text.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icons.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

LabeledField authEmailField(QWidget* page) {
  LabeledField field = makeLabeledField(page, QStringLiteral("البريد الإلكتروني"), QStringLiteral("emailField"));
  QLineEdit* edit = field.edit;
  // The direction also decides where the leading icon goes: left to right puts it on the left
  // edge.
  edit->setLayoutDirection(Qt::LeftToRight);
  // AlignAbsolute pins the text to the physical left; Qt mirrors a plain AlignLeft in a
  // right-to-left layout.
  edit->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  edit->addAction(appIcon(AppIcon::Mail, AppTheme::light().scheme.onSurfaceVariant), QLineEdit::LeadingPosition);
  return field;
}

LabeledField authPasswordField(QWidget* page, const QString& label, const QString& name,
                               const QString& visibilityName) {
  const QColor iconColor = AppTheme::light().scheme.onSurfaceVariant;
  LabeledField field = makeLabeledField(page, label, name);
  QLineEdit* edit = field.edit;
  edit->setLayoutDirection(Qt::LeftToRight);
  edit->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  edit->setEchoMode(QLineEdit::Password);
  edit->addAction(appIcon(AppIcon::Lock, iconColor), QLineEdit::LeadingPosition);
  QAction* eye = edit->addAction(appIcon(AppIcon::Eye, iconColor), QLineEdit::TrailingPosition);
  eye->setObjectName(visibilityName);
  QObject::connect(eye, &QAction::triggered, edit, [edit, eye, iconColor] {
    // The echo mode itself is the state, so no flag can drift from it. A hidden field gives hide =
    // false, which shows the text and the crossed eye icon; the next click reverses both.
    const bool hide = edit->echoMode() != QLineEdit::Password;
    edit->setEchoMode(hide ? QLineEdit::Password : QLineEdit::Normal);
    eye->setIcon(appIcon(hide ? AppIcon::Eye : AppIcon::EyeOff, iconColor));
  });
  return field;
}

void addAuthHeading(QWidget* page, QVBoxLayout* content, const AuthHeading& heading) {
  content->addWidget(appIconLabel(heading.icon, heading.iconSize, AppTheme::light().scheme.primary, page), 0,
                     Qt::AlignHCenter);
  auto* title = tx::plainLabel(heading.title, page);
  title->setObjectName(heading.titleName);
  title->setAlignment(Qt::AlignCenter);
  QFont font = title->font();
  font.setPixelSize(24);
  font.setWeight(QFont::Bold);
  title->setFont(font);
  content->addWidget(title);
  auto* explanation = tx::plainLabel(heading.explanation, page);
  // An empty name means the caller does not need to find this label, so it stays unnamed.
  if (!heading.explanationName.isEmpty()) explanation->setObjectName(heading.explanationName);
  explanation->setAlignment(Qt::AlignCenter);
  explanation->setWordWrap(true);
  content->addWidget(explanation);
}
