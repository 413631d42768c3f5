// A drag-and-drop source for window tests under Xvfb: drops files on an X window through the XDND protocol, as a
// file manager does, and waits for the target to say it has taken them.
// Usage: xdnd_drop WINDOW X Y FILE...   (WINDOW: an X window id, decimal or 0x hex; X Y: the drop point inside it;
//        FILE: absolute paths, sent as percent-encoded file URIs in text/uri-list)
// Exits 0 once the target has answered the drop with XdndFinished, 1 with a message on anything else.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Generous: Wine fetches the data while it handles XdndEnter, and a busy machine may be slow to run it.
constexpr int answer_timeout_ms = 30000;
constexpr long our_xdnd_version = 5;

struct Atoms {
    Atom aware, enter, position, status, leave, drop, finished, selection, action_copy, uri_list, targets;
};

Display* display = nullptr;
Window source = 0;
Window target = 0;
Atoms atoms;
std::string uri_list;
int x_error_code = 0;

int note_x_error(Display*, XErrorEvent* error) {
    x_error_code = error->error_code;
    return 0;
}

Atoms intern_atoms() {
    auto atom = [](const char* name) { return XInternAtom(display, name, False); };
    return {atom("XdndAware"),      atom("XdndEnter"),     atom("XdndPosition"), atom("XdndStatus"),
            atom("XdndLeave"),      atom("XdndDrop"),      atom("XdndFinished"), atom("XdndSelection"),
            atom("XdndActionCopy"), atom("text/uri-list"), atom("TARGETS")};
}

// Every byte but the unreserved ones and '/' as %XX: spaces, '%', '&', '#', quotes and all of UTF-8.
std::string file_uri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char ch : path) {
        bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                     std::strchr("-._~/", ch) != nullptr;
        if (plain && ch != '\0') {
            uri += static_cast<char>(ch);
        } else {
            uri += '%';
            uri += hex[ch >> 4];
            uri += hex[ch & 15];
        }
    }
    return uri;
}

long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

// Waits up to ms for the next event; false when none came.
bool next_event(XEvent* event, long ms) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (XPending(display) > 0) {
            XNextEvent(display, event);
            return true;
        }
        long left = ms - elapsed_ms(start);
        if (left <= 0) return false;
        int fd = ConnectionNumber(display);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval wait = {left / 1000, (left % 1000) * 1000};
        select(fd + 1, &readable, nullptr, nullptr, &wait);
    }
}

// The target asks for the data (Wine does so while it handles XdndEnter): the URI list, or the list of targets.
void answer_selection_request(const XSelectionRequestEvent& request) {
    XSelectionEvent reply = {};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = request.property != None ? request.property : request.target;
    if (request.selection != atoms.selection) {
        reply.property = None;
    } else if (request.target == atoms.uri_list) {
        XChangeProperty(display, request.requestor, reply.property, atoms.uri_list, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uri_list.data()), static_cast<int>(uri_list.size()));
    } else if (request.target == atoms.targets) {
        Atom offered[2] = {atoms.targets, atoms.uri_list};
        XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(offered), 2);
    } else {
        reply.property = None;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
}

void send_message(Atom type, long l1, long l2, long l3, long l4) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(source);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// Serves the target's data requests until a client message of this type comes from it; false on timeout.
bool await_message(Atom type, XClientMessageEvent* got) {
    auto start = std::chrono::steady_clock::now();
    XEvent event;
    while (next_event(&event, answer_timeout_ms - elapsed_ms(start))) {
        if (event.type == SelectionRequest) answer_selection_request(event.xselectionrequest);
        if (event.type == ClientMessage && event.xclient.message_type == type) {
            *got = event.xclient;
            return true;
        }
    }
    return false;
}

// The server's time now, read from a property change on our own window: the selection needs a real timestamp.
Time server_time() {
    XSelectInput(display, source, PropertyChangeMask);
    unsigned char nothing = 0;
    XChangeProperty(display, source, XA_WM_NAME, XA_STRING, 8, PropModeAppend, &nothing, 0);
    XEvent event;
    while (next_event(&event, answer_timeout_ms))
        if (event.type == PropertyNotify && event.xproperty.window == source) return event.xproperty.time;
    return CurrentTime;
}

// The XDND version the target speaks (its XdndAware property), 0 when it takes no drops.
long target_version() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, target, atoms.aware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success ||
        data == nullptr)
        return 0;
    long version = count == 1 && format == 32 ? static_cast<long>(*reinterpret_cast<Atom*>(data)) : 0;
    XFree(data);
    return version;
}

int fail(const char* what) {
    std::fprintf(stderr, "xdnd_drop: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return fail("usage: xdnd_drop WINDOW X Y FILE...");
    target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    for (int i = 4; i < argc; ++i) uri_list += file_uri(argv[i]) + "\r\n";

    display = XOpenDisplay(nullptr);
    if (display == nullptr) return fail("cannot open the display");
    XSetErrorHandler(note_x_error);
    atoms = intern_atoms();
    source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);

    long version = target_version();
    XSync(display, False);
    if (x_error_code != 0) return fail("the target window does not exist");
    if (version < 3) return fail("the target window takes no drops (no XdndAware of version 3 or later)");
    if (version > our_xdnd_version) version = our_xdnd_version;

    Window child = 0;
    int root_x = 0, root_y = 0;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), x, y, &root_x, &root_y, &child);

    Time now = server_time();
    XSetSelectionOwner(display, atoms.selection, source, now);
    if (XGetSelectionOwner(display, atoms.selection) != source) return fail("cannot own the XdndSelection");

    // One type, so it travels in the message itself.
    send_message(atoms.enter, version << 24, static_cast<long>(atoms.uri_list), None, None);
    XClientMessageEvent answer = {};
    bool accepted = false;
    auto start = std::chrono::steady_clock::now();
    // A target may refuse a first position while it is still looking at the data; ask again until it takes it.
    while (!accepted && elapsed_ms(start) < answer_timeout_ms) {
        send_message(atoms.position, 0, (static_cast<long>(root_x) << 16) | (root_y & 0xFFFF), now,
                     static_cast<long>(atoms.action_copy));
        if (!await_message(atoms.status, &answer)) return fail("no XdndStatus came back for XdndPosition");
        accepted = (answer.data.l[1] & 1) != 0;
        if (!accepted) {
            XEvent event;
            while (next_event(&event, 100))
                if (event.type == SelectionRequest) answer_selection_request(event.xselectionrequest);
        }
    }
    if (!accepted) {
        send_message(atoms.leave, 0, 0, 0, 0);
        return fail("the target refused the drop at that point");
    }
    send_message(atoms.drop, 0, now, 0, 0);
    if (!await_message(atoms.finished, &answer)) return fail("no XdndFinished came back for XdndDrop");
    // Version 5 says whether the target took the files; earlier ones do not.
    if (version >= 5 && (answer.data.l[1] & 1) == 0) return fail("the target finished without taking the drop");
    std::printf("dropped %d files\n", argc - 4);
    XDestroyWindow(display, source);
    XCloseDisplay(display);
    return 0;
}
