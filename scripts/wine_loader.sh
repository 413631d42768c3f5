#!/usr/bin/env bash
# Starts Debian's 64-bit Wine loader with the address space laid out the same on every start, for everything the
# tests and the set-up run under Wine. Debian's Wine has no preloader, and its loader is linked at 0x7d000000, so the
# kernel puts the loader's heap at a random place in the gigabyte above it. About one start in a few thousand, that
# heap covers 0x7ffe0000, the page Windows programs expect their shared user data at: Wine then prints "failed to
# map the shared user data" on a debug channel the tests keep quiet and exits with status 1 before the program runs.
# Without address randomisation (setarch -R) the heap starts right after the loader, far below that page. Processes
# the Windows program starts inherit the setting.
# Usage: wine_loader.sh PROGRAM [ARGUMENT...]   as /usr/lib/wine/wine64
exec setarch "$(uname -m)" -R /usr/lib/wine/wine64 "$@"
