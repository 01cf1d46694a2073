/*
 * Finds the change log, turns it into HTML and shows it in one scrollable label. Linking issue
 * numbers works on the Markdown source, so it has to run before md4c renders the text. All reading
 * and rendering happens in the constructor, which throws when no file is found; closing only hides
 * the window, so it shows the text read then for as long as it lives.
 */
#include "korvane/widgets/windows/changes.h"

#include <md4c-html.h>

#include <QCloseEvent>
#include <QLabel>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "korvane/base/paths.h"
#include "korvane/widgets/common/style_texts.h"
#include "tarvik/errors.h"
#include "tarvik/utf8.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Plain comparisons do not depend on the locale and, unlike std::isspace, accept the negative char
// values that UTF-8 bytes can have.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// md4c hands over its output in pieces that are not null-terminated, hence the explicit size;
// `out` is the string whose address change_log_html passes to md_html.
void append_html(const MD_CHAR* text, MD_SIZE size, void* out) { static_cast<std::string*>(out)->append(text, size); }

}  // namespace

std::vector<fs::path> change_log_candidates() {
    return {changes_file(), local_package_changes_file(), local_changes_file()};
}

std::optional<fs::path> change_log_file(const std::vector<fs::path>& candidates) {
    for (const auto& file : candidates) {
        // A candidate that cannot be examined counts as absent, and the search goes on to the next
        // one instead of throwing.
        std::error_code ec;
        if (fs::is_regular_file(file, ec)) return file;
    }
    return std::nullopt;
}

std::string link_issue_numbers(std::string_view text, std::string_view issue_page, std::string_view theme) {
    if (issue_page.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Starts behind the white space and the "#". For " #12 " at i = 0, `end` moves from 2 to
        // 4, the number is "12" and scanning resumes at 5. "#12," or a number that ends the text
        // is copied unchanged.
        std::size_t end = i + 2;
        if (is_space(text[i]) && i + 1 < text.size() && text[i + 1] == '#') {
            while (end < text.size() && is_digit(text[end])) ++end;
            if (end > i + 2 && end < text.size() && is_space(text[end])) {
                const std::string number(text.substr(i + 2, end - i - 2));
                // The white space of the run stays as it was: a line end turned
                // into a blank would join the next list item to this one.
                out += text[i];
                out += link(std::string(issue_page) + "/" + number, "#" + number, theme);
                out += text[end];
                i = end + 1;
                continue;
            }
        }
        out += text[i];
        ++i;
    }
    return out;
}

std::string change_log_html(std::string_view markdown, std::string_view issue_page, std::string_view theme) {
    const std::string linked = link_issue_numbers(markdown, issue_page, theme);
    std::string html;
    html.reserve(linked.size() * 2);
    md_html(linked.data(), static_cast<MD_SIZE>(linked.size()), append_html, &html, 0, 0);
    return html;
}

Changes::Changes(std::string_view theme, std::string_view issue_page, const std::vector<fs::path>& candidates,
                 QWidget* owner)
    : QScrollArea(owner) {
    // The base constructor takes only a parent, so without this flag the area would be embedded in
    // its owner.
    setWindowFlags(Qt::Window);
    const auto file = change_log_file(candidates);
    if (!file) throw tarvik::FileNotFoundError("Could not locate changlog file", ENOENT);
    std::ifstream in(*file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string text = tarvik::utf8::make_valid(bytes, tarvik::utf8::Invalid::drop);

    label = new QLabel(QString::fromStdString(change_log_html(text, issue_page, theme)));
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setMargin(10);

    // The scroll area takes ownership of the label, which was made without a parent. Being
    // resizable lets the label follow the visible width, so its lines wrap there.
    setWidget(label);
    setWidgetResizable(true);
    setMinimumSize(500, 500);
}

// Ignoring the event stops Qt from carrying out the close, so the hiding has to be done by hand.
void Changes::closeEvent(QCloseEvent* event) {
    hide();
    event->ignore();
}

}  // namespace korvane
