#include "platform/ui/file_dialogs.h"
#include "platform/ui/plain_text.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QIdentityProxyModel>
#include <QLayout>
#include <QHeaderView>
#include <QScreen>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>

namespace tx {

namespace {

// What the file system model writes in its toolkit's English and the system's number and date
// style, written the client's way; its own order of rows is kept (sorting goes to it).
class ArabicFileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
      switch (section) {
        case 0: return QStringLiteral("الاسم");
        case 1: return QStringLiteral("الحجم");
        case 2: return QStringLiteral("النوع");
        case 3: return QStringLiteral("تاريخ التعديل");
        default: break;
      }
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
  }

  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!files || role != Qt::DisplayRole || index.column() == 0) return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const QFileInfo info = files->fileInfo(source);
    switch (index.column()) {
      case 1: return info.isDir() ? QString() : sizeText(info.size());
      case 2:
        if (info.isDir()) return QStringLiteral("مجلد");
        return info.suffix().isEmpty() ? QStringLiteral("ملف") : QStringLiteral("ملف ") + info.suffix().toUpper();
      case 3:
        // An isolated left-to-right run: in a right-to-left row the time would go before the day.
        return QChar(0x2066) + files->lastModified(source).toString(QStringLiteral("yyyy/MM/dd HH:mm")) + QChar(0x2069);
      default: return QIdentityProxyModel::data(index, role);
    }
  }

  void sort(int column, Qt::SortOrder order) override {
    if (sourceModel()) sourceModel()->sort(column, order);
  }

 private:
  static QString sizeText(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" بايت");
    if (bytes < 1024 * 1024) return QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral(" كيلوبايت");
    if (bytes < qint64(1024) * 1024 * 1024)
      return QString::number(bytes / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" ميغابايت");
    return QString::number(bytes / (1024.0 * 1024.0 * 1024.0), 'f', 1) + QStringLiteral(" غيغابايت");
  }
};

void setButtonTip(QFileDialog* dialog, const char* name, const QString& text) {
  if (auto* button = dialog->findChild<QAbstractButton*>(QLatin1String(name))) {
    button->setToolTip(tx::plainToolTip(text));
    button->setAccessibleName(text);
  }
}

// The dialog within the screen it opens on. The toolkit sizes it from its parts, which the
// client's taller buttons and fields make taller than a small screen (1072 pixels on a 720-pixel
// one), putting the name field and the buttons out of reach: the lists give up the height instead,
// and scroll.
// Done as it is shown, once the application's style has given its parts their sizes.
class FileDialogFit : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    if (dialog && event->type() == QEvent::Show && !event->spontaneous()) fit(dialog);
    return false;
  }

  static void fit(QFileDialog* dialog) {
    const QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QSize room = screen->availableGeometry().size() - QSize(32, 32);
    for (QAbstractItemView* list : dialog->findChildren<QAbstractItemView*>()) list->setMinimumHeight(0);
    dialog->setMaximumSize(room);
    if (QLayout* layout = dialog->layout()) layout->activate();
    const QSize wanted = dialog->sizeHint().expandedTo(QSize(760, 520));
    dialog->resize(wanted.boundedTo(room).expandedTo(dialog->minimumSize()).boundedTo(room));
  }
};

}  // namespace

QString fileDialogStartFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

QFileDialog* makeFileDialog(QWidget* parent, const QString& title, FileDialogKind kind) {
  auto* dialog = new QFileDialog(parent, title);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The desktop's own dialog speaks the desktop's language and ignores the page's direction.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setLayoutDirection(Qt::RightToLeft);
  dialog->setProxyModel(new ArabicFileColumns(dialog));
  dialog->setDirectory(fileDialogStartFolder());
  const bool save = kind == FileDialogKind::Save;
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(
      save ? QFileDialog::AnyFile
           : (kind == FileDialogKind::OpenMany ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
  dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("البحث في:"));
  dialog->setLabelText(QFileDialog::FileName, QStringLiteral("اسم الملف:"));
  dialog->setLabelText(QFileDialog::FileType, QStringLiteral("نوع الملفات:"));
  dialog->setLabelText(QFileDialog::Accept, save ? QStringLiteral("حفظ") : QStringLiteral("فتح"));
  dialog->setLabelText(QFileDialog::Reject, QStringLiteral("إلغاء"));
  // Only the user's own folders at the side ("Computer" and the root would speak English).
  QList<QUrl> places;
  for (const QString& folder :
       {fileDialogStartFolder(), QDir::homePath(), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)}) {
    const QUrl url = QUrl::fromLocalFile(folder);
    if (!folder.isEmpty() && QFileInfo(folder).isDir() && !places.contains(url)) places << url;
  }
  dialog->setSidebarUrls(places);
  // Replaced by the callers' own kinds of file, when they have some.
  dialog->setNameFilter(QStringLiteral("كل الملفات (*)"));
  // Wide enough for the client's sizes, kinds and dates, which the toolkit's widths would cut.
  if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    const QFontMetrics metrics = view->fontMetrics();
    const int pad = 28;
    view->header()->resizeSection(1, metrics.horizontalAdvance(QStringLiteral("999.9 كيلوبايت")) + pad);
    view->header()->resizeSection(2, metrics.horizontalAdvance(QStringLiteral("ملف XLSX")) + pad);
    view->header()->resizeSection(3, metrics.horizontalAdvance(QStringLiteral("2025/03/07 09:05")) + pad);
    view->header()->resizeSection(0, qMax(view->header()->sectionSize(0), 260));
  }
  setButtonTip(dialog, "backButton", QStringLiteral("رجوع"));
  setButtonTip(dialog, "forwardButton", QStringLiteral("تقدم"));
  setButtonTip(dialog, "toParentButton", QStringLiteral("المجلد الأعلى"));
  setButtonTip(dialog, "newFolderButton", QStringLiteral("مجلد جديد"));
  setButtonTip(dialog, "listModeButton", QStringLiteral("عرض كقائمة"));
  setButtonTip(dialog, "detailModeButton", QStringLiteral("عرض التفاصيل"));
  dialog->installEventFilter(new FileDialogFit(dialog));
  return dialog;
}

}  // namespace tx
