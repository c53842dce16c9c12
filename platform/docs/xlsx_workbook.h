#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <variant>
#include <vector>

namespace tx::docs {

// One spreadsheet cell: empty, text, or a number stored as a number. A text reads back exactly as
// given, but one longer than a cell holds (32,767 characters) is cut there with "…" last; a
// number that is not finite (not-a-number, an infinity) is written as an empty cell.
using XlsxCell = std::variant<std::monostate, QString, double>;

// A workbook built in memory and encoded with libxlsxwriter. Sheets keep the order in which they
// were first asked for. A workbook made `withDefaultSheet()` starts with an empty "Sheet1", as a
// spreadsheet program's new workbook does; it stays unless removed.
class XlsxWorkbook {
 public:
  XlsxWorkbook() = default;
  static XlsxWorkbook withDefaultSheet();

  class Sheet {
   public:
    const QString& name() const { return name_; }
    void appendRow(std::vector<XlsxCell> cells) { rows_.push_back(std::move(cells)); }
    void appendTextRow(const QStringList& texts);
    int rowCount() const { return int(rows_.size()); }
    const std::vector<std::vector<XlsxCell>>& rows() const { return rows_; }
    // A sheet opens left to right, with no formats, as a spreadsheet program's new sheet does. One
    // set right to left opens with its first column at the right, and a text cell that would turn
    // round there ("W1-9001", "-3", an id) is read left to right; every text stays as given.
    void setRightToLeft(bool rightToLeft) { rightToLeft_ = rightToLeft; }
    bool rightToLeft() const { return rightToLeft_; }

   private:
    friend class XlsxWorkbook;
    QString name_;
    bool rightToLeft_ = false;
    std::vector<std::vector<XlsxCell>> rows_;
  };

  // The sheet of that name, made at the end when there is none. A name a spreadsheet cannot hold
  // (empty, longer than 31 characters, with any of []:*?/\ ) throws ArgumentError.
  Sheet& sheet(const QString& name);
  bool hasSheet(const QString& name) const;
  QStringList sheetNames() const;
  // Removes a sheet, but only while another one exists (a workbook keeps at least one sheet);
  // true when it was removed.
  bool removeSheet(const QString& name);

  // The .xlsx bytes. Every write is checked: when any is refused (a row or a column past what a
  // sheet holds, the file itself) it throws OperationFailure saying which, and no bytes are
  // given. Throws StateError when the documents module cannot be loaded.
  QByteArray encode() const;

  static bool isValidSheetName(const QString& name);

 private:
  std::vector<std::unique_ptr<Sheet>> sheets_;
};

}  // namespace tx::docs
