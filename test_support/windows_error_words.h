// The system's own words for a Windows error, for tests that check a reason the program passes on from the system.
#pragma once

#include <windows.h>

#include <string>

// The message for error as far as its first full stop, in UTF-8 ("The process cannot access the file because it
// is being used by another process" on Windows for a sharing violation, "Sharing violation" under Wine).
inline std::string windows_error_words(DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = text != nullptr ? text : L"";
    if (text != nullptr) LocalFree(text);
    words = words.substr(0, words.find_first_of(L".\r\n"));
    std::string utf8(words.size() * 3, '\0');
    utf8.resize(size_t(WideCharToMultiByte(CP_UTF8, 0, words.data(), int(words.size()), &utf8[0], int(utf8.size()),
                                           nullptr, nullptr)));
    return utf8;
}
