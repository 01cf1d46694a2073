/*
 * Stores command results in a map keyed by command and work folder. The first instance made on a
 * thread publishes itself through a thread-local pointer, which `execute` reads to look for an
 * answer before starting a tool and to offer the result afterwards.
 */
#include "korvane/probe/kept_answers.h"

namespace korvane {

namespace {
thread_local KeptAnswers* kept_answers_in_force = nullptr;
}  // namespace

KeptAnswers::KeptAnswers(Keeps keeps) : keeps_(std::move(keeps)) {
    if (!kept_answers_in_force) kept_answers_in_force = this;
}

KeptAnswers::~KeptAnswers() {
    if (kept_answers_in_force == this) kept_answers_in_force = nullptr;
}

KeptAnswers* KeptAnswers::in_force() { return kept_answers_in_force; }

const ExecuteResult* KeptAnswers::answer(const std::vector<std::string>& command, const std::string& work_dir) const {
    const auto found = answers_.find({command, work_dir});
    return found == answers_.end() ? nullptr : &found->second;
}

void KeptAnswers::keep(const std::vector<std::string>& command, const std::string& work_dir,
                       const ExecuteResult& result) {
    // emplace leaves an answer already stored under the same key untouched.
    if (result.returncode == 0 && keeps_ && keeps_(command)) answers_.emplace(std::pair{command, work_dir}, result);
}

}  // namespace korvane
