#include "platform/BuildConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Every thread and queue the application and vidmira-mcp name has a row in ARCHITECTURE.md's
// thread table, so the table stays true as threads come and go.

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct NamePattern {
    const char* kind;
    std::regex pattern;
    std::string prefix; // put before the captured text
    std::string suffix; // put after it
};

std::vector<NamePattern> namePatterns()
{
    const std::string bundle = vidmira::build::bundleIdentifier;
    return {
        {"serial queue", std::regex(R"re(SerialQueue>?\s*(?:\w+\s*)?[({]\s*"([^"]+)")re"), "", ""},
        {"serial queue under the application's identifier",
         std::regex(R"re(SerialQueue>?\(std::string\(build::bundleIdentifier\)\s*\+\s*"([^"]+)"\))re"), bundle, ""},
        {"named thread", std::regex(R"re(pthread_setname_np\(pthread_self\(\),\s*"([^"]+)"\))re"), "", ""},
        {"sound-server loop", std::regex(R"re(pa_threaded_mainloop_set_name\(\w+,\s*"([^"]+)"\))re"), "", ""},
        {"Qt thread", std::regex(R"re(thread\w*->setObjectName\(QStringLiteral\("([^"]+)"\)\))re"), "", ""},
        // Owners that name the queues or threads they start after a label they are given.
        {"capture-session coordinator", std::regex(R"re(coordinator_\(\s*"([^"]+)")re"), "", ""},
        {"PNG band workers, numbered from 1", std::regex(R"re(PngEncoder>?\(\s*"([^"]+)")re"), "", "1"},
        {"request threads", std::regex(R"re(RequestQueue\s+\w+\s*\(\s*"([^"]+)")re"), "", ""},
    };
}

bool isSourceFile(const fs::path& path)
{
    const auto extension = path.extension();
    return extension == ".cpp" || extension == ".h";
}

// The backticked names in the first column of the table in the threads section.
std::set<std::string> namesInThreadTable(const std::string& architecture)
{
    std::set<std::string> names;
    std::istringstream lines(architecture);
    std::string line;
    bool inSection = false;
    const std::regex backticked("`([^`]+)`");
    while (std::getline(lines, line)) {
        if (line.rfind("## ", 0) == 0)
            inSection = line == "## Threads and locks";
        if (!inSection || line.rfind("|", 0) != 0)
            continue;
        const auto end = line.find('|', 1);
        const std::string firstCell = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        for (std::sregex_iterator it(firstCell.begin(), firstCell.end(), backticked), last; it != last; ++it)
            names.insert((*it)[1].str());
    }
    return names;
}

} // namespace

TEST(ThreadTable, EveryThreadAndQueueTheCodeNamesHasARow)
{
    const fs::path root = VIDMIRA_SOURCE_DIR;
    const auto table = namesInThreadTable(readFile(root / "ARCHITECTURE.md"));
    ASSERT_FALSE(table.empty()) << "no thread table in ARCHITECTURE.md";

    const auto patterns = namePatterns();
    std::vector<int> matchesPerPattern(patterns.size(), 0);
    // Tests and benchmarks start threads of their own; the table is about what ships.
    const std::set<std::string> skipped = {"tests", "bench", "build", "scripts", ".git"};
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto name = it->path().filename().string();
        if (it->is_directory() && (skipped.contains(name) || name.rfind("build", 0) == 0)) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !isSourceFile(it->path()))
            continue;
        const std::string text = readFile(it->path());
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            for (std::sregex_iterator match(text.begin(), text.end(), patterns[i].pattern), last; match != last;
                 ++match) {
                ++matchesPerPattern[i];
                const std::string threadName = patterns[i].prefix + (*match)[1].str() + patterns[i].suffix;
                EXPECT_TRUE(table.contains(threadName))
                    << threadName << " (" << patterns[i].kind << ", "
                    << fs::relative(it->path(), root).string() << ") has no row in ARCHITECTURE.md's thread table";
            }
        }
    }
    // A pattern that finds nothing has fallen behind the code it looks for.
    for (std::size_t i = 0; i < patterns.size(); ++i)
        EXPECT_GT(matchesPerPattern[i], 0) << "no " << patterns[i].kind << " found in the sources";
}
