/*
 * Fetches a registrar from the engine by plug-in name and hands it straight to that plug-in's
 * function, one after another, so the engine must already exist.
 */
#include "plugin_registrant.h"

#include "tvx_plugins.h"

void RegisterPlugins(TvxEngineRef engine) {
  TvxDeepLinkPluginRegister(TvxEngineGetRegistrar(engine, TVX_DEEP_LINK_PLUGIN_NAME));
  TvxSecureStorePluginRegister(TvxEngineGetRegistrar(engine, TVX_SECURE_STORE_PLUGIN_NAME));
  TvxPrintingPluginRegister(TvxEngineGetRegistrar(engine, TVX_PRINTING_PLUGIN_NAME));
  TvxUrlLauncherPluginRegister(TvxEngineGetRegistrar(engine, TVX_URL_LAUNCHER_PLUGIN_NAME));
  TvxVideoPlayerPluginRegister(TvxEngineGetRegistrar(engine, TVX_VIDEO_PLAYER_PLUGIN_NAME));
}
