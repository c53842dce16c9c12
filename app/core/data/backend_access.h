#pragma once

#include "platform/backend/backend_client.h"
#include "platform/failures/failures.h"
#include "platform/json/json.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <string_view>

// What every repository shares: the signed-out texts and rule, how server-function replies are
// judged, how procedure results are read, and the administrator/assistant procedure choice.
namespace BackendAccess {

using tx::Json;
using tx::JsonList;

// Signed-out texts. The two "sign in first" texts differ in where the tanween sits.
namespace SignedOut {
inline const QString generic = QStringLiteral("يجب تسجيل الدخول أولاً.");              // notifications, teacher reports
inline const QString genericTanweenOnLam = QStringLiteral("يجب تسجيل الدخول أولًا.");  // attendance, questions
inline const QString notifications = QStringLiteral("يجب تسجيل الدخول لعرض الإشعارات.");
inline const QString teacher = QStringLiteral("يجب تسجيل الدخول بحساب المعلم.");
inline const QString student = QStringLiteral("يجب تسجيل الدخول بحساب الطالب.");
inline const QString attachments = QStringLiteral("يجب تسجيل الدخول لاستخدام المرفقات.");
inline const QString notSignedIn = QStringLiteral("المستخدم غير مسجل الدخول.");  // courses, assignments, student exams
}  // namespace SignedOut

inline const QString invalidReplyText = QStringLiteral("استجابة غير صالحة من خادم Supabase.");

// The current user id, read from the client at the start of a call; empty when signed out.
QString currentUserId(tx::BackendClient& client);
// The current user id, or an operation failure with the repository's signed-out text.
QString requireUserId(tx::BackendClient& client, const QString& signedOutText);
// The same, raising an invalid-state failure instead (the student exam repository's form).
QString requireUserIdOrStateError(tx::BackendClient& client, const QString& signedOutText);

// Message rule: the first of message, error, details that is present and not null, when its
// trimmed text is not empty (a blank first value ends the search); else the trimmed text of a
// body that is no object; else the fallback.
QString extractFunctionMessage(const Json& body, const QString& fallback);

// Validated reply rule for a function that answered (any status).
Json validateFunctionResponse(int status, const Json& body, const QString& fallback, bool requireSuccess = true);

// Calls a server function under the validated rule. A function failure becomes an operation failure
// whose message comes from its details by the message rule with unreachableFallback; any other
// failure passes on unchanged.
QCoro::Task<Json> invokeValidated(tx::BackendClient& client, QString function, Json body, QString fallback,
                                  QString unreachableFallback, bool requireSuccess = true);

// Plain reply rule: 2xx, an object body and success exactly true give a copy of the body; otherwise
// an operation failure with the untrimmed first of message, error, details, else the body's text,
// else the fallback. Function failures reach the caller unchanged.
Json plainFunctionResult(int status, const Json& body, const QString& fallback);
QCoro::Task<Json> invokePlain(tx::BackendClient& client, QString function, Json body, QString fallback);

// Procedure result readers.
Json objectResult(const Json& result, const QString& failureText);  // object or operation failure
JsonList listResult(const Json& result);                            // object items of a list
QSet<QString> textSetResult(const Json& result);                    // text forms of a list's items
Json objectOrFirstObject(const Json& result);                       // object, first object of a list, or {}
Json requiredListResult(const Json& result, const QString& failureText);

// Ids in first-seen order with empty ones and repeats dropped (for `in` filters).
QStringList cleanIds(const QStringList& ids);
// The non-empty text forms of one column of the rows, each once, in the order met.
QStringList distinctTexts(const JsonList& rows, std::string_view key);
// Rows by the text form of their id, the first row of each id; rows without one are left out.
QHash<QString, Json> rowsById(const JsonList& rows);
// A JSON text, or null for an empty text.
Json textOrNull(const QString& text);
// Time stamps for storage object names: never the same twice in this process, so two files stored
// within one tick still get names of their own (uploads never overwrite).
qint64 uniqueMicros();
qint64 uniqueMillis();

}  // namespace BackendAccess
