#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "platform/docs/font_registry.h"
#include "platform/docs/paged_document.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <memory>
#include <optional>

namespace tx::docs {
class DocumentOutput;
}

// The printable A4 question sheet of a list of question rows, handed to the print dialog. Static
// members only: fonts and pictures are loaded anew for every sheet, nothing is kept between calls.
class QuestionPdfService {
 public:
  QuestionPdfService() = delete;

  struct Fonts {
    tx::docs::LoadedFont regular{};
    tx::docs::LoadedFont bold{};
  };

  struct SheetOption {
    QString text{};  // as stored, math markers kept
    bool isCorrect = false;
    std::optional<QImage> picture{};
  };

  // One question as the sheet prints it.
  struct SheetEntry {
    QString text{};  // without the picture's marker, formulas as their LaTeX source
    std::optional<QImage> picture{};
    QList<SheetOption> options{};
    QString points{};
    tx::Json answer{};  // the stored correct_answer; null prints no answer line
    QString explanation{};
  };

  // Shows the sheet in the output's print preview and completes when that has been dealt with;
  // fails with "لا توجد أسئلة لتصديرها." for an empty list and with the font text when no Arabic
  // font loads.
  static QCoro::Task<> exportQuestions(tx::docs::DocumentOutput* output, QString courseTitle, tx::JsonList questions,
                                       bool includeAnswers, QString sheetTitle);
  // The same for the rows a page holds, as they were read.
  static QCoro::Task<> exportQuestions(tx::docs::DocumentOutput* output, QString courseTitle,
                                       HeldRows<QuestionRow> questions, bool includeAnswers, QString sheetTitle);

  // The sheet, pictures fetched and its pages laid out (a card taller than a page fails here):
  // everything exportQuestions does short of the dialog.
  static QCoro::Task<std::shared_ptr<const tx::docs::PagedDocument>> sheet(QString courseTitle, tx::JsonList questions,
                                                                           bool includeAnswers, QString sheetTitle);
  // The sheet's PDF bytes.
  static QCoro::Task<QByteArray> sheetPdf(QString courseTitle, tx::JsonList questions, bool includeAnswers,
                                          QString sheetTitle);

  // The same patterns the question record uses.
  static const QRegularExpression& mathMarker();
  static const QRegularExpression& imageMarker();

  // The regular and the bold font, each the first of its list that loads; throws the font text.
  static Fonts loadArabicFonts();
  // A picture of a question or an option; nothing for a blank, non-http(s), failed or undecodable link.
  static QCoro::Task<std::optional<QImage>> downloadImage(std::optional<QString> link);
  // A row's entry without its pictures.
  static SheetEntry entryOf(const tx::Json& row);
  // Every row's entry with its pictures, fetched one after another: the question's, then its options'.
  static QCoro::Task<QList<SheetEntry>> prepareEntries(tx::JsonList questions);
  static QString answerText(const tx::Json& answer, const QList<SheetOption>& options);
  static QString safeFileName(const QString& name);
  // The label of the option at a position: an Arabic letter and ".".
  static QString optionLabel(int index);

  // The laid-out sheet; toPdf() on it throws PageOverflowException for a card taller than a page.
  static tx::docs::PagedDocument buildSheet(const QString& courseTitle, const QList<SheetEntry>& entries,
                                            bool includeAnswers, const QString& sheetTitle, const Fonts& fonts);
};
