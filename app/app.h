#pragma once

#include "app/options.h"

namespace wobble {

// Runs the program as the options say; returns the process exit code
// (0 done, 2 bad input such as a scene file with errors).
int runProgram(const Options& options);

}  // namespace wobble
