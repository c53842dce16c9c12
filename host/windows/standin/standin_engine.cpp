// Stand-in for the UI engine's Windows library and the five plug-in libraries, for running the host
// where the real engine cannot be built. It draws nothing: its view is a plain child window, the
// "frame" is a posted message, and every call the host makes is written as one line to the file
// named by TVX_STANDIN_LOG (UTF-8; no log without it).
//
// Switches, read from the environment:
//   TVX_STANDIN_DPI=n              the DPI reported for every monitor (default 96)
//   TVX_STANDIN_FAIL_CONTROLLER=1  the controller cannot make its view
//   TVX_STANDIN_PROBE=1            after the first frame, messages are sent to the host window
//                                  (see ProbeHostWindow) and what came of them is logged
//   TVX_STANDIN_CLOSE=1            the host window is closed after the first frame has shown it
#define TVX_ENGINE_IMPLEMENTATION
#define TVX_PLUGINS_IMPLEMENTATION
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tvx_engine.h"
#include "tvx_plugins.h"

struct TvxEngineState {
  TvxNextFrameCallback nextFrame = nullptr;
  void* nextFrameData = nullptr;
  std::vector<TvxPluginRegistrarState*> registrars;
};

struct TvxViewState {
  HWND window = nullptr;
  TvxEngineState* engine = nullptr;
};

struct TvxViewControllerState {
  TvxEngineState* engine = nullptr;
  TvxViewState* view = nullptr;
};

struct TvxPluginRegistrarState {
  std::string name;
};

namespace {

constexpr UINT kFrameMessage = WM_APP + 1;
// A message of the host window that the engine's hook claims, answering kClaimedResult.
constexpr UINT kClaimedMessage = WM_APP + 7;
constexpr LRESULT kClaimedResult = 42;
constexpr wchar_t kViewClass[] = L"TVX_STANDIN_VIEW";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void Log(const std::string& line) {
  const std::string path = Environment("TVX_STANDIN_LOG");
  if (path.empty()) return;
  FILE* file = std::fopen(path.c_str(), "ab");
  if (!file) return;
  std::fprintf(file, "%s\n", line.c_str());
  std::fclose(file);
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

std::string Narrow(const wchar_t* text) {
  if (!text) return "(null)";
  std::string narrow;
  for (; *text; ++text) narrow += *text < 128 ? static_cast<char>(*text) : '?';
  return narrow;
}

std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

BOOL CALLBACK CountVisible(HWND window, LPARAM count) {
  if (IsWindowVisible(window)) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

int VisibleWindowsOfThread() {
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountVisible, reinterpret_cast<LPARAM>(&count));
  return count;
}

// Where the host window and the view lie: outer rectangle on the screen, client rectangle, and the
// view within the client area.
std::string Geometry(HWND view) {
  HWND top = GetAncestor(view, GA_ROOT);
  RECT outer{}, client{}, content{};
  GetWindowRect(top, &outer);
  GetClientRect(top, &client);
  GetWindowRect(view, &content);
  MapWindowPoints(HWND_DESKTOP, top, reinterpret_cast<POINT*>(&content), 2);
  return "outer=" + RectText(outer) + " client=" + RectText(client) + " content=" + RectText(content);
}

// What the host has made of the view by the time the first frame is drawn.
void LogFrame(HWND view) {
  HWND top = GetAncestor(view, GA_ROOT);
  wchar_t title[64] = {};
  GetWindowTextW(top, title, 64);
  Log("frame top=" + Narrow(title) + " visible=" + std::to_string(IsWindowVisible(top) ? 1 : 0) + " " + Geometry(view) +
      " child=" + std::to_string(GetParent(view) == top ? 1 : 0) +
      " icon=" + std::to_string(GetClassLongPtrW(top, GCLP_HICON) != 0 ? 1 : 0));
}

// Drives the host window's message handling the way the system would.
void ProbeHostWindow(HWND view) {
  HWND top = GetAncestor(view, GA_ROOT);
  SendMessageW(top, WM_FONTCHANGE, 0, 0);
  Log("claimed result=" + std::to_string(SendMessageW(top, kClaimedMessage, 0, 0)));

  SetWindowPos(top, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Log("resized " + Geometry(view));

  RECT suggested{100, 50, 1300, 950};
  SendMessageW(top, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  Log("dpi-changed " + Geometry(view));

  SendMessageW(top, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);

  SetFocus(nullptr);
  SendMessageW(top, WM_ACTIVATE, WA_ACTIVE, 0);
  Log("activated focus=" + std::to_string(GetFocus() == view ? 1 : 0));
}

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kFrameMessage) {
    auto* view = reinterpret_cast<TvxViewState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    TvxEngineState* engine = view ? view->engine : nullptr;
    if (engine && engine->nextFrame) {
      LogFrame(window);
      TvxNextFrameCallback callback = engine->nextFrame;
      engine->nextFrame = nullptr;
      callback(engine->nextFrameData);
      HWND top = GetAncestor(window, GA_ROOT);
      Log("shown visible=" + std::to_string(IsWindowVisible(top) ? 1 : 0));
      Log("shown-state zoomed=" + std::to_string(IsZoomed(top) ? 1 : 0));
      if (Environment("TVX_STANDIN_PROBE") == "1") ProbeHostWindow(window);
      if (Environment("TVX_STANDIN_CLOSE") == "1") PostMessageW(top, WM_CLOSE, 0, 0);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND CreateViewWindow(int width, int height) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = ViewProcedure;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    viewClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    viewClass.lpszClassName = kViewClass;
    RegisterClassW(&viewClass);
    registered = true;
  }
  // A child window waiting for its parent: the host re-parents it into its own window.
  return CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

void RegisterPlugin(const char* plugin, TvxPluginRegistrarRef registrar) {
  Log(std::string("register ") + plugin + " registrar=" + (registrar ? registrar->name : "(null)"));
}

}  // namespace

extern "C" {

TvxEngineRef TvxEngineCreate(const TvxEngineProperties* properties) {
  Log("engine assets=" + Narrow(properties->assets_path) + " icu=" + Narrow(properties->icu_data_path) +
      " app=" + Narrow(properties->app_library_path) +
      " entry=" + (properties->entry_point ? properties->entry_point : "(null)") +
      " argc=" + std::to_string(properties->entry_point_argc));
  for (int i = 0; i < properties->entry_point_argc; ++i) {
    Log("arg " + std::to_string(i) + " [" + Hex(properties->entry_point_argv[i]) + "]");
  }
  return new TvxEngineState;
}

TvxViewControllerRef TvxViewControllerCreate(int width, int height, TvxEngineRef engine) {
  Log("controller " + std::to_string(width) + "x" + std::to_string(height));
  auto* controller = new TvxViewControllerState;
  controller->engine = engine;
  if (Environment("TVX_STANDIN_FAIL_CONTROLLER") == "1") {
    std::fputs("Failed to create view controller.\n", stderr);
    std::fflush(stderr);
    return controller;
  }
  HWND window = CreateViewWindow(width, height);
  if (window) {
    controller->view = new TvxViewState{window, engine};
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller->view));
  }
  return controller;
}

void TvxViewControllerGetParts(TvxViewControllerRef controller, TvxEngineRef* engine, TvxViewRef* view) {
  *engine = controller->engine;
  *view = controller->view;
}

HWND TvxViewGetWindow(TvxViewRef view) { return view->window; }

TvxPluginRegistrarRef TvxEngineGetRegistrar(TvxEngineRef engine, const char* pluginName) {
  auto* registrar = new TvxPluginRegistrarState{pluginName};
  engine->registrars.push_back(registrar);
  return registrar;
}

void TvxEngineSetNextFrameCallback(TvxEngineRef engine, TvxNextFrameCallback callback, void* userData) {
  Log("next-frame callback");
  engine->nextFrame = callback;
  engine->nextFrameData = userData;
}

void TvxViewControllerForceRedraw(TvxViewControllerRef controller) {
  Log("redraw");
  if (controller->view) PostMessageW(controller->view->window, kFrameMessage, 0, 0);
}

bool TvxViewControllerHandleTopLevelMessage(TvxViewControllerRef, HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
  if (message == WM_CLOSE) Log("hook close");
  if (message == WM_FONTCHANGE) Log("hook font change");
  if (message == kClaimedMessage) {
    *result = kClaimedResult;
    return true;
  }
  return false;
}

void TvxEngineReloadSystemFonts(TvxEngineRef) { Log("reload fonts"); }

UINT TvxGetDpiForMonitor(HMONITOR monitor) {
  const std::string dpi = Environment("TVX_STANDIN_DPI");
  const UINT value = dpi.empty() ? 96 : static_cast<UINT>(std::strtoul(dpi.c_str(), nullptr, 10));
  Log("dpi monitor=" + std::to_string(monitor ? 1 : 0) + " dpi=" + std::to_string(value));
  return value;
}

void TvxResyncOutputStreams(void) { Log("resync streams"); }

void TvxViewControllerDestroy(TvxViewControllerRef controller) {
  if (!controller) return;
  if (controller->view) {
    DestroyWindow(controller->view->window);
    delete controller->view;
  }
  Log("release visible-windows=" + std::to_string(VisibleWindowsOfThread()));
  if (controller->engine) {
    for (TvxPluginRegistrarState* registrar : controller->engine->registrars) delete registrar;
    delete controller->engine;
  }
  delete controller;
}

void TvxDeepLinkPluginRegister(TvxPluginRegistrarRef registrar) { RegisterPlugin("deep-link", registrar); }

void TvxSecureStorePluginRegister(TvxPluginRegistrarRef registrar) { RegisterPlugin("secure-store", registrar); }

void TvxPrintingPluginRegister(TvxPluginRegistrarRef registrar) { RegisterPlugin("printing", registrar); }

void TvxUrlLauncherPluginRegister(TvxPluginRegistrarRef registrar) { RegisterPlugin("url-launcher", registrar); }

void TvxVideoPlayerPluginRegister(TvxPluginRegistrarRef registrar) { RegisterPlugin("video-player", registrar); }

}  // extern "C"
