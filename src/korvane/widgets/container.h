#pragma once
// The application's main window: the frame around the main widget. For now it
// gives the application its name and icon, takes the frame's style-sheet rules
// and holds the main widget, which closes it when the core says "exit" or is
// gone. No menus, tray icon or close question yet.

#include <QMainWindow>

#include <memory>
#include <string>
#include <string_view>

class QCloseEvent;

namespace korvane {

class KorvaneApp;
class Main;

// The frame's own style-sheet rules for a theme.
std::string container_style_sheet(std::string_view theme);

class Container : public QMainWindow {
    Q_OBJECT
public:
    explicit Container(KorvaneApp& app);
    ~Container() override;

    KorvaneApp& app;
    // The central widget.
    Main* main = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace korvane
