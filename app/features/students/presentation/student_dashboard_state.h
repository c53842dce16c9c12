#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/students/presentation/student_home_catalogue.h"
#include "app/features/students/presentation/student_home_load.h"
#include "app/features/students/presentation/student_home_presence.h"
#include "app/features/students/presentation/student_home_requests.h"

#include <QObject>

// Everything the student home knows, in its parts: the load of the student's record and courses,
// the catalogue of courses open for joining, the requests the student sends, and the live facts
// (presence and the unread count). The views draw the parts and call their actions; each part
// tells its changes by its own signals, so a view redraws only what changed. Navigation, dialogs
// and floating messages belong to the page.
class StudentDashboardState : public QObject {
  Q_OBJECT
 public:
  // The parts are tied to the page: they stop touching anything once it is gone.
  StudentDashboardState(AppServices& services, QWidget* page);

  // What the home does when it opens: the dashboard load, the unread count, the first heartbeat,
  // the saved fold of the available courses, then a heartbeat every period.
  void open();

  StudentHomeLoad& home() { return home_; }
  StudentHomeCatalogue& catalogue() { return catalogue_; }
  StudentHomeRequests& requests() { return requests_; }
  StudentHomePresence& presence() { return presence_; }

 private:
  StudentHomeCatalogue& catalogue_;
  StudentHomeLoad& home_;
  StudentHomeRequests& requests_;
  StudentHomePresence& presence_;
};
