#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "platform/async/async.h"

#include <QMap>
#include <QWidget>
#include <memory>
#include <optional>

class AdminUsersRepository;
class AdminTeachersRepository;
class AppServices;

// One teacher's fourteen permission flags, for an administrator or an assistant who holds the
// teacher permissions key: the teacher is picked from the list (the first one on every load), the
// flags are switched on or off in four groups, and all fourteen are saved at once.
class AdminTeacherPermissionsPage : public QWidget {
  Q_OBJECT
 public:
  explicit AdminTeacherPermissionsPage(AppServices& services, QWidget* parent = nullptr);
  ~AdminTeacherPermissionsPage() override;

  // The flags a permission row settles over the defaults (TeacherPermissionsRow::flags); no row
  // at all leaves every default.
  static QMap<QString, bool> flagsFrom(const std::optional<Held<TeacherPermissionsRow>>& row);
  // The trimmed name, or "معلم بدون اسم".
  static QString teacherName(const AdminProfileRow& row);
  // The teachers whose name, e-mail, phone or id holds the search text, ignoring case.
  static HeldRows<AdminProfileRow> filterTeachers(const HeldRows<AdminProfileRow>& teachers, const QString& search);

  bool isLoading() const;
  bool isLoadingPermissions() const;
  bool isSaving() const;
  // Teacher list loads and flag loads finished so far; tests wait on these.
  int teacherLoadCount() const;
  int permissionLoadCount() const;
  const QString& selectedTeacherId() const;
  const QMap<QString, bool>& currentFlags() const;
  int enabledCount() const;
  const std::optional<QString>& errorText() const;

  void loadTeachers();
  void selectTeacher(QString teacherId);
  void changePermission(const QString& key, bool value);
  void savePermissions();

 private:
  void render();
  void renderSelector();
  void renderFlags();
  void setSaving(bool saving);
  void showMessage(const QString& text, bool isError);
  QWidget* buildGroups(QWidget* parent);
  QCoro::Task<> runSave();

  // The chosen teacher's flags, the lists and the widgets: the page's own business.
  struct State;

  std::shared_ptr<AdminTeachersRepository> repository_;
  std::shared_ptr<AdminUsersRepository> users_;
  std::unique_ptr<State> state_;
  tx::AliveToken alive_;
};
