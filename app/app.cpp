/*
 * Builds the program locally and returns its loop's result.
 */
#include "app/app.h"

#include "app/program.h"

namespace wobble {

int runProgram(const Options& options) {
    Program program(options);
    return runProgramLoop(program);
}

}  // namespace wobble
