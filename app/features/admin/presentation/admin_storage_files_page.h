#pragma once

#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "app/features/admin/data/stored_file_rows.h"
#include "platform/async/async.h"

#include <QList>
#include <QPair>
#include <QWidget>
#include <memory>
#include <optional>

class AdminStorageRepository;

// The objects kept in the storage buckets, narrowed by bucket, by a piece of the object's path and
// by the owning account (found by a teacher lookup or typed as an id), and deleted one at a time
// through the server function, which refuses an object a row still refers to. Every load asks for
// the first 200 objects that match; failures show in their own words.
class AdminStorageFilesPage : public HeldListPage {
  Q_OBJECT
 public:
  static constexpr int shownLimit = 200;

  explicit AdminStorageFilesPage(AppServices& services, QWidget* parent = nullptr);
  ~AdminStorageFilesPage() override;

  // The buckets in the order of the bucket list, "all" first: key and label.
  static const QList<QPair<QString, QString>>& bucketChoices();
  // The label of a bucket; the id itself for one the list does not know.
  static QString bucketLabel(const QString& bucketId);
  // The label of an object's owner type; "غير مصنف بعد" for none or an unknown one.
  static QString ownerLabel(const std::optional<QString>& ownerType);
  // "512 بايت", "1.5 كيلوبايت", "2.00 ميغابايت", "1.00 غيغابايت"; "الحجم غير متاح" for none.
  static QString sizeText(std::optional<qint64> fileSizeBytes);
  // The trimmed text; the fallback when it is blank.
  static QString displayValue(const QString& value, const QString& fallback = QStringLiteral("—"));
  // Bucket and object name, the way a deletion names the rows it removes.
  static QString objectKey(const QString& bucketId, const QString& objectName);
  static QString objectKey(const StoredFileRow& row) { return objectKey(row.bucketId(), row.objectName()); }

  bool isSaving() const { return deletingKey_.has_value() || lookupBusy_; }
  const HeldRows<StoredFileRow>& files() const;
  std::optional<Held<AdminProfileRow>> selectedTeacher() const { return selectedTeacher_; }

  // Loads with the filters as they stand; ignored while a load runs.
  void load();
  void searchTeachers();
  void clearTeacherSelection();
  void deleteFile(QString bucketId, QString objectName);

 private:
  void render();
  void renderLookup();
  void refreshCards();
  QWidget* makeCard(QWidget* parent);
  void fillCard(QWidget* card, const StoredFileRow& row);
  void removeFile(const QString& key);
  QCoro::Task<> runSearchTeachers();
  QCoro::Task<std::optional<Held<AdminProfileRow>>> chooseTeacher(HeldRows<AdminProfileRow> teachers);
  QCoro::Task<> runDelete(QString bucketId, QString objectName);

  std::shared_ptr<AdminStorageRepository> repository_;
  HeldRowsLoad<StoredFileRow>* load_ = nullptr;
  std::optional<QString> deletingKey_;
  std::optional<QString> lookupMessage_;
  std::optional<Held<AdminProfileRow>> selectedTeacher_;
  QString bucket_ = QStringLiteral("all");
  bool lookupBusy_ = false;

  KeyedColumn* cards_ = nullptr;
  QToolButton* refresh_ = nullptr;
  QLineEdit* lookupField_ = nullptr;
  IconButton* lookupButton_ = nullptr;
  QLabel* lookupMessageLabel_ = nullptr;
  QFrame* teacherCard_ = nullptr;
  QLabel* teacherName_ = nullptr;
  QLabel* teacherEmail_ = nullptr;
  QComboBox* bucketList_ = nullptr;
  QLineEdit* pathField_ = nullptr;
  QLineEdit* ownerField_ = nullptr;
  IconButton* applyButton_ = nullptr;
  QLabel* footer_ = nullptr;
  tx::AliveToken alive_;
};
