// Built on its own so that each interface header compiles without help, the loading layer's too,
// although nothing in this repository implements it.
#include "app_library.h"
#include "tvx_engine.h"
#include "tvx_plugins.h"
