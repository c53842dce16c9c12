// The engine library's loading layer: it loads the app library ("data\app.so") and hosts the app's
// root view inside the engine's view window. Its implementation needs a Windows build of the UI
// toolkit that the app library is made with, which this repository does not build; the host is
// tested against the stand-in engine (windows/standin) instead. Only the interface lives here.
//
// The app library is not given a loop of its own: the toolkit's Windows event dispatcher works
// through the thread's message queue, so the host's message loop also delivers the app's events,
// timers and posted work.
#ifndef TALVORIX_WINDOWS_ENGINE_APP_LIBRARY_H
#define TALVORIX_WINDOWS_ENGINE_APP_LIBRARY_H

#include <windows.h>

#ifdef __cplusplus
#include <functional>
#include <memory>
#include <string>
#include <vector>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// What the app library exports for being hosted, besides the entry point that the Linux launcher
// calls (talvorix_app_main, which runs a loop of its own).
typedef struct {
  // The engine's view window: the app's root view becomes its only child and fills it.
  HWND parent;
  // Physical pixels.
  int width;
  int height;
  // Called after each frame that the app's root view has drawn.
  void (*frame_drawn)(void* user_data);
  void* user_data;
} TalvorixAppHostParams;

// Starts the app with its arguments (UTF-8, without the program name) inside params->parent and
// returns at once; 0 on success. Named by the engine project's entry point; an empty name means
// this one.
typedef int (*TalvorixAppStartFunction)(int argc, char** argv, const TalvorixAppHostParams* params);
#define TALVORIX_APP_DEFAULT_ENTRY_POINT "talvorix_app_start_hosted"

// Resizes the root view to the engine's view window (physical pixels).
typedef void (*TalvorixAppResizeFunction)(int width, int height);
#define TALVORIX_APP_RESIZE "talvorix_app_resize"

// Asks for a frame to be drawn even when nothing changed.
typedef void (*TalvorixAppRedrawFunction)(void);
#define TALVORIX_APP_REDRAW "talvorix_app_redraw"

// The set of installed fonts changed.
typedef void (*TalvorixAppFontsChangedFunction)(void);
#define TALVORIX_APP_FONTS_CHANGED "talvorix_app_fonts_changed"

// Closes the root view and frees the app's state; the library may then be unloaded.
typedef void (*TalvorixAppStopFunction)(void);
#define TALVORIX_APP_STOP "talvorix_app_stop"

#ifdef __cplusplus
}

namespace tvx {

// The engine's side of it: one loaded app library and its hosted view.
class AppLibrary {
 public:
  virtual ~AppLibrary() = default;

  // Loads the library with LoadLibraryExW (its own folder first for its dependencies) and looks up
  // the start function named entryPoint (empty: TALVORIX_APP_DEFAULT_ENTRY_POINT) and the other
  // four. Null, with a line on standard error, when the file or a function is missing.
  static std::unique_ptr<AppLibrary> Load(const std::wstring& path, const std::string& entryPoint);

  // Starts the app inside viewWindow; false when the start function reports a failure.
  virtual bool Start(HWND viewWindow, int width, int height, std::vector<std::string> arguments,
                     std::function<void()> frameDrawn) = 0;
  virtual void Resize(int width, int height) = 0;
  virtual void Redraw() = 0;
  virtual void FontsChanged() = 0;
  // Stops the app; the destructor unloads the library after it.
  virtual void Stop() = 0;
};

}  // namespace tvx
#endif

#endif
