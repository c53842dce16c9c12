#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"
#include "app/core/data/held_rows.h"
#include "app/features/admin/data/admin_student_rows.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AdminAccountsRepository;
class DataTable;

// Every student account, for an administrator or an assistant who manages students: a search over
// the loaded rows, a new account, and a student's password. The page makes no role check of its
// own: what the backend refuses shows as the load error or as the operation's failure.
//
// The rows stand in a painted table rather than one widget per student, so that a platform with
// thousands of students opens and filters at the speed of reading the reply.
class AdminStudentsPage : public QWidget {
  Q_OBJECT
 public:
  // Most characters (as a reader counts them: whole graphemes) each field of the new-student form
  // takes; none for the e-mail and the passwords.
  static constexpr int nameLimit = 150;
  static constexpr int numberLimit = 100;
  static constexpr int gradeLimit = 100;
  static constexpr int schoolLimit = 200;

  explicit AdminStudentsPage(AppServices& services, QWidget* parent = nullptr);
  ~AdminStudentsPage() override;

  // What the new-student form holds, as typed.
  struct NewStudent {
    QString fullName, email, password, confirmation, studentNumber, grade, school;
  };
  // The first failed check of the form, in the form's order; empty when every check passes.
  static QString checkNewStudent(const NewStudent& form);
  // The first failed check of the password form; empty when both pass.
  static QString checkPassword(const QString& password, const QString& confirmation);
  // The rows whose name, student number, phone, grade or school holds the search (trimmed,
  // ignoring case); every row for a blank search.
  static HeldRows<AdminStudentRow> filterStudents(const HeldRows<AdminStudentRow>& rows, const QString& search);
  // What the search reads of a row (as getStudents gives it, or as read with its students row
  // inside): the five values, as the kit's row search reads them.
  static QString searchTextOf(const AdminStudentRow& row);
  // The status as the list words it (trimmed, lower-cased).
  static QString statusLabel(const QString& status);

  bool isLoading() const;
  // A search over many rows still being worked out.
  bool isFiltering() const;
  int loadCount() const;
  SearchField* searchField() const { return search_; }
  DataTable* table() const { return table_; }
  // The rows as read, kept as their text.
  const AdminStudentTexts& students() const { return students_; }
  // The rows the search keeps, in order, as getStudents gives them (a copy: the table shows the
  // rows as read, by index).
  HeldRows<AdminStudentRow> shownRows() const;

  void refreshStudents();
  void createStudent();
  void changeStudentPassword(const AdminStudentRow& row);

 private:
  struct CreateFields;
  static QLineEdit* invalidNewStudentField(const NewStudent& form, const CreateFields& fields);
  struct Loaded;

  static QCoro::Task<Loaded> readStudents(std::shared_ptr<AdminAccountsRepository> repository, QString search);
  void loadStudents();
  void render();
  void showKept(QList<int> kept);
  void showMessage(const QString& text, bool isError = false);
  QCoro::Task<> runCreate();
  void submitCreate(QPointer<FormDialog> dialog, std::shared_ptr<CreateFields> fields);
  QCoro::Task<> saveCreate(QPointer<FormDialog> dialog, std::shared_ptr<CreateFields> fields);
  // The student's account id and the name the dialog calls the student by.
  QCoro::Task<> runPassword(QString id, QString shownName);

  std::shared_ptr<AdminAccountsRepository> repository_;
  // The rows as read, shared with the table's model, which shows the kept ones by index; what the
  // search reads of each, made while the reply was decoded; and the rows the load's own search kept.
  AdminStudentTexts students_;
  std::shared_ptr<const std::vector<QString>> searchTexts_;
  std::optional<std::pair<QString, QList<int>>> loadedKept_;
  std::optional<QString> error_;

  PageLoad* load_ = nullptr;
  PageBody* body_ = nullptr;
  SearchField* search_ = nullptr;
  DataTable* table_ = nullptr;
  QLabel* count_ = nullptr;
  IconButton* addButton_ = nullptr;
  RowWork* filterWork_ = nullptr;
  tx::AliveToken alive_;
};
