/* Preloaded into a game by scripts/bench-peer: writes the wall-clock time of
   the game's first presented frame (SDL 2 renderer present, SDL 2 or SDL 1.2
   OpenGL swap) to the file named by FIRST_FRAME_FILE. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static int noted;

/* The real function: next in the search order, or in the SDL library the
   game opened itself (a game may load its window side with dlopen, out of
   the global search order). */
static void* real(const char* name, const char* library) {
  void* f = dlsym(RTLD_NEXT, name);
  if (f == NULL) {
    void* lib = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (lib != NULL) f = dlsym(lib, name);
  }
  return f;
}

static void note(const char* how) {
  if (noted) return;
  noted = 1;
  const char* file = getenv("FIRST_FRAME_FILE");
  if (file == NULL) return;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  char line[128];
  const int n = snprintf(line, sizeof line, "%lld%09ld %s\n", (long long)now.tv_sec, now.tv_nsec, how);
  const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd >= 0) {
    if (write(fd, line, (size_t)n) < 0) {
    }
    close(fd);
  }
}

void SDL_RenderPresent(void* renderer) {
  static void (*f)(void*);
  if (f == NULL) *(void**)&f = real("SDL_RenderPresent", "libSDL2-2.0.so.0");
  if (f != NULL) f(renderer);
  note("SDL_RenderPresent");
}

void SDL_GL_SwapWindow(void* window) {
  static void (*f)(void*);
  if (f == NULL) *(void**)&f = real("SDL_GL_SwapWindow", "libSDL2-2.0.so.0");
  if (f != NULL) f(window);
  note("SDL_GL_SwapWindow");
}

void SDL_GL_SwapBuffers(void) {
  static void (*f)(void);
  if (f == NULL) *(void**)&f = real("SDL_GL_SwapBuffers", "libSDL-1.2.so.0");
  if (f != NULL) f();
  note("SDL_GL_SwapBuffers");
}
