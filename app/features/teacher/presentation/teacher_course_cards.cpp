// The teacher's course cards, their buttons and the course chat control.
#include "app/core/errors/app_error_message.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/card_grid.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/teacher/presentation/teacher_dashboard_page.h"
#include "app/features/teacher/presentation/teacher_home_openers.h"
#include "app/features/teacher/presentation/teacher_home_widgets.h"
#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using tx::Json;
using namespace teacherhome;

namespace {

const QColor blueGrey{0xFF546E7A};

const QColor& mutedColor() {
  static const QColor c = AppTheme::light().scheme.onSurfaceVariant;
  return c;
}

// What a card shows of its row; nothing trimmed.
struct CardValues {
  QString id, title, description, grade, subject;
  bool published = false;
};

CardValues valuesOf(const Json& course) {
  CardValues v;
  v.id = tx::textOf(course, "id");
  v.title = tx::has(course, "title") ? tx::textOf(course, "title") : QStringLiteral("مقرر بدون عنوان");
  v.description = tx::textOf(course, "description");
  v.grade = tx::textOf(course, "grade");
  v.subject = tx::textOf(tx::field(course, "subject"), "name");
  const Json& published = tx::field(course, "is_published");
  v.published = published.is_boolean() && published.get<bool>();
  return v;
}

// Lays out its children left to right (mirrored) in rows, centred, wrapping when narrow.
class WrapRow : public QWidget {
 public:
  WrapRow(int spacing, QWidget* parent) : QWidget(parent), spacing_(spacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  void add(QWidget* w) {
    w->setParent(this);
    items_ << w;
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(width, false); }
  QSize sizeHint() const override {
    int w = 0;
    for (QWidget* i : items_) w += sizeOf(i).width() + spacing_;
    return {w, place(std::max(w, 1), false)};
  }
  QSize minimumSizeHint() const override { return {44, 44}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  // A fixed size is no size hint: the larger of the two is the item's size.
  static QSize sizeOf(const QWidget* w) { return w->sizeHint().expandedTo(w->minimumSize()); }
  int place(int width, bool apply) const {
    QList<QList<QWidget*>> rows(1);
    int used = 0;
    for (QWidget* i : items_) {
      const int w = sizeOf(i).width();
      if (!rows.last().isEmpty() && used + spacing_ + w > width) {
        rows.append(QList<QWidget*>());
        used = 0;
      }
      used += (rows.last().isEmpty() ? 0 : spacing_) + w;
      rows.last() << i;
    }
    int y = 0;
    for (const auto& row : rows) {
      int total = 0, height = 0;
      for (QWidget* i : row) total += sizeOf(i).width(), height = std::max(height, sizeOf(i).height());
      total += spacing_ * (int(row.size()) - 1);
      int x = (width - total) / 2;
      for (QWidget* i : row) {
        const QSize s = sizeOf(i);
        if (apply) {
          const int left = layoutDirection() == Qt::RightToLeft ? width - x - s.width() : x;
          i->setGeometry(left, y, s.width(), s.height());
        }
        x += s.width() + spacing_;
      }
      y += height + spacing_;
    }
    return y > 0 ? y - spacing_ : 0;
  }
  int spacing_;
  QList<QWidget*> items_;
};

}  // namespace

// ---- the course list ----------------------------------------------------------------------------

QWidget* TeacherDashboardPage::buildCoursesSection() {
  auto* section = new QWidget;
  section->setObjectName(QStringLiteral("coursesSection"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->addWidget(PageKit::label(section, QStringLiteral("مقرراتي"), QStringLiteral("coursesTitle"), 18, true));
  coursesCountChip_ = PageKit::label(section, QStringLiteral("0 مقرر"), QStringLiteral("coursesCountChip"));
  header->addWidget(coursesCountChip_);
  header->addStretch();
  column->addLayout(header);
  emptyCourses_ = buildEmptyCourses();
  emptyCourses_->setParent(section);
  emptyCourses_->hide();
  column->addWidget(emptyCourses_);
  // Hundreds of courses cost a handful of cards: only those near the view are built.
  courseGrid_ = new CardGrid(700, 1180, section);
  courseGrid_->setObjectName(QStringLiteral("courseGrid"));
  courseGrid_->setSpacing(14, 12);
  courseGrid_->setWidthSource(section);
  courseGrid_->setFactory([this](int index, QWidget* parent) { return buildCourseCard(index, parent); });
  column->addWidget(courseGrid_);
  return section;
}

QWidget* TeacherDashboardPage::buildEmptyCourses() {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("emptyCoursesCard"));
  card->setProperty("homeCard", true);
  card->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(20, 24, 20, 24);
  column->setSpacing(8);
  column->addWidget(PageKit::icon(card, QStringLiteral("book"), AppIcon::Book, mutedColor(), 40), 0, Qt::AlignHCenter);
  auto* text = PageKit::label(card, QStringLiteral("لا توجد مقررات مرتبطة بهذا المعلم حاليًا."),
                              QStringLiteral("emptyCoursesText"), 14, false, mutedColor());
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  return card;
}

void TeacherDashboardPage::renderCourses() {
  if (!courseGrid_) return;
  coursesCountChip_->setText(QString::number(courses_.size()) + QStringLiteral(" مقرر"));
  emptyCourses_->setVisible(courses_.isEmpty());
  courseGrid_->setVisible(!courses_.isEmpty());
  courseGrid_->setCount(int(courses_.size()));
}

void TeacherDashboardPage::renderPermissions() {
  if (notesTile_) {
    notesTile_->setVisible(canManageNotes_);
    featureGrid_->relayout();
  }
  renderChatControls();
}

void TeacherDashboardPage::renderChatControls() {
  // Later, not now: the button that asked for it may be on one of the cards being rebuilt.
  if (courseGrid_) QMetaObject::invokeMethod(courseGrid_, &CardGrid::rebuild, Qt::QueuedConnection);
}

QWidget* TeacherDashboardPage::buildCourseCard(int index, QWidget* parent) {
  if (index < 0 || index >= courses_.size()) return new QWidget(parent);
  const Json course = courses_.at(index);
  const CardValues v = valuesOf(course);
  auto* card = new TapCard(parent);
  card->setObjectName(QStringLiteral("courseCard"));
  card->setProperty("courseId", v.id);
  card->setProperty("homeCard", true);
  card->setCursor(Qt::PointingHandCursor);
  connect(card, &TapCard::tapped, this, [this, course] { openCourse(course); });
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(10);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(12);
  auto* icon = new QLabel(card);
  icon->setPixmap(appIconPixmap(AppIcon::Course, 26, AppTheme::light().scheme.primary));
  icon->setFixedSize(46, 46);
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                          .arg(AppTheme::light().scheme.primaryContainer.name()));
  heading->addWidget(icon, 0, Qt::AlignTop);
  auto* text = new QVBoxLayout;
  text->setSpacing(3);
  // Latin texts start at the right too: the page is right to left whatever the text.
  const Qt::Alignment start = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;
  auto* title = PageKit::label(card, v.title, QStringLiteral("courseTitle"), 16, true);
  title->setAlignment(start);
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  PageKit::limitLines(title, 2);
  text->addWidget(title);
  if (!v.subject.isEmpty()) {
    auto* subject = PageKit::label(card, v.subject, QStringLiteral("courseSubject"), 13, false, mutedColor());
    subject->setTextFormat(Qt::PlainText);
    subject->setAlignment(start);
    text->addWidget(subject);
  }
  if (!v.grade.isEmpty()) {
    auto* grade = PageKit::label(card, QStringLiteral("الصف: ") + v.grade, QStringLiteral("courseGrade"), 13, false, mutedColor());
    grade->setTextFormat(Qt::PlainText);
    grade->setAlignment(start);
    text->addWidget(grade);
  }
  if (!v.description.isEmpty()) {
    auto* description = PageKit::label(card, v.description, QStringLiteral("courseDescription"), 13, false, mutedColor());
    description->setTextFormat(Qt::PlainText);
    description->setAlignment(start);
    description->setWordWrap(true);
    PageKit::limitLines(description, 2);
    text->addWidget(description);
  }
  auto* state = new QHBoxLayout;
  state->setSpacing(6);
  const QColor stateColor = v.published ? PageKit::green : blueGrey;
  state->addWidget(PageKit::icon(card, v.published ? QStringLiteral("globe") : QStringLiteral("lock"),
                                 v.published ? AppIcon::Globe : AppIcon::Lock, stateColor, 16,
                                 QStringLiteral("coursePublishedIcon")));
  state->addWidget(PageKit::label(card, v.published ? QStringLiteral("منشور") : QStringLiteral("غير منشور"),
                                  QStringLiteral("coursePublished"), 12, true, stateColor));
  state->addStretch();
  text->addLayout(state);
  heading->addLayout(text, 1);
  auto* arrow = new QLabel(card);
  arrow->setPixmap(appIconPixmap(AppIcon::Chevron, 20, mutedColor()));
  heading->addWidget(arrow, 0, Qt::AlignVCenter);
  column->addLayout(heading);

  if (!v.id.isEmpty()) {
    auto* buttons = new WrapRow(9, card);
    buttons->setObjectName(QStringLiteral("courseButtons"));
    const QString id = v.id, cardTitle = v.title;
    buttons->add(courseActionButton(AppIcon::Quiz, [this, id, cardTitle] { openQuestionBank(id, cardTitle); },
                                    QStringLiteral("بنك الأسئلة"), QStringLiteral("questionBankButton"), buttons));
    buttons->add(courseActionButton(AppIcon::School, [this, id, cardTitle] { openCourseStudents(id, cardTitle); },
                                    QStringLiteral("الطلاب المسجلون"), QStringLiteral("courseStudentsButton"), buttons));
    buttons->add(courseActionButton(AppIcon::PersonAdd,
                                    [this, id, cardTitle] { openCourseEnrollmentRequests(id, cardTitle); },
                                    QStringLiteral("طلبات الانضمام"), QStringLiteral("courseRequestsButton"), buttons));
    if (canManageCourseChat_)
      buttons->add(courseActionButton(AppIcon::Chat, [this, id, cardTitle] { openCourseChat(id, cardTitle); },
                                      QStringLiteral("دخول دردشة المقرر"), QStringLiteral("courseChatButton"), buttons));
    if (canUsePrivateMessaging_)
      buttons->add(courseActionButton(AppIcon::Mail, [this, id, cardTitle] { openPrivateMessaging(id, cardTitle); },
                                      QStringLiteral("المراسلة الخاصة"), QStringLiteral("privateMessagingButton"),
                                      buttons));
    column->addWidget(buttons);
  }
  if (canManageCourseChat_) column->addWidget(buildCourseChatControl(v.id, v.title, card));
  return card;
}

QWidget* TeacherDashboardPage::courseActionButton(AppIcon icon, std::function<void()> action, const QString& tooltip,
                                                  const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setIcon(appIcon(icon, AppTheme::light().scheme.primary));
  button->setIconSize({22, 22});
  button->setFixedSize(44, 44);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 10px; }"
                                       "QToolButton:hover { background: %2; }")
                            .arg(AppTheme::light().scheme.surfaceVariant.name(),
                                 AppTheme::light().scheme.primaryContainer.name()));
  connect(button, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
  return button;
}

QWidget* TeacherDashboardPage::buildCourseChatControl(const QString& courseId, const QString& courseTitle,
                                                      QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("courseChatControl"));
  box->setAttribute(Qt::WA_StyledBackground);
  const auto entry = courseChatEnabled_.value(courseId, std::nullopt);
  const QColor color = !entry ? blueGrey : *entry ? PageKit::green : PageKit::red;
  box->setStyleSheet(QStringLiteral("QFrame#courseChatControl { background: %1; border-radius: 10px; }")
                         .arg(PageKit::tint(color, 26).name(QColor::HexArgb)));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(10);
  row->addWidget(PageKit::icon(box, QStringLiteral("chat"), AppIcon::Chat, color, 22));
  auto* text = new QVBoxLayout;
  text->setSpacing(0);
  text->addWidget(PageKit::label(box, QStringLiteral("دردشة المقرر"), QStringLiteral("courseChatTitle"), 13, true));
  const QString status = !entry ? QStringLiteral("إعدادات الدردشة غير متاحة")
                         : *entry ? QStringLiteral("مفتوحة — يمكن للطلاب المشاركة")
                                  : QStringLiteral("مقفلة أمام الطلاب");
  text->addWidget(PageKit::label(box, status, QStringLiteral("courseChatStatus"), 12, false, color));
  row->addLayout(text, 1);
  if (togglingChatCourseIds_.contains(courseId)) {
    auto* busy = new BusyIndicator(22, 3, box);
    busy->setObjectName(QStringLiteral("courseChatBusy"));
    row->addWidget(busy);
    return box;
  }
  QPushButton* button = nullptr;
  if (!entry) {
    button = PageKit::iconButton(box, QStringLiteral("إعادة المحاولة"), AppIcon::Refresh,
                                 QStringLiteral("courseChatButtonAction"), false);
    connect(button, &QPushButton::clicked, this,
            [this] { tx::detach(loadCourseChatSettings(courses_), "course chat settings"); });
  } else {
    button = PageKit::iconButton(box, *entry ? QStringLiteral("قفل الدردشة") : QStringLiteral("فتح الدردشة"),
                                 *entry ? AppIcon::Lock : AppIcon::LockOpen, QStringLiteral("courseChatButtonAction"),
                                 false);
    connect(button, &QPushButton::clicked, this, [this, courseId, courseTitle] {
      tx::detach(toggleCourseChat(courseId, courseTitle), "course chat toggle");
    });
  }
  row->addWidget(button);
  return box;
}

// ---- chat toggle --------------------------------------------------------------------------------

QCoro::Task<> TeacherDashboardPage::toggleCourseChat(QString courseId, QString courseTitle) {
  const auto guard = alive_.guard();
  if (!canManageCourseChat_) {
    snack(QStringLiteral("ليس لديك صلاحية إدارة محادثات المقررات"));
    co_return;
  }
  if (togglingChatCourseIds_.contains(courseId)) co_return;
  const auto current = courseChatEnabled_.value(courseId, std::nullopt);
  if (!current) {
    snack(QStringLiteral(
        "تعذر قراءة إعدادات الدردشة لهذا المقرر. حدّث الصفحة أو تأكد من وجود سجل إعدادات للمقرر."));
    co_return;
  }
  const bool open = !*current;
  const QString verb = open ? QStringLiteral("فتح") : QStringLiteral("قفل");
  const QColor color = open ? PageKit::green : PageKit::red;

  auto* dialog = new QDialog(window());
  dialog->setObjectName(QStringLiteral("chatToggleDialog"));
  dialog->setLayoutDirection(Qt::RightToLeft);
  dialog->setModal(true);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 22, 24, 16);
  column->setSpacing(12);
  auto* head = new QHBoxLayout;
  head->addWidget(PageKit::icon(dialog, open ? QStringLiteral("lockOpen") : QStringLiteral("lock"),
                                open ? AppIcon::LockOpen : AppIcon::Lock, color, 28, QStringLiteral("chatToggleIcon")));
  head->addWidget(PageKit::label(dialog, verb + QStringLiteral(" دردشة المقرر؟"), QStringLiteral("chatToggleTitle"), 18,
                                 true));
  head->addStretch();
  column->addLayout(head);
  const QString body =
      open ? QStringLiteral("سيتم فتح دردشة «") + courseTitle + QStringLiteral("» والسماح للطلاب بالمشاركة وفق صلاحياتهم.")
           : QStringLiteral("سيتم قفل دردشة «") + courseTitle + QStringLiteral("» أمام الطلاب. ستبقى الرسائل السابقة محفوظة.");
  auto* text = PageKit::label(dialog, body, QStringLiteral("chatToggleText"), 14);
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setMinimumWidth(360);
  column->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = PageKit::button(dialog, QStringLiteral("إلغاء"), QStringLiteral("chatToggleCancel"), false);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* confirm = PageKit::button(dialog, QStringLiteral("تأكيد ") + verb + QStringLiteral(" الدردشة"),
                                  QStringLiteral("chatToggleConfirm"), true);
  confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #ffffff; border: none; }").arg(color.name()));
  connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  column->addLayout(buttons);
  AppTheme::frameDialog(dialog);
  const int answer = co_await tx::openDialog(dialog);
  if (!guard || answer != QDialog::Accepted) co_return;

  togglingChatCourseIds_.insert(courseId);
  renderChatControls();
  const std::shared_ptr<TeacherHomeRepository> repository = homeRepository_;
  std::exception_ptr failure;
  try {
    co_await repository->setCourseChatEnabled(courseId, open);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard) co_return;
  if (!failure) {
    courseChatEnabled_.insert(courseId, open);
    if (open)
      snack(QStringLiteral("تم فتح دردشة «") + courseTitle + QStringLiteral("» بنجاح."), PageKit::green);
    else
      snack(QStringLiteral("تم قفل دردشة «") + courseTitle + QStringLiteral("». الرسائل السابقة محفوظة."), blueGrey);
  } else if (AppErrorMessage::isNetworkError(failure)) {
    snack(AppErrorMessage::networkMessage, PageKit::red);
  } else {
    snack(QStringLiteral("تعذر ") + verb + QStringLiteral(" الدردشة. تحقق من صلاحيات المعلم وإعدادات الصلاحيات."),
          PageKit::red);
  }
  togglingChatCourseIds_.remove(courseId);
  renderChatControls();
}

// ---- what a card opens --------------------------------------------------------------------------

void TeacherDashboardPage::openCourse(const Json& course) {
  const QString id = tx::textOf(course, "id");
  if (id.isEmpty()) return;
  const QString title = tx::has(course, "title") ? tx::textOf(course, "title") : QStringLiteral("المقرر");
  push(makeCoursePage(services_, teacherRepository_, id, title), OnReturn::Reload);
}

void TeacherDashboardPage::openQuestionBank(const QString& courseId, const QString& courseTitle) {
  push(makeQuestionBankPage(services_, courseId, courseTitle), OnReturn::Nothing);
}

void TeacherDashboardPage::openCourseStudents(const QString& courseId, const QString& courseTitle) {
  push(makeCourseStudentsPage(services_, teacherRepository_, courses_, courseId, courseTitle), OnReturn::Reload);
}

void TeacherDashboardPage::openCourseEnrollmentRequests(const QString& courseId, const QString& courseTitle) {
  push(makeEnrollmentRequestsPage(services_, teacherRepository_, courseId, courseTitle), OnReturn::Reload);
}

void TeacherDashboardPage::openCourseChat(const QString& courseId, const QString& courseTitle) {
  if (courseId.isEmpty()) {
    snack(QStringLiteral("تعذر فتح الدردشة: معرّف المقرر غير متوفر"));
    return;
  }
  push(makeCourseChatPage(services_, courseId, courseTitle), OnReturn::Nothing);
}

void TeacherDashboardPage::openPrivateMessaging(const QString& courseId, const QString& courseTitle) {
  push(makePrivateMessagingPage(services_, courseId, courseTitle), OnReturn::Nothing);
}
