#pragma once

#include "platform/video/CaptureError.h"

#include <QString>

#include <exception>
#include <string>

namespace vidmira {

// A failure of the capture engine, thrown to the caller of a capture operation: the
// engine's own errors (domain "Vidmira.CaptureSession", codes 1 to 5) and the capture
// layer's errors as the layer reported them.
class CaptureEngineError : public std::exception {
public:
    CaptureEngineError(QString domain, int code, QString message);

    static CaptureEngineError sessionRejected(const QString& deviceName);  // 1
    static CaptureEngineError recordingInProgress();                       // 2
    static CaptureEngineError unsupportedFrameRate(double rate);           // 3
    static CaptureEngineError frameRateNoLongerSupported();                // 4
    static CaptureEngineError noCaptureModes(const QString& deviceName);   // 5
    static CaptureEngineError fromPlatform(const platform::CaptureError& error);

    const QString& domain() const { return domain_; }
    int code() const { return code_; }
    // The user-facing message.
    const QString& localizedDescription() const { return message_; }
    // Domain, code and message, for logs: "Vidmira.CaptureSession (code 1): <message>".
    QString fullDescription() const;

    const char* what() const noexcept override { return what_.c_str(); }

    static inline const QString sessionDomain = QStringLiteral("Vidmira.CaptureSession");

private:
    QString domain_;
    int code_;
    QString message_;
    std::string what_;
};

} // namespace vidmira
