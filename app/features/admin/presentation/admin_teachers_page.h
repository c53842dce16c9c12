#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/core/widgets/rows_page.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QList>
#include <QWidget>
#include <memory>

class AdminAccountsRepository;
class AdminRepository;

// Every teacher account as a card, for an administrator or an assistant who manages teachers:
// searching them, adding one, and from a card the teacher's details (profile, status, courses and
// their transfer, permissions, password) and storage quota. The page makes no role check of its
// own: what the backend refuses shows as the load error or as the operation's failure.
class AdminTeachersPage : public RowsPage {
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
  const tx::JsonList& teachers() const;

  void loadTeachers(QString search = {});
  // The operations a card, the details sheet and the app bar start.
  void showAddTeacherDialog();
  void showTeacherDetails(tx::Json row);
  void showTeacherCourses(tx::Json row);
  void showTransferCourseDialog(tx::Json course, tx::Json teacher);
  void showEditTeacherDialog(tx::Json row);
  void showChangeTeacherPasswordDialog(tx::Json row);
  void confirmChangeTeacherStatus(tx::Json row, bool active);
  void showTeacherStorageQuotaDialog(tx::Json row);
  void showTeacherPermissions(tx::Json row);
  // The page's error dialog ("teacherErrorDialog"); nobody waits for it.
  void showError(const QString& message);

 private:
  void render();
  QWidget* makeCard(const tx::Json& row, QWidget* parent);
  void buildCard(QWidget* card, const tx::Json& row);
  QWidget* buildStorageSummary(QWidget* parent, const tx::Json& row);
  QWidget* buildAvatar(QWidget* parent, const tx::Json& row, const QString& displayName);
  void snack(const QString& text);

  QCoro::Task<> runDetails(tx::Json row);
  QCoro::Task<> runCourses(tx::Json row);
  QCoro::Task<> runTransferDialog(tx::Json course, tx::Json teacher);
  QCoro::Task<> transferCourse(QString courseId, QString newTeacherId);

  QCoro::Task<> runAdd();
  QCoro::Task<> afterSavingDialog(QCoro::Task<bool> dialog, QString savedText, bool reload);
  QCoro::Task<> runStatus(tx::Json row, bool active);

  QCoro::Task<> runQuota(tx::Json row);
  QCoro::Task<> saveQuota(QString teacherId, qint64 quotaBytes);

  std::shared_ptr<AdminRepository> repository_;
  std::shared_ptr<AdminAccountsRepository> accounts_;

  SearchField* search_ = nullptr;
  KeyedColumn* cards_ = nullptr;
  QToolButton* addButton_ = nullptr;
  QToolButton* refreshButton_ = nullptr;
  tx::AliveToken alive_;
};
