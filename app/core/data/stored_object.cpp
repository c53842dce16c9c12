/*
 * Turns the name of a picked file into an object path that fits the storage limit, and looks up
 * content types by file ending. Building a path runs the name through the character filter first
 * and measures it afterwards, because only the filtered name has one byte per character. The
 * content type is not looked up on that path: a caller gets the ending, asks the table and hands
 * the answer in.
 */
#include "app/core/data/stored_object.h"

#include <QHash>
#include <QStringView>
#include <algorithm>

namespace {
// Takes a whole code point, so one test serves both loops of safeName; letters outside ASCII fail
// it.
bool storedObjectKeeps(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}
}  // namespace

QString StoredObject::safeName(const QString& name, Marks marks) {
  QString out;
  out.reserve(name.size());
  if (marks == Marks::perCodeUnit) {
    // An emoji is two surrogate units here and both fail the test, so it leaves "__".
    for (const QChar c : name) out += storedObjectKeeps(c.unicode()) ? c : QLatin1Char('_');
    return out;
  }
  for (const char32_t c : QStringView(name).toUcs4()) {
    // When collapsing, a typed "_" counts as a mark too, so it joins the run around it: "a _ b"
    // becomes "a_b".
    const bool keep = storedObjectKeeps(c) && !(marks == Marks::collapsed && c == '_');
    // The narrowing loses nothing, since the characters kept are ASCII.
    if (keep) out += QChar(char16_t(c));
    else if (marks != Marks::collapsed || !out.endsWith(QLatin1Char('_'))) out += QLatin1Char('_');
  }
  if (marks == Marks::collapsed && out.isEmpty()) return QStringLiteral("file");
  return out;
}

QString StoredObject::contentTypeOf(const QString& extension) {
  static const QHash<QString, QString> types = {
      {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
      {QStringLiteral("png"), QStringLiteral("image/png")},
      {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
      {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
      {QStringLiteral("gif"), QStringLiteral("image/gif")},
      {QStringLiteral("webp"), QStringLiteral("image/webp")},
      {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
      {QStringLiteral("webm"), QStringLiteral("video/webm")},
      {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
      {QStringLiteral("doc"), QStringLiteral("application/msword")},
      {QStringLiteral("docx"),
       QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
      {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
      {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
      {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
      {QStringLiteral("pptx"),
       QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
      {QStringLiteral("txt"), QStringLiteral("text/plain")},
      {QStringLiteral("zip"), QStringLiteral("application/zip")},
  };
  // Lower-casing lets "PDF" find the "pdf" entry; an unknown ending gives an empty string.
  return types.value(extension.toLower());
}

QString StoredObject::extensionOf(const QString& fileName) {
  // The last dot decides: "a.tar.gz" gives "gz", and "a." gives an empty ending.
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

StoredObject StoredObject::named(QString bucket, const QString& prefix, const QString& fileName, QString contentType,
                                 Marks marks) {
  QString name = safeName(fileName, marks);
  // The safe name is ASCII: its length is its byte count. The prefix is the caller's ids.
  const qsizetype room = pathLimit - prefix.toUtf8().size();
  if (name.size() > room) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype endingSize = name.size() - dot;
    // The ending stays whole only if at least one character of the stem fits before it. With 24
    // bytes of room, a 30-character name ending in ".pdf" keeps its first 20 characters plus the 4
    // of the ending. A name without a dot has dot -1 and is simply cut.
    const bool keepsEnding = dot > 0 && endingSize <= extensionLimit && endingSize < room;
    // The room can be negative under a long prefix, and left() with a negative count would return
    // the whole name, hence the floor of 0.
    name = keepsEnding ? name.left(room - endingSize) + name.mid(dot) : name.left(std::max<qsizetype>(room, 0));
  }
  return StoredObject{std::move(bucket), prefix + name, std::move(contentType)};
}
