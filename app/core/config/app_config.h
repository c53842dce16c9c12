#pragma once

#include <QString>

// Deployment settings fixed at build time; there is no file, variable or option to change them.
class AppConfig {
 public:
  AppConfig() = delete;
  static const QString backendUrl;
  static const QString publishableKey;

  // Throws tx::StateError("Invalid Supabase configuration.") unless the URL begins with "https://".
  static void validate();
  // The same check for any URL, so it can be tested without rebuilding.
  static void validateUrl(const QString& url);
};
