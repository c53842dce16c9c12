// Linux host: loads the app library from the "data" folder beside this program and hands it the
// command-line arguments (without the program name).
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <libgen.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

using EntryPoint = int (*)(int, char**);

static std::string executableDir(const char* argv0) {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path = n > 0 ? std::string(buf, size_t(n)) : std::string(argv0);
  std::vector<char> copy(path.begin(), path.end());
  copy.push_back('\0');
  return dirname(copy.data());
}

// Fontconfig reads and parses its whole configuration (dozens of XML files) the first time anything
// asks for a font: several milliseconds that would lie on the way to the first frame. A second
// thread does it while the app library loads, and the toolkit finds the configuration ready.
// Fontconfig itself is loaded here first, so that the dynamic loader is not busy with it on both
// threads at once. Should two threads ask before the configuration is there, each parses all of
// it and one result is thrown away: so the app's own font thread waits for this one
// (waitForFontConfiguration, handed to the app library before its entry point) rather than
// asking beside it.
//
// A new thread may start on its parent's processor and be moved only at the scheduler's next
// balancing round; until then the two threads would take turns and nothing would overlap. So the
// thread is started on the other processors this process may use (on a single one it shares it).
static pthread_t fontThread;
static bool fontThreadStarted = false;
static pthread_once_t fontThreadJoined = PTHREAD_ONCE_INIT;

static void* readFontConfiguration(void* init) {
  reinterpret_cast<int (*)()>(init)();
  return nullptr;
}

static void joinFontThread() { pthread_join(fontThread, nullptr); }

static void waitForFontConfiguration() {
  if (fontThreadStarted) pthread_once(&fontThreadJoined, joinFontThread);
}

static void prepareFontConfiguration() {
  void* fontconfig = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);
  void* init = fontconfig ? dlsym(fontconfig, "FcInit") : nullptr;
  // Without it the toolkit reads the configuration itself, as it would anyway.
  if (!init) return;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  cpu_set_t others;
  const int here = sched_getcpu();
  if (here >= 0 && sched_getaffinity(0, sizeof others, &others) == 0 && CPU_ISSET(here, &others)) {
    CPU_CLR(here, &others);
    if (CPU_COUNT(&others) > 0) pthread_attr_setaffinity_np(&attributes, sizeof others, &others);
  }
  fontThreadStarted = pthread_create(&fontThread, &attributes, readFontConfiguration, init) == 0;
  pthread_attr_destroy(&attributes);
}

int main(int argc, char** argv) {
  prepareFontConfiguration();
  const std::string library = executableDir(argv[0]) + "/data/app.so";
  // Lazy binding: a function of the library's dependencies is looked up when first called, not
  // all of them before the first frame.
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "talvorix: cannot load %s: %s\n", library.c_str(), dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, "talvorix_app_main"));
  if (!entry) {
    std::fprintf(stderr, "talvorix: %s has no entry point\n", library.c_str());
    return 1;
  }
  using FontHandOver = void (*)(void (*)());
  if (auto handOver = reinterpret_cast<FontHandOver>(dlsym(handle, "talvorix_font_configuration")))
    handOver(waitForFontConfiguration);
  std::vector<char*> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  args.push_back(nullptr);
  return entry(int(args.size() - 1), args.data());
}
