/*
 * Turns a DLL on disk into an object through which the engine starts, drives and stops the app.
 * Load resolves five exported functions and returns an object only when it has them all. Start
 * hands the app its parent window, size, arguments and a frame callback; a successful start opens
 * the gate for the calls that follow. Destroying the object stops the app if it still runs, then
 * unloads the module.
 */
#include "app_library.h"

#include <cstdio>
#include <utility>

namespace tvx {
namespace {

class LoadedAppLibrary final : public AppLibrary {
 public:
  LoadedAppLibrary(HMODULE module, TalvorixAppStartFunction start, TalvorixAppResizeFunction resize,
                   TalvorixAppRedrawFunction redraw, TalvorixAppFontsChangedFunction fontsChanged,
                   TalvorixAppStopFunction stop)
      : module_(module), start_(start), resize_(resize), redraw_(redraw), fontsChanged_(fontsChanged), stop_(stop) {}

  ~LoadedAppLibrary() override {
    // The stop function is code inside the module, so it has to run before the module is freed.
    Stop();
    FreeLibrary(module_);
  }

  bool Start(HWND viewWindow, int width, int height, std::vector<std::string> arguments,
             std::function<void()> frameDrawn) override {
    // Stored before the pointers are taken, as argv points into these strings. The pointer array
    // itself is local and ends with this call.
    arguments_ = std::move(arguments);
    frameDrawn_ = std::move(frameDrawn);
    std::vector<char*> argv;
    argv.reserve(arguments_.size() + 1);
    for (std::string& argument : arguments_) argv.push_back(argument.data());
    // The closing null is not counted: two arguments give three entries and an argc of 2.
    argv.push_back(nullptr);
    TalvorixAppHostParams params{};
    params.parent = viewWindow;
    params.width = width;
    params.height = height;
    // A plain C function pointer cannot carry captures, so the object comes back through user_data
    // and must keep its address while the app runs.
    params.frame_drawn = [](void* self) {
      auto* library = static_cast<LoadedAppLibrary*>(self);
      if (library->frameDrawn_) library->frameDrawn_();
    };
    params.user_data = this;
    // Still false while the start function runs, so a Resize arriving then is dropped; after a
    // failure Stop has nothing to undo.
    started_ = start_(static_cast<int>(arguments_.size()), argv.data(), &params) == 0;
    return started_;
  }

  void Resize(int width, int height) override {
    if (started_) resize_(width, height);
  }
  void Redraw() override {
    if (started_) redraw_();
  }
  void FontsChanged() override {
    if (started_) fontsChanged_();
  }
  void Stop() override {
    if (!started_) return;
    // Cleared first, so calls that arrive while the app closes are ignored, and the destructor's
    // second Stop does nothing.
    started_ = false;
    stop_();
    frameDrawn_ = nullptr;
  }

 private:
  HMODULE module_;
  TalvorixAppStartFunction start_;
  TalvorixAppResizeFunction resize_;
  TalvorixAppRedrawFunction redraw_;
  TalvorixAppFontsChangedFunction fontsChanged_;
  TalvorixAppStopFunction stop_;
  // The app may keep argv's texts: they live as long as the library is loaded.
  std::vector<std::string> arguments_;
  std::function<void()> frameDrawn_;
  bool started_ = false;
};

template <typename Function>
Function Lookup(HMODULE module, const char* name) {
  // A missing export stays null through the casts. Nothing checks the signature: Function must
  // match the export.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

std::unique_ptr<AppLibrary> AppLibrary::Load(const std::wstring& path, const std::string& entryPoint) {
  // The library's own folder is searched for its dependencies first, then the program's and the
  // system's; the current folder is not, so a DLL planted where the user happens to be is not
  // loaded in the library's place.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                                      LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS);
  if (!module) {
    std::fprintf(stderr, "The app library could not be loaded (error %lu).\n", GetLastError());
    std::fflush(stderr);
    return nullptr;
  }
  const std::string startName = entryPoint.empty() ? TALVORIX_APP_DEFAULT_ENTRY_POINT : entryPoint;
  auto start = Lookup<TalvorixAppStartFunction>(module, startName.c_str());
  auto resize = Lookup<TalvorixAppResizeFunction>(module, TALVORIX_APP_RESIZE);
  auto redraw = Lookup<TalvorixAppRedrawFunction>(module, TALVORIX_APP_REDRAW);
  auto fontsChanged = Lookup<TalvorixAppFontsChangedFunction>(module, TALVORIX_APP_FONTS_CHANGED);
  auto stop = Lookup<TalvorixAppStopFunction>(module, TALVORIX_APP_STOP);
  // The methods call these pointers unchecked, so one missing function rejects the library. Only
  // the first is named: without resize and stop, the message says resize.
  if (!start || !resize || !redraw || !fontsChanged || !stop) {
    std::fprintf(stderr, "The app library lacks the function %s.\n",
                 !start ? startName.c_str()
                 : !resize ? TALVORIX_APP_RESIZE
                 : !redraw ? TALVORIX_APP_REDRAW
                 : !fontsChanged ? TALVORIX_APP_FONTS_CHANGED
                                 : TALVORIX_APP_STOP);
    std::fflush(stderr);
    // No object owns the module yet, so it is released here.
    FreeLibrary(module);
    return nullptr;
  }
  return std::make_unique<LoadedAppLibrary>(module, start, resize, redraw, fontsChanged, stop);
}

}  // namespace tvx
