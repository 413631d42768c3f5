// The shell's one process-wide settings record; the record's type belongs to the conversion job.
#pragma once

#include "convert/conversion_settings.h"

// Owned by the shell for the whole run; the menus and the status panel read it, and each job gets a copy.
extern ConversionSettings conversion_settings;
