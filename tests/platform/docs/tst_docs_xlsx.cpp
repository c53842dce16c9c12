// Spreadsheets read back with a real xlsx reader: sheet names and order, number against text
// cells, the default "Sheet1" only where it is asked for, texts that read back exactly (escapes
// kept literal, long ones cut at the cell limit), non-finite numbers as empty cells, and a
// refused write failing the whole workbook.

#include "docs_test_util.h"
#include "platform/docs/xlsx_workbook.h"
#include "platform/failures/failures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cmath>
#include <limits>

using namespace tx::docs;

namespace {

// {"sheets": [names], "cells": {sheet: [[ [type, value], ... ], ...]}} as openpyxl reads them.
QJsonObject readBack(const QByteArray& bytes) {
  const QString path = docs_test::writeTemp(QStringLiteral("book.xlsx"), bytes);
  const QString script = QStringLiteral(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "cells": {}, "rightToLeft": {}}
for ws in wb.worksheets:
    out["cells"][ws.title] = [[[c.data_type, c.value] for c in row] for row in ws.iter_rows()]
    out["rightToLeft"][ws.title] = bool(ws.sheet_view.rightToLeft)
print(json.dumps(out, ensure_ascii=False))
)");
  const auto r = docs_test::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
  if (r.code != 0) QTest::qFail(qPrintable(QStringLiteral("the xlsx reader failed: ") + r.err), __FILE__, __LINE__);
  return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// The cells of the first sheet in order: openpyxl's type and value, and for a text cell the text
// as a spreadsheet program reads it from the file (every "_xHHHH_" decoded, as the file format
// says; openpyxl itself decodes only the escaped underscore).
QJsonArray readCells(const QByteArray& bytes) {
  const QString path = docs_test::writeTemp(QStringLiteral("cells.xlsx"), bytes);
  const QString script = QStringLiteral(R"(
import json, re, sys, zipfile, openpyxl
import xml.etree.ElementTree as ET
main = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
decode = lambda text: re.sub('_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), text)
book = zipfile.ZipFile(sys.argv[1])
strings = []
if 'xl/sharedStrings.xml' in book.namelist():
    for si in ET.fromstring(book.read('xl/sharedStrings.xml')).iter(main + 'si'):
        strings.append(decode(''.join(t.text or '' for t in si.iter(main + 't'))))
stored = {}
for c in ET.fromstring(book.read('xl/worksheets/sheet1.xml')).iter(main + 'c'):
    v = c.find(main + 'v')
    stored[c.get('r')] = strings[int(v.text)] if c.get('t') == 's' else None
out = []
for row in openpyxl.load_workbook(sys.argv[1]).worksheets[0].iter_rows():
    for cell in row:
        out.append([cell.data_type, cell.value, stored.get(cell.coordinate)])
print(json.dumps(out, ensure_ascii=False))
)");
  const auto r = docs_test::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
  if (r.code != 0) QTest::qFail(qPrintable(QStringLiteral("the xlsx reader failed: ") + r.err), __FILE__, __LINE__);
  return QJsonDocument::fromJson(r.out.toUtf8()).array();
}

}  // namespace

class TstDocsXlsx : public QObject {
  Q_OBJECT

 private slots:
  void sheetsInOrderWithoutAStrayDefault() {
    XlsxWorkbook book;
    book.sheet(QStringLiteral("جدول الرسوم")).appendTextRow({QStringLiteral("اسم الطالب"), QStringLiteral("الرسوم")});
    book.sheet(QStringLiteral("المدفوعات")).appendTextRow({QStringLiteral("اسم الطالب")});
    book.sheet(QStringLiteral("جدول الرسوم")).appendRow({QStringLiteral("أحمد"), 250.5});
    const QJsonObject out = readBack(book.encode());
    QCOMPARE(out[QStringLiteral("sheets")].toArray(),
             (QJsonArray{QStringLiteral("جدول الرسوم"), QStringLiteral("المدفوعات")}));
    const QJsonArray fees = out[QStringLiteral("cells")][QStringLiteral("جدول الرسوم")].toArray();
    QCOMPARE(fees.size(), 2);
    QCOMPARE(fees[1].toArray()[0].toArray(), (QJsonArray{QStringLiteral("s"), QStringLiteral("أحمد")}));
    QCOMPARE(fees[1].toArray()[1].toArray(), (QJsonArray{QStringLiteral("n"), 250.5}));
  }

  void numberCellsAgainstTextCells() {
    XlsxWorkbook book;
    auto& s = book.sheet(QStringLiteral("التقرير المالي"));
    s.appendRow(
        {QStringLiteral("طالب"), QStringLiteral("12"), std::monostate{}, 300.0, 0.0, -12.75, QStringLiteral("معفى")});
    const QJsonArray rows =
        readBack(book.encode())[QStringLiteral("cells")][QStringLiteral("التقرير المالي")].toArray();
    QCOMPARE(rows.size(), 1);
    const QJsonArray row = rows[0].toArray();
    QCOMPARE(row.size(), 7);
    const QStringList types = {"s", "s", "n", "n", "n", "n", "s"};
    for (int i = 0; i < types.size(); ++i) QCOMPARE(row[i].toArray()[0].toString(), types[i]);
    // A number written as text stays text: "12" is not 12.
    QCOMPARE(row[1].toArray()[1], QJsonValue(QStringLiteral("12")));
    QVERIFY(row[2].toArray()[1].isNull());  // an empty cell
    QCOMPARE(row[3].toArray()[1].toDouble(), 300.0);
    QCOMPARE(row[5].toArray()[1].toDouble(), -12.75);
  }

  void defaultSheetStaysFirstOrGoes() {
    XlsxWorkbook kept = XlsxWorkbook::withDefaultSheet();
    kept.sheet(QStringLiteral("التقرير المالي")).appendTextRow({QStringLiteral("اسم الطالب")});
    kept.sheet(QStringLiteral("الطلاب")).setRightToLeft(true);
    const QJsonObject keptOut = readBack(kept.encode());
    QCOMPARE(keptOut[QStringLiteral("sheets")].toArray(),
             (QJsonArray{QStringLiteral("Sheet1"), QStringLiteral("التقرير المالي"), QStringLiteral("الطلاب")}));
    // A sheet set right to left opens so; any other opens as a spreadsheet's new sheet does,
    // whatever its name's script.
    QCOMPARE(keptOut[QStringLiteral("rightToLeft")][QStringLiteral("الطلاب")].toBool(), true);
    QCOMPARE(keptOut[QStringLiteral("rightToLeft")][QStringLiteral("التقرير المالي")].toBool(), false);
    QCOMPARE(keptOut[QStringLiteral("rightToLeft")][QStringLiteral("Sheet1")].toBool(), false);

    XlsxWorkbook removed = XlsxWorkbook::withDefaultSheet();
    QVERIFY(!removed.removeSheet(QStringLiteral("Sheet1")));  // the last sheet stays
    removed.sheet(QStringLiteral("الطلاب"));
    QVERIFY(removed.removeSheet(QStringLiteral("Sheet1")));
    const QJsonObject out = readBack(removed.encode());
    QCOMPARE(out[QStringLiteral("sheets")].toArray(), (QJsonArray{QStringLiteral("الطلاب")}));
    // A sheet with no row is still a sheet.
    QVERIFY(out[QStringLiteral("cells")][QStringLiteral("الطلاب")].toArray().isEmpty());
  }

  void sheetNamesASpreadsheetCannotHoldAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addRow("empty") << "";
    QTest::addRow("too long") << QString(32, u'س');
    QTest::addRow("slash") << "2024/03";
    QTest::addRow("colon") << "a:b";
    QTest::addRow("bracket") << "[x]";
  }
  void sheetNamesASpreadsheetCannotHoldAreRefused() {
    QFETCH(QString, name);
    XlsxWorkbook book;
    QVERIFY_THROWS_EXCEPTION(tx::ArgumentError, book.sheet(name));
    QVERIFY(book.sheetNames().isEmpty());
  }

  // Texts that look like the file format's own "_xHHHH_" escape once read back as other
  // characters ("_x0041_" as "A").
  void textsReadBackExactly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("openpyxlToo");  // openpyxl decodes no escape but the underscore's
    QTest::addRow("an escape") << "_x0041_" << true;
    QTest::addRow("escapes among words") << "a_x00e9_b _x0627_ c" << true;
    // openpyxl drops every "x005F_" it meets, so it reads this one wrong whatever the file says.
    QTest::addRow("the escaped underscore itself") << "_x005F_" << false;
    QTest::addRow("doubled underscores") << "__x0041__x0042_" << true;
    QTest::addRow("not hexadecimal") << "_x12G4_ _X0041_" << true;
    QTest::addRow("line breaks and tabs") << "سطر\nسطر آخر\tعمود" << true;
    QTest::addRow("a control character") << "a\u0001b_x0001_" << false;
  }
  void textsReadBackExactly() {
    QFETCH(QString, text);
    QFETCH(bool, openpyxlToo);
    XlsxWorkbook book;
    book.sheet(QStringLiteral("نصوص")).appendRow({text, QStringLiteral("بعده")});
    const QJsonArray cells = readCells(book.encode());
    QCOMPARE(cells.size(), 2);
    QCOMPARE(cells[0].toArray()[2].toString(), text);
    if (openpyxlToo) QCOMPARE(cells[0].toArray()[1].toString(), text);
    QCOMPARE(cells[1].toArray()[1].toString(), QStringLiteral("بعده"));
  }

  // In a right-to-left sheet, a text a right-to-left cell would turn round (a student number, an
  // id, a signed number, a dashed date, a score, an equation) is read left to right, as on screen
  // and on paper; Arabic text, an equation inside it and a list of numbers keep the sheet's way. A
  // sheet left as made carries no such format. Every text reads back as given, with no mark added.
  void latinAndFiguresReadLeftToRightInArabicSheets() {
    const QStringList texts{QStringLiteral("W1-9001"),    QStringLiteral("-3"),
                            QStringLiteral("2026-12-16"), QStringLiteral("0b7e3f2a-91c4-4d5e-8f60-123456789abc"),
                            QStringLiteral("سارة أحمد"),  QStringLiteral("140"),
                            QStringLiteral("5.50 / 8"),   QStringLiteral("-3، 0، 2.5، 7"),
                            QStringLiteral("x - 3 = 5"),  QStringLiteral("ما حل المعادلة 2x + 3 = 11؟")};
    const QList<int> expected{1, 1, 1, 1, 0, 0, 1, 0, 1, 0};
    XlsxWorkbook book;
    XlsxWorkbook::Sheet& arabic = book.sheet(QStringLiteral("الطلاب"));
    arabic.setRightToLeft(true);
    arabic.appendTextRow(texts);
    book.sheet(QStringLiteral("نسخة")).appendTextRow(texts);
    const QString path = docs_test::writeTemp(QStringLiteral("order.xlsx"), book.encode());
    const auto r = docs_test::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(json.dumps([[[c.value, int(c.alignment.readingOrder or 0)] for c in next(ws.iter_rows())] for ws in wb.worksheets],
                 ensure_ascii=False))
)"),
                                                                       path});
    QCOMPARE(r.code, 0);
    const QJsonArray sheets = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(sheets.size(), 2);
    for (int s = 0; s < 2; ++s) {
      const QJsonArray cells = sheets[s].toArray();
      QCOMPARE(cells.size(), texts.size());
      for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(cells[i].toArray()[0].toString(), texts[i]);
        QCOMPARE(cells[i].toArray()[1].toInt(), s == 0 ? expected[i] : 0);
      }
    }
  }

  // A text longer than a cell holds was once dropped without a word; it is cut at the cell's
  // limit with "…" last, never inside a character.
  void longTextsAreCutAtTheCellLimit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<int>("atLeast");  // characters read back
    QTest::addRow("exactly the limit") << QString(32767, u'ب') << false << 32767;
    QTest::addRow("40,000 characters") << QString(40000, u'ب') << true << 32767;
    QTest::addRow("a pair of surrogates at the cut")
        << QString(32765, u'a') + QStringLiteral("😀").repeated(10) << true << 32766;
    // The limit counts the text as written, where each of these takes 13 characters for 7.
    QTest::addRow("escapes up to the limit") << QStringLiteral("_x0041_").repeated(6000) << true << 32766 / 13 * 7;
  }
  void longTextsAreCutAtTheCellLimit() {
    QFETCH(QString, text);
    QFETCH(bool, cut);
    QFETCH(int, atLeast);
    XlsxWorkbook book;
    book.sheet(QStringLiteral("Sheet1")).appendRow({text, 7.0});
    const QJsonArray cells = readCells(book.encode());
    QCOMPARE(cells.size(), 2);
    const QString read = cells[0].toArray()[2].toString();
    QCOMPARE(cells[0].toArray()[1].toString(), read);
    QVERIFY2(read.size() <= 32767, qPrintable(QString::number(read.size())));
    if (!cut) {
      QCOMPARE(read, text);
    } else {
      QVERIFY(read.endsWith(u'…'));
      QVERIFY(text.startsWith(read.chopped(1)));
      QVERIFY2(read.size() >= atLeast, qPrintable(QString::number(read.size())));
      QVERIFY(!read.chopped(1).back().isHighSurrogate());
    }
    QCOMPARE(cells[1].toArray()[1].toDouble(), 7.0);
  }

  // NAN and INF in a number cell are read by no spreadsheet; such numbers leave the cell empty.
  void nonFiniteNumbersAreEmptyCells() {
    XlsxWorkbook book;
    book.sheet(QStringLiteral("أرقام"))
        .appendRow({1.5, std::nan(""), std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity(), 2.5});
    const QJsonArray cells = readCells(book.encode());
    QCOMPARE(cells.size(), 5);
    QCOMPARE(cells[0].toArray()[1].toDouble(), 1.5);
    for (int i = 1; i <= 3; ++i) QVERIFY2(cells[i].toArray()[1].isNull(), qPrintable(QString::number(i)));
    QCOMPARE(cells[4].toArray()[1].toDouble(), 2.5);
  }

  // A write the library refuses fails the whole workbook with the reason; no bytes are offered.
  void aRefusedWriteFailsTheWorkbook() {
    XlsxWorkbook book;
    book.sheet(QStringLiteral("واسع")).appendRow(std::vector<XlsxCell>(16385, 1.0));
    try {
      book.encode();
      QFAIL("a row wider than a sheet was written");
    } catch (const tx::OperationFailure& e) {
      QVERIFY2(e.message().contains(QStringLiteral("16385")) && e.message().contains(QStringLiteral("واسع")),
               qPrintable(e.message()));
    }
  }

  void bigWorkbookRoundTrips() {
    XlsxWorkbook book;
    auto& s = book.sheet(QStringLiteral("بيانات"));
    for (int r = 0; r < 2000; ++r) s.appendRow({QStringLiteral("طالب %1").arg(r), double(r), double(r) / 4});
    const QByteArray bytes = book.encode();
    QVERIFY(bytes.startsWith("PK"));
    const QJsonArray rows = readBack(bytes)[QStringLiteral("cells")][QStringLiteral("بيانات")].toArray();
    QCOMPARE(rows.size(), 2000);
    QCOMPARE(rows[1999].toArray()[2].toArray()[1].toDouble(), 1999.0 / 4);
  }
};

QTEST_MAIN(TstDocsXlsx)
#include "tst_docs_xlsx.moc"
