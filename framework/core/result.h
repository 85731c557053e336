// Results of operations that can fail: a value, or an error carrying the message to show.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace nimbo {

struct Error {
    std::string message;

    bool operator==(const Error&) const = default;
};

template <typename T>
using Result = std::expected<T, Error>;

// Builds the failing side of a Result: `return fail("missing field `name`");`
inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace nimbo
