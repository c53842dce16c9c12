/*
 * Shows the video library as a searchable list of cards and opens a tapped one in the player page.
 * reload() stores the fetched rows and marks the cards stale; render(), called back by load_,
 * chooses between spinner, error and list and rebuilds stale cards. Searching fetches nothing: it
 * shows or hides the cards already made. Cards and rows share one order, so an index in
 * cardWidgets_ is also the index of its row.
 */
#include "teacher_video_preview_page.h"
#include "platform/ui/plain_text.h"

#include "app/core/services/app_services.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/centred_column.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/search_field.h"
#include "app/features/video/data/video_library_repository.h"
#include "app/features/video/data/video_rows.h"
#include "app/features/video/presentation/kyr_video_player_page.h"
#include "platform/ui/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

const QString TeacherVideoPreviewPage::untitledPlayerTitle = QStringLiteral("معاينة فيديو");

namespace {

const QString kTitle = QStringLiteral("معاينة فيديوهات المعلم");
const QString kHeading = QStringLiteral("مكتبة الفيديوهات الخاصة بمقرراتك");
const QString kLine =
    QStringLiteral("تتم المعاينة عبر مشغل KYR المحمي، وبنفس آلية جلسة التشغيل والمقاطع المصرح بها المستخدمة للطلاب.");
const QString kSearch = QStringLiteral("ابحث عن فيديو أو درس أو مقرر");
const QString kNoMatch = QStringLiteral("لا توجد فيديوهات مطابقة.");
const QString kPlay = QStringLiteral("تشغيل المعاينة المحمية");
// Card text for a row without a title; the player opened from it gets untitledPlayerTitle instead.
const QString kUntitledCard = QStringLiteral("فيديو");

}  // namespace

TeacherVideoPreviewPage::TeacherVideoPreviewPage(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services), repository_(services.get<VideoLibraryRepository>()) {
  // The order matters: reload() needs load_, and render() uses the widgets that build() creates.
  load_ = new PageLoad(this, [this] { render(); });
  build();
  reload();
}

TeacherVideoPreviewPage::~TeacherVideoPreviewPage() = default;

bool TeacherVideoPreviewPage::loading() const { return load_->isBusy(); }
int TeacherVideoPreviewPage::loadsFinished() const { return load_->finishedCount(); }

// The four fields are joined by spaces and searched as one text, ignoring case. For the title
// "Algebra" and the lesson "Unit 2", "algebra unit" matches across the two fields, while "unit
// algebra" does not, because the search is not split into words.
bool TeacherVideoPreviewPage::matches(const VideoLibraryRow& video, const QString& search) {
  if (search.isEmpty()) return true;
  const QString haystack = QStringList{video.title(), video.lessonTitle(), video.moduleTitle(), video.courseTitle()}
                               .join(QLatin1Char(' '))
                               .toLower();
  return haystack.contains(search.toLower());
}

HeldRows<VideoLibraryRow> TeacherVideoPreviewPage::visibleRows() const {
  // Applies the same rule as applySearch(), but yields rows instead of changing widgets.
  return rows_.filtered([this](const VideoLibraryRow& video) { return matches(video, searchText_); });
}

void TeacherVideoPreviewPage::setSearchText(const QString& input) {
  // Trimmed, so that typing only spaces counts as no search and shows every card.
  searchText_ = input.trimmed();
  applySearch();
}

void TeacherVideoPreviewPage::reload() {
  loadInto<HeldRows<VideoLibraryRow>>(load_, repository_->getVideoLibrary(), errorText_,
                                      [this](HeldRows<VideoLibraryRow> rows) {
                                        // Only the data is stored here. The stale flag tells
                                        // render() that the cards no longer fit the rows, and
                                        // spares a rebuild on calls that brought nothing new.
                                        rows_ = std::move(rows);
                                        cardsStale_ = true;
                                      });
}

void TeacherVideoPreviewPage::open(const VideoLibraryRow& video) {
  // Outside a navigator there is nowhere to show the player, so no session is opened for it.
  if (!tx::Navigator::of(this)) return;
  const QString title = video.titleOr(untitledPlayerTitle);
  pushPageUnawaited(this, new KyrVideoPlayerPage(services_, video.id(), title, tx::Navigator::of(this)));
}

void TeacherVideoPreviewPage::build() {
  const PageFrame frame = framePage(this, {.name = QStringLiteral("teacherVideoPreviewPage"),
                                           .title = kTitle,
                                           .reload = [this] { reload(); }});
  refreshButton_ = frame.refresh;
  refreshButton_->setObjectName(QStringLiteral("teacherVideosRefresh"));
  refreshButton_->setIconSize(QSize(24, 24));
  QVBoxLayout* layout = frame.host;
  layout->setSpacing(0);
  // Each part is made where it stays (a styled widget moved to another parent is styled again).
  QWidget* in = layout->parentWidget();

  spinner_ = new QProgressBar(in);
  spinner_->setObjectName(QStringLiteral("teacherVideosSpinner"));
  // An empty range turns the bar into a busy indicator without a percentage.
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  spinner_->setMaximumWidth(160);
  layout->addWidget(spinner_, 0, Qt::AlignCenter);
  errorLabel_ = tx::plainLabel({}, in);
  errorLabel_->setObjectName(QStringLiteral("teacherVideosError"));
  errorLabel_->setAlignment(Qt::AlignCenter);
  errorLabel_->setWordWrap(true);
  layout->addWidget(errorLabel_, 1);

  // Made once: the search text and the scroll position survive every reload.
  const CentredColumn centred = centredScrollColumn(in, QStringLiteral("teacherVideosList"), 1000);
  list_ = centred.scroll;
  list_->widget()->setProperty("scrollBody", true);
  QWidget* holder = centred.content;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(12);
  auto* heading = PageKit::label(holder, kHeading, QStringLiteral("teacherVideosHeading"), 17, true);
  auto* line = PageKit::label(holder, kLine, QStringLiteral("teacherVideosLine"));
  PageKit::setColor(line, AppTheme::light().scheme.onSurfaceVariant);
  search_ = new SearchField(QStringLiteral("teacherVideosSearch"), kSearch, holder);
  // Each change filters the existing cards through setSearchText(), without a new fetch.
  connect(search_, &SearchField::searchChanged, this, &TeacherVideoPreviewPage::setSearchText);
  emptyLabel_ = PageKit::label(holder, kNoMatch, QStringLiteral("teacherVideosEmpty"));
  cards_ = new QWidget(holder);
  cardsLayout_ = new QVBoxLayout(cards_);
  cardsLayout_->setContentsMargins(0, 0, 0, 0);
  cardsLayout_->setSpacing(10);
  column->addWidget(heading);
  column->addWidget(line);
  column->addWidget(search_);
  column->addWidget(emptyLabel_);
  column->addWidget(cards_);
  // Takes up the spare height, so a few cards stay at the top instead of spreading out.
  column->addStretch();
  // Has the same stretch as the error label. render() hides the list while an error text is set,
  // so the two do not divide the space between them.
  layout->addWidget(list_, 1);
}

void TeacherVideoPreviewPage::render() {
  const bool busy = load_->isBusy();
  // A reload over a shown list keeps the list in front; the spinner shows alone only at first.
  const bool firstLoad = busy && load_->finishedCount() == 0;
  // Follows busy alone, so during a reload the spinner stands above the list that is still shown.
  spinner_->setVisible(busy);
  refreshButton_->setEnabled(!busy);
  errorLabel_->setVisible(!busy && errorText_.has_value());
  errorLabel_->setText(errorText_.value_or(QString()));
  list_->setVisible(!firstLoad && !errorText_);
  // While a load is running or an error is set the flag stays up, and a later call does the
  // rebuild.
  if (cardsStale_ && !busy && !errorText_) rebuildCards();
}

void TeacherVideoPreviewPage::rebuildCards() {
  cardsStale_ = false;
  // The member is emptied before the loop, so it holds no card that is being discarded.
  for (QWidget* card : std::exchange(cardWidgets_, {})) {
    PageKit::discard(card);
  }
  const QColor primary = AppTheme::light().scheme.primary;
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    auto* card = new TapCard(cards_, QStringLiteral("teacherVideoCard"));
    card->setProperty("card", true);
    // The handlers below capture this held row, not the index: after a reload the same index may
    // mean another video.
    const Held<VideoLibraryRow> video = rows_.held(i);
    card->setProperty("videoId", video.id());
    connect(card, &TapCard::tapped, this, [this, video] { open(video); });
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(14, 10, 10, 10);
    h->addWidget(PageKit::icon(card, QStringLiteral("video"), AppIcon::Video, primary, 28));
    auto* texts = new QVBoxLayout();
    auto* title = PageKit::label(card, video.titleOr(kUntitledCard), QStringLiteral("teacherVideoCardTitle"), 0, true);
    const QString subtitle =
        video.courseTitle() + QStringLiteral(" • ") + video.moduleTitle() + QStringLiteral(" • ") + video.lessonTitle();
    auto* sub = PageKit::label(card, subtitle, QStringLiteral("teacherVideoCardSubtitle"));
    // The label is limited to two lines, so the tooltip carries the full text.
    sub->setToolTip(tx::plainToolTip(subtitle));
    PageKit::limitLines(sub, 2);
    PageKit::setColor(sub, AppTheme::light().scheme.onSurfaceVariant);
    // Titles are often Latin; they still start at the right edge of a right-to-left card.
    for (QLabel* label : {title, sub}) label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    texts->addWidget(title);
    texts->addWidget(sub);
    auto* play = new QToolButton(card);
    play->setObjectName(QStringLiteral("teacherVideoCardPlay"));
    play->setIcon(appIcon(AppIcon::Play, primary));
    play->setIconSize(QSize(24, 24));
    play->setToolTip(kPlay);
    // A button keeps its own mouse clicks from reaching the card, so it needs this connection to
    // open the same video.
    connect(play, &QToolButton::clicked, this, [this, video] { open(video); });
    h->addLayout(texts, 1);
    h->addWidget(play);
    cardsLayout_->addWidget(card);
    // Added in row order, which applySearch() relies on.
    cardWidgets_ << card;
  }
  // New cards start out unfiltered, so the search text still in force has to be applied to them.
  applySearch();
}

void TeacherVideoPreviewPage::applySearch() {
  int shown = 0;
  // Both bounds are needed because rows are replaced before the cards are rebuilt: with 10 old
  // cards and 7 new rows the loop stops after 7.
  for (int i = 0; i < cardWidgets_.size() && i < rows_.size(); ++i) {
    const bool match = matches(rows_[i], searchText_);
    cardWidgets_[i]->setVisible(match);
    shown += match ? 1 : 0;
  }
  // An empty library leaves the count at 0 too, so it shows the same text as a search without
  // matches.
  emptyLabel_->setVisible(shown == 0);
}
