/*
 * Builds the dialog that creates or edits a course, checks its fields and packs them into a draft.
 * The picked stage, grade, track, subject choice and ids live in members, and the combo boxes are
 * only a view of them that refill() rebuilds. A user's pick runs a choose method, which updates
 * the members, clears what depended on the old pick and then refills. Text, price, currency and
 * the publish flag stay in their widgets until payload() reads them. validate() has to pass before
 * payload() is used, because payload() converts the numbers without checking them.
 */
#include "app/features/admin/presentation/admin_course_form.h"

#include "app/core/format/value_text.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/admin/data/admin_course_rows.h"
#include "app/features/admin/presentation/curriculum_data.h"
#include "platform/async/async.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cmath>


namespace {


// The label and the box share one row widget, handed back through the last parameter, so that a
// caller can hide both at once. The track field needs this; the other callers pass a scratch
// variable.
QComboBox* formCombo(FormDialog* form, QVBoxLayout* fields, const QString& label, const QString& name, QWidget*& row) {
  row = new QWidget(form);
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(PageKit::label(row, label, name + QStringLiteral("Label")));
  auto* box = new QComboBox(row);
  box->setObjectName(name);
  column->addWidget(box);
  fields->addWidget(row);
  form->addInput(box);
  return box;
}

// The label and the line go straight into the column with no row around them, so a field made here
// cannot be hidden as one piece the way a combo row can.
QLineEdit* formLine(FormDialog* form, QVBoxLayout* fields, const QString& label, const QString& name) {
  fields->addWidget(PageKit::label(form, label, name + QStringLiteral("Label")));
  auto* edit = new QLineEdit(form);
  edit->setObjectName(name);
  fields->addWidget(edit);
  form->addInput(edit);
  return edit;
}

// The message starts empty and hidden; validate() later fills and shows it. It wraps, so a long
// message grows downwards instead of widening the form.
QLabel* formErrorLine(FormDialog* form, QVBoxLayout* fields, const QString& name) {
  QLabel* error = PageKit::label(form, {}, name, 12, false, PageKit::red);
  error->setWordWrap(true);
  error->hide();
  fields->addWidget(error);
  return error;
}

}  // namespace

// Builds the widgets, copies the course into them and into the members, settles the choice, and
// only then connects the signals and fills the boxes. The title reads course before it is moved,
// since the base class is initialised ahead of the members. The clock is kept as a pointer and
// must outlive the form.
AdminCourseForm::AdminCourseForm(QWidget* parent, Held<AdminCourseRow> course,
                                 HeldRows<AdminCourseTeacherRow> teachers, HeldRows<AdminSubjectRow> subjects,
                                 const tx::Clock& clock)
    : FormDialog(parent, QStringLiteral("courseFormDialog"),
                 course.isHeld() ? QStringLiteral("تعديل بيانات المقرر") : QStringLiteral("إضافة مقرر جديد"),
                 QStringLiteral("حفظ المقرر"), AppIcon::Save, false, 520),
      clock_(&clock),
      teachers_(std::move(teachers)),
      subjects_(std::move(subjects)),
      course_(std::move(course)) {
  courseId_ = course_.id();
  // A save in flight keeps the form open, so that its failure is always told, as an error.
  setFailuresInErrorColor(true);
  // Twelve fields are taller than a small window: the dialog's fields scroll, the buttons stay in sight.
  QVBoxLayout* fields = column();
  fields->setContentsMargins(4, 0, 12, 0);
  fields->setSpacing(6);
  QWidget* host = fields->parentWidget();
  QWidget* row = nullptr;
  stageBox_ = formCombo(this, fields, QStringLiteral("المرحلة الدراسية *"), QStringLiteral("courseStage"), row);
  // The key in errors_ is also the object name of the input. problems() reports these names, and
  // validate() uses one name to find both the message and the widget to focus, so the two must
  // stay equal.
  errors_[QStringLiteral("courseStage")] = formErrorLine(this, fields, QStringLiteral("courseStageError"));
  gradeBox_ = formCombo(this, fields, QStringLiteral("الصف الدراسي *"), QStringLiteral("courseGrade"), row);
  errors_[QStringLiteral("courseGrade")] = formErrorLine(this, fields, QStringLiteral("courseGradeError"));
  trackBox_ = formCombo(this, fields, QStringLiteral("الفرع الدراسي *"), QStringLiteral("courseTrack"), trackRow_);
  errors_[QStringLiteral("courseTrack")] = formErrorLine(this, fields, QStringLiteral("courseTrackError"));
  choiceBox_ =
      formCombo(this, fields, QStringLiteral("المقرر المطلوب تدريسه *"), QStringLiteral("courseSubjectChoice"), row);
  errors_[QStringLiteral("courseSubjectChoice")] =
      formErrorLine(this, fields, QStringLiteral("courseSubjectChoiceError"));
  titleRow_ = new QWidget(host);
  auto* titleColumn = new QVBoxLayout(titleRow_);
  titleColumn->setContentsMargins(0, 0, 0, 0);
  titleColumn->addWidget(
      PageKit::label(titleRow_, QStringLiteral("اسم المقرر يدويًا *"), QStringLiteral("courseTitleLabel")));
  title_ = new QLineEdit(titleRow_);
  title_->setObjectName(QStringLiteral("courseTitle"));
  title_->setPlaceholderText(QStringLiteral("اكتب اسم المقرر"));
  titleColumn->addWidget(title_);
  fields->addWidget(titleRow_);
  addInput(title_);
  errors_[QStringLiteral("courseTitle")] = formErrorLine(this, fields, QStringLiteral("courseTitleError"));
  teacherBox_ = formCombo(this, fields, QStringLiteral("المعلم المسؤول *"), QStringLiteral("courseTeacher"), row);
  errors_[QStringLiteral("courseTeacher")] = formErrorLine(this, fields, QStringLiteral("courseTeacherError"));
  subjectBox_ = formCombo(this, fields, QStringLiteral("المادة"), QStringLiteral("courseSubject"), row);
  fields->addWidget(PageKit::label(host, QStringLiteral("وصف المقرر"), QStringLiteral("courseDescriptionLabel")));
  description_ = new QPlainTextEdit(host);
  description_->setObjectName(QStringLiteral("courseDescription"));
  // Tab moves on to the next field instead of typing a tab into the description.
  description_->setTabChangesFocus(true);
  // Room for three lines of text plus 16 pixels: with a line spacing of 17 the box is 67 pixels
  // high.
  description_->setFixedHeight(description_->fontMetrics().lineSpacing() * 3 + 16);
  fields->addWidget(description_);
  addInput(description_);
  auto* priceRow = new QHBoxLayout;
  auto* priceColumn = new QVBoxLayout;
  priceColumn->addWidget(PageKit::label(host, QStringLiteral("السعر *"), QStringLiteral("coursePriceLabel")));
  price_ = PageKit::numberField(new QLineEdit(host));
  price_->setObjectName(QStringLiteral("coursePrice"));
  priceColumn->addWidget(price_);
  auto* currencyColumn = new QVBoxLayout;
  currencyColumn->addWidget(PageKit::label(host, QStringLiteral("العملة"), QStringLiteral("courseCurrencyLabel")));
  currency_ = new QComboBox(host);
  currency_->setObjectName(QStringLiteral("courseCurrency"));
  currency_->addItems({QStringLiteral("ILS"), QStringLiteral("USD"), QStringLiteral("JOD")});
  currencyColumn->addWidget(currency_);
  priceRow->addLayout(priceColumn, 2);
  priceRow->addLayout(currencyColumn, 1);
  fields->addLayout(priceRow);
  addInput(price_);
  addInput(currency_);
  errors_[QStringLiteral("coursePrice")] = formErrorLine(this, fields, QStringLiteral("coursePriceError"));
  duration_ = formLine(this, fields, QStringLiteral("مدة المقرر بالأيام (اختياري)"), QStringLiteral("courseDuration"));
  PageKit::numberField(duration_, Qt::ImhDigitsOnly);
  errors_[QStringLiteral("courseDuration")] = formErrorLine(this, fields, QStringLiteral("courseDurationError"));
  cover_ = formLine(this, fields, QStringLiteral("رابط صورة الغلاف (اختياري)"), QStringLiteral("courseCover"));
  // A web link reads left to right.
  cover_->setLayoutDirection(Qt::LeftToRight);
  publish_ = new QCheckBox(QStringLiteral("نشر المقرر للطلاب"), host);
  publish_->setObjectName(QStringLiteral("coursePublish"));
  fields->addWidget(publish_);
  addInput(publish_);
  publishLine_ = PageKit::label(host, {}, QStringLiteral("coursePublishLine"), 12, false, PageKit::grey);
  fields->addWidget(publishLine_);
  fields->addStretch();

  // Starting values.
  const AdminCourseRow& start = course_;
  title_->setText(start.printedTitle());
  description_->setPlainText(start.printedDescription());
  cover_->setText(start.printedCoverUrl());
  const QString price = start.printedPrice();
  price_->setText(price.isEmpty() ? QStringLiteral("0") : price);
  // Taken from the field after the "0" fallback and trimmed just as payload() trims it, so an
  // untouched price compares equal there, including the "0" of a course with no price.
  startPriceText_ = price_->text().trimmed();
  duration_->setText(start.printedDurationDays());
  teacherId_ = start.teacherId();
  subjectId_ = start.subjectId();
  stage_ = start.curriculumStage();
  grade_ = start.gradeCode();
  track_ = start.secondaryTrack();
  const QString currency = start.printedCurrency();
  // A course stored with another currency text (the seeded "₪") keeps it, as its own entry, until
  // one of the three is picked: saving the form untouched must not rewrite what the card shows.
  if (!currency.isEmpty() && currency_->findText(currency) < 0) currency_->addItem(currency);
  // On a box that is not editable this can only select an entry that exists, so an unlisted
  // currency has to be added before this line.
  currency_->setCurrentText(currency.isEmpty() ? QStringLiteral("ILS") : currency);
  publish_->setChecked(start.isPublished());
  // The choice is one tagged string: "custom", "db:" plus a subject id, or "curr:" plus a
  // curriculum name. Subject id 7 gives "db:7". The steps below may still replace this first
  // value.
  choice_ = subjectId_.isEmpty() ? QStringLiteral("custom") : QStringLiteral("db:") + subjectId_;
  // A row without a grade code may still carry a grade label. When the label is recognised, it
  // sets both the stage and the code, replacing any stored stage; otherwise both stay as they
  // were.
  if (grade_.isEmpty()) {
    QString stage, code;
    if (curriculum::gradeOfLabel(start.printedGrade(), stage, code)) {
      stage_ = stage;
      grade_ = code;
    }
  }
  // The grade box lists only the grades of stage_, so a grade without its stage would have no
  // entry to select.
  if (stage_.isEmpty() && !grade_.isEmpty()) stage_ = curriculum::stageOfGrade(grade_);
  const QString trimmedTitle = title_->text().trimmed();
  // A title that exactly matches a curriculum subject is shown as that pick rather than as typed
  // text. The list depends on grade and track, so this has to follow the steps that settle them.
  if (subjectId_.isEmpty() && !trimmedTitle.isEmpty() && curriculum::subjects(grade_, track_).contains(trimmedTitle))
    choice_ = QStringLiteral("curr:") + trimmedTitle;
  // A course whose teacher is no longer active keeps that teacher (shown as not active) until
  // another is picked: moving it silently would move its students and fees with it.
  if (teacherId_.isEmpty() && !teachers_.isEmpty()) teacherId_ = teachers_.at(0).id();
  // A subject missing from the list has no entry in either box, and a "db:" choice for it would
  // select nothing and fail validation. The course falls back to a typed title and keeps the title
  // it had.
  if (!subjectId_.isEmpty() && std::none_of(subjects_.begin(), subjects_.end(),
                                            [&](const AdminSubjectRow& s) { return s.id() == subjectId_; })) {
    subjectId_.clear();
    choice_ = QStringLiteral("custom");
  }

  // activated comes from a user's pick and not from code changing the box. With
  // currentIndexChanged, the clearing and selecting inside refill() would call these handlers
  // again and wipe the members being shown.
  connect(stageBox_, &QComboBox::activated, this, [this](int i) { chooseStage(stageBox_->itemData(i).toString()); });
  connect(gradeBox_, &QComboBox::activated, this, [this](int i) { chooseGrade(gradeBox_->itemData(i).toString()); });
  connect(trackBox_, &QComboBox::activated, this, [this](int i) { chooseTrack(trackBox_->itemData(i).toString()); });
  connect(choiceBox_, &QComboBox::activated, this,
          [this](int i) { chooseSubject(choiceBox_->itemData(i).toString()); });
  connect(teacherBox_, &QComboBox::activated, this,
          [this](int i) { teacherId_ = teacherBox_->itemData(i).toString(); });
  // Picking here changes the subject id alone. The title and choice_ stay, so a curriculum or
  // typed title can be tied to a subject.
  connect(subjectBox_, &QComboBox::activated, this,
          [this](int i) { subjectId_ = subjectBox_->itemData(i).toString(); });
  connect(publish_, &QCheckBox::toggled, this, [this] { refill(); });
  refill();
  // Saving a course as it was writes nothing and does not say it saved.
  if (course_.isHeld()) saveOnlyChanges();
  // A message goes once its field is put right, without waiting for the next save.
  clearMessagesWhenRight(errors_.values(), [this] {
    // problems() changes no widget, so it can be run while the user is still editing without
    // making new messages appear.
    QList<QLabel*> wrong;
    for (const auto& [name, text] : problems()) wrong << errors_.value(name);
    return wrong;
  });
}

// Replaces all entries and selects the one whose value is current. If none matches, findData gives
// -1 and the box shows no selection, which problems() reads as not chosen. The index is set last
// because adding to an empty box can select its first entry.
void AdminCourseForm::fillCombo(QComboBox* box, const QList<std::pair<QString, QString>>& entries,
                                const QString& current) {
  box->clear();
  for (const auto& [value, label] : entries) box->addItem(label, value);
  box->setCurrentIndex(box->findData(current));
}

// Rebuilds every choice box from the members, so a caller must update those first. It leaves typed
// text, price and currency alone, which makes it harmless to run after any pick.
void AdminCourseForm::refill() {
  QList<std::pair<QString, QString>> entries;
  for (const auto& s : curriculum::stages()) entries.append({s.key, s.label});
  fillCombo(stageBox_, entries, stage_);
  entries.clear();
  for (const auto& g : curriculum::gradesOf(stage_)) entries.append({g.key, g.label});
  fillCombo(gradeBox_, entries, grade_);
  // The saving check matters because a refill during a save would otherwise enable the box again.
  gradeBox_->setEnabled(!stage_.isEmpty() && !isSaving());
  gradeBox_->setPlaceholderText(stage_.isEmpty() ? QStringLiteral("اختر المرحلة أولاً")
                                                 : QStringLiteral("اختر الصف الدراسي"));
  entries.clear();
  for (const auto& t : curriculum::tracks()) entries.append({t.key, t.label});
  fillCombo(trackBox_, entries, track_);
  // Hiding the row does not clear track_; problems() and payload() repeat the hasTrack test so
  // that a hidden track is neither demanded nor sent.
  trackRow_->setVisible(curriculum::hasTrack(grade_));
  entries.clear();
  // The prefixes keep the two sources apart: a curriculum name and a database subject with the
  // same name remain separate entries with different values.
  for (const QString& name : curriculum::subjects(grade_, track_))
    entries.append({QStringLiteral("curr:") + name, name});
  for (const AdminSubjectRow& s : subjects_)
    entries.append({QStringLiteral("db:") + s.id(),
                    s.nameText() + (s.isActive() ? QStringLiteral(" (قاعدة البيانات)")
                                                                                   : QStringLiteral(" (غير نشطة)"))});
  entries.append({QStringLiteral("custom"), QStringLiteral("مقرر آخر (إدخال يدوي)")});
  fillCombo(choiceBox_, entries, choice_);
  choiceBox_->setPlaceholderText(QStringLiteral("اختر المقرر"));
  // For other choices the title is hidden but still filled by chooseSubject(), and payload() reads
  // it from there.
  titleRow_->setVisible(choice_ == QLatin1String("custom"));
  entries.clear();
  for (const AdminCourseTeacherRow& t : teachers_) entries.append({t.id(), t.nameText()});
  // Without this extra entry the box would look empty while teacherId_ still held the teacher that
  // gets saved.
  if (!teacherId_.isEmpty() && std::none_of(teachers_.begin(), teachers_.end(),
                                            [&](const AdminCourseTeacherRow& t) { return t.id() == teacherId_; }))
    entries.append({teacherId_, QStringLiteral("المعلم الحالي (غير نشط)")});
  fillCombo(teacherBox_, entries, teacherId_);
  subjectBox_->clear();
  subjectBox_->addItem(QStringLiteral("دون تحديد مادة"), QString());
  for (const AdminSubjectRow& s : subjects_) {
    const AdminSubjectRow subject(s);
    const bool active = subject.isActive();
    subjectBox_->addItem(subject.nameText() + (active ? QString() : QStringLiteral(" (غير نشطة)")), subject.id());
    // Qt::UserRole - 1 is where the combo box's standard item model keeps an item's flags. Setting
    // 0 makes the entry just added unselectable for the user, yet setCurrentIndex below can still
    // show it when the course already has that subject.
    if (!active) subjectBox_->setItemData(subjectBox_->count() - 1, 0, Qt::UserRole - 1);
  }
  // An empty or unlisted id gives -1, which max turns into 0, the entry for no subject.
  subjectBox_->setCurrentIndex(std::max(0, subjectBox_->findData(subjectId_)));
  publishLine_->setText(publish_->isChecked() ? QStringLiteral("سيظهر المقرر المنشور وفق سياسات المنصة.")
                                              : QStringLiteral("سيبقى المقرر غير منشور."));
}

// A choice unsets every choice below it, down to the subject and the title.
void AdminCourseForm::chooseStage(const QString& stage) {
  // The calls chain from stage to grade to track, and the last one refills, so one pick rebuilds
  // the boxes once, after all the members are consistent.
  stage_ = stage;
  chooseGrade({});
}

void AdminCourseForm::chooseGrade(const QString& gradeCode) {
  grade_ = gradeCode;
  chooseTrack({});
}

void AdminCourseForm::chooseTrack(const QString& track) {
  track_ = track;
  // The subjects on offer depend on grade and track, so the old pick may no longer exist. "custom"
  // has an entry in every refill, and the emptied title makes validation ask for a new name.
  choice_ = QStringLiteral("custom");
  subjectId_.clear();
  title_->clear();
  refill();
}

// Keeps title_ and subjectId_ in step with the pick: "db:7" gives subject id 7 and that subject's
// name, "curr:" gives the name after its five characters and no subject id, and "custom" empties
// both.
void AdminCourseForm::chooseSubject(const QString& choice) {
  choice_ = choice;
  if (choice.startsWith(QLatin1String("db:"))) {
    subjectId_ = choice.mid(3);
    for (const AdminSubjectRow& s : subjects_)
      if (s.id() == subjectId_) title_->setText(s.nameText());
  } else if (choice.startsWith(QLatin1String("curr:"))) {
    subjectId_.clear();
    title_->setText(choice.mid(5));
  } else {
    subjectId_.clear();
    title_->clear();
  }
  refill();
}

// Lists the faults as pairs of field name and message, in the order of the fields on the form, so
// the first pair is the topmost fault. The box checks rely on the selection left by the last
// refill or pick.
QList<std::pair<QString, QString>> AdminCourseForm::problems() const {
  QList<std::pair<QString, QString>> found;
  const auto fail = [&](const char* name, const QString& text) { found.append({QString::fromLatin1(name), text}); };
  const bool knownStage = std::any_of(curriculum::stages().begin(), curriculum::stages().end(),
                                      [&](const curriculum::Entry& s) { return s.key == stage_; });
  if (!knownStage) fail("courseStage", QStringLiteral("اختر المرحلة الدراسية"));
  if (gradeBox_->currentIndex() < 0) fail("courseGrade", QStringLiteral("اختر الصف الدراسي"));
  if (curriculum::hasTrack(grade_) && trackBox_->currentIndex() < 0)
    fail("courseTrack", QStringLiteral("اختر الفرع الدراسي"));
  if (choiceBox_->currentIndex() < 0) fail("courseSubjectChoice", QStringLiteral("اختر المقرر المطلوب تدريسه"));
  // Spaces alone count as empty, since payload() trims the title too.
  if (choice_ == QLatin1String("custom") && title_->text().trimmed().isEmpty())
    fail("courseTitle", QStringLiteral("يرجى إدخال اسم المقرر"));
  if (teacherId_.isEmpty()) fail("courseTeacher", QStringLiteral("اختر المعلم"));
  bool number = false;
  const double price = price_->text().trimmed().toDouble(&number);
  // "inf" and "nan" read as numbers too, and no backend column takes them.
  if (!number || !std::isfinite(price) || price < 0) fail("coursePrice", QStringLiteral("أدخل سعرًا صحيحًا"));
  const QString days = duration_->text().trimmed();
  if (!days.isEmpty()) {
    bool whole = false;
    // "30" passes; "0" fails the lower bound, and "1.5" or a number too large for an int fails the
    // conversion. An empty field is skipped, as the duration is optional.
    const int count = days.toInt(&whole);
    if (!whole || count < 1) fail("courseDuration", QStringLiteral("أدخل عدد أيام صحيحًا"));
  }
  return found;
}

bool AdminCourseForm::validate() {
  // Clears the messages of the previous attempt first, so only faults that still exist are shown.
  for (QLabel* e : errors_) e->hide();
  const auto found = problems();
  for (const auto& [name, text] : found) {
    QLabel* e = errors_.value(name);
    e->setText(text);
    e->show();
  }
  // Must return before found.first() below, which needs a list with at least one entry.
  if (found.isEmpty()) return true;
  // The first field in the wrong takes the keyboard; its message may be outside the part of the
  // form in sight.
  focusField(findChild<QWidget*>(found.first().first));
  showField(errors_.value(found.first().first));
  return false;
}

// Reads the form as it stands. A price or duration that does not parse would silently become 0
// here, which is why validate() comes first.
AdminCoursesRepository::CourseDraft AdminCourseForm::payload() const {
  AdminCoursesRepository::CourseDraft draft;
  draft.title = title_->text().trimmed();
  draft.teacherId = teacherId_;
  draft.subjectId = subjectId_;
  draft.curriculumStage = stage_;
  draft.gradeCode = grade_;
  // A track still held for a grade that has none is left out of the draft.
  if (curriculum::hasTrack(grade_)) draft.secondaryTrack = track_;
  draft.description = description_->toPlainText();
  // The label is derived from the code, so the two grade fields of the draft agree even if the
  // stored label differed.
  draft.grade = curriculum::gradeLabel(grade_);
  draft.coverUrl = cover_->text();
  // The price as typed; left as first shown, the stored value is written back as it is.
  const QString price = price_->text().trimmed();
  draft.price = price.toDouble();
  // Compares text, not numbers: if the form opened with "50", then "50.0" counts as changed, while
  // typing "50" again counts as untouched.
  draft.priceAsShown = price == startPriceText_;
  draft.original = course_;
  draft.currency = currency_->currentText();
  const QString days = duration_->text().trimmed();
  // An empty field leaves durationDays at the draft's own default instead of writing 0.
  if (!days.isEmpty()) draft.durationDays = days.toInt();
  draft.published = publish_->isChecked();
  draft.updatedAt = clock_->nowUtc();
  return draft;
}
