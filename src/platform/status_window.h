#pragma once

#include <string_view>

namespace vantrel {

// The single report channel: text is appended as it stands, no separator added.
class StatusWindow {
public:
    virtual ~StatusWindow() = default;
    virtual void Append(std::string_view text) = 0;
    virtual void Reset(std::string_view text) = 0;
};

}  // namespace vantrel
