#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/admin/data/admin_storage_repository.h"
#include "platform/async/async.h"

#include <QWidget>
#include <memory>
#include <optional>

// Every teacher account's storage use against its quota, the totals over all teachers, and a
// teacher's quota changed in whole mebibytes. The storage figures are the backend's; the page
// shows and totals them. What the backend refuses shows as the load error or the save's failure,
// in the failure's own words.
class AdminStorageManagementPage : public QWidget {
  Q_OBJECT
 public:
  explicit AdminStorageManagementPage(AppServices& services, QWidget* parent = nullptr);
  ~AdminStorageManagementPage() override;

  // "512 بايت", "1.5 كيلوبايت", "50.00 ميجابايت", "1.00 جيجابايت"; a negative count in bytes.
  static QString sizeText(qint64 bytes);
  // Whether the row's name, e-mail, phone or id holds the search text (trimmed and lower-cased).
  static bool matches(const TeacherStorageRow& row, const QString& needle);
  // What the quota field starts with: the quota in mebibytes, to the nearest whole one.
  static QString quotaFieldText(qint64 quotaBytes);
  // The typed quota in bytes: a whole number of mebibytes above 0 whose byte count fits; none for
  // anything else.
  static std::optional<qint64> quotaBytesFromText(const QString& text);

  bool isLoading() const;
  int loadCount() const;
  bool isSaving() const { return savingId_.has_value(); }
  const HeldRows<TeacherStorageRow>& teachers() const { return teachers_; }
  SearchField* searchField() const { return search_; }

  void load();
  // The quota dialog for the row, then the save of what was typed.
  void editQuota(Held<TeacherStorageRow> row);

 private:
  void render();
  void renderList();
  void showMatchCount();
  static InfoCardLook quotaLook(const TeacherStorageRow& row);
  QCoro::Task<> runEditQuota(Held<TeacherStorageRow> row);

  std::shared_ptr<AdminStorageRepository> repository_;
  HeldRows<TeacherStorageRow> teachers_;
  std::optional<QString> error_;
  std::optional<QString> savingId_;

  PageLoad* load_ = nullptr;
  PageBody* body_ = nullptr;
  SearchField* search_ = nullptr;
  InfoCardList* cards_ = nullptr;
  QLabel* countValue_ = nullptr;
  QLabel* usedValue_ = nullptr;
  QLabel* quotaValue_ = nullptr;
  QProgressBar* totalBar_ = nullptr;
  QLabel* noResults_ = nullptr;
  tx::AliveToken alive_;
};
