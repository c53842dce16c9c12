#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_columns.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "app/features/admin/data/admin_row_texts.h"
#include "app/features/admin/data/stored_file_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// A teacher's storage figures as the usage read gives them, in bytes.
struct TeacherStorageFigures {
  qint64 usedBytes = 0;
  qint64 quotaBytes = 0;
  bool operator==(const TeacherStorageFigures&) const = default;
};

// A teacher account with its storage use, as the storage page lists it.
class TeacherStorageRow
    : public ComputedBeside<RowWith<IdColumn, FullNameColumn, EmailColumn, PhoneColumn, StatusColumn, HeldTexts>,
                            TeacherStorageFigures> {
 public:
  using ComputedBeside::ComputedBeside;
  // The full name, or `fallback` when absent or null.
  QString fullNameOr(const QString& fallback) const { return textOr("full_name", fallback); }
  // The values when the row holds them.
  std::optional<QString> emailIfHeld() const { return textIfHeld("email"); }
  std::optional<QString> phoneIfHeld() const { return textIfHeld("phone"); }
  std::optional<QString> statusIfHeld() const { return textIfHeld("status"); }
  // The bytes stored and allowed, as the usage list gives them (0 when unreadable).
  qint64 usedBytes() const { return computed().usedBytes; }
  qint64 quotaBytes() const { return computed().quotaBytes; }
};

// What the administration's storage pages read and change: every teacher's storage use against
// the teacher's quota, a teacher's quota, the stored objects of the buckets and the deletion of
// one of them. Procedures with an assistant variant ask afresh, before each call, whether the
// user is an active assistant. Failures reach the caller unchanged, besides the texts told below.
class AdminStorageRepository {
 public:
  // What a teacher may store when nothing else is known.
  static constexpr qint64 defaultQuotaBytes = 52428800;
  // How many objects one listing asks for; there is no further page.
  static constexpr int objectListLimit = 200;
  static inline const QString invalidListingText = QStringLiteral("استجابة جرد الملفات غير صالحة.");
  static inline const QString invalidTeacherSearchText = QStringLiteral("استجابة البحث عن المعلمين غير صالحة.");
  static inline const QString deleteFallbackText = QStringLiteral("تعذر حذف الملف.");

  // What a listing is narrowed by, as typed: blanks are trimmed and an empty text or the bucket
  // "all" sends no filter.
  struct ObjectFilter {
    QString bucket = QStringLiteral("all");
    QString query{};
    QString ownerId{};
  };

  explicit AdminStorageRepository(tx::BackendClient& client) : client_(&client) {}

  // Every teacher account (id, full_name, email, phone, status, ...) with `quota_bytes` and
  // `used_bytes` from the usage list (the default quota and 0 when the teacher has none), sorted
  // by name. The two lists are read side by side; either failing, or answering no list, fails it.
  QCoro::Task<HeldRows<TeacherStorageRow>> teacherStorage();
  QCoro::Task<> setTeacherQuota(QString teacherId, qint64 quotaBytes);

  // The first objectListLimit objects that match (bucket_id, object_name, owner_id, owner_type,
  // course_id, created_at, file_size_bytes); a reply that is no list fails with
  // invalidListingText.
  QCoro::Task<HeldRows<StoredFileRow>> listObjects(ObjectFilter filter);
  // Teacher accounts whose name or e-mail holds the text; only rows with an id.
  QCoro::Task<HeldRows<AdminProfileRow>> findTeachers(QString text);
  // Deletes through the server function, which refuses an object a row still refers to; its
  // refusal fails with the reply's message (see deleteReplyMessage).
  QCoro::Task<> deleteObject(QString bucketId, QString objectName);

  // A figure as the storage procedures give it: a number cut to its integer part, any other value
  // read from its text as a whole number; none when that fails.
  static std::optional<qint64> figureOf(const tx::Json& value);
  // Why a deletion reply that is not a success failed: an object's `message`, else its `details`;
  // another reply's own text; deleteFallbackText when that gives nothing.
  static QString deleteReplyMessage(const tx::Json& body);

 private:
  tx::BackendClient* client_;
};
