// What the leak check of a sanitizer build leaves out in this executable. Qt's font database
// initialises fontconfig, whose configuration and pattern caches live for the whole process
// (nothing in the toolkit tears them down); those blocks are allocated inside libfontconfig, never
// by our code. Nothing else is suppressed.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
