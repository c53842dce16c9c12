/*
 * Gives the start-up what it needs from Windows: a console, the program's folder and its
 * arguments. The argument list passes each text through the UTF-8 conversion here. Failures to
 * read or convert come back as empty values rather than errors.
 */
#include "host_utils.h"

#include <windows.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <iostream>

#include "tvx_engine.h"

void OpenDebugConsole() {
  if (!AllocConsole()) return;
  FILE* stream = nullptr;
  if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0) {
    _dup2(_fileno(stdout), 1);
  }
  if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0) {
    _dup2(_fileno(stdout), 2);
  }
  std::ios::sync_with_stdio(true);
  TvxResyncOutputStreams();
}

std::wstring ProgramFolder() {
  // Paths may be longer than MAX_PATH: the buffer grows until the whole name fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A cut-off name returns exactly the buffer size, so only a smaller length proves the name
    // whole.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    // Doubling from 260 gives 520, 1,040 and so on; 33,280 is the last size tried.
    if (path.size() >= 0x8000) return {};
    path.resize(path.size() * 2);
  }
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

std::vector<std::string> CommandLineArguments() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return {};
  std::vector<std::string> list;
  // Index 0 is the program name.
  for (int i = 1; i < count; ++i) list.push_back(ToUtf8(arguments[i]));
  // One block holds the array and its texts, so it is freed only after the conversions.
  LocalFree(arguments);
  return list;
}

std::string ToUtf8(const wchar_t* text) {
  if (!text) return {};
  // The longest argument a command line can hold.
  const int length = static_cast<int>(wcsnlen(text, 0x7fff));
  // The explicit length keeps a terminator out of the count; empty text gives 0 and returns below.
  const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes == 0) return {};
  std::string converted(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, converted.data(), bytes, nullptr, nullptr) ==
      0) {
    return {};
  }
  return converted;
}
