// The Win32 kit's window and life cycle: configuration, kit_init/kit_end, the message pump, keys, the close box,
// the session's end, the monitor's DPI and the window kept drawing behind modal dialogs.
#include "platform/kit.h"
#include "platform/kit_config.h"
#include "platform/kit_hooks.h"
#include "platform/kit_input.h"
#include "platform/kit_pacing.h"
#include "platform/kit_menu_table.h"
#include "platform/kit_test.h"
#include "platform/win32/kit_state_win32.h"
#include "common/wide_text_win32.h"

#include <objbase.h>
#include <shellapi.h>
#include <timeapi.h>

#include <cstdio>

Kit kit;
volatile LONG kit_stop_requested = 0;

static const wchar_t window_class[] = L"mirelo_win_tandrup_kit";
// Caption, system menu and minimise box; no sizing border, no maximise box: the window has one size.
constexpr DWORD window_style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD window_ex_style = 0;

// --- configuration: what only this kit does with it ---

// The icon is a resource of the program itself; a program built without it has none to offer.
int set_window_icon(int resource_id) {
    HMODULE self = GetModuleHandleW(nullptr);
    kit_config.icon = resource_id == kit_program_icon &&
                      FindResourceW(self, MAKEINTRESOURCEW(kit_program_icon), MAKEINTRESOURCEW(14)) != nullptr;
    return kit_config.icon ? 0 : -1;
}

int set_window_title(const char* text) {
    kit_config.title = text ? text : "";
    if (kit.window) SetWindowTextW(kit.window, utf8_to_wide(kit_config.title).c_str());
    return 0;
}

// --- the monitor's DPI ---

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

// Windows 10 1607 and later only; the program runs on Windows 7, so they are looked up rather than linked.
using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiCall = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// Through void*: a FARPROC cast straight to another function type draws a warning.
static void* user32_call(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<void*>(GetProcAddress(user32, name)) : nullptr;
}

// The window's monitor's DPI under per-monitor awareness; before Windows 10, the system's.
static int dpi_of_window(HWND window) {
    static auto for_window = reinterpret_cast<GetDpiForWindowCall>(user32_call("GetDpiForWindow"));
    UINT dpi = for_window ? for_window(window) : 0;
    if (dpi == 0) {
        HDC dc = GetDC(window);
        dpi = UINT(GetDeviceCaps(dc, LOGPIXELSX));
        ReleaseDC(window, dc);
    }
    return dpi >= 48 && dpi <= 960 ? int(dpi) : 96;
}

// The caption and borders at the window's DPI: AdjustWindowRectEx alone knows only the system's.
static void outer_rect(RECT* rect, bool menu) {
    static auto for_dpi = reinterpret_cast<AdjustWindowRectExForDpiCall>(user32_call("AdjustWindowRectExForDpi"));
    if (!for_dpi || !for_dpi(rect, window_style, menu, window_ex_style, UINT(kit.dpi)))
        AdjustWindowRectEx(rect, window_style, menu, window_ex_style);
}

// The frame keeps what it showed, stretched, until the program's next frame draws it anew at the new size.
static bool remake_surfaces() {
    KitSurface back, shown;
    if (!kit_make_surface(back, kit_px(kit_config.width), kit_px(kit_config.height)) ||
        !kit_make_surface(shown, kit_px(kit_config.width), kit_px(kit_config.height))) {
        kit_free_surface(back);
        return false;
    }
    if (kit.shown.bitmap) {
        HDC to = CreateCompatibleDC(nullptr), from = CreateCompatibleDC(nullptr);
        HGDIOBJ old_to = SelectObject(to, shown.bitmap), old_from = SelectObject(from, kit.shown.bitmap);
        SetStretchBltMode(to, HALFTONE);
        StretchBlt(to, 0, 0, shown.width, shown.height, from, 0, 0, kit.shown.width, kit.shown.height, SRCCOPY);
        SelectObject(to, old_to);
        SelectObject(from, old_from);
        DeleteDC(to);
        DeleteDC(from);
    }
    kit_free_surface(kit.back);
    kit_free_surface(kit.shown);
    kit.back = back;
    kit.shown = shown;
    return true;
}

void kit_set_dpi(int dpi) {
    if (dpi == kit.dpi || dpi < 48 || dpi > 960) return;
    int old = kit.dpi;
    kit.dpi = dpi;
    if (kit.window && !remake_surfaces()) {
        kit.dpi = old;  // no memory for the larger frame: the old one stays, drawn at the old size
        return;
    }
    kit_remake_fonts();
    kit.scaled_pictures.clear();
    // Nothing drawn so far is at the new DPI: the next frame is drawn whole, however like the last it is.
    kit.draw_list.applied = 0;
    kit.draw_list.shown_ops.clear();
}

// --- the window ---

// A menu bar too long for one line wraps and takes more height; the window grows so that the client area
// keeps its size, and the top-left corner stays where it is.
void kit_fit_window() {
    if (!kit.window) return;
    const int client_width = kit_px(kit_config.width), client_height = kit_px(kit_config.height);
    RECT wanted = {0, 0, client_width, client_height};
    outer_rect(&wanted, GetMenu(kit.window) != nullptr);
    int outer_width = wanted.right - wanted.left, outer_height = wanted.bottom - wanted.top;
    for (int attempt = 0; attempt < 3; attempt++) {
        SetWindowPos(kit.window, nullptr, 0, 0, outer_width, outer_height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        RECT client;
        GetClientRect(kit.window, &client);
        int short_by = client_height - (client.bottom - client.top);
        if (short_by == 0) break;
        outer_height += short_by;
    }
}

void kit_centre_window() {
    if (!kit.window) return;
    RECT area;
    HMONITOR monitor = MonitorFromWindow(kit.window, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (monitor && GetMonitorInfoW(monitor, &info))
        area = info.rcWork;
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT frame;
    GetWindowRect(kit.window, &frame);
    int w = frame.right - frame.left, h = frame.bottom - frame.top;
    SetWindowPos(kit.window, nullptr, area.left + (area.right - area.left - w) / 2,
                 area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

static void draw_behind_dialog();
static void give_way_to_stop();

static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            kit_paint_client(dc);
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // the frame covers the whole client area
        // The program decides when to close: the close box only asks, and the window stays until kit_end.
        case WM_CLOSE:
            kit.closed = true;
            give_way_to_stop();
            return 0;
        // A log-off or shut-down ends the program as a stop signal does on Linux: the loop ends, the settings are
        // saved. Yes is answered at once; the end itself is noted again in case the query never came. Once this
        // message is answered the process may be ended at any moment, wherever the loop is (a dialog, a menu), so the
        // program's save-and-exit runs from here.
        case WM_QUERYENDSESSION:
            InterlockedExchange(&kit_stop_requested, 1);
            give_way_to_stop();
            return TRUE;
        case WM_ENDSESSION:
            if (wparam) {
                InterlockedExchange(&kit_stop_requested, 1);
                give_way_to_stop();
                kit_end_session();
            }
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) kit_note_escape(true);
            return 0;
        case WM_KEYUP:
            if (wparam == VK_ESCAPE) kit_note_escape(false);
            return 0;
        // Client-area presses only: the menu bar's come as non-client messages.
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: kit_note_click(); return 0;
        case WM_KILLFOCUS: kit_note_focus_lost(); return 0;
        case WM_COMMAND:
            if (HIWORD(wparam) == 0 && lparam == 0) kit_menu_command(LOWORD(wparam));
            return 0;
        case WM_DROPFILES: kit_take_drop(reinterpret_cast<HDROP>(wparam)); return 0;
        // Moved to a monitor of another DPI, or its scale changed: the frame is made at the new one and the window
        // takes the rectangle Windows suggests, grown again if the bar wraps differently there.
        case WM_DPICHANGED: {
            kit_set_dpi(LOWORD(wparam));
            const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
            if (suggested)
                SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                             suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            kit_fit_window();
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        // Windows runs its own loop while a menu is open or the window is dragged; the frame loop waits meanwhile,
        // so the window goes on drawing as it does behind a dialog.
        case WM_ENTERMENULOOP:
        case WM_ENTERSIZEMOVE:
            kit.system_loop = true;
            SetTimer(hwnd, kit_dialog_timer, 100, nullptr);
            break;
        case WM_EXITMENULOOP:
        case WM_EXITSIZEMOVE:
            kit.system_loop = false;
            if (kit.dialog == kit_no_dialog) KillTimer(hwnd, kit_dialog_timer);
            kit_pacing.next_tick = {};
            break;
        case WM_TIMER:
            if (wparam == kit_dialog_timer) {
                give_way_to_stop();
                draw_behind_dialog();
                return 0;
            }
            break;
        default: break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

static bool register_class() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = window_class;
    if (RegisterClassExW(&wc)) return true;
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// A console's Ctrl+C, Ctrl+Break or closing ends the program as tidily as SIGINT does on Linux.
static BOOL WINAPI on_console_stop(DWORD) {
    InterlockedExchange(&kit_stop_requested, 1);
    HWND window = kit.window;
    if (window) PostMessageW(window, WM_NULL, 0, 0);
    return TRUE;
}

// The icon at the sizes the caption and the task switcher ask for; LoadImage scales from the nearest one stored.
static void show_icon() {
    HINSTANCE self = GetModuleHandleW(nullptr);
    auto icon_at = [&](int x_metric, int y_metric) {
        return reinterpret_cast<LPARAM>(LoadImageW(self, MAKEINTRESOURCEW(kit_program_icon), IMAGE_ICON,
                                                   GetSystemMetrics(x_metric), GetSystemMetrics(y_metric), LR_SHARED));
    };
    SendMessageW(kit.window, WM_SETICON, ICON_BIG, icon_at(SM_CXICON, SM_CYICON));
    SendMessageW(kit.window, WM_SETICON, ICON_SMALL, icon_at(SM_CXSMICON, SM_CYSMICON));
}

static bool com_started = false;

int kit_init() {
    if (kit.window) return 0;
    // WIC and the file dialog need COM on this thread; a caller that started it already keeps its own mode.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    com_started = SUCCEEDED(com);
    if (!register_class()) {
        std::fprintf(stderr, "%s: no window can be opened: the window class cannot be registered (error %lu)\n",
                     kit_config.title.empty() ? "mirelo_win_tandrup" : kit_config.title.c_str(), GetLastError());
        return 1;
    }
    kit.window = CreateWindowExW(window_ex_style, window_class, utf8_to_wide(kit_config.title).c_str(), window_style,
                                 CW_USEDEFAULT, CW_USEDEFAULT, kit_config.width, kit_config.height, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (!kit.window) {
        std::fprintf(stderr, "%s: no window can be opened (error %lu)\n", "mirelo_win_tandrup", GetLastError());
        return 1;
    }
    // The frame has the pixels of the monitor the window opened on.
    kit.dpi = dpi_of_window(kit.window);
    if (!remake_surfaces()) {
        std::fprintf(stderr, "%s: no window can be opened: no memory for the frame\n", "mirelo_win_tandrup");
        DestroyWindow(kit.window);
        kit.window = nullptr;
        kit.dpi = 96;
        return 1;
    }
    if (kit.dpi != 96) kit_remake_fonts();
    kit.bar = nullptr;
    kit_menus.max_id = 0xFFFF;  // WM_COMMAND carries a 16-bit id
    if (kit_config.icon) show_icon();
    kit_fit_window();
    kit_centre_window();
    DragAcceptFiles(kit.window, kit.drop_on ? TRUE : FALSE);
    kit.window_shown = false;
    kit.closed = false;
    kit.system_loop = false;
    kit_input_reset();
    kit.frame = 0;
    kit_pacing = KitPacing{};
    InterlockedExchange(&kit_stop_requested, 0);
    SetConsoleCtrlHandler(on_console_stop, TRUE);
    // Sleep and timed waits come to the millisecond, or 60 frames a second would be 64 one moment and 32 the next.
    kit.fine_timer = timeBeginPeriod(1) == TIMERR_NOERROR;
    return 0;
}

int kit_end() {
    if (!kit.window) return -1;
    SetConsoleCtrlHandler(on_console_stop, FALSE);
    if (kit.fine_timer) timeEndPeriod(1);
    kit.fine_timer = false;
    HWND window = kit.window;
    SetMenu(window, nullptr);
    kit_reset_menus();
    kit.window = nullptr;
    DestroyWindow(window);
    UnregisterClassW(window_class, GetModuleHandleW(nullptr));
    kit_hooks_reset();
    kit_reset_drawing();
    kit.dpi = 96;
    drop_clear();
    kit.drop_on = false;
    if (com_started) CoUninitialize();
    com_started = false;
    return 0;
}

// The window appears with its first frame and its menus in place, rather than empty and then growing its bar
// under the user's eyes; a program that pumps messages without drawing gets it on the second pass.
void kit_show_window() {
    if (!kit.window || kit.window_shown) return;
    kit.window_shown = true;
    ShowWindow(kit.window, SW_SHOWNORMAL);
    SetForegroundWindow(kit.window);
}

int pump_messages() {
    if (!kit.window) return -1;
    if (kit.frame > 0) kit_show_window();
    if (kit_hooks.frame) kit_hooks.frame(kit.frame);
    kit.frame++;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return kit.closed || kit_stop_requested ? 1 : 0;
}

void* main_window_handle() { return kit.window; }

// --- modal dialogs over the window ---

// Only while a dialog or the system's own loop holds the frame loop: a timer message left over from one never draws.
static void draw_behind_dialog() {
    if (kit.dialog == kit_no_dialog && !kit.system_loop) return;
    kit_draw_behind_dialog();
}

static BOOL CALLBACK note_owned_dialog(HWND candidate, LPARAM found) {
    if (GetWindow(candidate, GW_OWNER) == kit.window && IsWindowVisible(candidate)) {
        *reinterpret_cast<HWND*>(found) = candidate;
        return FALSE;
    }
    return TRUE;
}

// The open dialog is answered as a person who backs out: Cancel for the file dialog, No for the question.
static void give_way_to_stop() {
    if (kit.dialog == kit_no_dialog || !kit.window || !(kit.closed || kit_stop_requested)) return;
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), note_owned_dialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    WPARAM answer = kit.dialog == kit_question_box ? IDNO : IDCANCEL;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
}

// A dialog's owner is on the screen before the dialog.
void kit_begin_dialog(KitDialogKind kind) {
    kit_show_window();
    kit.dialog = kind;
    if (kit.window) SetTimer(kit.window, kit_dialog_timer, 100, nullptr);
}

void kit_end_dialog() {
    if (kit.window && !kit.system_loop) KillTimer(kit.window, kit_dialog_timer);
    kit.dialog = kit_no_dialog;
    // A long stall: the pacing counts its ticks afresh.
    kit_pacing.next_tick = {};
}

// --- test hooks for the window ---

// Client coordinates are physical pixels; the test's are the frame's 512 by 320.
void kit_test_click(int x, int y) {
    if (!kit.window) return;
    RECT client;
    GetClientRect(kit.window, &client);
    int px = x * (client.right - client.left) / kit_config.width;
    int py = y * (client.bottom - client.top) / kit_config.height;
    SendMessageW(kit.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(px, py));
    SendMessageW(kit.window, WM_LBUTTONUP, 0, MAKELPARAM(px, py));
}

// As the close box does: the system menu's Close.
void kit_test_close_window() {
    if (kit.window) SendMessageW(kit.window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

static RECT window_rect() {
    RECT r = {};
    if (kit.window) GetWindowRect(kit.window, &r);
    return r;
}

int kit_test_window_x() { return window_rect().left; }
int kit_test_window_y() { return window_rect().top; }

// Read back from the window itself, not from the kit's copy: what GDI put on the screen, at the window's pixel
// at the top-left of the given 96-DPI one.
uint32_t kit_test_window_pixel(int x, int y) {
    if (!kit.window || x < 0 || y < 0 || x >= kit_config.width || y >= kit_config.height) return 0;
    HDC dc = GetDC(kit.window);
    COLORREF c = GetPixel(dc, kit_px(x), kit_px(y));
    ReleaseDC(kit.window, dc);
    if (c == CLR_INVALID) return 0;
    return 0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}
