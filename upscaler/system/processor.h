// The name of the processor the program runs on, for the line that says which device did the work.
#pragma once

#include <string>

// The maker's name of the first processor ("AMD Ryzen 7 5800X 8-Core Processor"), or "" when the system does not say.
std::string processor_name();
