#pragma once
// Local stand-ins for shared library pieces this area needs: the empty-content
// digests, the load-time working folder and strict path joining. Each one is
// to be replaced by the shared definition of the same meaning.

#include <string>
#include <string_view>

namespace tarvik::detail {

inline constexpr std::string_view empty_file_md5 = "d41d8cd98f00b204e9800998ecf8427e";
inline constexpr std::string_view empty_file_sha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
inline constexpr std::string_view empty_file_sha256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The absolute working folder at the moment the library loaded.
const std::string& load_time_root();

// The text made absolute and normalised ("." and ".." resolved, doubled and
// trailing separators removed); the empty text gives the working folder.
std::string abspath(std::string_view path);

// Strict joining: the first part made absolute, the name appended unchanged.
std::string join_paths_strict(std::string_view first, std::string_view name);

}  // namespace tarvik::detail

#include <memory>
#include <utility>
#include <vector>

namespace tarvik::detail {

// The configuration map's shape as the INI readers hand it out: sections by
// name, each holding option texts; member reads fall back to lower case, and
// the container's own operation names cannot be used as keys.
class ConfigNamespace {
public:
    // Stores a value or a whole section; a protected name fails with
    // AttributeError "Key name '{0}' is protected".
    void set(const std::string& key, std::string value);
    void set(const std::string& key, ConfigNamespace section);

    bool contains(std::string_view name) const;
    // The section or value under the name (then its lower case); AttributeError when absent.
    const ConfigNamespace& section(std::string_view name) const;
    const std::string& value(std::string_view name) const;
    std::vector<std::string> keys() const;
    std::size_t size() const { return entries_.size(); }

    static bool is_protected(std::string_view name);

private:
    struct Entry {
        std::string value;
        std::shared_ptr<ConfigNamespace> section;
    };
    const Entry* find(std::string_view name) const;
    void check_key(const std::string& key) const;
    std::vector<std::pair<std::string, Entry>> entries_;
};

}  // namespace tarvik::detail
