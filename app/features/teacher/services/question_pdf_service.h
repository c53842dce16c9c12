#pragma once

#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>

// The printable A4 question sheet of a list of question rows, handed to the print dialog.
class QuestionPdfService {
 public:
  QuestionPdfService() = delete;

  // Completes when the print dialog has been dealt with; fails with "لا توجد أسئلة لتصديرها." for
  // an empty list and with the font text when no Arabic font loads.
  static QCoro::Task<> exportQuestions(QString courseTitle, tx::JsonList questions, bool includeAnswers,
                                       QString sheetTitle);
};
