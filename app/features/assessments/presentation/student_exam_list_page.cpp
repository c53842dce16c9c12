/*
 * Lists a course's published exams as tappable cards and opens the details page for the one
 * chosen. The constructor builds the frame and an empty keyed column, then starts a load; when the
 * load reports back, render() picks between the loading or error view, the empty view and the
 * cards. A card carries its exam's id as a property, and both ways of tapping look that id up in
 * the loaded listing before a page is pushed. Coming back from the details page loads the list
 * again. Status is worked out from the service clock at the moment it is asked for, not stored
 * with the rows.
 */
#include "app/features/assessments/presentation/student_exam_list_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/held_views.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "app/features/assessments/data/exam_window.h"
#include "app/features/assessments/data/student_exam_repository.h"
#include "app/features/assessments/presentation/student_exam_details_page.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
using P = PageKit;

// A free coroutine with by-value parameters: its frame owns the repository pointer and the course
// id, so the fetch does not depend on the page still being there.
QCoro::Task<StudentExamListPage::Listing> publishedExams(std::shared_ptr<StudentExamRepository> repository,
                                                         QString courseId) {
  StudentExamListPage::Listing listing;
  listing.exams = co_await repository->getPublishedExams(courseId);
  co_return listing;
}
}  // namespace

StudentExamListPage::StudentExamListPage(AppServices& services, QString courseId, QString courseTitle, QWidget* parent)
    : QWidget(parent),
      services_(services),
      repository(services.get<StudentExamRepository>()),
      courseId_(std::move(courseId)),
      courseTitle_(std::move(courseTitle)) {
  const PageFrame frame = framePage(this, {.name = QStringLiteral("StudentExamListPage"),
                                           .title = QStringLiteral("امتحانات ") + courseTitle_,
                                           .centred = false,
                                           .reload = [this] { loadExams(); }});
  body = new PageBody(frame.host);
  const ScrollColumn list = scrollColumn(body->contentParent(), QStringLiteral("examList"));
  body->setContent(list.scroll);
  // A card shows its exam as it stands in the exam window now, so a reload refills the card of an
  // exam whose window opened or closed meanwhile, and leaves the others as they are.
  cards = new KeyedColumn(
      overViews<ExamRow>([this](const ExamRow&, QWidget* parent) { return makeExamCard(parent); }),
      rebuildWhenChangedWith(overViews<ExamRow>([this](const ExamRow& exam) { return statusNow(exam).text; }),
                             overViews<ExamRow>([this](QWidget* card, const ExamRow& exam) {
                               fillExamCard(static_cast<TapCard*>(card), exam);
                             })),
      list.content);
  cards->setSpacing(12);
  list.column->addWidget(cards);
  list.column->addStretch();
  // Comes last because render(), which the load calls back into, uses the body and the cards made
  // above.
  loadExams();
}

int StudentExamListPage::loadCount() const { return exams_->finishedCount(); }

// The start is tested first, so an exam that has not begun reads as not started whatever its end
// time says. Only the last case, started and not ended, sets open, which is what fillExamCard()
// uses to enable the button. The time is a parameter, so the result depends on nothing but the
// arguments.
StudentExamListPage::Status StudentExamListPage::examStatus(const ExamRow& exam, const QDateTime& nowUtc) {
  if (!ExamWindow::hasStarted(exam, nowUtc)) return {QStringLiteral("لم يبدأ بعد"), P::orange, false};
  if (ExamWindow::hasEnded(exam, nowUtc)) return {QStringLiteral("انتهى"), P::red, false};
  return {QStringLiteral("متاح"), P::green, true};
}

StudentExamListPage::Status StudentExamListPage::statusNow(const ExamRow& exam) const {
  return examStatus(exam, services_.clock().nowUtc());
}

void StudentExamListPage::loadExams() { exams_->fetch(publishedExams(repository, courseId_)); }

void StudentExamListPage::render() {
  // A true result means the body already shows the load or its error, with loadExams() as the
  // retry, so the listing is not read in that case.
  if (exams_->showLoadOrError(body, QStringLiteral("حدث خطأ أثناء تحميل الامتحانات"), [this] { loadExams(); })) return;
  if (exams_->value().exams.isEmpty()) {
    body->showEmpty(AppIcon::Quiz, QStringLiteral("لا توجد امتحانات منشورة حاليًا"),
                    QStringLiteral("ستظهر الامتحانات هنا عند نشرها من المعلم."));
    return;
  }
  cards->setRows(exams_->value().exams);
  body->showContent();
}

QWidget* StudentExamListPage::makeExamCard(QWidget* parent) {
  auto* card = new TapCard(parent, QStringLiteral("examCard"));
  card->setProperty("card", true);
  card->setFrameShape(QFrame::StyledPanel);
  card->setAutoFillBackground(true);
  card->setCursor(Qt::PointingHandCursor);
  auto* col = new QVBoxLayout(card);
  col->setSpacing(8);
  // The id is read from the property at the moment of the tap, not captured here, because
  // fillExamCard() sets it after the card is made.
  connect(card, &TapCard::tapped, this, [this, card] { openExamById(card->property("examId").toString()); });
  return card;
}

// Adds the contents to the column that makeExamCard() gave the card, so it relies on that layout
// being a QVBoxLayout. The status is taken once at the top, which keeps the chip, the button's
// text and its enabled state in agreement even if the window opens or closes during the fill.
void StudentExamListPage::fillExamCard(TapCard* card, const ExamRow& row) {
  const Status status = statusNow(row);
  card->setProperty("examId", row.id());
  auto* col = static_cast<QVBoxLayout*>(card->layout());
  auto* top = new QHBoxLayout;
  // Titles and instructions in Latin letters still start at the page's start side.
  auto* titleLabel = P::label(card, row.titleOr(QStringLiteral("امتحان")), QStringLiteral("examTitle"), 17, true);
  titleLabel->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
  top->addWidget(titleLabel, 1);
  auto* chip = P::chip(card, status.text, status.color, QStringLiteral("examStatusChip"));
  chip->setProperty("color", status.color.name());
  top->addWidget(chip, 0, Qt::AlignTop);
  col->addLayout(top);
  const QString instructions = row.instructions();
  // Instructions made of nothing but spaces add no label, so the card has no blank gap.
  if (!instructions.trimmed().isEmpty()) {
    auto* text = P::label(card, instructions, QStringLiteral("examInstructions"), 0, false, P::grey);
    P::limitLines(text, 3);
    text->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignTop);
    col->addWidget(text);
  }
  auto* line = PageKit::divider(card);
  col->addWidget(line);
  auto* info = new QHBoxLayout;
  const auto item = [&](const QString& kind, AppIcon glyph, const QString& text, const QString& name) {
    info->addWidget(P::icon(card, kind, glyph, P::grey, 18));
    auto* l = P::label(card, text, name);
    l->setWordWrap(false);
    info->addWidget(l);
    info->addSpacing(16);
  };
  item(QStringLiteral("timer"), AppIcon::Clock, row.durationText(),
       QStringLiteral("examDuration"));
  item(QStringLiteral("repeat"), AppIcon::Refresh, row.attemptsText(),
       QStringLiteral("examAttempts"));
  info->addStretch();
  col->addLayout(info);
  // A closed exam shows its status as the button's text, with a lock. The disabled state covers
  // the button alone: a tap on the card itself still opens the details.
  auto* button = status.open ? P::iconButton(card, QStringLiteral("عرض الامتحان"), AppIcon::ArrowForward,
                                             QStringLiteral("examOpenButton"))
                             : P::iconButton(card, status.text, AppIcon::Lock, QStringLiteral("examOpenButton"));
  button->setEnabled(status.open);
  col->addWidget(button);
  connect(button, &QPushButton::clicked, this, [this, card] { openExamById(card->property("examId").toString()); });
}

// Goes through the current listing, so an id that a later load has dropped opens nothing.
void StudentExamListPage::openExamById(const QString& id) {
  for (const ExamRow& exam : exams_->value().exams)
    if (exam.id() == id) {
      tx::detach(openExam(id), "open exam");
      return;
    }
}

// Takes the id by value because the coroutine is detached: a reference could dangle once the
// caller returns at the first suspension.
QCoro::Task<> StudentExamListPage::openExam(QString id) {
  if (id.isEmpty()) co_return;
  auto* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  auto guard = alive.guard();
  co_await navigator->push(new StudentExamDetailsPage(services_, id, courseTitle_, navigator));
  // The page may have been destroyed while the details were open, so the guard, taken before the
  // wait, is checked before any member is touched.
  if (!guard) co_return;
  loadExams();
}
