#pragma once

#include "app/core/widgets/action_rows.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/course_chat/data/course_chat_rows.h"

#include <QDialog>
#include <QHash>
#include <QMargins>
#include <QSet>
#include <optional>

class QHBoxLayout;
struct CourseChatMembers;

// The chat's three switches. Object names: "chatSettingsDialog", "enableChatSwitch",
// "allowPostingSwitch", "allowAttachmentsSwitch", "saveButton", "cancelButton".
class ChatSettingsDialog : public FormDialog {
  Q_OBJECT
 public:
  ChatSettingsDialog(QWidget* parent, bool enabled, bool posting, bool attachments);
  bool enabled() const;
  bool posting() const;
  bool attachments() const;

 private:
  QCheckBox* enabled_;
  QCheckBox* posting_;
  QCheckBox* attachments_;
};

// The course's active students with a freeze switch each, in a painted list. Object names:
// "chatMembersDialog", "membersList" (an ActionRowList; each row's switch is named "freezeSwitch"),
// "noMembersText", "closeButton".
class ChatMembersDialog : public QDialog {
  Q_OBJECT
 public:
  ChatMembersDialog(QWidget* parent, const CourseChatMembers& members);
  // Null when there are no members.
  ActionRowList* list() const { return list_; }

 signals:
  // The switch of a student moved to `frozen`; the switch shows the old state until the change
  // is saved (the dialog is then made anew).
  void freezeRequested(const QString& studentId, const QString& name, bool frozen);

 private:
  ActionRowList* list_ = nullptr;
};

// The owner's list of every active student, to appoint and remove moderators; the search runs
// after typing rests, over the model. Object names: "chatModeratorsDialog", "refreshStudents",
// "studentSearch", "studentCounts", "studentsLoading", "studentsError" (with "retryButton"),
// "studentsList" (an ActionRowList whose row controls are "assignModeratorButton" and
// "removeModeratorButton"), "noStudentsText", "closeButton".
class ChatModeratorsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ChatModeratorsDialog(QWidget* parent);
  void setLoading(bool loading);
  void setError(const std::optional<QString>& error);
  void setStudents(HeldRows<ChatMemberRow> students);
  void setModeratorIds(const QSet<QString>& ids);
  bool isLoading() const { return loading_; }
  int studentCount() const;
  // How many students the last applied search matches.
  int matchCount() const;
  // A search typed or still running that the list does not show yet.
  bool isSearching() const;
  ActionRowList* list() const { return list_; }
  static QString nameOf(const ChatMemberRow& student);

 signals:
  void reloadRequested();
  void assignRequested(const QString& id, const QString& name);
  void removeRequested(const QString& id, const QString& name);

 private:
  bool event(QEvent* event) override;
  void fitHeight();
  void search(const QString& text);
  void render();
  void ensureErrorView();
  QHBoxLayout* titleRow_;
  QPushButton* close_;
  // The column's margins as the dialog set them, before a frame grows them.
  QMargins margins_;
  bool heightFitted_ = false;
  bool loading_ = true;
  std::optional<QString> error_;
  QSet<QString> moderators_;
  QToolButton* refresh_;
  SearchField* search_;
  QLabel* counts_;
  QStackedWidget* stack_;
  QWidget* loadingView_;
  // The error view and the "no students" text are made when first shown.
  QWidget* errorView_ = nullptr;
  QLabel* errorText_ = nullptr;
  QStackedWidget* listOrNone_;
  ActionRowModel* rows_;
  ActionRowList* list_;
  QLabel* none_ = nullptr;
};

// A new moderator's four rights: send on, the rest off. Object names: "moderatorRightsDialog",
// "sendRight", "uploadRight", "membersRight", "settingsRight", "saveButton", "cancelButton".
class ModeratorRightsDialog : public QDialog {
  Q_OBJECT
 public:
  struct Rights {
    bool send = true;
    bool upload = false;
    bool members = false;
    bool settings = false;
  };
  ModeratorRightsDialog(QWidget* parent, const QString& name);
  Rights rights() const;

 private:
  QCheckBox* send_;
  QCheckBox* upload_;
  QCheckBox* members_;
  QCheckBox* settings_;
};
