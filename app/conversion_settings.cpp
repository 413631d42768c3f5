// The one instance of the settings record.
#include "app/conversion_settings.h"

ConversionSettings conversion_settings;
