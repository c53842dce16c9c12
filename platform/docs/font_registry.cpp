/*
 * Finds the bundled font files, registers their bytes with Qt's font database and keeps what was
 * registered in one table for the whole process. tryLoad reads a file by asset key and fromBytes
 * takes bytes from elsewhere; both look in the table first, pass new bytes through registerData
 * and store only a success, so a failed key is tried afresh on the next call. The other loading
 * calls are built on these two. The table and the folder override are plain statics with no lock.
 */
#include "font_registry.h"

#include "platform/modules/bundled_module.h"
#include "platform/net/http.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QLoggingCategory>
#include <QRawFont>

Q_LOGGING_CATEGORY(lcFonts, "talvorix.docs.fonts")

namespace tx::docs {

namespace {

QString& rootOverride() {
  static QString root;
  return root;
}

QHash<QString, LoadedFont>& loaded() {
  static QHash<QString, LoadedFont> fonts;
  return fonts;
}

// Passes its own address, so the folder asked for is that of the binary this code is linked into,
// which can be a library apart from the program.
QString ownBinaryFolder() { return tx::folderOfCodeAt(reinterpret_cast<const void*>(&ownBinaryFolder)); }

// Tries the program's folder before the library's, each with up to five of its parents. From
// /w/build/bin the order is bin, bin/data, bin/bundle/data, then the same three under /w/build,
// and so on. The result is the folder that contains assets, not assets itself, and is empty when
// no level has assets/fonts.
QString searchRoot() {
  QStringList starts;
  if (QCoreApplication::instance()) starts << QCoreApplication::applicationDirPath();
  if (const QString own = ownBinaryFolder(); !own.isEmpty()) starts << own;
  for (const QString& start : starts) {
    QDir dir(start);
    // Beside the library ("data/"), beside the program, or up the build tree to its bundle.
    for (int up = 0; up < 6; ++up) {
      for (const QString& candidate : {QStringLiteral("."), QStringLiteral("data"), QStringLiteral("bundle/data")}) {
        const QString root = QDir::cleanPath(dir.filePath(candidate));
        if (QFileInfo::exists(root + QStringLiteral("/assets/fonts"))) return root;
      }
      if (!dir.cdUp()) break;
    }
  }
  return {};
}

// Leaves the table alone; storing the result is the caller's part. Nothing comes back for empty
// bytes, for bytes the database rejects or when no family is listed; of several families the first
// is used.
std::optional<LoadedFont> registerData(const QByteArray& bytes, const QString& key) {
  if (bytes.isEmpty()) return std::nullopt;
  const int id = QFontDatabase::addApplicationFontFromData(bytes);
  if (id < 0) return std::nullopt;
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) return std::nullopt;
  LoadedFont f;
  f.key = key;
  f.family = families.first();
  // The style is read from the file itself, so that a bold cut registered under the regular
  // family name is asked for as bold.
  QRawFont raw(bytes, 12);
  // When the raw font cannot be read, the style name stays empty and both flags false, yet the
  // font is still returned. Semi-bold and heavier count as bold.
  f.styleName = raw.isValid() ? raw.styleName() : QString();
  f.bold = raw.isValid() && raw.weight() >= QFont::DemiBold;
  f.italic = raw.isValid() && raw.style() != QFont::StyleNormal;
  return f;
}

}  // namespace

QFont LoadedFont::font(qreal size, qreal dpi, const QStringList& fallbackFamilies) const {
  QFont f;
  f.setFamilies(QStringList{family} + fallbackFamilies);
  f.setBold(bold);
  f.setItalic(italic);
  // Turns device units into points: size 16 at 96 dpi gives 16 * 72 / 96 = 12 points, which span
  // 16 units on that device. At 72 dpi the size is unchanged.
  f.setPointSizeF(size * 72.0 / dpi);
  return f;
}

QString FontRegistry::assetRoot() {
  if (!rootOverride().isEmpty()) return rootOverride();
  // The search runs once and its answer, even an empty one, is kept for the process; the override
  // is read on every call.
  static const QString found = searchRoot();
  return found;
}

void FontRegistry::setAssetRoot(const QString& folder) { rootOverride() = folder; }

QString FontRegistry::assetPath(const QString& key) {
  // Keys are the program's own constants, yet a key that climbs out of the assets folder is
  // refused all the same.
  const QString clean = QDir::cleanPath(key);
  // The cleaned key is tested, not the raw one: "assets/fonts/../../x.ttf" has the right start but
  // cleans to "x.ttf" and is refused.
  if (clean.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(clean) ||
      !clean.startsWith(QLatin1String("assets/")))
    return {};
  const QString root = assetRoot();
  return root.isEmpty() ? QString() : QDir(root).filePath(clean);
}

std::optional<LoadedFont> FontRegistry::tryLoad(const QString& key) {
  // The table is keyed by the text as given, not by the cleaned path, so two spellings of one file
  // would be registered separately.
  if (auto it = loaded().constFind(key); it != loaded().constEnd()) return *it;
  const QString path = assetPath(key);
  if (path.isEmpty()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  std::optional<LoadedFont> f = registerData(file.readAll(), key);
  if (f) loaded().insert(key, *f);
  return f;
}

LoadedFont FontRegistry::load(const QString& key) {
  if (std::optional<LoadedFont> f = tryLoad(key)) return *f;
  throw FontLoadException(key);
}

std::optional<LoadedFont> FontRegistry::firstAvailable(const QStringList& keys) {
  for (const QString& key : keys)
    if (std::optional<LoadedFont> f = tryLoad(key)) return f;
  return std::nullopt;
}

std::optional<LoadedFont> FontRegistry::fromBytes(const QByteArray& bytes, const QString& key) {
  // A key already in the table wins: its font is returned and the new bytes are not looked at.
  if (auto it = loaded().constFind(key); it != loaded().constEnd()) return *it;
  std::optional<LoadedFont> f = registerData(bytes, key);
  if (f) loaded().insert(key, *f);
  return f;
}

QCoro::Task<LoadedFont> FontRegistry::fetch(QUrl url, QString fallbackKey, milliseconds limit) {
  const QString key = url.toString();
  if (auto it = loaded().constFind(key); it != loaded().constEnd()) co_return *it;
  const QString scheme = url.scheme().toLower();
  if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
    try {
      HttpRequest request;
      request.url = url;
      HttpOptions options;
      options.timeout = limit;
      const HttpResponse response = co_await Http::send(request, options);
      if (response.isSuccess()) {
        // A successful reply whose body is no font falls through to the log line and the bundled
        // copy, just as an error status does.
        if (std::optional<LoadedFont> f = fromBytes(response.body, key)) co_return *f;
      }
      qCInfo(lcFonts) << "font download gave status" << response.status << "- using the bundled copy";
    } catch (const std::exception& e) {
      qCInfo(lcFonts) << "font download failed (" << describe(e).typeName << ") - using the bundled copy";
    }
  }
  // Stands outside the try block, so a missing bundled copy reaches the awaiting caller as
  // FontLoadException.
  co_return load(fallbackKey);
}

const QStringList& FontRegistry::appFontKeys() {
  static const QStringList keys = {QStringLiteral("assets/fonts/Amiri-Regular.ttf"),
                                   QStringLiteral("assets/fonts/Amiri-Bold.ttf"),
                                   QStringLiteral("assets/fonts/NotoNaskhArabic-Regular.ttf"),
                                   QStringLiteral("assets/fonts/NotoNaskhArabic-Bold.ttf"),
                                   QStringLiteral("assets/fonts/NotoSansArabic-Regular.ttf"),
                                   QStringLiteral("assets/fonts/NotoSansArabic-Bold.ttf"),
                                   QStringLiteral("assets/fonts/NotoSans-Regular.ttf"),
                                   QStringLiteral("assets/fonts/NotoSans-Bold.ttf"),
                                   QStringLiteral("assets/fonts/Cairo-Regular.ttf"),
                                   QStringLiteral("assets/fonts/Cairo-Bold.ttf"),
                                   QStringLiteral("assets/fonts/STIXGeneral-Regular.otf"),
                                   QStringLiteral("assets/fonts/STIXGeneral-Italic.otf"),
                                   QStringLiteral("assets/fonts/STIXGeneral-Bold.otf"),
                                   QStringLiteral("assets/fonts/STIXGeneral-BoldItalic.otf")};
  return keys;
}

QStringList FontRegistry::ensureAppFonts() {
  QStringList missing;
  for (const QString& key : appFontKeys())
    if (!tryLoad(key)) missing << key;
  if (!missing.isEmpty()) qCWarning(lcFonts) << "fonts missing from the bundle:" << missing;
  return missing;
}

void FontRegistry::ensureMathFonts() {
  static bool done = false;
  if (done) return;
  // Set before loading, so a missing file is warned about once and not looked for again by later
  // calls.
  done = true;
  for (const char* key : {"assets/fonts/STIXGeneral-Regular.otf", "assets/fonts/STIXGeneral-Italic.otf",
                          "assets/fonts/STIXGeneral-Bold.otf", "assets/fonts/NotoNaskhArabic-Regular.ttf",
                          "assets/fonts/NotoSans-Regular.ttf"}) {
    if (!tryLoad(QString::fromLatin1(key))) qCWarning(lcFonts) << "math font missing:" << key;
  }
}

}  // namespace tx::docs
