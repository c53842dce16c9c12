#pragma once

#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/keyed_items.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "platform/async/async.h"

#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

class AdminAccountsRepository;
class AdminTeachersRepository;

// Every teacher account as a card, for an administrator or an assistant who manages teachers:
// searching them, adding one, and from a card the teacher's details (profile, status, courses and
// their transfer, permissions, password) and storage quota. The page makes no role check of its
// own: what the backend refuses shows as the load error or as the operation's failure.
class AdminTeachersPage : public HeldListPage {
  Q_OBJECT
 public:
  // How long typing must rest before the list is searched.
  static constexpr int searchDebounceMs = 400;
  // What a teacher gets when nothing else was chosen or known.
  static constexpr qint64 defaultQuotaBytes = 52428800;

  explicit AdminTeachersPage(AppServices& services, QWidget* parent = nullptr);
  ~AdminTeachersPage() override;

  // A byte count in units of 1024: gigabytes with two decimals, megabytes with one, kilobytes
  // with none.
  static QString formatStorageBytes(qint64 bytes);
  // The quota dialog's choices: the fixed ones ascending, then the current quota when it is not
  // one of them.
  static QList<qint64> quotaChoices(qint64 currentBytes);
  // The first character a reader sees (a whole grapheme) of the trimmed name; "?" when empty.
  static QString avatarLetter(const QString& name);

  SearchField* searchField() const { return search_; }
  // The trimmed text of the search field.
  QString currentSearch() const;
  const HeldRows<AdminProfileRow>& teachers() const;

  void loadTeachers(QString search = {});
  // The operations a card, the details sheet and the app bar start.
  void showAddTeacherDialog();
  void showTeacherDetails(Held<AdminProfileRow> row);
  void showTeacherCourses(Held<AdminProfileRow> row);
  void showTransferCourseDialog(Held<AdminTeacherCourseRow> course, Held<AdminProfileRow> teacher);
  void showEditTeacherDialog(Held<AdminProfileRow> row);
  void showChangeTeacherPasswordDialog(Held<AdminProfileRow> row);
  void confirmChangeTeacherStatus(Held<AdminProfileRow> row, bool active);
  void showTeacherStorageQuotaDialog(Held<AdminProfileRow> row);
  void showTeacherPermissions(Held<AdminProfileRow> row);
  // The page's error dialog ("teacherErrorDialog"); nobody waits for it.
  void showError(const QString& message);

 private:
  void render();
  QWidget* makeCard(QWidget* parent);
  // The teacher's row as the list shows it now; none when it is no longer shown.
  std::optional<Held<AdminProfileRow>> shownTeacher(const QString& id) const;
  void buildCard(QWidget* card, const AdminProfileRow& row);
  QWidget* buildStorageSummary(QWidget* parent, const AdminProfileRow& row);
  QWidget* buildAvatar(QWidget* parent, const AdminProfileRow& row, const QString& displayName);
  void snack(const QString& text);

  QCoro::Task<> runDetails(Held<AdminProfileRow> row);
  QCoro::Task<> runCourses(Held<AdminProfileRow> row);
  QCoro::Task<> runTransferDialog(Held<AdminTeacherCourseRow> course, Held<AdminProfileRow> teacher);
  QCoro::Task<> transferCourse(QString courseId, QString newTeacherId);

  QCoro::Task<> runAdd();
  QCoro::Task<> afterSavingDialog(QCoro::Task<bool> dialog, QString savedText, bool reload);
  QCoro::Task<> runStatus(Held<AdminProfileRow> row, bool active);

  QCoro::Task<> runQuota(Held<AdminProfileRow> row);
  QCoro::Task<> saveQuota(QString teacherId, qint64 quotaBytes);

  HeldRowsLoad<AdminProfileRow>* load_ = nullptr;
  std::shared_ptr<AdminTeachersRepository> repository_;
  std::shared_ptr<AdminAccountsRepository> accounts_;

  SearchField* search_ = nullptr;
  // The cards show held rows with what was read beside them (counts, storage, contact), so a card is
  // laid again when either changed.
  KeyedItemColumn<Held<AdminProfileRow>>* cards_ = nullptr;
  static QString cardSignature(const Held<AdminProfileRow>& row);
  QToolButton* addButton_ = nullptr;
  QToolButton* refreshButton_ = nullptr;
  tx::AliveToken alive_;
};
