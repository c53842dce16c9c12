// Formulas no teacher means to type, opened in the question editor: chains of commands that once
// overflowed the stack while the question's preview was laid out (each case runs in a child
// process, so a crash fails the case and not the run), and characters without a shape that once
// made a formula about 100,000 px tall.
#include "platform/math/tex_math.h"

#include <QProcess>
#include <QTest>

class TstQuestionEditorHostileFormulas : public QObject {
  Q_OBJECT

 private slots:
  void theEditorShowsEveryFormulaWithinBounds_data() {
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("tail");
    QTest::addRow("fractions") << "\\frac" << 3900 << "12";
    for (const char* command : {"sqrt", "hat", "vec", "overline", "mathrm", "operatorname", "left"})
      QTest::addRow("%s", command) << QStringLiteral("\\%1").arg(QLatin1String(command)) << 5000 << "x";
    QTest::addRow("right-to-left mark") << "x\u200F" << 1 << "+1";
    QTest::addRow("zero-width joiner") << "\u200D" << 1 << "";
    QTest::addRow("byte order mark") << "\uFEFF" << 1 << "x";
    QTest::addRow("combining mark") << "e\u0301" << 1 << "";
    QTest::addRow("tanween") << "\u064B" << 1 << "";
  }
  void theEditorShowsEveryFormulaWithinBounds() {
    QFETCH(QString, piece);
    QFETCH(int, count);
    QFETCH(QString, tail);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(QUESTION_EDITOR_FORMULA_CHILD), {piece, QString::number(count), tail});
    QVERIFY(child.waitForFinished(120000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("the editor ended with %1/%2: %3")
                            .arg(child.exitStatus())
                            .arg(child.exitCode())
                            .arg(QString::fromLocal8Bit(child.readAllStandardError().right(600)))));
    const QStringList out = QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(u' ');
    QCOMPARE(out.size(), 3);
    QCOMPARE(out[0].toInt(), 1);
    QVERIFY(out[1].toInt() <= tx::math::kMaxFormulaWidthEm * 22 + 4);
    // A single line of formula stays about a line tall; a chain stays within the largest formula.
    const int tallest = count > 1 ? int(tx::math::kMaxFormulaHeightEm * 22) + 4 : 22 * 3;
    QVERIFY2(out[2].toInt() <= tallest, qPrintable(out[2]));
  }
};

QTEST_GUILESS_MAIN(TstQuestionEditorHostileFormulas)
#include "tst_question_editor_hostile_formulas.moc"
