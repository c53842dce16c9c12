#pragma once

#include <QString>

// Where a picked file is stored: its bucket, its object path and the content type it is uploaded
// with. The path is a folder prefix the caller builds (ids only) followed by the file's name made
// safe, so that a name typed by anyone can neither leave its folder nor pass the platform's
// object-name limit.
struct StoredObject {
  // The storage platform keeps object keys of at most 1,024 bytes.
  static constexpr int pathLimit = 1024;
  // An ending longer than this is no file-type ending worth keeping whole.
  static constexpr int extensionLimit = 16;

  QString bucket;
  QString path;
  QString contentType;  // empty: the upload names none

  // Each character (a whole code point, so an emoji is one) outside a-z, A-Z, 0-9, ".", "_" and
  // "-" becomes one "_".
  static QString safeName(const QString& name);
  // `prefix` + the safe form of `fileName`, the name shortened from the end of its stem when the
  // whole path would pass the limit: the ending after its last "." stays.
  static StoredObject named(QString bucket, const QString& prefix, const QString& fileName, QString contentType = {});
};
