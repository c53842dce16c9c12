#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

// Every "now" of the client is read from the clock (the services' clock, or in a repository the
// process clock it stands for), so that a test pins "today" for whatever it writes or shows. This
// reads the sources of the client and of the layers under it and fails on a read of the wall
// clock anywhere but in the clock itself (platform/async/async.h).
namespace {

QString codeOf(QString text) {
  static const QRegularExpression block(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression line(QStringLiteral("//[^\\n]*"));
  text.remove(block);
  text.remove(line);
  return text;
}

QStringList wallClockReadsIn(const QString& text) {
  static const QRegularExpression now(QStringLiteral(
      "\\b(QDateTime::current(?:DateTime(?:Utc)?|M?SecsSinceEpoch)|QDate::currentDate|QTime::currentTime)\\s*\\("));
  QStringList found;
  for (auto it = now.globalMatch(codeOf(text)); it.hasNext();) found << it.next().captured(1) + QStringLiteral("()");
  found.removeDuplicates();
  return found;
}

}  // namespace

class TstWallClock : public QObject {
  Q_OBJECT

 private slots:
  void recognises_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    QTest::addRow("today") << "row[\"d\"] = text(QDate::currentDate());" << QStringList{"QDate::currentDate()"};
    QTest::addRow("now in UTC, spaced") << "auto t = QDateTime::currentDateTimeUtc ( );"
                                        << QStringList{"QDateTime::currentDateTimeUtc()"};
    QTest::addRow("milliseconds") << "last = std::max(QDateTime::currentMSecsSinceEpoch(), last + 1);"
                                  << QStringList{"QDateTime::currentMSecsSinceEpoch()"};
    QTest::addRow("in a comment") << "// never QDate::currentDate() here\n/* nor QTime::currentTime() */"
                                  << QStringList{};
    QTest::addRow("through the clock") << "const QDate d = services_.clock().nowUtc().toLocalTime().date();"
                                       << QStringList{};
  }
  void recognises() {
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QCOMPARE(wallClockReadsIn(text), found);
  }

  void treeReadsTheClockOnly() {
    const QString root = QStringLiteral(TALVORIX_SOURCE_DIR);
    QStringList found;
    int files = 0;
    for (const QString& folder : {QStringLiteral("app"), QStringLiteral("platform"), QStringLiteral("host")}) {
      for (QDirIterator it(root + QLatin1Char('/') + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                           QDir::Files, QDirIterator::Subdirectories);
           it.hasNext();) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        if (relative == QLatin1String("platform/async/async.h")) continue;
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        ++files;
        const QStringList reads = wallClockReadsIn(QString::fromUtf8(file.readAll()));
        if (!reads.isEmpty()) found << relative + QStringLiteral(": ") + reads.join(QStringLiteral(", "));
      }
    }
    QVERIFY2(files > 100, "the sources were not found");
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("reads the wall clock (read the services' clock instead):\n") +
                                         found.join(QLatin1Char('\n'))));
  }
};

QTEST_GUILESS_MAIN(TstWallClock)
#include "tst_wall_clock.moc"
