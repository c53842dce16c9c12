#pragma once

#include "app/core/widgets/form_dialog.h"
#include "platform/json/json.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <optional>

class QCheckBox;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SearchField;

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

// The course's active students with a freeze switch each. Object names: "chatMembersDialog",
// "memberRow" (property "studentId"), "memberName", "memberState", "freezeSwitch", "closeButton".
class ChatMembersDialog : public QDialog {
  Q_OBJECT
 public:
  ChatMembersDialog(QWidget* parent, const tx::JsonList& profiles, const QHash<QString, tx::Json>& controls);

 signals:
  // The switch of a student moved to `frozen`; the switch shows the old state until the change
  // is saved (the dialog is then made anew).
  void freezeRequested(const QString& studentId, const QString& name, bool frozen);
};

// The owner's list of every active student, to appoint and remove moderators. Object names:
// "chatModeratorsDialog", "refreshStudents", "studentSearch", "studentCounts", "studentsLoading",
// "studentsError" (with "retryButton"), "studentRow" (property "studentId"), "studentName",
// "studentState", "assignModeratorButton", "removeModeratorButton", "noStudentsText", "closeButton".
class ChatModeratorsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ChatModeratorsDialog(QWidget* parent);
  void setLoading(bool loading);
  void setError(const std::optional<QString>& error);
  void setStudents(tx::JsonList students);
  void setModeratorIds(const QSet<QString>& ids);
  bool isLoading() const { return loading_; }
  const tx::JsonList& students() const { return students_; }
  // The students the search matches, in list order.
  tx::JsonList matches() const;
  static QString nameOf(const tx::Json& student);

 signals:
  void reloadRequested();
  void assignRequested(const QString& id, const QString& name);
  void removeRequested(const QString& id, const QString& name);

 private:
  void render();
  QWidget* makeStudentRow(const tx::Json& student, QWidget* parent);
  void fillStudentRow(QWidget* row, const tx::Json& student);
  bool loading_ = true;
  std::optional<QString> error_;
  tx::JsonList students_;
  QSet<QString> moderators_;
  QToolButton* refresh_;
  SearchField* search_;
  QLabel* counts_;
  QStackedWidget* stack_;
  QWidget* loadingView_;
  QWidget* errorView_;
  QLabel* errorText_;
  QWidget* listView_;
  class QScrollArea* scroll_;
  class KeyedColumn* list_;
  QLabel* none_;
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
