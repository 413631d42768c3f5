// The processor's name on Linux: /proc/cpuinfo's "model name".
#include "upscaler/system/processor.h"

#include <fstream>

// Returns what follows the colon, leading blanks skipped, in the first "model name" line that has
// a colon.
std::string processor_name() {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.compare(0, 10, "model name") != 0) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? "" : line.substr(start);
    }
    // Also reached when the file cannot be opened, as getline then fails at once.
    return "";
}
