#pragma once

#include <exception>

namespace gui {

// The user said No to a generated standard cover. Silent: the caller just returns.
class StandardCoverDeclined : public std::exception {
public:
    const char* what() const noexcept override { return "standard cover declined"; }
};

} // namespace gui
