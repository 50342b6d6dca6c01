#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace vidmira::platform {

// A failure of the capture layer, with the system's own text. On V4L2 code is the errno
// value and message its strerror text; kind sorts the failures callers treat apart.
struct CaptureError {
    enum class Kind {
        busy,         // another program holds the device (EBUSY)
        forbidden,    // the user may not open the device (EACCES, EPERM)
        disconnected, // the device is gone (ENODEV, ENOENT)
        unsupported,  // the device refuses the request (EINVAL)
        failed,       // anything else
    };

    Kind kind = Kind::failed;
    std::string domain = "errno"; // where code comes from
    int code = 0;
    std::string message;

    // "<domain> <code>: <message>"
    std::string description() const { return domain + " " + std::to_string(code) + ": " + message; }
};

// The error for an errno value, with the system's text ("Device or resource busy").
inline CaptureError captureErrorFromErrno(int code)
{
    CaptureError error;
    switch (code) {
    case EBUSY: error.kind = CaptureError::Kind::busy; break;
    case EACCES:
    case EPERM: error.kind = CaptureError::Kind::forbidden; break;
    case ENODEV:
    case ENOENT:
    case ENXIO: error.kind = CaptureError::Kind::disconnected; break;
    case EINVAL: error.kind = CaptureError::Kind::unsupported; break;
    default: error.kind = CaptureError::Kind::failed; break;
    }
    error.code = code;
    error.message = std::error_code(code, std::generic_category()).message();
    return error;
}

// The capture layer's error as an exception, for the places that report failure by throwing.
class CaptureException : public std::runtime_error {
public:
    explicit CaptureException(CaptureError error) : std::runtime_error(error.message), error_(std::move(error)) {}
    const CaptureError& error() const { return error_; }

private:
    CaptureError error_;
};

// A value or the error that prevented it.
template <typename T>
class CaptureResult {
public:
    CaptureResult(T value) : state_(std::move(value)) {}
    CaptureResult(CaptureError error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<T>(state_); }
    const T& value() const { return std::get<T>(state_); }
    const CaptureError& error() const { return std::get<CaptureError>(state_); }

    // The value, or the error thrown as a CaptureException.
    T valueOrThrow() &&
    {
        if (!ok())
            throw CaptureException(error());
        return std::move(value());
    }

private:
    std::variant<T, CaptureError> state_;
};

} // namespace vidmira::platform
