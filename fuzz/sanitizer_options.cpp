// Linked into every fuzz target: UBSan stops at its first report, with a
// stack, and reads the suppressions kept beside the targets (fuzz/ubsan.supp).
extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1:suppressions=" STUNTLINE_FUZZ_UBSAN_SUPPRESSIONS;
}
