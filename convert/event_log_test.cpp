// The log: one line per event whatever the file name holds, rotation past 1 MiB, failures to write, two writers.
#include "convert/event_log.h"
#include "test_support/file_bytes.h"
#include "test_support/temp_folder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct LineCase {
    const char* fault;
    int64_t time;
    std::string subject, reason, line;
};

// log_line takes the time as an argument, so whole lines can be compared without a clock or a
// file. A newline, 0x0a, becomes E2 90 8A, which is U+240A. These bytes are all above 0x7f, so a
// text that already holds pictures passes through unchanged. The row with a NUL gives its length,
// 11, because a plain literal would end at the NUL.
TEST(EventLog, OneLinePerEventWhateverTheNameHolds) {
    const std::vector<LineCase> cases = {
        {"the plain form: UTC time, path, reason", 1797202201, "/pics/cat.jpg", "exit status 3",
         "2026-12-13T22:50:01Z\t/pics/cat.jpg\texit status 3\n"},
        {"the epoch is written as a date, not a number", 0, "a", "b", "1970-01-01T00:00:00Z\ta\tb\n"},
        {"a newline in a file name must not start a second line", 0, "/p/line\nbreak.png", "SIGSEGV",
         "1970-01-01T00:00:00Z\t/p/line\u240abreak.png\tSIGSEGV\n"},
        {"a tab in a name must not add a field", 0, "/p/a\tb.png", "x", "1970-01-01T00:00:00Z\t/p/a\u2409b.png\tx\n"},
        {"a Windows path had every backslash doubled", 0, "C:\\pics\\new\\cat.jpg", "cannot write in D:\\out",
         "1970-01-01T00:00:00Z\tC:\\pics\\new\\cat.jpg\tcannot write in D:\\out\n"},
        {"other control bytes become their pictures", 0, std::string("/p/\r\x1b\x7f\0.png", 11), "x",
         "1970-01-01T00:00:00Z\t/p/\u240d\u241b\u2421\u2400.png\tx\n"},
        {"Latin-1 and UTF-8 bytes are kept as they are", 0, "/p/caf\xe9 \xe7\x8c\xab.png", "\xe5\xa4\xb1\xe6\x95\x97",
         "1970-01-01T00:00:00Z\t/p/caf\xe9 \xe7\x8c\xab.png\t\xe5\xa4\xb1\xe6\x95\x97\n"},
        {"a reason from stderr with a line end stays on the line", 0, "a", "bad\r\n",
         "1970-01-01T00:00:00Z\ta\tbad\u240d\u240a\n"},
        {"a reason already made printable is not changed again", 0, "a", "line\u240abreak",
         "1970-01-01T00:00:00Z\ta\tline\u240abreak\n"},
    };
    for (const LineCase& c : cases) EXPECT_EQ(log_line(c.time, c.subject, c.reason), c.line) << c.fault;
}

using EventLogFile = TempFolderTest;

struct RotateCase {
    const char* fault;
    uintmax_t size_before;  // of the log before the append; 0 for none
    bool rotated;
};

// The limit is tested with "greater than": 1048576 bytes stay in place and 1048577 are moved
// aside. Each case first writes a fresh older copy, so it shows both when that copy must be
// replaced and when it must be left alone.
TEST_F(EventLogFile, RotatesOncePast1MiBReplacingTheOlderCopy) {
    const std::vector<RotateCase> cases = {
        {"no log yet: a new one is started", 0, false},
        {"exactly 1 MiB has not passed the limit", 1024 * 1024, false},
        {"one byte past 1 MiB is moved aside before the next line", 1024 * 1024 + 1, true},
    };
    for (const RotateCase& c : cases) {
        fs::remove(log_path(dir));
        std::ofstream(rotated_log_path(dir)) << "older copy\n";
        // The new line holds no '#', so finding one in the log means that old content is still
        // there.
        std::string before(c.size_before, '#');
        if (c.size_before > 0) std::ofstream(log_path(dir), std::ios::binary) << before;

        ASSERT_EQ(log_append(dir, "/pics/a.jpg", "exit status 1"), 0) << c.fault;

        std::string log = read_file(log_path(dir));
        std::string rotated = read_file(rotated_log_path(dir));
        if (c.rotated) {
            EXPECT_EQ(rotated, before) << c.fault;
            EXPECT_EQ(log.find('#'), std::string::npos) << "the new log holds only the new line: " << c.fault;
        } else {
            EXPECT_EQ(rotated, "older copy\n") << c.fault;
            EXPECT_EQ(log.substr(0, before.size()), before) << "appended, not rewritten: " << c.fault;
        }
        // The tail is 27 bytes: a tab, 11 for the path, a tab, 13 for the reason and the newline.
        // The time before it is that of the append and is not compared.
        EXPECT_EQ(log.substr(log.size() - 27), "\t/pics/a.jpg\texit status 1\n") << c.fault;
    }
}

// A path that goes through a regular file cannot be opened by anyone, whereas a folder without
// write permission would not stop a test run as root.
TEST_F(EventLogFile, AnUnwritableLogIsReportedNotThrown) {
    std::ofstream(dir + "/file") << "x";
    EXPECT_EQ(log_append(dir + "/file", "a", "b"), -1) << "a start directory through a regular file cannot hold a log";
}

struct NodeCase {
    const char* fault;
    // Returns 0 on success, as mkfifo, mknod and mkdir do.
    std::function<int(const std::string&)> make;  // makes the node at the log's path
    mode_t kind;                                  // S_IFIFO, ...
    bool reader = false;                          // something holds the pipe open for reading
};

// Something that is no regular file at the log's name: the append must refuse it at once, write nothing into it,
// leave it as it is, and have the refusal told once. Should an append hang on a pipe, a reader opened after 5 s
// lets it go, and the case fails.
TEST_F(EventLogFile, ANodeThatIsNoFileIsRefusedAtOnceAndToldOnce) {
    auto pipe = [](const std::string& p) { return mkfifo(p.c_str(), 0600); };
    const std::vector<NodeCase> cases = {
        {"a named pipe with no reader held the writer for ever", pipe, S_IFIFO},
        {"a named pipe with a reader took the log's lines", pipe, S_IFIFO, true},
        {"a character device swallowed the lines and was called a success",
         [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)); }, S_IFCHR},
        {"a folder named as the log", [](const std::string& p) { return mkdir(p.c_str(), 0700); }, S_IFDIR},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string path = log_path(dir);
        fs::remove_all(path);
        // Making a character device needs privilege on Linux; without it the test ends here and
        // the later cases are not run.
        ASSERT_EQ(c.make(path), 0);
        // O_NONBLOCK lets the read end open although there is no writer. With a reader present,
        // even a non-blocking open for writing succeeds, so only a look at the file's type can
        // refuse this pipe.
        int reader = c.reader ? open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        // The refusal state belongs to the process and would otherwise still be "told" from the
        // case before.
        log_forget_told_refusal();
        EXPECT_FALSE(log_refusal_to_tell()) << "a refusal told before any";
        std::atomic<bool> returned{false}, released{false};
        std::thread release([&] {
            // 500 waits of 10 ms make the 5 s; the loop ends early once both appends have
            // returned.
            for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (returned || c.kind != S_IFIFO) return;
            released = true;
            // The read end stays open until the appends return, so a writer let go by it does not
            // then write into a pipe without a reader.
            int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
            while (!returned) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (fd >= 0) close(fd);
        });
        const int appended = log_append(dir, "/pics/a.jpg", "exit status 1");
        // A second refusal must not queue a second telling: the state moves to "seen" only from
        // "none", so this one changes nothing.
        const int again = log_append(dir, "/pics/b.jpg", "exit status 1");
        // Must come before the join, or the thread would sit out its 5 s and then report a
        // release.
        returned = true;
        release.join();
        EXPECT_FALSE(released) << "the append waited on the pipe";
        EXPECT_EQ(appended, -1);
        EXPECT_EQ(again, -1);
        EXPECT_TRUE(log_refusal_to_tell()) << "the refusal was not there to tell";
        EXPECT_FALSE(log_refusal_to_tell()) << "the refusal was told twice";
        if (reader >= 0) {
            char buf[256];
            // 0 means that no writer has the pipe open, and -1 that one has but sent nothing; only
            // bytes in the pipe give a positive count.
            EXPECT_LE(read(reader, buf, sizeof buf), 0) << "lines went into the pipe";
            close(reader);
        }
        struct stat st;
        // lstat does not follow links, so a symbolic link put in the node's place would be noticed
        // too.
        EXPECT_TRUE(lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == c.kind) << "the node was replaced";
        fs::remove_all(path);
    }
    // Left at "told", the state would make the last check below pass whatever the append did.
    log_forget_told_refusal();
    EXPECT_EQ(log_append(dir, "/pics/a.jpg", "exit status 1"), 0) << "a regular file is refused";
    EXPECT_FALSE(log_refusal_to_tell()) << "a good append told a refusal";
}

// Each line is 324 bytes, so 1000 of them come to 324000, well under the rotation limit, and all
// stay in one file. The writers ignore the result of log_append; a line given up while waiting for
// the lock shows as a count below 1000.
TEST_F(EventLogFile, TwoWritersNeverSplitALine) {
    auto write_many = [this](const char* who) {
        for (int i = 0; i < 500; ++i) log_append(dir, who, std::string(300, who[0]));
    };
    std::thread a(write_many, "a"), b(write_many, "b");
    a.join();
    b.join();
    std::istringstream in(read_file(log_path(dir)));
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        // The time takes 20 characters and a tab follows, so index 21 is the writer's letter. The
        // rest must be that letter's own text at full length, which a line mixed from both writers
        // would not be.
        char who = line[21];
        EXPECT_EQ(line.substr(21), std::string(1, who) + "\t" + std::string(300, who)) << "line " << lines;
    }
    EXPECT_EQ(lines, 1000);
}

}  // namespace
