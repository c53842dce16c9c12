/*
 * Builds one course's shares board and carries out what the reader or the owner does on it. Data
 * comes in through load(), which hands the repository's task to the kept load; the kept load calls
 * render(), and render() sets buttons, filter, rows and empty texts from the held board. Clicks on
 * cards arrive in cardButton() as a row and a button name, and lead to a reload, an opened file or
 * the review menu. Writes go through runWrite and end in a new load(), so the page does not patch
 * its copy of the board. The chosen category and the submitting flag live in the page and outlast
 * a reload.
 */
#include "app/features/shares/presentation/student_course_shares_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/length_limit.h"
#include "app/core/widgets/filter_chips.h"
#include "app/core/widgets/floating_button.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/write_action.h"
#include "app/features/shares/data/share_rows.h"
#include "app/features/shares/presentation/post_attachments.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSharesBoard, "talvorix.shares.board")

namespace {

using P = PageKit;

// One kind of post with its two wordings: the plural on the filter chip and the singular in the
// new post dialog. The card's own wording comes from categoryLabel(), which is a separate list and
// must be kept in step with this one.
struct SharesCategory {
  // The key stored with a post: the chip filter compares it with the row's category, and the
  // dialog sends it to the repository, so changing one here leaves older posts outside their chip.
  QString value;
  QString chip;
  QString item;
};
// The order here is the order of the chips and of the dialog's choices, and the first entry is
// what a new post gets when the user leaves the choice alone. A value added here also needs a
// branch in categoryLabel() and categoryIcon(), or its cards fall back to the general word and
// icon.
const QList<SharesCategory> kSharesCategories = {
    {QStringLiteral("question"), QStringLiteral("أسئلة"), QStringLiteral("سؤال")},
    {QStringLiteral("answer"), QStringLiteral("إجابات"), QStringLiteral("إجابة أو شرح")},
    {QStringLiteral("summary"), QStringLiteral("ملخصات"), QStringLiteral("ملخص")},
    {QStringLiteral("worksheet"), QStringLiteral("أوراق عمل"), QStringLiteral("ورقة عمل")},
    {QStringLiteral("resource"), QStringLiteral("مصادر"), QStringLiteral("مصدر تعليمي")},
};

// A row without a status counts as published, so a student sees no status chip on it and the owner
// gets no review button for it.
QString sharesStatusOf(const CoursePostRow& post) {
  const QString status = post.status();
  return status.isEmpty() ? QStringLiteral("published") : status;
}

// The new post as typed when the dialog closed with yes.
struct SharesDraft {
  // Set only by the dialog's handler once title and body have passed its checks; createPost() asks
  // for it besides the dialog's answer, so an unfilled draft is not sent.
  bool sent = false;
  QString title;
  QString body;
  QString category;
};

// The three choices as they stood when the settings dialog was saved. The defaults are not written
// to the course, because nothing is read from here until saved is true.
struct SharesSettingsDraft {
  bool saved = false;
  bool enabled = true;
  bool postingEnabled = true;
  bool approvalRequired = true;
};

// The insert, then the files picked for the saved post. A failed file step does not undo the
// post: it is told in the success's words. A page gone after the insert opens no picker.
QCoro::Task<> postWithFiles(QPointer<QWidget> page, AppServices* services,
                            std::shared_ptr<CourseSharesRepository> repository, QString courseId, SharesDraft draft,
                            std::shared_ptr<QString> said) {
  // A failed insert leaves this coroutine as an exception, so no picker opens and the success
  // words stay unshown. The arguments are held by value because the caller's frame may be gone
  // while this waits.
  const QString postId = co_await repository->createPost(courseId, draft.title, draft.body, draft.category);
  if (!page) co_return;
  // The failure stops here and the coroutine ends normally, so the caller goes on to its reload
  // and the saved post appears. Cancelling the picker is no failure: the words stay as they were.
  try {
    co_await postattachments::pickAndUpload(*services, repository, postId);
  } catch (const std::exception& e) {
    *said = QStringLiteral("تم حفظ المشاركة، لكن تعذر رفع المرفقات: ") + StudentCourseSharesPage::friendlyError(e);
  }
}

}  // namespace

// Builds the widgets first, then the kept load, and asks for the board last. The order matters:
// render() touches the widgets made here and reads the board through load_, so both must be there
// before the first fetch can call it.
StudentCourseSharesPage::StudentCourseSharesPage(AppServices& services, const QString& courseId,
                                                 const QString& courseTitle, QWidget* parent)
    : QWidget(parent),
      services_(services),
      repository_(services.get<CourseSharesRepository>()),
      courseId_(courseId),
      courseTitle_(courseTitle) {
  // Made before the frame because framePage() takes it as one of its actions.
  settingsButton_ = new QToolButton(this);
  settingsButton_->setObjectName(QStringLiteral("sharesSettingsButton"));
  settingsButton_->setIcon(appIcon(AppIcon::Edit, P::blue));
  settingsButton_->setAutoRaise(true);
  settingsButton_->setToolTip(QStringLiteral("إعدادات المشاركات"));
  // Hidden until a board has said that the reader owns the course; render() decides from then on.
  settingsButton_->setVisible(false);
  connect(settingsButton_, &QToolButton::clicked, this, [this] { tx::detach(saveSettings(), "shares settings"); });
  QVBoxLayout* host = framePage(this, {.name = QStringLiteral("StudentCourseSharesPage"),
                                       .title = QStringLiteral("مشاركات الطلبة"),
                                       .actions = {settingsButton_},
                                       .reload = [this] { load(); }})
                          .host;

  // Holds the scrolling content and the messages that replace it; render() picks which of them is
  // in view.
  body_ = new PageBody(host);
  const auto [scroll, column, content] = scrollColumn(body_->contentParent(), QStringLiteral("sharesList"));
  body_->setContent(scroll);

  QFrame* intro = P::card(content, QStringLiteral("sharesIntro"));
  auto* introRow = new QHBoxLayout(intro);
  introRow->addWidget(appIconLabel(AppIcon::Family, 32, P::blue, intro));
  auto* introText = new QVBoxLayout;
  introText->addWidget(P::label(intro, courseTitle_, QStringLiteral("sharesCourseTitle"), 17, true));
  introText->addWidget(
      P::label(intro, QStringLiteral("تبادل المعرفة والأسئلة والملخصات مع زملائك."), {}, 13, false, P::grey));
  introRow->addLayout(introText, 1);
  column->addWidget(intro);

  ownerCard_ = P::card(content, QStringLiteral("sharesOwnerCard"));
  auto* ownerColumn = new QVBoxLayout(ownerCard_);
  ownerColumn->addWidget(P::label(ownerCard_, QStringLiteral("إدارة المشاركات"), {}, 15, true));
  pendingCount_ = P::label(ownerCard_, {}, QStringLiteral("sharesPendingCount"));
  ownerColumn->addWidget(pendingCount_);
  // Stays hidden until render() has a board to read the owner from.
  ownerCard_->setVisible(false);
  column->addWidget(ownerCard_);

  // "all" is a filter word and not a category of the table above: render() and visiblePosts()
  // compare with it to leave the rows unfiltered.
  QList<FilterChips::Chip> chips{{QStringLiteral("all"), QStringLiteral("الكل")}};
  for (const SharesCategory& c : kSharesCategories) chips.append({c.value, c.chip});
  chips_ = new FilterChips(QStringLiteral("sharesFilters"), chips, content);
  // Set before the signal is connected, so nothing it emits can reach render() while load_ is
  // still null.
  chips_->setCurrent(category_);
  // Choosing a chip filters the board already held; it starts no fetch.
  connect(chips_, &FilterChips::chosenChanged, this, [this] {
    category_ = chips_->current();
    render();
  });
  column->addWidget(chips_);

  // Painted cards, made only for the posts in sight: a course's board keeps every post it had.
  cards_ = new InfoCardList(content, QStringLiteral("shareCards"),
                            heldcards::model<CoursePostRow>([this](const CoursePostRow& post) { return shareLook(post); }));
  cards_->growWithRows();
  connect(cards_, &InfoCardList::buttonActivated, this, &StudentCourseSharesPage::cardButton);
  // A category chosen over many posts lands after the click that chose it.
  connect(cards_->cards(), &SharedRowsModel::rowsShown, this, [this] { showWhenEmpty(); });
  column->addWidget(cards_);
  // Sits in the column under the chips instead of replacing the whole body, so a category without
  // posts still leaves the chips in reach to choose another one.
  emptyHolder_ = new QWidget(content);
  auto* emptyColumn = new QVBoxLayout(emptyHolder_);
  emptyColumn->addWidget(appIconLabel(AppIcon::Chat, 48, P::grey, emptyHolder_), 0, Qt::AlignHCenter);
  emptyColumn->addWidget(P::label(emptyHolder_, QStringLiteral("لا توجد مشاركات هنا بعد"), {}, 16, true), 0,
                         Qt::AlignHCenter);
  emptyText_ = P::label(emptyHolder_, {}, QStringLiteral("sharesEmptyText"), 13, false, P::grey);
  // Centred by its own alignment across the column's width: a wrapped label placed by the layout's
  // alignment is given a guessed width and a height for another, and showed half its lines.
  emptyText_->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(emptyText_);
  column->addWidget(emptyHolder_);
  column->addStretch();

  addButton_ = new IconButton(QStringLiteral("إضافة مشاركة"), AppIcon::Add, QStringLiteral("addShareButton"), this);
  connect(addButton_, &QPushButton::clicked, this, [this] { tx::detach(createPost(), "create share"); });
  placeFloatingButton(this, addButton_);

  // render() runs from here whenever the load reports a change, and friendlyError turns a failed
  // fetch into the text that load_->error() later gives.
  load_ = new KeptLoad<SharesBoard>(
      this, [this] { render(); }, friendlyError);
  load();
}

// Reads through the kept load, so it can be called only once the constructor has made it.
const SharesBoard& StudentCourseSharesPage::board() const { return load_->value(); }
bool StudentCourseSharesPage::isLoading() const { return load_->isBusy(); }
int StudentCourseSharesPage::loadsFinished() const { return load_->finishedCount(); }

// The same choice of rows that render() sets on the card model, offered as a plain function over a
// given list. An unknown category matches its own spelling only, which may be no row.
HeldRows<CoursePostRow> StudentCourseSharesPage::visiblePosts(const HeldRows<CoursePostRow>& posts,
                                                               const QString& category) {
  if (category == QLatin1String("all")) return posts;
  return posts.filtered([&category](const CoursePostRow& post) { return post.category() == category; });
}

// Tries the narrowest reading first: a network failure gets its own text, then a database reply is
// spelled out, and what is left gets the general message. A reply with code 23505, message
// "duplicate key", no details and a hint gives two lines, the code with the message and then the
// hint. Static because it is passed as a plain function to the kept load and to the writes.
QString StudentCourseSharesPage::friendlyError(const std::exception& failure) {
  if (AppErrorMessage::isNetworkError(failure)) return AppErrorMessage::safeMessage(failure);
  if (const auto reply = CourseSharesRepository::databaseErrorOf(failure)) {
    QString text = QStringLiteral("خطأ قاعدة البيانات (") + reply->code + QStringLiteral("): ") + reply->message;
    if (!reply->details.isEmpty()) text += QStringLiteral("\nالتفاصيل: ") + reply->details;
    if (!reply->hint.isEmpty()) text += QStringLiteral("\nاقتراح: ") + reply->hint;
    // The same four fields go to the log unquoted and on one line, with empty ones left in, so a
    // report can be matched with what the user saw.
    qCDebug(lcSharesBoard).noquote() << reply->code << reply->message << reply->details << reply->hint;
    return text;
  }
  return AppErrorMessage::safeMessage(failure);
}

// Any value other than the two named ones, the empty one included, reads as published, which
// agrees with sharesStatusOf() for rows without a status.
QString StudentCourseSharesPage::statusLabel(const QString& status) {
  if (status == QLatin1String("pending")) return QStringLiteral("بانتظار المراجعة");
  if (status == QLatin1String("rejected")) return QStringLiteral("مرفوضة");
  return QStringLiteral("منشورة");
}

// An unknown category gets the general word for a share, so the card's subtitle is not left blank.
QString StudentCourseSharesPage::categoryLabel(const QString& category) {
  if (category == QLatin1String("question")) return QStringLiteral("سؤال");
  if (category == QLatin1String("answer")) return QStringLiteral("إجابة");
  if (category == QLatin1String("summary")) return QStringLiteral("ملخص");
  if (category == QLatin1String("worksheet")) return QStringLiteral("ورقة عمل");
  if (category == QLatin1String("resource")) return QStringLiteral("مصدر تعليمي");
  return QStringLiteral("مشاركة");
}

// Follows the same keys as categoryLabel(), with the share icon for a category it does not know.
AppIcon StudentCourseSharesPage::categoryIcon(const QString& category) {
  if (category == QLatin1String("question")) return AppIcon::Quiz;
  if (category == QLatin1String("answer")) return AppIcon::Chat;
  if (category == QLatin1String("summary")) return AppIcon::Book;
  if (category == QLatin1String("worksheet")) return AppIcon::Assignment;
  if (category == QLatin1String("resource")) return AppIcon::Link;
  return AppIcon::Share;
}

QString StudentCourseSharesPage::postDateText(const std::optional<QDateTime>& instant) {
  // In local time: a post made just after local midnight belongs to that day, not to the day
  // before as its UTC stamp would say.
  if (!instant) return {};
  // The shift to local time must come before the date is taken. 22:30 UTC on 4 March 2026 is 01:30
  // on 5 March at UTC+3, so the card there reads 2026/03/05.
  const QDate date = instant->toLocalTime().date();
  // Padded to fixed widths, so the month 3 is written 03.
  return QString::asprintf("%04d/%02d/%02d", date.year(), date.month(), date.day());
}

// Returns at once; the result or the failure reaches the page through render().
void StudentCourseSharesPage::load() { load_->fetch(repository_->loadBoard(courseId_)); }

// Sets the whole page from the board, the category and the submitting flag. It runs after load
// changes, chip choices and submitting changes, so it must stay repeatable and must not start a
// load by itself. The header and floating buttons are set before the early returns, because they
// stay in sight beside the loading, error and closed messages too.
void StudentCourseSharesPage::render() {
  settingsButton_->setVisible(board().owner);
  // Needs a reader who is not the owner and both switches on. With the space open but posting off,
  // the button is gone and the empty text below tells the reason.
  addButton_->setVisible(!board().owner && board().enabled && board().postingEnabled);
  // Stops a second post while the first is being written; createPost() checks the same flag
  // itself.
  addButton_->setEnabled(!submitting_);
  addButton_->setBusy(submitting_, QStringLiteral("إضافة مشاركة"));
  // True means that a loading or error message has taken the body, so the rest, which describes a
  // loaded board, is skipped. The retry of the error message runs the same load().
  if (showLoadOrError(
          body_, *load_, load_->error(), QStringLiteral("تعذّر تحميل المشاركات"), [this] { load(); }, AppIcon::Error))
    return;
  // Applies to the owner as well. The settings button was already set above, so the owner can open
  // the space again from this state.
  if (!board().enabled) {
    body_->showEmpty(AppIcon::Lock, QStringLiteral("المشاركات غير مفعّلة"),
                     QStringLiteral("قام المعلم بإيقاف مساحة المشاركات لهذا المقرر."));
    return;
  }
  ownerCard_->setVisible(board().owner);
  // Counted over the whole board and not over the chosen category, so the number stays the same
  // while the chips change.
  int pending = 0;
  for (const CoursePostRow post : board().posts)
    if (post.status() == QLatin1String("pending")) ++pending;
  pendingCount_->setText(QStringLiteral("المشاركات المعلّقة: ") + QString::number(pending));
  chips_->setCurrent(category_);
  // The posts are shared with the list, which shows those of the chosen category.
  const QString category = category_;
  // The filter is set before the rows, so newly loaded rows come in under the chosen category. The
  // test holds its own copy of the category because the model may run it after this function has
  // returned.
  if (category == QLatin1String("all")) heldcards::showAll<CoursePostRow>(cards_->cards(), category);
  else
    heldcards::setMatch<CoursePostRow>(
        cards_->cards(), [category](const CoursePostRow& post) { return post.category() == category; }, category);
  heldcards::setRows(cards_->cards(), board().posts);
  // Asked here as well as on rowsShown, so the empty note is already right when the content is
  // shown.
  showWhenEmpty();
  // The owner's text comes first, since the owner cannot post; a student is invited to post or
  // told that posting is stopped.
  emptyText_->setText(board().owner ? QStringLiteral("ستظهر مشاركات الطلبة هنا عند إرسالها.")
                      : board().postingEnabled ? QStringLiteral("أضف سؤالًا أو ملخصًا يستفيد منه زملاؤك.")
                                               : QStringLiteral("النشر متوقف حاليًا من قبل المعلم."));
  body_->showContent();
}

// Turns one row into what its card paints. Besides the row it reads board().owner, so the same
// post looks different to the owner and to a student. The button and item names given here are the
// ones cardButton() sorts by; change them in both places.
InfoCardLook StudentCourseSharesPage::shareLook(const CoursePostRow& post) const {
  const QString category = post.category();
  const QString status = sharesStatusOf(post);
  InfoCardLook look;
  look.tile = true;
  look.tileIcon = categoryIcon(category);
  look.accent = P::blue;
  look.title = post.titleOr(QStringLiteral("بدون عنوان"));
  look.subtitle = categoryLabel(category);
  // The owner sees the status on each card, a student only where it is not published. A pending
  // post shows an orange chip to both; a published one shows a green chip to the owner and none to
  // a student.
  if (board().owner || status != QLatin1String("published")) {
    look.chip = statusLabel(status);
    look.chipColor = status == QLatin1String("published") ? P::green : P::orange;
  }
  look.body = post.body();
  const qsizetype attachments = post.attachmentCount();
  // Known files win over a load error: the error is looked at only when the count is zero, and a
  // post with neither shows no attachment part.
  if (attachments > 0) {
    // A line with an empty value, serving as the heading over the files.
    look.lines << std::pair{QStringLiteral("المرفقات"), QString()};
    for (qsizetype i = 0; i < attachments; ++i) {
      const QString fileName = post.attachmentAt(i).fileName();
      const QString name = fileName.isEmpty() ? QStringLiteral("ملف مرفق") : fileName;
      // The position in the post's list is the only thing the name carries, and cardButton() looks
      // the file up by it: the third file is attachmentLine_2.
      look.items << CardItemLook{.icon = AppIcon::File,
                                 .color = P::blue,
                                 .text = name,
                                 .detail = QStringLiteral("اضغط لفتح الملف"),
                                 .name = QStringLiteral("attachmentLine_") + QString::number(i)};
    }
  } else if (const std::optional<QString> error = post.attachmentsError()) {
    // Its button leads to load(), so a retry fetches the whole board again and not just this
    // post's files.
    look.items << CardItemLook{.icon = AppIcon::Warning,
                               .color = P::orange,
                               .text = QStringLiteral("تعذر تحميل المرفقات"),
                               .detail = *error,
                               .button = CardButtonLook{.name = QStringLiteral("attachmentsRetry"),
                                                        .text = QStringLiteral("إعادة المحاولة"),
                                                        .icon = AppIcon::Refresh,
                                                        .color = P::blue}};
  }
  const QString author = post.authorDisplayName();
  look.footer = author.isEmpty() ? QStringLiteral("طالب") : author;
  look.footerEnd = postDateText(post.createdAt());
  look.footerEndColor = P::grey;
  // Only a waiting post can be decided here; published and rejected ones give the owner no button.
  if (board().owner && status == QLatin1String("pending")) {
    look.buttons = {{.name = QStringLiteral("reviewMenuButton"),
                     .text = QStringLiteral("مراجعة المشاركة"),
                     .icon = AppIcon::MoreVert,
                     .color = P::grey}};
    look.buttonsAtEnd = true;
  }
  return look;
}

// No rows while the model is still searching is not yet an answer, so the note waits; rowsShown
// brings the call that settles it.
void StudentCourseSharesPage::showWhenEmpty() {
  emptyHolder_->setVisible(cards_->cards()->rowCount() == 0 && !cards_->cards()->isSearching());
}

// Looks up the row at the clicked position and acts by the button's name, ignoring names it does
// not know. The id is copied out because the menu's actions run later, when a reload may have put
// another post at this position.
void StudentCourseSharesPage::cardButton(int at, const QString& name) {
  const Held<CoursePostRow> post = heldcards::rowAt<CoursePostRow>(cards_->cards(), at);
  const QString id = post.id();
  if (name == QLatin1String("attachmentsRetry")) return load();
  if (name.startsWith(QLatin1String("attachmentLine_"))) {
    // The prefix attachmentLine_ is 15 characters long, so attachmentLine_12 gives 12. Text that
    // is no number would give 0; the range check below covers indexes past the row's files.
    const qsizetype index = name.mid(15).toLongLong();
    const QString path =
        index >= 0 && index < post.attachmentCount() ? post.attachmentAt(index).storagePath() : QString();
    // A file without a storage path has nothing to open, so the click does nothing.
    if (!path.isEmpty()) tx::detach(openAttachment(path), "open share attachment");
    return;
  }
  if (name != QLatin1String("reviewMenuButton")) return;
  // The decisions stay one step away, in the menu the card's review button opens.
  auto* menu = new QMenu(cards_);
  menu->setObjectName(QStringLiteral("reviewMenu"));
  // Each click makes a new menu owned by the card list; without this they would pile up until the
  // page closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* publish = menu->addAction(QStringLiteral("موافقة ونشر"));
  publish->setObjectName(QStringLiteral("publishAction"));
  QAction* reject = menu->addAction(QStringLiteral("رفض"));
  reject->setObjectName(QStringLiteral("rejectAction"));
  connect(publish, &QAction::triggered, this,
          [this, id] { tx::detach(moderate(id, QStringLiteral("published")), "publish share"); });
  connect(reject, &QAction::triggered, this,
          [this, id] { tx::detach(moderate(id, QStringLiteral("rejected")), "reject share"); });
  // The rectangle is mapped from the viewport, so the menu opens under the button even when the
  // list is scrolled. popup() does not wait for a choice, which is why the menu lives on the heap.
  const QRect button = cards_->buttonRectOf(at, name);
  menu->popup(cards_->viewport()->mapToGlobal(button.bottomLeft()));
}

// Runs a new post from the dialog to the reload: the dialog fills a draft, the insert and file
// picking follow as one write, and the board is loaded again at the end. The conditions of the
// button are checked again here, since a call may come after the state has changed.
QCoro::Task<> StudentCourseSharesPage::createPost() {
  if (submitting_ || !board().postingEnabled || board().owner) co_return;
  // The page can be closed while the dialog waits, so it must be asked for before any member is
  // touched after the wait.
  QPointer<StudentCourseSharesPage> self(this);
  auto* dialog = new FormDialog(this, QStringLiteral("newShareDialog"), QStringLiteral("إضافة مشاركة"),
                                QStringLiteral("إرسال المشاركة"), AppIcon::Send, true, 460);
  QLineEdit* title = dialog->addLine(QStringLiteral("عنوان المشاركة"), QStringLiteral("shareTitleField"));
  title->setMaxLength(180);
  QLabel* titleError = dialog->addErrorLine(QStringLiteral("shareTitleError"));
  auto* category = new QComboBox(dialog);
  category->setObjectName(QStringLiteral("shareCategoryField"));
  // The shown wording and the stored key travel together; the handler below reads the key, not the
  // text.
  for (const SharesCategory& c : kSharesCategories) category->addItem(c.item, c.value);
  dialog->column()->addWidget(P::label(dialog, QStringLiteral("تصنيف المشاركة")));
  dialog->column()->addWidget(category);
  QPlainTextEdit* body = dialog->addArea(QStringLiteral("محتوى المشاركة"), QStringLiteral("shareBodyField"), 6);
  // Typing and pasting stop at the limit, so nothing typed is dropped unseen at sending.
  dialog->column()->addWidget(limitLength(body, 12000, dialog, QStringLiteral("shareBodyCounter")));
  QLabel* bodyError = dialog->addErrorLine(QStringLiteral("shareBodyError"));
  dialog->column()->addWidget(P::label(dialog,
                                       board().approvalRequired ? QStringLiteral("ستظهر المشاركة بعد موافقة المعلم.")
                                                                : QStringLiteral("ستُنشر المشاركة مباشرة بعد إرسالها."),
                                       QStringLiteral("approvalNote"), 12, false, P::grey));
  dialog->column()->addWidget(
      P::label(dialog, QStringLiteral("يمكنك إرفاق ملفات بعد إرسال المشاركة."), {}, 12, false, P::grey));
  dialog->cancelButton()->setText(QStringLiteral("إلغاء"));
  // Shared by the handler and this coroutine, so the typed values can be read after the dialog and
  // its fields are gone.
  auto draft = std::make_shared<SharesDraft>();
  // The dialog closes only through accept(), so wrong input leaves it open with its messages.
  // Lengths are taken after trimming: a title typed as two letters between spaces counts as 2 and
  // is refused. Both fields are checked before returning, so both messages can show at once.
  connect(dialog, &FormDialog::saveRequested, dialog, [=] {
    const QString t = title->text().trimmed();
    const QString b = body->toPlainText().trimmed();
    titleError->setText(t.size() < 3 ? QStringLiteral("أدخل عنوانًا لا يقل عن 3 أحرف") : QString());
    titleError->setVisible(t.size() < 3);
    bodyError->setText(b.isEmpty() ? QStringLiteral("اكتب محتوى المشاركة") : QString());
    bodyError->setVisible(b.isEmpty());
    if (t.size() < 3 || b.isEmpty()) return;
    *draft = SharesDraft{true, t, b, category->currentData().toString()};
    dialog->accept();
  });
  const int answer = co_await tx::openDialog(QPointer<QDialog>(dialog));
  // Goes on only with a living page, an accepted dialog and a filled draft; cancelling ends here
  // with nothing written.
  if (!self || answer != QDialog::Accepted || !draft->sent) co_return;

  // The success words, shared because postWithFiles() replaces them when the files fail and the
  // callback after it shows whatever they are by then. For that reason the write below is given no
  // success text of its own.
  auto said = std::make_shared<QString>(board().approvalRequired ? QStringLiteral("تم إرسال المشاركة للمراجعة.")
                                                                 : QStringLiteral("تم إرسال المشاركة."));
  WriteSpec spec;
  spec.failureText = &StudentCourseSharesPage::friendlyError;
  // Submitting from just before the insert until the reload after it has shown, or its failure
  // has been told.
  spec.running = [this](bool running) {
    // The flag must change first, as render() reads it for the button.
    submitting_ = running;
    render();
  };
  // Given as a function, so the insert starts when it is called and not while the write is still
  // being described. It keeps copies of the draft and the course id, since these must last through
  // the insert and the picker.
  std::function<QCoro::Task<>()> change = [this, page = QPointer<QWidget>(this), services = &services_,
                                           repository = repository_, courseId = courseId_, post = *draft, said] {
    // The callback tells the outcome for five seconds and starts the load that brings the new post
    // in.
    return thenReloaded(postWithFiles(page, services, repository, courseId, post, said), load_, [this, said] {
      if (!said->isEmpty()) tx::SnackBar::show(this, *said, std::chrono::milliseconds(5000));
      load();
    });
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// Offers the three switches as the board last had them and writes all three together, also when
// only one was changed. A save therefore puts back older values for the others if they were
// changed elsewhere since the load.
QCoro::Task<> StudentCourseSharesPage::saveSettings() {
  QPointer<StudentCourseSharesPage> self(this);
  auto* dialog = new FormDialog(this, QStringLiteral("sharesSettingsDialog"), QStringLiteral("إعدادات مشاركات المقرر"),
                                QStringLiteral("حفظ"), AppIcon::Save, true, 420);
  dialog->cancelButton()->setText(QStringLiteral("إلغاء"));
  const auto addSwitch = [dialog](const QString& text, const QString& name, bool on) {
    auto* box = new QCheckBox(text, dialog);
    box->setObjectName(name);
    box->setChecked(on);
    dialog->column()->addWidget(box);
    return box;
  };
  QCheckBox* enabled = addSwitch(QStringLiteral("تفعيل المشاركات"), QStringLiteral("enabledSwitch"), board().enabled);
  QCheckBox* posting =
      addSwitch(QStringLiteral("السماح للطلبة بالنشر"), QStringLiteral("postingSwitch"), board().postingEnabled);
  QCheckBox* approval = addSwitch(QStringLiteral("مراجعة المشاركات قبل النشر"), QStringLiteral("approvalSwitch"),
                                  board().approvalRequired);
  // Filled on saving and read after the dialog has closed, when its boxes can no longer be relied
  // on.
  auto draft = std::make_shared<SharesSettingsDraft>();
  connect(dialog, &FormDialog::saveRequested, dialog, [=] {
    *draft = SharesSettingsDraft{true, enabled->isChecked(), posting->isChecked(), approval->isChecked()};
    dialog->accept();
  });
  const int answer = co_await tx::openDialog(QPointer<QDialog>(dialog));
  // A closed page or a cancelled dialog ends here, before the repository is called.
  if (!self || answer != QDialog::Accepted || !draft->saved) co_return;
  WriteSpec spec;
  spec.successText = QStringLiteral("تم حفظ الإعدادات.");
  spec.failureText = &StudentCourseSharesPage::friendlyError;
  // The switches take effect on this page through the reload: render() reads them from the new
  // board.
  spec.reload = [this] { load(); };
  // The repository's shared pointer is handed along with the task, so the save does not depend on
  // the page's own hold on it.
  QCoro::Task<> change =
      keepAlive(repository_,
                repository_->saveSettings(courseId_, draft->enabled, draft->postingEnabled, draft->approvalRequired));
  co_await runWrite(this, std::move(change), std::move(spec));
}

// Writes the owner's decision for one waiting post, then reloads so that the chip, the pending
// count and the review button follow. The texts are taken by value, because the menu action that
// passed them ends before the write does.
QCoro::Task<> StudentCourseSharesPage::moderate(QString postId, QString status) {
  WriteSpec spec;
  // Any status other than published is told as a rejection, so a third status would need its own
  // words here.
  spec.successText =
      status == QLatin1String("published") ? QStringLiteral("تم نشر المشاركة.") : QStringLiteral("تم رفض المشاركة.");
  spec.failureText = &StudentCourseSharesPage::friendlyError;
  spec.reload = [this] { load(); };
  QCoro::Task<> change = keepAlive(repository_, repository_->setPostStatus(postId, courseId_, status));
  co_await runWrite(this, std::move(change), std::move(spec));
}

// Opens one file through the shared attachment code and tells a failure in the page's words. It
// sets no reload and no success text, since viewing a file changes nothing on the board.
QCoro::Task<> StudentCourseSharesPage::openAttachment(QString storagePath) {
  WriteSpec spec;
  spec.failureText = &StudentCourseSharesPage::friendlyError;
  QCoro::Task<> opening = postattachments::open(this, services_, repository_, storagePath);
  co_await runWrite(this, std::move(opening), std::move(spec));
}
