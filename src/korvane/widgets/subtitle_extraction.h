#pragma once
// The SRT extraction a subtitle row starts: one text subtitle stream of the
// loaded source written as "<output path>.<stream index>.srt" beside the
// output video, by FFmpeg in a short-lived thread. The thread reports its
// lines on the main widget's thread log signal and, once it has ended
// whatever its outcome, emits the row's `extract_completed_signal`.

#include <filesystem>
#include <string>
#include <vector>

namespace korvane {

class KorvaneApp;
class MainPage;
class Subtitle;

// The file the extraction writes: the output path, ".", the index and
// ".srt", every backslash turned into a forward slash.
std::string srt_extraction_file(const std::string& output_video, int index);

// FFmpeg's arguments for it (an argument list: no shell sees the paths).
std::vector<std::string> srt_extraction_command(const std::filesystem::path& ffmpeg,
                                                const std::filesystem::path& source, int index,
                                                const std::string& file);

// Takes the tool, source and output on the calling (GUI) thread and starts
// the thread; its Qt parent is the main widget, which it outlives never.
void start_srt_extraction(KorvaneApp& app, MainPage& main, int index, Subtitle& row);

}  // namespace korvane
