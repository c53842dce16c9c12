// The native plug-ins' registration functions. Each plug-in library exports one; the host hands it
// the registrar that the engine returns for the plug-in's fixed name.
#ifndef TALVORIX_WINDOWS_ENGINE_TVX_PLUGINS_H
#define TALVORIX_WINDOWS_ENGINE_TVX_PLUGINS_H

#include "tvx_engine.h"

#if defined(TVX_PLUGINS_IMPLEMENTATION)
#define TVX_PLUGIN_EXPORT __declspec(dllexport)
#else
#define TVX_PLUGIN_EXPORT __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Fixed registration names, one per plug-in.
#define TVX_DEEP_LINK_PLUGIN_NAME "DeepLinkReceiverPlugin"
#define TVX_SECURE_STORE_PLUGIN_NAME "SecureKeyStorePlugin"
#define TVX_PRINTING_PLUGIN_NAME "PrintingPlugin"
#define TVX_URL_LAUNCHER_PLUGIN_NAME "UrlLauncherPlugin"
#define TVX_VIDEO_PLAYER_PLUGIN_NAME "VideoPlayerPlugin"

TVX_PLUGIN_EXPORT void TvxDeepLinkPluginRegister(TvxPluginRegistrarRef registrar);
TVX_PLUGIN_EXPORT void TvxSecureStorePluginRegister(TvxPluginRegistrarRef registrar);
TVX_PLUGIN_EXPORT void TvxPrintingPluginRegister(TvxPluginRegistrarRef registrar);
TVX_PLUGIN_EXPORT void TvxUrlLauncherPluginRegister(TvxPluginRegistrarRef registrar);
TVX_PLUGIN_EXPORT void TvxVideoPlayerPluginRegister(TvxPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif
