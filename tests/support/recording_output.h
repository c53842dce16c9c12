// A document output that keeps what the print preview, the save dialog and the share facility
// would have been handed, for the tests of pages that print, save or share documents.
#pragma once

#include "platform/docs/document_output.h"
#include "platform/failures/failures.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

namespace testing {

class RecordingOutput : public tx::docs::DocumentOutput {
 public:
  // Documents handed to the print preview: the newest one and how many. Each also counts among
  // the previews below as the PDF its save writes, under the name it was handed with.
  std::shared_ptr<const tx::docs::PagedDocument> printed;
  int prints = 0;
  // PDFs handed to the print preview, in order, with their names; `fail` makes the preview throw.
  QList<QByteArray> previews;
  QStringList names;
  bool fail = false;
  // The newest PDF previewed or shared, with its name (the file name, when shared).
  QByteArray pdf;
  QString name;
  QString pdfName;
  int shares = 0;
  // What the save dialog was asked; `cancel` answers as a user who cancels it.
  tx::docs::SaveRequest request;
  QByteArray saved;
  bool cancel = false;
  int saves = 0;

  QCoro::Task<void> printPreview(std::shared_ptr<const tx::docs::PagedDocument> document,
                                 QString documentName) override {
    if (fail) throw tx::StateError(QStringLiteral("no printer"));
    ++prints;
    printed = std::move(document);
    previews << printed->toPdf();
    names << documentName;
    pdf = previews.last();
    name = documentName;
    co_return;
  }
  QCoro::Task<void> printPreviewPdf(QByteArray bytes, QString documentName) override {
    if (fail) throw tx::StateError(QStringLiteral("no printer"));
    previews << bytes;
    names << documentName;
    pdf = bytes;
    name = documentName;
    co_return;
  }
  QCoro::Task<std::optional<QString>> save(tx::docs::SaveRequest r, QByteArray bytes) override {
    ++saves;
    request = r;
    saved = bytes;
    if (cancel) co_return std::nullopt;
    co_return QStringLiteral("/tmp/") + r.suggestedName;
  }
  QCoro::Task<void> share(QByteArray bytes, QString fileName) override {
    ++shares;
    pdf = bytes;
    pdfName = fileName;
    co_return;
  }
};

}  // namespace testing
