// The trained networks shipped in models/ beside the program: which file does what, and loading one.
//
// Each ONNX file was exported for one fixed square input (the library's importer folds the
// network's inner crops to constants), so the tile size is recorded here with the file name.
#include "upscaler/net/models.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/files.h"
#include "upscaler/system/files.h"

namespace {

struct ModelEntry {
    ModelRole role;
    const char* file;
    int scale;
    int tile;
    bool required;
};

const ModelEntry entries[] = {
    {role_x2, "x2.onnx", 2, 288, true},
    {role_noise1, "noise1.onnx", 1, 288, true},
    {role_noise2, "noise2.onnx", 1, 288, true},
    {role_noise1_x2, "noise1_x2.onnx", 2, 288, false},
    {role_noise2_x2, "noise2_x2.onnx", 2, 288, false},
};

const ModelEntry& entry_of(ModelRole role) {
    for (const ModelEntry& e : entries)
        if (e.role == role) return e;
    return entries[0];
}

// Readable regular file, checked first so that the message names the system's reason.
int check_file(const std::string& path, std::string* reason) {
    std::FILE* f = open_file(path, "rb");
    if (f == nullptr) {
        *reason = std::string("model file missing or unreadable: ") + std::strerror(errno);
        return -1;
    }
    std::fclose(f);
    if (path_facts(path).kind != path_file) {
        *reason = "model file is not a regular file";
        return -1;
    }
    return 0;
}

// The output shape for one tile, worked out by the library without running the network: proves
// the file fits the recorded tile size and gives the margin the output implies.
int learn_margin(NetModel* m, std::string* reason) {
    const std::vector<int> outputs = m->net.getUnconnectedOutLayers();
    if (outputs.size() != 1) {
        *reason = "model file has more or fewer than one output";
        return -1;
    }
    std::vector<cv::dnn::MatShape> in_shapes, out_shapes;
    m->net.getLayerShapes(cv::dnn::MatShape{1, 3, m->tile, m->tile}, outputs[0], in_shapes, out_shapes);
    if (out_shapes.size() != 1 || out_shapes[0].size() != 4) {
        *reason = "model file gives output of an unexpected shape";
        return -1;
    }
    const cv::dnn::MatShape& out = out_shapes[0];  // batch, channels, height, width
    const int side = out[3], s = m->scale;
    // An enlarging network may leave its pixel shuffle out: the library runs it as a general six-dimensional
    // permute, which took a quarter of the x2 tile's time, while the tiler interleaves the phases in its copy.
    const bool phases = s > 1 && out[1] == 3 * s * s;
    if (out[0] != 1 || (out[1] != 3 && !phases) || out[2] != side || (!phases && side % s != 0)) {
        *reason = "model file gives output of an unexpected shape";
        return -1;
    }
    m->phase_planes = phases;
    const int covered = phases ? side : side / s;
    // A network exported for a smaller tile crops to its own constants whatever it is given (OpenCV 4.10 reports
    // that small output rather than failing): its output would cover less than half of this tile.
    if (covered <= 0 || 2 * covered < m->tile || (m->tile - covered) % 2 != 0) {
        *reason = "model file gives output of an unexpected size";
        return -1;
    }
    m->margin = (m->tile - covered) / 2;
    return 0;
}

}  // namespace

std::string models_folder() { return program_folder() + "/models"; }

std::string model_file(ModelRole role) { return entry_of(role).file; }

bool model_shipped(const std::string& folder, ModelRole role) {
    const ModelEntry& e = entry_of(role);
    if (e.required) return true;
    return path_facts(folder + "/" + e.file).kind == path_file;
}

int load_model(const std::string& folder, ModelRole role, NetModel* model, std::string* path, std::string* reason) {
    const ModelEntry& e = entry_of(role);
    NetModel m;
    m.path = folder + "/" + e.file;
    m.scale = e.scale;
    m.tile = e.tile;
    *path = m.path;
    if (check_file(m.path, reason) != 0) return -1;
    try {
        // Read through the system's own calls: the library's reader takes only narrow names on Windows.
        std::vector<unsigned char> bytes;
        if (read_whole_file(m.path, bytes) != 0) {
            *reason = std::string("model file missing or unreadable: ") + std::strerror(errno);
            return -1;
        }
        m.net = cv::dnn::readNetFromONNX(bytes);
        if (m.net.empty()) {
            *reason = "model file holds no network";
            return -1;
        }
        m.net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        m.net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        if (learn_margin(&m, reason) != 0) return -1;
    } catch (const cv::Exception&) {
        *reason = "model file is damaged or not a network this program can run";
        return -1;
    } catch (const std::exception&) {
        *reason = "model file could not be loaded (not enough memory?)";
        return -1;
    }
    *model = m;
    return 0;
}
