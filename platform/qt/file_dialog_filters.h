// How the open-file dialog's filters and chosen names are written for Qt; separate so tests can check them
// without a dialog.
#pragma once

#include "platform/dialogs.h"
#include "platform/services.h"

#include <string>
#include <vector>

// One Qt name filter per filter, "description (patterns)". Letters of the patterns match either case,
// as on Windows, and "*.*" matches every file, names without a dot included.
std::vector<std::string> dialog_name_filters(const std::vector<FileFilter>& filters);

// The bytes on disk of a path the dialog names in UTF-8, where Qt turned a name that is not UTF-8 into
// U+FFFD: each such part is matched against its folder's entries. "" when no one entry matches.
std::string dialog_path_bytes(const std::string& utf8_path);
