#include "window_placement.h"

#include <algorithm>

namespace {

constexpr const wchar_t kLeft[] = L"Left";
constexpr const wchar_t kTop[] = L"Top";
constexpr const wchar_t kWidth[] = L"Width";
constexpr const wchar_t kHeight[] = L"Height";
constexpr const wchar_t kMaximized[] = L"Maximized";

// Smaller than this the window is of no use; larger than this no screen is.
constexpr LONG kSmallestSide = 200;
constexpr LONG kLargestSide = 32767;
// A saved frame counts as on a screen when this much of it lies in that screen's work area: a
// sliver at the edge could not be grabbed to bring the window back.
constexpr LONG kVisibleWidth = 120;
constexpr LONG kVisibleHeight = 60;

std::optional<DWORD> ReadDword(const wchar_t* key, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

RECT WorkAreaOf(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor && GetMonitorInfoW(monitor, &info)) return info.rcWork;
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

}  // namespace

RECT FitIntoArea(RECT frame, const RECT& area) {
  const LONG width = std::min(frame.right - frame.left, area.right - area.left);
  const LONG height = std::min(frame.bottom - frame.top, area.bottom - area.top);
  const LONG left = std::clamp(frame.left, area.left, area.right - width);
  const LONG top = std::clamp(frame.top, area.top, area.bottom - height);
  return RECT{left, top, left + width, top + height};
}

RECT FitIntoWorkArea(const RECT& frame) {
  return FitIntoArea(frame, WorkAreaOf(MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST)));
}

std::optional<WindowPlacement> LoadWindowPlacement(const wchar_t* key) {
  const auto left = ReadDword(key, kLeft), top = ReadDword(key, kTop);
  const auto width = ReadDword(key, kWidth), height = ReadDword(key, kHeight);
  if (!left || !top || !width || !height) return std::nullopt;
  // Kept as the bits of signed numbers: a screen left of or above the main one has negative ones.
  const LONG x = static_cast<LONG>(*left), y = static_cast<LONG>(*top);
  const LONG w = static_cast<LONG>(*width), h = static_cast<LONG>(*height);
  if (w < kSmallestSide || h < kSmallestSide || w > kLargestSide || h > kLargestSide) return std::nullopt;
  if (x < -kLargestSide || y < -kLargestSide || x > kLargestSide || y > kLargestSide) return std::nullopt;

  WindowPlacement placement{RECT{x, y, x + w, y + h}, ReadDword(key, kMaximized).value_or(0) != 0};
  HMONITOR monitor = MonitorFromRect(&placement.frame, MONITOR_DEFAULTTONULL);
  if (!monitor) return std::nullopt;
  const RECT area = WorkAreaOf(monitor);
  RECT seen{};
  if (!IntersectRect(&seen, &placement.frame, &area) || seen.right - seen.left < kVisibleWidth ||
      seen.bottom - seen.top < kVisibleHeight) {
    return std::nullopt;
  }
  placement.frame = FitIntoArea(placement.frame, area);
  return placement;
}

void SaveWindowPlacement(HWND window, const wchar_t* key) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(window, &placement)) return;
  // The normal frame comes in the coordinates of the work area (they differ from the screen's when
  // the task bar is at the top or the left).
  RECT frame = placement.rcNormalPosition;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if ((GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0 &&
      GetMonitorInfoW(MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST), &info)) {
    OffsetRect(&frame, info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top);
  }
  const bool maximized = placement.showCmd == SW_SHOWMAXIMIZED ||
                         (placement.showCmd == SW_SHOWMINIMIZED && (placement.flags & WPF_RESTORETOMAXIMIZED));

  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS)
    return;
  const auto write = [handle](const wchar_t* name, LONG value) {
    const DWORD bits = static_cast<DWORD>(value);
    RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&bits), sizeof bits);
  };
  write(kLeft, frame.left);
  write(kTop, frame.top);
  write(kWidth, frame.right - frame.left);
  write(kHeight, frame.bottom - frame.top);
  write(kMaximized, maximized ? 1 : 0);
  RegCloseKey(handle);
}
