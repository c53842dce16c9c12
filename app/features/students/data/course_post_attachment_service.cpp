/*
 * Stores the files of a course post, lists them and makes short-lived links to open them. Each
 * attachment is an object in the bucket plus a row in the attachments table, and the row's
 * storage_path ties the two together. Uploading checks the whole batch, then stores each object
 * before its row, and removes the object if the row cannot be inserted. Opening goes the other
 * way: the row is looked up by path, the link is signed, and its scheme is checked. Backend
 * failures are logged and rethrown as tx::OperationFailure with an Arabic message.
 */
#include "course_post_attachment_service.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/stored_object.h"
#include "app/core/data/table_rows.h"
#include "app/core/errors/app_error_message.h"

#include <QHash>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAttachments, "talvorix.students.attachments")

using tx::Json;
using tx::JsonList;

namespace {
using BackendAccess::uniqueMicros;

const QString kPostFilesBucket = QStringLiteral("course-student-post-files");
const QString kAttachmentsTable = QStringLiteral("course_student_post_attachments");
const QString kColumns = QStringLiteral("id, post_id, file_name, storage_path, mime_type, size_bytes, created_at");
// The file picker's filter and the check in uploadAttachments share this list, so what the dialog
// offers and what the upload accepts stay the same.
const QStringList kAllowedExtensions = {"pdf", "jpg", "jpeg", "png", "webp", "doc", "docx", "pptx", "xlsx"};
// The limit is per call to uploadAttachments; files the post already has are not counted. The
// refusal text there names 5 as well.
constexpr int kMaxFiles = 5;
constexpr qint64 kMaxPostFileBytes = 10485760;
// A link runs out after two minutes, so it should be requested when the file is about to be
// opened, not kept.
constexpr int kLinkSeconds = 120;

}  // namespace

std::optional<QUrl> CoursePostAttachmentService::openableLink(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
  if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) return std::nullopt;
  return url;
}

// Gives the user id that uploadOne records as created_by; the other methods call it only for the
// check.
QString CoursePostAttachmentService::requireSignedIn() {
  return BackendAccess::requireUserId(client, BackendAccess::SignedOut::attachments);
}

tx::FilePickOptions CoursePostAttachmentService::pickOptions() {
  tx::FilePickOptions options;
  options.allowMultiple = true;
  options.allowedExtensions = kAllowedExtensions;
  return options;
}

QCoro::Task<JsonList> CoursePostAttachmentService::uploadAttachments(QString postId, QList<tx::PickedFile> files) {
  requireSignedIn();
  if (files.isEmpty()) co_return JsonList{};
  if (files.size() > kMaxFiles)
    throw tx::OperationFailure(QStringLiteral("يمكن اختيار 5 ملفات كحد أقصى في المرة الواحدة."));

  // Every file is checked before the first upload: a refused file must not leave earlier ones
  // stored and recorded while the call reports a failure.
  QStringList extensions;
  // One bad file refuses the whole batch. The extensions are collected in the order of the files,
  // so index i in the loop below means the same file in both lists.
  for (const tx::PickedFile& file : files) {
    if (file.bytes.isEmpty())
      throw tx::OperationFailure(QStringLiteral("تعذرت قراءة الملف ") + file.name +
                                 QStringLiteral(". حاول اختياره مرة أخرى."));
    if (file.bytes.size() > kMaxPostFileBytes)
      throw tx::OperationFailure(QStringLiteral("حجم الملف ") + file.name +
                                 QStringLiteral(" يتجاوز الحد المسموح وهو 10 ميغابايت."));
    const QString extension = StoredObject::extensionOf(file.name);
    if (!kAllowedExtensions.contains(extension))
      throw tx::OperationFailure(QStringLiteral("نوع الملف ") + file.name + QStringLiteral(" غير مسموح."));
    extensions << extension;
  }

  JsonList rows;
  for (qsizetype i = 0; i < files.size(); ++i) {
    const tx::PickedFile& file = files.at(i);
    // Files go up one at a time, which keeps the returned rows in the order of the given files.
    rows << co_await uploadOne(file.bytes, extensions.at(i), file.name, postId);
  }
  co_return rows;
}

QCoro::Task<Json> CoursePostAttachmentService::uploadOne(QByteArray bytes, QString extension, QString fileName,
                                                         QString postId) {
  const QString me = requireSignedIn();
  // The user's file name stays out of the path and is kept only in the file_name column, so its
  // characters cannot affect the object name.
  const QString objectName =
      postId + QStringLiteral("/file_") + QString::number(uniqueMicros()) + QLatin1Char('.') + extension;
  // An allowed extension without a known content type is still stored, as a generic binary file.
  const QString known = StoredObject::contentTypeOf(extension);
  const QString contentType = known.isEmpty() ? QStringLiteral("application/octet-stream") : known;

  tx::FileOptions options;
  options.cacheControl = QStringLiteral("3600");
  options.upsert = false;
  options.contentType = contentType;
  try {
    co_await client.storage().from(kPostFilesBucket).upload(objectName, bytes, options);
  } catch (const std::exception& e) {
    const QString safe = AppErrorMessage::safeMessage(e);
    qCDebug(lcAttachments).noquote() << QStringLiteral("TALVORIX attachment upload failed: ") + safe;
    throw tx::OperationFailure(
        QStringLiteral("تعذر رفع الملف \"") + fileName +
        QStringLiteral("\" إلى مساحة التخزين. تحقق من صلاحيات Storage وسياسة INSERT. التفاصيل: ") + safe);
  }

  Json row = Json::object();
  row["post_id"] = tx::toStd(postId);
  row["file_name"] = tx::toStd(fileName);
  row["storage_path"] = tx::toStd(objectName);
  row["mime_type"] = tx::toStd(contentType);
  row["size_bytes"] = qint64(bytes.size());
  row["created_by"] = tx::toStd(me);
  std::exception_ptr insertFailure;
  // Success ends the coroutine inside this try, so everything after the catch runs only when the
  // insert failed. The exception is kept so that the final message can describe it.
  try {
    co_return co_await client.from(kAttachmentsTable).insert(row).select(kColumns).single();
  } catch (...) {
    insertFailure = std::current_exception();
  }

  // co_await is not allowed inside a catch block, so the clean-up runs here.
  const QString safe = AppErrorMessage::safeMessage(insertFailure);
  qCDebug(lcAttachments).noquote() << QStringLiteral("TALVORIX attachment database insert failed: ") + safe;
  // Without its row the object could not be listed or opened through this class, so it is removed.
  // If that fails too, it is only logged, and the caller still gets the insert failure, which is
  // the real cause.
  try {
    QStringList orphan;
    orphan << objectName;
    co_await client.storage().from(kPostFilesBucket).remove(orphan);
  } catch (const std::exception& e) {
    qCDebug(lcAttachments).noquote() << QStringLiteral("TALVORIX orphan cleanup failed: ") + tx::describe(e).text;
  }
  throw tx::OperationFailure(QStringLiteral("تم رفع الملف مؤقتًا، لكن تعذر تسجيل بياناته في قاعدة البيانات. تحقق من "
                                            "سياسة INSERT في جدول المرفقات. التفاصيل: ") +
                             safe);
}

QCoro::Task<JsonList> CoursePostAttachmentService::getAttachments(QString postId) {
  // The sign-in check stands outside the try, so its own message reaches the caller instead of
  // being wrapped as a failed read.
  requireSignedIn();
  try {
    // The co_await has to stay inside the try: returning the task unawaited would let a failed
    // read get past the catch.
    co_return co_await TableRows::where(client, kAttachmentsTable, kColumns, QStringLiteral("post_id"), postId,
                                        TableRows::ascending(QStringLiteral("created_at")));
  } catch (const std::exception& e) {
    const QString safe = AppErrorMessage::safeMessage(e);
    qCDebug(lcAttachments).noquote() << QStringLiteral("TALVORIX getAttachments failed for post ") + postId +
                                            QStringLiteral(": ") + safe;
    throw tx::OperationFailure(
        QStringLiteral("تعذر جلب المرفقات للمشاركة ") + postId +
        QStringLiteral(". تحقق من سياسة SELECT في جدول course_student_post_attachments. التفاصيل: ") + safe);
  }
}

QCoro::Task<QString> CoursePostAttachmentService::createAttachmentUrl(QString storagePath) {
  requireSignedIn();
  try {
    // The row is read before signing, so a path with no attachment record the user can read gets
    // no link, even if an object with that name exists.
    const std::optional<Json> record = co_await TableRows::oneWhere(
        client, kAttachmentsTable, QStringLiteral("id, storage_path"), QStringLiteral("storage_path"), storagePath);
    if (!record) throw tx::StateError(QStringLiteral("No readable attachment record for this path"));
    const QString link = co_await client.storage().from(kPostFilesBucket).createSignedUrl(storagePath, kLinkSeconds);
    if (link.isEmpty()) throw tx::StateError(QStringLiteral("The signed link is empty"));
    co_return link;
  } catch (const std::exception& e) {
    const QString safe = AppErrorMessage::safeMessage(e);
    qCDebug(lcAttachments).noquote() << QStringLiteral("TALVORIX createAttachmentUrl failed for ") + storagePath +
                                            QStringLiteral(": ") + safe;
    throw tx::OperationFailure(
        QStringLiteral("تعذر إنشاء رابط فتح الملف. تحقق من صلاحية قراءة سجل المرفق وسياسة Storage. التفاصيل: ") + safe);
  }
}

// The step to use for opening a file: it adds the scheme check to createAttachmentUrl, so the
// caller gets a parsed http or https address or an exception.
QCoro::Task<QUrl> CoursePostAttachmentService::attachmentLink(QString storagePath) {
  const QString link = co_await createAttachmentUrl(storagePath);
  const std::optional<QUrl> url = openableLink(link);
  if (!url) throw tx::OperationFailure(QStringLiteral("تعذر إنشاء رابط صالح لفتح الملف."));
  co_return *url;
}
