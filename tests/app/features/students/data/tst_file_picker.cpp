/*
 * Drives the file dialogs through their widgets, with no user present. In the picker cases the
 * task is started first and held, the dialog it opened is found and then accepted, rejected or
 * deleted, and only after that is the task awaited for its result. The dialog cases build a dialog
 * directly and read its labels, folder and rows as the user would see them. Two pieces of
 * process-wide state are touched, the XDG_CONFIG_HOME variable and the installed picker, and the
 * cases that set them clear them as their last steps.
 */
#include "platform/ui/file_dialogs.h"
#include "platform/ui/file_picker.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_finders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QTest>
#include <QTreeView>

// The dialog picker never blocks: the task waits for the dialog's end while the event loop turns.
class TstFilePicker : public QObject {
  Q_OBJECT
 private slots:
  void acceptedDialogGivesNamesAndBytes() {
    const QString dir = testing::scratchDir("file-picker");
    QFile f(dir + "/تقرير (1).pdf");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4");
    // Closing flushes the buffered bytes to disk, so the picker reads the whole file.
    f.close();

    tx::DialogFilePicker picker;
    tx::FilePickOptions options;
    options.allowMultiple = true;
    options.allowedExtensions = {"pdf", "png"};
    // The task is kept rather than awaited here: awaiting now would wait for a dialog that nobody
    // has answered yet.
    auto task = picker.pickFiles(options);
    QFileDialog* dialog = testing::openFileDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    // The extensions become one filter with both patterns, so PDF and PNG files are listed
    // together.
    QCOMPARE(dialog->nameFilters(), QStringList{"*.pdf *.png"});
    dialog->setDirectory(dir);
    dialog->selectFile(dir + "/تقرير (1).pdf");
    // QFileDialog makes accept() protected, while QDialog has it public. The call is virtual, so
    // the file dialog's own accept still runs.
    static_cast<QDialog*>(dialog)->accept();

    const auto files = testing::await(std::move(task));
    QVERIFY(files.has_value());
    QCOMPARE(files->size(), 1);
    QCOMPARE(files->at(0).name, QString("تقرير (1).pdf"));
    QCOMPARE(files->at(0).bytes, QByteArray("%PDF-1.4"));
  }

  // A file over the read limit comes with its size only; one within it with its size and bytes.
  void readLimitLeavesLargeFilesUnread() {
    const QString dir = testing::scratchDir("file-picker-limit");
    // The sizes sit on both sides of the limit of 4: a file of exactly 4 bytes is still read, one
    // of 5 is not.
    for (const auto& [name, size] : {std::pair{"small.pdf", 4}, std::pair{"large.pdf", 5}}) {
      QFile f(dir + "/" + name);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(size, 'x'));
    }
    tx::DialogFilePicker picker;
    tx::FilePickOptions options;
    options.allowMultiple = true;
    options.readLimit = 4;
    auto task = picker.pickFiles(options);
    QFileDialog* dialog = testing::openFileDialog();
    QVERIFY(dialog);
    dialog->setDirectory(dir);
    // Quoted names with a space between them are how the dialog's name field holds several files,
    // so one call picks both.
    dialog->selectFile("\"small.pdf\" \"large.pdf\"");
    static_cast<QDialog*>(dialog)->accept();
    const auto files = testing::await(std::move(task));
    QVERIFY(files.has_value());
    QCOMPARE(files->size(), 2);
    for (const tx::PickedFile& file : *files) {
      // Files are told apart by name, so the case does not depend on the order they come back in.
      const bool large = file.name == QLatin1String("large.pdf");
      QCOMPARE(file.sizeInBytes(), large ? 5 : 4);
      QCOMPARE(file.bytes, large ? QByteArray() : QByteArray(4, 'x'));
    }
  }

  // Both endings give an empty optional, not an empty list. Deleting the dialog must also end the
  // task, or the second await would never finish.
  void rejectedOrDestroyedDialogIsACancel() {
    tx::DialogFilePicker picker;
    auto rejected = picker.pickFiles({});
    QVERIFY(testing::openFileDialog());
    testing::openFileDialog()->reject();
    QVERIFY(!testing::await(std::move(rejected)).has_value());

    auto destroyed = picker.pickFiles({});
    QFileDialog* dialog = testing::openFileDialog();
    QVERIFY(dialog);
    // Default options ask for a single existing file.
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    delete dialog;
    QVERIFY(!testing::await(std::move(destroyed)).has_value());
  }

  // Every file dialog of the client, to open or to save, is the toolkit's own in Arabic, right to
  // left, starting in the user's documents folder, its columns written as the client writes them.
  void dialogsSpeakArabicAndStartInDocuments_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("accept");
    QTest::addRow("open one") << int(tx::FileDialogKind::OpenOne) << QStringLiteral("فتح");
    QTest::addRow("open many") << int(tx::FileDialogKind::OpenMany) << QStringLiteral("فتح");
    QTest::addRow("save") << int(tx::FileDialogKind::Save) << QStringLiteral("حفظ");
  }
  void dialogsSpeakArabicAndStartInDocuments() {
    QFETCH(int, kind);
    QFETCH(QString, accept);
    // The user's folders as the desktop names them.
    const QString config = testing::scratchDir("file-dialog-config");
    const QString documents = testing::scratchDir("file-dialog-documents");
    QDir(documents).mkdir(QStringLiteral("دروس"));
    QFile sheet(documents + QStringLiteral("/sheet.pdf"));
    QVERIFY(sheet.open(QIODevice::WriteOnly));
    sheet.write(QByteArray(2048, 'x'));
    sheet.close();
    // The time is set on a second opening, since flushing the written bytes later would move it
    // again. ReadWrite keeps the content, where WriteOnly alone would truncate it.
    QVERIFY(sheet.open(QIODevice::ReadWrite));
    QVERIFY(sheet.setFileTime(QDateTime(QDate(2025, 3, 7), QTime(9, 5)), QFileDevice::FileModificationTime));
    sheet.close();
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(documents).toUtf8());
    dirs.close();
    // Must be set before the start folder is asked for and the dialog is built, as both depend on
    // it.
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    QCOMPARE(tx::fileDialogStartFolder(), documents);

    QFileDialog* dialog = tx::makeFileDialog(nullptr, QStringLiteral("اختيار ملف"), tx::FileDialogKind(kind));
    // Turns null when the dialog is destroyed, which lets the end of the case see that the dialog
    // deletes itself once rejected.
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog->layoutDirection(), Qt::RightToLeft);
    // Canonical paths resolve symbolic links, so a scratch folder reached through a link still
    // compares equal.
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(documents).canonicalPath());
    QCOMPARE(dialog->labelText(QFileDialog::Accept), accept);
    QCOMPARE(dialog->labelText(QFileDialog::Reject), QStringLiteral("إلغاء"));
    QCOMPARE(dialog->labelText(QFileDialog::FileName), QStringLiteral("اسم الملف:"));
    if (kind != int(tx::FileDialogKind::Save)) QCOMPARE(dialog->nameFilters(), QStringList{"كل الملفات (*)"});
    QCOMPARE(dialog->sidebarUrls().value(0), QUrl::fromLocalFile(documents));
    // The name belongs to the detail view inside Qt's own dialog; a native dialog would have no
    // such child.
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(view);
    QAbstractItemModel* model = view->model();
    QStringList headers;
    for (int c = 0; c < 4; ++c) headers << model->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"الاسم", "الحجم", "النوع", "تاريخ التعديل"}));
    // Gives the four cells of the row with this name, or an empty list while the model does not
    // have it yet.
    const auto row = [&](const QString& name) -> QStringList {
      const QModelIndex root = view->rootIndex();
      for (int r = 0; r < model->rowCount(root); ++r) {
        if (model->index(r, 0, root).data().toString() != name) continue;
        QStringList cells;
        for (int c = 0; c < 4; ++c) cells << model->index(r, c, root).data().toString();
        return cells;
      }
      return {};
    };
    // The file system model fills in from a background thread, so the row is polled for. 2048
    // bytes then read as 2.0 kilobytes, and the date is wrapped in isolate marks that keep it left
    // to right within right-to-left text.
    QTRY_VERIFY(!row(QStringLiteral("sheet.pdf")).isEmpty());
    QCOMPARE(row(QStringLiteral("sheet.pdf")),
             (QStringList{"sheet.pdf", "2.0 كيلوبايت", "ملف PDF", QStringLiteral("\u20662025/03/07 09:05\u2069")}));
    QTRY_VERIFY(!row(QStringLiteral("دروس")).isEmpty());
    QCOMPARE(row(QStringLiteral("دروس")).value(2), QStringLiteral("مجلد"));
    if (kind == int(tx::FileDialogKind::OpenOne)) {
      dialog->resize(800, 500);
      QVERIFY(testing::saveScreenshot(dialog, QStringLiteral("file_dialog_open")));
    }
    dialog->reject();
    QTRY_VERIFY(!guard);
    qunsetenv("XDG_CONFIG_HOME");
  }

  void processPickerCanBeReplaced() {
    struct Fake : tx::FilePicker {
      QCoro::Task<std::optional<QList<tx::PickedFile>>> pickFiles(tx::FilePickOptions) override {
        QList<tx::PickedFile> files{{QStringLiteral("x.pdf"), QByteArray("x")}};
        co_return files;
      }
    };
    tx::FilePicker::install(std::make_shared<Fake>());
    QCOMPARE(testing::await(tx::FilePicker::instance().pickFiles({}))->first().name, QString("x.pdf"));
    // Installing null brings the dialog picker back, so the fake does not outlive this case.
    tx::FilePicker::install(nullptr);
    QVERIFY(dynamic_cast<tx::DialogFilePicker*>(&tx::FilePicker::instance()));
  }
};

QTEST_MAIN(TstFilePicker)
#include "tst_file_picker.moc"
