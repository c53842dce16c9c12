#include "platform/docs/system_pdf_viewer.h"

#include <QDesktopServices>
#include <QDir>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryFile>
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
  return (found == S_OK || found == S_FALSE) && size > 1;
#else
  return true;
#endif
}

// The name of the file the viewer shows in its title: the document's, made safe for a file name.
QString fileStem(const QString& documentName) {
  QString stem = documentName;
  for (QChar& c : stem)
    if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.unicode() < 32) c = u'_';
  stem = stem.trimmed();
  return stem.isEmpty() ? QStringLiteral("document") : stem.left(80);
}

QString writeForViewer(const QByteArray& pdf, const QString& documentName) {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/talvorix-documents");
  if (!QDir().mkpath(folder)) return {};
  // A name of its own for every showing: a viewer still showing an earlier one keeps its file.
  QTemporaryFile file(folder + QLatin1Char('/') + fileStem(documentName) + QStringLiteral("-XXXXXX.pdf"));
  file.setAutoRemove(false);
  if (!file.open() || file.write(pdf) != pdf.size() || !file.flush()) {
    if (file.isOpen()) file.remove();
    return {};
  }
  return file.fileName();
}

}  // namespace

QDialog* showInSystemPdfViewer(const QByteArray& pdf, const QString& documentName, std::function<void()> savePdf,
                               QWidget* parent) {
  if (systemHasPdfViewer()) {
    const QString path = writeForViewer(pdf, documentName);
    if (!path.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return nullptr;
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
  QObject::connect(save, &QPushButton::clicked, message, [savePdf] {
    if (savePdf) savePdf();
  });
  return message;
}

}  // namespace tx::docs
