#pragma once
// The application's three message dialogs. Each goes through the dialog service
// (dialog_service.h), so tests script the answers.

#include <QMessageBox>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QEvent;

namespace korvane {

// A message box the user can resize: it has a size grip, and after every event
// it lifts the size limits of itself and of its detail text area and lets both expand.
class MyMessageBox : public QMessageBox {
public:
    explicit MyMessageBox(QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;

private:
    bool adjusting_ = false;
};

// The default button texts, translated once.
const std::string& default_yes_text();
const std::string& default_no_text();

// An information dialog; returns when closed.
void message(std::string_view text, std::string_view title = {});

// The error dialog; returns when closed. `details` become its informative text;
// without them and with `traceback` set, the failure being handled (call this
// inside a catch) is shown as its detailed text.
void error_message(std::string_view text, std::string_view details = {}, bool traceback = false,
                   std::string_view title = {});

// A yes / no question whose title is translated. The yes button gives the yes
// action's result (true without one), the no button the no action's result
// (false without one); closing the dialog without a button gives nullopt.
std::optional<bool> yes_no_message(std::string_view text, std::string_view title,
                                   std::optional<std::string> yes_text = std::nullopt,
                                   std::optional<std::string> no_text = std::nullopt,
                                   const std::function<bool()>& yes_action = {},
                                   const std::function<bool()>& no_action = {});

}  // namespace korvane
