#include "app/core/data/stored_object.h"

#include <QStringView>
#include <algorithm>

namespace {
bool storedObjectKeeps(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}
}  // namespace

QString StoredObject::safeName(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (const char32_t c : QStringView(name).toUcs4())
    out += storedObjectKeeps(c) ? QChar(char16_t(c)) : QLatin1Char('_');
  return out;
}

StoredObject StoredObject::named(QString bucket, const QString& prefix, const QString& fileName, QString contentType) {
  QString name = safeName(fileName);
  // The safe name is ASCII: its length is its byte count. The prefix is the caller's ids.
  const qsizetype room = pathLimit - prefix.toUtf8().size();
  if (name.size() > room) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype endingSize = name.size() - dot;
    const bool keepsEnding = dot > 0 && endingSize <= extensionLimit && endingSize < room;
    name = keepsEnding ? name.left(room - endingSize) + name.mid(dot) : name.left(std::max<qsizetype>(room, 0));
  }
  return StoredObject{std::move(bucket), prefix + name, std::move(contentType)};
}
