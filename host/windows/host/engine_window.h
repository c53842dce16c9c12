// The host's one top-level window: it owns the UI engine's view controller and puts the engine's
// view into its client area.
#ifndef TALVORIX_WINDOWS_HOST_ENGINE_WINDOW_H
#define TALVORIX_WINDOWS_HOST_ENGINE_WINDOW_H

#include <memory>
#include <string>
#include <vector>

#include "tvx_engine.h"
#include "win32_window.h"

// The settings the engine is created from.
struct EngineProject {
  std::wstring assetsPath;
  std::wstring icuDataPath;
  std::wstring appLibraryPath;
  // Empty: the app library's default entry point.
  std::string entryPoint;
  std::vector<std::string> entryPointArguments;

  // The engine's files in `folder`, relative as given.
  static EngineProject InFolder(const std::wstring& folder);
};

// Where the window's placement is kept, under HKEY_CURRENT_USER: beside the app's own settings.
extern const wchar_t kWindowPlacementKey[];

class EngineWindow : public Win32Window {
 public:
  explicit EngineWindow(const EngineProject& project);
  ~EngineWindow() override;

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
  bool AfterCreate() override;
  void BeforeDestroy() override;

 private:
  struct ControllerRelease {
    void operator()(TvxViewControllerState* controller) const { TvxViewControllerDestroy(controller); }
  };
  using ViewController = std::unique_ptr<TvxViewControllerState, ControllerRelease>;

  ViewController CreateController(int width, int height) const;

  EngineProject engineProject_;
  ViewController viewController_;
};

#endif
