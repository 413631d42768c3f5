// Tests of the kit's window: stop signals, the caption and icon, a clean failure without a display, and the Qt side of
// the window tests both kits run (keys and question boxes as a person makes them).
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

// Runs the kit's window in this process where a failure can be checked directly, and in a child
// process where Qt might abort. The display tests start this same program with --kit-init-only;
// main then only opens and closes the kit, and its exit status and stderr are the result. Without
// that argument main runs the tests. The functions after the namespace are what the shared window
// tests call, and those that use main_window_handle need an open window.
extern char** environ;

namespace {

class StopSignalTest : public KitTest, public ::testing::WithParamInterface<int> {};

// raise returns only after the handler has run, so the very next pump_messages must report the
// stop. The pump before it shows that the loop had not ended already.
TEST_P(StopSignalTest, EndsTheLoop) {
    EXPECT_EQ(pump_messages(), 0);
    std::raise(GetParam());
    EXPECT_NE(pump_messages(), 0) << "the signal did not end the loop";
}

// SIGHUP (a closed terminal) once killed the program with status 129 and the settings unsaved.
INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Gives "TERM" for SIGTERM; test names may hold only letters, digits
                             // and underscores.
                             return std::string(sigabbrev_np(info.param));
                         });

TEST(WindowLooks, CaptionAndTheBuiltInIcon) {
    kit_test_set_pacing(false);
    EXPECT_EQ(set_window_icon(7), -1) << "an icon we do not have";
    EXPECT_EQ(set_window_icon(kit_program_icon), 0);
    // Set before any window exists, so kit_init has to keep the caption and apply it to the window
    // it makes.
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
    // Stays -1 when no child ran; a real exit status is 0 to 255.
    int status = -1;
    std::string err;
};

// The child's stderr is read to its end before waitpid, so a child that writes more than the pipe
// holds cannot block while this process waits for it.
ChildResult run_kit_init_child(const std::vector<std::string>& env) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    // Still names this program when looked up in the new process, which runs the same image until
    // the exec.
    std::string self = "/proc/self/exe";
    std::vector<char*> argv = {self.data(), const_cast<char*>("--kit-init-only"), nullptr};
    std::vector<std::string> env_copy = env;
    std::vector<char*> envp;
    // By reference: envp points into env_copy's strings, which must live until posix_spawn
    // returns.
    for (std::string& entry : env_copy) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process holds a write end, the read loop below would never see the end of the
    // pipe.
    close(pipe_fds[1]);
    ChildResult result;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.err.append(buffer, size_t(n));
    close(pipe_fds[0]);
    // Without a child, waitpid would have no valid pid to wait for.
    if (spawned != 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    // An abort (SIGABRT, 6) gives 134, so it cannot pass for the 1 of a clean failure.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// The environment of this process without the variables that choose a display.
std::vector<std::string> environment_without_display() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; entry++) {
        std::string text = *entry;
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_SESSION_TYPE="}) {
            // Matches only at the start and with the '=': "DISPLAY=:0" goes, "DISPLAY_X=1" stays.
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
    // The first newline must be the last character: "abc\n" has size 4 and the newline at 3. Empty
    // text would pass here, as npos equals 0 - 1, hence the ASSERT above.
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

// Qt tries the listed platforms in order: xcb finds no display, offscreen needs none.
TEST(NoDisplay, AListFallsBackToAPlatformThatWorks) {
    std::vector<std::string> env = environment_without_display();
    env.push_back("QT_QPA_PLATFORM=xcb;offscreen");
    ChildResult child = run_kit_init_child(env);
    EXPECT_EQ(child.status, 0) << child.err;
}

}  // namespace

// Letters are given as capitals: 'C' - 'A' is 2, which makes Qt::Key_C. sendEvent delivers at
// once, so the window has handled the key on return.
void test_key(int key, TestKeyEvent event) {
    int qt_key = key == kit_key_escape ? int(Qt::Key_Escape) : int(Qt::Key_A) + (key - 'A');
    QKeyEvent sent(event == test_key_press ? QEvent::KeyPress : QEvent::KeyRelease, qt_key, Qt::NoModifier, QString(),
                   event == test_key_repeat);
    QCoreApplication::sendEvent(static_cast<QWidget*>(main_window_handle()), &sent);
}

bool test_window_visible() { return static_cast<QWidget*>(main_window_handle())->isVisible(); }

// The timer fires in whichever event loop runs then, also the one inside a modal box, so it can be
// set before a call that blocks.
void test_after(int milliseconds, void (*then)()) { QTimer::singleShot(milliseconds, then); }

// Closing the box takes its escape button, which ask_yes_no sets to No. False means no modal box
// was up.
bool test_answer_no() {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return false;
    box->close();
    return true;
}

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
