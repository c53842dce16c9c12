#include "app/features/teacher/presentation/teacher_dashboard_state.h"

#include "app/core/services/app_services.h"
#include "app/features/teacher/data/teacher_repository.h"

#include <QWidget>

TeacherDashboardState::TeacherDashboardState(AppServices& services, QWidget* page)
    : QObject(page),
      teacherRepository_(services.get<TeacherRepository>()),
      overview_(new TeacherHomeOverview(services, page, this)),
      access_(new TeacherHomeAccess(services, page, this)),
      storage_(new TeacherHomeStorage(services, page, this)),
      welcome_(new TeacherHomeWelcome(services, page, this)),
      counts_(new TeacherHomeCounts(services, page, this)) {
  const auto noteSideLoad = [this] { ++sideLoadsFinished_; };
  connect(access_, &TeacherHomeAccess::sideLoadFinished, this, noteSideLoad);
  connect(storage_, &TeacherHomeStorage::sideLoadFinished, this, noteSideLoad);
  connect(counts_, &TeacherHomeCounts::sideLoadFinished, this, noteSideLoad);
}

TeacherDashboardState::~TeacherDashboardState() {
  // Whoever still waits for a load wakes up to find the home gone.
  alive_.reset();
  if (mainWaiters_) mainWaiters_->complete();
}

void TeacherDashboardState::open() {
  startMainLoad();
  welcome_->load();
  counts_->open();
}

QCoro::Task<> TeacherDashboardState::loadDashboard() {
  startMainLoad();
  const tx::Completer<void> done = *mainWaiters_;
  co_await done;
}

void TeacherDashboardState::reload() { startMainLoad(); }

void TeacherDashboardState::loadChatStates() { access_->loadChatStates(overview_->courseIds()); }

void TeacherDashboardState::startMainLoad() {
  if (!mainWaiters_) mainWaiters_.emplace();
  storage_->load();
  overview_->start([this](bool answered) {
    if (!answered) return finishMainLoad();
    access_->load(overview_->courseIds(), [this] { finishMainLoad(); });
  });
}

void TeacherDashboardState::finishMainLoad() {
  // A newer load under way ends the wait itself.
  if (overview_->isBusy() || access_->isBusy()) return;
  if (mainWaiters_) {
    tx::Completer<void> waiters = *mainWaiters_;
    mainWaiters_.reset();
    waiters.complete();
  }
}
