#include "test_batch.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace testing::batch {

namespace {

// Filled while the program's statics are made, before main: a function-local map has no order to
// depend on.
std::map<std::string, Entry>& entries() {
  static std::map<std::string, Entry> all;
  return all;
}

std::string testName(const char* file) {
  std::string name(file);
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace

bool add(const char* file, Entry entry) {
  const bool fresh = entries().emplace(testName(file), entry).second;
  if (!fresh) {
    std::fprintf(stderr, "two tests named %s in one program\n", testName(file).c_str());
    std::abort();
  }
  return true;
}

int run(int argc, char** argv) {
  const auto found = argc > 1 ? entries().find(argv[1]) : entries().end();
  if (found == entries().end()) {
    std::fprintf(stderr, "usage: %s TEST [QtTest options]; the tests in this program:\n", argc > 0 ? argv[0] : "");
    for (const auto& [name, entry] : entries()) std::fprintf(stderr, "  %s\n", name.c_str());
    return 2;
  }
  // The test sees itself as a program of its own name in this program's folder.
  static std::string self;
  self = argv[0];
  const auto slash = self.find_last_of('/');
  self = (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + found->first;
  static std::vector<char*> args;
  args.assign(argv + 1, argv + argc);
  args[0] = self.data();
  args.push_back(nullptr);
  return found->second(argc - 1, args.data());
}

}  // namespace testing::batch
