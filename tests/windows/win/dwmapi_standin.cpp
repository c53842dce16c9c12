// Stand-in for the system's dwmapi.dll: logs each window attribute set, to the stand-in engine's log.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

extern "C" __declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  const char* path = std::getenv("TVX_STANDIN_LOG");
  if (!path) return S_OK;
  FILE* file = std::fopen(path, "ab");
  if (!file) return S_OK;
  unsigned long number = 0;
  if (value && size == sizeof(DWORD)) number = *static_cast<const DWORD*>(value);
  std::fprintf(file, "dwm attribute=%lu value=%lu size=%lu top=%d\n", static_cast<unsigned long>(attribute), number,
               static_cast<unsigned long>(size), window && GetAncestor(window, GA_ROOT) == window ? 1 : 0);
  std::fclose(file);
  return S_OK;
}
