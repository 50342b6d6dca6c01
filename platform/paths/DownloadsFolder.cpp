#include "platform/paths/DownloadsFolder.h"

#include "platform/paths/HomeDirectory.h"

#include <fstream>
#include <sstream>
#include <system_error>
#include <filesystem>

namespace vidmira::platform {

std::optional<std::string> downloadDirFromUserDirs(const std::string& text, const std::string& home)
{
    std::optional<std::string> found;
    std::istringstream lines(text);
    std::string line;
    const std::string key = "XDG_DOWNLOAD_DIR=";
    while (std::getline(lines, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
            value = home + value.substr(5);
        else if (value.empty() || value.front() != '/')
            continue;
        // "$HOME/" alone means the home folder itself, which xdg-user-dirs uses for "off".
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        found = value; // the last line wins, as in the shell that sources the file
    }
    if (found && *found == home)
        return std::nullopt;
    return found;
}

std::optional<std::string> downloadsFolderPath()
{
    const std::string home = homeDirectory();
    if (home.empty())
        return std::nullopt;
    const std::string configHome = userConfigFolder();
    std::string folder = home + "/Downloads";
    if (std::ifstream file(configHome + "/user-dirs.dirs"); file) {
        std::stringstream text;
        text << file.rdbuf();
        if (auto configured = downloadDirFromUserDirs(text.str(), home))
            folder = *configured;
    }
    return folder;
}

std::optional<std::string> downloadsFolder()
{
    const auto path = downloadsFolderPath();
    if (!path)
        return std::nullopt;
    const std::string& folder = *path;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return folder;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        return std::nullopt;
    return folder;
}

} // namespace vidmira::platform
