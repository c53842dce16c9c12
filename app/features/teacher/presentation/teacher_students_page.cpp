/*
 * Shows the enrollments of a teacher's courses as painted cards under a course, a status and a
 * search filter. The course and status go out with each load; the search works on texts kept from
 * the last load, where entry i belongs to enrollment i. A load runs from load() through
 * fetchRoster into the page's fields, and render() then hands the rows to the list by index. A
 * card's menu leads through openActions and runAction to a dialog or to rowWrite, and a change
 * that succeeds ends in a new load. Row actions are refused while a load or a write is running.
 */
#include "app/features/teacher/presentation/teacher_students_page.h"
#include "platform/ui/plain_text.h"
#include "app/core/widgets/surface_style.h"

#include "app/core/data/course_rows.h"
#include "app/core/data/pool_work.h"
#include "app/core/data/row_places.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/action_rows.h"
#include "app/core/widgets/column_box.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/floating_button.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/scroll_away.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/row_work.h"
#include "app/core/widgets/viewed_card_delegate.h"
#include "app/core/widgets/viewed_rows.h"
#include "app/core/widgets/write_action.h"
#include "app/features/teacher/data/enrollment_repository.h"
#include "app/core/data/teacher_courses_repository.h"
#include "app/features/teacher/presentation/enrollment_dialogs.h"
#include "app/features/teacher/presentation/enrollment_page_parts.h"
#include "app/features/teacher/presentation/roster_values.h"
#include "app/core/widgets/text_line.h"
#include "platform/ui/snack_bar.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <cmath>

namespace {
using P = PageKit;

// The card's own height. The list item is kRosterMargin taller, 144, because cardRect takes half
// the margin off the top and half off the bottom. The offsets in paintCard are fixed against this
// height: the money chips are centred at 110 and 26 tall, so they end at 123 of 136.
constexpr int kRosterCardHeight = 136;
constexpr int kRosterMargin = 8;
constexpr int kRosterActionSize = 34;
// Compared with the width inside the filter card's margins, not with the window. With 16 on each
// side a card of 652 still has its fields side by side, and one of 651 stacks them.
constexpr int kRosterNarrowWidth = 620;

// The cards of the enrollments: the whole card is painted, its menu button too; the page opens
// the menu when that button's place is clicked.
class RosterCardDelegate : public CardDelegate {
 public:
  using CardDelegate::CardDelegate;

  // The card of an item rectangle.
  static QRect cardRect(const QRect& item) {
    // An item of 400 by 144 gives a card of 384 by 136, set in by 8 at the sides and by 4 above
    // and below, so neighbouring cards stand 8 apart.
    return item.adjusted(kRosterMargin, kRosterMargin / 2, -kRosterMargin, -kRosterMargin / 2);
  }
  // Painting, the tooltip, the click test and the menu's position all take the button's place from
  // here. The button is only painted, so a place worked out separately in one of them would drift
  // from what the user sees.
  static QRect actionRect(const QRect& item, Qt::LayoutDirection direction) {
    const QRect card = cardRect(item);
    // On a card 384 wide the button starts 338 from the start edge, which leaves 12 at the end.
    return fromStart(card, card.width() - 12 - kRosterActionSize, 10, kRosterActionSize, kRosterActionSize, direction);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The rows are read straight from RowListModel rather than through data(), so an index of
    // another model, such as a proxy put in between, paints nothing.
    const auto* model = qobject_cast<const RowListModel*>(index.model());
    if (!model) return;
    const QRect card = cardRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel inwards puts the centre of the one-pixel border on whole pixels. Without it the
    // antialiased line would spread over two rows of pixels and look blurred.
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter->fillPath(path, option.palette.color(QPalette::Base));
    const bool current = (option.state & QStyle::State_HasFocus) || (option.state & QStyle::State_MouseOver);
    painter->setPen(QPen(current ? PageKit::tint(PageKit::blue, 120) : QColor(0xFFE0E0E0), 1));
    painter->drawPath(path);
    painter->restore();
    // A second save and restore, so that the fonts, pens and brushes set in paintCard don't reach
    // the next card painted with the same painter.
    painter->save();
    paintCard(painter, card, viewAt<RosterRow>(model, index.row()), option, actionRect(option.rect, option.direction));
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The rectangle can be empty when the size is asked for before there is a layout, so 400 is
    // used then. The height must not depend on the row, because the view is set to uniform item
    // sizes and applies one answer to every card.
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    return {width, kRosterCardHeight + kRosterMargin};
  }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    // Only the button has a tooltip. Elsewhere on the card a tooltip still open is hidden, and the
    // event counts as handled either way, so the base class never shows one of its own.
    if (event->type() == QEvent::ToolTip && actionRect(option.rect, option.direction).contains(event->pos())) {
      QToolTip::showText(event->globalPos(), QStringLiteral("إجراءات"), view);
      return true;
    }
    QToolTip::hideText();
    return true;
  }

 private:
  // Pixmaps are made once for each kind, size and colour. The colour belongs in the key because
  // the menu icon takes the palette's text colour, which can change while the delegate lives. The
  // reference points into the hash and may go stale at the next insertion, so use it at once, as
  // the drawPixmap calls do.
  const QPixmap& icon(AppIcon kind, int size, const QColor& color) const {
    const QString key = QString::number(int(kind)) + QLatin1Char('/') + QString::number(size) + QLatin1Char('/') +
                        color.name(QColor::HexArgb);
    auto it = icons_.find(key);
    if (it == icons_.end()) it = icons_.insert(key, appIconPixmap(kind, size, color));
    return *it;
  }

  void paintCard(QPainter* painter, const QRect& card, const RosterRow& row, const QStyleOptionViewItem& option,
                 const QRect& action) const {
    const Qt::LayoutDirection direction = option.direction;
    const TeacherStudentsPage::Card c = TeacherStudentsPage::cardOf(row);
    // The side is already chosen from the direction here. AlignAbsolute stops Qt from mirroring
    // left and right a second time in a right-to-left layout.
    const Qt::Alignment start =
        Qt::AlignAbsolute | Qt::AlignVCenter | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    const QColor text = option.palette.color(QPalette::Text);
    painter->setRenderHint(QPainter::Antialiasing);

    paintAvatar(painter, fromStart(card, 16, 14, 42, 42, direction), c.name, PageKit::blue, option.font);
    const int x = 16 + 42 + 12;
    // The width left for text between the avatar and the menu button. A card of 384 has 384 - 70 -
    // 16 - 34 - 8 = 256; a very narrow card gets 0 rather than a negative width.
    const int room = std::max(0, card.width() - x - 16 - kRosterActionSize - 8);

    // The name, then its status badge right after it.
    QFont bold = option.font;
    bold.setBold(true);
    bold.setPixelSize(15);
    const QFontMetrics boldMetrics(bold);
    QFont small = option.font;
    small.setPixelSize(12);
    small.setBold(true);
    // The badge gets its text plus 20 for padding, but at most a third of the room, so a long
    // status can't push out the name. With 256 of room and a status text 40 wide the badge takes
    // 60, and the name may take up to 186.
    const int badge = std::min(room / 3, QFontMetrics(small).horizontalAdvance(c.status) + 20);
    // A short name takes only its own width, which is what lets the badge follow right after it; a
    // long one is cut with an ellipsis.
    const int nameWidth = std::min(boldMetrics.horizontalAdvance(c.name) + 2, std::max(0, room - badge - 10));
    painter->setFont(bold);
    painter->setPen(text);
    drawReadingText(painter, fromStart(card, x, 12, nameWidth, 26, direction), start,
                    boldMetrics.elidedText(c.name, Qt::ElideRight, nameWidth));
    paintChip(painter, card, x + nameWidth + 10, card.top() + 25, c.status, c.statusColor, small, direction, 22, badge);

    // Number, grade and phone, each with its sign.
    QFont plain = option.font;
    plain.setPixelSize(13);
    const QFontMetrics plainMetrics(plain);
    painter->setFont(plain);
    painter->setPen(PageKit::grey);
    static const AppIcon infoIcons[] = {AppIcon::Badge, AppIcon::School, AppIcon::Phone};
    const QString infoTexts[] = {TeacherStudentsPage::cellText(row, u"number"),
                                 TeacherStudentsPage::cellText(row, u"grade"),
                                 TeacherStudentsPage::cellText(row, u"phone")};
    int ix = x;
    int shown = 0;
    for (int i = 0; i < 3; ++i) {
      // Empty values are skipped by the same test and in the same order as in cardOf, so that
      // shown counts along c.info while i picks the icon. With no number, the grade is c.info[0]
      // but still gets infoIcons[1]. A change to the order or the test in one place must be made
      // in the other.
      if (infoTexts[i].isEmpty()) continue;
      const QString line = c.info.value(shown++);
      // Each piece may use what is left up to x + room, after 18 for its icon and gap. Once
      // nothing is left the loop ends, so on a narrow card the last pieces go first.
      const int width = std::min(plainMetrics.horizontalAdvance(line) + 2, std::max(0, x + room - ix - 18));
      if (width <= 0) break;
      painter->drawPixmap(fromStart(card, ix, 44, 14, 14, direction), icon(infoIcons[i], 14, PageKit::grey));
      drawReadingText(painter, fromStart(card, ix + 18, 40, width, 22, direction), start,
                      plainMetrics.elidedText(line, Qt::ElideRight, width));
      ix += 18 + width + 16;
    }
    // The course.
    painter->drawPixmap(fromStart(card, x, 70, 14, 14, direction), icon(AppIcon::Book, 14, PageKit::blue));
    painter->setPen(text);
    drawReadingText(painter, fromStart(card, x + 18, 66, room - 18, 22, direction), start,
                    plainMetrics.elidedText(c.course, Qt::ElideRight, std::max(0, room - 18)));

    // Fee, paid and what remains.
    QFont money = option.font;
    money.setPixelSize(12);
    money.setBold(true);
    // Three equal shares of the card without its side margins of 16 and the two gaps of 8: a card
    // of 384 gives (384 - 32 - 16) / 3 = 112. A share is never set below 60.
    const int each = std::max(60, (card.width() - 32 - 16) / 3);
    int mx = 16;
    const ColumnList& columns = TeacherStudentsPage::columns();
    const struct {
      QStringView key;
      QColor color;
    } chips[] = {{u"fee", PageKit::blue}, {u"paid", PageKit::teal}, {u"remaining", c.remainingColor}};
    for (const auto& chip : chips) {
      // The index found goes straight into the list, so the three keys above must stay keys of
      // columns().
      const TableColumn& column = columns[columnIndex(columns, chip.key)];
      // The amount kept left to right inside the Arabic text, so that -20.00 never reads 20.00-.
      const QString amount = QChar(0x2066) + column.value(row) + QChar(0x2069);
      // The next chip starts 8 after the width that paintChip gives back, so a chip narrower than
      // its share leaves no hole.
      mx += paintChip(painter, card, mx, card.top() + 110, column.header + QStringLiteral(": ") + amount, chip.color,
                      money, direction, 26, each) +
            8;
    }

    // The menu's button.
    const bool hover = (option.state & QStyle::State_MouseOver) &&
                       action.contains(option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1));
    // The card's mouse-over state alone isn't enough: the disc is drawn only when the pointer is
    // within the button's own rectangle.
    if (hover) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(PageKit::tint(PageKit::grey, 40));
      painter->drawEllipse(action);
    }
    // Seven off each side of the 34-pixel button leaves 20, the size the icon is made in, so the
    // rectangle asks for no scaling.
    painter->drawPixmap(action.adjusted(7, 7, -7, -7), icon(AppIcon::MoreVert, kRosterActionSize - 14, text));
  }

  // Mutable because painting is const and fills it. Entries stay as long as the delegate does.
  mutable QHash<QString, QPixmap> icons_;
};

// A load's answer: the courses, the enrollments as their text, what the search reads of each, and
// the rows the search at the load's start keeps.
struct RosterRead {
  HeldRows<CourseRow> courses;
  RosterTexts rows;
  // Entry i is the text of row i. It is shared because a search on the pool may still be reading
  // the old texts when the page takes new ones.
  std::shared_ptr<const std::vector<QString>> searchTexts;
  // The search that shown was worked out with. render() compares it with the one now in the field
  // to tell whether shown still holds.
  QString search;
  // Indices into rows, not ids, so they mean nothing once rows are replaced.
  QList<int> shown;
};

// Courses first, then the enrollments under the filters; each wait keeps the repository. What the
// search reads of an enrollment is read while it is decoded, on the pool: the row itself is then
// let go, and only its text stays.
QCoro::Task<RosterRead> fetchRoster(std::shared_ptr<TeacherCoursesRepository> courses,
                                    std::shared_ptr<EnrollmentRepository> repository, std::optional<QString> courseId,
                                    QString status, QString search) {
  RosterRead read;
  // The two reads run one after the other: if the courses fail, the exception ends the task before
  // the enrollments are asked for. The arguments are taken by value so that they live in the
  // coroutine across its waits, whatever happens to the page.
  read.courses = co_await courses->getMyCourseRows();
  auto texts = std::make_shared<std::vector<QString>>();
  // No chosen course is passed as an empty string. The texts are filled while the reply is
  // decoded, so they are complete, one for each decoded row, once this wait ends.
  auto rows = co_await repository->getMyStudentTexts(
      courseId.value_or(QString()), readIntoPlaces(texts, viewedBy<RosterRow>(&TeacherStudentsPage::searchTextOf)),
      std::move(status));
  // Leaving out other teachers' rows and the search move every row: thousands of them on the
  // pool. With every row kept and no search there is nothing worth the trip.
  const bool onPool = !rows.keptFrom.isEmpty() ||
                      (!search.trimmed().isEmpty() && qsizetype(texts->size()) >= SharedRowsModel::syncSearchLimit);
  // Can run only once, since it moves its captures out. It touches nothing of the page, so it may
  // run on the pool as well as right here.
  std::function<RosterRead()> finish = [read = std::move(read), rows = std::move(rows), texts,
                                        search = std::move(search)]() mutable {
    if (!rows.keptFrom.isEmpty()) {
      // Rows of another teacher's course were left out: their places go too.
      std::vector<QString> kept;
      kept.reserve(size_t(rows.rows.size()));
      // Each entry of keptFrom is the earlier place of a row that stayed. With keptFrom 0, 2 the
      // texts a, b, c become a, c, and text i belongs to row i again.
      for (qsizetype from : rows.keptFrom) kept.push_back(std::move((*texts)[size_t(from)]));
      *texts = std::move(kept);
    }
    read.rows = std::move(rows.rows);
    // Must come after the texts are closed up; otherwise the indices would be places in the longer
    // list and point at wrong rows.
    read.shown = rowsHolding(*texts, search);
    read.searchTexts = texts;
    read.search = std::move(search);
    // The captured read is a member of the lambda, not a local variable, so a plain return would
    // copy it.
    return std::move(read);
  };
  if (!onPool) co_return finish();
  co_return co_await poolwork::run<RosterRead>(std::move(finish));
}

QLabel* rosterFieldLabel(QWidget* parent, const QString& text) {
  QLabel* label = P::label(parent, text, {}, 13, true);
  return label;
}

}  // namespace

// dialogs is built from repository, so repository has to be declared before it in the class: C++
// initialises members in the order of declaration, not in the order written here.
TeacherStudentsPage::TeacherStudentsPage(AppServices& services, QWidget* parent)
    : QWidget(parent),
      courseRepository(services.get<TeacherCoursesRepository>()),
      repository(services.get<EnrollmentRepository>()),
      dialogs(new EnrollmentDialogs(this, repository)) {
  connect(dialogs, &EnrollmentDialogs::message, this, &TeacherStudentsPage::showMessage);
  // The dialogs' own writes raise the same cover and the same busy flag as the page's row writes,
  // so the two can't overlap through the card menu.
  connect(dialogs, &EnrollmentDialogs::busyChanged, this, &TeacherStudentsPage::setBusy);
  refreshAction = P::refreshButton(this, [this] { load(); });
  addAction = new QToolButton(this);
  addAction->setObjectName(QStringLiteral("addStudentAction"));
  addAction->setToolTip(QStringLiteral("إضافة طالب"));
  addAction->setIcon(appIcon(AppIcon::PersonAdd, palette().color(QPalette::WindowText)));
  connect(addAction, &QToolButton::clicked, this, [this] { showAddStudentDialog(); });
  // Adding keeps the bar's end, after refreshing, so the page makes its own refresh button.
  const PageFrame frame = framePage(this, {.name = QStringLiteral("TeacherStudentsPage"),
                                           .title = QStringLiteral("إدارة طلاب المقررات"),
                                           .actions = {refreshAction, addAction}});

  // The body before what goes into it, each part made where it stays.
  auto* pageBody = new PageBody(frame.host);
  QVBoxLayout* column = nullptr;
  QWidget* content =
      columnBox(pageBody->contentParent(), QStringLiteral("studentsContent"), column, 12, {16, 12, 16, 0});
  pageBody->setContent(content);
  // On a short window the filters scroll away with the cards, which then have the page's height.
  auto* head = new ScrollAwayBox(content, QStringLiteral("studentsHead"));
  head->setHead(buildFilters(head->contentParent()));
  column->addWidget(head);

  // The list, or the empty note in its place, under the busy cover of the row actions.
  auto* listHost = new QWidget(content);
  listHost->setObjectName(QStringLiteral("studentsListHost"));
  auto* hostColumn = new QVBoxLayout(listHost);
  hostColumn->setContentsMargins(0, 0, 0, 0);
  listOrEmpty = new QStackedWidget(listHost);
  // A row is known by its id, read once with the reply, so that keeping the current card through a
  // search or a reload parses no row.
  model = new RowListModel(nullptr);
  // What a screen reader says of a card; the cards themselves are painted.
  model->setDisplayText(viewedBy<RosterRow>([](const RosterRow& row) {
    const Card c = cardOf(row);
    return c.name + QStringLiteral(" • ") + c.status + QStringLiteral(" • ") + c.course;
  }));
  // Thousands of enrollments are searched on the pool; the newest search decides.
  searchWork = new RowWork(this, SharedRowsModel::syncSearchLimit);
  view = new QListView(listOrEmpty);
  view->setObjectName(QStringLiteral("studentsList"));
  view->setFrameShape(QFrame::NoFrame);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setResizeMode(QListView::Adjust);
  view->setMouseTracking(true);
  view->setAttribute(Qt::WA_MacShowFocusRect, false);
  // The delegate fills only the rounded cards, so the gaps and corners show what lies behind the
  // list.
  view->viewport()->setAutoFillBackground(false);
  // One height for every card: the view lays out 100,000 of them without asking each its size.
  view->setUniformItemSizes(true);
  // Made without a parent because the view didn't exist yet; from here on the view owns it and
  // deletes it.
  model->setParent(view);
  view->setModel(model);
  view->setItemDelegate(new RosterCardDelegate(view));
  startAtFirstRowOnNewSearch(view, model);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  // The cards take the viewport's width; a scroll bar that came and went would leave them a bar
  // too wide or too narrow until the next resize.
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Both are needed: mouse and context menu events arrive at the viewport, key presses at the view
  // itself. eventFilter handles each under its own object.
  view->viewport()->installEventFilter(this);
  view->installEventFilter(this);
  head->follow(view);
  // The order of the two pages matters: showSearchResult picks the list as 0 and the empty note as
  // 1.
  listOrEmpty->addWidget(view);
  listOrEmpty->addWidget(P::emptyView(listOrEmpty, AppIcon::Family,
                                      QStringLiteral("لا يوجد طلاب مطابقون للبحث أو الفلترة."), {},
                                      QStringLiteral("emptyStudents")));
  hostColumn->addWidget(listOrEmpty);
  // Not put into hostColumn, since it has to lie over the list rather than beside it. Its size is
  // therefore set by hand, in setBusy and whenever listHost is resized.
  busyCover = new QWidget(listHost);
  busyCover->setObjectName(QStringLiteral("busyCover"));
  busyCover->setAttribute(Qt::WA_StyledBackground);
  SurfaceStyle::apply(busyCover, {.ground = QColor(0, 0, 0, 70), .radius = 12});
  auto* coverColumn = new QVBoxLayout(busyCover);
  coverColumn->addWidget(P::spinner(busyCover), 0, Qt::AlignCenter);
  busyCover->hide();
  listHost->installEventFilter(this);
  column->addWidget(listHost, 1);

  const enrollmentparts::StudentListFrame list = enrollmentparts::studentListFrame(
      this, pageBody, [this] { render(); }, [this] { load(); }, [this] { showAddStudentDialog(); });
  body = list.body;
  loads = list.loads;
  addButton = list.addButton;
  // Last, because it uses loads from the lines above, and showing its state needs the widgets
  // built before.
  load();
}

TeacherStudentsPage::~TeacherStudentsPage() = default;

// Builds the card and ties each filter to its effect. Choosing a course or a status starts a new
// load, since they are part of the request; the search only sifts the rows already held.
QWidget* TeacherStudentsPage::buildFilters(QWidget* parent) {
  filterCard = P::card(parent, QStringLiteral("filtersCard"));
  filterCard->installEventFilter(this);
  auto* column = new QVBoxLayout(filterCard);
  column->setContentsMargins(16, 14, 16, 16);
  column->setSpacing(10);

  auto* head = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(
      P::label(filterCard, QStringLiteral("البحث وتصفية الطلاب"), QStringLiteral("filtersTitle"), 16, true));
  titles->addWidget(P::label(filterCard, QStringLiteral("اعثر على الطالب أو المقرر بسرعة"),
                             QStringLiteral("filtersText"), 13, false, P::grey));
  head->addLayout(titles, 1);
  // The counter: how many cards pass the search.
  auto* counterBox = new QFrame(filterCard);
  counterBox->setObjectName(QStringLiteral("studentsCounter"));
  P::tintPanel(counterBox, P::blue, 28);
  auto* counterRow = new QHBoxLayout(counterBox);
  counterRow->setContentsMargins(10, 6, 10, 6);
  counterRow->addWidget(P::icon(counterBox, QStringLiteral("group"), AppIcon::Family, P::blue, 22));
  auto* counterTexts = new QVBoxLayout;
  counterTexts->setSpacing(0);
  counter = P::label(counterBox, QStringLiteral("0"), QStringLiteral("counterValue"), 16, true, P::blue);
  counter->setAlignment(Qt::AlignCenter);
  counterTexts->addWidget(counter);
  QLabel* word = P::label(counterBox, QStringLiteral("الطلاب"), QStringLiteral("counterText"), 12, false, P::blue);
  word->setAlignment(Qt::AlignCenter);
  counterTexts->addWidget(word);
  counterRow->addLayout(counterTexts);
  head->addWidget(counterBox, 0, Qt::AlignTop);
  column->addLayout(head);

  // Course and status share a row on a wide card and stand one under the other on a narrow one.
  filterRow = new QBoxLayout(QBoxLayout::LeftToRight);
  filterRow->setSpacing(12);
  // A labelled field's box is made first and the field in it (a styled widget moved to another
  // parent is styled again).
  const auto labelled = [this](const QString& text, QVBoxLayout*& col) {
    auto* box = new QWidget(filterCard);
    // The size hint's width is ignored, so the long text of a combo box can't upset the split of
    // the row, which then comes from the stretch factors alone.
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(rosterFieldLabel(box, text));
    return box;
  };
  QVBoxLayout* courseColumn = nullptr;
  QWidget* courseField = labelled(QStringLiteral("المقرر"), courseColumn);
  courseBox = new QComboBox(courseField);
  courseColumn->addWidget(courseBox);
  courseBox->setObjectName(QStringLiteral("courseFilter"));
  // Together with the minimum of 8 characters this keeps the box from growing with the longest
  // course title when renderFilters fills it.
  courseBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  courseBox->setMinimumContentsLength(8);
  courseBox->addItem(QStringLiteral("جميع المقررات"), QString());
  // activated comes only from a choice by the user, not from setCurrentIndex, so filling the box
  // again after a load doesn't start another load.
  connect(courseBox, &QComboBox::activated, this, [this](int index) {
    const QString id = courseBox->itemData(index).toString();
    // Place 0 is the entry for all courses, which renderFilters puts there again each time; it
    // becomes no filter at all.
    courseFilter = index <= 0 ? std::nullopt : std::optional<QString>(id);
    load();
  });
  QVBoxLayout* statusColumn = nullptr;
  QWidget* statusField = labelled(QStringLiteral("حالة الاشتراك"), statusColumn);
  statusBox = new QComboBox(statusField);
  statusColumn->addWidget(statusBox);
  statusBox->setObjectName(QStringLiteral("statusFilter"));
  statusBox->addItem(QStringLiteral("كل الحالات"), QStringLiteral("all"));
  statusBox->addItem(QStringLiteral("نشط"), QStringLiteral("active"));
  statusBox->addItem(QStringLiteral("قيد الانتظار"), QStringLiteral("pending"));
  connect(statusBox, &QComboBox::activated, this, [this](int index) {
    // The item's data is kept, not its Arabic label, because this value is what the request
    // carries.
    statusFilter = statusBox->itemData(index).toString();
    load();
  });
  filterRow->addWidget(courseField, 48);
  filterRow->addWidget(statusField, 52);
  column->addLayout(filterRow);

  QVBoxLayout* searchColumn = nullptr;
  QWidget* searchBox = labelled(QStringLiteral("بحث عن طالب"), searchColumn);
  searchField =
      new SearchField(QStringLiteral("studentSearch"), QStringLiteral("الاسم أو رقم الطالب أو الهاتف"), searchBox);
  searchColumn->addWidget(searchField);
  // Over thousands of enrollments a search per key would stall typing: it waits for a pause.
  searchField->setDebounce(kListSearchPauseMs);
  connect(searchField, &SearchField::searchChanged, this, [this](const QString& text) {
    // Kept apart from the field because later loads read it too: a load searches its new rows with
    // the text in force when it starts.
    searchText = text;
    applySearch();
  });
  column->addWidget(searchBox);
  return filterCard;
}

// ---- rows and texts ----------------------------------------------------------------------------

QString TeacherStudentsPage::courseLabel(const CourseRow& course) {
  // The grade follows the title after a dash, trimmed, and is left out when blank: "Algebra" with
  // grade " 10 " gives "Algebra - 10". A course without a title gets a general word instead of an
  // empty entry.
  const QString title = course.title();
  QString label = title.isEmpty() ? QStringLiteral("مقرر") : title;
  const QString grade = course.grade().trimmed();
  if (!grade.isEmpty()) label += QStringLiteral(" - ") + grade;
  return label;
}

const ColumnList& TeacherStudentsPage::columns() {
  // Built at the first call and shared from then on. Cards, chips and cellText find a column by
  // its key, so a renamed key isn't caught by the compiler.
  static const ColumnList list = {
      {.key = QStringLiteral("name"),
       .header = QStringLiteral("الاسم"),
       .value = viewedBy<RosterRow>([](const RosterRow& row) {
         const QString name = row.studentName().trimmed();
         return name.isEmpty() ? QStringLiteral("بدون اسم") : name;
       })},
      {.key = QStringLiteral("status"),
       .header = QStringLiteral("حالة الاشتراك"),
       .value = viewedBy<RosterRow>([](const RosterRow& row) { return RosterValues::statusLabel(row.status()); })},
      {.key = QStringLiteral("number"),
       .header = QStringLiteral("رقم الطالب"),
       .value = viewedBy<RosterRow>([](const RosterRow& row) { return row.student().studentNumber().trimmed(); })},
      {.key = QStringLiteral("grade"),
       .header = QStringLiteral("الصف"),
       .value = viewedBy<RosterRow>([](const RosterRow& row) { return row.student().grade().trimmed(); })},
      {.key = QStringLiteral("phone"),
       .header = QStringLiteral("الهاتف"),
       .value = viewedBy<RosterRow>([](const RosterRow& row) { return row.student().profile().phone().trimmed(); })},
      {.key = QStringLiteral("course"),
       .header = QStringLiteral("المقرر"),
       .value = viewedBy<RosterRow>([](const RosterRow& row) { return row.course().title().trimmed(); })},
      {.key = QStringLiteral("fee"),
       .header = QStringLiteral("الرسوم"),
       .value = viewedBy<RosterRow>([](const RosterRow& row) { return RosterValues::money(row.feeAmount()); })},
      {.key = QStringLiteral("paid"),
       .header = QStringLiteral("المدفوع"),
       .value = viewedBy<RosterRow>([](const RosterRow& row) { return RosterValues::money(row.paidAmount()); })},
      // Fee minus paid, not held at 0: an overpaid enrollment shows what was paid over.
      {.key = QStringLiteral("remaining"),
       .header = QStringLiteral("المتبقي"),
       .value = viewedBy<RosterRow>(
           [](const RosterRow& row) { return RosterValues::money(row.feeAmount() - row.paidAmount()); })},
  };
  return list;
}

QString TeacherStudentsPage::cellText(const RosterRow& row, QStringView key) {
  const ColumnList& list = columns();
  const int index = columnIndex(list, key);
  // An unknown key gives an empty text, which a card treats just like a missing value.
  return index < 0 ? QString() : list[index].value(row);
}

TeacherStudentsPage::Card TeacherStudentsPage::cardOf(const RosterRow& row) {
  Card c;
  const RosterRow& enrollment = row;
  c.name = cellText(row, u"name");
  const QString status = enrollment.status();
  c.status = cellText(row, u"status");
  c.statusColor = RosterValues::statusColor(status);
  const QString number = cellText(row, u"number");
  const QString grade = cellText(row, u"grade");
  const QString phone = cellText(row, u"phone");
  // Only values that exist are added, in the order number, grade, phone, which paintCard counts on
  // when it pairs them with icons.
  if (!number.isEmpty()) c.info << QStringLiteral("رقم: ") + number;
  if (!grade.isEmpty()) c.info << QStringLiteral("الصف: ") + grade;
  if (!phone.isEmpty()) c.info << phone;
  c.course = cellText(row, u"course");
  c.fee = enrollment.feeAmount();
  c.paid = enrollment.paidAmount();
  c.remaining = c.fee - c.paid;
  // Red only while something is owed: a fee of 100 with 60 paid leaves 40 in red, while 100 paid
  // gives 0 and 120 paid gives -20, both green.
  c.remainingColor = c.remaining > 0 ? P::red : P::green;
  return c;
}

// The first three are offered for every status. A cancelled or expired enrollment can also be
// reactivated and an active one cancelled; any other status, such as pending, gets neither. A new
// key needs a text in actionText and a branch in runAction too.
QStringList TeacherStudentsPage::actionKeys(const RosterRow& row) {
  QStringList keys = {QStringLiteral("details"), QStringLiteral("change_password"), QStringLiteral("edit")};
  const QString status = row.status();
  if (status == QLatin1String("cancelled") || status == QLatin1String("expired")) keys << QStringLiteral("reactivate");
  else if (status == QLatin1String("active")) keys << QStringLiteral("cancel");
  return keys;
}

QString TeacherStudentsPage::actionText(const QString& key) {
  static const QHash<QString, QString> texts = {
      {QStringLiteral("details"), QStringLiteral("عرض التفاصيل")},
      {QStringLiteral("change_password"), QStringLiteral("تغيير كلمة المرور")},
      {QStringLiteral("edit"), QStringLiteral("تعديل الاشتراك")},
      {QStringLiteral("reactivate"), QStringLiteral("إعادة التفعيل")},
      {QStringLiteral("cancel"), QStringLiteral("إلغاء الاشتراك")},
  };
  return texts.value(key);
}

// ---- state -------------------------------------------------------------------------------------

bool TeacherStudentsPage::isLoading() const { return loads->isBusy(); }

int TeacherStudentsPage::loadCount() const { return loads->finishedCount(); }

int TeacherStudentsPage::shownCount() const { return model->rowCount(); }

Held<RosterRow> TeacherStudentsPage::shownRow(int index) const { return viewAt<RosterRow>(model, index).kept(); }

void TeacherStudentsPage::load() {
  // Cleared before the start so that an earlier failure isn't shown during the new attempt. If
  // this load fails as well, only error is set, and the courses and enrollments read before stay
  // in the page.
  error.reset();
  loads->start<RosterRead>(
      fetchRoster(courseRepository, repository, courseFilter, statusFilter, searchText),
      [this](RosterRead read) {
        courses = std::move(read.courses);
        enrollments = std::move(read.rows);
        // A hundred thousand texts take longer than a frame to free.
        if (searchTexts) poolwork::release(std::exchange(searchTexts, std::move(read.searchTexts)));
        else searchTexts = std::move(read.searchTexts);
        // Left for render() to take once. The indices travel with the search that produced them,
        // as the user may have typed on during the load.
        loadedShown.emplace(std::move(read.search), std::move(read.shown));
      },
      [this](const std::exception& e) { error = AppErrorMessage::safeMessage(e); });
}

void TeacherStudentsPage::render() {
  const bool loading = loads->isBusy();
  refreshAction->setEnabled(!loading);
  addAction->setEnabled(!loading);
  addButton->setEnabled(!loading);
  placeFloatingButton(this, addButton);
  // While a load is shown or has failed, nothing below runs. Its retry starts a new load.
  if (showLoadOrError(body, *loads, error, QString(), [this] { load(); })) return;
  renderFilters();
  // Rows read anew show under the search in force: the load searched already, and a search typed
  // while it ran is worked out anew.
  if (loadedShown) {
    // Blanks at the ends and letter case don't count, so "Ali " and "ali" are the same search and
    // the load's result is used without searching again.
    if (loadedShown->first.trimmed().toLower() == searchText.trimmed().toLower()) {
      // A search still running was started on the texts from before this load. Its indices would
      // point into the old rows, so it must not answer after the new ones are in place.
      searchWork->cancel();
      QList<int> shown = std::move(loadedShown->second);
      loadedShown.reset();
      showShown(std::move(shown));
    } else {
      loadedShown.reset();
      applySearch();
    }
  }
  body->showContent();
}

void TeacherStudentsPage::renderFilters() {
  // Clearing and filling move the current index several times; with the signals blocked no
  // listener takes that for a choice.
  const QSignalBlocker block(courseBox);
  courseBox->clear();
  courseBox->addItem(QStringLiteral("جميع المقررات"), QString());
  for (const CourseRow course : courses) {
    const QString label = courseLabel(course);
    courseBox->addItem(label, course.id());
    courseBox->setItemData(courseBox->count() - 1, tx::plainToolTip(label), Qt::ToolTipRole);
  }
  // The choice is found again by the course's id, since clearing loses the index and the new list
  // may have another order. Without a course filter it stays at 0, all courses.
  int chosen = 0;
  if (courseFilter)
    for (int i = 1; i < courseBox->count(); ++i)
      if (courseBox->itemData(i).toString() == *courseFilter) chosen = i;
  courseBox->setCurrentIndex(chosen);
  const QSignalBlocker blockStatus(statusBox);
  // findData gives -1 for a value that isn't in the box; the maximum turns that into the first
  // entry.
  statusBox->setCurrentIndex(std::max(0, statusBox->findData(statusFilter)));
}

// Called on the pool while rows are decoded, so it may use nothing but the row it is given. Status
// and amounts aren't part of the text.
QString TeacherStudentsPage::searchTextOf(const RosterRow& row) {
  const StudentRow student = row.student();
  const ProfileRow profile = student.profile();
  return rowSearchText(
      {profile.fullName(), profile.phone(), student.studentNumber(), student.grade(), row.course().title()});
}

void TeacherStudentsPage::applySearch() {
  // Before the first load there is nothing to search: the load searches what it reads.
  if (!searchTexts) return;
  // The job holds the texts and its own copy of the query, so a reload or further typing can't
  // change what it is reading. The stop test lets it give up midway once it is no longer wanted.
  std::function<QList<int>(const RowWork::Stop&)> work = [texts = searchTexts,
                                                          query = searchText](const RowWork::Stop& stop) {
    return rowsHolding(*texts, query, [&stop] { return stop(); });
  };
  searchWork->start<QList<int>>(qsizetype(searchTexts->size()), std::move(work),
                                [this](QList<int> shown) { showShown(std::move(shown)); });
}

// The joined text names what the rows answer: search, status and course. Changing any of the three
// gives another text, while a plain reload gives the same one.
void TeacherStudentsPage::showShown(QList<int> shown) {
  // The list shows the page's own rows by index: no row is copied, and the card the list had
  // current stays current where it is still shown.
  model->showRows(enrollments, std::move(shown),
                  searchText + QLatin1Char('\n') + statusFilter + QLatin1Char('\n') + courseFilter.value_or(QString()));
  showSearchResult();
}

void TeacherStudentsPage::showSearchResult() {
  const int shown = model->rowCount();
  // The counter follows the search: it gives the cards shown, not the enrollments loaded.
  counter->setText(QString::number(shown));
  listOrEmpty->setCurrentIndex(shown == 0 ? 1 : 0);
}

bool TeacherStudentsPage::isSearching() const {
  // The field's text differs from its query while the typing pause is still running, so a search
  // counts as under way before any work has begun.
  return (searchField && searchField->text() != searchField->query()) || searchWork->isRunning();
}

void TeacherStudentsPage::showMessage(const QString& text) {
  // The message on display is taken down first, so that the new one needn't share the space or
  // wait for it.
  tx::SnackBar::hideCurrent(this);
  tx::SnackBar::show(this, text);
}

void TeacherStudentsPage::setBusy(bool on) {
  busy = on;
  // Sized at each call because no layout keeps it in step. The cover stops the mouse, but keys can
  // still reach the list under it; the busy flag, tested in rowActionAllowed, is what refuses
  // those.
  busyCover->setGeometry(busyCover->parentWidget()->rect());
  busyCover->setVisible(on);
  if (on) busyCover->raise();
}

// Asked before a menu opens and again before its action runs, because a load or a write can begin
// in between.
bool TeacherStudentsPage::rowActionAllowed() const { return !busy && !loads->isBusy(); }

// ---- layout ------------------------------------------------------------------------------------

void TeacherStudentsPage::layFilters() {
  const QMargins margins = filterCard->layout()->contentsMargins();
  const bool narrow = filterCard->width() - margins.left() - margins.right() < kRosterNarrowWidth;
  // Leaves early when nothing changes, so that dragging the window's edge doesn't lay the row out
  // anew at each step. The direction is compared as well as the flag, so the flag alone can't hide
  // a row that doesn't match it.
  if (narrow == narrowFilters && filterRow->direction() == (narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight))
    return;
  narrowFilters = narrow;
  filterRow->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  // Stacked, each takes the full width; side by side, 48 and 52 parts of what the gap leaves.
  filterRow->setStretch(0, narrow ? 0 : 48);
  filterRow->setStretch(1, narrow ? 0 : 52);
}

void TeacherStudentsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The floating button is in no layout, so each new window size has to place it again.
  placeFloatingButton(this, addButton);
}

bool TeacherStudentsPage::eventFilter(QObject* watched, QEvent* event) {
  // Events come while the page is still being built.
  if (!filterRow || !busyCover || !view) return QWidget::eventFilter(watched, event);
  // A resize is only noted here and still goes on to its widget; the branches that open a menu
  // return true and so keep the event from the view.
  if (watched == filterCard && event->type() == QEvent::Resize) layFilters();
  if (watched == busyCover->parentWidget() && event->type() == QEvent::Resize)
    busyCover->setGeometry(busyCover->parentWidget()->rect());
  if (watched == view->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex index = view->indexAt(mouse->position().toPoint());
    if (mouse->button() == Qt::LeftButton && index.isValid()) {
      if (RosterCardDelegate::actionRect(view->visualRect(index), view->layoutDirection())
              .contains(mouse->position().toPoint())) {
        // The card becomes current before its menu opens, so that the keyboard carries on from the
        // card that was clicked. A release elsewhere on a card is left to the view.
        view->setCurrentIndex(index);
        openActions(index.row());
        return true;
      }
    }
  }
  if (watched == view->viewport() && event->type() == QEvent::ContextMenu) {
    const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(QCursor::pos()));
    // A right click anywhere on a card opens its menu; over the empty area there is no row and the
    // event passes on.
    if (index.isValid()) {
      openActions(index.row());
      return true;
    }
  }
  if (watched == view && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The whole menu can be reached without a mouse. With no current card the keys keep their
    // usual meaning for the view.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Menu) &&
        view->currentIndex().isValid()) {
      openActions(view->currentIndex().row());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- the card's menu ---------------------------------------------------------------------------

QMenu* TeacherStudentsPage::openActions(int index) {
  // Gives null when the place isn't on show or actions are refused, and callers swallow the event
  // all the same.
  if (index < 0 || index >= model->rowCount() || !rowActionAllowed()) return nullptr;
  // The actions keep the row itself, not its index: a reload or search while the menu is open may
  // put another enrollment at that index.
  const Held<RosterRow> row = viewAt<RosterRow>(model, index).kept();
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("enrollmentActions"));
  // The menu deletes itself when it closes, and popup() below doesn't wait for that. The returned
  // pointer is good only while the menu is open.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const QString& key : actionKeys(row)) {
    QAction* action = menu->addAction(actionText(key));
    action->setObjectName(key);
    connect(action, &QAction::triggered, this, [this, key, row] { runAction(key, row); });
  }
  const QModelIndex at = model->index(index);
  const QRect button = RosterCardDelegate::actionRect(view->visualRect(at), view->layoutDirection());
  // The rectangles are in viewport coordinates, so the viewport does the mapping. A menu opened by
  // key or right click also appears under the card's button, not at the pointer.
  menu->popup(view->viewport()->mapToGlobal(button.bottomLeft()));
  return menu;
}

void TeacherStudentsPage::runAction(const QString& key, Held<RosterRow> row) {
  // The menu may have stood open for a while, so the permission from openActions isn't relied on.
  // A key without a branch below does nothing.
  if (!rowActionAllowed()) return;
  if (key == QLatin1String("details")) return showStudentDetails(row);
  if (key == QLatin1String("change_password")) return showChangeStudentPasswordDialog(row);
  if (key == QLatin1String("edit")) return showEditEnrollmentDialog(row);
  if (key == QLatin1String("reactivate")) return reactivateEnrollment(row);
  if (key == QLatin1String("cancel")) return cancelEnrollment(row);
}

// ---- dialogs -----------------------------------------------------------------------------------

void TeacherStudentsPage::showAddStudentDialog() {
  if (loads->isBusy()) return;
  tx::detach(openAdd(), "add student");
}

QCoro::Task<> TeacherStudentsPage::openAdd() {
  // Taken before the wait, because the page can be destroyed while the dialog is open. After a
  // co_await the guard is tested first and no member is touched if the page is gone; the other
  // tasks here follow the same pattern.
  auto guard = alive.guard();
  const bool added = co_await dialogs->addStudent(courses, courseFilter);
  // False from the dialog means nothing was added, so there is neither a message nor a reload.
  if (!guard || !added) co_return;
  showMessage(QStringLiteral("تمت إضافة الطالب إلى المقرر بنجاح."));
  load();
}

void TeacherStudentsPage::showStudentDetails(Held<RosterRow> row) {
  if (!rowActionAllowed()) return;
  tx::detach(openDetails(std::move(row)), "enrollment details");
}

QCoro::Task<> TeacherStudentsPage::openDetails(Held<RosterRow> row) {
  auto guard = alive.guard();
  const std::optional<Held<RosterRow>> details = co_await dialogs->showDetails(std::move(row));
  if (!guard || !details) co_return;
  // The details dialog answers with a row when editing is to follow, and with nothing when it was
  // just closed. The row it hands back is the one edited.
  showEditEnrollmentDialog(*details);
}

void TeacherStudentsPage::showEditEnrollmentDialog(Held<RosterRow> row) {
  // Only a running write holds this back, not a load. The row is held by the task, so a reload
  // replacing the list doesn't take it away from the dialog.
  if (busy) return;
  tx::detach(openEdit(std::move(row)), "edit enrollment");
}

QCoro::Task<> TeacherStudentsPage::openEdit(Held<RosterRow> row) {
  auto guard = alive.guard();
  const bool saved = co_await dialogs->editEnrollment(std::move(row));
  if (!guard || !saved) co_return;
  showMessage(QStringLiteral("تم تحديث اشتراك الطالب."));
  load();
}

void TeacherStudentsPage::showChangeStudentPasswordDialog(Held<RosterRow> row) {
  if (busy) return;
  // The page waits for no answer and doesn't reload: no column shows a password.
  tx::detach(dialogs->changePassword(std::move(row)), "student password");
}

// ---- cancel and reactivate -----------------------------------------------------------------------

void TeacherStudentsPage::cancelEnrollment(Held<RosterRow> row) {
  if (!rowActionAllowed()) return;
  tx::detach(removeEnrollment(std::move(row)), "cancel enrollment");
}

QCoro::Task<> TeacherStudentsPage::removeEnrollment(Held<RosterRow> row) {
  // Read before the question is asked, so the write goes to the enrollment that was picked
  // whatever the list shows by then. Without an id the task ends quietly, before any dialog.
  const QString id = row.id();
  if (id.isEmpty()) co_return;
  auto guard = alive.guard();
  const ProfileRow profile = row.student().profile();
  const QString name = profile.hasFullName() ? profile.fullName() : QStringLiteral("الطالب");
  ConfirmSpec question{.name = QStringLiteral("cancelEnrollmentDialog"),
                       .title = QStringLiteral("إلغاء اشتراك الطالب"),
                       .text = QStringLiteral("هل تريد إلغاء اشتراك \"") + name + QStringLiteral("\" في هذا المقرر؟"),
                       .confirmText = QStringLiteral("نعم، إلغاء الاشتراك"),
                       .destructive = true,
                       .cancelText = QStringLiteral("لا")};
  const bool confirmed = co_await askConfirm(this, std::move(question));
  // Everything may have changed while the question was open, so all is tested anew. The guard
  // comes first, since rowActionAllowed reads the page's members.
  if (!guard || !confirmed || !rowActionAllowed()) co_return;
  const auto repo = repository;
  // The repository is held by the task itself, so the request can finish even if the page, and its
  // own hold on the repository, is gone.
  QCoro::Task<> change = keepAlive(repo, repo->removeStudentFromCourse(id));
  co_await rowWrite(std::move(change), QStringLiteral("تم إلغاء اشتراك الطالب."));
}

void TeacherStudentsPage::reactivateEnrollment(Held<RosterRow> row) {
  if (!rowActionAllowed()) return;
  tx::detach(activateEnrollment(std::move(row)), "reactivate enrollment");
}

QCoro::Task<> TeacherStudentsPage::activateEnrollment(Held<RosterRow> row) {
  // Unlike cancelling, this asks no question. There is no wait between the test in
  // reactivateEnrollment and the write, so the test needn't be repeated.
  const QString id = row.id();
  if (id.isEmpty()) co_return;
  const auto repo = repository;
  QCoro::Task<> change = keepAlive(repo, repo->updateStudentEnrollment(id, QStringLiteral("active")));
  co_await rowWrite(std::move(change), QStringLiteral("تمت إعادة تفعيل اشتراك الطالب."));
}

QCoro::Task<> TeacherStudentsPage::rowWrite(QCoro::Task<> change, QString successText) {
  auto guard = alive.guard();
  // Set before the first wait, so that a second action is already refused when control returns to
  // the event loop.
  setBusy(true);
  // The cover keeps the cards from starting a second row action; the page reloads after success.
  WriteSpec spec{.successText = successText, .reload = [this] { load(); }};
  tx::SnackBar::hideCurrent(this);
  const bool done = co_await runWrite(this, std::move(change), std::move(spec));
  Q_UNUSED(done);
  // The cover comes off whatever runWrite answered, as the reload is its own step in the spec. If
  // the page went away during the write, there is no cover left to touch.
  if (guard) setBusy(false);
}
