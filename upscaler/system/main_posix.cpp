// Entry point of mirelo-converter, the up-scaler the front end runs for each image.
#include <signal.h>

#include "upscaler/net/device_probe.h"
#include "upscaler/upscaler.h"

int main(int argc, char** argv) {
    // A reader gone from standard output or error (the front end killed) makes writes there fail, as they may;
    // the work goes on and ends as it would have.
    signal(SIGPIPE, SIG_IGN);
    if (is_opencl_probe(argc, argv)) return opencl_probe_child(argc, argv);
    return run_upscaler(argc, argv);
}
