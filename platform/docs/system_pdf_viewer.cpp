/*
 * Hands PDF bytes to the desktop's viewer through a temporary file, and falls back to a message
 * box offering to save them. The result tells the two apart: null once the system accepted the
 * file, otherwise the message box, which deletes itself when closed.
 */
#include "platform/docs/system_pdf_viewer.h"

#include "platform/docs/temporary_documents.h"

#include <QDesktopServices>
#include <QFile>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#include <shlwapi.h>
#endif

namespace tx::docs {
namespace {

Q_LOGGING_CATEGORY(lcPdfViewer, "talvorix.docs.viewer")

// Whether the system has a program that opens ".pdf" files.
bool systemHasPdfViewer() {
#ifdef Q_OS_WIN
  DWORD size = 0;
  const HRESULT found = AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_EXECUTABLE, L".pdf", L"open", nullptr,
                                          &size);
  // Without a buffer the query just reports the length needed, terminating null included, and
  // answers S_FALSE; a size above 1 therefore means a program's name that is not empty.
  return (found == S_OK || found == S_FALSE) && size > 1;
#else
  // Nothing is asked beforehand here; the result of openUrl decides.
  return true;
#endif
}

}  // namespace

QDialog* showInSystemPdfViewer(const QByteArray& pdf, const QString& documentName, std::function<void()> savePdf,
                               QWidget* parent) {
  if (systemHasPdfViewer()) {
    // Named after the document: the viewer shows the file's name in its title.
    QString stem = documentName;
    // "Report.PDF" becomes "Report", since the suffix is added again when the file is written.
    if (stem.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) stem.chop(4);
    const QString path = writeTemporaryDocument(pdf, stem, QStringLiteral("pdf"));
    if (!path.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return nullptr;
    // No viewer took it: the copy goes at once.
    if (!path.isEmpty()) QFile::remove(path);
    qCWarning(lcPdfViewer) << "the PDF viewer could not be started for" << path;
  }
  auto* message = new QMessageBox(QMessageBox::Information, documentName,
                                  QStringLiteral("لا يوجد على هذا الجهاز برنامج لعرض ملفات PDF. "
                                                 "احفظ الملف ثم افتحه ببرنامج آخر."),
                                  QMessageBox::NoButton, parent);
  message->setAttribute(Qt::WA_DeleteOnClose);
  message->setObjectName(QStringLiteral("noPdfViewerMessage"));
  QPushButton* save = message->addButton(QStringLiteral("حفظ"), QMessageBox::AcceptRole);
  message->addButton(QStringLiteral("إغلاق"), QMessageBox::RejectRole);
  // The callback is captured by copy, as the click comes after this function has returned.
  QObject::connect(save, &QPushButton::clicked, message, [savePdf] {
    if (savePdf) savePdf();
  });
  return message;
}

}  // namespace tx::docs
