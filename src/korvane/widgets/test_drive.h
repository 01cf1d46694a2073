#pragma once
// The test drive: the one hook through which the end-to-end tests walk the
// main road inside the real GUI process. Off unless KV_TEST_DRIVE names a
// report file; nothing else in the program looks at these variables.
//
//   KV_TEST_DRIVE          the report file, one line per event, written as it happens
//   KV_TEST_DRIVE_CLIP     the source to load, as a dropped file is
//   KV_TEST_DRIVE_ENCODER  the encoder to pick, by its name in the list
//   KV_TEST_DRIVE_OUTPUT   the output folder (else the proposed one)
//   KV_TEST_DRIVE_CANCEL   "1": Cancel once the conversion has run a moment
//
// Once the window is up it loads the clip, picks the encoder, writes the
// command lines ("command <line>"), presses Convert, answers Yes to every
// question, and writes each worker reply ("reply <word>"), every dialog
// ("dialog <kind>: <text>") and finally "end" before closing the window.

#include <filesystem>
#include <optional>
#include <string>

namespace korvane {

class KorvaneApp;

struct TestDrivePlan {
    std::filesystem::path report;
    std::filesystem::path clip;
    std::string encoder;
    std::optional<std::filesystem::path> output_folder;
    bool cancel = false;
};

// The plan the environment names; nothing when KV_TEST_DRIVE is unset or empty.
std::optional<TestDrivePlan> test_drive_plan();

// Runs the plan once the event loop runs.
void schedule_test_drive(KorvaneApp& app, TestDrivePlan plan);

}  // namespace korvane
