// A message from OpenCV or an OpenCL driver on one line, as the up-scaler's reasons and the device probe's
// protocol lines must be: the libraries' own messages may hold line breaks.
#pragma once

#include <string>

// Line breaks become spaces; trailing spaces go.
inline std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}
