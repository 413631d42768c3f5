// Where the networks run: the processor, or an OpenCL device through OpenCV's OpenCL target, trusted only once
// its first tile matches the processor's. Holds the run's one choice of device.
#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "upscaler/net/models.h"
#include "upscaler/options.h"

// A device whose first tile differs from the processor's by more than this, on any sample in 0..1, is not used:
// half an 8-bit level, so that the two never round more than one level apart. Sound kernels differ by about 1e-6.
constexpr float device_tolerance = 0.5f / 255.0f;

// auto looks for a GPU only for work of at least this many tiles. Below it the processor is done before a GPU
// could be set up and checked: loading the OpenCL drivers alone takes from 1 ms (none installed) to 0.5 s (pocl),
// and the check runs the first tile on both.
constexpr long long auto_device_min_tiles = 8;

// Decides where the networks of a run of this many tiles go, before any output is made. cpu, and auto on less
// than auto_device_min_tiles tiles or without a GPU, take the processor and print its device line at once. gpu
// opens the OpenCL device or returns -1 with *reason. Either opens it only after the OpenCL probe (net/device_probe.h)
// found the driver sound; auto's line says why when it found it crashing, hanging or failing. A device's line
// follows its first checked tile.
int device_start(DeviceChoice choice, long long tiles, std::string* reason);

// Gives a loaded network its twin on the device, while a device is in use. -1 with *reason only for gpu; auto
// goes on with the processor.
int device_attach(NetModel* model, std::string* reason);

// Runs the network on one input tile (1x3xTxT), on the device when one is in use. A network's first tile also runs
// on the processor, and auto also times both, to decide on the device. With auto a device that fails or does not
// check out is dropped for the rest of the run and the tile is redone on the processor. -1 when the tile could not
// be made: with gpu, device_failure() then says why.
int device_forward(const NetModel& model, const cv::Mat& blob, cv::Mat* result);

// Why the device failed the run, on one line; "" when it has not.
const std::string& device_failure();

// Prints the processor's device line, for a run that uses no network.
void device_announce_processor();
