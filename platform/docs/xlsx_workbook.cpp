/*
 * Holds a workbook's sheets in memory as rows of cells and turns them into .xlsx bytes on request.
 * Callers reach a sheet by name through sheet(), which makes it on first use, append rows to it
 * and finish with encode(). Names are matched without regard to case in lookup, test and removal
 * alike. encode() has the documents module write a file into a scratch folder and reads that file
 * back into memory.
 */
#include "xlsx_workbook.h"

#include "platform/docs/docs_module.h"
#include "platform/docs/temporary_documents.h"
#include "platform/failures/failures.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcXlsx, "talvorix.docs.xlsx")

namespace tx::docs {

XlsxWorkbook XlsxWorkbook::withDefaultSheet() {
  XlsxWorkbook w;
  w.sheet(QStringLiteral("Sheet1"));
  return w;
}

void XlsxWorkbook::Sheet::appendTextRow(const QStringList& texts) {
  std::vector<XlsxCell> cells;
  cells.reserve(texts.size());
  // Each string becomes a text cell, even when it is empty or looks like a number, so "12" stays
  // text and is not stored as 12.
  for (const QString& t : texts) cells.emplace_back(t);
  rows_.push_back(std::move(cells));
}

bool XlsxWorkbook::isValidSheetName(const QString& name) {
  if (name.isEmpty() || name.size() > 31) return false;
  if (name.startsWith(u'\'') || name.endsWith(u'\'')) return false;
  for (QChar c : name)
    if (QStringLiteral("[]:*?/\\").contains(c)) return false;
  return true;
}

// The returned reference stays good while further sheets are added, because the vector holds
// pointers and moves only those; removing that sheet ends it. Asking for "sheet1" finds an
// existing "Sheet1", which keeps its first spelling.
XlsxWorkbook::Sheet& XlsxWorkbook::sheet(const QString& name) {
  for (auto& s : sheets_)
    if (s->name_.compare(name, Qt::CaseInsensitive) == 0) return *s;
  if (!isValidSheetName(name)) throw ArgumentError(QStringLiteral("not a valid sheet name: \"%1\"").arg(name));
  auto s = std::make_unique<Sheet>();
  s->name_ = name;
  sheets_.push_back(std::move(s));
  return *sheets_.back();
}

bool XlsxWorkbook::hasSheet(const QString& name) const {
  for (const auto& s : sheets_)
    if (s->name_.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QStringList XlsxWorkbook::sheetNames() const {
  QStringList names;
  for (const auto& s : sheets_) names << s->name_;
  return names;
}

bool XlsxWorkbook::removeSheet(const QString& name) {
  if (sheets_.size() < 2) return false;
  for (auto it = sheets_.begin(); it != sheets_.end(); ++it) {
    if ((*it)->name_.compare(name, Qt::CaseInsensitive) == 0) {
      sheets_.erase(it);
      return true;
    }
  }
  return false;
}

QByteArray XlsxWorkbook::encode() const {
  // libxlsxwriter writes to a file only: a private folder in our temporary folder, read back and
  // removed (what a crash leaves there, the next start's sweep removes).
  ScratchFolder dir(QStringLiteral("workbook"));
  if (!dir.isValid())
    throw OperationFailure(QStringLiteral("The spreadsheet could not be written: no temporary folder"));
  const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("workbook.xlsx")));
  std::vector<const Sheet*> sheets;
  for (const auto& s : sheets_) sheets.push_back(s.get());
  const QString failure = docsModule().writeXlsx(sheets, path, QFile::encodeName(dir.path()));
  if (!failure.isEmpty()) {
    qCWarning(lcXlsx) << "workbook not written:" << failure;
    throw OperationFailure(QStringLiteral("The spreadsheet could not be written: ") + failure);
  }
  // f is declared after dir, so the file is closed before the scratch folder object goes, once
  // readAll() has copied the bytes.
  QFile f(QFile::decodeName(path));
  if (!f.open(QIODevice::ReadOnly))
    throw OperationFailure(QStringLiteral("The spreadsheet could not be read back: ") + f.errorString());
  return f.readAll();
}

}  // namespace tx::docs
