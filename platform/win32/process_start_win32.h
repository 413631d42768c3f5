// The call that creates a child process, behind a pointer so that a test can make a start fail as the system
// sometimes does and see it tried again.
#pragma once

#include <windows.h>

using CreateProcessCall = BOOL(WINAPI*)(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                                        LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
extern CreateProcessCall create_process_call;  // CreateProcessW
