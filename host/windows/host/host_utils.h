// Console and text helpers of the start-up.
#ifndef TALVORIX_WINDOWS_HOST_HOST_UTILS_H
#define TALVORIX_WINDOWS_HOST_HOST_UTILS_H

#include <string>
#include <vector>

// Creates a console for the process and points the standard streams at it.
void OpenDebugConsole();

// The process's arguments without the program name, as UTF-8, in their order. An argument that
// cannot be converted stays in its place as an empty string.
std::vector<std::string> CommandLineArguments();

// The folder the program's own file lies in (no trailing separator); empty when it cannot be
// read. The program's files are found from there, whatever folder it was started in.
std::wstring ProgramFolder();

// UTF-8 of a null-terminated UTF-16 text (null allowed), cut to its first 32,767 units. Text that is
// not valid UTF-16, such as an unpaired surrogate or a cut through a pair, gives the empty string;
// so does every other failure.
std::string ToUtf8(const wchar_t* text);

#endif
