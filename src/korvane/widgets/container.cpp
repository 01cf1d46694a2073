#include "korvane/widgets/container.h"

#include <QCloseEvent>
#include <QIcon>

#include "korvane/app/paths.h"
#include "korvane/models/config.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/main_widget.h"

namespace korvane {

std::string container_style_sheet(std::string_view theme) {
    if (theme == "rezu")
        return "QAbstractItemView{ background-color: #4b5054; }"
               "QPushButton{ border-radius:10px; }"
               "QLineEdit{ background-color: #707070; color: black; border-radius: 10px; }"
               "QTextEdit{ background-color: #707070; color: black; }"
               "QTabBar::tab{ background-color: #4b5054; }"
               "QComboBox{ border-radius:10px; }"
               "QScrollArea{ border: 1px solid #919191; }"
               "QWidget{font-size: 14px;}";
    return "QWidget{font-size: 14px;}";
}

Container::Container(KorvaneApp& application) : QMainWindow(nullptr), app(application) {
    QApplication::setApplicationName("Korvane");
    const QIcon icon(QString::fromStdString(main_icon().string()));
    QApplication::setWindowIcon(icon);
    const Config* config = app.korvane.config.get();
    if (config && config->stay_on_top) setWindowFlag(Qt::WindowStaysOnTopHint, true);

    main = new Main(this, app);
    setCentralWidget(main);
    setBaseSize(1350, 750);
    resize(baseSize());
    setWindowIcon(icon);
    setStyleSheet(QString::fromStdString(container_style_sheet(config ? config->theme : std::string())));
    guarded("set_profile", [this] { main->set_profile(); });
}

Container::~Container() = default;

void Container::closeEvent(QCloseEvent* event) {
    // Read by the progress windows, which stop their work from here on.
    app.korvane.shutting_down = true;
    guarded("close", [this] { main->close(false, true); });
    event->accept();
}

}  // namespace korvane
