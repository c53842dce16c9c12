#include "student_presence_repository.h"

#include "platform/failures/failures.h"

namespace {
const QString kPresenceShape = QStringLiteral("لم تُرجع قاعدة البيانات حالة اتصال الطلاب بالشكل المتوقع.");
}

StudentPresenceRepository::StudentPresenceRepository(tx::BackendClient& client) : client(client) {}

QCoro::Task<tx::JsonList> StudentPresenceRepository::getStudentPresence() {
  const tx::Json result = co_await client.rpc(QStringLiteral("teacher_get_student_presence"));
  // A list with anything but rows in it is refused whole: a half-read list would show some
  // students as missing rather than as offline.
  if (!result.is_array()) throw tx::FormatException(kPresenceShape);
  tx::JsonList rows;
  for (const tx::Json& item : result) {
    if (!item.is_object()) throw tx::FormatException(kPresenceShape);
    rows << item;
  }
  co_return rows;
}
