#include "app/main/main.h"

// The one symbol the host looks up. The arguments are the host's command line without the
// program name; the app does not use them.
extern "C" __attribute__((visibility("default"))) int talvorix_app_main(int argc, char** argv) {
  return talvorixMain(argc, argv);
}
