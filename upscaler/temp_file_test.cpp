// Tests of putting a finished result in place: only the file that stood at the output when the run began is
// replaced; one that appeared or was written meanwhile is kept, and the result takes the next numbered copy.
#include "upscaler/temp_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "test_support/upscaler/test_images.h"

namespace {

std::vector<unsigned char> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// One row of the table: the folder as the run begins, what changes during the run, and the outcome
// expected. The rows are filled by position, so a new field belongs at the end or every row must
// be revised; a row that stops early takes the defaults.
struct PlaceCase {
    const char* fault;
    std::vector<std::string> at_start;                  // files there as the run begins: "out.png", "out (2).png", ...
    std::function<void(const std::string&)> meanwhile;  // what happens in the folder during the run
    bool noted = true;                                  // the run noted its output at the start
    std::string result_at;                              // where the result must be
    std::vector<std::string> kept;  // files that must still hold "theirs NAME" (or what meanwhile wrote)
    // When false, standard error must stay empty.
    bool says_copy = false;         // standard error names the copy
};

// Each row plays a run in the order put_result_in_place depends on: starting files, note, change
// in the folder, finished temporary file, placing. The outcome is read back from file contents,
// since a name alone would not tell the result from the user's file.
TEST(PutInPlace, OnlyTheFileThatStoodThereAtTheStartIsReplaced) {
    // The rows' lambdas hold this by reference, so it has to outlive cases.
    auto write = [](const std::string& path, const std::string& text) { write_bytes(path, bytes_of(text)); };
    const std::vector<PlaceCase> cases = {
        {"a free name was not taken", {}, [](const std::string&) {}, true, "out.png", {}},
        {"a file saved at the output name during the run was replaced",
         {},
         [&](const std::string& d) { write(d + "/out.png", "theirs out.png"); },
         true,
         "out (2).png",
         {"out.png"},
         true},
        {"a numbered copy that is taken was replaced",
         {"out (2).png"},
         [&](const std::string& d) { write(d + "/out.png", "theirs out.png"); },
         true,
         "out (3).png",
         {"out.png", "out (2).png"},
         true},
        {"the earlier result the run was asked to replace was kept beside a copy",
         {"out.png"},
         [](const std::string&) {},
         true,
         "out.png",
         {}},
        {"a file put in place of the earlier result during the run was replaced",
         {"out.png"},
         [&](const std::string& d) {
             // Written beside and renamed over, so the name leads to a different file; the next
             // row covers the same name written over directly.
             write(d + "/other", "theirs out.png");
             // A fatal assertion here leaves only the lambda, not the test.
             ASSERT_EQ(rename((d + "/other").c_str(), (d + "/out.png").c_str()), 0);
         },
         true,
         "out (2).png",
         {"out.png"},
         true},
        {"the earlier result written over during the run was replaced",
         {"out.png"},
         [&](const std::string& d) { write(d + "/out.png", "theirs out.png (written over)"); },
         true,
         "out (2).png",
         {"out.png"},
         true},
        {"an earlier result removed during the run stopped the new one",
         {"out.png"},
         [](const std::string& d) { unlink((d + "/out.png").c_str()); },
         true,
         "out.png",
         {}},
        {"a writer that noted nothing stopped replacing (png_write's own callers)",
         {"out.png"},
         [&](const std::string& d) { write(d + "/out.png", "changed"); },
         false,
         "out.png",
         {}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string dir = make_scratch_dir();
        const std::string output = dir + "/out.png";
        for (const std::string& name : c.at_start) write(dir + "/" + name, "theirs " + name);
        // The note is one global that outlasts a row. Noting another name makes the path
        // comparison in put_result_in_place fail, which is how an output counts as not noted.
        if (c.noted)
            note_output_at_start(output);
        else
            note_output_at_start(dir + "/another.png");
        c.meanwhile(dir);
        // In the output's own folder, as in a real run, so placing it is a rename within one
        // folder. The 1 need not be this process's id, because put_result_in_place takes the name
        // as given.
        const std::string temp = dir + "/.out.png.1.part";
        write(temp, "the result");
        testing::internal::CaptureStderr();
        std::string reason;
        ASSERT_EQ(put_result_in_place(temp, output, &reason), 0) << reason;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read_bytes(dir + "/" + c.result_at), bytes_of("the result"));
        for (const std::string& name : c.kept) {
            const std::vector<unsigned char> held = read_bytes(dir + "/" + name);
            // The second form is what the written-over row leaves; the result's own bytes match
            // neither.
            EXPECT_TRUE(held == bytes_of("theirs " + name) || held == bytes_of("theirs " + name + " (written over)"))
                << name;
        }
        // The result is moved, not copied: no temporary file may stay behind.
        EXPECT_FALSE(file_exists(temp));
        if (c.says_copy) {
            // The digit after "out (": "out (2).png" gives "2". This holds for copy numbers of one
            // digit only.
            const std::string n = c.result_at.substr(5, 1);
            EXPECT_EQ(said, "mirelo-converter: " + output +
                                ": a file appeared at this name while the picture was made; it "
                                "is kept, and the result is " +
                                dir + "/" + c.result_at + "\noutput-copy: " + n + "\n");
        } else {
            EXPECT_EQ(said, "");
        }
        remove_tree(dir);
    }
}

TEST(PutInPlace, AResultWithNoFreeNameFailsAndReplacesNothing) {
    // Fault guarded: with every numbered copy taken, the last one (or the user's file) replaced.
    const std::string dir = make_scratch_dir();
    const std::string output = dir + "/out.png";
    // Noted while the name is free, so the file written next counts as one that appeared during
    // the run.
    note_output_at_start(output);
    write_bytes(output, bytes_of("theirs"));
    // Fills 2 to 999, every number place_as_copy tries; the bound and the message below must
    // follow last_copy if it changes.
    for (int n = 2; n <= 999; ++n) write_bytes(dir + "/out (" + std::to_string(n) + ").png", bytes_of("copy"));
    const std::string temp = dir + "/.out.png.1.part";
    write_bytes(temp, bytes_of("the result"));
    std::string reason;
    EXPECT_EQ(put_result_in_place(temp, output, &reason), -1);
    EXPECT_EQ(reason,
              "a file appeared at this name while the picture was made and is kept; its numbered copies up to "
              "(999) are all taken");
    EXPECT_EQ(read_bytes(output), bytes_of("theirs"));
    EXPECT_EQ(read_bytes(dir + "/out (999).png"), bytes_of("copy"));
    // The search ends at last_copy rather than going on to the next free number.
    EXPECT_FALSE(file_exists(dir + "/out (1000).png"));
    remove_tree(dir);
}

}  // namespace
