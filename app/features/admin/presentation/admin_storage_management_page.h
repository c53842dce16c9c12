#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QWidget>
#include <memory>
#include <optional>

class AdminStorageRepository;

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
  static bool matches(const tx::Json& row, const QString& needle);
  // What the quota field starts with: the quota in mebibytes, to the nearest whole one.
  static QString quotaFieldText(qint64 quotaBytes);
  // The typed quota in bytes: a whole number of mebibytes above 0 whose byte count fits; none for
  // anything else.
  static std::optional<qint64> quotaBytesFromText(const QString& text);

  bool isLoading() const;
  int loadCount() const;
  bool isSaving() const { return savingId_.has_value(); }
  const tx::JsonList& teachers() const { return teachers_; }
  SearchField* searchField() const { return search_; }

  void load();
  // The quota dialog for the row, then the save of what was typed.
  void editQuota(tx::Json row);

 private:
  void render();
  void renderList();
  void showMatchCount();
  static InfoCardLook quotaLook(const tx::Json& row);
  QCoro::Task<> runEditQuota(tx::Json row);

  std::shared_ptr<AdminStorageRepository> repository_;
  tx::JsonList teachers_;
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
