// The Win32 kit's dropped files: WM_DROPFILES from the shell, one batch per drop in the order the drop lists them,
// names turned to UTF-8.
#include "platform/kit.h"
#include "platform/kit_drop_queue.h"
#include "platform/kit_test.h"
#include "platform/win32/kit_state_win32.h"
#include "common/wide_text_win32.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

// The length is asked first: a path may be far
// longer than MAX_PATH.
void kit_take_drop(HDROP drop) {
    if (!drop) return;
    std::vector<std::string> paths;
    UINT count = kit.drop_on ? DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) : 0;
    for (UINT i = 0; i < count; i++) {
        UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) continue;
        std::wstring name(length + 1, L'\0');
        UINT got = DragQueryFileW(drop, i, &name[0], length + 1);
        name.resize(got);
        if (!name.empty()) paths.push_back(wide_to_utf8(name));
    }
    DragFinish(drop);
    kit_queue_drop(std::move(paths));
}

int drop_accept(int on) {
    bool wanted = on != 0;
    if (kit.window && wanted != kit.drop_on) DragAcceptFiles(kit.window, wanted ? TRUE : FALSE);
    kit.drop_on = wanted;
    return 0;
}

// --- test hooks ---

// An HDROP as the shell makes one: a DROPFILES header, then the UTF-16 names, each ended by a NUL, and one more NUL.
static HGLOBAL make_hdrop(const std::vector<std::string>& paths) {
    std::wstring names;
    for (const std::string& path : paths) names += utf8_to_wide(path) + L'\0';
    names += L'\0';
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    if (!memory) return nullptr;
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

// The shell sends WM_DROPFILES only to a window that accepts files (the style DragAcceptFiles sets).
void kit_test_drop(const std::vector<std::string>& paths) {
    if (!kit.window || !(GetWindowLongPtrW(kit.window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) return;
    HGLOBAL drop = make_hdrop(paths);
    if (drop) SendMessageW(kit.window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}
