/*
 * Answers requests for modal dialogs through one replaceable service: dialog_service() gives the
 * installed one, or a Qt one while none is installed. The Qt side builds a box for each request,
 * waits in its nested event loop and turns the click or the chosen files into plain strings and
 * paths. The scripted side records the request and takes its answer from queues. Both remember the
 * keys of questions still open, so withdraw(), called while question() waits, can end one with its
 * no answer. Both also pass save names through with_suffix.
 */
#include "korvane/widgets/dialog_service.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

#include "korvane/base/paths.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/dialogs.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace {

// Not owned: an installed service must stay alive until it is replaced or taken out. Null selects
// the Qt service.
DialogService* installed = nullptr;

// The Qt questions open now that may be withdrawn, by key (GUI thread only).
std::vector<std::pair<std::string, QAbstractButton*>> open_questions;

void dress(QMessageBox& box, const std::string& title, bool program_icon) {
    box.setStyleSheet("font-size: 14px");
    // QMessageBox resets its window flags when its modality is set: modality first.
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    if (program_icon) box.setWindowIcon(QIcon(QString::fromStdString(main_icon().string())));
    if (!title.empty()) box.setWindowTitle(q(title));
}

// QMessageBox turns its window's close control into a click of the no button;
// a question closed that way must stay unanswered instead.
class QuestionBox : public QMessageBox {
protected:
    // Going straight to QDialog leaves clickedButton() null, which question() reports as nullopt.
    // The Escape key takes another way: QMessageBox clicks the no button for it.
    void closeEvent(QCloseEvent* e) override { QDialog::closeEvent(e); }
};

// A save dialog whose chosen name ends in the dialog's extension before the
// dialog asks whether to replace an existing file, so it asks about the file
// that is written.
class SaveDialog : public QFileDialog {
public:
    SaveDialog(const FileRequest& request)
        : QFileDialog(request.parent, q(request.caption), QString::fromStdString(request.dir.string()),
                      q(request.filter)),
          suffix_(request.suffix) {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        // Qt gets the suffix without its dot, ".yaml" as "yaml". The empty check comes first
        // because front() needs at least one character.
        if (!suffix_.empty()) setDefaultSuffix(q(suffix_.substr(suffix_.front() == '.' ? 1 : 0)));
    }

protected:
    // Qt's default suffix is added only to names without a dot, so "my.video" would stay as it is.
    // Here it becomes "my.video.yaml" before the base class looks for an existing file.
    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QString named = QString::fromStdString(with_suffix(files.front().toStdString(), suffix_).string());
            if (named != files.front()) selectFile(named);
        }
        QFileDialog::accept();
    }

private:
    std::string suffix_;
};

}  // namespace

std::filesystem::path with_suffix(const std::filesystem::path& chosen, const std::string& suffix) {
    if (suffix.empty() || chosen.empty()) return chosen;
    const std::string name = chosen.filename().string();
    using tarvik::text::lower_ascii;
    // With ".yaml", "clip.YAML" stays unchanged, while "clip.mkv" becomes "clip.mkv.yaml": the
    // suffix is added, not swapped. The name must be longer than the suffix, so a bare ".yaml"
    // becomes ".yaml.yaml".
    if (name.size() > suffix.size() && lower_ascii(name.substr(name.size() - suffix.size())) == lower_ascii(suffix))
        return chosen;
    std::filesystem::path out = chosen;
    out += suffix;
    return out;
}

DialogService& dialog_service() {
    static QtDialogService qt_service;
    // Looked up on each call, so a reference kept by a caller does not follow a later change of
    // service.
    return installed ? *installed : qt_service;
}

void set_dialog_service(DialogService* service) { installed = service; }

// The initializer saves the old service before the body overwrites it. Nested scopes must end in
// reverse order, or an outer service is put back too early or too late.
ScopedDialogService::ScopedDialogService(DialogService& service) : previous_(installed) { installed = &service; }
ScopedDialogService::~ScopedDialogService() { installed = previous_; }

// --- Qt ---------------------------------------------------------------------------

void QtDialogService::information(const InformationRequest& request) {
    QMessageBox box;
    dress(box, request.title, true);
    box.setIcon(QMessageBox::Information);
    box.setText(q(request.text));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void QtDialogService::error(const ErrorRequest& request) {
    MyMessageBox box;
    dress(box, request.title, true);
    box.setIcon(QMessageBox::Critical);
    box.setText(q(request.text));
    box.setStandardButtons(QMessageBox::Close);
    // Only one of the two is shown: when both are set, details wins and detailed_text is dropped.
    if (!request.details.empty()) box.setInformativeText(q(request.details));
    else if (!request.detailed_text.empty()) box.setDetailedText(q(request.detailed_text));
    box.exec();
}

std::optional<std::string> QtDialogService::question(const QuestionRequest& request) {
    QuestionBox box;
    dress(box, request.title, false);
    box.setText(q(request.text));
    auto* yes = box.addButton(q(request.yes_text), QMessageBox::YesRole);
    auto* no = box.addButton(q(request.no_text), QMessageBox::NoRole);
    // The button identifies the entry, so two open questions with the same key stay distinct when
    // one of them ends.
    if (!request.key.empty()) open_questions.emplace_back(request.key, no);
    box.exec();
    // The entry must go before the box is destroyed, or withdraw() would click a deleted button.
    if (!request.key.empty())
        std::erase_if(open_questions, [no](const auto& open) { return open.second == no; });
    // Styles may add accelerator marks to a button's text; answer with the text asked for.
    const auto* clicked = box.clickedButton();
    if (clicked == yes) return request.yes_text;
    if (clicked == no) return request.no_text;
    return std::nullopt;
}

std::vector<std::filesystem::path> QtDialogService::choose_paths(const FileRequest& request) {
    const QString caption = q(request.caption);
    const QString dir = QString::fromStdString(request.dir.string());
    const QString filter = q(request.filter);
    std::vector<std::filesystem::path> out;
    // A cancelled Qt file dialog yields an empty string; dropping it keeps the result empty.
    auto add = [&out](const QString& s) {
        if (!s.isEmpty()) out.emplace_back(s.toStdString());
    };
    switch (request.kind) {
        case FileRequest::Kind::OpenFile:
            add(QFileDialog::getOpenFileName(request.parent, caption, dir, filter));
            break;
        case FileRequest::Kind::OpenFiles:
            for (const auto& s : QFileDialog::getOpenFileNames(request.parent, caption, dir, filter)) add(s);
            break;
        case FileRequest::Kind::SaveFile: {
            SaveDialog dialog(request);
            // Applying the suffix again is harmless, since a name that already ends in it comes
            // back unchanged.
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                add(QString::fromStdString(with_suffix(dialog.selectedFiles().front().toStdString(), request.suffix)
                                               .string()));
            break;
        }
        case FileRequest::Kind::ChooseFolder:
            add(QFileDialog::getExistingDirectory(request.parent, caption, dir));
            break;
    }
    return out;
}

int QtDialogService::exec(QDialog& dialog) { return dialog.exec(); }

// Entries stay in the list during this loop, because question() erases its own only after exec()
// returns. Questions without a key are not listed.
void QtDialogService::withdraw(const std::string& key) {
    // A click ends the box's own loop once control is back in it.
    for (const auto& [open_key, no] : open_questions)
        if (open_key == key) no->click();
}

// --- scripted -------------------------------------------------------------------------

void ScriptedDialogService::information(const InformationRequest& request) { requests.emplace_back(request); }

void ScriptedDialogService::error(const ErrorRequest& request) { requests.emplace_back(request); }

std::optional<std::string> ScriptedDialogService::question(const QuestionRequest& request) {
    requests.emplace_back(request);
    if (!while_asking.empty()) {
        auto meanwhile = std::move(while_asking.front());
        // Taken off before it runs, so a question asked inside the callback uses the next entry.
        while_asking.pop_front();
        open_.emplace_back(request.key, false);
        if (meanwhile) meanwhile();
        // Nested questions have removed their own entries by now, so the last one is this
        // question's again. A withdrawn question leaves `buttons` untouched: a scripted Yes stays
        // for the next question.
        const bool taken_back = open_.back().second;
        open_.pop_back();
        if (taken_back) return request.no_text;
    }
    Button b = Button::Closed;
    if (!buttons.empty()) {
        b = buttons.front();
        buttons.pop_front();
    }
    switch (b) {
        case Button::Yes: return request.yes_text;
        case Button::No: return request.no_text;
        case Button::Closed: break;
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> ScriptedDialogService::choose_paths(const FileRequest& request) {
    requests.emplace_back(request);
    if (paths.empty()) return {};
    auto out = std::move(paths.front());
    paths.pop_front();
    // A scripted answer is the name as typed; the save dialog names the file it writes.
    if (request.kind == FileRequest::Kind::SaveFile)
        for (auto& path : out) path = with_suffix(path, request.suffix);
    return out;
}

void ScriptedDialogService::withdraw(const std::string& key) {
    withdrawn.push_back(key);
    // Questions without a key are in this list too, so an empty key must match nothing. Only the
    // flag is set here; question() reads it once its callback returns.
    for (auto& [open_key, taken_back] : open_)
        if (!key.empty() && open_key == key) taken_back = true;
}

int ScriptedDialogService::exec(QDialog& dialog) {
    // Recorded before the handler runs, so the name and title are those the dialog was passed in
    // with.
    requests.emplace_back(
        CustomRequest{.object_name = dialog.objectName().toStdString(), .title = dialog.windowTitle().toStdString()});
    if (custom.empty()) return QDialog::Rejected;
    auto handler = std::move(custom.front());
    custom.pop_front();
    // An empty handler counts as a dismissed dialog, just like an empty script.
    return handler ? handler(dialog) : QDialog::Rejected;
}

}  // namespace korvane
