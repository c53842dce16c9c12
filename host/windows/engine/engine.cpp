// The UI engine's Windows library: the toolkit (Qt) brought up inside the host program. The engine
// creates the toolkit's application object, loads the app library, gives the app a child window
// of the host's window to put its root view into, and reports the app's frames to the host. It
// runs no loop of its own: the toolkit's Windows event dispatcher works through the thread's
// message queue, so the host's GetMessage loop delivers the toolkit's events, timers, sockets
// and posted work.
#define TVX_ENGINE_IMPLEMENTATION
#define TVX_PLUGINS_IMPLEMENTATION
#include <windows.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app_library.h"
#include "tvx_engine.h"
#include "tvx_plugins.h"

struct TvxPluginRegistrarState {
  std::string name;
  TvxEngineState* engine = nullptr;
};

struct TvxEngineState {
  std::wstring assetsPath;
  std::wstring icuDataPath;
  std::wstring appLibraryPath;
  std::string entryPoint;
  std::vector<std::string> arguments;

  TvxNextFrameCallback nextFrame = nullptr;
  void* nextFrameData = nullptr;
  std::vector<std::unique_ptr<TvxPluginRegistrarState>> registrars;
  // The plug-ins registered so far, by their fixed names, in their order.
  std::vector<std::string> plugins;

  std::unique_ptr<tvx::AppLibrary> app;
  bool started = false;
};

struct TvxViewState {
  HWND window = nullptr;
  TvxEngineState* engine = nullptr;
};

struct TvxViewControllerState {
  std::unique_ptr<TvxEngineState> engine;
  std::unique_ptr<TvxViewState> view;
  // The toolkit's application object, when this controller made it.
  std::unique_ptr<QApplication> application;
};

namespace {

constexpr wchar_t kViewClass[] = L"TalvorixEngineView";

// The toolkit keeps pointers to its arguments for the application's whole life.
int toolkitArgc = 1;
char toolkitProgram[] = "talvorix";
char* toolkitArgv[] = {toolkitProgram, nullptr};

std::wstring ModuleFolder(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The folder of this library, which the toolkit's plug-in folders (platforms, styles, tls, ...)
// lie beside.
std::wstring EngineFolder() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&EngineFolder), &self);
  return ModuleFolder(self);
}

// Relative paths of the project are relative to the working folder, as the interface says.
std::wstring Absolute(const std::wstring& path) {
  if (path.empty()) return path;
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The project names the app library as the other systems' engines do ("app.so"); on Windows the
// same library is a DLL of that name.
std::wstring WindowsLibraryPath(const std::wstring& path) {
  if (FileExists(path)) return path;
  const std::wstring suffix = L".so";
  if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
    std::wstring dll = path.substr(0, path.size() - suffix.size()) + L".dll";
    if (FileExists(dll)) return dll;
  }
  return path;
}

void FrameDrawn(TvxEngineState* engine) {
  if (!engine || !engine->nextFrame) return;
  // Forgotten before the call: the callback may set the next one.
  TvxNextFrameCallback callback = engine->nextFrame;
  void* data = engine->nextFrameData;
  engine->nextFrame = nullptr;
  engine->nextFrameData = nullptr;
  callback(data);
}

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* view = reinterpret_cast<TvxViewState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_SIZE:
      if (view && view->engine && view->engine->app) view->engine->app->Resize(LOWORD(lparam), HIWORD(lparam));
      return 0;
    case WM_SETFOCUS:
      // The app's root view is the only child: the keyboard goes to it.
      if (HWND child = GetWindow(window, GW_CHILD)) SetFocus(child);
      return 0;
    case WM_ERASEBKGND:
      // The app paints the whole area; erasing first would flash.
      return 1;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

HWND CreateViewWindow(int width, int height) {
  static bool registered = false;
  HINSTANCE instance = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ViewProcedure), &instance);
  if (!registered) {
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = ViewProcedure;
    viewClass.hInstance = instance;
    viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    viewClass.lpszClassName = kViewClass;
    registered = RegisterClassW(&viewClass) != 0;
  }
  // A child waiting for its parent: the host re-parents it into its own window.
  return CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                         HWND_MESSAGE, nullptr, instance, nullptr);
}

void ControllerFailed() {
  std::fputs("Failed to create view controller.\n", stderr);
  std::fflush(stderr);
}

}  // namespace

extern "C" {

TvxEngineRef TvxEngineCreate(const TvxEngineProperties* properties) {
  if (!properties) return nullptr;
  auto engine = std::make_unique<TvxEngineState>();
  if (properties->assets_path) engine->assetsPath = properties->assets_path;
  if (properties->icu_data_path) engine->icuDataPath = properties->icu_data_path;
  if (properties->app_library_path) engine->appLibraryPath = properties->app_library_path;
  if (properties->entry_point) engine->entryPoint = properties->entry_point;
  for (int i = 0; i < properties->entry_point_argc; ++i) {
    const char* argument = properties->entry_point_argv ? properties->entry_point_argv[i] : nullptr;
    engine->arguments.emplace_back(argument ? argument : "");
  }
  return engine.release();
}

TvxViewControllerRef TvxViewControllerCreate(int width, int height, TvxEngineRef engineRef) {
  auto controller = std::make_unique<TvxViewControllerState>();
  controller->engine.reset(engineRef);
  TvxEngineState* engine = controller->engine.get();
  if (!engine) {
    ControllerFailed();
    return controller.release();
  }

  if (!QCoreApplication::instance()) {
    // The toolkit's plug-ins lie beside the engine, whatever folder the program was started in.
    QCoreApplication::addLibraryPath(QString::fromStdWString(EngineFolder()));
    // The toolkit's own style, set before the application object: it would otherwise load the
    // desktop's style plug-in (and the system's theme library with it) at its start, only for the
    // app to put its own look over it before anything is drawn.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
    controller->application = std::make_unique<QApplication>(toolkitArgc, toolkitArgv);
  }

  auto app = tvx::AppLibrary::Load(WindowsLibraryPath(Absolute(engine->appLibraryPath)), engine->entryPoint);
  HWND window = app ? CreateViewWindow(width, height) : nullptr;
  if (!window) {
    ControllerFailed();
    return controller.release();
  }
  controller->view = std::make_unique<TvxViewState>(TvxViewState{window, engine});
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller->view.get()));
  engine->app = std::move(app);
  return controller.release();
}

void TvxViewControllerGetParts(TvxViewControllerRef controller, TvxEngineRef* engine, TvxViewRef* view) {
  if (engine) *engine = controller ? controller->engine.get() : nullptr;
  if (view) *view = controller ? controller->view.get() : nullptr;
}

HWND TvxViewGetWindow(TvxViewRef view) { return view ? view->window : nullptr; }

TvxPluginRegistrarRef TvxEngineGetRegistrar(TvxEngineRef engine, const char* pluginName) {
  if (!engine) return nullptr;
  engine->registrars.push_back(
      std::make_unique<TvxPluginRegistrarState>(TvxPluginRegistrarState{pluginName ? pluginName : "", engine}));
  return engine->registrars.back().get();
}

void TvxEngineSetNextFrameCallback(TvxEngineRef engine, TvxNextFrameCallback callback, void* userData) {
  if (!engine) return;
  engine->nextFrame = callback;
  engine->nextFrameData = userData;
}

void TvxViewControllerForceRedraw(TvxViewControllerRef controller) {
  if (!controller || !controller->engine || !controller->view) return;
  TvxEngineState* engine = controller->engine.get();
  if (!engine->app) return;
  if (engine->started) {
    engine->app->Redraw();
    return;
  }
  // The app starts here rather than with the controller: by now the host has registered the
  // plug-ins and put the view into its window at its final size, so the app's root view is made
  // once, in its place.
  engine->started = true;
  HWND window = controller->view->window;
  RECT client{};
  GetClientRect(window, &client);
  if (!engine->app->Start(window, client.right - client.left, client.bottom - client.top, engine->arguments,
                          [engine] { FrameDrawn(engine); })) {
    // The app has said why on standard error. The window would never show: the program ends.
    std::fputs("The app could not start.\n", stderr);
    std::fflush(stderr);
    engine->app.reset();
    PostMessageW(GetAncestor(window, GA_ROOT), WM_CLOSE, 0, 0);
  }
}

bool TvxViewControllerHandleTopLevelMessage(TvxViewControllerRef, HWND, UINT, WPARAM, LPARAM, LRESULT*) {
  // The app's windows get their messages from the toolkit's own window procedures; nothing of
  // the host's window is the engine's to answer.
  return false;
}

void TvxEngineReloadSystemFonts(TvxEngineRef engine) {
  if (engine && engine->app) engine->app->FontsChanged();
}

UINT TvxGetDpiForMonitor(HMONITOR monitor) {
  // Windows 8.1's shcore function, looked up: the program must still start where it is missing.
  using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto getDpiForMonitor = [] {
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return shcore ? reinterpret_cast<GetDpiForMonitorFunction>(
                        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  UINT x = 96, y = 96;
  if (getDpiForMonitor && monitor && SUCCEEDED(getDpiForMonitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)))
    return x;
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

void TvxResyncOutputStreams(void) {
  // The C streams were reopened on the console; the C++ ones follow them.
  std::ios::sync_with_stdio(true);
  std::cout.clear();
  std::cerr.clear();
}

void TvxViewControllerDestroy(TvxViewControllerRef controllerRef) {
  std::unique_ptr<TvxViewControllerState> controller(controllerRef);
  if (!controller) return;
  TvxEngineState* engine = controller->engine.get();
  // The app lets go of its views first; the application object goes before the app library is
  // unloaded, as objects of the app may still hang from it.
  if (engine && engine->app) engine->app->Stop();
  if (controller->view) {
    DestroyWindow(controller->view->window);
    controller->view.reset();
  }
  controller->application.reset();
  if (engine) engine->app.reset();
  controller->engine.reset();
}

// The native plug-ins. On this system their services are the toolkit's and the app's own (the
// credential store through QtKeychain, the system's URL handler, Qt's print dialog and media
// player, and links handed over on the command line), which the app sets up when it starts;
// registering a plug-in records that the host asked for it.
static void RegisterPlugin(TvxPluginRegistrarRef registrar) {
  if (registrar && registrar->engine) registrar->engine->plugins.push_back(registrar->name);
}

void TvxDeepLinkPluginRegister(TvxPluginRegistrarRef registrar) { RegisterPlugin(registrar); }
void TvxSecureStorePluginRegister(TvxPluginRegistrarRef registrar) { RegisterPlugin(registrar); }
void TvxPrintingPluginRegister(TvxPluginRegistrarRef registrar) { RegisterPlugin(registrar); }
void TvxUrlLauncherPluginRegister(TvxPluginRegistrarRef registrar) { RegisterPlugin(registrar); }
void TvxVideoPlayerPluginRegister(TvxPluginRegistrarRef registrar) { RegisterPlugin(registrar); }

}  // extern "C"
