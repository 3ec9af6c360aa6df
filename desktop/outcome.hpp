// A value or the text of the error that prevented it.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace vantorix::desktop {

// Holding a value makes the outcome ok. A failure holds only the error text, and a success holds
// an empty error.
template <class T>
class Outcome {
public:
    static Outcome success(T value) { return Outcome(std::move(value), {}); }
    static Outcome failure(std::string error) { return Outcome(std::nullopt, std::move(error)); }

    bool ok() const { return value_.has_value(); }
    const T& value() const { return *value_; }
    // Only meaningful when ok() is true, because it dereferences the optional without checking.
    T& value() { return *value_; }
    const std::string& error() const { return error_; }

private:
    Outcome(std::optional<T> value, std::string error) : value_(std::move(value)), error_(std::move(error)) {}
    std::optional<T> value_;
    std::string error_;
};

}  // namespace vantorix::desktop
