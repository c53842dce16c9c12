#ifndef TALVORIX_WINDOWS_HOST_PLUGIN_REGISTRANT_H
#define TALVORIX_WINDOWS_HOST_PLUGIN_REGISTRANT_H

#include "tvx_engine.h"

// Registers the native plug-ins with the engine, each with the registrar for its own name.
void RegisterPlugins(TvxEngineRef engine);

#endif
