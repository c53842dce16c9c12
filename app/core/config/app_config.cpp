#include "app_config.h"

#include "platform/failures/failures.h"

const QString AppConfig::backendUrl = QStringLiteral(TALVORIX_BACKEND_URL);
const QString AppConfig::publishableKey = QStringLiteral(TALVORIX_PUBLISHABLE_KEY);

void AppConfig::validate() { validateUrl(backendUrl); }

void AppConfig::validateUrl(const QString& url) {
  if (!url.startsWith(QLatin1String("https://"), Qt::CaseSensitive))
    throw tx::StateError(QStringLiteral("Invalid Supabase configuration."));
}
