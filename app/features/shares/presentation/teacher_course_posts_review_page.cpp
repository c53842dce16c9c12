/*
 * Shows a teacher the posts waiting for a decision and sends approval or rejection for each.
 * load() fetches the queue, render() picks the loading, error, empty or list state, and postLook()
 * describes a card from its row, the queue's course titles and the files being opened. A click
 * comes back as a row position and a button name, which the constructor's handler turns into
 * reviewPost(), openAttachment() or a new load. Work in progress is kept by key, posts in the card
 * model's busy keys and files in the page's own, so one busy item leaves the others usable.
 */
#include "app/features/shares/presentation/teacher_course_posts_review_page.h"

#include "app/core/format/byte_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/busy_keys.h"
#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/write_action.h"
#include "app/features/shares/data/share_rows.h"
#include "app/features/shares/presentation/post_attachments.h"
#include "platform/ui/snack_bar.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using P = PageKit;

// A post's files keep their order: the button of the file at `index` is known by it.
const QString kOpenAttachmentPrefix = QStringLiteral("openAttachmentButton_");

}  // namespace

// The load and the busy keys are made after the card list and before load(): render() needs the
// first and postLook() the second as soon as rows arrive.
TeacherCoursePostsReviewPage::TeacherCoursePostsReviewPage(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services), repository_(services.get<CourseSharesRepository>()) {
  const PageFrame frame = framePage(this, {.name = QStringLiteral("TeacherCoursePostsReviewPage"),
                                           .title = QStringLiteral("مراجعة مشاركات الطلاب"),
                                           .reload =
                                               [this] {
                                                 // A refresh during a load is dropped. Retries and
                                                 // finished writes call load() directly and are not
                                                 // held back by this check.
                                                 if (!load_->isBusy()) load();
                                               },
                                           .refreshTip = QStringLiteral("تحديث المشاركات")});
  // Kept so that render() can switch the frame's button off during a load.
  refresh_ = frame.refresh;
  QVBoxLayout* host = frame.host;

  body_ = new PageBody(host);
  QVBoxLayout* column = nullptr;
  QScrollArea* scroll = P::scrollList(body_->contentParent(), QStringLiteral("pendingPostsList"), column);
  body_->setContent(scroll);
  // Painted cards, made only for the posts in sight: the queue spans every course of the teacher.
  cards_ = new InfoCardList(scroll->widget(), QStringLiteral("pendingPostCards"),
                            heldcards::model<CoursePostRow>([this](const CoursePostRow& post) { return postLook(post); }));
  cards_->growWithRows();
  // The names exclude one another, so at most one of these tests acts on a click. The row is
  // handed on as held data and not as a position, because a reload may move the rows while a write
  // is running.
  connect(cards_, &InfoCardList::buttonActivated, this, [this](int at, const QString& name) {
    const Held<CoursePostRow> post = heldcards::rowAt<CoursePostRow>(cards_->cards(), at);
    if (name == QLatin1String("approveButton")) tx::detach(reviewPost(post, true), "approve post");
    if (name == QLatin1String("rejectButton")) tx::detach(reviewPost(post, false), "reject post");
    if (name == QLatin1String("attachmentsReload")) load();
    if (name.startsWith(kOpenAttachmentPrefix)) {
      // What follows the prefix is the file's position: openAttachmentButton_2 gives 2, the third
      // file. It is checked against the row's count before use, as the name alone does not prove
      // that the file is there.
      const qsizetype index = name.mid(kOpenAttachmentPrefix.size()).toLongLong();
      if (index >= 0 && index < post.attachmentCount()) {
        const PostAttachmentRow file = post.attachmentAt(index);
        tx::detach(openAttachment(file.key(), file.storagePath()), "open post attachment");
      }
    }
  });
  column->addWidget(cards_);
  column->addStretch();
  load_ = new KeptLoad<PendingPosts>(this, [this] { render(); });
  opening_ = new BusyKeys(this);
  // A change in the opening files refreshes the looks of the cards, which makes postLook() read
  // the busy state again without a new load or render().
  connect(opening_, &BusyKeys::changed, cards_->cards(), &SharedRowsModel::refreshLooks);
  load();
}

const PendingPosts& TeacherCoursePostsReviewPage::queue() const { return load_->value(); }
bool TeacherCoursePostsReviewPage::isLoading() const { return load_->isBusy(); }
int TeacherCoursePostsReviewPage::loadsFinished() const { return load_->finishedCount(); }

// Local time with minutes: 22:30 UTC on 4 March 2026 shows as 05/03/2026 - 01:30 at UTC+3. A
// missing date gets words, so the footer beside the clock is not empty.
QString TeacherCoursePostsReviewPage::formatDate(const std::optional<QDateTime>& instant) {
  if (!instant) return QStringLiteral("التاريخ غير متوفر");
  return instant->toLocalTime().toString(QStringLiteral("dd/MM/yyyy - HH:mm"));
}

QString TeacherCoursePostsReviewPage::formatSize(const std::optional<qint64>& size) {
  // A missing or negative size is told as unknown, while 0 is a real size and is formatted like
  // the others.
  if (!size || *size < 0) return QStringLiteral("الحجم غير متوفر");
  static const ByteText::Units units{
      QStringLiteral("بايت"), QStringLiteral("كيلوبايت"), 1, QStringLiteral("ميغابايت"), 1, {}, 0};
  return ByteText::sizeText(*size, units);
}

// Goes by the text after the last dot in lower case, so report.final.PDF counts as pdf. A name
// without a dot, one ending in a dot, or an ending not listed gets the general attachment icon.
AppIcon TeacherCoursePostsReviewPage::fileIcon(const QString& fileName) {
  const int dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
  if (ext == QLatin1String("pdf")) return AppIcon::Document;
  if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("png") ||
      ext == QLatin1String("webp"))
    return AppIcon::Image;
  if (ext == QLatin1String("doc") || ext == QLatin1String("docx")) return AppIcon::Notes;
  if (ext == QLatin1String("pptx")) return AppIcon::PlayCircle;
  if (ext == QLatin1String("xlsx")) return AppIcon::Checklist;
  return AppIcon::Attach;
}

void TeacherCoursePostsReviewPage::load() { load_->fetch(repository_->loadPendingPosts()); }

// Sets the page from the kept load. The refresh button comes first because the loading and error
// states return early, and it must be right in those too.
void TeacherCoursePostsReviewPage::render() {
  refresh_->setEnabled(!load_->isBusy());
  if (showLoadOrError(
          body_, *load_, load_->error(), QStringLiteral("تعذر تحميل المشاركات"), [this] { load(); }, AppIcon::Error))
    return;
  if (queue().posts.isEmpty()) {
    // The cards are emptied as well as covered, so posts already decided do not stay in the list
    // behind the message.
    cards_->cards()->setRows(queue().posts);
    body_->showEmpty(AppIcon::CheckCircle, QStringLiteral("لا توجد مشاركات بانتظار المراجعة"),
                     QStringLiteral("ستظهر المشاركات الجديدة هنا."));
    return;
  }
  heldcards::setRows(cards_->cards(), queue().posts);
  body_->showContent();
}

// Describes one waiting post. The button names set here are matched in the constructor's handler
// and must change together with it.
InfoCardLook TeacherCoursePostsReviewPage::postLook(const CoursePostRow& post) const {
  InfoCardLook look;
  look.tile = true;
  look.tileIcon = AppIcon::Chat;
  look.accent = P::blue;
  look.title = post.titleOr(QStringLiteral("مشاركة بدون عنوان"));
  // The rows carry only the course id; the title comes from the map loaded with the queue, with a
  // general text when the id is not in it.
  look.subtitle = queue().courseTitles.value(post.courseId(), QStringLiteral("مقرر غير معروف"));
  look.chip = post.category();
  look.chipColor = P::blue;
  const QString author = post.authorDisplayName();
  if (!author.isEmpty()) look.lines << std::pair{QStringLiteral("الكاتب"), author};
  const int count = int(post.attachmentCount());
  look.lines << std::pair{QStringLiteral("المرفقات"),
                          count > 0 ? QString::number(count) + QStringLiteral(" ملف") : QString()};
  look.wrapLines = true;
  look.body = post.body();
  // Three cases are kept apart: files to list, a list that could not be loaded, and a post without
  // files. The error must be asked for before saying that there are none, or a failed load would
  // read as an empty post.
  if (count > 0) {
    for (int i = 0; i < count; ++i) {
      const PostAttachmentRow file = post.attachmentAt(i);
      const QString name = file.fileName();
      CardItemLook item{.icon = fileIcon(name),
                        .color = P::blue,
                        .text = name.isEmpty() ? QStringLiteral("ملف مرفق") : name,
                        .detail = formatSize(file.sizeBytes())};
      // Busy is asked by the file's key, the same one openAttachment() marks, so only the file
      // being opened shows it.
      const bool opening = opening_->isBusy(file.key());
      item.button = CardButtonLook{.name = kOpenAttachmentPrefix + QString::number(i),
                                   .text = QStringLiteral("فتح الملف"),
                                   .icon = AppIcon::Link,
                                   .color = P::blue,
                                   .busy = opening,
                                   .busyText = QStringLiteral("جارٍ الفتح")};
      look.items << item;
    }
  } else if (const std::optional<QString> error = post.attachmentsError()) {
    look.items << CardItemLook{
        .icon = AppIcon::Warning,
        .color = P::red,
        .text = QStringLiteral("تعذر تحميل قائمة المرفقات. لم تُحذف الملفات، ويمكن إعادة المحاولة."),
        .detail = *error,
        .button = CardButtonLook{.name = QStringLiteral("attachmentsReload"),
                                 .text = QStringLiteral("إعادة تحميل المشاركات والمرفقات"),
                                 .icon = AppIcon::Refresh,
                                 .color = P::blue}};
  } else {
    look.items << CardItemLook{
        .icon = AppIcon::Attach, .color = P::grey, .text = QStringLiteral("لا توجد مرفقات لهذه المشاركة.")};
  }
  look.footerClock = true;
  look.footer = formatDate(post.createdAt());
  // Both decisions work under one busy key, the post's id, so only the approve button is set to
  // show the work. Its busy text equals its normal text, which keeps the label unchanged during
  // the write.
  look.buttons = {{.name = QStringLiteral("approveButton"),
                   .text = QStringLiteral("موافقة ونشر"),
                   .icon = AppIcon::Check,
                   .color = P::green,
                   .filled = true,
                   .busyText = QStringLiteral("موافقة ونشر")},
                  {.name = QStringLiteral("rejectButton"),
                   .text = QStringLiteral("رفض"),
                   .icon = AppIcon::Close,
                   .color = P::red,
                   .showsWork = false}};
  return look;
}

// Sends one decision and reloads the queue. A row without an id ends here silently, as there would
// be nothing to write to and no key to mark busy.
QCoro::Task<> TeacherCoursePostsReviewPage::reviewPost(Held<CoursePostRow> post, bool approve) {
  const QString id = post.id();
  if (id.isEmpty()) co_return;
  WriteSpec spec;
  // Ties the write to this post's card through the model's busy keys; other posts have other ids
  // and can be decided meanwhile.
  spec.row = {cards_->cards()->busyKeys(), id};
  spec.successText = approve ? QStringLiteral("تم اعتماد المشاركة ونشرها.") : QStringLiteral("تم رفض المشاركة.");
  spec.failureLead = QStringLiteral("تعذرت معالجة المشاركة: ");
  spec.failureLead.color = P::red;
  // The page does not take the card out itself; the decided post leaves when the queue has been
  // loaded again.
  spec.reload = [this] { load(); };
  const auto repository = repository_;
  // Holds copies of all it needs, the repository included, and not the page, so the status call
  // does not reach into page members.
  std::function<QCoro::Task<>()> change = [repository, id, courseId = post.courseId(), approve] {
    return repository->setPostStatus(id, courseId, approve ? QStringLiteral("published") : QStringLiteral("rejected"));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// Opens a file over the page and marks it busy by its key meanwhile. The path says what to open
// and the key which button shows the work, so with either one missing the user is told and nothing
// starts.
QCoro::Task<> TeacherCoursePostsReviewPage::openAttachment(QString key, QString path) {
  if (path.isEmpty() || key.isEmpty()) {
    tx::SnackBar::show(this, QStringLiteral("مسار المرفق غير متوفر."), tx::SnackBar::defaultDuration, P::red);
    co_return;
  }
  WriteSpec spec;
  spec.row = {opening_, key};
  spec.failureLead = QStringLiteral("تعذر فتح الملف: ");
  spec.failureLead.color = P::red;
  // Passed as a function, so opening starts when the write calls it. No reload is asked for, since
  // viewing a file leaves the queue as it was.
  std::function<QCoro::Task<>()> opening = [page = this, services = &services_, repository = repository_, path] {
    return postattachments::open(page, *services, repository, path);
  };
  co_await runWrite(this, std::move(opening), std::move(spec));
}
