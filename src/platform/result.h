#pragma once
// How the floors below the core say that a call failed: the result carries why, in words.
// The platform's words are the system's own ("Permission denied"); the files' are the
// file's own (what is wrong in it, in a status text's words) or the system's. Beside the
// words stands the RS-232 code where a status text is chosen by it: a serial port's open.
// A result is tested like a bool; a call that gives something back gives it in ResultOf.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace vantrel {

// Why a call failed. The words may be empty where the system gave none.
struct Failure {
    std::string reason;
    int code = 0;  // the Rs232Error of a failed open; 0 elsewhere
};

// Done, or failed with a Failure.
class Result {
public:
    Result() = default;
    // Implicit, so that a failing call returns its Failure as it is.
    Result(Failure failure) : failure_(std::move(failure)) {}
    static Result Failed(std::string reason) { return Failure{std::move(reason)}; }

    explicit operator bool() const { return Ok(); }
    bool Ok() const { return !failure_; }
    // Empty when done.
    const std::string& Reason() const { return failure_ ? failure_->reason : Empty(); }
    int Code() const { return failure_ ? failure_->code : 0; }

private:
    static const std::string& Empty() {
        static const std::string kNone;
        return kNone;
    }
    std::optional<Failure> failure_;
};

// A value, or a Failure.
template <class T>
class ResultOf {
public:
    // Implicit both ways: a call returns its value, or its Failure, as it is.
    template <class U>
    requires std::is_convertible_v<U, T> ResultOf(U&& value) : value_(std::forward<U>(value)) {}
    ResultOf(Failure failure) : failure_(std::move(failure)) {}
    static ResultOf Failed(std::string reason) { return Failure{std::move(reason)}; }

    explicit operator bool() const { return Ok(); }
    bool Ok() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    // Empty when there is a value.
    const std::string& Reason() const { return failure_.reason; }
    int Code() const { return failure_.code; }
    // The result without its value.
    Result Outcome() const { return value_ ? Result{} : Result{failure_}; }

private:
    std::optional<T> value_;
    Failure failure_;
};

}  // namespace vantrel
