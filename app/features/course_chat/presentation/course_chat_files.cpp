/*
 * Opens a chat attachment by detaching a coroutine that gets a signed link for its storage path
 * and hands it to FileViewer. Links are cached in links_ by path, and one that is too old is
 * signed anew. The object is a child of the page and can go during a wait, so the coroutines test
 * a QPointer before touching it again.
 */
#include "app/features/course_chat/presentation/course_chat_files.h"

#include "app/core/errors/settled.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/file_viewer.h"
#include "app/features/course_chat/data/course_chat_repository.h"
#include "app/features/course_chat/presentation/course_chat_look.h"
#include "platform/async/async.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCourseChat)

CourseChatFiles::CourseChatFiles(QWidget* page, AppServices& services, std::shared_ptr<CourseChatRepository> repository)
    : QObject(page), page_(page), services_(services), clock_(services.clock()), repository_(std::move(repository)) {}

void CourseChatFiles::open(const ChatAttachmentRow& attachment) {
  tx::detach(openFile(attachment.storagePath(), attachment.fileNameOr(QStringLiteral("attachment"))),
             "chat attachment open");
}

void CourseChatFiles::forget(const HeldRows<ChatAttachmentRow>& attachments) {
  for (const ChatAttachmentRow attachment : attachments) links_.remove(attachment.storagePath());
}

QCoro::Task<std::optional<QString>> CourseChatFiles::signedUrl(QString path) {
  QPointer<CourseChatFiles> self(this);
  if (path.isEmpty()) co_return std::nullopt;
  const QDateTime now = clock_.nowUtc();
  // A link signed at 12:00:00 is still reused at 12:08:59 and asked for again at 12:09:00.
  if (const auto kept = links_.constFind(path); kept != links_.cend() && kept->signedAt.secsTo(now) < linkReuseSeconds)
    co_return kept->url;
  // The local copy keeps the repository alive while the request runs, even if this object is
  // destroyed.
  auto repo = repository_;
  const Settled<QString> url = co_await settle(repo->signedLink(path));
  if (!url.ok()) {
    qCDebug(lcCourseChat).noquote() << "Chat attachment link failed: " + url.failure;
    co_return std::nullopt;
  }
  if (url.value->isEmpty()) co_return std::nullopt;
  // The time was read before the request, so a slow answer shortens the reuse and never stretches
  // it.
  if (self) links_.insert(path, SignedLink{*url.value, now});
  co_return url.value;
}

QCoro::Task<> CourseChatFiles::openFile(QString path, QString name) {
  QPointer<CourseChatFiles> self(this);
  const std::optional<QString> url = co_await signedUrl(path);
  if (!self || !page_) co_return;
  if (!url) co_return CourseChatLook::tell(page_, QStringLiteral("تعذر فتح الملف. تحقق من صلاحية الوصول إلى المرفق."));
  const FileViewer::Outcome outcome = co_await FileViewer::open(page_, services_.documentOutput(), *url, name);
  if (!self || !page_) co_return;
  if (outcome == FileViewer::Outcome::Failed)
    CourseChatLook::tell(page_, QStringLiteral("تعذر فتح الملف على هذا الجهاز."));
}
