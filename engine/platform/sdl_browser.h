#pragma once

#include "engine/core/settings.h"

namespace wobble {

// Hands checked web addresses to the desktop's or phone's browser.
class SdlBrowser : public Browser {
protected:
    bool launch(const std::string& address) override;
};

}  // namespace wobble
