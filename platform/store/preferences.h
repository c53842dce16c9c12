#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QSettings;

namespace tx {

// Small non-secret settings of the installation, kept as texts in an INI file. Secrets belong in
// the SecureStore, never here.
class Preferences {
 public:
  static constexpr const char* kFileName = "talvorix_preferences.ini";

  // Keeps the file kFileName in the folder (created when needed); throws tx::StateError when the
  // folder cannot be made.
  explicit Preferences(const QString& directory);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  std::optional<QString> get(const QString& key) const;
  // Written through to the file before returning; throws tx::StateError when it cannot be.
  void set(const QString& key, const QString& value);
  void remove(const QString& key);
  QStringList keys() const;
  QString filePath() const;

  // The process-wide preferences, kept in the given folder.
  static void initialize(const QString& directory);
  static bool isInitialized();
  static Preferences& instance();  // throws tx::StateError before initialize()

 private:
  void flush(const QString& what);
  std::unique_ptr<QSettings> settings_;
};

}  // namespace tx
