#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/admin/data/teacher_application_rows.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QString>

// The administration's access to teacher applications. Approving asks afresh whether the current
// user is an active assistant, and a failure of that question fails it. Backend failures reach the
// caller unchanged.
class AdminApplicationsRepository {
 public:
  explicit AdminApplicationsRepository(tx::BackendClient& client) : client_(&client) {}

  // Newest first, at most 200. statusFilter "all" reads every status; the search matches name,
  // e-mail, phone, city or specialization, ignoring case. The characters , ( ) % * of the search
  // count as blanks, and what is left is sent quoted, so it cannot add conditions or wildcards.
  QCoro::Task<HeldRows<TeacherApplicationRow>> getTeacherApplications(QString search, QString statusFilter);
  // Blank notes are sent as null.
  QCoro::Task<> approveTeacherApplication(QString adminNotes, QString applicationId);

 private:
  tx::BackendClient* client_;
};
