/*
 * Sorts a file by its content and either shows it or offers to save it. open() downloads the bytes
 * and hands them to show(), which chooses between the PDF preview, the picture dialog and the save
 * question; a PDF that cannot be previewed ends at the question too. Both ways of saving, from the
 * question and from the picture dialog's button, go through saveAs(). The page can be destroyed
 * during a wait, so it is held in a QPointer, while the output is held by plain reference or
 * pointer and must outlive the work.
 */
#include "app/core/widgets/file_viewer.h"
#include "platform/ui/plain_text.h"

#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/page_kit.h"
#include "platform/docs/docs_module.h"
#include "platform/docs/document_output.h"
#include "platform/docs/image_download.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcViewer, "talvorix.viewer")

using P = PageKit;

// A stored file's name as the save dialog proposes it, and the extension it keeps: the name's own,
// else the one the bytes show.
tx::docs::SaveRequest saveRequest(const QString& fileName, FileViewer::Kind kind, const QByteArray& bytes) {
  tx::docs::SaveRequest request;
  QString name = tx::docs::safeFileName(QFileInfo(fileName).fileName());
  if (name.isEmpty()) name = QStringLiteral("file");
  // The title is taken before an extension is added below, so it can differ from the suggested
  // name.
  request.title = name;
  QString suffix = QFileInfo(name).suffix().toLower();
  // Only a name without an extension gets one from the content: "scan" holding PNG bytes becomes
  // "scan.png". An existing extension is kept even when the bytes disagree, and unrecognised bytes
  // leave the name bare and the extensions unset.
  if (suffix.isEmpty()) {
    if (kind == FileViewer::Kind::Pdf) suffix = QStringLiteral("pdf");
    else if (bytes.startsWith("\x89PNG")) suffix = QStringLiteral("png");
    else if (bytes.startsWith("\xFF\xD8")) suffix = QStringLiteral("jpg");
    if (!suffix.isEmpty()) name += QLatin1Char('.') + suffix;
  }
  request.suggestedName = name;
  if (!suffix.isEmpty()) request.extensions = {suffix};
  return request;
}

// Saves the bytes where the user chooses and answers where; nothing when they cancel. A write
// that fails throws.
QCoro::Task<std::optional<QString>> saveAs(tx::docs::DocumentOutput& output, QString fileName, FileViewer::Kind kind,
                                           QByteArray bytes) {
  tx::docs::SaveRequest request = saveRequest(fileName, kind, bytes);
  // The name and bytes are by-value parameters, so the coroutine owns them for as long as the save
  // is pending.
  co_return co_await output.save(std::move(request), bytes);
}

// The save started from the picture viewer: its outcome is told over the viewer.
QCoro::Task<> saveFromViewer(QPointer<QWidget> over, tx::docs::DocumentOutput* output, QString fileName,
                             QByteArray bytes) {
  std::optional<QString> saved;
  bool failed = false;
  // This task is detached and has no caller to catch for it, so a failure is noted here and told
  // afterwards.
  try {
    saved = co_await saveAs(*output, fileName, FileViewer::Kind::Picture, std::move(bytes));
  } catch (const std::exception& e) {
    qCInfo(lcViewer) << "picture not saved:" << tx::describe(e).typeName;
    failed = true;
  }
  // The viewer may be closed before the save ends; the result then has nowhere to appear. A
  // cancelled save leaves both flags unset and says nothing.
  if (!over) co_return;
  if (failed) tx::SnackBar::show(over, QStringLiteral("تعذر حفظ الملف."));
  else if (saved) tx::docs::tellSaved(over, *saved);
}

// A PDF the preview can draw.
bool drawablePdf(const QByteArray& bytes) {
  try {
    // A document of no pages counts as not drawable, just like one that makes the module throw;
    // show() then offers it for saving.
    return tx::docs::docsModule().pdfPageCount(bytes) > 0;
  } catch (const std::exception& e) {
    qCInfo(lcViewer) << "documents module unavailable:" << tx::describe(e).typeName;
    return false;
  }
}

}  // namespace

namespace FileViewer {

Kind kindOf(const QByteArray& bytes) {
  // The signature must stand at the very first byte. This cheap test comes first, so a PDF is
  // never put through the image decoder.
  if (bytes.startsWith("%PDF-")) return Kind::Pdf;
  if (tx::docs::decodeImage(bytes)) return Kind::Picture;
  return Kind::Other;
}

QDialog* pictureDialog(QWidget* parent, tx::docs::DocumentOutput& output, const QImage& picture,
                      const QString& fileName, const QByteArray& bytes) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("pictureViewer"));
  dialog->setModal(true);
  dialog->setWindowTitle(fileName);
  auto* column = new QVBoxLayout(dialog);
  column->setSpacing(12);
  QLabel* title = P::label(dialog, fileName, QStringLiteral("viewerTitle"), 16, true);
  title->setWordWrap(true);
  column->addWidget(title);
  // The picture fitted into most of the screen (never enlarged); a larger one scrolls.
  QSize room(1024, 700);
  if (const QScreen* screen = parent ? parent->screen() : QApplication::primaryScreen())
    room = screen->availableGeometry().size() * 0.8;
  // Leaves space around the picture for the title, buttons and margins. An available area of
  // 1920x1080 gives 1536x864, then 1488x724; the next line keeps a tiny screen from yielding an
  // unusable or negative size.
  room -= QSize(48, 140);
  room = room.expandedTo(QSize(200, 150));
  QPixmap pixmap = QPixmap::fromImage(picture);
  if (pixmap.width() > room.width() || pixmap.height() > room.height())
    pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  auto* scroll = new QScrollArea(dialog);
  scroll->setObjectName(QStringLiteral("viewerScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setAlignment(Qt::AlignCenter);
  auto* shown = tx::plainLabel({}, nullptr);
  shown->setObjectName(QStringLiteral("viewerPicture"));
  shown->setPixmap(pixmap);
  shown->setAlignment(Qt::AlignCenter);
  shown->setAccessibleName(fileName);
  scroll->setWidget(shown);
  // Four spare pixels let a small picture fit without scroll bars: one 300 wide asks for 304. The
  // cap at the room keeps the dialog on the screen.
  scroll->setMinimumSize(std::min(pixmap.width() + 4, room.width()), std::min(pixmap.height() + 4, room.height()));
  column->addWidget(scroll, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  QPushButton* save = P::button(dialog, QStringLiteral("حفظ"), QStringLiteral("viewerSaveButton"), false);
  QPushButton* close = P::button(dialog, QStringLiteral("إغلاق"), QStringLiteral("closeButton"));
  row->addWidget(save);
  row->addWidget(close);
  column->addLayout(row);
  close->setDefault(true);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  // The name and bytes are copied into the handler because the arguments are gone by the time of a
  // click. The output is kept only as a pointer, so it must live as long as the dialog.
  QObject::connect(save, &QPushButton::clicked, dialog, [dialog, out = &output, fileName, bytes] {
    tx::detach(saveFromViewer(dialog, out, fileName, bytes), "saving a viewed picture");
  });
  return dialog;
}

QCoro::Task<Outcome> show(QWidget* page, tx::docs::DocumentOutput& output, QByteArray bytes, QString fileName) {
  QPointer<QWidget> self(page);
  // Decoded once: the picture, when the bytes are one.
  std::optional<QImage> picture;
  if (!bytes.startsWith("%PDF-")) picture = tx::docs::decodeImage(bytes);
  const Kind kind = bytes.startsWith("%PDF-") ? Kind::Pdf : picture ? Kind::Picture : Kind::Other;
  // A PDF that fails here, or throws in the preview, does not return: it falls through to the save
  // question.
  if (kind == Kind::Pdf && drawablePdf(bytes)) {
    try {
      co_await output.printPreviewPdf(bytes, fileName);
      co_return Outcome::Shown;
    } catch (const std::exception& e) {
      // Offered for saving below, as any file the client cannot show.
      qCInfo(lcViewer) << "PDF not shown:" << tx::describe(e).typeName;
    }
  } else if (kind == Kind::Picture && self) {
    // Named before the wait: a temporary built inside a co_await expression is not safe with GCC 12.
    const QPointer<QDialog> viewer(pictureDialog(self, output, *picture, fileName, bytes));
    co_await tx::openDialog(viewer);
    co_return Outcome::Shown;
  }
  // Other kinds, undrawable PDFs and a picture without a page arrive here. With no page there is
  // nothing to ask over, and empty bytes leave nothing to save.
  if (!self || bytes.isEmpty()) co_return Outcome::Failed;
  ConfirmSpec question;
  question.name = QStringLiteral("saveFileDialog");
  question.title = QStringLiteral("لا يمكن عرض هذا الملف داخل التطبيق");
  question.text = QStringLiteral("هل تريد حفظ الملف «") + fileName + QStringLiteral("» على جهازك لفتحه ببرنامج آخر؟");
  question.confirmText = QStringLiteral("حفظ الملف");
  QWidget* over = self;
  if (!co_await askConfirm(over, std::move(question))) co_return Outcome::Declined;
  std::optional<QString> saved;
  try {
    saved = co_await saveAs(output, fileName, kind, std::move(bytes));
  } catch (const std::exception& e) {
    qCInfo(lcViewer) << "file not saved:" << tx::describe(e).typeName;
    co_return Outcome::Failed;
  }
  // Cancelling the save dialog counts the same as refusing the question.
  if (!saved) co_return Outcome::Declined;
  // The page may have gone during the save; the file is written all the same, so the outcome stays
  // Saved.
  if (self) tx::docs::tellSaved(self, *saved);
  co_return Outcome::Saved;
}

QCoro::Task<Outcome> open(QWidget* page, tx::docs::DocumentOutput& output, QString link, QString fileName) {
  QPointer<QWidget> self(page);
  const std::chrono::milliseconds limit = std::chrono::minutes(2);
  std::optional<QByteArray> bytes = co_await tx::docs::downloadBytes(link, limit, maxBytes);
  // A page closed during the download, a missing result and an empty file all end here, before any
  // dialog opens.
  if (!self || !bytes || bytes->isEmpty()) co_return Outcome::Failed;
  QWidget* over = self;
  co_return co_await show(over, output, std::move(*bytes), std::move(fileName));
}

}  // namespace FileViewer
