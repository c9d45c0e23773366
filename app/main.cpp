/*
 * Turns the command line into an exit code: parsed options go to runProgram(), unless an error,
 * --help or --version is answered first.
 */
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/options.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = wobble::parseOptions(args);
    // Tested before help and version, so a bad flag beside --help still ends with 2.
    if (!parsed.error.empty()) {
        std::cerr << "wobble: " << parsed.error << '\n';
        return 2;
    }
    if (parsed.options.help) {
        std::cout << wobble::usageText();
        return 0;
    }
    if (parsed.options.version) {
        std::cout << "wobble " << WOBBLE_VERSION << '\n';
        return 0;
    }
    try {
        return wobble::runProgram(parsed.options);
    } catch (const std::exception& e) {
        std::cerr << "wobble: " << e.what() << '\n';
        return 2;
    }
}
