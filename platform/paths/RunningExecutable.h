#pragma once

#include <string>
#include <string_view>

namespace vidmira::platform {

// The file this process runs from, in the bytes the file system holds; empty when the kernel
// does not say.
std::string runningExecutablePath();

// The program called `program` in the folder of `executablePath` (in the current folder for a
// bare name): where a helper installed beside an executable is.
std::string programBeside(const std::string& executablePath, std::string_view program);

} // namespace vidmira::platform
