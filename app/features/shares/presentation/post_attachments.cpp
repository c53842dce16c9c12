#include "app/features/shares/presentation/post_attachments.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/features/shares/data/course_shares_repository.h"
#include "platform/failures/failures.h"
#include "platform/ui/file_picker.h"
#include "platform/ui/url_launcher.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPostAttachmentOpen, "talvorix.shares.attachments")
}

namespace postattachments {

QCoro::Task<tx::JsonList> pickAndUpload(AppServices& services, std::shared_ptr<CourseSharesRepository> repository,
                                        QString postId) {
  const std::optional<QList<tx::PickedFile>> picked =
      co_await services.filePicker().pickFiles(CoursePostAttachmentService::pickOptions());
  if (!picked || picked->isEmpty()) co_return tx::JsonList{};
  co_return co_await repository->attachments().uploadAttachments(postId, *picked);
}

QCoro::Task<> open(AppServices& services, std::shared_ptr<CourseSharesRepository> repository, QString storagePath) {
  const QUrl url = co_await repository->attachments().attachmentLink(storagePath);
  try {
    if (!co_await services.urlLauncher().launch(url))
      throw tx::OperationFailure(QStringLiteral("تعذر فتح الرابط. تحقق من إعدادات المتصفح أو التطبيق المرتبط بالملف."));
  } catch (const std::exception& e) {
    qCDebug(lcPostAttachmentOpen).noquote()
        << QStringLiteral("TALVORIX launch attachment failed: ") + AppErrorMessage::safeMessage(e);
    throw;
  }
}

}  // namespace postattachments
