#pragma once
// The one way the GUI shows a modal dialog. Widgets never call exec() on a
// dialog or the static QMessageBox / QFileDialog functions themselves: they ask
// `dialog_service()`, which the Qt implementation answers with a real dialog and
// tests replace by a `ScriptedDialogService` that records every request and
// returns scripted answers without showing anything.

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class QDialog;
class QWidget;

namespace korvane {

// An information dialog with one OK button.
struct InformationRequest {
    std::string text;
    std::string title;  // empty: no title
};

// The resizable error dialog with one Close button.
struct ErrorRequest {
    std::string text;
    std::string title;          // empty: no title
    std::string details;        // shown as informative text
    std::string detailed_text;  // shown behind the details button (a traceback)
};

// A question with a yes and a no button.
struct QuestionRequest {
    std::string text;
    std::string title;
    std::string yes_text;
    std::string no_text;
    // Set when the asker may take the question back while it is open (see withdraw).
    std::string key;
};

// The desktop's open, save-as and choose-folder dialogs.
struct FileRequest {
    enum class Kind { OpenFile, OpenFiles, SaveFile, ChooseFolder };
    Kind kind = Kind::OpenFile;
    QWidget* parent = nullptr;
    std::string caption;
    std::filesystem::path dir;
    std::string filter;  // Qt name filter, e.g. "Videos (*.mkv *.mp4)"
    // For SaveFile: the extension a chosen name gets when it lacks it (".yaml");
    // empty: the name stays as chosen.
    std::string suffix;
};

// `chosen` with `suffix` (".yaml") behind it, unless it already ends in it
// (in any case) or `suffix` is empty.
std::filesystem::path with_suffix(const std::filesystem::path& chosen, const std::string& suffix);

// Any other modal dialog of the application, run through `exec`.
struct CustomRequest {
    std::string object_name;
    std::string title;
};

using DialogRequest = std::variant<InformationRequest, ErrorRequest, QuestionRequest, FileRequest, CustomRequest>;

class DialogService {
public:
    virtual ~DialogService() = default;

    virtual void information(const InformationRequest& request) = 0;
    virtual void error(const ErrorRequest& request) = 0;
    // The text of the button the user clicked; nullopt when the dialog was
    // closed without one (its window's close control).
    virtual std::optional<std::string> question(const QuestionRequest& request) = 0;
    // The chosen paths (one for every kind but OpenFiles); empty when cancelled.
    virtual std::vector<std::filesystem::path> choose_paths(const FileRequest& request) = 0;
    // Runs a modal dialog and returns its result code (QDialog::Accepted / Rejected).
    virtual int exec(QDialog& dialog) = 0;
    // Closes the open question asked with this key as if its no button had
    // been clicked: what it asked about has settled by itself. Nothing when
    // none is open.
    virtual void withdraw(const std::string& key) = 0;
};

// The service in use: the one installed by `set_dialog_service`, else the Qt one.
DialogService& dialog_service();
// Installs a service (nullptr goes back to the Qt one). GUI thread only.
void set_dialog_service(DialogService* service);

// Shows real Qt dialogs: modal, "font-size: 14px", kept above other windows.
class QtDialogService : public DialogService {
public:
    void information(const InformationRequest& request) override;
    void error(const ErrorRequest& request) override;
    std::optional<std::string> question(const QuestionRequest& request) override;
    std::vector<std::filesystem::path> choose_paths(const FileRequest& request) override;
    int exec(QDialog& dialog) override;
    void withdraw(const std::string& key) override;
};

// For tests: records each request in order and answers from the scripts below;
// an empty script answers like a user who closes the dialog.
class ScriptedDialogService : public DialogService {
public:
    enum class Button { Yes, No, Closed };

    std::vector<DialogRequest> requests;
    std::deque<Button> buttons;                               // for question()
    std::deque<std::vector<std::filesystem::path>> paths;     // for choose_paths()
    std::deque<std::function<int(QDialog&)>> custom;          // for exec(); may fill the dialog
    // For question(): what happens while each question is open (an empty one:
    // nothing), run before it is answered from `buttons`.
    std::deque<std::function<void()>> while_asking;
    // The keys withdraw() was called with, in order.
    std::vector<std::string> withdrawn;

    void information(const InformationRequest& request) override;
    void error(const ErrorRequest& request) override;
    // A question withdrawn while it is open answers with its no button.
    std::optional<std::string> question(const QuestionRequest& request) override;
    std::vector<std::filesystem::path> choose_paths(const FileRequest& request) override;
    int exec(QDialog& dialog) override;
    void withdraw(const std::string& key) override;

    // The requests of one kind, in order.
    template <class R>
    std::vector<R> of_kind() const {
        std::vector<R> out;
        for (const auto& r : requests)
            if (const auto* x = std::get_if<R>(&r)) out.push_back(*x);
        return out;
    }

private:
    // The questions open now (inside while_asking), innermost last: key, withdrawn.
    std::vector<std::pair<std::string, bool>> open_;
};

// Installs a service for the object's lifetime and puts the previous one back.
class ScopedDialogService {
public:
    explicit ScopedDialogService(DialogService& service);
    ~ScopedDialogService();
    ScopedDialogService(const ScopedDialogService&) = delete;
    ScopedDialogService& operator=(const ScopedDialogService&) = delete;

private:
    DialogService* previous_;
};

}  // namespace korvane
