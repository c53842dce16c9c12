#pragma once

#include "app/core/data/column_list.h"
#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"
#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
#include "app/features/teacher/data/roster_rows.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class EnrollmentDialogs;
class RowListModel;
class QBoxLayout;
class QListView;
class QMenu;
class EnrollmentRepository;
class TeacherCoursesRepository;

// The teacher's students across all her courses: one card per enrollment with the student, the
// enrollment's status and its money, filtered by course and status on the server and searched
// locally. The cards are painted rows of one list view, so thousands of enrollments scroll as
// smoothly as ten. Each card's menu leads to the enrollment's details, its edit, its cancelling
// or reactivation and the student's password; the add buttons enrol a student found by search.
class TeacherStudentsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TeacherStudentsPage(AppServices& services, QWidget* parent = nullptr);
  ~TeacherStudentsPage() override;

  // What one enrollment card shows; the painting reads it, and so can a test.
  struct Card {
    QString name;    // the trimmed full name, or "بدون اسم"
    QString status;  // the status label
    QColor statusColor;
    QStringList info;  // number, grade and phone, each only when there is one
    QString course;
    double fee = 0;
    double paid = 0;
    double remaining = 0;  // fee minus paid, not held at 0
    QColor remainingColor;
  };
  static Card cardOf(const RosterRow& row);
  // The roster's columns in reading order, each a text of an enrollment: the card shows them, and
  // any list or export of the roster takes the same.
  static const ColumnList& columns();
  // The text of the column named `key` for a row; "" for a key the list has not.
  static QString cellText(const RosterRow& row, QStringView key);
  // A course's title (or "مقرر") with " - " and its grade when it has one.
  static QString courseLabel(const CourseRow& course);
  // The keys of a card's menu, in order, and each key's text.
  static QStringList actionKeys(const RosterRow& row);
  // What the search reads of a row: the name, phone, student number, grade and course title.
  static QString searchTextOf(const RosterRow& row);
  static QString actionText(const QString& key);

  bool isLoading() const;
  bool isBusy() const { return busy; }
  // Loads finished so far (tests wait on this).
  int loadCount() const;
  int shownCount() const;
  // A search typed but not yet shown (the list waits for typing to rest, and searches thousands of
  // rows on a worker).
  bool isSearching() const;
  // The row behind a shown card (a copy of it).
  Held<RosterRow> shownRow(int index) const;
  QListView* list() const { return view; }

  void load();
  void showMessage(const QString& text);
  // Opens the menu of a shown card at its button; its actions are named by their keys.
  QMenu* openActions(int index);
  void runAction(const QString& key, Held<RosterRow> row);

  void showAddStudentDialog();
  void showStudentDetails(Held<RosterRow> row);
  void showEditEnrollmentDialog(Held<RosterRow> row);
  void showChangeStudentPasswordDialog(Held<RosterRow> row);
  void cancelEnrollment(Held<RosterRow> row);
  void reactivateEnrollment(Held<RosterRow> row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildFilters(QWidget* parent);
  void render();
  void renderFilters();
  void applySearch();
  void showShown(QList<int> shown);
  void showSearchResult();
  void layFilters();
  void setBusy(bool on);
  bool rowActionAllowed() const;

  QCoro::Task<> openAdd();
  QCoro::Task<> openDetails(Held<RosterRow> row);
  QCoro::Task<> openEdit(Held<RosterRow> row);
  QCoro::Task<> removeEnrollment(Held<RosterRow> row);
  QCoro::Task<> activateEnrollment(Held<RosterRow> row);
  QCoro::Task<> rowWrite(QCoro::Task<> change, QString successText);

  std::shared_ptr<TeacherCoursesRepository> courseRepository;
  std::shared_ptr<EnrollmentRepository> repository;
  EnrollmentDialogs* dialogs;

  bool busy = false;
  std::optional<QString> error;
  HeldRows<CourseRow> courses;
  // The enrollments as read, kept as their text and shared with the list's model, which shows the
  // ones the search keeps by index; what the search reads of each, made while the reply was
  // decoded; and, until shown, the rows the load's own search kept.
  RosterTexts enrollments;
  std::shared_ptr<const std::vector<QString>> searchTexts;
  std::optional<std::pair<QString, QList<int>>> loadedShown;
  std::optional<QString> courseFilter;
  QString statusFilter = QStringLiteral("all");
  QString searchText;

  PageLoad* loads = nullptr;
  PageBody* body = nullptr;
  QFrame* filterCard = nullptr;
  QBoxLayout* filterRow = nullptr;
  QComboBox* courseBox = nullptr;
  QComboBox* statusBox = nullptr;
  SearchField* searchField = nullptr;
  QLabel* counter = nullptr;
  QStackedWidget* listOrEmpty = nullptr;
  RowListModel* model = nullptr;
  RowWork* searchWork = nullptr;
  QListView* view = nullptr;
  QWidget* busyCover = nullptr;
  QToolButton* refreshAction = nullptr;
  QToolButton* addAction = nullptr;
  IconButton* addButton = nullptr;
  bool narrowFilters = false;
  tx::AliveToken alive;
};
