// Windows Imaging Component, which the kit decodes its pictures with.
#pragma once

#include <wincodec.h>

#include <string>

// The process's one imaging factory, made on first use (COM is started on this thread if it is not yet);
// nullptr when WIC is not there.
IWICImagingFactory* wic_factory();
// A decoder for the file at a UTF-8 path, read by its content whatever its name; nullptr when none reads it.
IWICBitmapDecoder* wic_open(const std::string& path);
