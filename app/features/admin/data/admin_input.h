#pragma once

#include "platform/json/json.h"

#include <QString>

// Input rules the administration repositories share for the accounts they create.
namespace AdminInput {

// The account e-mail form the server functions accept: something, "@", something, ".", something,
// none of it white space or a further "@". White space is what the web forms count as such, so
// non-breaking and other Unicode spaces are refused too.
bool isValidEmail(const QString& email);

// Fewer than 8 characters (UTF-16 units, as typed), or nothing but white space.
bool isShortOrBlankPassword(const QString& password);

// An optional text field: trimmed, and null when nothing is left.
tx::Json optionalText(const QString& text);

// The start of a new teacher's or assistant's account request: the name trimmed, the e-mail
// trimmed and in small case, the password as typed, checked in that order. A blank name fails
// with missingNameText, a malformed e-mail with badEmailText, a short or blank password with the
// shared password text. Gives the body with fullName, email and password.
tx::Json newAccountBody(const QString& fullName, const QString& email, const QString& password,
                        const QString& missingNameText, const QString& badEmailText);

}  // namespace AdminInput
