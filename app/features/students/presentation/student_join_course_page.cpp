#include "app/features/students/presentation/student_join_course_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "platform/backend/backend_client.h"
#include "platform/failures/failures.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QValidator>
#include <QAction>
#include <QVBoxLayout>

namespace {
using P = PageKit;
using tx::Json;
using tx::textOf;

// Letters typed into the code field come out as capitals.
class UpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

QFrame* messageBox(QWidget* parent, const QString& text, const QColor& color, const QString& name, AppIcon glyph) {
  return P::notice(parent, text, color, name, glyph);
}
}  // namespace

StudentJoinCoursePage::StudentJoinCoursePage(QWidget* parent)
    : QWidget(parent), repository(std::make_shared<CourseRepository>(tx::BackendClient::instance())) {
  setObjectName(QStringLiteral("StudentJoinCoursePage"));
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(makeAppBar(this, QStringLiteral("الانضمام إلى مقرر"), true));

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(14);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  col->addWidget(P::icon(content, QStringLiteral("school"), AppIcon::School, palette().color(QPalette::Highlight), 40),
                 0, Qt::AlignHCenter);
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
  codeController->setLayoutDirection(Qt::LeftToRight);
  codeController->addAction(new QAction(QStringLiteral("🔑"), codeController), QLineEdit::LeadingPosition);
  connect(codeController, &QLineEdit::returnPressed, this, [this] { tx::detach(searchCourse(), "join search"); });
  col->addWidget(field.box);

  searchButton = new BusyButton(QStringLiteral("البحث عن المقرر"), 3, content);
  searchButton->setObjectName(QStringLiteral("searchCourseButton"));
  searchButton->setProperty("variant", "filled");
  searchButton->setFixedHeight(52);
  connect(searchButton, &QPushButton::clicked, this, [this] { tx::detach(searchCourse(), "join search"); });
  col->addWidget(searchButton);

  auto* results = new QWidget(content);
  resultLayout = new QVBoxLayout(results);
  resultLayout->setContentsMargins(0, 0, 0, 0);
  col->addWidget(results);
  col->addStretch();
  render();
}

double StudentJoinCoursePage::courseFee(const Json& course) {
  const Json& price = tx::field(course, "price");
  if (price.is_number()) return price.get<double>();
  return tx::parseDecimal(textOf(price)).value_or(0.0);
}

QString StudentJoinCoursePage::cleanError(const std::exception& error) {
  const QString own = tx::describe(error).text;
  if (own.contains(QStringLiteral("مشترك بالفعل"))) return QStringLiteral("أنت مشترك بالفعل في هذا المقرر.");
  if (own.contains(QStringLiteral("قيد المراجعة"))) return QStringLiteral("لديك طلب انضمام قيد المراجعة لهذا المقرر.");
  return AppErrorMessage::safeMessage(error);
}

QCoro::Task<> StudentJoinCoursePage::searchCourse() {
  codeController->clearFocus();
  const QString code = codeController->text().trimmed();
  if (code.isEmpty()) {
    errorText = QStringLiteral("يرجى إدخال كود المقرر.");
    successText.reset();
    foundCourse.reset();
    render();
    co_return;
  }
  auto guard = alive.guard();
  const quint64 search = searches.next();
  searching = true;
  sending = false;
  errorText.reset();
  successText.reset();
  foundCourse.reset();
  render();
  try {
    const auto repositoryHandle = repository;
    const std::optional<Json> course = co_await repositoryHandle->findCourseByJoinCode(code);
    if (!guard || !searches.isCurrent(search)) co_return;
    searching = false;
    if (!course)
      errorText = QStringLiteral("لم يتم العثور على مقرر بهذا الكود.");
    else
      foundCourse = *course;
  } catch (const std::exception& e) {
    if (!guard || !searches.isCurrent(search)) co_return;
    searching = false;
    errorText = QStringLiteral("تعذر البحث عن المقرر: ") + AppErrorMessage::safeMessage(e);
  }
  render();
}

QCoro::Task<> StudentJoinCoursePage::requestEnrollment() {
  if (!foundCourse) co_return;
  const QString id = textOf(*foundCourse, "id");
  if (id.isEmpty()) {
    errorText = QStringLiteral("بيانات المقرر غير صحيحة.");
    render();
    co_return;
  }
  auto guard = alive.guard();
  const quint64 search = searches.current();
  sending = true;
  errorText.reset();
  successText.reset();
  render();
  const std::optional<double> fee = courseFee(*foundCourse);
  try {
    const auto repositoryHandle = repository;
    co_await repositoryHandle->requestCourseEnrollment(id, fee);
    if (!guard || !searches.isCurrent(search)) co_return;
    sending = false;
    successText = QStringLiteral("تم إرسال طلب الانضمام بنجاح. بانتظار موافقة المعلم.");
  } catch (const std::exception& e) {
    if (!guard || !searches.isCurrent(search)) co_return;
    sending = false;
    errorText = cleanError(e);
  }
  render();
}

void StudentJoinCoursePage::render() {
  searchButton->setBusy(searching);
  searchButton->setText(searching ? QStringLiteral("جاري البحث...") : QStringLiteral("البحث عن المقرر"));
  P::clear(resultLayout);
  QWidget* host = resultLayout->parentWidget();
  if (errorText) resultLayout->addWidget(messageBox(host, *errorText, P::red, QStringLiteral("errorBox"), AppIcon::Warning));
  if (successText)
    resultLayout->addWidget(messageBox(host, *successText, P::green, QStringLiteral("successBox"), AppIcon::Check));
  if (!foundCourse) return;

  const Json& c = *foundCourse;
  auto* card = P::card(host, QStringLiteral("foundCourseCard"));
  auto* col = new QVBoxLayout(card);
  auto* top = new QHBoxLayout;
  top->addWidget(P::icon(card, QStringLiteral("book"), AppIcon::Book, {}, 24));
  const QString title = textOf(c, "title");
  top->addWidget(P::label(card, title.isEmpty() ? QStringLiteral("مقرر تعليمي") : title, QStringLiteral("foundCourseTitle"),
                          18, true),
                 1);
  col->addLayout(top);
  const Json& subject = tx::field(c, "subject");
  const QString subjectName = subject.is_object() ? textOf(subject, "name") : QString();
  if (!subjectName.isEmpty()) col->addWidget(P::label(card, subjectName, QStringLiteral("foundCourseSubject"), 0, false, P::grey));
  const QString description = textOf(c, "description");
  if (!description.isEmpty()) col->addWidget(P::label(card, description, QStringLiteral("foundCourseDescription")));
  auto* chips = new QHBoxLayout;
  const QString grade = textOf(c, "grade");
  if (!grade.isEmpty()) chips->addWidget(P::label(card, QStringLiteral("الصف: ") + grade, QStringLiteral("foundGradeChip")));
  if (tx::has(c, "price"))
    chips->addWidget(P::label(card, QStringLiteral("الرسوم: ") + textOf(c, "price"), QStringLiteral("foundFeeChip")));
  chips->addStretch();
  col->addLayout(chips);
  auto* request = new BusyButton(QStringLiteral("طلب الانضمام إلى المقرر"), 3, card);
  request->setObjectName(QStringLiteral("requestJoinButton"));
  request->setProperty("variant", "filled");
  request->setFixedHeight(52);
  request->setBusy(sending);
  if (sending) request->setText(QStringLiteral("جاري إرسال الطلب..."));
  request->setEnabled(!sending && !successText);
  connect(request, &QPushButton::clicked, this, [this] { tx::detach(requestEnrollment(), "join request"); });
  col->addWidget(request);
  resultLayout->addWidget(card);
}
