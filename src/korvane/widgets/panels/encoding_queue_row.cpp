// A queued video's row: built only when it first comes into view, in a
// hidden stand-in of its height until then, so a long queue costs little.
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <utility>

#include "korvane/base/environment.h"
#include "korvane/base/language.h"
#include "korvane/base/queue_texts.h"
#include "korvane/storage/yaml_bridge.h"
#include "korvane/widgets/common/elided.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/panels/encoding_queue_parts.h"
#include "korvane/widgets/resources.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;
using namespace queue_tab;

namespace {

// The title's tooltip is the encoder settings as YAML, written out only when
// the tooltip is first asked for: dumping it for every row of a long queue is
// most of what building the rows would cost. The title is at least `least`
// wide and as wide as its name where the row has room; a name longer than
// the room ends in "…" where it is cut, and the tooltip then begins with
// the whole name.
class SettingsTitle : public QLabel {
public:
    // `video` is the row's own copy, which lives as long as the row's events do.
    SettingsTitle(const QString& text, const Video* video, QWidget* parent, int least)
        : QLabel(parent), full_(text), video_(video), least_(least) {
        setProperty(elides_text, true);
        setMinimumWidth(least);
        setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
        fit();
    }

    QSize minimumSizeHint() const override { return {least_, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override {
        const int frame = width() - contentsRect().width();
        return {std::max(least_, fontMetrics().horizontalAdvance(full_) + frame), QLabel::sizeHint().height()};
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip && video_) {
            QString tip = text() == full_ ? QString() : full_;
            try {
                if (const auto& settings = video_->video_settings.video_encoder_settings)
                    tip += (tip.isEmpty() ? "" : "\n\n") + q(dump_yaml(settings->dump()));
            } catch (const std::exception& ex) {
                log().warning(ex.what());
            }
            setToolTip(tip);
            video_ = nullptr;
        }
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) fit();
        return QLabel::event(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        fit();
    }

private:
    void fit() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width())); }

    QString full_;
    const Video* video_;
    int least_;
};

QPushButton* flat_icon_button(const std::string& icon, const std::string& theme, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(flat_name);
    button->setIcon(themed(icon, theme));
    return button;
}

// Where a row stands in the list: a plain widget of the row's height that
// owns the row, and holds its frame once it is built. Until then it stays
// hidden, keeping its place: a long queue's rows are neither shown nor
// styled, and cost little to make and to drop, until they come into view.
class RowSlot : public QWidget {
public:
    RowSlot(QWidget* list, EncodeItem* row) : QWidget(list), row_(row) {
        setFixedHeight(row_height);
        QSizePolicy policy = sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        setSizePolicy(policy);
        hide();
    }
    ~RowSlot() override { delete row_; }

protected:
    // Styled when first shown, not at its making: most slots of a long queue never are.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::PolishRequest && isHidden()) return true;
        return QWidget::event(e);
    }

private:
    EncodeItem* row_;
};

// A row's grid always grows sideways (the stretch before its right-hand
// buttons); saying so spares every layout pass of a long queue asking each
// of its items.
class RowGrid : public QGridLayout {
public:
    using QGridLayout::QGridLayout;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
};

}  // namespace

QIcon queue_tab::themed(const std::string& name, const std::string& theme) {
    static std::map<std::pair<std::string, std::string>, QIcon> icons;
    const auto key = std::make_pair(name, theme);
    if (auto it = icons.find(key); it != icons.end()) return it->second;
    try {
        return icons.emplace(key, QIcon(q(get_icon(name, theme)))).first->second;
    } catch (const std::exception& e) {
        log().warning(e.what());
        return {};
    }
}

EncodeItem::EncodeItem(EncodingQueue* queue, std::shared_ptr<const Video> queued, int position)
    : parent(queue), index(position), video(std::move(queued)), slot_(new RowSlot(queue->inner_widget, this)) {}

QWidget* EncodeItem::row_widget() { return slot_; }

void EncodeItem::update_arrows() {
    if (!built_) return;
    const auto& rows = parent->tracks;
    widgets.up_button->setEnabled(rows.empty() || rows.front() != this);
    widgets.down_button->setEnabled(rows.empty() || rows.back() != this);
}

void EncodeItem::build() {
    if (built_) return;
    built_ = true;
    video = std::make_shared<const Video>(*video);
    const std::string theme = parent->theme();
    // Built before it joins the window, so it is styled once, when shown.
    frame = new QTabWidget;
    frame->setObjectName("EncodeItem");
    frame->setFixedHeight(row_height);
    auto* grid = new RowGrid(frame);

    widgets.up_button = flat_icon_button("up-arrow", theme, frame);
    widgets.down_button = flat_icon_button("down-arrow", theme, frame);
    grid->addLayout(parent->move_column(*this, widgets.up_button, widgets.down_button), 0, 0);

    title = new SettingsTitle(q(queue_title(*video)), video.get(), frame, 300);
    grid->addWidget(title, 0, 1, 1, 3);

    const auto& settings = video->video_settings.video_encoder_settings;
    grid->addWidget(new QLabel(q(settings ? settings->name : std::string()), frame), 0, 4);
    const auto audio = std::count_if(video->audio_tracks.begin(), video->audio_tracks.end(),
                                     [](const AudioTrack& a) { return a.enabled; });
    const auto subtitles = std::count_if(video->subtitle_tracks.begin(), video->subtitle_tracks.end(),
                                         [](const SubtitleTrack& s) { return s.enabled; });
    grid->addWidget(new QLabel(q(t("Audio Tracks") + ": " + std::to_string(audio)), frame), 0, 5);
    grid->addWidget(new QLabel(q(t("Subtitles") + ": " + std::to_string(subtitles)), frame), 0, 6);
    status = new QLabel(q(queue_status_text(*video)), frame);
    grid->addWidget(status, 0, 7);

    const Status& s = video->status;
    if (s.complete && !s.error) {
        if (!get_bool_env("KV_DOCKERMODE")) {
            const fs::path output = video->video_settings.output_path.value_or(fs::path());
            auto link_button = [&](const std::string& translated) {
                auto* button = new QPushButton(q(translated), frame);
                button->setIcon(themed("play", theme));
                button->setIconSize(QSize(14, 14));
                button->setLayoutDirection(Qt::RightToLeft);
                button->setObjectName(flat_name);
                return button;
            };
            watch_button = link_button(t("Watch"));
            QObject::connect(watch_button, &QPushButton::clicked, frame, [output] {
                guarded("watch", [&] { QDesktopServices::openUrl(QUrl::fromLocalFile(q(output.string()))); });
            });
            open_button = link_button(t("Open Directory"));
            QObject::connect(open_button, &QPushButton::clicked, frame,
                             [output] { guarded("open_folder", [&] { open_folder(output.parent_path()); }); });
            grid->addWidget(watch_button, 0, 8);
            grid->addWidget(open_button, 0, 9);
        }
    } else if (s.cancelled) {
        widgets.retry_button = flat_icon_button("undo", theme, frame);
        widgets.retry_button->setFixedWidth(25);
        QObject::connect(widgets.retry_button, &QPushButton::clicked, frame,
                         [this] { guarded("retry_video", [this] { parent->retry_video(video->uuid); }); });
        grid->addWidget(widgets.retry_button, 0, 8);
    }

    auto* right = new QHBoxLayout;
    right->addStretch();
    widgets.reload_button = flat_icon_button("edit-box", theme, frame);
    widgets.cancel_button = flat_icon_button("black-x", theme, frame);
    for (auto* button : {widgets.reload_button, widgets.cancel_button}) {
        button->setFixedWidth(25);
        right->addWidget(button);
        if (s.running) button->hide();
    }
    QObject::connect(widgets.cancel_button, &QPushButton::clicked, frame,
                     [this] { guarded("remove_item", [this] { parent->remove_item(video->uuid); }); });
    QObject::connect(widgets.reload_button, &QPushButton::clicked, frame,
                     [this] { guarded("reload_from_queue", [this] { parent->reload_from_queue(*video); }); });
    grid->addLayout(right, 0, 10);
    update_arrows();

    // In its slot, which shows it from now on.
    auto* fill = new QVBoxLayout(slot_);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(frame);
    slot_->show();
}

}  // namespace korvane
