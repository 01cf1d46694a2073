/*
 * Turns plain calls into request records for the dialog service and, for a question, maps the
 * clicked button's text back to a result. MyMessageBox stands apart from these functions and
 * reworks the size limits Qt puts on a message box.
 */
#include "korvane/widgets/dialogs.h"

#include <QEvent>
#include <QSizePolicy>
#include <QTextEdit>

#include <exception>

#include "korvane/base/language.h"
#include "korvane/widgets/dialog_service.h"
#include "tarvik/log.h"

namespace korvane {

namespace {

// A fixed size is a minimum equal to the maximum, so both bounds have to go before the policy can
// let the widget grow.
void lift_limits(QWidget* w) {
    if (w->minimumSize() != QSize(0, 0)) w->setMinimumSize(0, 0);
    if (w->maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (w->sizePolicy() != expanding) w->setSizePolicy(expanding);
}

}  // namespace

MyMessageBox::MyMessageBox(QWidget* parent) : QMessageBox(parent) { setSizeGripEnabled(true); }

bool MyMessageBox::event(QEvent* e) {
    const bool result = QMessageBox::event(e);
    // QMessageBox fixes its size again on layout changes; undo that after each event.
    // The setters only run when a limit differs, so they cannot feed themselves.
    if (!adjusting_) {
        // Changing limits can make Qt deliver further events to this box before the setters
        // return; with the flag set, such a nested call stops after the base class handling.
        adjusting_ = true;
        lift_limits(this);
        // QMessageBox creates the text area once a detailed text is set, so the search is repeated
        // and may find nothing.
        if (auto* details = findChild<QTextEdit*>()) lift_limits(details);
        adjusting_ = false;
    }
    return result;
}

const std::string& default_yes_text() {
    static const std::string text = t("Yes");
    return text;
}

const std::string& default_no_text() {
    static const std::string text = t("No");
    return text;
}

void message(std::string_view text, std::string_view title) {
    dialog_service().information({.text = std::string(text), .title = std::string(title)});
}

void error_message(std::string_view text, std::string_view details, bool traceback, std::string_view title) {
    ErrorRequest request{.text = std::string(text), .title = std::string(title), .details = std::string(details)};
    // Given details win over the traceback. Outside a catch, std::current_exception() is null and
    // the detailed text stays unset.
    if (details.empty() && traceback) {
        if (auto current = std::current_exception())
            request.detailed_text = tarvik::logging::Formatter::format_exception(current);
    }
    dialog_service().error(request);
}

std::optional<bool> yes_no_message(std::string_view text, std::string_view title, std::optional<std::string> yes_text,
                                   std::optional<std::string> no_text, const std::function<bool()>& yes_action,
                                   const std::function<bool()>& no_action) {
    QuestionRequest request{.text = std::string(text),
                            .title = t(title),
                            .yes_text = yes_text ? *yes_text : default_yes_text(),
                            .no_text = no_text ? *no_text : default_no_text()};
    const auto clicked = dialog_service().question(request);
    if (!clicked) return std::nullopt;
    // Buttons are told apart by their text, so the two must differ: with "OK" on both, a click on
    // either would count as yes.
    if (*clicked == request.yes_text) return yes_action ? yes_action() : true;
    if (*clicked == request.no_text) return no_action ? no_action() : false;
    return std::nullopt;
}

}  // namespace korvane
