// The one instance of the settings record.
#include "app/current_settings.h"

ConversionSettings conversion_settings;
