#pragma once
// Answers of read-only commands kept for a caller that runs them again and
// again on one unchanged file.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "korvane/probe/vane.h"

namespace korvane {

// While one lives on a thread, `execute` on that thread answers a command that
// `keeps` accepts, run before with the same work folder and ended with 0, as
// it ended then, without starting the tool again. For a caller that reads one
// unchanged file again and again (the screenshot views load one clip for many
// views); `keeps` names the commands that only read. The first one made on a
// thread is the one in force; one made inside it changes nothing.
class KeptAnswers {
public:
    using Keeps = std::function<bool(const std::vector<std::string>& command)>;
    explicit KeptAnswers(Keeps keeps);
    ~KeptAnswers();
    KeptAnswers(const KeptAnswers&) = delete;
    KeptAnswers& operator=(const KeptAnswers&) = delete;

    // The one in force on this thread, if any.
    static KeptAnswers* in_force();
    // The answer kept for `command` in `work_dir`; null when there is none.
    const ExecuteResult* answer(const std::vector<std::string>& command, const std::string& work_dir) const;
    // Keeps `result` when `keeps` accepts the command and it ended with 0.
    void keep(const std::vector<std::string>& command, const std::string& work_dir, const ExecuteResult& result);

private:
    Keeps keeps_;
    std::map<std::pair<std::vector<std::string>, std::string>, ExecuteResult> answers_;
};

}  // namespace korvane
