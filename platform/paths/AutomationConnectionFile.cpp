#include "platform/paths/AutomationConnectionFile.h"

#include "platform/paths/DataFolder.h"

namespace vidmira::platform {

namespace {

const char* const automationFolderTail = "Vidmira/Automation/connection.json";
const char* const automationFileInDataFolder = "/Automation/connection.json";

std::string joined(const std::string& home, const std::string& rest)
{
    if (!home.empty() && home.back() == '/')
        return home + rest;
    return home + "/" + rest;
}

} // namespace

std::string sandboxedAutomationConnectionFile(const std::string& home, const std::string& bundleIdentifier)
{
    return joined(home, ".var/app/" + bundleIdentifier + "/data/" + automationFolderTail);
}

std::string automationConnectionFile(const std::string& home)
{
    return applicationDataFolder(home) + automationFileInDataFolder;
}

std::vector<std::string> automationConnectionFileCandidates(const std::string& home,
                                                            const std::string& bundleIdentifier)
{
    return {sandboxedAutomationConnectionFile(home, bundleIdentifier), automationConnectionFile(home)};
}

} // namespace vidmira::platform
