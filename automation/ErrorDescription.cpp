#include "automation/ErrorDescription.h"

#include "automation/IPCError.h"
#include "automation/VidmiraAutomationError.h"
#include "foundation/CaptureEngineError.h"

namespace vidmira {

QString errorDescription(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const VidmiraAutomationError& e) {
        return e.description();
    } catch (const IPCError& e) {
        return e.message();
    } catch (const CaptureEngineError& e) {
        return e.localizedDescription();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Automation failed.");
    }
}

} // namespace vidmira
