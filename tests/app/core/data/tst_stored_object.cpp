#include "app/core/data/stored_object.h"

#include <QTest>

class tst_stored_object : public QObject {
  Q_OBJECT
 private slots:
  void safeName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::addRow("kept as is") << "Report-1_v2.PDF" << "Report-1_v2.PDF";
    QTest::addRow("space and arabic") << "تقرير 1.pdf" << "______1.pdf";
    QTest::addRow("one emoji is one mark") << QStringLiteral("a😀b.png") << "a_b.png";
    QTest::addRow("emoji sequence, one mark a code point")
        << QStringLiteral("👍🏽.jpg") << "__.jpg";
    QTest::addRow("no way out of the folder") << "../../x/y.txt" << ".._.._x_y.txt";
    QTest::addRow("empty") << "" << "";
  }
  void safeName() {
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(StoredObject::safeName(name), safe);
  }

  void longNamesKeepTheirEnding_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    const QString prefix = QStringLiteral("c1/u1/m1_");
    const int room = StoredObject::pathLimit - int(prefix.size());
    QTest::addRow("fits") << prefix << "notes.txt" << prefix + "notes.txt";
    QTest::addRow("exactly the limit") << prefix << QString(room - 4, 'a') + ".pdf" << prefix + QString(room - 4, 'a') + ".pdf";
    QTest::addRow("one over: the stem gives way")
        << prefix << QString(room - 3, 'a') + ".pdf" << prefix + QString(room - 4, 'a') + ".pdf";
    QTest::addRow("many emoji in the stem")
        << prefix << QString(2000, 'b') + QStringLiteral("😀.docx") << prefix + QString(room - 5, 'b') + ".docx";
    QTest::addRow("no ending: cut at the limit") << prefix << QString(3000, 'z') << prefix + QString(room, 'z');
    QTest::addRow("an ending too long to be one") << prefix << "a." + QString(3000, 'e') << prefix + ("a." + QString(3000, 'e')).left(room);
  }
  void longNamesKeepTheirEnding() {
    QFETCH(QString, prefix);
    QFETCH(QString, name);
    QFETCH(QString, path);
    const StoredObject object = StoredObject::named(QStringLiteral("bucket"), prefix, name, QStringLiteral("text/plain"));
    QCOMPARE(object.path, path);
    QVERIFY(object.path.toUtf8().size() <= StoredObject::pathLimit);
    QCOMPARE(object.bucket, QStringLiteral("bucket"));
    QCOMPARE(object.contentType, QStringLiteral("text/plain"));
  }
};

QTEST_GUILESS_MAIN(tst_stored_object)
#include "tst_stored_object.moc"
