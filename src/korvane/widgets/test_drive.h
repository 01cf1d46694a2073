#pragma once
// The test drive: the one hook through which the end-to-end tests walk the
// main road inside the real GUI process. Off unless KV_TEST_DRIVE names a
// report file; nothing else in the program looks at these variables.
//
//   KV_TEST_DRIVE          the report file, one line per event, written as it happens
//   KV_TEST_DRIVE_CLIP     the sources to load, as dropped files are, separated by ':';
//                          none: Convert runs the queue the window starts with
//   KV_TEST_DRIVE_ENCODER  the encoder to pick, by its name in the list
//   KV_TEST_DRIVE_OUTPUT   the output folder (else the proposed one)
//   KV_TEST_DRIVE_CANCEL   "1": Cancel once the conversion's FFmpeg has begun its output file
//   KV_TEST_DRIVE_CLOSE_GUI_ONLY  "1": once the worker has started the command, File >
//                          Exit, answered "Close GUI Only" ("close gui only")
//   KV_TEST_DRIVE_DECLINE  questions whose text begins with this get their no button
//
// From the start (the queue's recovery question included) it answers every
// question with its yes button unless declined. Once the window is up it
// writes each row the queue starts with ("recovered <title>: <status>", as
// its labels read), then loads each clip, picks the encoder, writes the output ("output <path>") and
// command lines ("command <line>"), queues every clip but the last and
// presses Convert ("convert", then "started" once a run goes). It then opens
// the queue tab and writes each row as shown there ("queue <title>: <status>
// | visible 60 of 60 px": the row's labels, whether it is visible, the height
// of its part in view and its own; "queue <title>: not built" for a row not
// built yet).
// It writes each worker reply ("reply <word>"), every dialog ("dialog
// <kind>: <text>", an error's details on a line "details <text>") and
// finally "end" before closing the window; a line end inside a text is
// written as "\n". A start refused because an earlier korvane still runs
// writes only its one dialog.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class KorvaneApp;
class TestDrive;

struct TestDrivePlan {
    std::filesystem::path report;
    std::vector<std::filesystem::path> clips;
    std::string encoder;
    std::optional<std::filesystem::path> output_folder;
    bool cancel = false;
    bool close_gui_only = false;
    std::optional<std::string> decline;
};

// The plan the environment names; nothing when KV_TEST_DRIVE is unset or empty.
std::optional<TestDrivePlan> test_drive_plan();

// Answers the dialogs from now on, until the drive ends or goes.
std::shared_ptr<TestDrive> start_test_drive(TestDrivePlan plan);

// Runs the plan once the event loop runs.
void schedule_test_drive(KorvaneApp& app, std::shared_ptr<TestDrive> drive);

}  // namespace korvane
