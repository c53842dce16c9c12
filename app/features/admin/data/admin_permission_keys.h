#pragma once

#include <QList>
#include <QMap>
#include <QString>

// The two sets of permissions the administration hands out: the keys an administrator assistant
// may hold (with the labels the assistants page shows them by) and the fourteen flags of a
// teacher's permission row (with the value a flag has while nothing settles it). The repositories
// and the pages that write them read them from here, so none of them keeps a copy that could
// drift.
namespace AdminPermissionKeys {

struct AssistantKey {
  QString key{};
  QString label{};
};
// The twelve keys, in the order their boxes and labels are shown.
const QList<AssistantKey>& assistantKeys();
// The label of a key; empty for a key outside the table.
QString assistantKeyLabel(const QString& key);

struct TeacherFlag {
  QString key{};
  bool defaultValue{};
};
// The fourteen flags, in the order they are merged, counted and sent.
const QList<TeacherFlag>& teacherFlags();
// Every flag at its default.
QMap<QString, bool> teacherFlagDefaults();

}  // namespace AdminPermissionKeys
