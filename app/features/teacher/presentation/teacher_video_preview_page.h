#pragma once

#include "platform/async/async.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The teacher's library of the protected videos in their own courses, newest first, with a search
// over titles. Opening a video lays the protected player page over it (the same session and segment
// path as for students).
class TeacherVideoPreviewPage : public QWidget {
  Q_OBJECT
 public:
  // On the shared backend client.
  explicit TeacherVideoPreviewPage(QWidget* parent = nullptr);
  explicit TeacherVideoPreviewPage(tx::BackendClient& client, QWidget* parent = nullptr);
  ~TeacherVideoPreviewPage() override;

  static const QString untitledPlayerTitle;  // "معاينة فيديو"

  // Loads the library again (the page does this when it opens, and the refresh button).
  QCoro::Task<> load();

  const tx::JsonList& rows() const { return rows_; }
  tx::JsonList visibleRows() const;
  bool loading() const { return loading_; }
  const std::optional<QString>& errorText() const { return errorText_; }
  const QString& searchText() const { return searchText_; }
  void setSearchText(const QString& input);

  // Whether a library row matches a (trimmed) search text.
  static bool matches(const tx::Json& row, const QString& search);

 private:
  void build();
  void render();
  void renderList();
  void open(const tx::Json& row);
  void finishEmpty();

  tx::BackendClient* client_;
  tx::AliveToken alive_;
  tx::JsonList rows_;
  bool loading_ = true;
  std::optional<QString> errorText_;
  QString searchText_;

  QToolButton* refreshButton_ = nullptr;
  QProgressBar* spinner_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QScrollArea* list_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLabel* emptyLabel_ = nullptr;
  QWidget* cards_ = nullptr;
  QVBoxLayout* cardsLayout_ = nullptr;
};
