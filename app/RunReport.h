#pragma once

#include "batch/BatchRun.h"
#include "platform/fs/Error.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

// One file that a batch or an undo did not rename, and why.
struct NotDone {
    std::string name;
    QString reason;
};

// After a batch or an undo, in error boxes: that its renames may not survive a crash
// (|syncProblem|), then |problem| when there is one, then which files were not done and
// why, the first ten and all of them as the details, after what stopped the run on
// each volume (|stops|). |what| is "The batch" or "The undo",
// |notDone| "not renamed" or "not renamed back".
void reportRunEnd(const std::optional<batch::SyncProblem>& syncProblem, const platform::Error& problem,
                  const std::vector<batch::RunStop>& stops, const std::vector<NotDone>& failures, const QString& what,
                  const QString& notDone);

// A message of a layer below the window as the error box says it: its first letter in
// upper case ("the history cannot be read" as "The history cannot be read").
QString sentence(const std::string& message);
QString sentence(QString text);
