// Finds out, before Qt is started, whether a window can be opened: Qt aborts the process when its platform fails.
#include "platform/qt/kit_state.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>

#include <dlfcn.h>

#include <cstdlib>

static std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// libxcb is what Qt's xcb platform connects through; asking it directly sees the same display,
// authorisation included. It is loaded at run time so that the program needs no X headers to build.
static std::string x_display_problem() {
    std::string display = env_text("DISPLAY");
    if (display.empty()) return "no X display (DISPLAY is not set)";
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) return "the X client library libxcb.so.1 is missing";
    using connect_fn = void* (*)(const char*, int*);
    using error_fn = int (*)(void*);
    using disconnect_fn = void (*)(void*);
    auto connect = reinterpret_cast<connect_fn>(dlsym(xcb, "xcb_connect"));
    auto has_error = reinterpret_cast<error_fn>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<disconnect_fn>(dlsym(xcb, "xcb_disconnect"));
    std::string problem;
    if (!connect || !has_error || !disconnect) {
        problem = "the X client library libxcb.so.1 is unusable";
    } else {
        void* connection = connect(display.c_str(), nullptr);
        if (has_error(connection)) problem = "the X display \"" + display + "\" cannot be reached";
        disconnect(connection);
    }
    return problem;
}

static bool plugin_installed(const QString& name) {
    QStringList dirs;
    std::string platform_dir = env_text("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!platform_dir.empty()) dirs << QString::fromLocal8Bit(platform_dir.c_str());
    for (const QString& dir : QString::fromLocal8Bit(env_text("QT_PLUGIN_PATH").c_str()).split(':', Qt::SkipEmptyParts))
        dirs << dir + QStringLiteral("/platforms");
    dirs << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    for (const QString& dir : dirs) {
        if (!QDir(dir).entryList({QStringLiteral("libq") + name + QStringLiteral("*.so")}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

static std::string platform_problem(const QString& platform) {
    QString name = platform.section(':', 0, 0).trimmed();
    if (!plugin_installed(name)) return "the Qt platform plugin \"" + name.toStdString() + "\" is not installed";
    if (name == QStringLiteral("xcb")) return x_display_problem();
    if (name.startsWith(QStringLiteral("wayland")) && env_text("WAYLAND_DISPLAY").empty())
        return "no Wayland display (WAYLAND_DISPLAY is not set)";
    return "";
}

// QT_QPA_PLATFORM may list several platforms that Qt tries in turn; unset, Qt on Linux uses xcb,
// after Wayland in a Wayland session.
std::string kit_display_problem() {
    QString wanted = QString::fromLocal8Bit(env_text("QT_QPA_PLATFORM").c_str());
    QStringList platforms = wanted.split(';', Qt::SkipEmptyParts);
    if (platforms.isEmpty()) {
        if (env_text("XDG_SESSION_TYPE") == "wayland") platforms << QStringLiteral("wayland");
        platforms << QStringLiteral("xcb");
    }
    std::string first_problem;
    for (const QString& platform : platforms) {
        std::string problem = platform_problem(platform);
        if (problem.empty()) return "";
        if (first_problem.empty()) first_problem = problem;
    }
    return first_problem;
}
