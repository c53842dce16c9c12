/*
 * Pins down how a file's name becomes a storage path and a content type. Each check is a table:
 * QTest runs the _data slot first, then the slot of the same name once per row. Names are cleaned
 * in one of three marking styles, endings are looked up for a type, and named() joins prefix and
 * name into a path held to StoredObject::pathLimit. The rows share no state, so one can be run
 * alone.
 */
#include "app/core/data/stored_object.h"

#include <QTest>

// QTest stores and fetches columns through Qt's meta-type system, so a column of Marks needs the
// type known there.
Q_DECLARE_METATYPE(StoredObject::Marks)

class tst_stored_object : public QObject {
  Q_OBJECT
 private slots:
  // Letters, digits, dots, hyphens and underscores pass; the other characters in these rows become
  // underscores. The styles differ in what one underscore stands for: a code point, a UTF-16 unit
  // or a whole run.
  void safeName_data() {
    using M = StoredObject::Marks;
    QTest::addColumn<QString>("name");
    QTest::addColumn<StoredObject::Marks>("marks");
    QTest::addColumn<QString>("safe");
    QTest::addRow("kept as is") << "Report-1_v2.PDF" << M::perCharacter << "Report-1_v2.PDF";
    // Five Arabic letters and the space give six marks.
    QTest::addRow("space and arabic") << "تقرير 1.pdf" << M::perCharacter << "______1.pdf";
    QTest::addRow("one emoji is one mark") << QStringLiteral("a😀b.png") << M::perCharacter << "a_b.png";
    QTest::addRow("emoji sequence, one mark a code point")
        << QStringLiteral("👍🏽.jpg") << M::perCharacter << "__.jpg";
    QTest::addRow("no way out of the folder") << "../../x/y.txt" << M::perCharacter << ".._.._x_y.txt";
    QTest::addRow("empty") << "" << M::perCharacter << "";
    // UTF-16 holds this emoji as a surrogate pair, so it counts as two units here and as one
    // character above.
    QTest::addRow("per unit: an emoji leaves two") << QStringLiteral("a😀b.png") << M::perCodeUnit << "a__b.png";
    QTest::addRow("per unit: arabic") << "واجب 1.pdf" << M::perCodeUnit << "_____1.pdf";
    // An underscore already in the name joins the run around it: the two spaces and the underscore
    // before c leave a single mark.
    QTest::addRow("collapsed: runs and underscores") << "a__b  _c (1).pptx" << M::collapsed << "a_b_c_1_.pptx";
    QTest::addRow("collapsed: an emoji is one run") << QStringLiteral("a😀😀b") << M::collapsed << "a_b";
    QTest::addRow("collapsed: empty is a file") << "" << M::collapsed << "file";
    QTest::addRow("collapsed: only marks") << "ملف" << M::collapsed << "_";
  }
  void safeName() {
    QFETCH(QString, name);
    QFETCH(StoredObject::Marks, marks);
    QFETCH(QString, safe);
    QCOMPARE(StoredObject::safeName(name, marks), safe);
  }

  // One table types every upload; an ending it does not know is left to the caller.
  void contentTypes_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("type");
    QTest::addRow("pdf in capitals") << "Report.PDF"
                                     << "application/pdf";
    QTest::addRow("jpeg") << "a.b.jpeg"
                          << "image/jpeg";
    QTest::addRow("mov") << "clip.mov"
                         << "video/quicktime";
    QTest::addRow("pptx") << "s.pptx"
                          << "application/vnd.openxmlformats-officedocument.presentationml.presentation";
    QTest::addRow("unknown ending") << "a.xyz"
                                    << "";
    // The whole name is pdf, yet without a dot it is no ending.
    QTest::addRow("no ending") << "pdf"
                               << "";
    QTest::addRow("trailing dot") << "clip."
                                  << "";
  }
  void contentTypes() {
    QFETCH(QString, fileName);
    QFETCH(QString, type);
    QCOMPARE(StoredObject::contentTypeOf(StoredObject::extensionOf(fileName)), type);
  }

  void longNamesKeepTheirEnding_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    const QString prefix = QStringLiteral("c1/u1/m1_");
    // The prefix is plain ASCII, so its nine QString units are also nine bytes; room is what the
    // limit leaves for the name.
    const int room = StoredObject::pathLimit - int(prefix.size());
    QTest::addRow("fits") << prefix << "notes.txt" << prefix + "notes.txt";
    QTest::addRow("exactly the limit") << prefix << QString(room - 4, 'a') + ".pdf"
                                       << prefix + QString(room - 4, 'a') + ".pdf";
    // The name is room - 3 letters plus the four of .pdf, so room + 1: one letter goes and the
    // ending stays.
    QTest::addRow("one over: the stem gives way")
        << prefix << QString(room - 3, 'a') + ".pdf" << prefix + QString(room - 4, 'a') + ".pdf";
    QTest::addRow("many emoji in the stem")
        << prefix << QString(2000, 'b') + QStringLiteral("😀.docx") << prefix + QString(room - 5, 'b') + ".docx";
    QTest::addRow("no ending: cut at the limit") << prefix << QString(3000, 'z') << prefix + QString(room, 'z');
    QTest::addRow("an ending too long to be one")
        << prefix << "a." + QString(3000, 'e') << prefix + ("a." + QString(3000, 'e')).left(room);
  }
  void longNamesKeepTheirEnding() {
    QFETCH(QString, prefix);
    QFETCH(QString, name);
    QFETCH(QString, path);
    const StoredObject object =
        StoredObject::named(QStringLiteral("bucket"), prefix, name, QStringLiteral("text/plain"));
    QCOMPARE(object.path, path);
    // Measured in UTF-8 bytes, since a character outside ASCII takes more bytes than QString
    // units.
    QVERIFY(object.path.toUtf8().size() <= StoredObject::pathLimit);
    QCOMPARE(object.bucket, QStringLiteral("bucket"));
    QCOMPARE(object.contentType, QStringLiteral("text/plain"));
  }
};

QTEST_GUILESS_MAIN(tst_stored_object)
#include "tst_stored_object.moc"
