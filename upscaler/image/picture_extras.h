// What an output picture carries besides its pixels: the input's colour profile and EXIF data.
#pragma once

#include <cstddef>
#include <vector>

// Empty parts are left out. A profile that does not fit the picture (a CMYK profile, grey for colour) is left out
// too, with no error.
struct PictureExtras {
    std::vector<unsigned char> icc;   // ICC colour profile
    std::vector<unsigned char> exif;  // EXIF block (TIFF structure, no "Exif\0\0" prefix)
};

// Whether an ICC profile is whole (its header's length is its own) and describes the picture's colours: 'RGB '
// for colour, 'GRAY' for grey. For the writers whose libraries take any bytes as a profile.
inline bool icc_fits(const std::vector<unsigned char>& icc, bool colour) {
    if (icc.size() < 128) return false;
    const size_t declared = size_t(icc[0]) << 24 | size_t(icc[1]) << 16 | size_t(icc[2]) << 8 | size_t(icc[3]);
    if (declared != icc.size()) return false;
    const char* wanted = colour ? "RGB " : "GRAY";
    for (int i = 0; i < 4; ++i)
        if (icc[16 + i] != static_cast<unsigned char>(wanted[i])) return false;
    return true;
}
