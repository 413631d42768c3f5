// The working directory wrappers: exact paths of any length, refusals that leave the directory where it was;
// whether a process lives; whether a folder takes new files and how long their names may be.
#include "platform/services.h"
#include "test_support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The cases share one piece of state, the process's working directory, so they run in table order:
// a refused case expects the directory the last successful one left.
TEST(Services, WorkingDirectory) {
    const std::string root = make_temp_folder("services_test");
    ASSERT_FALSE(root.empty());
    std::string saved = start_directory();
    std::string deep = root;
    // Each round adds 101 bytes, 606 in all, so start_directory outgrows its 256-byte buffer and
    // the doubled 512 before getcwd succeeds. Each name stays at 100 bytes, below the limit for a
    // single name.
    for (int i = 0; i < 6; ++i) deep += "/" + std::string(100, 'a' + i);  // past 260 and any first guess of a buffer
    std::string japanese = root + "/日本語 フォルダ";
    fs::create_directories(deep);
    fs::create_directories(japanese);
    std::ofstream(root + "/file") << "x";

    struct Case {
        const char* fault;
        std::string dir;
        int result;
        std::string after;
    };
    // The NUL case starts with root, which exists: cut at the NUL, the path would lead there and
    // chdir would succeed, so both the result and the directory afterwards would differ.
    const std::vector<Case> cases = {
        {"a path of 600 bytes must be read back whole", deep, 0, deep},
        {"UTF-8 names must come back unchanged", japanese, 0, japanese},
        {"a path through a file fails and stays put", root + "/file/x", -1, japanese},
        {"an empty path fails instead of meaning here", "", -1, japanese},
        {"a NUL must not cut the path to another folder", root + std::string(1, '\0') + "/x", -1, japanese},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set_working_directory(c.dir), c.result) << c.fault;
        // The comparison is by text and getcwd returns a path without symbolic links, so root must
        // not contain one.
        EXPECT_EQ(start_directory(), c.after) << c.fault;
    }
    // Leave the tree before deleting it; in a removed directory getcwd fails and start_directory
    // returns "" to whatever runs next in this process.
    set_working_directory(saved);
    fs::remove_all(root);
}

TEST(Services, MachineFacts) {
    EXPECT_GE(processor_count(), 1) << "a thread count is derived from it and must never be 0";
    if (sizeof(void*) == 8) {
        EXPECT_EQ(is_64bit_system(), 1) << "a 64-bit build would start the 32-bit up-scaler";
    }
}

// A process that ended and was reaped: its id is free, as after a crash of the program that used it.
int gone_pid() {
    pid_t child = fork();
    // _exit skips the exit handlers and stdio buffers the child copied from the test program,
    // which would otherwise run or be flushed twice.
    if (child == 0) _exit(0);
    // Until it is reaped, an ended child is a zombie that kill(pid, 0) still finds, and
    // process_alive would return 1.
    waitpid(child, nullptr, 0);
    return static_cast<int>(child);
}

TEST(Services, ProcessAlive) {
    struct Case {
        const char* fault;
        int pid;
        int alive;
    };
    const std::vector<Case> cases = {
        {"our own process lives", static_cast<int>(getpid()), 1},
        {"init lives, though a process of another user may not be signalled", 1, 1},
        {"a reaped child is gone: its temporary files must be cleaned up", gone_pid(), 0},
        {"0 would ask about our whole process group", 0, 0},
        {"-1 would ask about every process", -1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(process_alive(c.pid), c.alive) << c.fault;
}

TEST(Services, FolderWriteErrorAndNameLimit) {
    const std::string root = make_temp_folder("services_test");
    ASSERT_FALSE(root.empty());
    std::ofstream(root + "/file") << "x";
    struct Case {
        const char* fault;
        std::string dir;
        int error;
    };
    // The empty path and the NUL get ENOENT from folder_write_error itself; the other errors are
    // the errno access() sets.
    const std::vector<Case> cases = {
        {"a plain folder takes files", root, 0},
        {"a folder that is not there is named as such", root + "/missing", ENOENT},
        {"a path through a regular file cannot take files", root + "/file/sub", ENOTDIR},
        {"an empty path is no folder", "", ENOENT},
        {"a NUL must not cut the path to another folder", root + std::string(1, '\0') + "/x", ENOENT},
    };
    for (const Case& c : cases) EXPECT_EQ(folder_write_error(c.dir), c.error) << c.fault;
    EXPECT_EQ(file_name_limit(root), 255) << "ext4 and tmpfs take 255-byte names";
    EXPECT_EQ(file_name_limit(root + "/missing"), NAME_MAX) << "a folder that cannot be asked falls back to NAME_MAX";
    fs::remove_all(root);
}

}  // namespace
