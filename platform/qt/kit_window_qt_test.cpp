// Tests of the kit's window: life cycle, keys, the close box, stop signals and a clean failure without a display.
#include "platform/qt/kit_qt_test_support.h"
#include "platform/dialogs.h"
#include "platform/services.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QKeyEvent>
#include <QWidget>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

extern char** environ;

namespace {

using WindowTest = KitTest;

void send_key(QEvent::Type type, int key, bool repeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(static_cast<QWidget*>(main_window_handle()), &event);
}

TEST_F(WindowTest, EscapeIsKeyOneWhileHeld) {
    struct Step {
        const char* fault;
        QEvent::Type type;
        int key;
        bool repeat;
        int expected;
    };
    std::vector<Step> steps = {
        {"a key is down before any press", QEvent::None, 0, false, 0},
        {"Escape press not seen", QEvent::KeyPress, Qt::Key_Escape, false, 1},
        {"a held key is reported only once", QEvent::None, 0, false, 1},
        {"a repeat's release lets go of a held key", QEvent::KeyRelease, Qt::Key_Escape, true, 1},
        {"another key's release lets go of Escape", QEvent::KeyRelease, Qt::Key_A, false, 1},
        {"Escape release not seen", QEvent::KeyRelease, Qt::Key_Escape, false, 0},
        {"another key counts as Escape", QEvent::KeyPress, Qt::Key_Q, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.fault);
        if (step.type != QEvent::None) send_key(step.type, step.key, step.repeat);
        EXPECT_EQ(key_down(1), step.expected);
    }
    send_key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(key_down(2), 0) << "codes other than 1 report Escape";
}

TEST_F(WindowTest, EscapeTappedBetweenTwoLooksCountsOnce) {
    send_key(QEvent::KeyPress, Qt::Key_Escape);
    send_key(QEvent::KeyRelease, Qt::Key_Escape);
    EXPECT_EQ(key_down(1), 1) << "a quick tap was lost";
    EXPECT_EQ(key_down(1), 0) << "a tap counted more than once";
}

TEST_F(WindowTest, CloseBoxEndsTheLoopButKeepsTheWindow) {
    EXPECT_EQ(pump_messages(), 0);
    kit_test_close_window();
    EXPECT_NE(pump_messages(), 0);
    EXPECT_NE(pump_messages(), 0) << "the close is forgotten";
    EXPECT_TRUE(static_cast<QWidget*>(main_window_handle())->isVisible()) << "the window went before kit_end";
}

class StopSignalTest : public KitTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalTest, EndsTheLoop) {
    EXPECT_EQ(pump_messages(), 0);
    std::raise(GetParam());
    EXPECT_NE(pump_messages(), 0) << "the signal did not end the loop";
}

// SIGHUP (a closed terminal) once killed the program with status 129 and the settings unsaved.
INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// The frame loop waits while a dialog is open; the kit draws for it, or a batch's progress froze behind the box.
int frames_behind = 0;
uint32_t behind_colour = 0;
void draw_red_behind() {
    frames_behind++;
    set_draw_target(-2);
    clear_screen();
    draw_box(0, 0, 16, 16, rgb_color(255, 0, 0), 255, 1);
    present();
}

TEST_F(WindowTest, TheWindowBehindAnOpenQuestionKeepsDrawing) {
    struct Case {
        const char* fault;
        void (*draw)();
        bool drawn;
    };
    const Case cases[] = {
        {"the window behind an open box was never drawn", draw_red_behind, true},
        {"a frame was drawn with no hook set", nullptr, false},
    };
    for (const Case& c : cases) {
        set_draw_target(-2);
        clear_screen();
        present();
        frames_behind = 0;
        set_draw_behind_dialogs(c.draw);
        QTimer::singleShot(450, [] {
            behind_colour = kit_test_window_pixel(4, 4) & 0xFFFFFFu;
            QApplication::activeModalWidget()->close();
        });
        EXPECT_EQ(ask_yes_no("caption", "text"), 0);
        EXPECT_EQ(frames_behind >= 3, c.drawn) << c.fault << " (" << frames_behind << " frames)";
        EXPECT_EQ(behind_colour == 0xFF0000u, c.drawn) << c.fault;
    }
    set_draw_behind_dialogs(nullptr);
}

TEST(WindowLooks, CaptionAndTheBuiltInIcon) {
    kit_test_set_pacing(false);
    EXPECT_EQ(set_window_icon(7), -1) << "an icon we do not have";
    EXPECT_EQ(set_window_icon(101), 0);
    EXPECT_EQ(set_window_title("before"), 0);
    ASSERT_EQ(kit_init(), 0);
    auto* window = static_cast<QWidget*>(main_window_handle());
    EXPECT_FALSE(window->windowIcon().availableSizes().isEmpty()) << "the icon is not built into the program";
    EXPECT_EQ(window->windowTitle().toStdString(), "before");
    set_window_title("mirelo_win_tandrup");
    EXPECT_EQ(window->windowTitle().toStdString(), "mirelo_win_tandrup") << "caption not changed on an open window";
    kit_end();
}

// Runs this test program as a child that only calls kit_init, in the environment given.
struct ChildResult {
    int status = -1;
    std::string err;
};

ChildResult run_kit_init_child(const std::vector<std::string>& env) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::string self = "/proc/self/exe";
    std::vector<char*> argv = {self.data(), const_cast<char*>("--kit-init-only"), nullptr};
    std::vector<std::string> env_copy = env;
    std::vector<char*> envp;
    for (std::string& entry : env_copy) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    ChildResult result;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.err.append(buffer, size_t(n));
    close(pipe_fds[0]);
    if (spawned != 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// The environment of this process without the variables that choose a display.
std::vector<std::string> environment_without_display() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; entry++) {
        std::string text = *entry;
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_SESSION_TYPE="}) {
            if (text.rfind(name, 0) == 0) text.clear();
        }
        if (!text.empty()) env.push_back(text);
    }
    return env;
}

struct NoDisplayCase {
    const char* fault;
    std::vector<std::string> extra_env;
    const char* reason;  // words the one line must carry
};

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplayTest, KitInitFailsWithOneLine) {
    std::vector<std::string> env = environment_without_display();
    for (const std::string& extra : GetParam().extra_env) env.push_back(extra);
    ChildResult child = run_kit_init_child(env);
    EXPECT_EQ(child.status, 1) << "Qt aborted or kit_init reported success; stderr: " << child.err;
    ASSERT_FALSE(child.err.empty());
    EXPECT_EQ(child.err.find('\n'), child.err.size() - 1) << "not one line: " << child.err;
    EXPECT_NE(child.err.find("no window can be opened"), std::string::npos) << child.err;
    EXPECT_NE(child.err.find(GetParam().reason), std::string::npos) << child.err;
}

INSTANTIATE_TEST_SUITE_P(
    Environments, NoDisplayTest,
    ::testing::Values(NoDisplayCase{"no DISPLAY at all", {}, "DISPLAY is not set"},
                      NoDisplayCase{"an X display that is not there", {"QT_QPA_PLATFORM=xcb", "DISPLAY=:97"}, ":97"},
                      NoDisplayCase{
                          "a platform Qt does not have", {"QT_QPA_PLATFORM=nosuchplatform"}, "nosuchplatform"},
                      NoDisplayCase{"Wayland asked for without a compositor", {"QT_QPA_PLATFORM=wayland"}, "wayland"}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& info) { return "case" + std::to_string(info.index); });

TEST(NoDisplay, AListFallsBackToAPlatformThatWorks) {
    std::vector<std::string> env = environment_without_display();
    env.push_back("QT_QPA_PLATFORM=xcb;offscreen");
    ChildResult child = run_kit_init_child(env);
    EXPECT_EQ(child.status, 0) << child.err;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--kit-init-only") == 0) {
        set_window_title("kit_qt_test");
        if (kit_init() != 0) return 1;
        kit_end();
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
