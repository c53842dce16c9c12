// Spreadsheets read back with a real xlsx reader: sheet names and order, number against text
// cells, and the default "Sheet1" only where it is asked for.

#include "docs_test_util.h"
#include "platform/docs/xlsx_workbook.h"
#include "platform/failures/failures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tx::docs;

namespace {

// {"sheets": [names], "cells": {sheet: [[ [type, value], ... ], ...]}} as openpyxl reads them.
QJsonObject readBack(const QByteArray& bytes) {
  const QString path = docs_test::writeTemp(QStringLiteral("book.xlsx"), bytes);
  const QString script = QStringLiteral(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "cells": {}}
for ws in wb.worksheets:
    out["cells"][ws.title] = [[[c.data_type, c.value] for c in row] for row in ws.iter_rows()]
print(json.dumps(out, ensure_ascii=False))
)");
  const auto r = docs_test::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
  if (r.code != 0) QTest::qFail(qPrintable(QStringLiteral("the xlsx reader failed: ") + r.err), __FILE__, __LINE__);
  return QJsonDocument::fromJson(r.out.toUtf8()).object();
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
    QCOMPARE(out[QStringLiteral("sheets")].toArray(), (QJsonArray{QStringLiteral("جدول الرسوم"), QStringLiteral("المدفوعات")}));
    const QJsonArray fees = out[QStringLiteral("cells")][QStringLiteral("جدول الرسوم")].toArray();
    QCOMPARE(fees.size(), 2);
    QCOMPARE(fees[1].toArray()[0].toArray(), (QJsonArray{QStringLiteral("s"), QStringLiteral("أحمد")}));
    QCOMPARE(fees[1].toArray()[1].toArray(), (QJsonArray{QStringLiteral("n"), 250.5}));
  }

  void numberCellsAgainstTextCells() {
    XlsxWorkbook book;
    auto& s = book.sheet(QStringLiteral("التقرير المالي"));
    s.appendRow({QStringLiteral("طالب"), QStringLiteral("12"), std::monostate{}, 300.0, 0.0, -12.75, QStringLiteral("معفى")});
    const QJsonArray rows = readBack(book.encode())[QStringLiteral("cells")][QStringLiteral("التقرير المالي")].toArray();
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
    QCOMPARE(readBack(kept.encode())[QStringLiteral("sheets")].toArray(),
             (QJsonArray{QStringLiteral("Sheet1"), QStringLiteral("التقرير المالي")}));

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
