/*
 * Checks the dialog helpers at two levels: against a scripted service that pops prepared answers
 * and records each request, and against the Qt service, whose real modal boxes are driven by a
 * callback queued beforehand. A test installs its service through a scoped object, after which the
 * free functions and `dialog_service()` reach that service until the scope ends. Answers are taken
 * in the order they were queued, and a request with none left gets the closed, rejected or empty
 * result. The extension rule for saved names is checked both on its own and through the scripted
 * service.
 */
#include "korvane/widgets/dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSizeGrip>
#include <QTextEdit>

#include <stdexcept>

#include "korvane/widgets/dialog_service.h"
#include "support/qt_app.h"

using korvane::ScriptedDialogService;
using Button = ScriptedDialogService::Button;

namespace {

// Qt widgets can't be built before the application object exists, so it is set up ahead of each
// test body. The suffix table further down needs no widgets and does without this fixture.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override { kvtest::qt_app(); }
};

// Matches the whole label exactly, so a changed caption or an added mnemonic gives null. The
// callers click the result without checking it, so such a change crashes the test rather than
// failing an expectation.
QAbstractButton* button_with_text(QWidget* dialog, const QString& text) {
    for (auto* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace

TEST_F(Dialogs, YesNoAnswersFollowTheClickedButton) {
    ScriptedDialogService script;
    korvane::ScopedDialogService use(script);
    // One entry per question, used front to back: the fourth (Yes) and fifth (No) go to the two
    // calls with actions below. The sixth question finds the list empty.
    script.buttons = {Button::Yes, Button::No, Button::Closed, Button::Yes, Button::No};

    EXPECT_EQ(korvane::yes_no_message("Keep it?", "Queue"), std::optional<bool>(true));
    EXPECT_EQ(korvane::yes_no_message("Keep it?", "Queue"), std::optional<bool>(false));
    // Closed without a button: no answer, which is not the same as no.
    EXPECT_EQ(korvane::yes_no_message("Keep it?", "Queue"), std::nullopt);

    // Actions decide the answer of their button.
    int yes_runs = 0;
    // Yes is clicked, yet the answer is false, because the action's return value replaces the
    // button's own. The counter shows the action ran exactly once.
    EXPECT_EQ(korvane::yes_no_message("q", "t", "Discard", "Keep",
                                      [&] {
                                          ++yes_runs;
                                          return false;
                                      }),
              std::optional<bool>(false));
    EXPECT_EQ(yes_runs, 1);
    // The mirror case: No is clicked and its action returns true, so the answer is true. The empty
    // yes action and the absent labels keep their defaults.
    EXPECT_EQ(korvane::yes_no_message("q", "t", std::nullopt, std::nullopt, {}, [] { return true; }),
              std::optional<bool>(true));

    // Taken before the unscripted question at the end, hence five requests. The size is asserted,
    // not just expected, because the indexing below would run past a shorter list.
    const auto asked = script.of_kind<korvane::QuestionRequest>();
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[0].text, "Keep it?");
    EXPECT_EQ(asked[0].title, "Queue");
    EXPECT_EQ(asked[0].yes_text, "Yes");
    EXPECT_EQ(asked[0].no_text, "No");
    EXPECT_EQ(asked[3].yes_text, "Discard");
    EXPECT_EQ(asked[3].no_text, "Keep");

    // An unscripted question is closed, like a user walking away.
    EXPECT_EQ(korvane::yes_no_message("again?", "t"), std::nullopt);
}

TEST_F(Dialogs, MessagesAndErrorsAreRecorded) {
    ScriptedDialogService script;
    korvane::ScopedDialogService use(script);

    korvane::message("Your config file has been upgraded", "Upgraded");
    korvane::error_message("Please provide a profile name");
    // The flag asks for the traceback, but explicit details are given as well, and no exception is
    // being handled here.
    korvane::error_message("Could not compress old logs", "disk full", true, "Error");
    // A real throw is needed: the error call isn't handed the exception, so its text can only come
    // from the one being handled. Both calls must therefore stay inside the catch block, and they
    // differ in the flag alone.
    try {
        throw std::runtime_error("zip writer broke");
    } catch (...) {
        korvane::error_message("Could not compress old logs", {}, true);
        korvane::error_message("Without the flag", {}, false);
    }

    const auto info = script.of_kind<korvane::InformationRequest>();
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].text, "Your config file has been upgraded");
    EXPECT_EQ(info[0].title, "Upgraded");

    const auto errors = script.of_kind<korvane::ErrorRequest>();
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0].text, "Please provide a profile name");
    EXPECT_TRUE(errors[0].details.empty());
    EXPECT_TRUE(errors[0].detailed_text.empty());
    // Details win over the traceback.
    EXPECT_EQ(errors[1].details, "disk full");
    EXPECT_EQ(errors[1].title, "Error");
    EXPECT_TRUE(errors[1].detailed_text.empty());
    EXPECT_NE(errors[2].detailed_text.find("zip writer broke"), std::string::npos) << errors[2].detailed_text;
    EXPECT_TRUE(errors[3].detailed_text.empty());
}

TEST_F(Dialogs, RealQuestionClosedByItsWindowGivesNoAnswer) {
    korvane::QtDialogService qt;
    korvane::ScopedDialogService use(qt);

    // Queued before the question is asked, since the modal call blocks until something closes the
    // box.
    kvtest::when_modal([](QWidget* w) { w->close(); });
    EXPECT_EQ(korvane::yes_no_message("There is already a video being processed", "Discard current video"),
              std::nullopt);

    kvtest::when_modal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Discard current video");
        EXPECT_EQ(w->styleSheet(), "font-size: 14px");
        EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
        // No labels are passed in this call, so the button carries the default text.
        button_with_text(w, "Yes")->click();
    });
    EXPECT_EQ(korvane::yes_no_message("text", "Discard current video"), std::optional<bool>(true));

    kvtest::when_modal([](QWidget* w) { button_with_text(w, "Keep")->click(); });
    EXPECT_EQ(korvane::yes_no_message("text", "t", "Drop", "Keep"), std::optional<bool>(false));
}

TEST_F(Dialogs, RealMessageAndErrorDialogs) {
    korvane::QtDialogService qt;
    korvane::ScopedDialogService use(qt);

    kvtest::when_modal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // A fatal assertion in a lambda leaves only the lambda, not the test. On failure the click
        // that ends the modal box is skipped too.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Done");
        EXPECT_EQ(box->windowTitle(), "Info");
        EXPECT_FALSE(box->windowIcon().isNull());
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(box->styleSheet(), "font-size: 14px");
        box->button(QMessageBox::Ok)->click();
    });
    korvane::message("Done", "Info");

    kvtest::when_modal([](QWidget* w) {
        auto* box = dynamic_cast<korvane::MyMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->informativeText(), "details here");
        EXPECT_TRUE(box->isSizeGripEnabled());
        EXPECT_NE(box->findChild<QSizeGrip*>(), nullptr);
        // A plain message box fixes its size; this one can be dragged larger.
        // Let the box finish its own pending layout first, as a user's drag would.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        box->resize(900, 700);
        QApplication::processEvents();
        // QWIDGETSIZE_MAX is Qt's value for no upper limit. With the minimum height at 0 as well,
        // nothing holds the box back from the 900 by 700 asked for.
        EXPECT_EQ(box->maximumWidth(), QWIDGETSIZE_MAX);
        EXPECT_EQ(box->minimumHeight(), 0);
        EXPECT_EQ(box->size(), QSize(900, 700));
        box->button(QMessageBox::Close)->click();
    });
    korvane::error_message("Broken", "details here");

    kvtest::when_modal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_NE(box->detailedText().indexOf("bad header"), -1) << box->detailedText().toStdString();
        // The text edit is the pane in which the message box shows its detailed text, so it exists
        // only because the traceback was filled in.
        auto* details = box->findChild<QTextEdit*>();
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(details->maximumHeight(), QWIDGETSIZE_MAX);
        box->close();
    });
    try {
        throw std::runtime_error("bad header");
    } catch (...) {
        korvane::error_message("Could not load", {}, true);
    }
}

TEST_F(Dialogs, ScriptedServiceRunsOtherDialogsWithoutShowingThem) {
    ScriptedDialogService script;
    korvane::ScopedDialogService use(script);

    QDialog dialog;
    dialog.setObjectName("profile_window");
    dialog.setWindowTitle("Save Profile");
    // The handler stands in for the user: it gets the very dialog passed to `exec`, as the
    // property read back shows, and its return value becomes the result. With a single handler
    // queued, the second `exec` is rejected.
    script.custom.push_back([](QDialog& d) {
        d.setProperty("filled", true);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(korvane::dialog_service().exec(dialog), QDialog::Accepted);
    EXPECT_TRUE(dialog.property("filled").toBool());
    EXPECT_EQ(korvane::dialog_service().exec(dialog), QDialog::Rejected);

    script.paths.push_back({"/videos/a.mkv"});
    const auto chosen = korvane::dialog_service().choose_paths({.caption = "Open Video", .filter = "*.mkv"});
    EXPECT_EQ(chosen, (std::vector<std::filesystem::path>{"/videos/a.mkv"}));
    EXPECT_TRUE(korvane::dialog_service().choose_paths({.kind = korvane::FileRequest::Kind::SaveFile}).empty());

    // Both runs are recorded, including the one that had no handler.
    const auto custom = script.of_kind<korvane::CustomRequest>();
    ASSERT_EQ(custom.size(), 2u);
    EXPECT_EQ(custom[0].object_name, "profile_window");
    EXPECT_EQ(custom[0].title, "Save Profile");
    EXPECT_EQ(script.of_kind<korvane::FileRequest>()[0].caption, "Open Video");
}

// A saved name gets the dialog's extension unless it ends in it already,
// in any case; other extensions, folders' dots and an empty extension leave
// it alone where they should.
TEST(SaveSuffix, ANameWithoutTheExtensionGetsIt) {
    // The name as chosen, the dialog's extension, and the name expected back.
    struct Case {
        const char* chosen;
        const char* suffix;
        const char* named;
    };
    // The extension is added, not swapped in: `my.queue` becomes `my.queue.yaml`. A name that is
    // only `.yaml` counts as a bare name without an extension and so gets one, while an empty name
    // stays empty instead of turning into `.yaml`.
    const Case cases[] = {
        {"/home/a/myqueue", ".yaml", "/home/a/myqueue.yaml"},
        {"/home/a/myqueue.yaml", ".yaml", "/home/a/myqueue.yaml"},
        {"/home/a/MyQueue.YAML", ".yaml", "/home/a/MyQueue.YAML"},
        {"/home/a/my.queue", ".yaml", "/home/a/my.queue.yaml"},
        {"/home/a.b/burn", ".sh", "/home/a.b/burn.sh"},
        {"C:/films/burn", ".bat", "C:/films/burn.bat"},
        {"/home/a/.yaml", ".yaml", "/home/a/.yaml.yaml"},
        {"/home/a/burn", "", "/home/a/burn"},
        {"", ".yaml", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(korvane::with_suffix(c.chosen, c.suffix), std::filesystem::path(c.named)) << c.chosen << " " << c.suffix;
}

// The scripted service answers as the save dialog does: the name as typed, with the extension.
TEST_F(Dialogs, AScriptedSaveNameGetsTheExtensionAndAnOpenOneDoesNot) {
    korvane::ScriptedDialogService script;
    korvane::ScopedDialogService scope(script);
    // Two identical answers, so the differing results below can come only from the kind of
    // request.
    script.paths = {{"/q/myqueue"}, {"/q/myqueue"}};
    const auto saved = korvane::dialog_service().choose_paths(
        {.kind = korvane::FileRequest::Kind::SaveFile, .filter = "Korvane Queue File (*.yaml)", .suffix = ".yaml"});
    EXPECT_EQ(saved, (std::vector<std::filesystem::path>{"/q/myqueue.yaml"}));
    const auto opened = korvane::dialog_service().choose_paths(
        {.kind = korvane::FileRequest::Kind::OpenFile, .filter = "Korvane Queue File (*.yaml)", .suffix = ".yaml"});
    EXPECT_EQ(opened, (std::vector<std::filesystem::path>{"/q/myqueue"}));
}

TEST_F(Dialogs, ServiceFallsBackToQtWhenTheScopeEnds) {
    korvane::DialogService* before = &korvane::dialog_service();
    {
        // The script is declared before the scope that installs it. Locals are destroyed in
        // reverse, so the previous service is back in place before the script goes away.
        ScriptedDialogService script;
        korvane::ScopedDialogService use(script);
        EXPECT_EQ(&korvane::dialog_service(), &script);
    }
    EXPECT_EQ(&korvane::dialog_service(), before);
    EXPECT_NE(dynamic_cast<korvane::QtDialogService*>(before), nullptr);
}
