#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/teacher/data/teacher_rows.h"
#include "platform/async/async.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ListSection;
template <typename T>
class KeptLoad;
class GradingRepository;
class TeacherRepository;

// What the lesson page shows inside its subscription gate: the lesson's materials and its
// assignments, both read together on entry, by refresh and after every change made on the page.
// Their cards are kept and filled again in place by each load; the assignment dialog is a class
// of its own (lesson_assignments.h).
class TeacherLessonPageState : public QWidget {
  Q_OBJECT
 public:
  TeacherLessonPageState(AppServices& services, std::shared_ptr<TeacherRepository> repository, QString lessonId,
                         QString lessonTitle, QWidget* parent = nullptr);

  int loadsFinished() const;

  // The card label of a material type ("مادة تعليمية" for an unknown one).
  static QString materialTypeName(const QString& type);
  // A stored time in local time as yyyy/MM/dd - HH:mm; the text unchanged when it does not read.
  static QString formatDate(const QString& value);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The materials and the assignments, read together.
  struct Content;
  static QCoro::Task<Content> readContent(std::shared_ptr<TeacherRepository> repository,
                                          std::shared_ptr<GradingRepository> grading, QString lessonId);

  void placeFloatingButtons();
  void startLoad();
  // A change this page shows by reading again: the success text waits until the page shows it.
  WriteSpec changeShownByReload(QString successText, QString failureLead);
  // Saves what was typed in a dialog of the page, as such a change.
  void saveTyped(FormDialog* dialog, QString busyText, QString successText, QString failureLead,
                 std::function<QCoro::Task<>()> change);
  void render();
  QWidget* makeMaterialCard(QWidget* parent);
  void fillMaterialCard(QWidget* card, const MaterialRow& material);
  QCoro::Task<> confirmDeleteMaterial(Held<MaterialRow> material);
  QCoro::Task<> showAddMaterialDialog();
  QCoro::Task<> previewVideo(QString materialId, QString title);

  // Assignments.
  QWidget* makeAssignmentCard(QWidget* parent);
  void fillAssignmentCard(QWidget* card, const TeacherAssignmentRow& assignment);
  QCoro::Task<> showCreateAssignmentDialog();
  QCoro::Task<> editAssignment(Held<TeacherAssignmentRow> assignment);
  QCoro::Task<> deleteAssignment(Held<TeacherAssignmentRow> assignment);
  QCoro::Task<> openAssignmentSubmissions(Held<TeacherAssignmentRow> assignment);
  // The row a card shows now; none once the card is gone.
  std::optional<Held<MaterialRow>> materialOf(const QWidget* card) const;
  std::optional<Held<TeacherAssignmentRow>> assignmentOf(const QWidget* card) const;

  AppServices& services_;
  std::shared_ptr<TeacherRepository> repository;
  std::shared_ptr<GradingRepository> grading;
  QString lessonId;
  QString lessonTitle;

  KeptLoad<Content>* load = nullptr;
  PageBody* body = nullptr;
  QWidget* floatingButtons = nullptr;
  ListSection* materials_ = nullptr;
  ListSection* assignments_ = nullptr;
};
