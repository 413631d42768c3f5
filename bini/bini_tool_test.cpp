// Tests of the bini command run as a separate process: dump output, set, and exit statuses.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "bini/bini_codec.h"
#include "bini/store.h"
#include "bini/test_images.h"

namespace fs = std::filesystem;

namespace {

// Runs the built command through the shell and checks what a user would see: exit status, standard
// output and standard error. The fixture gives each test a fresh folder and removes it afterwards;
// run sends both streams to files in that folder and reads them back into a ToolRun. Input files
// come from the store's own calls, from the set command itself, or from hand-built payloads
// wrapped by image_of_payload and saved by write_image. One mixed payload serves both the dump
// tests and, once damaged, the refusal tests.
struct ToolRun {
    int status;
    std::string out, err;
};

// Inside single quotes the shell takes everything literally, backslashes included, which the \xHH
// arguments rely on. A single quote cannot stand there, so it closes the quotes, adds an escaped
// quote and opens them again: it's becomes 'it'\''s'. An empty argument becomes '' and still
// counts as one.
std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string text_of(const std::string& path) {
    std::vector<uint8_t> bytes = file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

class BiniTool : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override { fs::remove_all(dir); }

    ToolRun run(const std::vector<std::string>& args) {
        std::string command = quoted(BINI_TOOL_PATH);
        for (const auto& a : args) command += " " + quoted(a);
        command += " >" + quoted(dir + "/.out") + " 2>" + quoted(dir + "/.err");
        int raw = std::system(command.c_str());
        // A command ended by a signal gives -1, which matches none of the statuses the tests
        // expect.
        ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text_of(dir + "/.out"), text_of(dir + "/.err")};
        // Both capture files go before the test continues, so the folder holds just what the test
        // and the command made.
        fs::remove(dir + "/.out");
        fs::remove(dir + "/.err");
        return r;
    }

    std::string write_image(const std::string& name, const std::vector<uint8_t>& image) {
        std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
        return path;
    }

    std::string dir;
};

TEST_F(BiniTool, DumpOfTheDefaultSettingsFileShowsTheSixOptions) {
    std::string path = dir + "/option.bini";
    int h = store_open_file(path);
    // The keys are set in an order unlike the sorted one expected below, and size alone is not 0,
    // so an unsorted dump or a value under the wrong key shows.
    const char* keys[] = {"noise", "size", "output", "core", "caution", "eng"};
    const int64_t defaults[] = {0, 3, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i) store_set_int(*store_from_handle(h), "option", keys[i], defaults[i]);
    ASSERT_EQ(store_save(h), 0);
    store_close(h);
    ToolRun r = run({"dump", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "option\tcaution\tint\t0\n"
              "option\tcore\tint\t0\n"
              "option\teng\tint\t0\n"
              "option\tnoise\tint\t0\n"
              "option\toutput\tint\t0\n"
              "option\tsize\tint\t3\n");
}

// The number after p is the index of the entry's section in the order the names were appended: 0
// is "z s", 1 is the name starting with a. The dump must therefore print section 1 first.
std::vector<uint8_t> mixed_payload() {
    std::vector<uint8_t> p;
    append_section_count(p, 2);
    append_name(p, "z s");
    append_name(p, std::string("a\t\\\x01\xe6", 5));
    // The length is given because the string holds a zero byte; built from the literal alone it
    // would end after x. The ~ is 0x7E, the last byte printed as it is, and 0x7F is the first one
    // above it that is escaped.
    append_string_entry(p, 0, "str", std::string("x\0y\\\t~\x7f", 7));
    // Negative zero compares equal to zero, so a lost sign would show only in the printed -0.
    append_double_entry(p, 0, "neg0", -0.0);
    append_double_entry(p, 0, "tenth", 0.1);
    append_double_entry(p, 0, "inf", -std::numeric_limits<double>::infinity());
    append_int_entry(p, 1, "min", INT64_MIN);
    append_int_entry(p, 0, "B", 1);  // capital sorts before lower case
    return p;
}

const char* mixed_dump =
    "a\\x09\\x5C\\x01\\xE6\tmin\tint\t-9223372036854775808\n"
    "z s\tB\tint\t1\n"
    "z s\tinf\tdouble\t-inf\n"
    "z s\tneg0\tdouble\t-0\n"
    "z s\tstr\tstring\tx\\x00y\\x5C\\x09~\\x7F\n"
    "z s\ttenth\tdouble\t0.10000000000000001\n";

TEST_F(BiniTool, DumpReadsEveryFormInByteOrderWithEscapes) {
    struct Case {
        const char* fault;
        std::vector<uint8_t> image;
    };
    // One expected text serves all three cases, since compression and scrambling change the bytes
    // of the file but not its entries.
    const std::vector<Case> cases = {
        {"plain file misprinted", image_of_payload(mixed_payload(), false, false)},
        {"scrambled file not unscrambled", image_of_payload(mixed_payload(), false, true)},
        {"compressed file not expanded", image_of_payload(compress_payload(mixed_payload()), true, false)},
    };
    for (const auto& c : cases) {
        ToolRun r = run({"dump", write_image("f.bini", c.image)});
        EXPECT_EQ(r.status, 0) << c.fault << ": " << r.err;
        EXPECT_EQ(r.out, mixed_dump) << c.fault;
    }
}

TEST_F(BiniTool, DumpNamesWhyAFileIsRefused) {
    std::vector<uint8_t> good = image_of_payload(mixed_payload(), false, false);
    std::vector<uint8_t> magic = good, sum = good;
    magic[0] = 'b';
    // The checksum is stored in bytes 22 to 29, so this flips a bit outside it and the stored sum
    // no longer fits.
    sum[35] ^= 4;
    struct Case {
        const char* fault;
        std::vector<uint8_t> image;
        const char* reason;
    };
    // The last image wraps eight bytes of value 1 as its payload. It has to pass the checksum and
    // be refused for its contents, or the reason would be a different one.
    const std::vector<Case> cases = {
        {"short file not named", std::vector<uint8_t>(good.begin(), good.begin() + 20), "too short"},
        {"bad magic not named", magic, "bad magic"},
        {"damaged byte not named", sum, "checksum mismatch"},
        {"cut record not named", image_of_payload(std::vector<uint8_t>(8, 1), false, false), "malformed payload"},
    };
    for (const auto& c : cases) {
        ToolRun r = run({"dump", write_image("bad.bini", c.image)});
        EXPECT_EQ(r.status, 1) << c.fault;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.fault << ": " << r.err;
        // A refusal prints one message: neither the missing-file line nor the usage text may
        // follow it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.fault << ": not one line";
        EXPECT_TRUE(r.out.empty()) << c.fault;
    }
    ToolRun missing = run({"dump", dir + "/nothing.bini"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no such file"), std::string::npos) << missing.err;
}

TEST_F(BiniTool, SetCreatesAddsAndReplaces) {
    std::string path = dir + "/sub/s.bini";
    // Neither the file nor the folder sub exists yet, so this call has to start from an empty
    // store and create both.
    EXPECT_EQ(run({"set", path, "option", "size", "int", "2"}).status, 0) << "missing file and folder not created";
    EXPECT_EQ(run({"set", path, "option", "noise", "int", "1"}).status, 0);
    // The entry changes from int to double, so the type must be replaced with the value. nan
    // passes the overflow check because comparisons with it are false.
    EXPECT_EQ(run({"set", path, "option", "size", "double", "nan"}).status, 0);
    // The command receives the four characters \x09, not a tab, and has to decode them itself.
    EXPECT_EQ(run({"set", path, "p\\x09q", "k", "string", "a\\x00b\\x5Cc d"}).status, 0);
    ToolRun r = run({"dump", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "option\tnoise\tint\t1\n"
              "option\tsize\tdouble\tnan\n"
              "p\\x09q\tk\tstring\ta\\x00b\\x5Cc d\n")
        << "escapes not read back as bytes, or an entry lost";
    EXPECT_EQ(fs::directory_iterator(dir + "/sub")->path().filename(), "s.bini") << "temporary file left";
}

TEST_F(BiniTool, SetRefusesBadFilesAndBadArguments) {
    std::vector<uint8_t> damaged = image_of_payload(mixed_payload(), false, false);
    damaged.back() ^= 1;
    std::string bad = write_image("bad.bini", damaged);
    ToolRun refused = run({"set", bad, "option", "size", "int", "1"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("checksum mismatch"), std::string::npos);
    // Comparing the whole content shows that set stopped at the checksum, before any write.
    EXPECT_EQ(file_bytes(bad), damaged) << "rejected file changed by set";

    // A save that fails says why, in the system's words.
    ToolRun blocked = run({"set", bad + "/inside.bini", "option", "size", "int", "1"});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find(": cannot save: " + std::string(std::strerror(ENOTDIR)) + "\n"), std::string::npos)
        << blocked.err;
    fs::create_directories(dir + "/folder.bini");
    // A folder exists but cannot be read as a file, so set has to stop at the read and not treat
    // it as missing.
    ToolRun unreadable = run({"set", dir + "/folder.bini", "option", "size", "int", "1"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find(": cannot read: " + std::string(std::strerror(EISDIR)) + "\n"), std::string::npos)
        << unreadable.err;

    std::string path = dir + "/ok.bini";
    // The int case is one more than the largest 64-bit value, 9223372036854775807. In the cut
    // escape, \x4 lacks its second digit and meets the end of the text.
    const std::vector<std::pair<const char*, std::vector<std::string>>> usage_cases = {
        {"no arguments accepted", {}},
        {"unknown command accepted", {"show", path}},
        {"missing value accepted", {"set", path, "s", "k", "int"}},
        {"unknown type accepted", {"set", path, "s", "k", "float", "1"}},
        {"trailing junk after an int accepted", {"set", path, "s", "k", "int", "12x"}},
        {"int overflow wrapped", {"set", path, "s", "k", "int", "9223372036854775808"}},
        {"empty int read as 0", {"set", path, "s", "k", "int", ""}},
        {"double overflow read as infinity", {"set", path, "s", "k", "double", "1e999"}},
        {"lone backslash accepted", {"set", path, "s", "k", "string", "a\\q"}},
        {"cut escape accepted", {"set", path, "s", "k", "string", "a\\x4"}},
        {"256-byte key accepted", {"set", path, "s", std::string(256, 'k'), "int", "1"}},
    };
    for (const auto& c : usage_cases) {
        std::vector<std::string> args = c.second;
        ToolRun r = run(args);
        EXPECT_EQ(r.status, 2) << c.first;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << c.first;
    }
    // The set cases share this path and are refused before the file is opened, so one check at the
    // end covers them.
    EXPECT_FALSE(fs::exists(path)) << "a refused set wrote a file";
}

}  // namespace
