// The Win32 kit's one process-wide record and the helpers its files share; included only by platform/win32/*.cpp.
#pragma once

#include "platform/kit_draw_list.h"
#include "platform/kit_handle_table.h"

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Pixels as the back buffer holds them: 0xAARRGGBB, premultiplied, rows top-down without padding.
struct KitPixels {
    int width = 0;
    int height = 0;
    bool opaque = true;
    uint64_t serial = 0;  // names these pixels: never changed in place, so equal serials paint the same
    std::vector<uint32_t> argb;
};

// A loaded picture, or a part of one: pixels that no longer change, shared with the frames that draw them.
using KitImage = std::shared_ptr<const KitPixels>;

struct KitFont {
    bool used = false;
    std::wstring file;  // the private font file, removed again with the font
    std::wstring family;
    int edge = 0;
    int pixel_size = 24;
    int spacing = 0;
    HFONT handle = nullptr;  // made at pixel_size in the window's DPI
};

// One recorded drawing command; two are equal when they would paint the same pixels.
struct KitDrawOp {
    KitDrawKind kind = kit_draw_clear;
    int x = 0;
    int y = 0;
    std::shared_ptr<const KitPixels> image;
    int width = 0;
    int height = 0;
    uint32_t argb = 0;
    bool fill = false;
    bool at_dpi = false;  // the picture is already at the window's DPI (a text line): placed, never resampled
    bool operator==(const KitDrawOp& o) const {
        uint64_t mine = image ? image->serial : 0, theirs = o.image ? o.image->serial : 0;
        return kind == o.kind && x == o.x && y == o.y && mine == theirs && width == o.width && height == o.height &&
               argb == o.argb && fill == o.fill;
    }
};

// A 32-bit top-down DIB section: what GDI draws into and what the window is painted from.
struct KitSurface {
    HBITMAP bitmap = nullptr;
    uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
};

constexpr int kit_max_cached_lines = 512;
constexpr UINT_PTR kit_dialog_timer = 1;

enum KitDialogKind { kit_no_dialog, kit_file_dialog, kit_question_box };

struct Kit {
    // The window's DPI: the program draws in 96-DPI pixels, the back buffer and the window have this many.
    int dpi = 96;

    // life cycle
    HWND window = nullptr;
    HMENU bar = nullptr;
    bool window_shown = false;
    bool closed = false;
    int frame = 0;
    KitDialogKind dialog = kit_no_dialog;  // the modal dialog now open over the window
    bool system_loop = false;              // a menu is open or the window is being moved
    bool fine_timer = false;               // timeBeginPeriod(1) is in force

    // images, fonts and the frame
    KitHandleTable<KitImage> images;
    std::vector<KitFont> fonts;
    std::unordered_map<std::string, std::shared_ptr<const KitPixels>> line_cache;
    std::unordered_map<uint64_t, std::shared_ptr<const KitPixels>> scaled_pictures;  // by the picture's serial
    KitSurface back;                   // the back buffer as far as draw_list's applied ops are drawn
    KitSurface shown;                  // what the window shows
    KitDrawList<KitDrawOp> draw_list;  // this frame's commands and the shown frame's

    // dropped files are taken only while this is on
    bool drop_on = false;
};

extern Kit kit;
// Set from another thread (a console's Ctrl+C) or by the session's end: the loop must stop.
extern volatile LONG kit_stop_requested;

// shared between the kit files
int kit_px(int logical);    // 96-DPI pixels to the window's, rounded; kit_px(a + b) - kit_px(a) spans a..a+b
void kit_set_dpi(int dpi);  // a new DPI: the frame, the fonts and the cached pictures are made again
void kit_remake_fonts();
std::shared_ptr<const KitPixels> kit_picture_at_dpi(const std::shared_ptr<const KitPixels>& picture, int width,
                                                    int height);
void kit_fit_window();  // size the window so that the client area stays width x height below the bar
void kit_centre_window();
void kit_show_window();  // at the first frame presented, or the second pass of the pump
bool kit_make_surface(KitSurface& surface, int width, int height);
void kit_free_surface(KitSurface& surface);
void kit_paint_client(HDC dc);
void kit_apply_pending_ops();
void kit_reset_drawing();
void kit_reset_menus();
void kit_menu_command(int id);   // WM_COMMAND from the bar
void kit_take_drop(HDROP drop);  // WM_DROPFILES; frees the drop
uint64_t kit_next_serial();
// Runs a modal dialog's body with the window behind kept drawing and the dialog given way on a stop.
void kit_begin_dialog(KitDialogKind kind);
void kit_end_dialog();
