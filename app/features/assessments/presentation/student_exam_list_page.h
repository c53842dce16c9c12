#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/core/widgets/rows_load.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "platform/async/async.h"

#include <QColor>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

class StudentExamRepository;

// The published exams of one course, newest first, each with its status in the exam window, its
// duration and allowed attempts; a card opens the exam's details.
class StudentExamListPage : public QWidget {
  Q_OBJECT
 public:
  StudentExamListPage(AppServices& services, QString courseId, QString courseTitle, QWidget* parent = nullptr);

  const QString& courseId() const { return courseId_; }
  const QString& courseTitle() const { return courseTitle_; }

  struct Status {
    QString text;
    QColor color;
    bool open = false;  // started and not ended
  };
  static Status examStatus(const ExamRow& exam, const QDateTime& nowUtc);

  // The published exams.
  struct Listing {
    HeldRows<ExamRow> exams{};
  };
  // Loads finished so far (tests wait on it).
  int loadCount() const;

 private:
  void loadExams();
  void render();
  QWidget* makeExamCard(QWidget* parent);
  void fillExamCard(TapCard* card, const ExamRow& exam);
  Status statusNow(const ExamRow& exam) const;
  void openExamById(const QString& id);
  QCoro::Task<> openExam(QString examId);

  AppServices& services_;
  std::shared_ptr<StudentExamRepository> repository;
  QString courseId_;
  QString courseTitle_;
  KeptLoad<Listing>* exams_ = new KeptLoad<Listing>(
      this, [this] { render(); },
      [](const std::exception& e) { return QStringLiteral("تعذر تحميل الامتحانات.\n") + loadFailureText(e); });

  PageBody* body = nullptr;
  KeyedColumn* cards = nullptr;
  tx::AliveToken alive;
};
