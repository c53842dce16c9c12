#pragma once

#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/sections/data/sections_repository.h"

#include <QDialog>
#include <QStringList>
#include <optional>

// What the section dialog saves.
struct SectionForm {
  QString courseId;
  QString name;  // trimmed
  QString sectionType;
  std::optional<int> capacity;
  QString notes;  // trimmed; empty stores null
  bool active = true;
};

// Creates a section (no row) or edits one; an edited section keeps its course.
class SectionDialog : public FormDialog {
  Q_OBJECT
 public:
  SectionDialog(QWidget* parent, const SectionsSnapshot& state, const std::optional<Held<SectionRow>>& section);
  // The form when every check passes; otherwise none, with the messages under the fields.
  std::optional<SectionForm> check();
  // A capacity text's value: none for an empty text; -1 when it is no whole number of at least 1.
  static std::optional<int> capacityOf(const QString& text);

 private:
  QComboBox* course_;
  QLineEdit* name_;
  QLabel* nameError_;
  QComboBox* type_;
  QLineEdit* capacity_;
  QLabel* capacityError_;
  QPlainTextEdit* notes_;
  QCheckBox* active_;
};


// Adds a slot to a section (no row) or edits one. Besides each field's own check it compares the
// times and the dates; when they do not agree it says so and stays open with what was typed.
class SlotDialog : public FormDialog {
  Q_OBJECT
 public:
  SlotDialog(QWidget* parent, const std::optional<Held<SlotRow>>& slot, const QDate& today);
  // What the slot dialog saves, the fields' trimmed texts (the section and the time of the change
  // are the page's to fill).
  std::optional<SlotPayload> check();

 private:
  // What each field says of the text typed: its own check, then the comparisons of the dates and
  // of the times, each under the field that ends them; none where it is right.
  struct Messages {
    std::optional<QString> start, end, from, until;
  };
  Messages messages(const SlotPayload& form) const;
  SlotPayload typed() const;
  QComboBox* day_;
  QLineEdit* start_;
  QLineEdit* end_;
  QLineEdit* from_;
  QLineEdit* until_;
  QLineEdit* location_;
  QPlainTextEdit* notes_;
  QCheckBox* active_;
  QLabel* startError_;
  QLabel* endError_;
  QLabel* fromError_;
  QLabel* untilError_;
};

// The choice of enrollments to assign to a section: a ticked list of candidates and the assign
// button that names how many are chosen (disabled while none is).
class AssignDialog : public QDialog {
  Q_OBJECT
 public:
  AssignDialog(QWidget* parent, const SectionsSnapshot& state, const SectionRow& section,
               const HeldRows<SectionEnrollmentRow>& candidates);
  // Enrollment ids in list order.
  const QStringList& chosen() const { return chosen_; }

 private:
  void update();
  QStringList order_;
  QStringList chosen_;
  QLabel* count_;
  IconButton* assign_;
};
