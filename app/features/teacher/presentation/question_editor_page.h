#pragma once

#include "platform/json/json.h"

#include <QString>
#include <QWidget>
#include <optional>

class AppServices;

// Adds a question to a course's bank, or edits one; closes with true after a successful save.
class QuestionEditorPage : public QWidget {
  Q_OBJECT
 public:
  QuestionEditorPage(AppServices& services, QString courseId, QString courseTitle,
                     std::optional<tx::Json> question = std::nullopt, QWidget* parent = nullptr);

 private:
  const QString courseId;
  const QString courseTitle;
  const std::optional<tx::Json> question;
};
