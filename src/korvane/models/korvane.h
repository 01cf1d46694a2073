#pragma once
// The application-state record of the GUI process. The Qt application object
// (KorvaneApp, GUI side) owns one and hands it to every window and builder;
// nothing here needs Qt.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/ordered_map.hpp>

#include "korvane/models/video.h"

namespace korvane {

class MessageQueue;   // an inter-process queue
struct Config;        // the configuration record
struct EncoderPlugin; // an encoder plug-in record

struct Korvane {
    // Without folders; the GUI process passes the per-user data folder.
    Korvane() = default;
    // `data_path` and the logs folder and queue file inside it.
    explicit Korvane(const std::filesystem::path& data_folder);
    // Defaulted in korvane.cpp: the copy, move and clean-up of so many members are
    // compiled once there, not in every window that holds the record.
    Korvane(const Korvane&);
    Korvane(Korvane&&) noexcept;
    // No copy assignment: the plug-in map's entries keep their names const.
    Korvane& operator=(const Korvane&) = delete;
    Korvane& operator=(Korvane&&) noexcept;
    ~Korvane();

    // FFmpeg's audio encoders, set by a start-up task.
    std::optional<std::vector<std::string>> audio_encoders;
    // The offered encoder plug-ins by display name, in offering order.
    std::optional<nlohmann::ordered_map<std::string, std::shared_ptr<const EncoderPlugin>>> encoders;
    std::shared_ptr<Config> config;
    std::filesystem::path data_path;   // the per-user data folder "Korvane"
    std::filesystem::path log_path;    // data_path / "logs"
    std::filesystem::path queue_path;  // data_path / "queue.yaml"
    std::string ffmpeg_version;
    std::vector<std::string> ffmpeg_config;  // FFmpeg's build switches
    std::string ffprobe_version;
    bool opencl_support = false;
    std::shared_ptr<MessageQueue> worker_queue;
    std::shared_ptr<MessageQueue> status_queue;
    std::shared_ptr<MessageQueue> log_queue;
    // The video loaded in the main window. Videos are shared so windows can
    // keep hold of one while the queue list changes around it.
    std::shared_ptr<Video> current_video;
    bool currently_encoding = false;
    bool conversion_paused = false;
    std::vector<std::shared_ptr<Video>> conversion_list;  // the queue, in order
    int current_video_encode_index = 0;
    int current_command_encode_index = 0;
    bool shutting_down = false;
};

}  // namespace korvane
