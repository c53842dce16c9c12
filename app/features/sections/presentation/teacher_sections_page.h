#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/sections/data/sections_repository.h"
#include "app/features/sections/presentation/section_dialogs.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QTabBar;
class WeekCalendar;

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
  void openSectionDialog(std::optional<tx::Json> section);
  void toggleSection(tx::Json section);
  void assignStudents(tx::Json section);
  void endAssignment(tx::Json assignment);
  void openSlotDialog(tx::Json section, std::optional<tx::Json> slot);
  void toggleSlot(tx::Json slot);
  void deleteSlot(tx::Json slot);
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
  tx::JsonList cardRows() const;
  QWidget* makeSectionCard();
  void fillSectionCard(QWidget* card, const tx::Json& row);
  QWidget* makeSlotLine(QWidget* parent, const tx::Json& section, const tx::Json& slot);
  // A change of a section, an assignment or a slot: `control` waits while it runs, a failure is
  // told in red and the page loads again after it.
  WriteSpec writeSpec(QWidget* control, QString failureLead);
  QWidget* slotControl(const tx::Json& slot) const;

  QCoro::Task<> runSectionDialog(std::optional<tx::Json> section);
  QCoro::Task<> saveSection(QPointer<SectionDialog> dialog, std::optional<tx::Json> section, SectionForm form);
  QCoro::Task<> runToggleSection(tx::Json section);
  QCoro::Task<> runAssign(tx::Json section);
  QCoro::Task<> runEndAssignment(tx::Json assignment);
  QCoro::Task<> runSlotDialog(tx::Json section, std::optional<tx::Json> slot);
  QCoro::Task<> saveSlot(QPointer<SlotDialog> dialog, tx::Json section, std::optional<tx::Json> slot, SlotForm form);
  QCoro::Task<> runToggleSlot(tx::Json slot);
  QCoro::Task<> runDeleteSlot(tx::Json slot);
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
  KeyedColumn* cards = nullptr;
  QToolButton* pdfAction = nullptr;
  IconButton* createButton = nullptr;
};
