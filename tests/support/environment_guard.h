/*
 * Changes process environment variables and undoes the changes on destruction. Records are
 * replayed newest first, so for a variable set twice the value from before the first Set is
 * written last and stays.
 */
#pragma once
// Environment variables set for one test and put back as they were afterwards.

#include <stdlib.h>
#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::testing {

class EnvironmentGuard {
public:
    void Set(const char* name, const char* value) {
        Remember(name);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
        // The C library keeps its own time zone state, which tzset reloads from TZ.
        if (std::string(name) == "TZ") ::tzset();
    }
    ~EnvironmentGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
        ::tzset();
    }

private:
    void Remember(const char* name) {
        const char* old = std::getenv(name);
        // nullopt marks a variable that did not exist, as distinct from an empty one.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace vantrel::testing
