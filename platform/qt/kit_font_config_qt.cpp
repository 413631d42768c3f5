// fontconfig's configuration read on a helper thread while Qt starts and connects to the display: it is the
// largest single part of a Qt program's start, and nothing needs it before the first font.
#include "platform/qt/kit_state.h"

#include <dlfcn.h>

#include <future>
#include <mutex>

static std::once_flag read_once;
static std::future<void> reader;

// fontconfig makes its configuration under an atomic swap, so a font looked up meanwhile on a path of Qt's
// own costs at worst the same work twice, never a fault. The library is Qt's own, found at run time as libxcb is.
static void read_font_config() {
    void* fontconfig = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!fontconfig) return;
    if (auto init = reinterpret_cast<int (*)()>(dlsym(fontconfig, "FcInit"))) init();
    dlclose(fontconfig);
}

void kit_start_reading_font_config() {
    if (!reader.valid()) reader = std::async(std::launch::async, [] { std::call_once(read_once, read_font_config); });
}

// Waits for the helper if it is at work; reads the configuration here if it has not started yet, as a new
// thread on a loaded machine can wait long for a processor.
void kit_wait_for_font_config() { std::call_once(read_once, read_font_config); }

void kit_end_reading_font_config() {
    if (reader.valid()) reader.get();
}
