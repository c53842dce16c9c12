#include "platform/ui/file_picker.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTest>

namespace {

QFileDialog* openDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

}  // namespace

// The dialog picker never blocks: the task waits for the dialog's end while the event loop turns.
class TstFilePicker : public QObject {
  Q_OBJECT
 private slots:
  void acceptedDialogGivesNamesAndBytes() {
    const QString dir = testing::scratchDir("file-picker");
    QFile f(dir + "/تقرير (1).pdf");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4");
    f.close();

    tx::DialogFilePicker picker;
    tx::FilePickOptions options;
    options.allowMultiple = true;
    options.allowedExtensions = {"pdf", "png"};
    auto task = picker.pickFiles(options);
    QFileDialog* dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(dialog->nameFilters(), QStringList{"*.pdf *.png"});
    dialog->setDirectory(dir);
    dialog->selectFile(dir + "/تقرير (1).pdf");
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
    QFileDialog* dialog = openDialog();
    QVERIFY(dialog);
    dialog->setDirectory(dir);
    dialog->selectFile("\"small.pdf\" \"large.pdf\"");
    static_cast<QDialog*>(dialog)->accept();
    const auto files = testing::await(std::move(task));
    QVERIFY(files.has_value());
    QCOMPARE(files->size(), 2);
    for (const tx::PickedFile& file : *files) {
      const bool large = file.name == QLatin1String("large.pdf");
      QCOMPARE(file.sizeInBytes(), large ? 5 : 4);
      QCOMPARE(file.bytes, large ? QByteArray() : QByteArray(4, 'x'));
    }
  }

  void rejectedOrDestroyedDialogIsACancel() {
    tx::DialogFilePicker picker;
    auto rejected = picker.pickFiles({});
    QVERIFY(openDialog());
    openDialog()->reject();
    QVERIFY(!testing::await(std::move(rejected)).has_value());

    auto destroyed = picker.pickFiles({});
    QFileDialog* dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    delete dialog;
    QVERIFY(!testing::await(std::move(destroyed)).has_value());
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
    tx::FilePicker::install(nullptr);
    QVERIFY(dynamic_cast<tx::DialogFilePicker*>(&tx::FilePicker::instance()));
  }
};

QTEST_MAIN(TstFilePicker)
#include "tst_file_picker.moc"
