#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace wobble {

// A temp path no other test can be using: ctest runs test programs in
// parallel, and the debug and sanitizer builds may run at once.
inline std::filesystem::path uniqueTempPath(const std::string& stem, const std::string& extension = ".json") {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    if (info) name += std::string("_") + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return std::filesystem::path(::testing::TempDir()) / (name + extension);
}

}  // namespace wobble

namespace wobble {

// Names a parameterised case by its number: the default name prints the
// parameter's bytes, which hold addresses that differ from run to run, and
// ctest would then look for a test that does not exist.
struct CaseNumber {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        return "case" + std::to_string(info.index);
    }
};

}  // namespace wobble
