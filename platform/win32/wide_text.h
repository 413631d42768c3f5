// The UTF-8/UTF-16 pair under the name the kit's question box includes it by; the pair itself is in common/.
#pragma once

#include "common/wide_text_win32.h"
