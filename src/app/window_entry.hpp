#pragma once

/// The one entry point of the window side, with a C interface so that the
/// game can load it as a module. `args` are the program's flags after its
/// name; returns the exit code.
extern "C" int stuntline_window_main(int argc, const char* const* args, const char* assetDir);
