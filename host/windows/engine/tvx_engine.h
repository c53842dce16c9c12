// The UI engine's Windows library as the host program sees it: plain C functions over opaque
// handles, so that the host and the library may come from different compilers. The host relies on
// these operations and on nothing else of the library.
#ifndef TALVORIX_WINDOWS_ENGINE_TVX_ENGINE_H
#define TALVORIX_WINDOWS_ENGINE_TVX_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <windows.h>

#if defined(TVX_ENGINE_IMPLEMENTATION)
#define TVX_ENGINE_EXPORT __declspec(dllexport)
#else
#define TVX_ENGINE_EXPORT __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TvxEngineState* TvxEngineRef;
typedef struct TvxViewControllerState* TvxViewControllerRef;
typedef struct TvxViewState* TvxViewRef;
typedef struct TvxPluginRegistrarState* TvxPluginRegistrarRef;

// What the engine is created from. The paths are relative to the working folder or absolute; the
// engine copies everything it keeps, so the caller may free the texts once the engine exists.
typedef struct {
  // Folder of the engine's assets.
  const wchar_t* assets_path;
  // The ICU data file.
  const wchar_t* icu_data_path;
  // The app library that the engine loads and runs.
  const wchar_t* app_library_path;
  // Name of the app library's entry point; null or empty runs its default entry point.
  const char* entry_point;
  // Arguments handed to the entry point, as UTF-8 texts.
  int entry_point_argc;
  const char** entry_point_argv;
} TvxEngineProperties;

// Called once, on the thread that runs the message loop, after the engine has drawn its next
// frame; the engine forgets the callback afterwards.
typedef void (*TvxNextFrameCallback)(void* user_data);

// An engine that is not yet running, or null.
TVX_ENGINE_EXPORT TvxEngineRef TvxEngineCreate(const TvxEngineProperties* properties);

// A controller of width x height physical pixels that takes the engine over (also when it fails),
// runs it and owns a view. When the view cannot be made, the library writes
// "Failed to create view controller." to standard error and the controller has no view.
TVX_ENGINE_EXPORT TvxViewControllerRef TvxViewControllerCreate(int width, int height, TvxEngineRef engine);

// The controller's engine and view; either is null when the controller was not made whole.
TVX_ENGINE_EXPORT void TvxViewControllerGetParts(TvxViewControllerRef controller, TvxEngineRef* engine,
                                                 TvxViewRef* view);

// The native window into which the engine draws; the host makes it a child of its own window.
TVX_ENGINE_EXPORT HWND TvxViewGetWindow(TvxViewRef view);

// The registrar that a plug-in's registration function is handed, for the plug-in's fixed name.
TVX_ENGINE_EXPORT TvxPluginRegistrarRef TvxEngineGetRegistrar(TvxEngineRef engine, const char* plugin_name);

TVX_ENGINE_EXPORT void TvxEngineSetNextFrameCallback(TvxEngineRef engine, TvxNextFrameCallback callback,
                                                     void* user_data);

// Makes a frame pending, so that a next-frame callback set after the first frame still fires.
TVX_ENGINE_EXPORT void TvxViewControllerForceRedraw(TvxViewControllerRef controller);

// Offers a message of the top-level window to the engine. True when the engine handled it; the
// host then returns *result for the message and passes it on nowhere else.
TVX_ENGINE_EXPORT bool TvxViewControllerHandleTopLevelMessage(TvxViewControllerRef controller, HWND window,
                                                              UINT message, WPARAM wparam, LPARAM lparam,
                                                              LRESULT* result);

// The set of installed fonts changed.
TVX_ENGINE_EXPORT void TvxEngineReloadSystemFonts(TvxEngineRef engine);

// The monitor's DPI; 96 is 100 %.
TVX_ENGINE_EXPORT UINT TvxGetDpiForMonitor(HMONITOR monitor);

// The standard streams were reopened (a console was attached); the engine's output follows them.
TVX_ENGINE_EXPORT void TvxResyncOutputStreams(void);

// Shuts down and frees the controller, its view and its engine.
TVX_ENGINE_EXPORT void TvxViewControllerDestroy(TvxViewControllerRef controller);

#ifdef __cplusplus
}
#endif

#endif
