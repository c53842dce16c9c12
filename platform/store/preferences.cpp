/*
 * Keeps text settings in an INI file through QSettings and offers one process-wide set of them.
 * initialize() has to run before instance(), which throws otherwise. Reads come from the loaded
 * settings, while set() and remove() go through flush() to the file.
 */
#include "platform/store/preferences.h"

#include "platform/failures/failures.h"

#include <QDir>
#include <QSettings>

namespace tx {

namespace {
std::unique_ptr<Preferences>& processPreferences() {
  static std::unique_ptr<Preferences> preferences;
  return preferences;
}
}  // namespace

Preferences::Preferences(const QString& directory) {
  QDir dir(directory);
  // The empty check is needed because QDir takes an empty path as the current folder, where mkpath
  // would succeed.
  if (directory.isEmpty() || !dir.mkpath(QStringLiteral("."))) {
    throw StateError(QStringLiteral("Preferences: cannot create the folder '%1'.").arg(dir.absolutePath()));
  }
  settings_ = std::make_unique<QSettings>(dir.absoluteFilePath(QString::fromLatin1(kFileName)), QSettings::IniFormat);
  if (settings_->status() == QSettings::FormatError) {
    throw StateError(QStringLiteral("Preferences: '%1' is not readable.").arg(settings_->fileName()));
  }
}

Preferences::~Preferences() = default;

std::optional<QString> Preferences::get(const QString& key) const {
  const QVariant v = settings_->value(key);
  if (!v.isValid()) return std::nullopt;
  return v.toString();
}

void Preferences::set(const QString& key, const QString& value) {
  settings_->setValue(key, value);
  flush(QStringLiteral("write"));
}

void Preferences::remove(const QString& key) {
  settings_->remove(key);
  flush(QStringLiteral("remove"));
}

QStringList Preferences::keys() const { return settings_->allKeys(); }

QString Preferences::filePath() const { return settings_->fileName(); }

void Preferences::flush(const QString& what) {
  settings_->sync();
  // By now the change is already in settings_, so after a throw get() can still return the new
  // value.
  if (settings_->status() != QSettings::NoError) {
    throw StateError(QStringLiteral("Preferences: cannot %1 '%2'.").arg(what, settings_->fileName()));
  }
}

void Preferences::initialize(const QString& directory) {
  // The new object is built before the old one is replaced: a throwing constructor keeps the old,
  // while success invalidates references from instance().
  processPreferences() = std::make_unique<Preferences>(directory);
}

bool Preferences::isInitialized() { return processPreferences() != nullptr; }

Preferences& Preferences::instance() {
  if (!processPreferences()) throw StateError(QStringLiteral("Preferences: not initialised."));
  return *processPreferences();
}

}  // namespace tx
