#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/core/widgets/page_parts.h"

#include <QString>

enum class AppIcon;

// The parts the sign-in, forgotten-password and new-password forms share.

// The e-mail field ("emailField"): typed left to right with the e-mail keyboard, the mail icon
// at its start.
LabeledField authEmailField(QWidget* page);

// A password field, typed left to right and hidden, the lock at its start and an eye button
// (`visibilityName`) at its end that flips it between hidden and shown.
LabeledField authPasswordField(QWidget* page, const QString& label, const QString& name, const QString& visibilityName);

// What stands over a form: a large icon, the title and a line that says what to do.
struct AuthHeading {
  AppIcon icon;
  int iconSize;
  QString title;
  QString titleName;
  QString explanation;
  QString explanationName;
};
void addAuthHeading(QWidget* page, QVBoxLayout* content, const AuthHeading& heading);
