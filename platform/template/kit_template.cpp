// A kit backend to start from: every operation a new system's kit must provide, stubbed, in the order of kit.h.
// Serves: no system; built only to keep it in step with the headers. Lacks: everything, each stub failing as a kit
// without a window does.
//
// A backend is one folder under platform/ (platform/qt/, platform/win32/) that keeps its state in one process-wide
// record of its own (kit_state.h, kit_state_win32.h) and links the shared parts, which know no system and are
// not repeated here:
//   kit_config     the configuration before kit_init (kit_config: title, size, icon, pacing) and its no-op calls
//   kit_input      key_down and mouse_clicked; the backend's events call kit_note_escape, kit_note_click and
//                  kit_note_focus_lost, and kit_init calls kit_input_reset
//   kit_hooks      set_draw_behind_dialogs and set_session_end; a modal dialog's timer calls kit_draw_behind_dialog,
//                  the session's end kit_end_session, pump_messages kit_hooks.frame, kit_end kit_hooks_reset;
//                  set_file_dialog_hook and set_yes_no_hook, whose kit_hooks.file_dialog and kit_hooks.yes_no the
//                  backend's dialogs ask first
//   kit_draw_list  rgb_color, draw_box, draw_text and draw_text_format, which end in kit_record_box and
//                  kit_record_line below; the frame's commands (KitDrawList of the backend's own command) and
//                  present's bookkeeping of them, kit_present_frame, around the backend's drawing and showing
//   kit_pacing     set_idle_wait; kit_present_frame paces the loop with the backend's wait for events
//   kit_menu_table the items by text and id and the choices waiting (kit_menus); the backend mirrors it in the
//                  system's menus
//   kit_drop_queue dropped_count, dropped_path, dropped_batch and drop_clear; the backend's drop calls
//                  kit_queue_drop
//   kit_text_line  the edge's size and offsets, the formatted text and the key of a cached line
//   kit_handle_table the image handles (KitHandleTable of the backend's own image): kit_handle_store,
//                  kit_handle_at and kit_handle_free
// The shared tests (MIRELO_KIT_SHARED_TESTS) run against every backend: its test program adds them to its own and
// supplies test_key, test_window_visible, test_after and test_answer_no (kit_test_fixture.h).
#include "platform/kit.h"
#include "platform/kit_draw_list.h"
#include "platform/kit_handle_table.h"
#include "platform/kit_hooks.h"
#include "platform/kit_test.h"
#include "platform/dialogs.h"

// --- configuration: what only the backend can do with it ---
int set_window_icon(int) { return -1; }
int set_window_title(const char*) { return 0; }

// --- life cycle ---
int kit_init() { return 1; }  // "name: no window can be opened: why" on stderr
int kit_end() { return -1; }
int pump_messages() { return -1; }
void* main_window_handle() { return nullptr; }

// --- images ---
// The backend's image: its pixels in the system's form, and their size.
struct TemplateImage {
    int width = 0;
    int height = 0;
};
static KitHandleTable<TemplateImage> images;  // in the backend's record

int load_image(const char*, int) { return -1; }           // the decoded picture's kit_handle_store
int derive_image(int, int, int, int, int) { return -1; }  // the part's kit_handle_store
int delete_image(int image, int) { return kit_handle_free(images, image) ? 0 : -1; }
int image_size(int image, int* width, int* height) {
    const TemplateImage* source = kit_handle_at(images, image);
    if (!source) return -1;
    if (width) *width = source->width;
    if (height) *height = source->height;
    return 0;
}

// --- fonts and text ---
int load_font_data(const char*, int) { return -1; }
int set_font_spacing(int, int) { return -1; }
int set_font_size(int, int) { return -1; }
int text_width(int, const char*) { return -1; }

// --- drawing: commands recorded, drawn into the back buffer only when someone needs the pixels ---
// The backend's command: its kind and what it draws, equal when it would paint the same pixels.
struct TemplateDrawOp {
    KitDrawKind kind = kit_draw_clear;
    bool operator==(const TemplateDrawOp& o) const { return kind == o.kind; }
};
static KitDrawList<TemplateDrawOp> draw_list;  // in the backend's record

int set_draw_target(int target) { return target == kit_back_buffer ? 0 : -1; }
int clear_screen() { return -1; }
int draw_image(int, int, int, int) { return -1; }
void kit_record_box(const KitBox&) {}
int kit_record_line(int, int, uint32_t, int, const std::string&) { return -1; }
static void draw_pending_ops() {}                   // draw_list.ops[applied, end) into the back buffer
static void show_back_buffer() {}                   // the back buffer into what the window shows, painted at once
static bool wait_for_events(int) { return false; }  // up to the milliseconds; true when an event ended the wait
int present() {
    if (!main_window_handle()) return -1;
    kit_present_frame(draw_list, draw_pending_ops, show_back_buffer, wait_for_events);
    return 0;
}

// --- dropped files ---
int drop_accept(int) { return 0; }

// --- menu bar ---
int menu_add_top(const char*) { return -1; }
int menu_item_id(const char*) { return -1; }
int menu_add_child(int, const char*, int) { return -1; }
int menu_add_separator(int) { return -1; }
int menu_set_mark(const char*, int, int) { return -1; }
int menu_delete(const char*, int) { return -1; }
int menu_set_enabled(const char*, int) { return -1; }
int menu_chosen(const char*) { return 0; }

// --- the dialogs of dialogs.h ---
std::vector<std::string> open_file_dialog(const std::string& title, const std::vector<FileFilter>& filters,
                                          const std::string&) {
    if (kit_hooks.file_dialog) return kit_hooks.file_dialog(title, filters);
    return {};
}
int ask_yes_no(const std::string& caption, const std::string& text) {
    if (kit_hooks.yes_no) return kit_hooks.yes_no(caption, text) != 0 ? 1 : 0;
    return 0;
}
void tell_user(const std::string&, const std::string&) {}

// --- test hooks of kit_test.h ---
void kit_test_choose_menu(const char*) {}
void kit_test_drop(const std::vector<std::string>&) {}
void kit_test_click(int, int) {}
void kit_test_close_window() {}
std::vector<MenuSnapshotItem> kit_test_menu_bar() { return {}; }
int kit_test_window_x() { return 0; }
int kit_test_window_y() { return 0; }
uint32_t kit_test_back_buffer_pixel(int, int) { return 0; }
uint32_t kit_test_window_pixel(int, int) { return 0; }
