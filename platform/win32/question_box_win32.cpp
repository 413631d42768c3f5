// The yes/no question box and the box that tells of a problem, over MessageBoxW, and the hook through which tests
// answer the question.
#include "platform/kit.h"
#include "platform/kit_hooks.h"
#include "platform/dialogs.h"
#include "platform/services.h"
#include "platform/win32/kit_state_win32.h"
#include "common/wide_text_win32.h"

// Owned by the window, so it stays in front of it; Yes is the default button. The box has no close button:
// a stop answers No for the user.
int ask_yes_no(const std::string& caption, const std::string& text) {
    if (kit_hooks.yes_no) return kit_hooks.yes_no(caption, text) != 0 ? 1 : 0;
    if (kit.closed || kit_stop_requested) return 0;  // the program is ending: no one is there to answer
    kit_begin_dialog(kit_question_box);
    int answer = MessageBoxW(kit.window, utf8_to_wide(text).c_str(), utf8_to_wide(caption).c_str(),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1 | MB_SETFOREGROUND);
    kit_end_dialog();
    return answer == IDYES ? 1 : 0;
}

// Before the window exists (the program cannot start) the box stands alone, in the taskbar; later it is the
// window's, as the question is.
void tell_user(const std::string& caption, const std::string& text) {
    const UINT style = MB_OK | MB_ICONERROR | MB_SETFOREGROUND;
    if (kit.window == nullptr || kit.closed) {
        MessageBoxW(nullptr, utf8_to_wide(text).c_str(), utf8_to_wide(caption).c_str(), style | MB_TASKMODAL);
        return;
    }
    kit_begin_dialog(kit_question_box);
    MessageBoxW(kit.window, utf8_to_wide(text).c_str(), utf8_to_wide(caption).c_str(), style);
    kit_end_dialog();
}
