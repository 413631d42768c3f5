// What a walk of a folder reports, gathered for tests that compare it with what they expect.
#pragma once

#include <string>
#include <vector>

#include "convert/folder_walk.h"

// The images walk_folder finds in folder, in its order; its notes go to notes when given.
inline std::vector<std::string> images_walked(const std::string& folder, std::vector<WalkNote>* notes = nullptr) {
    std::vector<std::string> found;
    walk_folder(
        folder,
        [&](const std::string& p) {
            found.push_back(p);
            return true;
        },
        [&](const WalkNote& n) {
            if (notes) notes->push_back(n);
        },
        nullptr);
    return found;
}
