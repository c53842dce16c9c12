#pragma once

#include "app/core/widgets/keyed_items.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/sections/data/sections_repository.h"
#include "app/features/sections/presentation/section_dialogs.h"
#include "platform/async/async.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QTabBar;
class WeekCalendar;

// A current assignment as its section's card shows it: with its student's label.
struct AssignedStudent {
  Held<SectionAssignmentRow> assignment;
  QString label;
};

// What a section's card shows: the section, its course's label, its current assignments and its
// weekly slots. Equal cards look the same, so a card is laid again only when this changed.
struct SectionCard {
  Held<SectionRow> section;
  QString courseLabel;
  QList<AssignedStudent> assigned;
  HeldRows<SlotRow> weekSlots;
  bool operator==(const SectionCard& other) const;
};

// The teacher's course sections and weekly timetable, pushed by the teacher home: a calendar tab
// with the week's events and a tab of section cards, each with its assigned students and its
// weekly slots; the PDF action prints the week the calendar shows.
class TeacherSectionsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TeacherSectionsPage(AppServices& services, QWidget* parent = nullptr);
  ~TeacherSectionsPage() override;

  static inline const QString pageTitle = QStringLiteral("جدول المدرّس");

  bool isLoading() const;
  bool isSaving() const { return saving > 0; }
  // Loads finished so far (tests wait on this).
  int loadCount() const;
  const SectionsSnapshot& state() const { return snapshot; }
  WeekCalendar* calendar() const { return calendarTab; }
  KeyedColumn* sectionCards() const { return cards; }
  QTabBar* tabs() const { return tabBar; }

  void load();
  void openSectionDialog(std::optional<Held<SectionRow>> section);
  void toggleSection(Held<SectionRow> section);
  void assignStudents(Held<SectionRow> section);
  void endAssignment(Held<SectionAssignmentRow> assignment);
  void openSlotDialog(Held<SectionRow> section, std::optional<Held<SlotRow>> slot);
  void toggleSlot(Held<SlotRow> slot);
  void deleteSlot(Held<SlotRow> slot);
  void exportPdf();

 private:
  void render();
  void applySaving();
  void showMessage(const QString& text, bool error = false);
  void changeSaving(int by);
  // Scrolls the list to the card of that section, when it has one.
  void showSectionCard(const QString& sectionId);
  QDate today() const;
  QString nowText() const;
  QList<SectionCard> cardItems() const;
  QWidget* makeSectionCard();
  void fillSectionCard(QWidget* card, const SectionCard& item);
  QWidget* makeSlotLine(QWidget* parent, const Held<SectionRow>& section, const Held<SlotRow>& slot);
  // A change of a section, an assignment or a slot: `control` waits while it runs, a failure is
  // told in red and the page loads again after it.
  WriteSpec writeSpec(QWidget* control, QString failureLead);
  QWidget* slotControl(const SlotRow& slot) const;

  QCoro::Task<> runSectionDialog(std::optional<Held<SectionRow>> section);
  QCoro::Task<> saveSection(QPointer<SectionDialog> dialog, std::optional<Held<SectionRow>> section,
                            SectionForm form);
  QCoro::Task<> runToggleSection(Held<SectionRow> section);
  QCoro::Task<> runAssign(Held<SectionRow> section);
  QCoro::Task<> runEndAssignment(Held<SectionAssignmentRow> assignment);
  QCoro::Task<> runSlotDialog(Held<SectionRow> section, std::optional<Held<SlotRow>> slot);
  QCoro::Task<> saveSlot(QPointer<SlotDialog> dialog, Held<SectionRow> section, std::optional<Held<SlotRow>> slot,
                         SlotPayload payload);
  QCoro::Task<> runToggleSlot(Held<SlotRow> slot);
  QCoro::Task<> runDeleteSlot(Held<SlotRow> slot);
  QCoro::Task<> runExport();

  AppServices& services;
  std::shared_ptr<SectionsRepository> repository;
  SectionsSnapshot snapshot;
  std::optional<QString> error;
  int saving = 0;

  PageLoad* loads = nullptr;
  PageBody* body = nullptr;
  QTabBar* tabBar = nullptr;
  QStackedWidget* tabStack = nullptr;
  WeekCalendar* calendarTab = nullptr;
  QLabel* noCourses = nullptr;
  QFrame* infoCard = nullptr;
  QFrame* emptyCard = nullptr;
  KeyedItemColumn<SectionCard>* cards = nullptr;
  QToolButton* pdfAction = nullptr;
  IconButton* createButton = nullptr;
};
