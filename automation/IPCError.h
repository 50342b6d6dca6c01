#pragma once

#include <QString>

#include <exception>
#include <string>

namespace vidmira {

// The automation server's own failures: an unusable request or parameter, or paths and
// sockets that could not be set up. message() is the text clients and the log see.
class IPCError : public std::exception {
public:
    enum class Kind { invalidRequest, transport };

    static IPCError invalidRequest(const QString& message) { return {Kind::invalidRequest, message}; }
    static IPCError transport(const QString& message) { return {Kind::transport, message}; }

    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }
    QString description() const { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    IPCError(Kind kind, QString message)
        : kind_(kind)
        , message_(std::move(message))
        , what_(message_.toStdString())
    {
    }

    Kind kind_;
    QString message_;
    std::string what_;
};

} // namespace vidmira
