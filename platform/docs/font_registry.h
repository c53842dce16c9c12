#pragma once

#include "platform/async/async.h"
#include "platform/failures/failures.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace tx::docs {

// A font file of the bundle that could not be read or is no font. Its text names the asset key
// ("assets/fonts/..."), which is how callers tell a missing font from any other failure.
class FontLoadException : public Failure {
 public:
  using Failure::Failure;
  QString typeName() const override { return QStringLiteral("FontLoadException"); }
  QString text() const override {
    return QStringLiteral("Unable to load asset: \"") + message_ + QStringLiteral("\".");
  }
  TX_FAILURE_BOILERPLATE(FontLoadException)
};

// One registered font: the family and style the font database knows it by.
struct LoadedFont {
  QString key;  // asset key or address it came from
  QString family;
  QString styleName;
  bool bold = false;
  bool italic = false;

  // The font at a size in the logical units of a device of `dpi` dots per inch (72 for PDF
  // points), with further families tried, in order, for characters this one lacks.
  QFont font(qreal size, qreal dpi = 72, const QStringList& fallbackFamilies = {}) const;
};

// The application's font files, registered once with the font database by the names the
// documents use for them ("assets/fonts/Amiri-Regular.ttf"). The files travel in the bundle's
// assets folder, copied there at build time from the system's font packages.
class FontRegistry {
 public:
  // The folder that holds "assets/" (the bundle's data folder); found beside the program or up
  // the build tree unless set.
  static QString assetRoot();
  static void setAssetRoot(const QString& folder);  // empty: search again
  static QString assetPath(const QString& key);

  // Loads (once) and registers the font under an asset key; throws FontLoadException.
  static LoadedFont load(const QString& key);
  static std::optional<LoadedFont> tryLoad(const QString& key);
  // The first of the keys that loads, the others passed over silently.
  static std::optional<LoadedFont> firstAvailable(const QStringList& keys);
  // Registers font bytes from elsewhere (a download); nothing when they are no font.
  static std::optional<LoadedFont> fromBytes(const QByteArray& bytes, const QString& key);

  // A font offered for download at export time. The address is tried once per process (http or
  // https only) within `limit`; when it cannot be had in time, or is no font, the bundled copy
  // under `fallbackKey` serves, so a document can always be made offline. Throws
  // FontLoadException only when the bundled copy is missing too.
  static QCoro::Task<LoadedFont> fetch(QUrl url, QString fallbackKey, milliseconds limit = milliseconds(4000));

  // Every font the bundle carries; the keys of those that failed to load.
  static QStringList ensureAppFonts();
  // The math font and the text fonts formulas use; missing files leave the system's fonts to serve.
  static void ensureMathFonts();

  static const QStringList& appFontKeys();
};

}  // namespace tx::docs
