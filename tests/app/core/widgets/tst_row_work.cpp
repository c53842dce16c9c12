#include "app/core/widgets/row_work.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

class TstRowWork : public QObject {
  Q_OBJECT

 private slots:
  // A few rows are worked at once, on the calling thread: a page over a short list stays as
  // immediate as it was.
  void fewRowsRunAtOnce() {
    RowWork work;
    QString applied;
    Qt::HANDLE ranOn = nullptr;
    work.start<QString>(
        10,
        [&ranOn](const RowWork::Stop&) {
          ranOn = QThread::currentThreadId();
          return QStringLiteral("done");
        },
        [&applied](QString result) { applied = result; });
    QCOMPARE(applied, QStringLiteral("done"));
    QCOMPARE(ranOn, QThread::currentThreadId());
    QVERIFY(!work.isRunning());
  }

  // Many rows are worked on a pool thread; a newer run stops the older one, whose result is
  // never applied even though it finishes.
  void newerRunSupersedesOlder() {
    RowWork work(nullptr, 100);
    auto olderStopped = std::make_shared<std::atomic_bool>(false);
    auto olderStarted = std::make_shared<std::atomic_bool>(false);
    QStringList applied;
    Qt::HANDLE ranOn = nullptr;
    work.start<QString>(
        1000,
        [olderStopped, olderStarted](const RowWork::Stop& stop) {
          olderStarted->store(true);
          // Works until told a newer run took over.
          while (!stop()) QThread::yieldCurrentThread();
          olderStopped->store(true);
          return QStringLiteral("older");
        },
        [&applied](QString result) { applied << result; });
    QVERIFY(work.isRunning());
    QTRY_VERIFY(olderStarted->load());
    QSignalSpy settled(&work, &RowWork::settled);
    work.start<QString>(
        1000,
        [&ranOn](const RowWork::Stop&) {
          ranOn = QThread::currentThreadId();
          return QStringLiteral("newer");
        },
        [&applied](QString result) { applied << result; });
    QTRY_COMPARE(settled.size(), 1);
    QVERIFY(olderStopped->load());
    QCOMPARE(applied, QStringList{QStringLiteral("newer")});
    QVERIFY(ranOn != QThread::currentThreadId());
    QVERIFY(!work.isRunning());
    // The older run's answer, if it is still on its way, changes nothing.
    QCoreApplication::processEvents();
    QCOMPARE(applied, QStringList{QStringLiteral("newer")});
  }

  // Work that fails ends its run without applying anything; an owner that goes stops its work
  // and is never called back.
  void failureAndOwnerGone() {
    RowWork work(nullptr, 0);
    bool applied = false;
    work.start<int>(
        1, [](const RowWork::Stop&) -> int { throw std::runtime_error("boom"); }, [&applied](int) { applied = true; });
    QTRY_VERIFY(!work.isRunning());
    QVERIFY(!applied);

    auto* owner = new RowWork(nullptr, 0);
    auto sawStop = std::make_shared<std::atomic_bool>(false);
    auto started = std::make_shared<std::atomic_bool>(false);
    owner->start<int>(
        1,
        [sawStop, started](const RowWork::Stop& stop) {
          started->store(true);
          while (!stop()) QThread::yieldCurrentThread();
          sawStop->store(true);
          return 1;
        },
        [&applied](int) { applied = true; });
    QTRY_VERIFY(started->load());
    delete owner;
    QTRY_VERIFY(sawStop->load());
    QCoreApplication::processEvents();
    QVERIFY(!applied);
  }

  // A search made once a row: it matches inside one value, in any case, and never across two.
  void searchTexts_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("kept");
    QTest::addRow("blank keeps every row") << "  " << QList<int>{0, 1, 2, 3};
    QTest::addRow("any case, trimmed") << " SARA " << QList<int>{0};
    QTest::addRow("inside a later value") << "hope" << QList<int>{1};
    QTest::addRow("the end of one value and the start of the next") << "lanes-2" << QList<int>{};
    QTest::addRow("rows with empty values are left out") << "s-" << QList<int>{0, 1};
    QTest::addRow("a separator typed in matches nothing") << QStringLiteral("sara") + QChar(0) << QList<int>{};
    QTest::addRow("a separator inside a value is left out of it") << "nourali" << QList<int>{3};
  }
  void searchTexts() {
    QFETCH(QString, query);
    QFETCH(QList<int>, kept);
    const std::vector<QString> texts = {
        rowSearchText({"Sara Ahmad", "S-100", "0591"}), rowSearchText({"Adam Lane", "S-200", "0592", "Hope School"}),
        rowSearchText({"", "", "0593"}), rowSearchText({QStringLiteral("NOUR") + QChar(0) + "Ali", "T-400"})};
    QCOMPARE(rowsHolding(texts, query), kept);
  }

  // A row's search text is its values lowered as QString lowers them, whatever script they are in.
  void searchTextsLowerAsQt_data() {
    QTest::addColumn<QStringList>("values");
    QTest::addRow("arabic, digits and ascii") << QStringList{QStringLiteral("طالب رقم 12"), "S-AZ az@[`{", "+97059"};
    QTest::addRow("arabic marks and arabic-indic digits") << QStringList{QStringLiteral("مُحَمَّد ٣٤"), {}};
    QTest::addRow("latin letters past ascii") << QStringList{QStringLiteral("ÉCOLE Ÿ"), "Zed"};
    QTest::addRow("greek and cyrillic") << QStringList{QStringLiteral("ΣΟΦΙΑ"), QStringLiteral("ДОМ")};
    QTest::addRow("a letter that lowers into two") << QStringList{QStringLiteral("İSTANBUL")};
    QTest::addRow("outside the basic plane") << QStringList{QStringLiteral("𐐀 A")};
    QTest::addRow("arabic presentation forms") << QStringList{QStringLiteral("ﻻ ﷲ"), "B"};
  }
  void searchTextsLowerAsQt() {
    QFETCH(QStringList, values);
    const QString joined = values.join(QChar(0)).toLower();
    const QString text = values.size() == 2 ? rowSearchText({values[0], values[1]})
                         : values.size() == 3 ? rowSearchText({values[0], values[1], values[2]})
                                              : rowSearchText({values[0]});
    QCOMPARE(text, joined);
  }

  // A search a newer one took over stops early.
  void searchStops() {
    const std::vector<QString> texts(10000, rowSearchText({"x"}));
    QVERIFY(rowsHolding(texts, QStringLiteral("x"), [] { return true; }).isEmpty());
    QCOMPARE(rowsHolding(texts, QStringLiteral("x")).size(), 10000);
  }
};

QTEST_MAIN(TstRowWork)
#include "tst_row_work.moc"
