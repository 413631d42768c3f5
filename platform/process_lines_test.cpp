// Checks how a child's error text is read: the up-scaler's "device: " and "failure: " lines kept apart from its
// words, whatever pieces the pipe hands them over in.
#include "platform/child_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ErrorTextCase {
    const char* fault;
    std::string text;
    std::string kind, device, tail;
};

// The whole text at once, then one byte a read, as a slow pipe gives it.
std::vector<ChildOutput> read_both_ways(const std::string& text) {
    ChildOutput whole, bytewise;
    take_child_stderr(&whole, text.data(), text.size());
    for (char ch : text) take_child_stderr(&bytewise, &ch, 1);
    return {whole, bytewise};
}

TEST(ChildErrorText, FailureAndDeviceLinesAreKeptApartFromTheWords) {
    const std::string said = "mirelo-converter: /pics/a.jpg: the file is cut short\n";
    const std::vector<ErrorTextCase> cases = {
        {"the kind lost", "failure: damaged\n" + said, "damaged", "", said},
        {"Windows' line end kept in the kind", "failure: too-large\r\n" + said, "too-large", "", said},
        {"the later kind not the one told", "failure: device\nfailure: out-of-memory\n" + said, "out-of-memory", "",
         said},
        {"a failure line left in the words, as their last line", said + "failure: usage\n", "usage", "", said},
        {"beside a device line, one taken for the other",
         "device: processor, AMD EPYC, 2 threads\nfailure: model\n" + said, "model", "processor, AMD EPYC, 2 threads",
         said},
        {"words that begin like a failure line taken for one", "failure:damaged\nfailures: 2\n", "", "",
         "failure:damaged\nfailures: 2\n"},
        {"an older up-scaler's text changed", said, "", "", said},
        {"a failure line cut short by the child's end taken as words", "failure: dam", "", "", ""},
        {"the words of a line cut short lost", said + "mirelo-conv", "", "", said + "mirelo-conv"},
    };
    for (const ErrorTextCase& c : cases) {
        for (const ChildOutput& out : read_both_ways(c.text)) {
            EXPECT_EQ(child_output_failure_kind(out), c.kind) << c.fault;
            EXPECT_EQ(child_output_device(out), c.device) << c.fault;
            EXPECT_EQ(child_output_stderr_tail(out), c.tail) << c.fault;
        }
    }
}

}  // namespace
