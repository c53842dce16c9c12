// Looks at (or acts on) the program's window from beside it, as the system sees it, for the tests
// on the Linux side that run the program under the compatibility layer:
//   window_probe state      one line: the window's outer and client rectangles on the screen, the
//                           work area and the screen of its monitor, its state, and where the
//                           engine's view and the app's root window lie in its client area
//   window_probe minimize | maximize | restore | close
// The window is the program's top-level window (its class), whatever its title. Exit code 1 when
// there is none.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

// A child's rectangle in the client coordinates of the top-level window.
std::string InClient(HWND top, HWND child) {
  if (!child) return "none";
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(HWND_DESKTOP, top, reinterpret_cast<POINT*>(&r), 2);
  return RectText(r);
}

}  // namespace

int main(int argc, char** argv) {
  SetProcessDPIAware();
  HWND top = FindWindowW(L"TALVORIX_HOST_WINDOW", nullptr);
  if (!top || argc != 2) return 1;
  const std::string command = argv[1];
  if (command == "minimize") return ShowWindow(top, SW_MINIMIZE), 0;
  if (command == "maximize") return ShowWindow(top, SW_MAXIMIZE), 0;
  if (command == "restore") return ShowWindow(top, SW_RESTORE), 0;
  if (command == "close") return PostMessageW(top, WM_CLOSE, 0, 0) ? 0 : 1;
  if (command != "state") return 2;

  RECT outer{}, client{};
  GetWindowRect(top, &outer);
  GetClientRect(top, &client);
  MapWindowPoints(top, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST), &monitor);
  wchar_t title[128] = {};
  GetWindowTextW(top, title, 128);
  std::string narrowTitle;
  for (const wchar_t* c = title; *c; ++c) narrowTitle += *c < 128 ? static_cast<char>(*c) : '?';
  // The engine's view is the window's child; the app's root window is the view's.
  HWND view = GetWindow(top, GW_CHILD);
  HWND root = view ? GetWindow(view, GW_CHILD) : nullptr;
  // Which of them has the keyboard, as the window's thread has it.
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &thread);
  const char* keyboard = !thread.hwndFocus        ? "none"
                         : thread.hwndFocus == top  ? "window"
                         : thread.hwndFocus == view ? "view"
                         : thread.hwndFocus == root ? "root"
                                                    : "other";
  std::printf("title=%s outer=%s client=%s work=%s screen=%s visible=%d zoomed=%d iconic=%d foreground=%d view=%s root=%s keyboard=%s\n",
              narrowTitle.c_str(), RectText(outer).c_str(), RectText(client).c_str(),
              RectText(monitor.rcWork).c_str(), RectText(monitor.rcMonitor).c_str(), IsWindowVisible(top) ? 1 : 0,
              IsZoomed(top) ? 1 : 0, IsIconic(top) ? 1 : 0, GetForegroundWindow() == top ? 1 : 0,
              InClient(top, view).c_str(), InClient(top, root).c_str(), keyboard);
  return 0;
}
