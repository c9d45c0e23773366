#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace wobble {

// Deployment settings (addresses, ad ids, service figures) read from
// data/settings.json, so none of them is a constant in code. Keys are
// dotted paths: "privacy.policyUrl".
class Settings {
public:
    bool load(const std::filesystem::path& file, std::string& error);
    void set(std::string_view path, nlohmann::json value);

    std::string getString(std::string_view path, std::string_view absent = {}) const;
    double getNumber(std::string_view path, double absent = 0.0) const;
    bool getBool(std::string_view path, bool absent = false) const;
    const nlohmann::json* find(std::string_view path) const;
    const nlohmann::json& all() const { return root_; }

private:
    nlohmann::json root_ = nlohmann::json::object();
};

// Opens an address in the device's browser. Only http and https addresses
// are opened, and never through a shell; anything else is refused.
class Browser {
public:
    virtual ~Browser() = default;
    // True if the address was handed to the system.
    bool open(const std::string& address);
    static bool isWebAddress(const std::string& address);

protected:
    virtual bool launch(const std::string& address) = 0;
};

// Records what it was asked to open (headless runs and tests).
class RecordingBrowser : public Browser {
public:
    std::vector<std::string> opened;

protected:
    bool launch(const std::string& address) override {
        opened.push_back(address);
        return true;
    }
};

}  // namespace wobble
