// How the open-file dialog's filters are written for Qt; separate so that tests can check them without a dialog.
#pragma once

#include "platform/services.h"

#include <string>
#include <vector>

// One Qt name filter per filter, "description (patterns)". Letters of the patterns match either case,
// as on Windows, and "*.*" matches every file, names without a dot included.
std::vector<std::string> dialog_name_filters(const std::vector<FileFilter>& filters);
