// In the sanitizer build only: what OpenCL drivers allocate and never free is theirs, not a leak of ours.
// pocl keeps a few bytes of its first kernel compile to the end of the process; LeakSanitizer would fail every
// run that compiled.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libpocl.so\n"
           "leak:libOpenCL.so\n";
}
