// The top-level source folders form one order: each includes only folders before it in
// VIDMIRA_FOLDERS (cmake/Folders.cmake), so no two of them include each other.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> result;
    for (std::string word; in >> word;)
        result.push_back(word);
    return result;
}

// One quoted include of a folder's source that names another top-level folder.
struct FolderInclude {
    std::string from;
    std::string to;
    std::string where; // "capture/DeviceObj.h:29"
};

// Every include in the folders' headers and sources that names another folder of the list.
std::vector<FolderInclude> folderIncludes(const fs::path& root, const std::vector<std::string>& folders)
{
    static const std::regex include(R"(^\s*#\s*include\s*"([A-Za-z0-9_]+)/)");
    const std::set<std::string> known(folders.begin(), folders.end());
    std::vector<FolderInclude> result;
    for (const std::string& folder : folders) {
        if (!fs::is_directory(root / folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
                continue;
            std::ifstream in(entry.path());
            int number = 0;
            for (std::string line; std::getline(in, line);) {
                ++number;
                std::smatch match;
                if (!std::regex_search(line, match, include))
                    continue;
                const std::string to = match[1];
                if (to != folder && known.contains(to))
                    result.push_back({folder, to,
                                      fs::relative(entry.path(), root).generic_string() + ':'
                                          + std::to_string(number)});
            }
        }
    }
    return result;
}

// What breaks the order: an include of a folder after the including one, two folders that
// include each other, and a listed exception ("from>to") that no longer occurs.
std::vector<std::string> orderViolations(const std::vector<std::string>& order,
                                         const std::vector<std::string>& exceptions,
                                         const std::vector<FolderInclude>& includes)
{
    std::map<std::string, std::size_t> rank;
    for (std::size_t i = 0; i < order.size(); ++i)
        rank[order[i]] = i;
    const std::set<std::string> excepted(exceptions.begin(), exceptions.end());
    std::set<std::string> seen;
    std::map<std::pair<std::string, std::string>, std::string> edges; // first include of each
    for (const FolderInclude& include : includes) {
        const std::string edge = include.from + '>' + include.to;
        seen.insert(edge);
        if (!excepted.contains(edge))
            edges.try_emplace({include.from, include.to}, include.where);
    }

    std::vector<std::string> violations;
    for (const auto& [edge, where] : edges) {
        const auto& [from, to] = edge;
        if (rank.at(to) > rank.at(from))
            violations.push_back(from + "/ includes " + to + "/, which comes after it (" + where + ")");
        if (from < to && edges.contains({to, from}))
            violations.push_back(from + "/ and " + to + "/ include each other (" + where + ", "
                                 + edges.at({to, from}) + ")");
    }
    for (const std::string& exception : exceptions) {
        if (!seen.contains(exception))
            violations.push_back("the exception " + exception + " no longer occurs: remove it");
    }
    return violations;
}

struct OrderCase {
    const char* name;
    std::vector<std::string> exceptions;
    std::vector<FolderInclude> includes;
    std::vector<std::string> violations;
};

TEST(FolderOrder, UpwardAndMutualIncludesAreFoundAndExceptionsMustStillHold)
{
    const std::vector<std::string> order{"platform", "foundation", "capture", "display", "shell"};
    const std::vector<OrderCase> cases{
        {"only downward", {},
         {{"foundation", "platform", "foundation/A.h:3"}, {"shell", "capture", "shell/B.cpp:5"}}, {}},
        {"one upward", {},
         {{"capture", "display", "capture/C.h:29"}, {"capture", "display", "capture/C.cpp:4"}},
         {"capture/ includes display/, which comes after it (capture/C.h:29)"}},
        {"each other", {},
         {{"capture", "display", "capture/C.h:2"}, {"display", "capture", "display/D.h:7"}},
         {"capture/ includes display/, which comes after it (capture/C.h:2)",
          "capture/ and display/ include each other (capture/C.h:2, display/D.h:7)"}},
        {"a listed exception", {"capture>display"}, {{"capture", "display", "capture/C.h:2"}}, {}},
        {"an exception that is gone", {"capture>shell"}, {{"shell", "capture", "shell/B.cpp:5"}},
         {"the exception capture>shell no longer occurs: remove it"}},
    };
    for (const OrderCase& c : cases)
        EXPECT_EQ(orderViolations(order, c.exceptions, c.includes), c.violations) << c.name;
}

TEST(FolderOrder, NoFolderOfThisTreeIncludesOneAfterIt)
{
    const std::vector<std::string> order = words(VIDMIRA_FOLDER_ORDER);
    ASSERT_GE(order.size(), 5u) << VIDMIRA_FOLDER_ORDER;
    const auto includes = folderIncludes(VIDMIRA_SOURCE_DIR, order);
    // The scan found the tree: every folder but platform/ uses platform/.
    ASSERT_GT(includes.size(), 100u);
    const auto violations = orderViolations(order, words(VIDMIRA_FOLDER_ORDER_EXCEPTIONS), includes);
    for (const std::string& violation : violations)
        ADD_FAILURE() << violation;
}

} // namespace
