#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

// Pages, dialogs and their helpers read a backend row through the typed row of its domain (named
// accessors in the feature's data/ folder), never by spelling a column: a renamed or added column
// is then one change in one place that the compiler checks. This reads the presentation sources
// and fails on any textOf(row, "column") or field(row, "column") left in them.
class ColumnNamesTest : public QObject {
  Q_OBJECT

 private slots:
  void presentationSpellsNoColumn() {
    static const QRegularExpression blockComment(QStringLiteral("/\\*.*?\\*/"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression lineComment(QStringLiteral("//[^\\n]*"));
    static const QRegularExpression read(
        QStringLiteral("\\b(textOf|field)\\s*\\((?:[^(),]|\\([^()]*\\))+,\\s*\"[A-Za-z_][A-Za-z0-9_]*\"\\s*\\)"));
    const QString root = QStringLiteral(TALVORIX_SOURCE_DIR) + QStringLiteral("/app/features");
    QStringList found;
    int files = 0;
    for (QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
      const QString path = it.next();
      if (!path.contains(QLatin1String("/presentation/"))) continue;
      QFile file(path);
      QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
      ++files;
      QString code = QString::fromUtf8(file.readAll());
      code.remove(blockComment);
      code.remove(lineComment);
      for (auto m = read.globalMatch(code); m.hasNext();)
        found << path.mid(root.size() + 1) + QStringLiteral(": ") + m.next().captured(0);
    }
    QVERIFY2(files > 50, "the presentation sources were not found");
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("columns spelt in pages (read them through the domain's "
                                                        "typed row instead):\n") +
                                         found.join(QLatin1Char('\n'))));
  }
};

QTEST_MAIN(ColumnNamesTest)
#include "tst_column_names.moc"
