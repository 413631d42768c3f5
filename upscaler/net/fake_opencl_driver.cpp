// A broken OpenCL driver for the device tests: asked for its platforms, it crashes (FAKE_OPENCL_CRASH) or never
// answers (FAKE_OPENCL_HANG), as broken drivers on real machines do. Each time it is asked it first adds a line to
// calls.txt beside itself, so that a test can tell whether, and how often, a run loaded it.
//
// On Linux it is an ICD that ocl-icd loads from a vendor file (which it takes only with clIcdGetPlatformIDsKHR and
// clGetPlatformInfo); on Windows it is an OpenCL.dll planted where LoadLibrary finds it first, with the 1.1
// function OpenCV looks for before it takes a library.
#include <cstdint>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#define FAKE_CALL __stdcall
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#define FAKE_CALL
#endif

namespace {

void note_call() {
#ifdef _WIN32
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&note_call), &self);
    wchar_t path[32768];
    const DWORD n = GetModuleFileNameW(self, path, 32768);
    std::wstring trace(path, n);
    trace = trace.substr(0, trace.find_last_of(L"\\/") + 1) + L"calls.txt";
    HANDLE h = CreateFileW(trace.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(h, "clGetPlatformIDs\n", 17, &written, nullptr);
    CloseHandle(h);
#else
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&note_call), &info) == 0 || info.dli_fname == nullptr) return;
    std::string trace = info.dli_fname;
    trace = trace.substr(0, trace.rfind('/') + 1) + "calls.txt";
    const int fd = open(trace.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (write(fd, "clGetPlatformIDs\n", 17) != 17) _exit(3);
    close(fd);
#endif
}

int broken_answer() {
    note_call();
#ifdef FAKE_OPENCL_HANG
    for (;;) {
#ifdef _WIN32
        Sleep(1000);
#else
        sleep(1);
#endif
    }
#else
    // Not address 0, which Wine run as root may map: the top of the address space is never the program's.
    int* volatile nowhere = reinterpret_cast<int*>(~static_cast<uintptr_t>(0xffff));
    *nowhere = 1;
#endif
    return -1;
}

}  // namespace

FAKE_EXPORT int FAKE_CALL clGetPlatformIDs(unsigned, void**, unsigned*) { return broken_answer(); }
FAKE_EXPORT int FAKE_CALL clIcdGetPlatformIDsKHR(unsigned, void**, unsigned*) { return broken_answer(); }
FAKE_EXPORT void* FAKE_CALL clGetExtensionFunctionAddress(const char* name) {
    return std::strcmp(name, "clIcdGetPlatformIDsKHR") == 0 ? reinterpret_cast<void*>(&clIcdGetPlatformIDsKHR)
                                                            : nullptr;
}
FAKE_EXPORT int FAKE_CALL clGetPlatformInfo() { return -1; }
FAKE_EXPORT int FAKE_CALL clEnqueueReadBufferRect() { return -1; }
