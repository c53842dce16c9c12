// Builds a UTF-16 text from its command line and prints what ToUtf8 makes of it, so that the test
// on the Linux side can check the real conversion under the compatibility layer.
//   to_utf8_probe null               ToUtf8(nullptr)
//   to_utf8_probe 0627 d83d*3 ...    units in hex, each optionally repeated (*count)
// Output: the byte count, a space, the bytes in hex.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host_utils.h"

int main(int argc, char** argv) {
  std::string converted;
  if (argc == 2 && std::strcmp(argv[1], "null") == 0) {
    converted = ToUtf8(nullptr);
  } else {
    std::wstring text;
    for (int i = 1; i < argc; ++i) {
      char* end = nullptr;
      const unsigned long unit = std::strtoul(argv[i], &end, 16);
      const unsigned long count = *end == '*' ? std::strtoul(end + 1, nullptr, 10) : 1;
      text.append(count, static_cast<wchar_t>(unit));
    }
    converted = ToUtf8(text.c_str());
  }
  std::printf("%zu ", converted.size());
  for (unsigned char c : converted) std::printf("%02x", c);
  std::printf("\n");
  return 0;
}
