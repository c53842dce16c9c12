#include "win32_window.h"

#include <dwmapi.h>

#include "resource.h"
#include "tvx_engine.h"

namespace {

constexpr const wchar_t kWindowClassName[] = L"TALVORIX_HOST_WINDOW";

constexpr const wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// DWMWA_USE_IMMERSIVE_DARK_MODE. The cross compiler's dwmapi.h stops before it, so the number is
// ours; the system has used it since Windows 10 20H1.
constexpr DWORD kImmersiveDarkModeAttribute = 20;

int liveWindowCount = 0;

// Kept for the life of the process; the class is registered again after the last window object
// unregistered it.
struct WindowClassRegistration {
  bool classRegistered = false;
};

WindowClassRegistration& Registration() {
  static WindowClassRegistration registration;
  return registration;
}

void RegisterWindowClass() {
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = Win32Window::WindowProcedure;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = nullptr;
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = kWindowClassName;
  // A failure shows as a failed CreateWindowExW.
  RegisterClassW(&windowClass);
}

// Windows before 10 1607 lack it; the frame is then not scaled with the monitor's DPI.
void EnableFrameScaling(HWND window) {
  HMODULE user32 = LoadLibraryW(L"User32.dll");
  if (!user32) return;
  using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
      reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable) enable(window);
  FreeLibrary(user32);
}

}  // namespace

Win32Window::Win32Window() { ++liveWindowCount; }

Win32Window::~Win32Window() {
  --liveWindowCount;
  Teardown();
}

bool Win32Window::Open(const wchar_t* title, Point origin, Size size, const std::optional<WindowPlacement>& kept) {
  Teardown();

  WindowClassRegistration& registration = Registration();
  if (!registration.classRegistered) {
    RegisterWindowClass();
    registration.classRegistered = true;
  }

  // The monitor nearest to where the window is asked for, not where the scaled window ends up.
  const POINT target{origin.x, origin.y};
  HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  const double scale = static_cast<double>(TvxGetDpiForMonitor(monitor)) / 96.0;

  const int left = static_cast<int>(origin.x * scale), top = static_cast<int>(origin.y * scale);
  RECT frame{left, top, left + static_cast<int>(size.width * scale), top + static_cast<int>(size.height * scale)};
  // Inside the screen less the task bar: a window larger than a small screen had its close button
  // off the screen, and the right-to-left page its title.
  frame = FitIntoWorkArea(frame);
  DWORD style = WS_OVERLAPPEDWINDOW;
  showMaximized_ = kept && kept->maximized;
  if (kept) {
    frame = kept->frame;
    // Made maximised, hidden: the engine's view is made at the size it is shown at, and the
    // kept frame is where the window goes when the user restores it.
    if (showMaximized_) style |= WS_MAXIMIZE;
  }

  HWND window = CreateWindowExW(0, kWindowClassName, title, style, frame.left, frame.top, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;

  ApplyTitleBarTheme(window);
  return AfterCreate();
}

bool Win32Window::Display() {
  return ShowWindow(windowHandle_, showMaximized_ ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL) != 0;
}

void Win32Window::Teardown() {
  BeforeDestroy();
  if (windowHandle_) {
    DestroyWindow(windowHandle_);
    windowHandle_ = nullptr;
  }
  if (liveWindowCount == 0) {
    UnregisterClassW(kWindowClassName, nullptr);
    Registration().classRegistered = false;
  }
}

void Win32Window::SetContent(HWND child) {
  contentWindow_ = child;
  SetParent(child, windowHandle_);
  const RECT frame = ClientRect();
  MoveWindow(child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
  SetFocus(child);
}

void Win32Window::SetQuitWhenDestroyed(bool quit) { quitWhenDestroyed_ = quit; }

RECT Win32Window::ClientRect() const {
  RECT frame{};
  GetClientRect(windowHandle_, &frame);
  return frame;
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    EnableFrameScaling(window);
    self->windowHandle_ = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  // Messages before WM_NCCREATE (WM_GETMINMAXINFO among them) find no object yet.
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self) return self->HandleMessage(window, message, wparam, lparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      windowHandle_ = nullptr;
      Teardown();
      if (quitWhenDestroyed_) PostQuitMessage(0);
      return 0;
    case WM_SIZE: {
      const RECT frame = ClientRect();
      if (contentWindow_) {
        MoveWindow(contentWindow_, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (contentWindow_) SetFocus(contentWindow_);
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED: ApplyTitleBarTheme(window); return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

bool Win32Window::AfterCreate() { return true; }

void Win32Window::BeforeDestroy() {}

void Win32Window::ApplyTitleBarTheme(HWND window) {
  DWORD lightTheme = 0;
  DWORD size = sizeof lightTheme;
  const LSTATUS read =
      RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
  // No value (or not a DWORD): the system's default title bar stays.
  if (read != ERROR_SUCCESS) return;
  const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof dark);
}
