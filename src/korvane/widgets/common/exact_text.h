#pragma once
// Bytes in a QString and back, every one kept. A file name on Linux is bytes
// and need not be UTF-8; a QString made the usual way puts U+FFFD in place of
// each stray byte, and a path built from it names another file. Here valid
// UTF-8 becomes its characters, as usual, and each other byte the lone
// surrogate U+DC80 to U+DCFF (no real text holds one). The window draws those
// as it draws any character it lacks; what is run gets the bytes.

#include <QString>

#include <string>
#include <string_view>

namespace korvane {

QString exact_qstring(std::string_view bytes);
// Any other lone surrogate (never made above) becomes U+FFFD.
std::string exact_bytes(const QString& text);

}  // namespace korvane
