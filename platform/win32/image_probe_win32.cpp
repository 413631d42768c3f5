// Image sizes on Windows: the shared header reader over a file handle. Not WIC, which has no decoder for some of
// the formats the up-scaler reads (WebP, without an extension from the Store) and cannot say why a file would not
// open.
#include "platform/image_probe.h"

#include <windows.h>

#include "common/image_header.h"
#include "common/wide_text_win32.h"
#include "common/windows_errors_win32.h"

namespace {

bool is_regular_file(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

struct HandleSource {
    HANDLE file;
    DWORD error = 0;
};

int64_t read_handle_at(void* context, uint64_t offset, unsigned char* out, size_t n) {
    auto& source = *static_cast<HandleSource*>(context);
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (ReadFile(source.file, out, static_cast<DWORD>(n), &got, &at)) return got;
    DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    source.error = error;
    return -1;
}

}  // namespace

int read_image_size(const std::string& path, int64_t* width, int64_t* height, std::string* error) {
    if (path.empty() || path.find('\0') != std::string::npos) return -1;
    const std::wstring wide = wide_path(path);
    if (!is_regular_file(wide)) return -1;
    // Sharing everything: a picture another program has open for writing is still measured.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error != nullptr) *error = windows_error_text(GetLastError());
        return -2;
    }
    HandleSource source{file};
    HeaderSize result = read_header_size(HeaderSource{&source, read_handle_at}, width, height);
    CloseHandle(file);
    if (result == header_read_failed && error != nullptr) *error = windows_error_text(source.error);
    switch (result) {
        case header_size_read: return 0;
        case header_size_unknown: return 1;
        case header_read_failed: return -2;
        case header_not_an_image: break;
    }
    return -1;
}
