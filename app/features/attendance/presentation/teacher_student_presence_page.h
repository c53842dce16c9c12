#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/attendance/data/attendance_rows.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class ActionRowList;
struct ActionRowLook;
class StudentPresenceRepository;

// Which students of the teacher's courses are online now. The list is the backend's answer,
// loaded on entry, on demand and silently every 20 seconds while the page is shown; one request
// runs at a time, and a start while one runs is dropped, not queued. Online students come first,
// then by name in character-code order; the search filters the list but not the counts.
class TeacherStudentPresencePage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPollSeconds = 20;

  explicit TeacherStudentPresencePage(AppServices& services, QWidget* parent = nullptr);
  ~TeacherStudentPresencePage() override;

  bool isLoading() const;
  bool isFetching() const;
  // Starts a load unless one runs; a silent one keeps the list on screen meanwhile.
  void loadPresence(bool silent = false);

 private:
  void render();
  void applyRows(HeldRows<StudentPresenceRow> rows);
  void applyFailure(const std::exception& error);
  static ActionRowLook rowLook(const StudentPresenceRow& row);
  void showMatches();

  std::shared_ptr<StudentPresenceRepository> repository;
  HeldRows<StudentPresenceRow> rows;
  std::optional<QString> error;
  QString query;
  // The search the list's rows were last matched against.
  std::optional<QString> matchedQuery;
  // New rows the list has not taken yet.
  bool rowsChanged = false;

  // A shown load and a silent one; both count as the one request that may run.
  PageLoad* shownLoad = nullptr;
  PageLoad* silentLoad = nullptr;
  QTimer* pollTimer = nullptr;
  QToolButton* refresh = nullptr;
  PageBody* body = nullptr;
  QLabel* totalLabel = nullptr;
  QLabel* onlineLabel = nullptr;
  SearchField* search = nullptr;
  ActionRowList* list = nullptr;
  QLabel* noMatch = nullptr;
};
