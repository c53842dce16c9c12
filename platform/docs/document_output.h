#pragma once

#include "platform/docs/paged_document.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

namespace tx::docs {

struct SaveRequest {
  QString title;
  QString suggestedName;
  QStringList extensions;  // without the dot; the first is added to a chosen name that has none
};

// Where finished documents leave the program: the print preview (from which they are printed or
// saved), the native save dialog, and the hand-over of a finished PDF by file name (a save dialog
// on the desktop). None of them blocks: each completes when its dialog has been dealt with. Tests
// install a recording stand-in.
class DocumentOutput {
 public:
  virtual ~DocumentOutput() = default;
  // A document we laid out, in the print preview under `documentName` (the window's title, the
  // print job's name and the name its save suggests): the preview and the printer are painted
  // from the document's own layout, so they show and print the pages its PDF holds, on every
  // platform, with no PDF renderer.
  virtual QCoro::Task<void> printPreview(std::shared_ptr<const PagedDocument> document, QString documentName) = 0;
  // A PDF we did not lay out (a received file): in the print preview where the toolkit renders
  // PDFs, else in the system's PDF viewer (or a message with a save offer when there is none).
  virtual QCoro::Task<void> printPreviewPdf(QByteArray pdf, QString documentName) = 0;
  // The chosen path, the bytes written there; nothing when cancelled. A failed write throws.
  virtual QCoro::Task<std::optional<QString>> save(SaveRequest request, QByteArray bytes) = 0;
  // A finished PDF handed over by file name; a saved one is told by its name over the window.
  virtual QCoro::Task<void> share(QByteArray pdf, QString fileName) = 0;

  static DocumentOutput& instance();
  // nullptr restores the dialog one.
  static void install(std::shared_ptr<DocumentOutput> output);
};

class DialogDocumentOutput : public DocumentOutput {
 public:
  QCoro::Task<void> printPreview(std::shared_ptr<const PagedDocument> document, QString documentName) override;
  QCoro::Task<void> printPreviewPdf(QByteArray pdf, QString documentName) override;
  QCoro::Task<std::optional<QString>> save(SaveRequest request, QByteArray bytes) override;
  QCoro::Task<void> share(QByteArray pdf, QString fileName) override;
  // The save dialog for a PDF the documents layer wrote, named after the document; what the
  // previews' save action runs.
  QCoro::Task<std::optional<QString>> savePdf(QByteArray pdf, QString documentName);
};

// Writes bytes to a path all at once (a partly written file is never left under the name).
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// Tells over `over`'s window that a file was saved and where: `lead` (the caller's own words,
// "تم حفظ الملف." when empty), then the path it was written to as one left-to-right run, with
// "فتح المجلد" opening the folder that holds it. Every save the client makes is told this way.
void tellSaved(QWidget* over, const QString& path, const QString& lead = {});
// The words of that message.
QString savedText(const QString& path, const QString& lead = {});

// A name fit for a file: \ / : * ? " < > | become "_", the result trimmed.
QString safeFileName(const QString& name);

}  // namespace tx::docs
