/*
 * Builds three dialogs: one edits a section, one a weekly slot, and one picks enrolled students to
 * assign to a section. The constructors fill the fields from the row or snapshot they are given,
 * or from defaults when there is no row. The section and slot dialogs are read through check(),
 * which marks wrong fields, moves the focus and gives no form until its tests pass. The assignment
 * dialog instead keeps a list of ticked ids that each toggle updates. Nothing here writes to the
 * backend; the results are left for the caller.
 */
#include "app/features/sections/presentation/section_dialogs.h"
#include "platform/ui/plain_text.h"

#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/sections/data/section_rows.h"
#include "app/features/sections/presentation/section_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <limits>

namespace {

QComboBox* sectionsCombo(FormDialog* dialog, const QString& label, const QString& name) {
  dialog->column()->addWidget(PageKit::label(dialog, label, name + QStringLiteral("Label")));
  auto* box = new QComboBox(dialog);
  box->setObjectName(name);
  dialog->column()->addWidget(box);
  dialog->addInput(box);
  return box;
}

QCheckBox* sectionsSwitch(FormDialog* dialog, const QString& label, const QString& name, bool on) {
  auto* box = new QCheckBox(label, dialog);
  box->setObjectName(name);
  box->setChecked(on);
  dialog->column()->addWidget(box);
  dialog->addInput(box);
  return box;
}

// Called with no text, it clears and hides the label, so each check also removes the message of
// the one before.
void markError(QLabel* label, const std::optional<QString>& text) {
  label->setText(text.value_or(QString()));
  label->setVisible(text.has_value());
}

// A time or date typed left to right, in a field of its own.
void makeLtrField(QLineEdit* edit) {
  // Digits and separators read left to right even in an Arabic dialog. AlignAbsolute stops the
  // layout direction from swapping the side the text rests on.
  edit->setLayoutDirection(Qt::LeftToRight);
  edit->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
}

}  // namespace

// ---- section ------------------------------------------------------------------------------------

std::optional<int> SectionDialog::capacityOf(const QString& text) {
  // Three outcomes share the optional: no value for an empty field, meaning no limit; -1 for text
  // that is no usable number; otherwise the capacity. "30" gives 30, while "0", "12a" and
  // "3000000000" give -1, the last because it exceeds the largest int, 2147483647.
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]+$"));
  const auto value = digits.match(trimmed).hasMatch() ? tx::parseInteger(trimmed) : std::nullopt;
  if (!value || *value < 1 || *value > std::numeric_limits<int>::max()) return -1;
  return int(*value);
}

SectionDialog::SectionDialog(QWidget* parent, const SectionsSnapshot& state,
                             const std::optional<Held<SectionRow>>& section)
    : FormDialog(parent, QStringLiteral("sectionDialog"),
                 section ? QStringLiteral("تعديل الشعبة") : QStringLiteral("إنشاء شعبة"), QStringLiteral("حفظ"),
                 AppIcon::Save, false, 440) {
  // A new section is read through an empty row, so one path fills the fields in both cases and the
  // fallbacks below supply the defaults.
  const Held<SectionRow> row = section.value_or(Held<SectionRow>());
  course_ = sectionsCombo(this, QStringLiteral("المقرر"), QStringLiteral("courseField"));
  for (const SectionCourseRow course : state.courses) {
    const QString id = course.id();
    const QString label = SectionRules::courseTitle(state, id);
    course_->addItem(fontMetrics().elidedText(label, Qt::ElideRight, 380), id);
    course_->setItemData(course_->count() - 1, tx::plainToolTip(label), Qt::ToolTipRole);
  }
  const QString firstCourse = state.courses.isEmpty() ? QString() : state.courses[0].id();
  const QString courseId = row.hasCourseId() ? row.courseId() : firstCourse;
  // findData gives -1 for an id that is not listed, and max turns that into the first entry. The
  // type field below does the same, so an unknown type shows as mixed.
  course_->setCurrentIndex(std::max(0, course_->findData(courseId)));
  // An edited section stays in its course.
  course_->setEnabled(!section);
  if (section) course_->setProperty("fixed", true);

  name_ = addLine(QStringLiteral("اسم الشعبة"), QStringLiteral("nameField"), QStringLiteral("مثال: الشعبة أ"));
  name_->setText(row.name());
  nameError_ = addErrorLine(QStringLiteral("nameError"));

  type_ = sectionsCombo(this, QStringLiteral("نوع الشعبة"), QStringLiteral("typeField"));
  type_->addItem(QStringLiteral("مختلطة"), QStringLiteral("mixed"));
  type_->addItem(QStringLiteral("عن بُعد"), QStringLiteral("online"));
  type_->addItem(QStringLiteral("وجاهي"), QStringLiteral("in_person"));
  type_->setCurrentIndex(std::max(0, type_->findData(row.sectionTypeOr(QStringLiteral("mixed")))));

  capacity_ = addLine(QStringLiteral("السعة القصوى (اختياري)"), QStringLiteral("capacityField"),
                      QStringLiteral("اتركه فارغًا لسعة غير محددة"));
  PageKit::numberField(capacity_, Qt::ImhDigitsOnly);
  capacity_->setText(row.capacity());
  capacityError_ = addErrorLine(QStringLiteral("capacityError"));

  notes_ = addArea(QStringLiteral("ملاحظات"), QStringLiteral("notesField"), 2);
  notes_->setPlainText(row.notes());

  active_ = sectionsSwitch(this, QStringLiteral("الشعبة نشطة"), QStringLiteral("activeField"), row.activeOr(true));
  name_->setFocus();
}

std::optional<SectionForm> SectionDialog::check() {
  // Both fields are judged before returning, so two mistakes show two messages at once, and the
  // focus then goes to the name first.
  const QString name = name_->text().trimmed();
  const std::optional<int> capacity = capacityOf(capacity_->text());
  markError(nameError_, name.isEmpty() ? std::optional<QString>(QStringLiteral("أدخل اسم الشعبة")) : std::nullopt);
  // No value is a valid answer here, a section without a limit; the -1 from capacityOf is what
  // fails.
  const bool badCapacity = capacity && *capacity < 1;
  markError(capacityError_,
            badCapacity ? std::optional<QString>(QStringLiteral("أدخل رقمًا صحيحًا أكبر من صفر")) : std::nullopt);
  if (name.isEmpty() || badCapacity) {
    focusField(name.isEmpty() ? static_cast<QWidget*>(name_) : capacity_);
    return std::nullopt;
  }
  SectionForm form;
  form.courseId = course_->currentData().toString();
  form.name = name;
  form.sectionType = type_->currentData().toString();
  form.capacity = capacity;
  form.notes = notes_->toPlainText().trimmed();
  form.active = active_->isChecked();
  return form;
}

// ---- slot ---------------------------------------------------------------------------------------

SlotDialog::SlotDialog(QWidget* parent, const std::optional<Held<SlotRow>>& slot, const QDate& today)
    : FormDialog(parent, QStringLiteral("slotDialog"),
                 slot ? QStringLiteral("تعديل الموعد") : QStringLiteral("إضافة موعد"), QStringLiteral("حفظ"),
                 AppIcon::Save, false, 460) {
  const Held<SlotRow> row = slot.value_or(Held<SlotRow>());
  // Stored times may carry seconds: "15:00:00" is cut to "15:00", the form that slotRowOf expects
  // before it appends its own.
  const auto fiveOr = [](const std::optional<QString>& time, const QString& fallback) {
    return time ? time->left(5) : fallback;
  };
  day_ = sectionsCombo(this, QStringLiteral("اليوم"), QStringLiteral("dayField"));
  for (int i = 0; i < 7; ++i) day_->addItem(SectionRules::weekdayNames()[i], i);
  const qint64 weekday = row.weekday().value_or(0);
  // The range is tested on the 64-bit value before narrowing, so a large stored number cannot wrap
  // into a valid day. Anything outside 0 to 6 shows the first day.
  day_->setCurrentIndex(weekday >= 0 && weekday <= 6 ? int(weekday) : 0);

  // Start and end side by side.
  auto* times = new QHBoxLayout;
  // Assigns the member pointers through its reference parameters, so an edit and its error label
  // exist once the matching call returns. Any name but startField gets the error label name
  // endError.
  const auto timeField = [&](const QString& label, const QString& name, QLineEdit*& edit, QLabel*& error) {
    auto* box = new QVBoxLayout;
    box->addWidget(PageKit::label(this, label, name + QStringLiteral("Label")));
    edit = new QLineEdit(this);
    edit->setObjectName(name);
    makeLtrField(edit);
    box->addWidget(edit);
    error = PageKit::label(
        this, {}, name == QLatin1String("startField") ? QStringLiteral("startError") : QStringLiteral("endError"), 12,
        false, PageKit::red);
    error->hide();
    box->addWidget(error);
    addInput(edit);
    times->addLayout(box, 1);
  };
  timeField(QStringLiteral("من (HH:MM)"), QStringLiteral("startField"), start_, startError_);
  timeField(QStringLiteral("إلى (HH:MM)"), QStringLiteral("endField"), end_, endError_);
  column()->addLayout(times);
  start_->setText(fiveOr(row.startsAt(), QStringLiteral("15:00")));
  end_->setText(fiveOr(row.endsAt(), QStringLiteral("16:00")));

  from_ = addLine(QStringLiteral("تاريخ بدء السريان YYYY-MM-DD"), QStringLiteral("fromField"));
  makeLtrField(from_);
  from_->setText(row.hasEffectiveFrom() ? row.effectiveFromText() : today.toString(Qt::ISODate));
  fromError_ = addErrorLine(QStringLiteral("fromError"));
  until_ = addLine(QStringLiteral("تاريخ انتهاء السريان (اختياري)"), QStringLiteral("untilField"));
  makeLtrField(until_);
  until_->setText(row.effectiveUntilText());
  untilError_ = addErrorLine(QStringLiteral("untilError"));
  location_ = addLine(QStringLiteral("المكان أو رابط اللقاء"), QStringLiteral("locationField"));
  location_->setText(row.location());
  notes_ = addArea(QStringLiteral("ملاحظات"), QStringLiteral("notesField"), 2);
  notes_->setPlainText(row.notes());
  active_ = sectionsSwitch(this, QStringLiteral("الموعد نشط"), QStringLiteral("activeField"), row.activeOr(true));
  // A message goes once what it speaks of is right; the start and the end, the two dates, are
  // asked again together, so putting right either side of a comparison clears it.
  clearMessagesWhenRight({startError_, endError_, fromError_, untilError_}, [this] {
    // Reads the fields afresh and reuses the rules of check() without touching a label, so a
    // message and its removal cannot disagree.
    const Messages said = messages(typed());
    QList<QLabel*> wrong;
    if (said.start) wrong << startError_;
    if (said.end) wrong << endError_;
    if (said.from) wrong << fromError_;
    if (said.until) wrong << untilError_;
    return wrong;
  });
}

SlotDialog::Messages SlotDialog::messages(const SlotPayload& form) const {
  Messages said;
  said.start = SectionRules::validateTime(form.start);
  said.end = SectionRules::validateTime(form.end);
  said.from = SectionRules::validateDate(form.from);
  said.until = form.until.isEmpty() ? std::nullopt : SectionRules::validateDate(form.until);
  // Comparisons wait until every field is well formed, as text order means nothing before that.
  // The dates are compared first, so if both comparisons fail only the date message appears. Equal
  // dates pass, but equal times fail; 23:00 to 01:00 fails too, so a slot cannot cross midnight.
  if (said.start || said.end || said.from || said.until) return said;
  // The fields' forms are fixed-width, so plain text order is time and date order. A comparison
  // that fails speaks under the field that puts it right, and keeps the dialog open with what was
  // typed.
  if (!form.until.isEmpty() && form.until < form.from)
    said.until = QStringLiteral("تاريخ انتهاء السريان يجب ألا يسبق تاريخ البداية.");
  else if (!(form.end > form.start))
    said.end = QStringLiteral("وقت النهاية يجب أن يكون بعد وقت البداية.");
  return said;
}

SlotPayload SlotDialog::typed() const {
  // The section id and the updated time are not fields of this dialog and stay empty, so the
  // caller must set them before a save: the repository writes both and uses the section id as a
  // filter when updating.
  SlotPayload form;
  form.weekday = day_->currentData().toInt();
  form.start = start_->text().trimmed();
  form.end = end_->text().trimmed();
  form.from = from_->text().trimmed();
  form.until = until_->text().trimmed();
  form.location = location_->text().trimmed();
  form.notes = notes_->toPlainText().trimmed();
  form.active = active_->isChecked();
  return form;
}

std::optional<SlotPayload> SlotDialog::check() {
  const SlotPayload form = typed();
  const Messages said = messages(form);
  markError(startError_, said.start);
  markError(endError_, said.end);
  markError(fromError_, said.from);
  markError(untilError_, said.until);
  // The keyboard goes to the field in the wrong, whichever message speaks of it.
  if (said.start || said.end || said.from || said.until) {
    // The first wrong field in this order wins: start, end, from, then until, which is what
    // remains when the others are right.
    focusField(said.start ? start_ : said.end ? end_ : said.from ? from_ : until_);
    return std::nullopt;
  }
  return form;
}

// ---- assignment ---------------------------------------------------------------------------------

AssignDialog::AssignDialog(QWidget* parent, const SectionsSnapshot& state, const SectionRow& section,
                           const HeldRows<SectionEnrollmentRow>& candidates)
    : QDialog(parent) {
  using P = PageKit;
  setObjectName(QStringLiteral("assignStudentsDialog"));
  setModal(true);
  setFixedSize(480, 440);
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(10);
  outer->addWidget(P::label(this, QStringLiteral("اختيار طلاب شعبة ") + section.name(),
                            QStringLiteral("dialogTitle"), 18, true));
  QLabel* hint = P::label(this, QStringLiteral("حدد طالباً أو أكثر من الطلاب المسجلين فعلياً في المقرر."),
                          QStringLiteral("dialogText"));
  hint->setWordWrap(true);
  outer->addWidget(hint);
  count_ = P::label(this, {}, QStringLiteral("chosenCount"), 0, true);
  outer->addWidget(count_);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("candidateList"));
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Has no parent yet; setWidget below hands it to the scroll area, which then owns it. Its layout
  // is already in place by then, as QScrollArea requires of a widget it shows.
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setSpacing(4);
  for (qsizetype i = 0; i < candidates.size(); ++i) {
    const SectionEnrollmentRow candidate = candidates[i];
    const QString enrollmentId = candidate.id();
    order_ << enrollmentId;
    if (i > 0) column->addWidget(P::divider(list));
    auto* box = new QCheckBox(list);
    box->setObjectName(QStringLiteral("candidate_") + enrollmentId);
    const QString label = SectionRules::studentLabel(state, candidate.studentId());
    // Cut with an ellipsis to the list's width; the whole label shows as the tip.
    const QString shown = box->fontMetrics().elidedText(label, Qt::ElideRight, 400);
    box->setText(shown);
    box->setToolTip(tx::plainToolTip(label));
    // The id is captured by copy because candidates is a reference that may not last past the
    // constructor. The contains test keeps an id from entering twice.
    connect(box, &QCheckBox::toggled, this, [this, enrollmentId](bool on) {
      if (on && !chosen_.contains(enrollmentId)) chosen_ << enrollmentId;
      if (!on) chosen_.removeAll(enrollmentId);
      update();
    });
    column->addWidget(box);
  }
  column->addStretch();
  scroll->setWidget(list);
  outer->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* cancel = P::button(this, QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), false);
  assign_ = new IconButton(QString(), AppIcon::PersonAdd, QStringLiteral("assignButton"), this);
  buttons->addWidget(cancel);
  buttons->addWidget(assign_);
  outer->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(assign_, &QPushButton::clicked, this, [this] {
    if (!chosen_.isEmpty()) accept();
  });
  // click() does nothing on a disabled button, so Enter cannot accept an empty choice either.
  enterMovesThroughFields(this, [this] { assign_->click(); });
  // Runs last, once count_ and assign_ exist: it writes their first texts, with a count of 0, and
  // disables the button.
  update();
}

void AssignDialog::update() {
  // The list's order, whatever the order of ticking.
  QStringList ordered;
  // With A, B and C listed, ticking C and then A leaves chosen_ as C, A until this loop rebuilds
  // it as A, C.
  for (const QString& id : order_)
    if (chosen_.contains(id)) ordered << id;
  chosen_ = ordered;
  count_->setText(QStringLiteral("تم اختيار ") + QString::number(chosen_.size()) + QStringLiteral(" طالب"));
  assign_->setText(QStringLiteral("إسناد المحدد (") + QString::number(chosen_.size()) + QStringLiteral(")"));
  assign_->setEnabled(!chosen_.isEmpty());
  // The count is part of the caption, so the button's width can change, for example from (9) to
  // (10); this makes the layout ask for its size again.
  assign_->updateGeometry();
}
