// The bini command: prints every entry of a settings file, or sets one value in it.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bini/bini_codec.h"
#include "bini/bini_format.h"
#include "common/files.h"
#include "common/program_arguments.h"
#include "bini/store.h"

static const char* const usage_text =
    "usage: bini dump FILE\n"
    "       bini set FILE SECTION KEY int|double|string VALUE\n"
    "dump prints SECTION<TAB>KEY<TAB>TYPE<TAB>VALUE per entry; bytes outside printable ASCII,\n"
    "tab and backslash appear as \\xHH, and set reads \\xHH the same way in SECTION, KEY and\n"
    "string VALUE (a literal backslash is \\x5C).\n";

// Exit code 2 is for a wrong command line, including a bad value given to set; failures with the
// file itself give 1.
static int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

// Escaping tabs and line ends keeps each dumped entry on one line with clear columns. Backslash is
// escaped too, so an escape in the output cannot be confused with literal text.
static std::string escape_bytes(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Unsigned, so byte 0xE9 compares as 233 and prints as \xE9 without sign extension.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c <= 0x7E && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The reverse of escape_bytes; -1 on a backslash not followed by xHH.
static int unescape_bytes(const char* text, std::string& out) {
    out.clear();
    // On failure out keeps what was converted so far, so callers must check the result before
    // using it.
    for (size_t i = 0; text[i] != '\0'; ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        if (text[i + 1] != 'x') return -1;
        // Each character is looked at only after the one before it was accepted. The terminating
        // zero is neither x nor a hex digit, so a text cut short, such as \x4, stops there and is
        // not read past its end.
        int high = hex_digit(text[i + 2]);
        int low = high < 0 ? -1 : hex_digit(text[i + 3]);
        if (low < 0) return -1;
        // \x5C gives 5 * 16 + 12 = 92, the backslash. \x00 is allowed too and puts a zero byte
        // into the string.
        out.push_back(static_cast<char>(high * 16 + low));
        // Skips three of the four characters; the loop step skips the last.
        i += 3;
    }
    return 0;
}

// Reads and decodes file into store. 0 when it was read, 1 when it is missing, -1 after a message.
static int load_file(const char* file, BiniStore& store) {
    std::vector<uint8_t> image;
    std::string why;
    int read = read_whole_file(file, image, &why);
    // No message here, because a missing file is an error for dump but a normal start for set.
    if (read == 1) return 1;
    if (read < 0) {
        std::fprintf(stderr, "bini: %s: cannot read: %s\n", file, why.c_str());
        return -1;
    }
    BiniReject reason = bini_accepted;
    if (bini_decode_reason(image, store, store.scramble_key, &reason) < 0) {
        std::fprintf(stderr, "bini: %s: rejected: %s\n", file, bini_reject_text(reason));
        return -1;
    }
    return 0;
}

// Sorts a copy of the pointers, so the store's own order, which the encoder writes, does not
// change. The nodes still belong to the store, which must outlive the result.
template <typename Node>
static std::vector<const Node*> sorted_by_name(const std::vector<Node*>& nodes) {
    std::vector<const Node*> sorted(nodes.begin(), nodes.end());
    std::sort(sorted.begin(), sorted.end(), [](const Node* a, const Node* b) { return a->first < b->first; });
    return sorted;
}

// An entry of another type, such as value_none, prints nothing. Seventeen significant digits are
// enough to read the same finite double back.
static void print_entry(const std::string& section, const std::string& key, const BiniEntry& entry) {
    std::string prefix = escape_bytes(section) + "\t" + escape_bytes(key) + "\t";
    if (entry.type == value_int)
        std::printf("%sint\t%" PRId64 "\n", prefix.c_str(), std::get<int64_t>(entry.value));
    else if (entry.type == value_double)
        std::printf("%sdouble\t%.17g\n", prefix.c_str(), std::get<double>(entry.value));
    else if (entry.type == value_string)
        std::printf("%sstring\t%s\n", prefix.c_str(), escape_bytes(std::get<std::string>(entry.value)).c_str());
}

static int run_dump(const char* file) {
    BiniStore store;
    int loaded = load_file(file, store);
    if (loaded == 1) std::fprintf(stderr, "bini: %s: no such file\n", file);
    if (loaded != 0) return 1;
    for (const auto* section : sorted_by_name(store.section_order))
        for (const auto* entry : sorted_by_name(section->second.entry_order))
            print_entry(section->first, entry->first, entry->second);
    return 0;
}

// Takes decimal text that must be used up to its end: "12x" and "" are refused, and so is a number
// outside the range. value is written only on success.
static bool parse_int(const char* text, int64_t& value) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an older error would
    // look like a failure.
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') return false;
    value = v;
    return true;
}

// ERANGE can also report underflow. There the result is close to zero, so a text such as 1e-400
// passes the test on v and is accepted.
static bool parse_double(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    // Overflow to infinity is refused; "inf" written out is accepted.
    if (end == text || *end != '\0' || (errno == ERANGE && (v > 1 || v < -1))) return false;
    value = v;
    return true;
}

// type tells which of the three value fields counts; the other two keep their defaults.
struct SetRequest {
    std::string section, key, string_value;
    ValueType type = value_none;
    int64_t int_value = 0;
    double double_value = 0;
};

// Reads argv[3] to argv[6], so main must have checked for exactly seven arguments. False means a
// usage error, and the file has not been touched yet.
static bool parse_set(char** argv, SetRequest& req) {
    if (unescape_bytes(argv[3], req.section) < 0 || unescape_bytes(argv[4], req.key) < 0) return false;
    // Measured after unescaping: \x41 is four characters on the command line but one byte of the
    // name.
    if (req.section.size() > bini_max_name_size || req.key.size() > bini_max_name_size) return false;
    std::string type = argv[5];
    if (type == "int") {
        req.type = value_int;
        return parse_int(argv[6], req.int_value);
    }
    if (type == "double") {
        req.type = value_double;
        return parse_double(argv[6], req.double_value);
    }
    if (type == "string") {
        req.type = value_string;
        return unescape_bytes(argv[6], req.string_value) == 0;
    }
    return false;
}

static int run_set(char** argv) {
    SetRequest req;
    if (!parse_set(argv, req)) return usage();
    const char* file = argv[2];
    BiniStore store;
    // A missing file returns 1 and goes on with an empty store, so set can create it. A file that
    // cannot be read or decoded stops here, before anything is written over it.
    if (load_file(file, store) < 0) return 1;
    if (req.type == value_int) store_set_int(store, req.section, req.key, req.int_value);
    if (req.type == value_double) store_set_double(store, req.section, req.key, req.double_value);
    if (req.type == value_string) store_set_string(store, req.section, req.key, req.string_value);
    // store_write_file gets no path as an argument, so the store has to carry it.
    store.file_name = file;
    std::string why;
    if (store_write_file(store, &why) < 0) {
        std::fprintf(stderr, "bini: %s: cannot save: %s\n", file, why.c_str());
        return 1;
    }
    return 0;
}

int main(int raw_argc, char** raw_argv) {
    // UTF-8 on every system (Windows hands a narrow argv in its ANSI code page).
    std::vector<std::string> args = program_arguments(raw_argc, raw_argv);
    // Rebuilds an argv of program name, arguments and closing null. The pointers lead into the
    // strings of args, so args must not change or go away while argv is in use.
    std::vector<char*> argv_utf8 = {raw_argv[0]};
    for (std::string& a : args) argv_utf8.push_back(&a[0]);
    argv_utf8.push_back(nullptr);
    int argc = static_cast<int>(args.size()) + 1;
    char** argv = argv_utf8.data();
    // The exact counts matter: they guarantee the argv elements that run_dump and run_set read,
    // and an extra argument leads to the usage text.
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return run_dump(argv[2]);
    if (argc == 7 && std::strcmp(argv[1], "set") == 0) return run_set(argv);
    return usage();
}
