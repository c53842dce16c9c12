#include "app/features/shares/presentation/teacher_course_posts_review_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/format/byte_text.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/write_action.h"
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
using tx::Json;
using tx::JsonList;
using tx::textOf;

QString reviewAttachmentKey(const Json& attachment) {
  const QString id = textOf(attachment, "id");
  return id.isEmpty() ? textOf(attachment, "storage_path") : id;
}

}  // namespace

TeacherCoursePostsReviewPage::TeacherCoursePostsReviewPage(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services), repository_(services.get<CourseSharesRepository>()) {
  setLayoutDirection(Qt::RightToLeft);
  const auto reload = [this] {
    if (!load_->isBusy()) load();
  };
  refresh_ = P::refreshButton(this, reload);
  refresh_->setToolTip(QStringLiteral("تحديث المشاركات"));
  AppBar* bar = makeAppBar(this, QStringLiteral("مراجعة مشاركات الطلاب"), true, {refresh_});
  P::addPullToRefresh(this, reload);
  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("TeacherCoursePostsReviewPage"), bar);

  QVBoxLayout* column = nullptr;
  QScrollArea* scroll = P::scrollList(this, QStringLiteral("pendingPostsList"), column);
  cards_ = new KeyedColumn([](const Json&, QWidget* parent) -> QWidget* { return P::card(parent); },
                           KeyedColumn::rebuildWhenChanged([this](QWidget* card, const Json& row) { fillCard(card, row); }),
                           scroll->widget());
  column->addWidget(cards_);
  column->addStretch();
  body_ = new PageBody(scroll, this);
  host->addWidget(body_);
  load_ = new PageLoad(this, [this] { render(); });
  reviewing_ = new BusyKeys(this);
  opening_ = new BusyKeys(this);
  for (BusyKeys* rows : {reviewing_, opening_}) connect(rows, &BusyKeys::changed, this, [this] { refreshCards(); });
  load();
}

bool TeacherCoursePostsReviewPage::isLoading() const { return load_->isBusy(); }
int TeacherCoursePostsReviewPage::loadsFinished() const { return load_->finishedCount(); }

QString TeacherCoursePostsReviewPage::formatDate(const Json& value) {
  const std::optional<QDateTime> instant = ValueText::instantOf(value);
  if (!instant) return QStringLiteral("التاريخ غير متوفر");
  return instant->toLocalTime().toString(QStringLiteral("dd/MM/yyyy - HH:mm"));
}

QString TeacherCoursePostsReviewPage::formatSize(const Json& value) {
  bool ok = false;
  const qint64 bytes = textOf(value).toLongLong(&ok);
  if (!ok || bytes < 0) return QStringLiteral("الحجم غير متوفر");
  static const ByteText::Units units{QStringLiteral("بايت"), QStringLiteral("كيلوبايت"), 1, QStringLiteral("ميغابايت"), 1,
                                     {}, 0};
  return ByteText::sizeText(bytes, units);
}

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

void TeacherCoursePostsReviewPage::load() {
  error_.reset();
  load_->start<PendingPosts>(
      repository_->loadPendingPosts(), [this](PendingPosts queue) { queue_ = std::move(queue); },
      [this](const std::exception& e) { error_ = AppErrorMessage::safeMessage(e); });
}

void TeacherCoursePostsReviewPage::render() {
  refresh_->setEnabled(!load_->isBusy());
  if (showLoadOrError(body_, *load_, error_, QStringLiteral("تعذر تحميل المشاركات"), [this] { load(); }, AppIcon::Error))
    return;
  if (queue_.posts.isEmpty()) {
    cards_->setRows({});
    body_->showEmpty(AppIcon::CheckCircle, QStringLiteral("لا توجد مشاركات بانتظار المراجعة"),
                     QStringLiteral("ستظهر المشاركات الجديدة هنا."));
    return;
  }
  refreshCards();
  body_->showContent();
}

void TeacherCoursePostsReviewPage::refreshCards() {
  // A card is laid out again only when its row changed, so the running work it shows is part of it.
  JsonList rows;
  for (Json row : queue_.posts) {
    row["_reviewing"] = reviewing_->isBusy(textOf(row, "id"));
    Json opening = Json::array();
    const Json& attachments = tx::field(row, "attachments");
    if (attachments.is_array())
      for (const Json& file : attachments)
        if (opening_->isBusy(reviewAttachmentKey(file))) opening.push_back(tx::toStd(reviewAttachmentKey(file)));
    row["_opening"] = std::move(opening);
    rows.append(std::move(row));
  }
  cards_->setRows(rows);
}

void TeacherCoursePostsReviewPage::fillCard(QWidget* card, const Json& row) {
  const QString id = textOf(row, "id");
  card->setObjectName(QStringLiteral("pendingPost_") + id);
  auto* column = qobject_cast<QVBoxLayout*>(card->layout());
  if (!column) column = new QVBoxLayout(card);

  auto* header = new QHBoxLayout;
  header->addWidget(appIconLabel(AppIcon::Chat, 22, P::blue, card));
  auto* titles = new QVBoxLayout;
  const QString title = tx::field(row, "title").is_null() ? QStringLiteral("مشاركة بدون عنوان") : textOf(row, "title");
  titles->addWidget(P::label(card, title, QStringLiteral("postTitle"), 15, true));
  const QString courseTitle =
      queue_.courseTitles.value(textOf(row, "course_id"), QStringLiteral("مقرر غير معروف"));
  titles->addWidget(P::label(card, courseTitle, QStringLiteral("postCourse"), 12, false, P::grey));
  header->addLayout(titles, 1);
  header->addWidget(appIconLabel(AppIcon::Hourglass, 20, P::orange, card));
  column->addLayout(header);

  if (!textOf(row, "category").isEmpty())
    column->addWidget(P::chip(card, textOf(row, "category"), P::blue, QStringLiteral("postCategory")), 0,
                      Qt::AlignLeading);
  if (!textOf(row, "body").isEmpty()) {
    QLabel* body = P::label(card, textOf(row, "body"), QStringLiteral("postBody"));
    body->setWordWrap(true);
    column->addWidget(body);
  }

  // Attachments.
  const Json& attachments = tx::field(row, "attachments");
  const int count = attachments.is_array() ? int(attachments.size()) : 0;
  auto* heading = new QHBoxLayout;
  heading->addWidget(appIconLabel(AppIcon::Attach, 18, P::grey, card));
  heading->addWidget(P::label(card, QStringLiteral("المرفقات"), {}, 13, true));
  if (count > 0) heading->addWidget(P::label(card, QString::number(count) + QStringLiteral(" ملف"), QStringLiteral("attachmentCount"), 12));
  heading->addStretch();
  column->addLayout(heading);
  if (count > 0) {
    for (const Json& file : attachments) {
      auto* line = new QHBoxLayout;
      const QString name = textOf(file, "file_name");
      line->addWidget(appIconLabel(fileIcon(name), 22, P::blue, card));
      auto* texts = new QVBoxLayout;
      QLabel* nameLabel = P::label(card, name.isEmpty() ? QStringLiteral("ملف مرفق") : name, QStringLiteral("attachmentName"));
      P::limitLines(nameLabel, 2);
      texts->addWidget(nameLabel);
      texts->addWidget(P::label(card, formatSize(tx::field(file, "size_bytes")), QStringLiteral("attachmentSize"), 12,
                                false, P::grey));
      line->addLayout(texts, 1);
      const bool opening = opening_->isBusy(reviewAttachmentKey(file));
      auto* open = new IconButton(QStringLiteral("فتح الملف"), AppIcon::Link, QStringLiteral("openAttachmentButton"), card,
                                  false);
      open->setBusy(opening, QStringLiteral("جارٍ الفتح"));
      open->setEnabled(!opening);
      connect(open, &QPushButton::clicked, this, [this, file] { tx::detach(openAttachment(file), "open post attachment"); });
      line->addWidget(open);
      column->addLayout(line);
    }
  } else if (tx::field(row, "attachments_error").is_string()) {
    QLabel* lead = P::label(card, QStringLiteral("تعذر تحميل قائمة المرفقات. لم تُحذف الملفات، ويمكن إعادة المحاولة."));
    lead->setWordWrap(true);
    column->addWidget(lead);
    column->addWidget(P::label(card, textOf(row, "attachments_error"), QStringLiteral("attachmentsError"), 12, false, P::red));
    QPushButton* retry = P::button(card, QStringLiteral("إعادة تحميل المشاركات والمرفقات"),
                                   QStringLiteral("attachmentsReload"), false);
    connect(retry, &QPushButton::clicked, this, [this] { load(); });
    column->addWidget(retry, 0, Qt::AlignLeading);
  } else {
    column->addWidget(P::label(card, QStringLiteral("لا توجد مرفقات لهذه المشاركة."), {}, 12, false, P::grey));
  }

  const QString author = textOf(row, "author_display_name");
  if (!author.isEmpty()) {
    auto* line = new QHBoxLayout;
    line->addWidget(appIconLabel(AppIcon::Person, 16, P::grey, card));
    line->addWidget(P::label(card, QStringLiteral("الكاتب: ") + author, QStringLiteral("postAuthor"), 12), 1);
    column->addLayout(line);
  }
  auto* dateLine = new QHBoxLayout;
  dateLine->addWidget(appIconLabel(AppIcon::Clock, 16, P::grey, card));
  dateLine->addWidget(P::label(card, formatDate(tx::field(row, "created_at")), QStringLiteral("postDate"), 12), 1);
  column->addLayout(dateLine);

  const bool busy = reviewing_->isBusy(id);
  auto* buttons = new QHBoxLayout;
  auto* approve = new IconButton(QStringLiteral("موافقة ونشر"), AppIcon::Check, QStringLiteral("approveButton"), card);
  P::setColor(approve, P::green);
  approve->setBusy(busy, QStringLiteral("موافقة ونشر"));
  approve->setEnabled(!busy);
  auto* reject = new IconButton(QStringLiteral("رفض"), AppIcon::Close, QStringLiteral("rejectButton"), card, false);
  P::setColor(reject, P::red);
  reject->setEnabled(!busy);
  connect(approve, &QPushButton::clicked, this, [this, row] { tx::detach(reviewPost(row, true), "approve post"); });
  connect(reject, &QPushButton::clicked, this, [this, row] { tx::detach(reviewPost(row, false), "reject post"); });
  buttons->addWidget(approve, 1);
  buttons->addWidget(reject, 1);
  column->addLayout(buttons);
}

QCoro::Task<> TeacherCoursePostsReviewPage::reviewPost(Json post, bool approve) {
  const QString id = textOf(post, "id");
  if (id.isEmpty()) co_return;
  WriteSpec spec;
  spec.rows = reviewing_;
  spec.rowKey = id;
  spec.successText = approve ? QStringLiteral("تم اعتماد المشاركة ونشرها.") : QStringLiteral("تم رفض المشاركة.");
  spec.failureLead = QStringLiteral("تعذرت معالجة المشاركة: ");
  spec.failureColor = P::red;
  spec.reload = [this] { load(); };
  const auto repository = repository_;
  std::function<QCoro::Task<>()> change = [repository, id, courseId = textOf(post, "course_id"), approve] {
    return repository->setPostStatus(id, courseId, approve ? QStringLiteral("published") : QStringLiteral("rejected"));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

QCoro::Task<> TeacherCoursePostsReviewPage::openAttachment(Json attachment) {
  const QString key = reviewAttachmentKey(attachment);
  const QString path = textOf(attachment, "storage_path");
  if (path.isEmpty() || key.isEmpty()) {
    tx::SnackBar::show(this, QStringLiteral("مسار المرفق غير متوفر."), tx::SnackBar::defaultDuration, P::red);
    co_return;
  }
  WriteSpec spec;
  spec.rows = opening_;
  spec.rowKey = key;
  spec.failureLead = QStringLiteral("تعذر فتح الملف: ");
  spec.failureColor = P::red;
  std::function<QCoro::Task<>()> opening = [services = &services_, repository = repository_, path] {
    return postattachments::open(*services, repository, path);
  };
  co_await runWrite(this, std::move(opening), std::move(spec));
}
