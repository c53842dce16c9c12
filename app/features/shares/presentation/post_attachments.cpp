/*
 * Carries out a page's two attachment actions: uploading picked files to a post, and showing or
 * saving a stored one. Both coroutines hold the repository by shared pointer through their waits,
 * but the services only by reference, so those must outlive them.
 */
#include "app/features/shares/presentation/post_attachments.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/file_viewer.h"
#include "app/features/shares/data/course_shares_repository.h"
#include "platform/docs/document_output.h"
#include "platform/failures/failures.h"
#include "platform/ui/file_picker.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

namespace {
Q_LOGGING_CATEGORY(lcPostAttachmentOpen, "talvorix.shares.attachments")
}

namespace postattachments {

QCoro::Task<qsizetype> pickAndUpload(AppServices& services, std::shared_ptr<CourseSharesRepository> repository,
                                        QString postId) {
  const std::optional<QList<tx::PickedFile>> picked =
      co_await services.filePicker().pickFiles(CoursePostAttachmentService::pickOptions());
  // A cancelled picker and an empty choice both give 0, with no upload started.
  if (!picked || picked->isEmpty()) co_return 0;
  const auto recorded = co_await repository->attachments().uploadAttachments(postId, *picked);
  // Counts what the upload returned, not what was picked.
  co_return recorded.size();
}

QCoro::Task<> open(QWidget* page, AppServices& services, std::shared_ptr<CourseSharesRepository> repository,
                   QString storagePath) {
  // The page may be destroyed during the wait for the link; the pointer then turns null and the
  // opening ends quietly.
  QPointer<QWidget> self(page);
  const QUrl url = co_await repository->attachments().attachmentLink(storagePath);
  if (!self) co_return;
  // "posts/7/notes.pdf" gives "notes.pdf"; a path ending in a slash gives an empty name and takes
  // the fallback.
  QString name = QFileInfo(storagePath).fileName();
  if (name.isEmpty()) name = QStringLiteral("attachment");
  // Named before the wait: a temporary built inside a co_await expression is not safe with GCC 12.
  const QString link = url.toString(QUrl::FullyEncoded);
  tx::docs::DocumentOutput& output = services.documentOutput();
  const FileViewer::Outcome outcome = co_await FileViewer::open(self, output, link, name);
  if (outcome == FileViewer::Outcome::Failed) {
    qCDebug(lcPostAttachmentOpen).noquote() << QStringLiteral("TALVORIX attachment neither shown nor saved");
    throw tx::OperationFailure(QStringLiteral("تعذر فتح الملف أو حفظه على هذا الجهاز."));
  }
}

}  // namespace postattachments
