#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/core/widgets/rows_page.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QWidget>
#include <memory>

class AdminApplicationsRepository;

// The applications of people who want to teach, for an administrator or an assistant who holds
// the applications key: searched (on submit) and filtered by status, each as a card; a pending one
// can be approved with the administration's notes. There is no reject action.
class AdminApplicationsPage : public RowsPage {
  Q_OBJECT
 public:
  // The notes the approval dialog takes at most.
  static constexpr int maxNotesLength = 2000;

  explicit AdminApplicationsPage(AppServices& services, QWidget* parent = nullptr);
  ~AdminApplicationsPage() override;

  // The value as text, or "—" when missing or blank (the text itself is kept untrimmed).
  static QString valueText(const tx::Json& value);
  // The card chip's text of a status value.
  static QString statusText(const tx::Json& status);

  const tx::JsonList& applications() const;
  // An application being approved; empty when none.
  QString approvingId() const;
  SearchField* searchField() const { return search_; }
  QComboBox* statusFilter() const { return filter_; }

  void load();
  void approve(tx::Json row);

 private:
  void render();
  void buildCard(QWidget* card, const tx::Json& row);
  void refreshApproveButtons();
  QCoro::Task<> runApprove(tx::Json row);

  std::shared_ptr<AdminApplicationsRepository> repository_;
  QString statusFilter_ = QStringLiteral("all");
  BusyKeys* approving_ = nullptr;

  SearchField* search_ = nullptr;
  QComboBox* filter_ = nullptr;
  KeyedColumn* cards_ = nullptr;
  tx::AliveToken alive_;
};
