// Whether this process may load the OpenCL driver: a child process of this program loads it first, lists its devices
// and runs a small network on the one OpenCV picks, under a time limit, so that a driver that crashes or hangs takes
// only the child down. The verdict is kept per driver (net/device_verdicts.h) until the driver's files change.
#pragma once

#include <string>

enum VerdictKind {
    verdict_good,     // the device ran the network: text is its name
    verdict_none,     // no OpenCL platform, or none with the device asked for: text says which
    verdict_broken,   // the driver crashed, hung or failed in the child: text says how and names it
    verdict_unknown,  // the child could not tell (not started, ended from outside): text says why; never kept
};

struct DeviceVerdict {
    VerdictKind kind = verdict_unknown;
    std::string text;
    bool kept = false;  // read from an earlier run's verdict
};

// The verdict on the driver as its files are now: an earlier run's while they are unchanged, else a new probe's.
// The environment OpenCV reads must be set before (the child inherits it).
DeviceVerdict opencl_verdict();

// Why OpenCL is not used, for a device line or a failure: the verdict's text, saying so when an earlier run found it.
std::string verdict_reason(const DeviceVerdict& verdict);

// Whether the program was started as the probe child (the hidden first argument).
bool is_opencl_probe(int argc, char** argv);

// The probe child's whole run: writes its findings as lines on its standard output; returns the exit status.
int opencl_probe_child(int argc, char** argv);

// Loads OpenCL into this process and finds OpenCV's device: 0 with its name, or -1 with the reason there is none.
// Only the probe child, and a run whose verdict is good, call it.
int opencl_open(std::string* name, std::string* reason);
