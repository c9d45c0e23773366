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

// Copies a store file that a live store holds open, with its WAL, to `to`:
// the bytes a kill would leave on disk at this moment. The store locks the
// file against other connections while it lives, so a test that asks what a
// kill would keep opens the copy.
inline void copyAsAKillLeavesIt(const std::filesystem::path& file, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    for (const char* companion : {"", "-wal"}) {
        const fs::path from = file.string() + companion;
        if (fs::exists(from))
            fs::copy_file(from, to.string() + companion, fs::copy_options::overwrite_existing);
    }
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
