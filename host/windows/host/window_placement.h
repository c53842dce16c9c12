// Where the window opens: inside the work area of a screen (the screen less the task bar), and
// where the user left it the last time, kept in the user's own part of the registry.
#ifndef TALVORIX_WINDOWS_HOST_WINDOW_PLACEMENT_H
#define TALVORIX_WINDOWS_HOST_WINDOW_PLACEMENT_H

#include <windows.h>

#include <optional>

struct WindowPlacement {
  // The outer rectangle in screen coordinates, of the window in its normal (not maximised) state.
  RECT frame;
  bool maximized;
};

// The frame at most the size of the area and moved inside it, as little as it takes.
RECT FitIntoArea(RECT frame, const RECT& area);

// The frame fitted into the work area of the screen that holds most of it (the nearest screen
// when none does).
RECT FitIntoWorkArea(const RECT& frame);

// The placement kept under HKEY_CURRENT_USER\<key>, when there is one that a screen still shows:
// values that are missing, of another type or out of bounds, or a frame off every screen, count
// as none.
std::optional<WindowPlacement> LoadWindowPlacement(const wchar_t* key);

// Keeps where the window is now (its normal frame, and whether it is maximised; a minimised
// window counts as it will come back).
void SaveWindowPlacement(HWND window, const wchar_t* key);

#endif
