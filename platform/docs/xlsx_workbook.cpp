#include "xlsx_workbook.h"

#include "platform/failures/failures.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <xlsxwriter.h>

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
  // libxlsxwriter writes to a file only: a private temporary folder, read back and removed.
  QTemporaryDir dir;
  if (!dir.isValid()) {
    qCWarning(lcXlsx) << "no temporary folder for the workbook";
    return {};
  }
  const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("workbook.xlsx")));
  const QByteArray tmp = QFile::encodeName(dir.path());
  lxw_workbook_options options{};
  options.constant_memory = LXW_FALSE;
  options.tmpdir = const_cast<char*>(tmp.constData());
  lxw_workbook* book = workbook_new_opt(path.constData(), &options);
  if (!book) return {};
  bool ok = true;
  // A workbook needs at least one sheet to be a valid file.
  if (sheets_.empty()) ok = workbook_add_worksheet(book, "Sheet1") != nullptr;
  QByteArray utf8;
  for (const auto& s : sheets_) {
    const QByteArray sheetName = s->name_.toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(book, sheetName.constData());
    if (!ws) {
      ok = false;
      break;
    }
    lxw_row_t r = 0;
    for (const auto& row : s->rows_) {
      lxw_col_t c = 0;
      for (const XlsxCell& cell : row) {
        if (const QString* t = std::get_if<QString>(&cell)) {
          if (!t->isEmpty()) {
            utf8 = t->toUtf8();
            worksheet_write_string(ws, r, c, utf8.constData(), nullptr);
          }
        } else if (const double* d = std::get_if<double>(&cell)) {
          worksheet_write_number(ws, r, c, *d, nullptr);
        }
        ++c;
      }
      ++r;
    }
  }
  const lxw_error closed = workbook_close(book);
  if (!ok || closed != LXW_NO_ERROR) {
    qCWarning(lcXlsx) << "workbook not written:" << (closed != LXW_NO_ERROR ? lxw_strerror(closed) : "a sheet was refused");
    return {};
  }
  QFile f(QFile::decodeName(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

}  // namespace tx::docs
