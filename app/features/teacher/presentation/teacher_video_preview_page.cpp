/*
 * Shows a teacher's video materials as searchable cards, found by walking from the teacher's
 * courses to modules, lessons and then materials. load() joins the four query results into rows_,
 * giving each material the titles of its lesson, module and course. render() picks spinner, error
 * text or list from loading_ and errorText_, and renderList() rebuilds the cards from the rows
 * that match searchText_. build() has to run before any of these, because they use the widgets it
 * creates. A load can outlast the page, so it checks an alive guard before it touches members
 * again.
 */
#include "teacher_video_preview_page.h"

#include "app/core/data/backend_access.h"
#include "app/core/errors/app_error_message.h"
#include "app/features/students/presentation/kyr/kyr_video_player_page.h"
#include "app/core/widgets/page_kit.h"
#include "platform/ui/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using tx::Json;
using tx::JsonList;

const QString TeacherVideoPreviewPage::untitledPlayerTitle = QStringLiteral("معاينة فيديو");

namespace {

const QString kTitle = QStringLiteral("معاينة فيديوهات المعلم");
const QString kRefresh = QStringLiteral("تحديث");
const QString kHeading = QStringLiteral("مكتبة الفيديوهات الخاصة بمقرراتك");
const QString kLine =
    QStringLiteral("تتم المعاينة عبر مشغل KYR المحمي، وبنفس آلية جلسة التشغيل والمقاطع المصرح بها المستخدمة للطلاب.");
const QString kSearch = QStringLiteral("ابحث عن فيديو أو درس أو مقرر");
const QString kNoMatch = QStringLiteral("لا توجد فيديوهات مطابقة.");
const QString kPlay = QStringLiteral("تشغيل المعاينة المحمية");
const QString kUntitledCard = QStringLiteral("فيديو");

// Keeps the order of the rows. The result becomes the filter list of the next query, and load()
// stops before that when a level came back empty.
QStringList idsOf(const JsonList& rows) {
  QStringList ids;
  for (const Json& r : rows) ids << tx::textOf(r, "id");
  return ids;
}

// Stores copies of the rows, so the index doesn't depend on the list it was made from. If two rows
// share an id, the later one replaces the earlier.
QHash<QString, Json> indexById(const JsonList& rows) {
  QHash<QString, Json> out;
  for (const Json& r : rows) out.insert(tx::textOf(r, "id"), r);
  return out;
}

// A null row means the parent was not found in its index; it takes the same fallback as a row for
// which tx::has reports no title.
QString titleOr(const Json* row, const QString& fallback) {
  if (!row || !tx::has(*row, "title")) return fallback;
  return tx::textOf(*row, "title");
}

}  // namespace

TeacherVideoPreviewPage::TeacherVideoPreviewPage(QWidget* parent)
    : TeacherVideoPreviewPage(tx::BackendClient::instance(), parent) {}

// build() comes first because render() and load() use its widgets without null checks. The first
// load is detached, so the constructor returns without waiting for the library.
TeacherVideoPreviewPage::TeacherVideoPreviewPage(tx::BackendClient& client, QWidget* parent)
    : QWidget(parent), client_(&client) {
  setObjectName(QStringLiteral("teacherVideoPreviewPage"));
  setLayoutDirection(Qt::RightToLeft);
  build();
  render();
  PageKit::addPullToRefresh(this, [this] { tx::detach(load(), "teacher video library"); });
  tx::detach(load(), "teacher video library");
}

TeacherVideoPreviewPage::~TeacherVideoPreviewPage() = default;

// The four titles are joined with spaces before comparing, so a search may run across a boundary:
// the title "Limits" with the lesson "Week 1" gives "limits week 1 …", which contains "limits
// week". Both sides are lowered, so case doesn't matter. The search is not trimmed here;
// setSearchText() does that.
bool TeacherVideoPreviewPage::matches(const Json& row, const QString& search) {
  if (search.isEmpty()) return true;
  const QString haystack = QStringList{tx::textOf(row, "title"), tx::textOf(row, "lesson_title"),
                                       tx::textOf(row, "module_title"), tx::textOf(row, "course_title")}
                               .join(QLatin1Char(' '))
                               .toLower();
  return haystack.contains(search.toLower());
}

// Filters without sorting, so the cards keep the order of rows_, which is the query's newest
// first.
JsonList TeacherVideoPreviewPage::visibleRows() const {
  JsonList out;
  for (const Json& r : rows_)
    if (matches(r, searchText_)) out << r;
  return out;
}

// Works on the rows already loaded and sends no query. A search of blanks only is trimmed to empty
// and shows every row again.
void TeacherVideoPreviewPage::setSearchText(const QString& input) {
  searchText_ = input.trimmed();
  renderList();
}

// The ending of a load that found no courses, modules or lessons. Clearing rows_ matters on a
// refresh, since the rows of the earlier load would otherwise stay on screen. The error was
// already reset at the start of load().
void TeacherVideoPreviewPage::finishEmpty() {
  rows_.clear();
  loading_ = false;
  render();
}

QCoro::Task<> TeacherVideoPreviewPage::load() {
  // Taken before the first await. The page may be destroyed while a query is pending, so guard is
  // tested after each one, before any member is read or written.
  const auto guard = alive_.guard();
  loading_ = true;
  errorText_.reset();
  render();
  // Whatever the try block throws is kept here and turned into text after it, where guard is
  // tested first: a query may also fail after the page has gone.
  std::exception_ptr failure;
  try {
    // Inside the try, so an exception about a missing user is shown in the page like a failed
    // query.
    const QString teacherId = BackendAccess::requireUserId(*client_, BackendAccess::SignedOut::teacher);
    const JsonList courses = co_await client_->from(QStringLiteral("courses"))
                                 .select(QStringLiteral("id,title"))
                                 .eq(QStringLiteral("teacher_id"), teacherId)
                                 .list();
    if (!guard) co_return;
    // Without courses there is nothing to look up further down, and the next filter would get an
    // empty id list. The modules and lessons below stop in the same way.
    if (courses.isEmpty()) {
      finishEmpty();
      co_return;
    }
    const JsonList modules = co_await client_->from(QStringLiteral("modules"))
                                 .select(QStringLiteral("id,course_id,title"))
                                 .in(QStringLiteral("course_id"), idsOf(courses))
                                 .list();
    if (!guard) co_return;
    if (modules.isEmpty()) {
      finishEmpty();
      co_return;
    }
    const JsonList lessons = co_await client_->from(QStringLiteral("lessons"))
                                 .select(QStringLiteral("id,module_id,title"))
                                 .in(QStringLiteral("module_id"), idsOf(modules))
                                 .list();
    if (!guard) co_return;
    if (lessons.isEmpty()) {
      finishEmpty();
      co_return;
    }
    // Only materials of type video are kept. The joining loop below follows this order, so it also
    // decides the order of the cards.
    const JsonList materials = co_await client_->from(QStringLiteral("materials"))
                                   .select(QStringLiteral("id,lesson_id,title,type,description,created_at"))
                                   .in(QStringLiteral("lesson_id"), idsOf(lessons))
                                   .eq(QStringLiteral("type"), "video")
                                   .order(QStringLiteral("created_at"), tx::Order::Descending)
                                   .list();
    if (!guard) co_return;
    // The indexes save a scan of each list per material. The row pointers taken in the loop point
    // into these hashes, so the hashes must stay alive and unchanged while the loop runs.
    const auto lessonById = indexById(lessons), moduleById = indexById(modules), courseById = indexById(courses);
    JsonList result;
    for (const Json& material : materials) {
      const auto lesson = lessonById.constFind(tx::textOf(material, "lesson_id"));
      const Json* lessonRow = lesson == lessonById.constEnd() ? nullptr : &*lesson;
      // A missing parent passes down the chain: no lesson gives the end iterator for the module,
      // hence a null module and then a null course. A material whose lesson_id is not in the index
      // therefore gets all three default titles and still appears.
      const auto module = lessonRow ? moduleById.constFind(tx::textOf(*lessonRow, "module_id")) : moduleById.constEnd();
      const Json* moduleRow = module == moduleById.constEnd() ? nullptr : &*module;
      const auto course = moduleRow ? courseById.constFind(tx::textOf(*moduleRow, "course_id")) : courseById.constEnd();
      const Json* courseRow = course == courseById.constEnd() ? nullptr : &*course;
      Json row = material;
      // These three keys are added to a copy of the material. matches() and renderList() read them
      // by the same names, so a rename has to be made in all three places.
      row["lesson_title"] = tx::toStd(titleOr(lessonRow, QStringLiteral("درس")));
      row["module_title"] = tx::toStd(titleOr(moduleRow, QStringLiteral("وحدة")));
      row["course_title"] = tx::toStd(titleOr(courseRow, QStringLiteral("مقرر")));
      result << row;
    }
    // Replaced only once all four queries have succeeded. A failed load leaves the earlier rows in
    // place, hidden behind the error text.
    rows_ = result;
    loading_ = false;
    render();
  } catch (...) {
    failure = std::current_exception();
  }
  // If the page has gone, the failure is dropped, as there is nowhere left to show it.
  if (failure && guard) {
    errorText_ = AppErrorMessage::safeMessage(failure);
    loading_ = false;
    render();
  }
}

void TeacherVideoPreviewPage::open(const Json& row) {
  // Outside a navigator there is nowhere to show the player, so no session is opened for it.
  if (!tx::Navigator::of(this)) return;
  const QString title = tx::has(row, "title") ? tx::textOf(row, "title") : untitledPlayerTitle;
  pushPageUnawaited(this, new KyrVideoPlayerPage(tx::textOf(row, "id"), title, *client_));
}

void TeacherVideoPreviewPage::build() {
  auto* layout = new QVBoxLayout(this);
  auto* appBar = new QHBoxLayout();
  auto* title = new QLabel(kTitle, this);
  title->setObjectName(QStringLiteral("teacherVideosTitle"));
  title->setAlignment(Qt::AlignCenter);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  refreshButton_ = new QToolButton(this);
  refreshButton_->setObjectName(QStringLiteral("teacherVideosRefresh"));
  refreshButton_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  refreshButton_->setToolTip(kRefresh);
  connect(refreshButton_, &QToolButton::clicked, this, [this] { tx::detach(load(), "teacher video library"); });
  // As wide as the refresh button at the other end, so that the title is centred in the whole bar
  // and not just in the space left of the button.
  appBar->addSpacing(refreshButton_->sizeHint().width());
  appBar->addWidget(title, 1);
  appBar->addWidget(refreshButton_);
  layout->addLayout(appBar);

  spinner_ = new QProgressBar(this);
  spinner_->setObjectName(QStringLiteral("teacherVideosSpinner"));
  // Equal minimum and maximum make Qt show a busy indicator instead of a percentage.
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  spinner_->setMaximumWidth(160);
  layout->addWidget(spinner_, 0, Qt::AlignCenter);
  errorLabel_ = new QLabel(this);
  errorLabel_->setObjectName(QStringLiteral("teacherVideosError"));
  errorLabel_->setAlignment(Qt::AlignCenter);
  errorLabel_->setWordWrap(true);
  layout->addWidget(errorLabel_, 1);

  list_ = new QScrollArea(this);
  list_->setObjectName(QStringLiteral("teacherVideosList"));
  list_->setWidgetResizable(true);
  list_->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(list_);
  auto* column = new QVBoxLayout(content);
  auto* heading = new QLabel(kHeading, content);
  heading->setObjectName(QStringLiteral("teacherVideosHeading"));
  heading->setFont(bold);
  auto* line = new QLabel(kLine, content);
  line->setObjectName(QStringLiteral("teacherVideosLine"));
  line->setWordWrap(true);
  search_ = new QLineEdit(content);
  search_->setObjectName(QStringLiteral("teacherVideosSearch"));
  search_->setPlaceholderText(kSearch);
  search_->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
  // Filters on each change of the text. This also fires when the text is set from code.
  connect(search_, &QLineEdit::textChanged, this, &TeacherVideoPreviewPage::setSearchText);
  emptyLabel_ = new QLabel(kNoMatch, content);
  emptyLabel_->setObjectName(QStringLiteral("teacherVideosEmpty"));
  cards_ = new QWidget(content);
  cardsLayout_ = new QVBoxLayout(cards_);
  cardsLayout_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(heading);
  column->addWidget(line);
  column->addWidget(search_);
  column->addWidget(emptyLabel_);
  column->addWidget(cards_);
  // Takes up the spare height, so a short list stays at the top instead of spreading out.
  column->addStretch();
  list_->setWidget(content);
  layout->addWidget(list_, 1);
}

// Shows one of three states: the spinner while loading_, else the error if there is one, else the
// list. Cards are rebuilt only in the last state, so anything that changes rows_ or loading_ must
// end with a call to this.
void TeacherVideoPreviewPage::render() {
  spinner_->setVisible(loading_);
  errorLabel_->setVisible(!loading_ && errorText_.has_value());
  errorLabel_->setText(errorText_.value_or(QString()));
  list_->setVisible(!loading_ && !errorText_);
  if (!loading_ && !errorText_) renderList();
}

void TeacherVideoPreviewPage::renderList() {
  const JsonList visible = visibleRows();
  emptyLabel_->setVisible(visible.isEmpty());
  // takeAt() returns null once the layout is empty, which ends the loop. It also hands over the
  // layout item, which is deleted below separately from its widget.
  while (QLayoutItem* item = cardsLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Out of the page at once; deleted once any event it is part of has finished.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  for (const Json& row : visible) {
    auto* card = new TapCard(cards_, QStringLiteral("teacherVideoCard"));
    // The row is captured by value: `visible` ends with this method and rows_ may be replaced by a
    // reload while the card can still be tapped.
    connect(card, &TapCard::tapped, this, [this, row] { open(row); });
    auto* h = new QHBoxLayout(card);
    auto* icon = new QLabel(card);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MediaPlay).pixmap(28, 28));
    auto* texts = new QVBoxLayout();
    auto* title = new QLabel(tx::has(row, "title") ? tx::textOf(row, "title") : kUntitledCard, card);
    title->setObjectName(QStringLiteral("teacherVideoCardTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    const QString subtitle = tx::textOf(row, "course_title") + QStringLiteral(" • ") + tx::textOf(row, "module_title") +
                             QStringLiteral(" • ") + tx::textOf(row, "lesson_title");
    auto* sub = new QLabel(card);
    sub->setObjectName(QStringLiteral("teacherVideoCardSubtitle"));
    sub->setWordWrap(true);
    sub->setToolTip(subtitle);
    // At most two lines: elide what would not fit into twice the label's width.
    const int lineWidth = std::max(240, cards_->width() - 120);
    sub->setText(sub->fontMetrics().elidedText(subtitle, Qt::ElideRight, lineWidth * 2));
    // Caps the label at two lines even if word wrapping needs a third: a line spacing of 18 gives
    // 38 pixels.
    sub->setMaximumHeight(sub->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(title);
    texts->addWidget(sub);
    auto* play = new QToolButton(card);
    play->setObjectName(QStringLiteral("teacherVideoCardPlay"));
    play->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    play->setToolTip(kPlay);
    connect(play, &QToolButton::clicked, this, [this, row] { open(row); });
    h->addWidget(icon);
    h->addLayout(texts, 1);
    h->addWidget(play);
    cardsLayout_->addWidget(card);
  }
}
