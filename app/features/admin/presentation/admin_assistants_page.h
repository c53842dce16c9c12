#pragma once

#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/admin/data/admin_assistant_rows.h"
#include "platform/async/async.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class AdminAssistantsRepository;

// The check boxes of an assistant's permission keys: "grant all", a divider and one box per key of
// the table. The working set it edits may hold keys outside the table; they have no box and stay
// in the set until "grant all" is cleared, which empties the whole set.
class AssistantKeyBoxes : public QWidget {
  Q_OBJECT
 public:
  AssistantKeyBoxes(QStringList keys, QWidget* parent = nullptr);
  // The working set, in the order its keys were first held (a key cleared and ticked again goes last).
  const QStringList& keys() const { return keys_; }
  QCheckBox* grantAll() const { return grantAll_; }
  // The box of a table key ("key_" + key).
  QCheckBox* box(const QString& key) const;
  // Ticked only while every key of the table is held: keys outside the table do not count.
  static bool holdsAll(const QStringList& keys);

 private:
  void setKey(const QString& key, bool on);
  void setAll(bool on);
  void sync();

  QStringList keys_;
  QCheckBox* grantAll_;
  QList<QCheckBox*> boxes_;
};

// The administrator assistants: the primary administrator creates their accounts, grants each a set
// of permission keys, edits it and suspends or reactivates an account. The page makes no role
// check of its own: what the backend refuses shows as the load error or as the action's failure.
class AdminAssistantsPage : public HeldListPage {
  Q_OBJECT
 public:
  explicit AdminAssistantsPage(AppServices& services, QWidget* parent = nullptr);
  ~AdminAssistantsPage() override;

  // Active only for the boolean true (a text "true" counts as suspended).
  static bool isActive(const AdminAssistantRow& row);
  // Each member as text; anything but a list gives none.
  static QStringList permissionsOf(const AdminAssistantRow& row);
  // "الصلاحيات: " and the labels of the row's keys in its order (keys outside the table left out).
  static QString permissionSummary(const AdminAssistantRow& row);

  bool isBusy() const { return busy_; }
  const HeldRows<AdminAssistantRow>& assistants() const;

  void load();
  void showCreateDialog();
  void editPermissions(Held<AdminAssistantRow> row);
  void toggleActive(Held<AdminAssistantRow> row);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct CreateFields;

  void render();
  void setBusy(bool busy);
  // Reloads the list and clears busy once that load has finished.
  // A change of the list: it locks the whole list until the list shows what it did.
  WriteSpec listWrite();
  QCoro::Task<> runListWrite(std::function<QCoro::Task<>()> change, WriteSpec spec);
  void placeAddButton();
  void buildCard(QWidget* card, const AdminAssistantRow& row);
  // The assistant's row as the list shows it now; none when it is no longer shown.
  std::optional<Held<AdminAssistantRow>> shownAssistant(const QString& userId) const;
  void snack(const QString& text);

  QCoro::Task<> runCreate();
  void submitCreate(QPointer<FormDialog> dialog, std::shared_ptr<CreateFields> fields);
  QCoro::Task<> saveCreate(QPointer<FormDialog> dialog, std::shared_ptr<CreateFields> fields);
  QCoro::Task<> runPermissions(Held<AdminAssistantRow> row);
  QCoro::Task<> savePermissions(QPointer<FormDialog> dialog, QString userId, QStringList keys);
  QCoro::Task<> runToggle(Held<AdminAssistantRow> row);

  std::shared_ptr<AdminAssistantsRepository> repository_;
  HeldRowsLoad<AdminAssistantRow>* load_ = nullptr;
  bool busy_ = false;

  KeyedColumn* cards_ = nullptr;
  QWidget* emptyText_ = nullptr;
  QWidget* busyIndicator_ = nullptr;
  IconButton* addButton_ = nullptr;
  QToolButton* refreshButton_ = nullptr;
  tx::AliveToken alive_;
};
