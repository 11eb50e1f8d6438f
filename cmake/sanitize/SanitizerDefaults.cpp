// Linked into the executables of the sanitizer build only. Any report ends the program with a
// non-zero status instead of letting it carry on; the environment's *SAN_OPTIONS still win.

#ifndef MOLVANE_LSAN_SUPPRESSIONS
#error "MOLVANE_LSAN_SUPPRESSIONS names the leak suppression file"
#endif

#define MOLVANE_SANITIZER_HOOK extern "C" __attribute__ ((visibility ("default"), used))

MOLVANE_SANITIZER_HOOK const char* __asan_default_options()
{
    return "halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1"
           ":check_initialization_order=1:strict_init_order=1:print_summary=1";
}

MOLVANE_SANITIZER_HOOK const char* __ubsan_default_options()
{
    return "halt_on_error=1:abort_on_error=0:print_stacktrace=1";
}

MOLVANE_SANITIZER_HOOK const char* __tsan_default_options()
{
    return "halt_on_error=1:abort_on_error=0:second_deadlock_stack=1:print_summary=1";
}

MOLVANE_SANITIZER_HOOK const char* __lsan_default_options()
{
    return "suppressions=" MOLVANE_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
