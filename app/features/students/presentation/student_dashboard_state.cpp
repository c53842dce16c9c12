/*
 * Builds the four parts of the student home's state, tied to the page, and starts them when the
 * home opens. The catalogue is made before the load, and the load before the requests, because
 * each needs the earlier one.
 */
#include "app/features/students/presentation/student_dashboard_state.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStudentHome, "talvorix.students.home")

StudentDashboardState::StudentDashboardState(AppServices& services, QWidget* page)
    : QObject(page),
      catalogue_(*new StudentHomeCatalogue(services, page)),
      home_(*new StudentHomeLoad(services, catalogue_, page)),
      requests_(*new StudentHomeRequests(services, home_, page)),
      presence_(*new StudentHomePresence(services, page)) {}

void StudentDashboardState::open() {
  home_.reload();
  presence_.start();
  catalogue_.loadAvailableCoursesExpandedState();
  presence_.startHeartbeat();
}
