#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class AppServices;
class IconButton;
class PageBody;
class QButtonGroup;
class QDialog;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;
class StudentTableModel;
class TeacherRepository;
class EnrollmentFormDialog;

// What the course students page shows inside its subscription gate. The table is a list view
// over a model of the shown rows, so that a course with thousands of enrollments opens at once;
// its row buttons are real buttons laid over the row under the pointer (or the current row), in
// the places where every row draws them.
class CourseStudentsScreen : public QWidget {
  Q_OBJECT
 public:
  CourseStudentsScreen(AppServices& services, std::shared_ptr<TeacherRepository> repository, tx::JsonList courses,
                       QString courseId, QString courseTitle, QWidget* parent = nullptr);
  ~CourseStudentsScreen() override;

  // An amount of a row: its text read as a decimal number; what does not read as a finite
  // number counts as 0.
  static double amountOf(const tx::Json& value);
  // Paid when the fee is 0 or less, or the paid amount reaches it.
  static bool isPaid(const tx::Json& row);
  // Two decimals and the shekel sign.
  static QString moneyText(double value);
  // A typed fee: 0 when empty or no number; none when it is refused (below 0, or not finite).
  static std::optional<double> typedFee(const QString& text);

  bool isLoading() const { return loading; }
  // Rows the table shows now, in order, and the row behind a shown index.
  int shownCount() const;
  const tx::Json& shownRow(int index) const;
  QListView* table() const { return tableView; }
  // Loads finished so far and actions settled so far (tests wait on these).
  int loadCount() const { return loadsDone; }

  void loadStudents();
  // What the table's buttons and the floating button run.
  void showStudentDetails(tx::Json row);
  void showEditEnrollmentDialog(tx::Json row);
  void confirmRemoveStudent(tx::Json row);
  void showAddStudentDialog();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry;

  QCoro::Task<> runLoad();
  QCoro::Task<> openDetails(tx::Json row);
  QCoro::Task<> openEdit(tx::Json row);
  QCoro::Task<> saveEdit(QPointer<EnrollmentFormDialog> dialog, QString id, QString preparedStatus);
  QCoro::Task<> removeStudent(tx::Json row);
  QCoro::Task<> openAdd();
  QCoro::Task<> saveAdd(QPointer<EnrollmentFormDialog> dialog);

  void render();
  void updateSummary();
  void applyFilter();
  void placeAddButton();
  void placeRowActions(int shownIndex);
  void snack(const QString& text);

  std::shared_ptr<TeacherRepository> repository;
  tx::JsonList courses;
  QString courseId;
  QString courseTitle;

  bool loading = true;
  std::optional<QString> error;
  tx::JsonList students;
  std::vector<Entry> entries;
  // Indexes into students of the rows the table shows, in order.
  QList<int> shownRows;
  QString searchQuery;
  QString filter = QStringLiteral("all");

  tx::Generation loads;
  int loadsDone = 0;

  PageBody* body = nullptr;
  QLabel* statStudents = nullptr;
  QLabel* statPaid = nullptr;
  QLabel* statUnpaid = nullptr;
  QLabel* sumDue = nullptr;
  QLabel* sumPaid = nullptr;
  QLabel* sumRemaining = nullptr;
  QLineEdit* searchField = nullptr;
  QAction* clearSearch = nullptr;
  QButtonGroup* chips = nullptr;
  QStackedWidget* tableOrEmpty = nullptr;
  QListView* tableView = nullptr;
  StudentTableModel* model = nullptr;
  QToolButton* detailsButton = nullptr;
  QToolButton* editButton = nullptr;
  QToolButton* removeButton = nullptr;
  int actionRow = -1;
  IconButton* addButton = nullptr;
  tx::AliveToken alive;
};
