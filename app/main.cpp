// Entry point of mirelo_win_tandrup; the command line is ignored.
#include "app/shell.h"

int main() { return run_shell(); }
