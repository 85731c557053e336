// Tests only: sets or clears one environment variable for the life of a scope.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "framework/core/process_info.h"

namespace nimbo::testing {

class ScopedEnv {
public:
    // A null value clears the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set_env_var(name_, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ~ScopedEnv() {
        set_env_var(name_, old_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace nimbo::testing
