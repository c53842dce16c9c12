/*
 * Puts the handlers of the demo's areas on one backend, with strict registration switched on for
 * the length of the set-up and put back afterwards.
 */
#include "localbackend/demo_backend.h"

#include "localbackend/demo_admin_access.h"
#include "localbackend/demo_admin_releases.h"
#include "localbackend/demo_admin_storage.h"
#include "localbackend/demo_admin_subscriptions.h"
#include "localbackend/demo_admin_teachers.h"
#include "localbackend/demo_admin_users.h"
#include "localbackend/demo_course_chat.h"
#include "localbackend/demo_course_shares.h"
#include "localbackend/demo_handlers.h"
#include "localbackend/demo_private_messages.h"
#include "localbackend/demo_teacher_reports.h"
#include "localbackend/local_backend.h"

namespace lb {

void registerDemoBackend(LocalBackend& backend, const QString& mediaFolder) {
  // Every name of the set registers once: a name two areas share stops the set-up.
  struct Strict {
    LocalBackend& backend;
    bool was;
    // Runs also when a registration throws, so the backend gets its earlier setting back in either
    // case.
    ~Strict() { backend.setStrictRegistration(was); }
  } strict{backend, backend.strictRegistration()};
  // Must follow the guard above, which has to read the old setting before it is overwritten.
  backend.setStrictRegistration(true);
  registerDemoHandlers(backend);
  registerDemoAdminTeachers(backend);
  registerDemoAdminStorage(backend);
  registerDemoPrivateMessages(backend);
  registerDemoAdminAccess(backend);
  registerDemoAdminUsers(backend);
  registerCourseSharesView(backend);
  registerDemoAdminSubscriptions(backend);
  registerDemoTeacherReports(backend);
  registerDemoAdminReleases(backend);
  registerDemoCourseChat(backend);
  // Without a media folder the video functions are not registered at all.
  if (!mediaFolder.isEmpty()) registerDemoVideo(backend, mediaFolder);
}

}  // namespace lb
