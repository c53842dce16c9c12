/*
 * Looks up one course by a typed code and sends a request to join it, with widgets that are built
 * once and changed in place. searchCourse and requestEnrollment write errorText, successText and
 * foundCourse, and render turns these, together with the busy state of the two loads, into what is
 * visible. The result handlers passed to the loads just store their outcome; the redraw comes from
 * the callback given to PageLoad in the constructor. A search drops the previous course and
 * cancels a running join request first, so a late reply is not shown against another course.
 */
#include "app/features/students/presentation/student_join_course_page.h"

#include "app/core/data/course_rows.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/centred_column.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/part_look.h"
#include "platform/failures/failures.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <QValidator>
#include <QVBoxLayout>

namespace {
using P = PageKit;

constexpr int kIconSize = 20;

// Letters typed into the code field come out as capitals.
class UpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Acceptable is returned even for an empty text, because QLineEdit withholds returnPressed while
  // its validator is not satisfied. searchCourse can then answer an empty code with its own
  // message.
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

// A framed message box whose text changes in place; hidden while there is no text.
void showMessage(QFrame* box, const std::optional<QString>& text) {
  box->setVisible(text.has_value());
  if (!text) return;
  box->setProperty("text", *text);
  // The label inside the box is found by name: errorBox must hold a QLabel called errorBoxText. If
  // one of the two names changes, the label is no longer found and the box keeps its old text.
  if (auto* label = box->findChild<QLabel*>(box->objectName() + QStringLiteral("Text"))) label->setText(*text);
}

// A circle of the colour's tint with the icon in that colour.
QLabel* iconBadge(QWidget* parent, const QString& kind, AppIcon icon, const QColor& color, int iconSize, int diameter) {
  auto* badge = P::icon(parent, kind, icon, color, iconSize);
  // The label is made larger than its icon (80 against 40 for the school badge) so that the tint
  // shows around it.
  badge->setFixedSize(diameter, diameter);
  roundBadge(badge, P::tint(color, 40));
  return badge;
}

// The look-up and the request keep the repository for as long as they run.
QCoro::Task<std::optional<Held<CourseRow>>> findCourseWithCode(std::shared_ptr<CourseRepository> repository, QString code) {
  // The parameters are taken by value, so the coroutine frame owns the code and a share of the
  // repository. References could dangle, since searchCourse returns while the look-up is still
  // waiting.
  co_return co_await repository->findCourseByJoinCode(code);
}

QCoro::Task<> sendJoinRequest(std::shared_ptr<CourseRepository> repository, QString courseId,
                              std::optional<double> fee) {
  co_await repository->requestCourseEnrollment(courseId, fee);
}
}  // namespace

// ---- the page ----------------------------------------------------------------------------------

StudentJoinCoursePage::StudentJoinCoursePage(AppServices& services, QWidget* parent)
    : QWidget(parent), repository(services.get<CourseRepository>()) {
  const PageFrame frame =
      framePage(this, {.name = QStringLiteral("StudentJoinCoursePage"), .title = QStringLiteral("الانضمام إلى مقرر")});

  const CentredColumn centred = centredScrollColumn(frame.host->parentWidget(), QStringLiteral("joinList"), 640);
  centred.across->setContentsMargins(20, 20, 20, 20);
  QWidget* content = centred.content;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  frame.host->addWidget(centred.scroll);

  const QColor primary = palette().color(QPalette::Highlight);
  col->addWidget(iconBadge(content, QStringLiteral("school"), AppIcon::School, primary, 40, 80), 0, Qt::AlignHCenter);
  auto* heading = P::label(content, QStringLiteral("الانضمام إلى مقرر جديد"), QStringLiteral("joinHeading"), 22, true);
  heading->setAlignment(Qt::AlignCenter);
  col->addWidget(heading);
  auto* lead = P::label(content, QStringLiteral("أدخل كود المقرر الذي حصلت عليه من المعلم."), {}, 0, false, P::grey);
  lead->setAlignment(Qt::AlignCenter);
  col->addWidget(lead);

  LabeledField field = makeLabeledField(content, QStringLiteral("كود المقرر"), QStringLiteral("joinCodeField"));
  codeController = field.edit;
  codeController->setPlaceholderText(QStringLiteral("مثال: TVX-8K4P2M"));
  codeController->setValidator(new UpperCaseValidator(codeController));
  // Codes are Latin letters and digits, so the field runs left to right within the Arabic page;
  // its leading position, where the key icon goes, is then the left edge.
  codeController->setLayoutDirection(Qt::LeftToRight);
  auto* key = new QAction(appIcon(AppIcon::Key, P::grey, kIconSize), QString(), codeController);
  key->setObjectName(QStringLiteral("joinCodeIcon"));
  codeController->addAction(key, QLineEdit::LeadingPosition);
  connect(codeController, &QLineEdit::returnPressed, this, &StudentJoinCoursePage::searchCourse);
  col->addWidget(field.box);
  PageKit::opensTyping(this, codeController);

  searchButton =
      new IconButton(QStringLiteral("البحث عن المقرر"), AppIcon::Search, QStringLiteral("searchCourseButton"), content);
  searchButton->setFixedHeight(52);
  connect(searchButton, &QPushButton::clicked, this, &StudentJoinCoursePage::searchCourse);
  col->addWidget(searchButton);

  // Both notices start with an empty text and are hidden by the first render, because neither
  // errorText nor successText is set yet.
  errorBox = P::notice(content, QString(), P::red, QStringLiteral("errorBox"), AppIcon::Error);
  col->addWidget(errorBox);
  successBox = P::notice(content, QString(), P::green, QStringLiteral("successBox"), AppIcon::CheckCircle);
  col->addWidget(successBox);

  // The card is built once with blank labels; render fills and shows it when a search has found a
  // course.
  courseCard = P::card(content, QStringLiteral("foundCourseCard"));
  auto* cardCol = new QVBoxLayout(courseCard);
  cardCol->setSpacing(10);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addWidget(iconBadge(courseCard, QStringLiteral("book"), AppIcon::Book, P::blue, 24, 44));
  courseTitle = CardParts::startAligned(P::label(courseCard, {}, QStringLiteral("foundCourseTitle"), 18, true));
  top->addWidget(courseTitle, 1);
  cardCol->addLayout(top);
  courseSubject =
      CardParts::startAligned(P::label(courseCard, {}, QStringLiteral("foundCourseSubject"), 0, false, P::grey));
  cardCol->addWidget(courseSubject);
  courseDescription = CardParts::startAligned(P::label(courseCard, {}, QStringLiteral("foundCourseDescription")));
  cardCol->addWidget(courseDescription);
  auto* chips = new QHBoxLayout;
  gradeChip = P::chip(courseCard, {}, P::blue, QStringLiteral("foundGradeChip"));
  chips->addWidget(gradeChip);
  feeChip = P::chip(courseCard, {}, P::teal, QStringLiteral("foundFeeChip"));
  chips->addWidget(feeChip);
  chips->addStretch();
  cardCol->addLayout(chips);
  requestButton = new IconButton(QStringLiteral("طلب الانضمام إلى المقرر"), AppIcon::PersonAdd,
                                 QStringLiteral("requestJoinButton"), courseCard);
  requestButton->setFixedHeight(52);
  connect(requestButton, &QPushButton::clicked, this, &StudentJoinCoursePage::requestEnrollment);
  cardCol->addWidget(requestButton);
  col->addWidget(courseCard);
  col->addStretch();
  // The loads are made after the widgets and before the first render: render reads searches
  // straight away, and the callbacks touch the buttons, boxes and card built above.
  searches = new PageLoad(this, [this] { render(); });
  requests = new PageLoad(this, [this] { render(); });
  render();
}

// A course without a usable price yields 0.0, so sendJoinRequest gets a number from this page even
// though its fee parameter may be empty.
double StudentJoinCoursePage::courseFee(const CourseRow& course) { return course.priceNumber().value_or(0.0); }

QString StudentJoinCoursePage::cleanError(const std::exception& error) {
  // Refusals are recognised by phrases inside the failure's own text, so these literals must stay
  // in step with the wording used where the failure is raised. Text without a known phrase goes on
  // to the prefix test and then to safeMessage.
  const QString own = tx::describe(error).text;
  if (own.contains(QStringLiteral("مشترك بالفعل"))) return QStringLiteral("أنت مشترك بالفعل في هذا المقرر.");
  if (own.contains(QStringLiteral("قيد المراجعة"))) return QStringLiteral("لديك طلب انضمام قيد المراجعة لهذا المقرر.");
  // An earlier enrollment that ended, or stands in another state, refuses the request for good: the
  // student reads why, not a failure to try again.
  if (own.contains(QStringLiteral("انتهى التسجيل السابق")))
    return QStringLiteral("انتهى التسجيل السابق. يلزم معالجة حالة التسجيل المنتهي قبل إرسال طلب انضمام جديد، مع الحفاظ "
                          "على السجل المالي السابق.");
  // The prefix ends where the state's name begins. A message made of this prefix and "paused" is
  // shown whole, so the student sees the state; the same words later in the message, or in another
  // exception type, do not match.
  static const QString otherState = QStringLiteral("لا يمكن إرسال طلب انضمام بسبب حالة التسجيل الحالية: ");
  if (const auto* failure = dynamic_cast<const tx::OperationFailure*>(&error);
      failure && failure->message().startsWith(otherState))
    return failure->message();
  return AppErrorMessage::safeMessage(error);
}

void StudentJoinCoursePage::searchCourse() {
  codeController->clearFocus();
  const QString code = codeController->text().trimmed();
  // The running request belongs to the course about to be dropped, so it is cancelled before the
  // state is cleared; otherwise its answer could put a message over the new search.
  requests->cancel();
  errorText.reset();
  successText.reset();
  foundCourse.reset();
  if (code.isEmpty()) {
    // An earlier search may still be waiting. Without this cancel it could bring up a course card
    // beneath the message that asks for a code.
    searches->cancel();
    errorText = QStringLiteral("يرجى إدخال كود المقرر.");
    // No load is started on this path, so the redraw is called directly.
    render();
    return;
  }
  searches->start<std::optional<Held<CourseRow>>>(
      findCourseWithCode(repository, code),
      [this](std::optional<Held<CourseRow>> course) {
        // No match is an answer and not a failure: the look-up succeeded with an empty optional. A
        // look-up that failed goes to the handler below, with a different lead text.
        if (!course) errorText = QStringLiteral("لم يتم العثور على مقرر بهذا الكود.");
        else foundCourse = std::move(*course);
      },
      [this](const std::exception& e) {
        errorText = QStringLiteral("تعذر البحث عن المقرر: ") + AppErrorMessage::safeMessage(e);
      });
}

void StudentJoinCoursePage::requestEnrollment() {
  // The busy test drops a second click while the first request is still running.
  if (!foundCourse || requests->isBusy()) return;
  const QString id = foundCourse->id();
  if (id.isEmpty()) {
    errorText = QStringLiteral("بيانات المقرر غير صحيحة.");
    render();
    return;
  }
  errorText.reset();
  successText.reset();
  requests->start(
      sendJoinRequest(repository, id, courseFee(*foundCourse)),
      [this] { successText = QStringLiteral("تم إرسال طلب الانضمام بنجاح. بانتظار موافقة المعلم."); },
      [this](const std::exception& e) { errorText = cleanError(e); });
}

void StudentJoinCoursePage::render() {
  searchButton->setBusy(searches->isBusy(), QStringLiteral("جاري البحث..."));
  showMessage(errorBox, errorText);
  showMessage(successBox, successText);
  courseCard->setVisible(foundCourse.has_value());
  // The labels keep the last course's text while the card is hidden. The code below relies on a
  // course being present.
  if (!foundCourse) return;

  const CourseRow& c = *foundCourse;
  const QString title = c.title();
  courseTitle->setText(title.isEmpty() ? QStringLiteral("مقرر تعليمي") : title);
  // A subject that is no object has no name: the line stays hidden.
  const QString subjectName = c.subjectName();
  courseSubject->setText(subjectName);
  courseSubject->setVisible(!subjectName.isEmpty());
  const QString description = c.description();
  courseDescription->setText(description);
  courseDescription->setVisible(!description.isEmpty());
  const QString grade = c.grade();
  gradeChip->setText(QStringLiteral("الصف: ") + grade);
  gradeChip->setVisible(!grade.isEmpty());
  feeChip->setText(QStringLiteral("الرسوم: ") + c.price());
  // The chip shows the price as the row's text, whereas the request carries the number from
  // courseFee.
  feeChip->setVisible(c.hasPrice());
  const bool sending = requests->isBusy();
  // While a request runs, the enabled state is left to setBusy. Once it has ended, a set
  // successText keeps the button disabled, and after a failure successText is empty, so the
  // student can try again.
  requestButton->setBusy(sending, QStringLiteral("جاري إرسال الطلب..."));
  // No second request for the course once one has gone through; a new search offers it again.
  if (!sending) requestButton->setEnabled(!successText);
}
