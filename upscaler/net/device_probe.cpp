// The OpenCL probe: a child process of this program loads the driver, lists its devices and runs a small network on
// OpenCV's device, telling its parent each step on a line of its standard output:
//   started / listed DEVICE / then one of: good DEVICE, none REASON, failed REASON
// Each step has its own time limit: a driver that misses one is taken as hung, and one that ends the child as
// crashed. Either way the parent goes on without OpenCL and keeps the verdict for the driver.
#include "upscaler/net/device_probe.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <opencv2/core/ocl.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/core/version.hpp>
#include <opencv2/dnn.hpp>

#include "upscaler/net/device_verdicts.h"
#include "upscaler/net/one_line.h"
#include "upscaler/system/files.h"
#include "upscaler/system/opencl_driver.h"
#include "upscaler/system/probe_child.h"
#include "upscaler/system/quiet_stderr.h"

namespace {

const char* const probe_argument = "--opencl-probe-child";

// Starting a process is no work of the driver's, and a loaded machine (or Wine) may take seconds over it.
const int start_limit_ms = 30000;
// Loading the drivers and listing their devices: pocl takes half a second, a GPU's driver less.
const int listing_limit_ms = 5000;
// The first compile of the network's kernels, which OpenCV then keeps in its cache folder: pocl takes a few seconds.
// It is the first compile for this driver, since the verdict is kept until the driver changes.
const int compile_limit_ms = 60000;
// Unloading the drivers as the child ends.
const int end_limit_ms = 5000;

enum Step { step_starting, step_listing, step_compiling, step_ending };

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// What the verdict depends on: this program's probe and OpenCV's version, the settings that pick a driver or a device,
// and the driver's files.
std::string driver_identity(const DriverFiles& files) {
    std::string identity = "mirelo-converter OpenCL probe 1, OpenCV " CV_VERSION "\n";
    for (const char* name : {"OPENCV_OPENCL_DEVICE", "OPENCV_OPENCL_RUNTIME", "OCL_ICD_VENDORS", "OCL_ICD_FILENAMES"})
        identity += std::string("env ") + name + "=" + one_line(env_text(name)) + "\n";
    return identity + files.key;
}

// The drivers by name, within a length that keeps the device line well inside what the front end takes for one
// (platform/process_lines.cpp).
std::string driver_words(const std::vector<std::string>& names) {
    if (names.empty()) return "the OpenCL driver";
    std::string words = names.size() == 1 ? "the OpenCL driver " : "one of the OpenCL drivers ";
    for (size_t i = 0; i < names.size(); ++i) words += (i > 0 ? ", " : "") + names[i];
    const size_t longest = 600;
    if (words.size() <= longest) return words;
    size_t cut = longest;
    while (cut > 0 && (static_cast<unsigned char>(words[cut]) & 0xC0) == 0x80) --cut;
    return words.substr(0, cut) + "...";
}

std::string step_words(Step step, const std::string& device) {
    switch (step) {
        case step_listing: return "while it listed its devices";
        case step_compiling: return "while it compiled a first network for " + device;
        case step_ending: return "as it was unloaded";
        case step_starting: break;
    }
    return "";
}

// What the child said and how far it came.
struct Findings {
    Step step = step_starting;
    std::string device;
    std::string said;  // its last word: "good ...", "none ..." or "failed ..."
};

int limit_after(const std::string& line, Findings* findings) {
    if (line == "started") {
        findings->step = step_listing;
        return listing_limit_ms;
    }
    if (line.compare(0, 7, "listed ") == 0) {
        findings->step = step_compiling;
        findings->device = line.substr(7);
        return compile_limit_ms;
    }
    findings->step = step_ending;
    findings->said = line;
    return end_limit_ms;
}

int step_limit(Step step) {
    return step == step_listing ? listing_limit_ms : step == step_compiling ? compile_limit_ms : end_limit_ms;
}

DeviceVerdict verdict_of(const ProbeOutcome& outcome, const Findings& findings, const std::vector<std::string>& names) {
    DeviceVerdict verdict;
    if (outcome.end == probe_not_started) {
        verdict.text = "the OpenCL probe could not be started: " + outcome.error;
        return verdict;
    }
    if (outcome.end == probe_stopped) {
        verdict.text = "the OpenCL probe was ended from outside (" + outcome.crash + ")";
        return verdict;
    }
    if (findings.step == step_starting) {
        verdict.text = outcome.end == probe_timed_out
                           ? "the OpenCL probe did not start within " + std::to_string(start_limit_ms / 1000) + " s"
                           : "the OpenCL probe ended before it began";
        return verdict;
    }
    const bool clean = outcome.end == probe_exited && outcome.status == 0;
    if (clean && findings.said.compare(0, 5, "good ") == 0) {
        verdict.kind = verdict_good;
        verdict.text = findings.said.substr(5);
        return verdict;
    }
    if (clean && findings.said.compare(0, 5, "none ") == 0) {
        verdict.kind = verdict_none;
        verdict.text = findings.said.substr(5);
        return verdict;
    }
    verdict.kind = verdict_broken;
    if (clean && findings.said.compare(0, 7, "failed ") == 0) {
        verdict.text = "the OpenCL device " + findings.device + " failed a first network: " + findings.said.substr(7);
        return verdict;
    }
    const std::string driver = driver_words(names), when = step_words(findings.step, findings.device);
    if (outcome.end == probe_timed_out)
        verdict.text =
            driver + " did not answer within " + std::to_string(step_limit(findings.step) / 1000) + " s " + when;
    else if (outcome.end == probe_crashed)
        verdict.text = driver + " crashed (" + outcome.crash + ") " + when;
    else
        verdict.text = driver + " ended the program (exit status " + std::to_string(outcome.status) + ") " + when;
    return verdict;
}

DeviceVerdict probe_now(const std::vector<std::string>& names) {
    Findings findings;
    const ProbeOutcome outcome = probe_child_run({probe_argument, probe_parent_id()}, start_limit_ms,
                                                 [&](const std::string& line) { return limit_after(line, &findings); });
    return verdict_of(outcome, findings, names);
}

// --- the child ---

void say(int channel, const std::string& line) {
    const std::string text = one_line(line) + "\n";
    file_write_all(channel, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// A convolution and a ReLU over a small picture: enough for the driver to compile and run kernels of the kind the
// networks use. 0, or -1 with the library's reason.
int run_small_network(std::string* reason) {
    try {
        cv::dnn::LayerParams conv;
        conv.name = "conv";
        conv.type = "Convolution";
        conv.set("kernel_size", 3);
        conv.set("pad", 1);
        conv.set("num_output", 8);
        conv.set("bias_term", true);
        const int weight_shape[] = {8, 3, 3, 3};
        cv::Mat weights(4, weight_shape, CV_32F), bias(1, 8, CV_32F);
        cv::randu(weights, -0.5, 0.5);
        cv::randu(bias, -0.1, 0.1);
        conv.blobs = {weights, bias};
        cv::dnn::LayerParams relu;
        relu.name = "relu";
        relu.type = "ReLU";
        cv::dnn::Net net;
        net.addLayerToPrev(conv.name, conv.type, conv);
        net.addLayerToPrev(relu.name, relu.type, relu);
        net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net.setPreferableTarget(cv::dnn::DNN_TARGET_OPENCL);
        const int input_shape[] = {1, 3, 32, 32};
        cv::Mat input(4, input_shape, CV_32F);
        cv::randu(input, 0.0, 1.0);
        net.setInput(input);
        const cv::Mat out = net.forward();
        if (out.total() != 8u * 32 * 32) {
            *reason = "its output has the wrong size";
            return -1;
        }
        return 0;
    } catch (const cv::Exception& e) {
        *reason = one_line(e.err.empty() ? e.what() : e.err);
    } catch (const std::exception& e) {
        *reason = one_line(e.what());
    }
    return -1;
}

}  // namespace

DeviceVerdict opencl_verdict() {
    const DriverFiles files = opencl_driver_files();
    const std::string identity = driver_identity(files);
    DeviceVerdict verdict;
    if (verdict_load(identity, &verdict) == 0) return verdict;
    verdict = probe_now(files.names);
    verdict_save(identity, verdict);
    return verdict;
}

std::string verdict_reason(const DeviceVerdict& verdict) {
    if (!verdict.kept || verdict.kind != verdict_broken) return verdict.text;
    return verdict.text + " (found by an earlier run; probed again once the driver changes)";
}

bool is_opencl_probe(int argc, char** argv) { return argc >= 2 && std::string(argv[1]) == probe_argument; }

int opencl_probe_child(int argc, char** argv) {
    if (argc < 3 || probe_child_tie(argv[2]) != 0) return 1;
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    // OpenCV prints an OpenCL program's build log on standard output: the findings go to the parent's pipe alone.
    const int channel = quiet_stdout_begin();
    if (channel < 0) return 1;
    say(channel, "started");
    std::string name, reason;
    if (opencl_open(&name, &reason) != 0) {
        say(channel, "none " + reason);
        return 0;
    }
    say(channel, "listed " + name);
    if (run_small_network(&reason) != 0)
        say(channel, "failed " + reason);
    else
        say(channel, "good " + name);
    return 0;
}

int opencl_open(std::string* name, std::string* reason) {
    try {
        if (!cv::ocl::haveOpenCL()) {
            *reason = "no OpenCL platform found (no OpenCL driver is installed)";
            return -1;
        }
        cv::ocl::setUseOpenCL(true);
        if (!cv::ocl::useOpenCL() || !cv::ocl::Device::getDefault().available()) {
            const char* named = std::getenv("OPENCV_OPENCL_DEVICE");
            *reason = named != nullptr ? std::string("no OpenCL device matches OPENCV_OPENCL_DEVICE=") + named
                                       : "no OpenCL GPU found";
            return -1;
        }
        *name = one_line(cv::ocl::Device::getDefault().name());
        return 0;
    } catch (const cv::Exception& e) {
        *reason = "OpenCL could not be started: " + one_line(e.err);
    } catch (const std::exception& e) {
        *reason = std::string("OpenCL could not be started: ") + e.what();
    }
    return -1;
}
