#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/teacher/presentation/teacher_home_parts.h"
#include "platform/async/async.h"

#include <QObject>
#include <memory>
#include <optional>

class TeacherRepository;

// Everything the teacher home knows, in its parts (the overview, the access rights and chat
// states, the storage, the welcome, the unread counts), and the order in which the home loads
// them. Each part tells its own changes; navigation, dialogs and floating messages belong to the
// page.
class TeacherDashboardState : public QObject {
  Q_OBJECT
 public:
  // The loads are tied to the page: they stop touching anything once it is gone.
  TeacherDashboardState(AppServices& services, QWidget* page);
  ~TeacherDashboardState() override;

  TeacherHomeOverview& overview() const { return *overview_; }
  TeacherHomeAccess& access() const { return *access_; }
  TeacherHomeStorage& storage() const { return *storage_; }
  TeacherHomeWelcome& welcome() const { return *welcome_; }
  TeacherHomeCounts& counts() const { return *counts_; }

  // What the home does when it opens: the main load, the name, both unread counts and the live
  // support feed, none waiting for another.
  void open();
  // The main load with the storage beside it, then permissions and chat states. Completes after
  // them, or after a failure; a load started while one runs takes its place.
  QCoro::Task<> loadDashboard();
  void reload();
  // The chat states of the courses shown.
  void loadChatStates();

  // Side loads (permissions with chat states, storage, counts) ended so far; tests wait on them.
  int sideLoadsFinished() const { return sideLoadsFinished_; }
  // The home's course content repository, handed to the content pages it opens.
  const std::shared_ptr<TeacherRepository>& teacherRepository() const { return teacherRepository_; }

 private:
  void startMainLoad();
  void finishMainLoad();

  std::shared_ptr<TeacherRepository> teacherRepository_;
  TeacherHomeOverview* overview_;
  TeacherHomeAccess* access_;
  TeacherHomeStorage* storage_;
  TeacherHomeWelcome* welcome_;
  TeacherHomeCounts* counts_;
  int sideLoadsFinished_ = 0;
  // Those who wait for the main load under way and the access load after it.
  std::optional<tx::Completer<void>> mainWaiters_;
  tx::AliveToken alive_;
};
