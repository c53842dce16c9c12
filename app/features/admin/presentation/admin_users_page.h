#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "platform/async/async.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>

class AdminAssistantsRepository;
class AdminTeachersRepository;
class AdminUsersRepository;
template <typename T>
class KeptLoad;

// Every account of the platform, for an administrator or an assistant who manages users: the
// backend narrows the list by account type, status and a search; a teacher can be suspended or
// reactivated, and a teacher's or student's account deleted after a preview of what goes with it.
// Each load asks afresh whether the user is an assistant and, for one, which keys they hold.
class AdminUsersPage : public QWidget {
  Q_OBJECT
 public:
  explicit AdminUsersPage(AppServices& services, QWidget* parent = nullptr);
  ~AdminUsersPage() override;

  // What one load learns.
  struct Listing {
    HeldRows<AdminProfileRow> rows;
    bool assistant = false;
    QSet<QString> permissions;
    // The search and filters the rows answer.
    QString keptBy;
  };

  // The status's word; "—" for none.
  static QString statusLabel(const std::optional<QString>& status);

  bool isLoading() const;
  int loadCount() const;
  const HeldRows<AdminProfileRow>& rows() const;
  bool isAssistant() const;
  QString busyRowId() const;
  SearchField* searchField() const { return search_; }
  QComboBox* typeMenu() const { return typeMenu_; }
  QComboBox* statusMenu() const { return statusMenu_; }
  // The painted cards, one an account; each card's buttons are "toggleTeacherButton" and
  // "previewDeletionButton".
  InfoCardList* list() const { return list_; }

  void load();
  void toggleTeacher(Held<AdminProfileRow> row);
  void previewDeletion(Held<AdminProfileRow> row);

 private:
  static QCoro::Task<Listing> fetch(std::shared_ptr<AdminAssistantsRepository> assistants,
                                    std::shared_ptr<AdminUsersRepository> repository, QString type, QString status,
                                    QString query);
  void render();
  void fillTypeMenu();
  InfoCardLook cardLook(const AdminProfileRow& account) const;
  void pressed(int row, const QString& button);
  QCoro::Task<> runToggle(Held<AdminProfileRow> row);
  QCoro::Task<> runDeletion(Held<AdminProfileRow> row);
  QCoro::Task<> previewAndConfirm(Held<AdminProfileRow> row, std::shared_ptr<bool> confirmed);
  QCoro::Task<> deleteAccount(Held<AdminProfileRow> row);

  std::shared_ptr<AdminUsersRepository> repository_;
  std::shared_ptr<AdminTeachersRepository> teachers_;
  std::shared_ptr<AdminAssistantsRepository> assistants_;
  QString typeFilter_ = QStringLiteral("all");
  QString statusFilter_ = QStringLiteral("all");

  KeptLoad<Listing>* load_ = nullptr;
  PageBody* body_ = nullptr;
  SearchField* search_ = nullptr;
  QLabel* searchHint_ = nullptr;
  // The search text (trimmed) of the last load.
  QString searchedText_;
  QComboBox* typeMenu_ = nullptr;
  QComboBox* statusMenu_ = nullptr;
  InfoCardList* list_ = nullptr;
  tx::AliveToken alive_;
};
