#include "engine_window.h"

#include "plugin_registrant.h"

namespace {

// The engine's asset folder inside the data folder; the engine library expects this name.
constexpr const wchar_t kAssetsFolder[] = L"app_assets";

}  // namespace

const wchar_t kWindowPlacementKey[] = L"Software\\talvorix\\talvorix\\Window";

EngineProject EngineProject::InFolder(const std::wstring& folder) {
  EngineProject project;
  project.assetsPath = folder + L"\\" + kAssetsFolder;
  project.icuDataPath = folder + L"\\icudtl.dat";
  project.appLibraryPath = folder + L"\\app.so";
  return project;
}

// A failed copy must not leave the base part's window count raised: the base part is a complete
// object here, so its destructor runs when a member's construction throws.
EngineWindow::EngineWindow(const EngineProject& project) : engineProject_(project) {}

EngineWindow::~EngineWindow() { viewController_.reset(); }

EngineWindow::ViewController EngineWindow::CreateController(int width, int height) const {
  std::vector<const char*> arguments;
  arguments.reserve(engineProject_.entryPointArguments.size());
  for (const std::string& argument : engineProject_.entryPointArguments) {
    arguments.push_back(argument.c_str());
  }
  TvxEngineProperties properties{};
  properties.assets_path = engineProject_.assetsPath.c_str();
  properties.icu_data_path = engineProject_.icuDataPath.c_str();
  properties.app_library_path = engineProject_.appLibraryPath.c_str();
  properties.entry_point = engineProject_.entryPoint.c_str();
  properties.entry_point_argc = static_cast<int>(arguments.size());
  properties.entry_point_argv = arguments.empty() ? nullptr : arguments.data();
  // The controller takes the engine over, even when it cannot make its view.
  return ViewController(TvxViewControllerCreate(width, height, TvxEngineCreate(&properties)));
}

bool EngineWindow::AfterCreate() {
  if (!Win32Window::AfterCreate()) return false;

  const RECT frame = ClientRect();
  // Exactly the client size: the controller is not resized again at start-up.
  viewController_ = CreateController(frame.right - frame.left, frame.bottom - frame.top);

  TvxEngineRef engine = nullptr;
  TvxViewRef view = nullptr;
  if (viewController_) TvxViewControllerGetParts(viewController_.get(), &engine, &view);
  if (!engine || !view) return false;

  RegisterPlugins(engine);
  SetContent(TvxViewGetWindow(view));

  // The window stays hidden until the engine has something to show in it.
  TvxEngineSetNextFrameCallback(
      engine, [](void* self) { static_cast<EngineWindow*>(self)->Display(); }, this);
  // The first frame may already be drawn; a pending one makes sure the callback fires.
  TvxViewControllerForceRedraw(viewController_.get());
  return true;
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  // Kept as the user closes the window, while it still has its place: the next start opens it
  // there. A window never shown (a start that handed its links to the running client) keeps
  // nothing, so that it does not put its own place over the running window's.
  if (message == WM_CLOSE && IsWindowVisible(window)) SaveWindowPlacement(window, kWindowPlacementKey);
  if (viewController_) {
    LRESULT result = 0;
    if (TvxViewControllerHandleTopLevelMessage(viewController_.get(), window, message, wparam, lparam, &result)) {
      return result;
    }
  }
  if (message == WM_FONTCHANGE && viewController_) {
    TvxEngineRef engine = nullptr;
    TvxViewRef view = nullptr;
    TvxViewControllerGetParts(viewController_.get(), &engine, &view);
    if (engine) TvxEngineReloadSystemFonts(engine);
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void EngineWindow::BeforeDestroy() {
  // The field is emptied before the engine shuts down, so that messages sent meanwhile no longer
  // reach a controller that is going away.
  if (viewController_) {
    ViewController controller = std::move(viewController_);
    controller.reset();
  }
  Win32Window::BeforeDestroy();
}
