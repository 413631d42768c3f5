// Tests of finding and loading the shipped networks.
#include "upscaler/net/models.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support/upscaler/test_images.h"

namespace {

TEST(Models, ShippedNetworksLoad) {
    // Faults guarded: a model missing from the build, exported for another tile size, or with an
    // operator the library cannot run.
    struct Case {
        ModelRole role;
        int scale;
    };
    // Only the roles marked required in the model table are tried; load_model would fail on a
    // joint noise and x2 network that was not shipped.
    for (const Case& c : {Case{role_x2, 2}, Case{role_noise1, 1}, Case{role_noise2, 1}}) {
        NetModel m;
        std::string path, reason;
        // An assert, since after a failed load m keeps its defaults and the checks below would
        // mean nothing; it also ends the loop.
        ASSERT_EQ(load_model(UPSCALER_MODELS_DIR, c.role, &m, &path, &reason), 0) << path << ": " << reason;
        EXPECT_EQ(m.scale, c.scale) << path;
        EXPECT_GE(m.margin, 0) << path;
        // Stricter than load_model, which accepts an output covering exactly half the tile: at
        // tile 288 a margin of 72 leaves 144 and fails here, 71 leaves 146 and passes.
        EXPECT_GT(m.tile - 2 * m.margin, m.tile / 2) << path << ": tiles would mostly be margin";
    }
}

TEST(Models, BadFilesAreRefusedByName) {
    const std::string dir = make_scratch_dir();
    const std::string file = dir + "/" + model_file(role_x2);
    struct Case {
        const char* fault;
        void (*make)(const std::string& path);
    };
    const std::vector<Case> cases = {
        {"a missing model taken for a working one", [](const std::string&) {}},
        {"an empty model file loaded", [](const std::string& p) { write_bytes(p, {}); }},
        {"a damaged model file loaded",
         [](const std::string& p) {
             write_bytes(p, {'n', 'o', 't', 0, 1, 2, 3});
         }},
        {"a folder in place of the model opened", [](const std::string& p) { mkdir(p.c_str(), 0755); }},
        {"a network exported for another tile size run on wrong tiles",
         [](const std::string& p) { write_bytes(p, read_bytes(UPSCALER_TESTDATA "/x2_tile32.onnx")); }},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder, as an earlier one may have left a file or a
        // directory under the model's name.
        remove_tree(dir);
        mkdir(dir.c_str(), 0755);
        c.make(file);
        NetModel m;
        std::string path, reason;
        EXPECT_EQ(load_model(dir, role_x2, &m, &path, &reason), -1) << c.fault;
        // load_model sets the path before it opens the file, so even a missing model is named.
        EXPECT_EQ(path, file) << c.fault;
        EXPECT_FALSE(reason.empty()) << c.fault;
    }
    remove_tree(dir);
}

}  // namespace
