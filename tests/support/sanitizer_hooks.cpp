// The leak checker's settings for every program of the sanitizer build (the
// tests, and the programs and tools they run), linked into each of them by
// the build; no other build has them.
//
// Fontconfig keeps blocks of its font caches for the life of the process
// and no longer points at some of them at exit; the leak checker would take
// them for the program's leaks whenever a printout's PDF was made.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
