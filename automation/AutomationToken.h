#pragma once

#include <QString>

namespace vidmira {

// A fresh token: two random (version 4) UUIDs in upper-case text, joined: 72 characters.
// The bytes come from the system's random source.
QString makeAutomationToken();

// Compares without an early exit on the first differing character, so the time a wrong
// token takes tells nothing about how much of it was right. An empty expected token (the
// server is stopped) matches nothing.
bool automationTokenMatches(const QString& presented, const QString& expected);

} // namespace vidmira
