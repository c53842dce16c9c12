/*
 * Checks and normalises what is typed for a new account before it goes into a request.
 * newAccountBody tests the trimmed name, the trimmed e-mail and the untouched password and throws
 * at the first that fails, so a body comes back only when all three passed.
 */
#include "admin_input.h"

#include "platform/failures/failures.h"

#include <QRegularExpression>

namespace AdminInput {

bool isValidEmail(const QString& email) {
  // The character class spells out the white space of the web forms' pattern syntax; `\z` keeps
  // a trailing line break from passing the way `$` would let it.
  static const QString notSpaceOrAt = QStringLiteral(
      "[^\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}"
      "\\x{FEFF}@]+");
  static const QRegularExpression pattern(QStringLiteral("\\A") + notSpaceOrAt + QStringLiteral("@") + notSpaceOrAt +
                                          QStringLiteral("\\.") + notSpaceOrAt + QStringLiteral("\\z"));
  return pattern.match(email).hasMatch();
}

// True means the password is refused. The length counts blanks, so eight spaces get past the first
// test and only the second catches them.
bool isShortOrBlankPassword(const QString& password) { return password.size() < 8 || password.trimmed().isEmpty(); }

tx::Json newAccountBody(const QString& fullName, const QString& email, const QString& password,
                        const QString& missingNameText, const QString& badEmailText) {
  const QString name = fullName.trimmed();
  const QString mail = email.trimmed().toLower();
  if (name.isEmpty()) throw tx::OperationFailure(missingNameText);
  if (!isValidEmail(mail)) throw tx::OperationFailure(badEmailText);
  if (isShortOrBlankPassword(password))
    throw tx::OperationFailure(QStringLiteral("يجب ألا تقل كلمة المرور عن 8 أحرف."));
  tx::Json body = tx::Json::object();
  body["fullName"] = tx::toJson(name);
  body["email"] = tx::toJson(mail);
  body["password"] = tx::toJson(password);
  return body;
}

tx::Json optionalText(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? tx::Json() : tx::toJson(trimmed);
}

}  // namespace AdminInput
