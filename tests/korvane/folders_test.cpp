// Include arrows run one way: each folder of the program includes only the
// folders below it, and so does each folder inside widgets/. A new arrow
// upwards (or a cycle) fails here, naming the file and the line, before it
// grows into a tangle.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// What each folder may include besides itself, from the bottom up.
const std::map<std::string, std::set<std::string>>& allowed() {
    static const std::map<std::string, std::set<std::string>> table = {
        {"models", {}},
        {"base", {"models"}},
        {"platform", {}},
        {"tools", {"models", "base", "platform"}},
        // The queue file's recovery folds in the worker's journal of replies.
        {"storage", {"models", "base", "tools", "worker"}},
        {"worker", {"models", "base", "platform"}},
        {"logging", {"models", "base", "storage"}},
        {"probe", {"models", "base", "platform", "tools"}},
        {"downloads", {"models", "base", "platform", "tools"}},
        {"encoders", {"models", "base", "platform", "tools", "probe", "storage"}},
        {"app", {"models", "base", "platform", "tools", "storage", "worker", "logging", "probe", "encoders"}},
        // The GUI stands on the core's parts, not on the first process's entry.
        {"widgets",
         {"models", "base", "platform", "tools", "storage", "worker", "logging", "probe", "downloads", "encoders"}},
        {"bin",
         {"models", "base", "platform", "tools", "storage", "worker", "logging", "probe", "downloads", "encoders",
          "app", "widgets"}},
    };
    return table;
}

// Inside widgets/, what each part may include of the GUI besides itself ("" is
// widgets/ itself). Its top holds the application object beside the main
// window (main/) and the container, so the tabs (panels/) and the windows of their
// own (windows/) stand on it; the tabs open windows and a window shows a tab's
// values, so those two use each other. common/ is under them all: what a
// shared part needs of the windows around it, its user hands it.
const std::map<std::string, std::set<std::string>>& widgets_allowed() {
    static const std::map<std::string, std::set<std::string>> table = {
        {"common", {}},
        {"panels", {"", "main", "windows", "common"}},
        {"windows", {"", "main", "panels", "common"}},
        {"main", {"", "panels", "windows", "common"}},
        {"", {"main", "panels", "windows", "common"}},
    };
    return table;
}

// The part of widgets/ a path under it names: its subfolder, or "" for a file of widgets/ itself.
std::string widgets_part(const std::string& under_widgets) {
    const auto slash = under_widgets.find('/');
    return slash == std::string::npos ? std::string() : under_widgets.substr(0, slash);
}

// The encoders' settings panels are GUI files: they may also include widgets/.
bool is_gui_panel(const std::string& rel) {
    static const std::regex panel(R"(^encoders/([^/]+/settings_panel|common/settings_panel_[a-z0-9_]+)\.(cpp|h)$)");
    return std::regex_match(rel, panel);
}

}  // namespace

TEST(Folders, IncludesRunDownwardsOnly) {
    const fs::path root = kvtest::source_dir() / "src" / "korvane";
    const std::regex include(R"(^\s*#\s*include\s+"korvane/([a-z_0-9]+)/([^"]*)\")");
    std::set<std::string> seen;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const auto ext = entry.path().extension();
        if (ext != ".h" && ext != ".cpp") continue;
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        const std::string folder = rel.substr(0, rel.find('/'));
        seen.insert(folder);
        const auto rule = allowed().find(folder);
        ASSERT_NE(rule, allowed().end()) << "a folder without a place in the order: " << folder;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const std::string target = m[1];
            if (target == folder || rule->second.contains(target)) {
                // An encoder's own folder includes only itself and the shared parts.
                if (folder == "encoders" && target == "encoders") {
                    const std::string own = rel.substr(0, rel.find('/', 9) + 1);
                    const std::string to = "encoders/" + std::string(m[2]);
                    const bool shared = to.find('/', 9) == std::string::npos || to.starts_with("encoders/common/");
                    EXPECT_TRUE(shared || own == "encoders/" || own == "encoders/common/" || to.starts_with(own))
                        << rel << ":" << number << " includes another encoder's " << to;
                }
                if (folder == "widgets" && target == "widgets") {
                    const std::string part = widgets_part(rel.substr(8));
                    const std::string to = widgets_part(m[2]);
                    const auto inner = widgets_allowed().find(part);
                    if (inner == widgets_allowed().end())
                        ADD_FAILURE() << "a widgets/ folder without a place in the order: " << part;
                    else if (to != part && !inner->second.contains(to))
                        ADD_FAILURE() << rel << ":" << number << " includes widgets/" << std::string(m[2])
                                      << ", which is not below widgets/" << part;
                }
                continue;
            }
            if (target == "widgets" && is_gui_panel(rel)) continue;
            ADD_FAILURE() << rel << ":" << number << " includes " << target << "/, which is not below " << folder
                          << "/";
        }
    }
    EXPECT_TRUE(seen.contains("base") && seen.contains("app")) << "the walk found no sources";
}
