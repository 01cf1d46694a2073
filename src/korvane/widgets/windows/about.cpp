/*
 * Builds the About window as one column of rich-text labels. The constructor collects HTML strings
 * from the text helpers and passes each to a local function that wraps it in a label, so a string
 * arriving there is already markup and text read from outside has to be escaped before that. The
 * theme is read once during construction, so an open window does not follow a later change of it.
 */
#include "korvane/widgets/windows/about.h"

#include <nlohmann/json.hpp>

#include <QGridLayout>
#include <QLabel>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "korvane/base/language.h"
#include "korvane/base/version.h"
#include "korvane/models/config.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/style_texts.h"
#include "korvane/widgets/link_addresses.h"
#include "tarvik/shared_variables.h"
#include "tarvik/string_manipulation_text.h"
#include "tarvik/utf8.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Lets a label show text as it is: a build name holding "<b>" appears as those three characters
// instead of switching to bold.
std::string html_escaped(std::string_view text) {
    return QString::fromStdString(std::string(text)).toHtmlEscaped().toStdString();
}

// Just the headings and "Various" go through t(); tool names and licence names are the same in
// every language. The lambda fixes the theme so that each call needs only an address and a name.
std::string tools_text(std::string_view theme) {
    auto tool = [&](std::string_view url, std::string_view name) { return linked(url, name, theme); };
    return t("Conversion suites") + ": " + tool(addresses::ffmpeg_page(), "FFmpeg") + " (" + t("Various") + "), " +
           tool(addresses::nvencc_page(), "NVEncC") + " (MIT), " + tool(addresses::qsvencc_page(), "QSVEnc") +
           " (MIT), " + tool(addresses::vceencc_page(), "VCEEnc") + " (MIT)<br><br>" + t("Encoders") + ": <br>" +
           tool(addresses::nvencc_page(), "NVEncC") + " (MIT), " + tool(addresses::vceencc_page(), "VCEEnc") +
           " (MIT), " + tool(addresses::qsvencc_page(), "QSVEnc") +
           " (MIT), SVT AV1 (MIT), rav1e (MIT), aom (MIT), x265 (GPL), x264 (GPL), libvpx (BSD)";
}

std::string libraries_text(std::string_view theme, std::string_view tarvik_page) {
    // Taken from the header's own macros, so the number shown is that of the nlohmann/json this
    // file was compiled with and needs no upkeep here.
    const std::string json_version = std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." +
                                     std::to_string(NLOHMANN_JSON_VERSION_MINOR) + "." +
                                     std::to_string(NLOHMANN_JSON_VERSION_PATCH);
    const std::vector<std::string> entries = {
        link(addresses::runtime_page(), "libstdc++ " + tarvik::version_string(), theme) +
            " (GPL-3.0 with the GCC Runtime Library Exception)",
        link(addresses::json_page(), "nlohmann/json " + json_version, theme) + " (MIT)",
        linked(tarvik_page, "tarvik " + std::string(tarvik::tarvik_version), theme) + " (" +
            std::string(addresses::license()) + ")",
        "md4c (MIT)",
        "fmt (MIT)",
        "yaml-cpp (MIT)",
        "libcurl (curl)",
        "libarchive (BSD)",
        "iso-codes (LGPL-2.1)",
        "BreezeStyleSheets (MIT)",
        "Qt (LGPL)",
    };
    std::string text = "<b>" + t("Supporting libraries") + "</b>";
    // The break goes before each entry, so the first starts on the line below the heading and the
    // last leaves no blank line after it.
    for (const auto& entry : entries) text += "<br>" + entry;
    return text;
}

}  // namespace

std::string about_title_text(const fs::path& base) {
    std::string text = "<b>Korvane</b> v" + std::string(version) + "<br>";
    const fs::path build_file = base / "build_version";
    std::error_code ec;
    // With the error_code overload a missing or unreadable path gives false instead of an
    // exception, and the build line is simply left out.
    if (fs::is_regular_file(build_file, ec)) {
        std::ifstream in(build_file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Bytes are made valid UTF-8 before anything else handles them, and stripping drops the
        // newline an editor leaves at the end of the file, which would otherwise end up in the
        // label.
        const std::string build(tarvik::text::strip(tarvik::utf8::make_valid(bytes)));
        text += t("Build") + ": " + html_escaped(build) + "<br>";
    }
    text += "<br>" + t("License") + ": " + std::string(addresses::license());
    return text;
}

About::About(KorvaneApp& app, const fs::path& base, bool is_packaged, QWidget* owner) : QWidget(owner, Qt::Window) {
    // Without a configuration the window still opens, with an empty theme name.
    const std::string theme = app.korvane.config ? app.korvane.config->theme : std::string();
    auto* layout = new QGridLayout(this);

    auto add = [&](const std::string& html) {
        auto* label = new QLabel(QString::fromStdString(html), this);
        label->setTextFormat(Qt::RichText);
        label->setAlignment(Qt::AlignCenter);
        label->setOpenExternalLinks(true);
        label->setWordWrap(true);
        // The row is the number of labels so far, so this must come before the push_back: the
        // first label lands in row 0, the second in row 1.
        layout->addWidget(label, static_cast<int>(labels.size()), 0);
        labels.push_back(label);
    };

    add(about_title_text(base));
    add(tools_text(theme));
    add(libraries_text(theme, addresses::project_pages().tarvik));
    if (is_packaged && !addresses::packaged_with().empty()) {
        // An empty label serves as a blank row. It is counted in `labels` too, so this block adds
        // two entries and shifts the position of whatever follows.
        add("");
        add(t("Packaged with") + ": " + link(addresses::packaged_with_page(), addresses::packaged_with(), theme));
    }
    if (!addresses::project_pages().licenses.empty()) {
        add("");
        add(link(addresses::project_pages().licenses, t("LICENSES"), theme));
    }

    setWindowTitle(QString::fromStdString(t("About")));
    setMinimumSize(400, 400);
    // Wrapped labels need the height their width gives them, or lines are cut off.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // Measured last, when all labels are in the layout. Text needing 350 pixels at a width of 620
    // gives a height of 400, text needing 700 gives 700.
    resize(620, std::max(400, layout->heightForWidth(620)));
}

}  // namespace korvane
