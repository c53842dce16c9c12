#pragma once

#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/admin/data/teacher_application_rows.h"
#include "platform/async/async.h"

#include <QWidget>
#include <memory>

class AdminApplicationsRepository;

// The applications of people who want to teach, for an administrator or an assistant who holds
// the applications key: searched (on submit) and filtered by status, each as a card; a pending one
// can be approved with the administration's notes. There is no reject action.
class AdminApplicationsPage : public HeldListPage {
  Q_OBJECT
 public:
  // The notes the approval dialog takes at most.
  static constexpr int maxNotesLength = 2000;

  explicit AdminApplicationsPage(AppServices& services, QWidget* parent = nullptr);
  ~AdminApplicationsPage() override;

  // The value as text, or "—" when missing or blank (the text itself is kept untrimmed).
  static QString valueText(const QString& value);
  // The card chip's text of a status; none is a status the row does not hold.
  static QString statusText(const std::optional<QString>& status);

  const HeldRows<TeacherApplicationRow>& applications() const;
  // An application being approved; empty when none.
  QString approvingId() const;
  SearchField* searchField() const { return search_; }
  QComboBox* statusFilter() const { return filter_; }

  void load();
  void approve(Held<TeacherApplicationRow> row);

 private:
  void render();
  void buildCard(QWidget* card, const TeacherApplicationRow& row);
  void refreshApproveButtons();
  QCoro::Task<> runApprove(Held<TeacherApplicationRow> row);

  std::shared_ptr<AdminApplicationsRepository> repository_;
  HeldRowsLoad<TeacherApplicationRow>* load_ = nullptr;
  QString statusFilter_ = QStringLiteral("all");
  BusyKeys* approving_ = nullptr;

  SearchField* search_ = nullptr;
  QComboBox* filter_ = nullptr;
  KeyedColumn* cards_ = nullptr;
  tx::AliveToken alive_;
};
