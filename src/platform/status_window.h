#pragma once

#include <string_view>

namespace vantrel {

// The single report channel: text is appended as it stands, no separator added.
class StatusWindow {
public:
    virtual ~StatusWindow() = default;
    virtual void Append(std::string_view text) = 0;
    virtual void Reset(std::string_view text) = 0;
    // The boot loader's answers to the records as they stream: a text like any other, which
    // a window may show more quietly. Whoever passes texts on passes these on as these.
    virtual void AppendChatter(std::string_view text) { Append(text); }
};

}  // namespace vantrel
