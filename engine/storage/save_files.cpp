/*
 * Keeps named texts either as files in one folder or as entries in memory, with the same name rule
 * for writing to both. Failures come back as an empty optional, false or a shorter list rather
 * than as an error code, so callers learn that something failed but not why.
 */
#include "engine/storage/save_files.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace wobble {

bool SaveFiles::validName(std::string_view name) {
    // Refusing a leading dot rules out "." and "..", and the loop below refuses slashes, so "../a"
    // and "a/b" both fail and a name joined to the folder stays directly inside it.
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::optional<std::string> FolderSaveFiles::read(std::string_view name) const {
    if (!validName(name)) return std::nullopt;
    std::ifstream in(folder_ / std::string(name), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // An empty file sets the fail bit on text, not on in, so it reads as an empty string and not
    // as absent.
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

bool FolderSaveFiles::write(std::string_view name, std::string_view text) {
    if (!validName(name)) return false;
    std::error_code ec;
    // The result goes unchecked because a folder that could not be made shows up when the stream
    // fails to open.
    std::filesystem::create_directories(folder_, ec);
    // Written aside and renamed over the old file, so a crash in the middle
    // leaves the old recording whole.
    const auto target = folder_ / std::string(name);
    const auto aside = folder_ / (std::string(name) + ".writing");
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            std::filesystem::remove(aside, ec);
            return false;
        }
    }
    std::filesystem::rename(aside, target, ec);
    if (ec) {
        std::filesystem::remove(aside, ec);
        return false;
    }
    return true;
}

void FolderSaveFiles::remove(std::string_view name) {
    if (!validName(name)) return;
    std::error_code ec;
    std::filesystem::remove(folder_ / std::string(name), ec);
}

std::vector<std::string> FolderSaveFiles::list() const {
    std::vector<std::string> out;
    std::error_code ec;
    // A missing folder sets ec at once and gives an empty list. An entry whose type cannot be read
    // is skipped, since the increment resets ec before the loop tests it again.
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string name = it->path().filename().string();
        if (validName(name)) out.push_back(std::move(name));
    }
    return out;
}

std::optional<std::string> MemorySaveFiles::read(std::string_view name) const {
    auto it = files_.find(name);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

bool MemorySaveFiles::write(std::string_view name, std::string_view text) {
    if (!validName(name)) return false;
    files_[std::string(name)] = std::string(text);
    return true;
}

void MemorySaveFiles::remove(std::string_view name) {
    // An invalid name needs no check here, as write never stores one.
    auto it = files_.find(name);
    if (it != files_.end()) files_.erase(it);
}

std::vector<std::string> MemorySaveFiles::list() const {
    std::vector<std::string> out;
    for (const auto& entry : files_) out.push_back(entry.first);
    return out;
}

}  // namespace wobble
