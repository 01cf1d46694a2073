#pragma once
// The application's main window: the frame around the main widget. For now it
// gives the application its name and icon, takes the frame's style-sheet rules
// and holds an empty central widget; it closes when the core says "exit" or is
// gone. Menus, tray icon and the close handling join it with the main widget.

#include <QMainWindow>

#include <memory>
#include <string>
#include <string_view>

class QCloseEvent;

namespace korvane {

class KorvaneApp;
class QueueWatch;

// The frame's own style-sheet rules for a theme.
std::string container_style_sheet(std::string_view theme);

class Container : public QMainWindow {
    Q_OBJECT
public:
    explicit Container(KorvaneApp& app);
    ~Container() override;

    KorvaneApp& app;
    // The central widget; the main widget takes its place.
    QWidget* main = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<QueueWatch> queue_watch_;
};

}  // namespace korvane
