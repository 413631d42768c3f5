// Entry point of mirelo-converter, the up-scaler the front end runs for each image.
#include "upscaler/upscaler.h"

int main(int argc, char** argv) { return run_upscaler(argc, argv); }
