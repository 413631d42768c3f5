// The OpenCL probe's verdicts, one file per driver under the user's cache folder.
//
// A file is the driver's identity, a line "verdict: KIND TEXT" and nothing else. Two runs that probe at once each
// write a file of their own and rename it into place: the last one stands, and both say the same.
#include "upscaler/net/device_verdicts.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "upscaler/system/environment.h"
#include "common/files.h"
#include "upscaler/system/files.h"

namespace {

const char* const kind_names[] = {"good", "none", "broken"};

// FNV-1a: a name for the file, not a check; the identity inside is compared whole.
std::string file_name(const std::string& identity) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : identity) hash = (hash ^ c) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.txt", static_cast<unsigned long long>(hash));
    return name;
}

std::string verdict_folder() { return user_cache_subfolder("mirelo-converter/opencl-verdicts"); }

}  // namespace

int verdict_load(const std::string& identity, DeviceVerdict* verdict) {
    const std::string folder = user_cache_folder();
    if (folder.empty()) return -1;
    std::vector<unsigned char> bytes;
    if (read_whole_file(folder + "/mirelo-converter/opencl-verdicts/" + file_name(identity), bytes) != 0) return -1;
    const std::string text(bytes.begin(), bytes.end());
    const std::string head = identity + "verdict: ";
    if (text.compare(0, head.size(), head) != 0 || text.back() != '\n') return -1;
    const std::string line = text.substr(head.size(), text.size() - head.size() - 1);
    if (line.find('\n') != std::string::npos) return -1;
    for (int kind = verdict_good; kind <= verdict_broken; ++kind) {
        const std::string name = std::string(kind_names[kind]) + " ";
        if (line.compare(0, name.size(), name) != 0) continue;
        verdict->kind = VerdictKind(kind);
        verdict->text = line.substr(name.size());
        verdict->kept = true;
        return 0;
    }
    return -1;
}

void verdict_save(const std::string& identity, const DeviceVerdict& verdict) {
    if (verdict.kind == verdict_unknown) return;
    const std::string folder = verdict_folder();
    if (folder.empty()) return;
    const std::string path = folder + "/" + file_name(identity);
    const std::string temp = path + "." + std::to_string(current_process_id()) + ".part";
    const std::string text = identity + "verdict: " + kind_names[verdict.kind] + " " + verdict.text + "\n";
    const int fd = temp_file_create(temp);
    if (fd < 0) return;
    const bool written = file_write_all(fd, reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 0;
    if (file_sync_close(fd) != 0 || !written || replace_file(temp, path) != 0) remove_file(temp);
}
