#include "app/features/course_chat/presentation/course_chat_composer.h"

#include "app/core/errors/settled.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/composer_row.h"
#include "app/core/widgets/composer_send_button.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/write_action.h"
#include "app/features/course_chat/presentation/course_chat_look.h"
#include "app/features/course_chat/presentation/course_chat_session.h"
#include "platform/async/async.h"
#include "platform/ui/file_picker.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <cmath>

namespace {
// A text message: the feed brings the stored row.
QCoro::Task<std::optional<Held<MessageRow>>> sendChatText(std::shared_ptr<CourseChatRepository> repository,
                                                          QString courseId, QString text) {
  co_await repository->sendText(courseId, text);
  co_return std::nullopt;
}
}  // namespace

CourseChatComposer::CourseChatComposer(QWidget* page, QWidget* rowParent, AppServices& services,
                                       CourseChatSession& session)
    : QObject(page), page_(page), services_(services), session_(session) {
  const ComposerRow parts = composerRow(rowParent, {.maxLines = 5, .send = [this] { sendMessage(); }});
  composer_ = parts.widget;
  attach_ = new IconButton({}, AppIcon::Attach, QStringLiteral("attachButton"), composer_, false);
  attach_->setToolTip(QStringLiteral("إرفاق صورة أو ملف"));
  attach_->setFixedSize(48, 48);
  connect(attach_, &QPushButton::clicked, this, [this] { pickAndUploadAttachment(); });
  parts.row->insertWidget(0, attach_, 0, Qt::AlignBottom);
  input_ = parts.input;
  connect(input_, &QPlainTextEdit::textChanged, this, [this] { keepWithinLimit(); });
  send_ = composerSendButton(composer_, QStringLiteral("إرسال الرسالة"));
  keepTypingAfterSend(input_, send_);
  connect(send_, &QPushButton::clicked, this, [this] { sendMessage(); });
  parts.row->addWidget(send_, 0, Qt::AlignBottom);
}

// Typing and pasting stop at the limit, without a counter.
void CourseChatComposer::keepWithinLimit() {
  const QString text = input_->toPlainText();
  if (text.size() <= maxMessageLength) return;
  QTextCursor cursor = input_->textCursor();
  const int at = std::min(cursor.position(), maxMessageLength);
  input_->setPlainText(text.left(maxMessageLength));
  cursor = input_->textCursor();
  cursor.setPosition(at);
  input_->setTextCursor(cursor);
}

void CourseChatComposer::render(bool shown) {
  const CourseChatRights& rights = session_.rights();
  composer_->setVisible(shown);
  attach_->setVisible(rights.attachmentsEnabled && rights.canUpload);
  attach_->setBusy(uploading_, {});
  attach_->setEnabled(rights.canSend && !uploading_);
  // Held still while a message goes, not disabled: a disabled field would hand the keyboard to
  // the next control, and the sender would have to come back to write the next message.
  input_->setEnabled(rights.canSend);
  input_->setReadOnly(sending_);
  input_->setPlaceholderText(rights.canSend ? QStringLiteral("اكتب شيئًا جميلًا...")
                                            : QStringLiteral("الإرسال غير متاح لك حاليًا"));
  send_->setBusy(sending_ || uploading_, {});
  send_->setEnabled(rights.canSend && !sending_ && !uploading_);
}

// ---- a text ----------------------------------------------------------------------------------

void CourseChatComposer::sendMessage() {
  const QString text = input_->toPlainText().trimmed();
  if (text.isEmpty() || sending_ || !session_.rights().canSend) return;
  if (text.size() > maxMessageLength)
    return CourseChatLook::tell(page_, QStringLiteral("الرسالة طويلة جدًا؛ الحد الأقصى 10000 حرف."));
  tx::detach(send(text), "chat send");
}

QCoro::Task<> CourseChatComposer::send(QString text) {
  auto repo = session_.repository();
  const QString course = session_.courseId();
  ConversationFeed* conversation = session_.conversation();
  WriteSpec spec;
  spec.failureLead = {QStringLiteral("تعذر إرسال الرسالة. تحقق من صلاحياتك وحالة الدردشة.\n"), CourseChatLook::navy};
  spec.reload = [this] { input_->clear(); };
  spec.running = [this](bool on) {
    sending_ = on;
    emit busyChanged();
  };
  // Named before the wait: a temporary built inside a co_await expression is not safe with GCC 12.
  std::function<QCoro::Task<std::optional<Held<MessageRow>>>()> write = [repo, course, text] {
    return sendChatText(repo, course, text);
  };
  std::function<QCoro::Task<>()> change = [conversation, write] {
    return discardResult(conversation->sendStored(write));
  };
  co_await runWrite(page_, std::move(change), std::move(spec));
}

// ---- a file ----------------------------------------------------------------------------------

void CourseChatComposer::pickAndUploadAttachment() {
  const CourseChatRights& rights = session_.rights();
  if (uploading_ || !rights.canSend || !rights.attachmentsEnabled || !rights.canUpload) return;
  tx::detach(upload(), "chat attachment");
}

QCoro::Task<> CourseChatComposer::upload() {
  QPointer<CourseChatComposer> self(this);
  const qint64 limit = session_.rights().maxAttachmentSizeBytes;
  tx::FilePickOptions options;
  options.allowMultiple = false;
  // A file over the limit is refused by its size alone: it need not be read into memory.
  options.readLimit = limit;
  const Settled<std::optional<QList<tx::PickedFile>>> picked =
      co_await settle(services_.filePicker().pickFiles(options));
  if (!self || !page_) co_return;
  if (!picked.ok()) co_return CourseChatLook::tell(page_, QStringLiteral("تعذر رفع المرفق: ") + picked.failure);
  if (!*picked.value || (*picked.value)->isEmpty()) co_return;
  const tx::PickedFile file = (*picked.value)->first();
  if (file.sizeInBytes() > limit)
    co_return CourseChatLook::tell(page_, QStringLiteral("حجم الملف يتجاوز الحد المسموح (") +
                                              QString::number(qint64(std::ceil(double(limit) / 1048576.0))) +
                                              QStringLiteral(" ميغابايت)."));
  if (file.bytes.isEmpty())
    co_return CourseChatLook::tell(page_, QStringLiteral("تعذر قراءة الملف. جرّب اختيار الملف مرة أخرى."));
  const QString displayName = file.name.trimmed().isEmpty() ? QStringLiteral("attachment") : file.name.trimmed();
  QString text = input_->toPlainText().trimmed();
  if (text.isEmpty()) text = QStringLiteral("📎 مرفق: ") + displayName;
  WriteSpec spec;
  spec.failureLead = {QStringLiteral("تعذر رفع المرفق: "), CourseChatLook::navy};
  spec.running = [this](bool on) {
    uploading_ = on;
    emit busyChanged();
  };
  std::function<QCoro::Task<>()> change = [this, text, displayName, bytes = file.bytes] {
    return sendWithAttachment(text, displayName, bytes);
  };
  co_await runWrite(page_, std::move(change), std::move(spec));
}

// The message, then its file: a file that could not be attached either takes its message back with
// it (nothing was sent, the typed text stays) or leaves the message without it, and says which.
QCoro::Task<> CourseChatComposer::sendWithAttachment(QString text, QString displayName, QByteArray bytes) {
  QPointer<CourseChatComposer> self(this);
  auto repo = session_.repository();
  const QString course = session_.courseId();
  QPointer<ConversationFeed> conversation(session_.conversation());
  const Held<MessageRow> message = co_await repo->createMessage(course, text);
  const QString messageId = message.id();
  const CourseChatRepository::AttachOutcome outcome = co_await repo->attachFile(course, messageId, displayName, bytes);
  if (!self || !conversation) co_return;
  const QString attachFailure = outcome.failure ? AppErrorMessage::safeMessage(outcome.failure) : QString();
  if (outcome.failure && outcome.carrierRemoved) {
    // Nothing was sent: the typed text stays for another try, and the message the live feed may
    // already have brought leaves the list for good.
    conversation->forget(messageId);
    CourseChatLook::tell(page_, QStringLiteral("تعذر إرسال الرسالة كاملةً مع مرفقها، فلم تُرسل: ") + attachFailure);
  } else {
    if (outcome.failure)
      CourseChatLook::tell(page_, QStringLiteral("أُنشئت الرسالة لكن تعذر إرفاق الملف: ") + attachFailure);
    input_->clear();
  }
  co_await conversation->reload();
}
