#pragma once
// The change-log window: the packaged Markdown change log rendered as HTML,
// with issue numbers linked to the project's issue page.

#include <QScrollArea>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QCloseEvent;
class QLabel;

namespace korvane {

// Where the change log "CHANGES" may be, in the order it is looked for: among
// the data files, in the application's folder, in the folder above it.
std::vector<std::filesystem::path> change_log_candidates();
// The first of them that exists; nothing when none does (the Help menu then
// offers no "View Changes").
std::optional<std::filesystem::path> change_log_file(
    const std::vector<std::filesystem::path>& candidates = change_log_candidates());

// Every run of one white-space character, "#", digits and one white-space
// character becomes a link to `issue_page` + "/" + the number showing "#" and
// the number, between the two white-space characters of the run. Runs do not
// overlap, so "#1 #2" links only the first. Without an issue page the text
// stays as it is.
std::string link_issue_numbers(std::string_view text, std::string_view issue_page, std::string_view theme);

// The change log as HTML: issue numbers linked, then Markdown by CommonMark rules.
std::string change_log_html(std::string_view markdown, std::string_view issue_page, std::string_view theme);

class Changes : public QScrollArea {
    Q_OBJECT
public:
    // Reads the first existing change log as UTF-8 (bytes that do not decode
    // are dropped) and renders it; tarvik::FileNotFoundError "Could not locate
    // changlog file" when there is none. The issue links (none without an issue
    // page) take the theme's colour.
    // `owner`: the window it belongs to (its Qt parent; it stays a window of its own).
    explicit Changes(std::string_view theme = {}, std::string_view issue_page = {},
                     const std::vector<std::filesystem::path>& candidates = change_log_candidates(),
                     QWidget* owner = nullptr);

    // The label showing the rendered change log.
    QLabel* label = nullptr;

protected:
    // The window is kept for the next opening: closing only hides it.
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace korvane
