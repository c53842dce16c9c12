// talvorix.exe: opens the window, starts the UI engine with the app library in the "data" folder
// beside the program, and runs the message loop until the window is closed.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <utility>

#include "engine_window.h"
#include "host_utils.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  // Started from a command prompt, the app's and the engine's output go there; under a debugger
  // without one, to a console of its own.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) OpenDebugConsole();

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  int exitCode = 1;
  {
    // Beside the program, not in the folder it was started from (a shortcut or a command prompt
    // elsewhere would otherwise find no app library).
    const std::wstring programFolder = ProgramFolder();
    EngineProject project = EngineProject::InFolder(programFolder.empty() ? L"data" : programFolder + L"\\data");
    project.entryPointArguments = CommandLineArguments();

    EngineWindow window(project);
    if (window.Open(L"Talvorix", Win32Window::Point{10, 10}, Win32Window::Size{1280, 720},
                    LoadWindowPlacement(kWindowPlacementKey))) {
      window.SetQuitWhenDestroyed(true);
      MSG message;
      // GetMessageW's error value is -1: taken for a message it would spin on a broken queue.
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      CoUninitialize();
      exitCode = 0;
    }
  }
  return exitCode;
}
