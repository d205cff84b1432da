#pragma once

#include "batch/BatchRun.h"
#include "batch/FailureReason.h"

#include <optional>
#include <string>
#include <vector>

// What stopped a run, each volume's stop in the front-ends' words, joined by newlines.
inline std::string stopsText(const std::vector<batch::RunStop>& stops)
{
    std::string text;
    for (const batch::RunStop& stop : stops) {
        if (!text.empty())
            text.push_back('\n');
        text.append(batch::stopText(stop));
    }
    return text;
}

// A run's sync problem in words, or "".
inline std::string syncText(const std::optional<batch::SyncProblem>& problem)
{
    return problem ? batch::syncProblemText(*problem) : std::string();
}
