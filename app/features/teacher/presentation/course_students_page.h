#pragma once

#include "app/core/data/column_list.h"
#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"
#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
#include "app/features/teacher/data/roster_rows.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DataTable;
class QListView;
class EnrollmentRepository;

// What the course students page shows inside its subscription gate. The table is the kit's data
// table over the shown rows, so that a course with thousands of enrollments opens at once.
class CourseStudentsScreen : public QWidget {
  Q_OBJECT
 public:
  CourseStudentsScreen(AppServices& services, std::shared_ptr<EnrollmentRepository> repository, HeldRows<CourseRow> courses,
                       QString courseId, QString courseTitle, QWidget* parent = nullptr);
  ~CourseStudentsScreen() override;

  // A typed fee: 0 when empty or no number; none when it is refused (below 0, or not finite).
  static std::optional<double> typedFee(const QString& text);
  // The table's columns in reading order: the name, the student's number, the enrollment's
  // status, then the row's buttons.
  static const ColumnList& columns();

  bool isLoading() const;
  // A search or filter over many rows still being worked out.
  bool isFiltering() const;
  // Rows the table shows now, in order, and the row behind a shown index (a copy of it).
  int shownCount() const;
  Held<RosterRow> shownRow(int index) const;
  QListView* table() const;
  // Loads finished so far (tests wait on this).
  int loadCount() const;

  void loadStudents();
  // What the table's buttons and the floating button run.
  void showStudentDetails(Held<RosterRow> row);
  void showEditEnrollmentDialog(Held<RosterRow> row);
  void confirmRemoveStudent(Held<RosterRow> row);
  void showAddStudentDialog();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Entry;
  struct Fields;
  struct Loaded;
  // What the table shows: the search and the chosen chip.
  struct Filter {
    QString key;  // trimmed, lower case
    QString chip;
    bool operator==(const Filter&) const = default;
  };

  // The rows of the course and what searching reads of them, read off the UI thread, with the
  // rows the filter at the load's start keeps.
  static QCoro::Task<Loaded> readStudents(std::shared_ptr<EnrollmentRepository> repository, QString courseId,
                                          Filter filter);
  // Indexes of the entries the filter keeps, in order; stops early (with a partial answer nobody
  // reads) once `stopped` says a newer search took over.
  static QList<int> shownOf(const std::vector<Entry>& entries, const Filter& filter,
                            const std::function<bool()>& stopped);
  static Entry entryOf(const RosterRow& row);
  Filter currentFilter() const;
  void showShown(QList<int> shown);

  QCoro::Task<> openDetails(Held<RosterRow> row);
  QCoro::Task<> openEdit(Held<RosterRow> row);
  void saveEdit(QPointer<FormDialog> dialog, std::shared_ptr<Fields> fields, QString id, QString preparedStatus);
  QCoro::Task<> removeStudent(Held<RosterRow> row);
  QCoro::Task<> openAdd();
  void saveAdd(QPointer<FormDialog> dialog, std::shared_ptr<Fields> fields);
  // The typed fee, or none after saying why it is refused.
  std::optional<double> acceptedFee(const QString& text);
  // The dialog's write while it shows its saving state; once it went through, the success and a
  // new load of the rows.
  QCoro::Task<> saveAndReload(QPointer<FormDialog> dialog, std::function<QCoro::Task<>()> write, QString failureLead,
                              QString successText);

  void render();
  void updateSummary();
  void applyFilter();
  void snack(const QString& text);

  std::shared_ptr<EnrollmentRepository> repository;
  HeldRows<CourseRow> courses;
  QString courseId;
  QString courseTitle;

  std::optional<QString> error;
  // The rows as the repository gave them, kept as text (a course may hold a hundred thousand) and
  // shared with the table's model (which shows them by index and parses those it draws), and what
  // searching, filtering and the summary read of each, read once per load as it was decoded.
  RosterTexts students;
  std::shared_ptr<const std::vector<Entry>> entries;
  QString searchQuery;
  // The load's own filtering, shown at render when the filter is still the one it used.
  std::optional<std::pair<Filter, QList<int>>> loadedShown;
  int paidCount = 0;
  double feeSum = 0;
  double paidSum = 0;

  PageLoad* loads = nullptr;
  PageBody* body = nullptr;
  SummaryTiles* counts = nullptr;
  SummaryTiles* sums = nullptr;
  SearchField* searchField = nullptr;
  FilterChips* chips = nullptr;
  QStackedWidget* tableOrEmpty = nullptr;
  DataTable* dataTable = nullptr;
  IconButton* addButton = nullptr;
  RowWork* filterWork = nullptr;
  tx::AliveToken alive;
};
