// Base class of a top-level window: class registration, creation scaled by the monitor's DPI, the
// message routing, one content child filling the client area, and the title bar following the
// user's light or dark app setting.
#ifndef TALVORIX_WINDOWS_HOST_WIN32_WINDOW_H
#define TALVORIX_WINDOWS_HOST_WIN32_WINDOW_H

#include <windows.h>

#include <optional>

#include "window_placement.h"

class Win32Window {
 public:
  struct Point {
    int x;
    int y;
  };
  struct Size {
    int width;
    int height;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window, hidden, at origin with the outer size given in logical units (96 DPI)
  // scaled by the DPI of the monitor nearest to the unscaled origin, and moved (made smaller
  // where it must) into that screen's work area; or where the user left it, when that is kept.
  // True when the window exists and AfterCreate agreed.
  bool Open(const wchar_t* title, Point origin, Size size, const std::optional<WindowPlacement>& kept = std::nullopt);
  // Shows the window in its normal state, or maximised when it was kept so; true when it was
  // visible before.
  bool Display();
  // Runs BeforeDestroy, destroys the native window if there still is one, and unregisters the
  // window class once no window object is left.
  void Teardown();
  void SetContent(HWND child);
  void SetQuitWhenDestroyed(bool quit);
  RECT ClientRect() const;
  HWND NativeWindow() const { return windowHandle_; }

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  static void ApplyTitleBarTheme(HWND window);

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  virtual bool AfterCreate();
  virtual void BeforeDestroy();

 private:
  bool quitWhenDestroyed_ = false;
  bool showMaximized_ = false;
  HWND windowHandle_ = nullptr;
  HWND contentWindow_ = nullptr;
};

#endif
