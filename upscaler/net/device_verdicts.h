// The OpenCL probe's verdicts, kept in the user's cache folder: one small file per driver, named by a hash of the
// driver's identity and holding the identity itself, so that a verdict is only ever read back for the same driver.
#pragma once

#include <string>

#include "upscaler/net/device_probe.h"

// 0 with the verdict kept for this identity, or -1 when there is none (or it cannot be read).
int verdict_load(const std::string& identity, DeviceVerdict* verdict);

// Keeps the verdict for this identity, replacing the file whole; a verdict that cannot be kept is probed again by the
// next run, so a failure here is not one of the run's.
void verdict_save(const std::string& identity, const DeviceVerdict& verdict);
