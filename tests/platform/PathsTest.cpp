#include "platform/paths/AutomationConnectionFile.h"
#include "platform/paths/HomeDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

using namespace vidmira::platform;

TEST(HomeDirectory, IsHomeWhenSetElseThePasswordEntry)
{
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    std::string fromDatabase = entry->pw_dir;

    ::setenv("HOME", "/somewhere/else", 1);
    EXPECT_EQ(homeDirectory(), "/somewhere/else");
    ::setenv("HOME", "", 1);
    EXPECT_EQ(homeDirectory(), fromDatabase);
    ::unsetenv("HOME");
    EXPECT_EQ(homeDirectory(), fromDatabase);
}

TEST(AutomationConnectionFile, LivesInTheDataFolderOrTheFlatpakDataFolder)
{
    for (const std::string home : {"/home/ada", "/home/ada/"}) {
        EXPECT_EQ(automationConnectionFile(home), "/home/ada/.local/share/Vidmira/Automation/connection.json");
        EXPECT_EQ(sandboxedAutomationConnectionFile(home, "org.example.App"),
                  "/home/ada/.var/app/org.example.App/data/Vidmira/Automation/connection.json");
    }
    EXPECT_EQ(automationConnectionFileCandidates("/h", "id"),
              (std::vector<std::string>{sandboxedAutomationConnectionFile("/h", "id"), automationConnectionFile("/h")}));
}
