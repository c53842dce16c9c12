#include "app/main/main.h"
#include "app/core/theme/app_theme.h"

// The symbol the host starts the app with. The arguments are the host's command line without the
// program name; the app does not use them.
extern "C" __attribute__((visibility("default"))) int talvorix_app_main(int argc, char** argv) {
  return talvorixMain(argc, argv);
}

// Handed, before the entry point, the host's wait for the font configuration it reads on a
// thread of its own while this library loads.
extern "C" __attribute__((visibility("default"))) void talvorix_font_configuration(void (*wait)()) {
  AppTheme::setFontConfigurationReady(wait);
}
