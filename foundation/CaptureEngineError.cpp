/*
 * Builds the errors a capture operation can throw, either from fixed session codes with ready-made
 * wording or by converting a platform error.
 */
#include "foundation/CaptureEngineError.h"

#include "platform/text/NumberText.h"

namespace vidmira {

// what_ is made from the member message_, since the parameter has been moved from by then. This
// relies on message_ being declared before what_; the stored UTF-8 copy keeps the pointer from
// what() valid as long as the error lives unchanged.
CaptureEngineError::CaptureEngineError(QString domain, int code, QString message)
    : domain_(std::move(domain)), code_(code), message_(std::move(message)), what_(message_.toStdString())
{
}

CaptureEngineError CaptureEngineError::sessionRejected(const QString& deviceName)
{
    return {sessionDomain, 1, QStringLiteral("The capture session rejected ") + deviceName + u'.'};
}

CaptureEngineError CaptureEngineError::recordingInProgress()
{
    return {sessionDomain, 2, QStringLiteral("Stop recording before changing the capture device or format.")};
}

CaptureEngineError CaptureEngineError::unsupportedFrameRate(double rate)
{
    return {sessionDomain, 3, platform::shortestQ(rate) + QStringLiteral(" FPS is not supported by the selected format.")};
}

CaptureEngineError CaptureEngineError::frameRateNoLongerSupported()
{
    return {sessionDomain, 4, QStringLiteral("Selected FPS is no longer supported.")};
}

CaptureEngineError CaptureEngineError::noCaptureModes(const QString& deviceName)
{
    return {sessionDomain, 5, QStringLiteral("No capture modes are available for ") + deviceName + u'.'};
}

// Domain and code pass through unchanged, so callers can still tell platform failures from session
// ones; both strings are read as UTF-8.
CaptureEngineError CaptureEngineError::fromPlatform(const platform::CaptureError& error)
{
    return {QString::fromStdString(error.domain), error.code, QString::fromStdString(error.message)};
}

QString CaptureEngineError::fullDescription() const
{
    return domain_ + QStringLiteral(" (code ") + QString::number(code_) + QStringLiteral("): ") + message_;
}

} // namespace vidmira
