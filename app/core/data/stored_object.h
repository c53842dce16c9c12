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

  QString bucket{};
  QString path{};
  QString contentType{};  // empty: the upload names none

  // How the characters outside a-z, A-Z, 0-9, ".", "_" and "-" are marked in a safe name. The
  // upload forms of the features differ here, and their stored names must stay as they were.
  enum class Marks {
    perCharacter,  // each one (a whole code point, so an emoji is one) becomes one "_"
    perCodeUnit,   // each UTF-16 unit does, so a character beyond the first plane leaves two
    collapsed,     // each run of them and of "_" becomes one "_"; nothing left gives "file"
  };
  static QString safeName(const QString& name, Marks marks = Marks::perCharacter);
  // The content type an upload names for a file ending (without its ".", any case): one table
  // for every upload; empty for an ending it does not know, so that each caller decides.
  static QString contentTypeOf(const QString& extension);
  // The ending of a file name after its last ".", lower-cased; empty without one.
  static QString extensionOf(const QString& fileName);
  // `prefix` + the safe form of `fileName`, the name shortened from the end of its stem when the
  // whole path would pass the limit: the ending after its last "." stays.
  static StoredObject named(QString bucket, const QString& prefix, const QString& fileName, QString contentType = {},
                            Marks marks = Marks::perCharacter);
};
