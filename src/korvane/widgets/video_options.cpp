#include "korvane/widgets/video_options.h"

#include <QIcon>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOption>
#include <QTabBar>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "korvane/base/environment.h"
#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/encoders/common/plugin.h"
#include "korvane/models/config.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/height_scroll.h"
#include "korvane/widgets/common/vane_list.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/encoder_panel.h"
#include "korvane/widgets/generic_quality_panel.h"
#include "korvane/widgets/main/main_page.h"
#include "korvane/widgets/panels/advanced_panel.h"
#include "korvane/widgets/panels/audio_list.h"
#include "korvane/widgets/panels/command_list.h"
#include "korvane/widgets/panels/cover_panel.h"
#include "korvane/widgets/panels/debug_panel.h"
#include "korvane/widgets/panels/encoding_queue.h"
#include "korvane/widgets/panels/info_panel.h"
#include "korvane/widgets/panels/status_panel.h"
#include "korvane/widgets/panels/subtitle_list.h"
#include "korvane/widgets/resources.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace {

struct TabEntry {
    const char* title;
    const char* icon;
};

constexpr std::array<TabEntry, 10> tab_table = {{
    {"Quality", "rezu-quality"},
    {"Audio", "rezu-audio"},
    {"Subtitles", "rezu-cc"},
    {"Cover", "rezu-cover"},
    {"Advanced", "rezu-advanced"},
    {"Source Details", "rezu-source-details"},
    {"Raw Commands", "rezu-raw-commands"},
    {"Encoding Status", "rezu-status"},
    {"Encoding Queue", "rezu-queue"},
    {"Debug", "info"},
}};

constexpr int status_tab = 7;
constexpr int queue_tab_index = 8;

QString title_of(int index) {
    // "Debug" is shown as it stands.
    return QString::fromStdString(index == 9 ? std::string(tab_table[9].title) : t(tab_table[index].title));
}

QIcon icon_of(int index, const std::string& theme) {
    try {
        return QIcon(QString::fromStdString(get_icon(tab_table[index].icon, theme)));
    } catch (const std::exception& e) {
        log().warning(e.what());
        return {};
    }
}

// A tab's panel inside a scroll area that takes part of the panel's height
// where the window is short (a 768-pixel screen) and none of its width: every
// panel's width still counts towards the window's, so nothing is scrolled or
// cut sideways. The page is made first, where the tab widget keeps its pages,
// and its panel is built straight into it: under a style sheet every move of a
// built panel restyles each of its widgets once more.
class TabPage : public HeightScroll {
public:
    explicit TabPage(QTabWidget& tabs) : HeightScroll(page_stack(tabs), shortest, "tab_page") {}

    // Where the panel is built, so that taking it in does not move it.
    QWidget* holder() { return viewport(); }

    void take(QWidget* panel) {
        // The tab's own background shows, as it did without the scroll area.
        hold(panel);
        follow_in_tab_order(*panel);
    }

private:
    static QWidget* page_stack(QTabWidget& tabs) {
        if (auto* stack = tabs.findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly)) return stack;
        return &tabs;
    }

    // Made before its panel, the page would come before the panel's widgets in
    // the Tab order; it keeps its place after them.
    void follow_in_tab_order(QWidget& panel) {
        QWidget* last = panel.focusPolicy() != Qt::NoFocus ? &panel : nullptr;
        for (QWidget* w = panel.nextInFocusChain(); w && w != &panel; w = w->nextInFocusChain())
            if (w->focusPolicy() != Qt::NoFocus && !w->focusProxy() && panel.isAncestorOf(w)) last = w;
        if (last) QWidget::setTabOrder(last, this);
    }

    // The least height of a tab's panel, its scroll bar showing the rest.
    static constexpr int shortest = 160;
};

// Puts the Tab stops of `panel`, then its `page`, at the end of the window's
// Tab order, where a panel built now would stand.
void to_end_of_tab_order(QWidget& panel, QWidget& page) {
    QWidget* top = panel.window();
    std::vector<QWidget*> moved;
    QWidget* last = nullptr;
    for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
        if (w->focusPolicy() == Qt::NoFocus || w->focusProxy()) continue;
        if (panel.isAncestorOf(w)) moved.push_back(w);
        else if (w != &page) last = w;
    }
    moved.push_back(&page);
    if (!last) return;
    for (QWidget* w : moved) {
        QWidget::setTabOrder(last, w);
        last = w;
    }
}

// The tab titles, given up in part ("…") where a language's titles outgrow
// the window: each tab keeps at least its first characters, so the short
// titles stay whole and the long ones give way.
class TitleBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize minimumTabSizeHint(int index) const override {
        const QSize full = tabSizeHint(index);
        const QString title = tabText(index);
        if (title.size() <= kept) return full;
        QSize least = QTabBar::minimumTabSizeHint(index);
        const QFontMetrics fm = fontMetrics();
        const int given_up = fm.horizontalAdvance(title) - fm.horizontalAdvance(title.left(kept) + QChar(0x2026));
        least.setWidth(std::max(least.width(), full.width() - given_up));
        return least;
    }

private:
    static constexpr int kept = 8;
};

// Its white text wins over the theme's disabled rule inside the tabs, so the
// disabled grey follows it, dimmer than the Advanced tab's grey row titles
// (2.6:1 on the tabs' #4b5054, the titles 4.0:1, white 8.2:1). Its
// background wins over the theme's fields and buttons too: their outlines
// keep 3:1 on it, the focus mark is twice as wide (the padding gives the
// pixel back) at 4.3:1, and a disabled field or button takes a darker fill
// and a faint outline.
const char* rezu_sheet =
    "*{ background-color: #4b5054; color: white} QTabWidget{margin-top: 34px; background-color: #4b5054;} "
    "QTabBar{font-size: 13px; background-color: #4f5962}QComboBox{min-height: 1.1em;}"
    "*:disabled{ color: #8c9197; }"
    "QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QComboBox{ border: 1px solid #a0a5ab; }"
    "QPushButton, QToolButton{ border-color: #a0a5ab; }"
    "QPushButton:hover, QToolButton:hover{ border-color: #7cc6ec; }"
    "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, "
    "QComboBox:focus{ border: 2px solid #7cc6ec; padding: 1px; }"
    "QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QSpinBox:disabled, "
    "QDoubleSpinBox:disabled, QComboBox:disabled{ background-color: #41454a; border-color: #5f656b; }"
    "QPushButton:disabled, QToolButton:disabled{ background-color: #41454a; border-color: #5f656b; }";

}  // namespace

VideoOptions::VideoOptions(MainPage& main_page, KorvaneApp& application, const std::vector<std::string>&)
    : QTabWidget(&main_page), main(main_page), app(application) {
    setTabBar(new TitleBar(this));
    // Before any panel exists: set later, the sheet would restyle every widget once more.
    if (theme() == "rezu") setStyleSheet(rezu_sheet);
    // The pages in their tab order, each panel then built inside its own.
    std::array<TabPage*, tab_table.size()> pages{};
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (i + 1 < pages.size() || devmode()) pages[i] = new TabPage(*this);
    auto into = [&](int tab) -> QWidget* { return pages[tab] ? pages[tab]->holder() : this; };
    commands = new CommandList(this, into(6), app);
    current_settings = build_panel(main.current_encoder(), into(0));
    audio = new AudioList(this, into(1), app);
    subtitles = new SubtitleList(this, into(2), app);
    status = new StatusPanel(this, into(status_tab), app);
    attachments = new CoverPanel(this, into(3), app);
    queue = new EncodingQueue(this, into(queue_tab_index), app);
    advanced = new AdvancedPanel(this, into(4), app);
    info = new InfoPanel(into(5), app);
    debug = new DebugPanel(into(9), app, devmode());

    connect(tabBar(), &QTabBar::tabBarClicked, this, &VideoOptions::change_tab);
    setIconSize(QSize(24, 24));

    const std::array<QWidget*, tab_table.size()> panels = {current_settings, audio,    subtitles, attachments, advanced,
                                                          info,             commands, status,    queue,       debug};
    const std::string look = theme();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (!pages[i]) continue;
        pages[i]->take(panels[i]);
        addTab(pages[i], tab_icon(static_cast<int>(i), look), title_of(static_cast<int>(i)));
    }
    // Where a language's titles outgrow the window, the long ones give up part
    // of their title (TitleBar) rather than the last tabs going out of sight;
    // the tooltip holds the whole title.
    setElideMode(Qt::ElideRight);
    for (int i = 0; i < count(); ++i) setTabToolTip(i, tabText(i));
    current_settings->show();
    if (const auto plugin = main.current_encoder(); plugin && app.korvane.config)
        first_panel_ = FirstPanel{plugin->name, app.korvane.config->selected_profile};
    queue->load_stored_queue();
}

void VideoOptions::showEvent(QShowEvent* event) {
    first_panel_.reset();
    QTabWidget::showEvent(event);
}

bool VideoOptions::keeps_first_panel(const EncoderPlugin& plugin) const {
    const auto* config = app.korvane.config.get();
    return first_panel_ && current_settings && first_panel_->encoder == plugin.name && config &&
           first_panel_->profile == config->selected_profile && !app.korvane.current_video;
}

EncoderPanel* VideoOptions::build_panel(const std::shared_ptr<const EncoderPlugin>& plugin, QWidget* parent) {
    if (plugin)
        if (const SettingsPanelFactory* factory = app.panel_factories.find(plugin->name)) {
            if (EncoderPanel* panel = (*factory)(parent, main, app)) return panel;
        }
    return new GenericQualityPanel(parent, main, app, plugin);
}

std::string VideoOptions::theme() const { return app.korvane.config ? app.korvane.config->theme : std::string(); }

bool VideoOptions::sticky_tabs() const { return app.korvane.config && app.korvane.config->sticky_tabs; }

void VideoOptions::paintEvent(QPaintEvent* event) {
    // The plain widget's background first, so a style sheet's background shows.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.end();
    QTabWidget::paintEvent(event);
}

QIcon VideoOptions::tab_icon(int index, const std::string& look) {
    // Each click on a tab sets every tab's icon again; an icon read from its
    // file is kept for that.
    QIcon& icon = tab_icons_[{index, look}];
    if (icon.isNull()) icon = icon_of(index, look);
    return icon;
}

void VideoOptions::reset_tab_icons() {
    const std::string look = theme();
    for (int i = 0; i < count() && i < static_cast<int>(tab_table.size()); ++i) setTabIcon(i, tab_icon(i, look));
}

void VideoOptions::change_tab(int index) {
    if (index < 0) return;
    reset_tab_icons();
    if (index < static_cast<int>(tab_table.size())) setTabIcon(index, tab_icon(index, "selected"));
}

// ---- audio formats -----------------------------------------------------------------------

std::vector<std::string> VideoOptions::audio_formats() const { return audio_formats(main.current_encoder().get()); }

std::vector<std::string> VideoOptions::audio_formats(const EncoderPlugin* plugin) const {
    std::vector<std::string> source;
    if (plugin && plugin->audio_formats && !plugin->audio_formats->empty()) source = *plugin->audio_formats;
    else if (app.korvane.audio_encoders) source = *app.korvane.audio_encoders;
    const Config* config = app.korvane.config.get();
    const bool narrow = config && config->use_sane_audio && !config->sane_audio_selection.empty();
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& codec : source) {
        if (narrow && std::find(config->sane_audio_selection.begin(), config->sane_audio_selection.end(), codec) ==
                          config->sane_audio_selection.end())
            continue;
        if (seen.insert(codec).second) out.push_back(codec);
    }
    return out;
}

// ---- switching the encoder ---------------------------------------------------------------

void VideoOptions::change_conversion(std::string_view conversion) {
    const std::string name(tarvik::text::strip(conversion));
    const auto& encoders = app.korvane.encoders;
    if (!encoders || encoders->find(name) == encoders->end()) throw tarvik::KeyError(name);
    const std::shared_ptr<const EncoderPlugin> plugin = encoders->find(name)->second;

    const int before = currentIndex();
    if (keeps_first_panel(*plugin)) {
        to_end_of_tab_order(*current_settings, *widget(0));
    } else {
        if (current_settings) {
            current_settings->close();
            current_settings->deleteLater();
        }
        auto* page = new TabPage(*this);
        current_settings = build_panel(plugin, page->holder());
        current_settings->show();

        QWidget* old_page = widget(0);
        removeTab(0);
        if (old_page) old_page->deleteLater();
        page->take(current_settings);
        insertTab(0, page, tab_icon(0, theme()), title_of(0));
        setTabToolTip(0, title_of(0));
    }
    first_panel_.reset();
    if (!sticky_tabs()) {
        setCurrentIndex(0);
        change_tab(0);
    } else {
        setCurrentIndex(before);
    }

    const std::array<std::pair<int, bool>, 3> features = {
        {{1, plugin->enable_audio}, {2, plugin->enable_subtitles}, {3, plugin->enable_attachments}}};
    for (const auto& [index, on] : features) {
        setTabEnabled(index, on);
        setTabVisible(index, on);
    }

    current_settings->new_source();

    main.page_update(false);
    // Under the loading flag that refresh did nothing: the video's settings
    // record still follows the new panel, so that the current encoder is this one.
    const auto& video = app.korvane.current_video;
    if (video && !reloading) {
        auto& record = video->video_settings.video_encoder_settings;
        if (!record || record->name != plugin->name) {
            record.reset();
            try {
                current_settings->update_video_encoder_settings();
            } catch (const std::exception& e) {
                log().warning(fmt::format("The {} settings could not be taken yet: {}", plugin->name, e.what()));
            }
        }
    }

    if (video && video->concat && !plugin->enable_concat)
        error_message("This encoder, " + plugin->name + " does not support concatenating files together");

    if (!reloading) audio->allowed_formats();
}

// ---- the panels together -----------------------------------------------------------------

VaneListHooks VideoOptions::list_hooks() {
    return {.page_update = [this] { main.page_update(false); }, .get_settings = [this] { get_settings(); }};
}

void VideoOptions::get_settings() {
    const auto& video = app.korvane.current_video;
    if (!video) return;
    video->video_settings.video_encoder_settings.reset();
    current_settings->update_video_encoder_settings();
    // The audio and subtitle rows write their own records as they change.
    if (const auto plugin = main.current_encoder())
        if (plugin->enable_attachments) attachments->update_cover_settings();
    advanced->update_settings();
}

void VideoOptions::new_source() {
    const auto& video = app.korvane.current_video;
    if (!video) return;
    const auto plugin = main.current_encoder();
    const Config& config = *app.korvane.config;
    const ordered_json streams = video->streams ? video->streams->json() : ordered_json::object();
    auto list = [&](const char* kind) { return streams.contains(kind) ? streams[kind] : ordered_json::array(); };
    if (plugin && plugin->enable_audio) {
        audio->new_source();
        audio->apply_profile_settings(config.profile(), list("audio"), plugin->original_audio_tracks_only);
    }
    if (plugin && plugin->enable_subtitles) subtitles->new_source();
    if (plugin && plugin->enable_attachments) attachments->new_source(list("attachment"));
    current_settings->new_source();
    queue->new_source();
    advanced->new_source();
    info->reset();
    debug->reset();
}

void VideoOptions::refresh() {
    if (const auto plugin = main.current_encoder()) {
        if (plugin->enable_audio) audio->refresh();
        if (plugin->enable_subtitles) subtitles->refresh();
    }
    advanced->update_settings();
}

void VideoOptions::update_profile() {
    current_settings->update_profile();
    const auto& video = app.korvane.current_video;
    if (video) {
        const auto plugin = main.current_encoder();
        const ordered_json streams = video->streams ? video->streams->json() : ordered_json::object();
        if (plugin && plugin->enable_audio)
            audio->apply_profile_settings(app.korvane.config->profile(),
                                          streams.contains("audio") ? streams["audio"] : ordered_json::array(),
                                          plugin->original_audio_tracks_only);
        if (plugin && plugin->enable_attachments) attachments->update_cover_settings();
    }
    advanced->update_settings();
}

void VideoOptions::reload() {
    const auto video = app.korvane.current_video;
    if (!video) return;
    {
        reloading = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{reloading};
        const auto& record = video->video_settings.video_encoder_settings;
        const std::string name = record ? record->name : main.convert_to();
        change_conversion(name);
        int position = 0;
        for (const auto& [encoder, plugin] : *app.korvane.encoders) {
            if (encoder == name) break;
            ++position;
        }
        main.select_encoder(position);
    }
    try {
        current_settings->reload();
        const Video copy = *video;
        const auto plugin = main.current_encoder();
        if (plugin && plugin->enable_audio) audio->reload();
        if (plugin && plugin->enable_subtitles) subtitles->reload();
        if (plugin && plugin->enable_attachments)
            attachments->reload_from_queue(copy.streams ? copy.streams->json() : ordered_json::object(),
                                           copy.attachment_tracks);
        advanced->reset(copy.video_settings);
        info->reset();
    } catch (const std::exception&) {
        log().exception("Should not have happened, could not reload from queue");
        return;
    }
    debug->reset();
}

void VideoOptions::clear_tracks() {
    audio->remove_all();
    subtitles->remove_all();
    attachments->clear_covers();
    commands->update_commands({});
    advanced->reset();
    info->reset();
    debug->reset();
}

void VideoOptions::update_queue() { queue->new_source(); }

void VideoOptions::show_queue() {
    if (!sticky_tabs()) setCurrentIndex(queue_tab_index);
}

int VideoOptions::index_of(const QWidget* panel) const {
    for (int i = 0; i < count(); ++i) {
        const auto* page = qobject_cast<const QScrollArea*>(widget(i));
        if (widget(i) == panel || (page && page->widget() == panel)) return i;
    }
    return -1;
}

void VideoOptions::show_status() {
    if (!sticky_tabs()) setCurrentIndex(status_tab);
}

void VideoOptions::cleanup() { status->cleanup(); }

void VideoOptions::settings_update() {
    if (current_settings->has_setting_change()) current_settings->setting_change();
    debug->reset();
}

}  // namespace korvane
