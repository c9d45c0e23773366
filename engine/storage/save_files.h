#pragma once

// Small named text files the game keeps beside its preferences store (the
// recordings of best runs). Names are plain file names of letters, digits,
// '.', '-' and '_' (no folders, no leading dot), so nothing a file name
// says can reach outside the folder.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wobble {

class SaveFiles {
public:
    virtual ~SaveFiles() = default;
    virtual std::optional<std::string> read(std::string_view name) const = 0;
    // Whole or not at all: a reader never sees half a file.
    virtual bool write(std::string_view name, std::string_view text) = 0;
    virtual void remove(std::string_view name) = 0;
    virtual std::vector<std::string> list() const = 0;

    static bool validName(std::string_view name);
};

// Files in one folder on disk.
class FolderSaveFiles : public SaveFiles {
public:
    explicit FolderSaveFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::optional<std::string> read(std::string_view name) const override;
    bool write(std::string_view name, std::string_view text) override;
    void remove(std::string_view name) override;
    std::vector<std::string> list() const override;
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

// Files in memory only (tests).
class MemorySaveFiles : public SaveFiles {
public:
    std::optional<std::string> read(std::string_view name) const override;
    bool write(std::string_view name, std::string_view text) override;
    void remove(std::string_view name) override;
    std::vector<std::string> list() const override;

private:
    std::map<std::string, std::string, std::less<>> files_;
};

}  // namespace wobble
