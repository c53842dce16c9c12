#pragma once

#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/keyed_items.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/messaging/data/private_messaging_rows.h"

#include <QCoroTask>
#include <QDate>
#include <QDialog>
#include <QWidget>
#include <memory>
#include <optional>

class PrivateMessagingRepository;

// The way into private messaging between a course's teacher and its students. Teacher mode (the
// teacher home, with a course) lists the teacher's conversations, most recent activity first, and
// starts one with any actively enrolled student through a searchable picker; it works only while
// the teacher's messaging right holds. Student mode (the student home, no course) lists every
// course and teacher pair the backend lets the student message, with or without a conversation.
// Either way an entry opens the conversation view, and the list reloads when it closes.
class CoursePrivateMessagingPage : public QWidget {
  Q_OBJECT
 public:
  static inline const QString teacherLoadFailedText =
      QStringLiteral("تعذر تحميل المحادثات. تحقق من الاتصال والصلاحيات.");
  static inline const QString studentLoadFailedLead = QStringLiteral("تعذر تحميل المعلمين المتاحين للمراسلة: ");
  static inline const QString noActiveStudentsText = QStringLiteral("لا يوجد طلبة نشطون في هذا المقرر.");
  static inline const QString openFailedLead = QStringLiteral("تعذر فتح المحادثة: ");

  CoursePrivateMessagingPage(AppServices& services, std::optional<QString> courseId, std::optional<QString> courseTitle,
                             bool studentMode, QWidget* parent = nullptr);
  ~CoursePrivateMessagingPage() override;

  // "HH:mm" on `today`, "DD/MM/YYYY" on any other day (local time), empty without a moment.
  static QString dateText(const std::optional<QDateTime>& at, const QDate& today);

  // What the opener gave.
  const std::optional<QString>& givenCourseId() const { return courseId; }
  const std::optional<QString>& givenCourseTitle() const { return courseTitle; }
  bool isStudentMode() const { return studentMode; }

  bool isLoading() const;
  bool isStarting() const { return starting; }
  bool hasCourse() const { return courseId && !courseId->trimmed().isEmpty(); }
  const HeldRows<ConversationEntryRow>& entries() const { return rows; }

  void loadConversations();
  // The teacher's start flow: the picker, then find-or-create and the conversation.
  void startNewConversation();

 private:
  void render();
  QCoro::Task<> startFlow();
  QCoro::Task<> pickAndOpen();
  QCoro::Task<> openConversation(Held<ConversationEntryRow> entry);
  QCoro::Task<> openStudentConversation(Held<ConversationEntryRow> entry);
  QCoro::Task<> showConversation(QString id, QString name, QString courseTitle);
  QWidget* makeCard(QWidget* parent);
  void fillCard(QWidget* card, const ConversationEntryRow& entry);
  void tapped(const QString& key);
  static QString keyOf(const ConversationEntryRow& entry);
  // The cards show each entry with what was read beside its row; they keep their parts and are
  // brought in line with their entry on every show.
  using EntryCards = KeyedItemColumn<Held<ConversationEntryRow>>;

  AppServices& services;
  std::shared_ptr<PrivateMessagingRepository> repository;
  std::optional<QString> courseId;
  std::optional<QString> courseTitle;
  bool studentMode;
  HeldRows<ConversationEntryRow> rows;
  std::optional<QString> error;
  bool starting = false;

  PageLoad* load = nullptr;
  QToolButton* refresh = nullptr;
  IconButton* startButton = nullptr;
  PageBody* body = nullptr;
  EntryCards* list = nullptr;
  QWidget* emptyView = nullptr;
  QPushButton* emptyStart = nullptr;
};

// The teacher's choice of a student to write to: a search over the names and the matching
// students, each a tap away. Answers the chosen picker entry, none when closed without a choice.
class StudentPickerDialog : public QDialog {
  Q_OBJECT
 public:
  StudentPickerDialog(HeldRows<MessagingStudentRow> students, QWidget* parent);
  const std::optional<Held<MessagingStudentRow>>& chosen() const { return chosen_; }

 private:
  void filter(const QString& query);
  HeldRows<MessagingStudentRow> students_;
  QList<QWidget*> rows_;
  QLabel* noMatch_ = nullptr;
  std::optional<Held<MessagingStudentRow>> chosen_;
};
