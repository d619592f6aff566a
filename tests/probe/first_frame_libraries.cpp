// Preloaded into the game by the start-up tests: at the first frame
// presented, writes the SDL libraries then mapped into the process, one a
// line, to the file named by STUNTLINE_PROBE_FILE.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool noted = false;

void note() {
  const char* name = getenv("STUNTLINE_PROBE_FILE");
  if (name == nullptr) return;
  FILE* maps = fopen("/proc/self/maps", "r");
  if (maps == nullptr) return;
  const size_t length = strlen(name);
  char* part = static_cast<char*>(std::malloc(length + 6));
  if (part == nullptr) {
    fclose(maps);
    return;
  }
  memcpy(part, name, length);
  memcpy(part + length, ".part", 6);
  FILE* out = fopen(part, "w");
  if (out != nullptr) {
    char line[4096];
    while (fgets(line, sizeof line, maps) != nullptr) {
      const char* lib = strstr(line, "libSDL2");
      if (lib != nullptr) fputs(lib, out);
    }
    // Renamed into place whole, so a reader never sees half of it.
    if (fclose(out) == 0) rename(part, name);
  }
  free(part);
  fclose(maps);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void SDL_RenderPresent(void* renderer) {
  static void (*real)(void*) = nullptr;
  if (real == nullptr) {
    void* f = dlsym(RTLD_NEXT, "SDL_RenderPresent");
    if (f == nullptr) {
      void* lib = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
      if (lib != nullptr) f = dlsym(lib, "SDL_RenderPresent");
    }
    memcpy(&real, &f, sizeof f);
  }
  if (!noted) {
    noted = true;
    note();
  }
  if (real != nullptr) real(renderer);
}
