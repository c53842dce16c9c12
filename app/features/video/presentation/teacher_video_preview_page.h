#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/video/data/video_rows.h"

#include <QWidget>
#include <memory>
#include <optional>

class VideoLibraryRepository;

// The teacher's library of the protected videos in their own courses, newest first, with a search
// over titles. Opening a video lays the protected player page over it (the same session and segment
// path as for students).
class TeacherVideoPreviewPage : public QWidget {
  Q_OBJECT
 public:
  explicit TeacherVideoPreviewPage(AppServices& services, QWidget* parent = nullptr);
  ~TeacherVideoPreviewPage() override;

  static const QString untitledPlayerTitle;  // "معاينة فيديو"

  // Loads the library again (the page does this when it opens, on F5 and by its refresh button).
  void reload();

  const HeldRows<VideoLibraryRow>& rows() const { return rows_; }
  HeldRows<VideoLibraryRow> visibleRows() const;
  bool loading() const;
  // Loads finished so far (tests wait on it).
  int loadsFinished() const;
  const std::optional<QString>& errorText() const { return errorText_; }
  const QString& searchText() const { return searchText_; }
  void setSearchText(const QString& input);

  // Whether a library row matches a (trimmed) search text.
  static bool matches(const VideoLibraryRow& video, const QString& search);

 private:
  void build();
  void render();
  void rebuildCards();
  void applySearch();
  void open(const VideoLibraryRow& video);

  AppServices& services_;
  std::shared_ptr<VideoLibraryRepository> repository_;
  PageLoad* load_ = nullptr;
  HeldRows<VideoLibraryRow> rows_;
  bool cardsStale_ = true;
  std::optional<QString> errorText_;
  QString searchText_;

  QToolButton* refreshButton_ = nullptr;
  QProgressBar* spinner_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QScrollArea* list_ = nullptr;
  SearchField* search_ = nullptr;
  QLabel* emptyLabel_ = nullptr;
  QWidget* cards_ = nullptr;
  QVBoxLayout* cardsLayout_ = nullptr;
  QList<QWidget*> cardWidgets_;
};
