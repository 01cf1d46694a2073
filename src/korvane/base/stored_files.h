#pragma once
// What a stored file (korvane.yaml, queue.yaml) must be before either process
// reads it: free of the control bytes YAML does not allow, since a YAML
// reader may take a raw NUL and the letter after it as an escape and so read
// a value differently from its bytes.

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Where `text` holds a control byte that YAML does not allow (any below 0x20
// but tab, line feed and carriage return, and DEL), in words: "a control
// character (byte 0x00) at line 3, column 12". Nothing when it holds none.
std::optional<std::string> forbidden_control_byte(std::string_view text);

}  // namespace korvane
