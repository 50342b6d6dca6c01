#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace vidmira::mirakey {

struct AsciiPlainText {
    std::vector<std::uint8_t> bytes;
    bool wasTruncated = false;
};

// The bytes of text that a US keyboard can type: line ends become line feeds, typographic
// quotes, dashes, the ellipsis, the bullet and the no-break space become their ASCII forms,
// accents are taken off (canonical decomposition, combining marks dropped) and full-width
// forms become ASCII; every other character but tab, line feed and 32 to 126 is dropped.
// At most limitBytes bytes are kept; wasTruncated tells that a character was left over.
AsciiPlainText asciiPlainText(const QString& text, qsizetype limitBytes);

} // namespace vidmira::mirakey
