#pragma once

#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/admin/data/admin_release_rows.h"
#include "platform/async/async.h"
#include "platform/ui/file_picker.h"

#include <QDateTime>
#include <QWidget>
#include <memory>
#include <optional>

class AdminReleasesRepository;

// The builds of the client app published so far, and the form that uploads a new Android or
// Windows build and records it. The page makes no role check of its own: the route guard and the
// backend decide who may publish.
class AdminReleasesPage : public QWidget {
  Q_OBJECT
 public:
  explicit AdminReleasesPage(AppServices& services, QWidget* parent = nullptr);
  ~AdminReleasesPage() override;

  // A byte count: "1023 B", "1.5 KB", "1.00 MB"; a value that is no whole number counts as 0.
  static QString sizeText(qint64 bytes);
  // "2026/03/05"; the UTC day of a stamp with a zone, the day as written without one; "—" when
  // the value cannot be read.
  static QString dateText(const std::optional<QDateTime>& moment);

  bool isLoading() const;
  bool isPublishing() const { return publishing_; }
  int loadCount() const;
  const HeldRows<AdminReleaseRow>& releases() const;

  void load();
  void pickFile();
  void publish();

 private:
  void render();
  void renderForm();
  void setPlatform(const QString& platform);
  void fillCard(QWidget* card, const AdminReleaseRow& release);
  QCoro::Task<> runPick();
  QCoro::Task<> runPublish();

  AppServices* services_;
  std::shared_ptr<AdminReleasesRepository> repository_;
  QString platform_ = QStringLiteral("android");
  std::optional<tx::PickedFile> picked_;
  bool publishing_ = false;

  HeldRowsLoad<AdminReleaseRow>* load_ = nullptr;
  QComboBox* platformBox_ = nullptr;
  QLineEdit* version_ = nullptr;
  QPlainTextEdit* notes_ = nullptr;
  QPushButton* pickButton_ = nullptr;
  QLabel* sizeLine_ = nullptr;
  IconButton* publishButton_ = nullptr;
  QStackedWidget* listState_ = nullptr;
  QLabel* listError_ = nullptr;
  KeyedColumn* cards_ = nullptr;
  tx::AliveToken alive_;
};
