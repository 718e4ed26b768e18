// The Windows process functions behind process.h, with the code page and the
// buffer size open to tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace sl {

// The position of the last of `separators` in `path`, read as text in
// `codePage`: the second byte of a double-byte character is never taken for a
// separator. std::string_view::npos when there is none.
size_t LastPathSeparator(std::string_view path, uint32_t codePage, std::string_view separators);

// The text before the last backslash of `programPath` in `codePage`; empty
// when there is none. "D:\x.exe" gives "D:".
Text ProgramDirectoryOf(const Text& programPath, uint32_t codePage);

// The program file's path in UTF-8, asked with a buffer of `initialSize`
// UTF-16 units that grows until the whole path fits.
Text ModuleFilePath(uint32_t initialSize);

}  // namespace sl
