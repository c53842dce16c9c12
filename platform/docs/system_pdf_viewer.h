#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace tx::docs {

// A received PDF shown by the system's PDF viewer, where the toolkit has no PDF renderer (its PDF
// module cannot be built for Windows with MinGW): the bytes go to a file of our temporary folder
// (temporary_documents.h), which the viewer associated with ".pdf" opens. Returns null then. When no viewer is
// associated, or it cannot be started, returns a message saying so, already open, whose "حفظ"
// button calls savePdf so that the document can still be kept.
QDialog* showInSystemPdfViewer(const QByteArray& pdf, const QString& documentName, std::function<void()> savePdf,
                               QWidget* parent);

}  // namespace tx::docs
