#include "platform/shell.h"

ShellState shellState;
