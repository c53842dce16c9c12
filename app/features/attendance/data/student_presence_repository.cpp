#include "student_presence_repository.h"

#include "platform/failures/failures.h"

#include <algorithm>

namespace {
const QString kPresenceShape = QStringLiteral("لم تُرجع قاعدة البيانات حالة اتصال الطلاب بالشكل المتوقع.");
}

StudentPresenceRepository::StudentPresenceRepository(tx::BackendClient& client) : client(client) {}

QCoro::Task<HeldRows<StudentPresenceRow>> StudentPresenceRepository::getStudentPresence() {
  const tx::Json result = co_await client.rpc(QStringLiteral("teacher_get_student_presence"));
  // A list with anything but rows in it is refused whole: a half-read list would show some
  // students as missing rather than as offline.
  if (!result.is_array()) throw tx::FormatException(kPresenceShape);
  tx::JsonList rows;
  for (const tx::Json& item : result) {
    if (!item.is_object()) throw tx::FormatException(kPresenceShape);
    rows << item;
  }
  std::stable_sort(rows.begin(), rows.end(), [](const tx::Json& a, const tx::Json& b) {
    const StudentPresenceRow first(a), second(b);
    if (first.isOnline() != second.isOnline()) return first.isOnline();
    // QString's own comparison is by UTF-16 code unit: the plain character-code order.
    return first.fullName() < second.fullName();
  });
  co_return HeldRows<StudentPresenceRow>(std::move(rows));
}
