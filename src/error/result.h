#pragma once
// A value or a failure. Every operation that can fail returns one of these instead of throwing.

#include <utility>
#include <variant>

#include "error/app_error.h"

namespace velk {

template <class T, class E = AppError>
class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : data_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }

    E& error() & { return std::get<1>(data_); }
    const E& error() const& { return std::get<1>(data_); }
    E&& error() && { return std::get<1>(std::move(data_)); }

private:
    std::variant<T, E> data_;
};

// Success without a value, or a failure.
struct Ok {};

template <class E = AppError>
using Status = Result<Ok, E>;

}  // namespace velk
