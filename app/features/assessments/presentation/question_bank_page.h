#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/held_views.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "platform/async/async.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class CardGrid;
class QuestionRepository;
class QBoxLayout;

// The teacher's question bank of one course: every bank question, active or not, with the number
// of exam copies made from it; search and filters; adding, editing, activating, deactivating and
// deleting questions; and a question sheet of the whole bank or of the ticked questions.
class QuestionBankPage : public QWidget {
  Q_OBJECT
 public:
  // Makes the question sheet: course title, rows, whether model answers are printed, sheet title.
  using Exporter = std::function<QCoro::Task<>(QString, HeldRows<QuestionRow>, bool, QString)>;

  QuestionBankPage(AppServices& services, QString courseId, QString courseTitle, QWidget* parent = nullptr);

  // Replaces the question sheet service for every bank page (an empty one puts it back).
  static void setExporter(Exporter exporter);

  // The rows that pass the search text (trimmed, any case, markers included), the type and the
  // difficulty (empty: all), in their own order.
  static HeldRows<QuestionRow> filterQuestions(const HeldRows<QuestionRow>& questions, const QString& searchQuery,
                                               const QString& typeFilter, const QString& difficultyFilter);

  bool isLoading() const;
  bool isExporting() const { return exporting; }
  const QSet<QString>& selection() const { return selectedIds; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void loadQuestions();
  QCoro::Task<> openEditor(std::optional<Held<QuestionRow>> question);
  QCoro::Task<> toggleQuestion(Held<QuestionRow> question);
  QCoro::Task<> confirmDelete(Held<QuestionRow> question);
  QCoro::Task<> exportPdf(bool selectedOnly);
  void toggleVisibleSelection();
  void setSelected(const QString& id, bool selected);

  QWidget* buildCourseHeader(QWidget* parent);
  QWidget* buildFilters(QWidget* parent);
  QWidget* buildExportPanel(QWidget* parent);
  QWidget* buildBody(QWidget* parent);
  QWidget* buildQuestionCard(int index, QWidget* parent);
  // Brings the body (loading, error, empty card or list) and the export panel in line with the
  // state; the list's cards are made as they come near the view.
  void render();
  void renderExportPanel();
  void syncCheckBoxes();
  void showMessage(const QString& text, bool isError = false);

  AppServices& services;
  std::shared_ptr<QuestionRepository> repository;
  const QString courseId;
  const QString courseTitle;

  HeldRowsLoad<QuestionRow>* load_ = nullptr;
  QString searchQuery;
  QString typeFilter;
  QString difficultyFilter;
  QSet<QString> selectedIds;
  bool includeAnswers = false;
  bool exporting = false;
  // The rows the list shows, as last rendered.
  HeldRows<QuestionRow> shown;

  QFrame* filtersCard = nullptr;
  QBoxLayout* dropDowns = nullptr;
  QFrame* exportPanel = nullptr;
  QBoxLayout* exportButtons = nullptr;
  QLineEdit* searchField = nullptr;
  QComboBox* typeBox = nullptr;
  QComboBox* difficultyBox = nullptr;
  QCheckBox* answersSwitch = nullptr;
  QPushButton* exportAllButton = nullptr;
  QPushButton* exportSelectedButton = nullptr;
  QPushButton* selectVisibleButton = nullptr;
  QWidget* exportBusy = nullptr;
  QWidget* loadingView = nullptr;
  QFrame* errorCard = nullptr;
  QLabel* errorLabel = nullptr;
  QFrame* emptyCard = nullptr;
  QLabel* countLabel = nullptr;
  CardGrid* grid = nullptr;
  QPushButton* addButton = nullptr;
  tx::AliveToken alive;
};
