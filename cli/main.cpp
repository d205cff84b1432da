// tile2udim-rename: renames the tile files named on the command line from one tile form to another.
#include "actions/PlanQueue.h"
#include "actions/RunBatch.h"
#include "actions/UndoBatch.h"
#include "batch/FailureReason.h"
#include "cli/CheckCommand.h"
#include "cli/CommandLine.h"
#include "cli/Completion.h"
#include "cli/FileList0.h"
#include "cli/FileListing.h"
#include "cli/Json.h"
#include "cli/OrderedRecords.h"
#include "cli/Printer.h"
#include "cli/Quoting.h"
#include "cli/ReviewedPlanFile.h"
#include "cli/TileSetReport.h"
#include "platform/fs/LocalTime.h"
#include "platform/fs/Memory.h"
#include "platform/fs/Output.h"
#include "platform/fs/Signals.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unistd.h> // STDOUT_FILENO

namespace {

using cli::writeError;
using cli::Printer;

cli::RecordForm recordForm(const cli::Options& options)
{
    return options.json ? cli::RecordForm::Json : options.nullSeparated ? cli::RecordForm::Null : cli::RecordForm::Lines;
}

// Says why a run of renames (a batch or an undo) stopped early, if it did, and when its
// renames may not survive a crash.
template <typename RunResult>
void reportEarlyEnd(const RunResult& result)
{
    // One line for each volume that a failure stopped.
    for (const batch::RunStop& stop : result.stops)
        writeError("stopped: " + cli::lineSafe(batch::stopText(stop)));
    if (result.cancelled)
        writeError("stopped: interrupted; " + batch::notTriedText(result.notTried));
    if (result.syncProblem)
        writeError(cli::lineSafe(batch::syncProblemText(*result.syncProblem)));
}

// The renames of a run (a batch or an undo) that count as failed: those refused, and all
// of them once when they may not survive a crash. Those a cancel or a stop left untried
// are counted apart.
template <typename RunResult>
std::size_t failedOf(const RunResult& result)
{
    return result.failures.size() + (result.syncProblem ? 1 : 0);
}

constexpr char toolName[] = "tile2udim-rename";

// What a run (a batch or an undo) did, as its counts say it.
struct RunCounts {
    std::size_t renamed = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
    std::size_t notTried = 0;
};

// "renamed 2, skipped 1, failed 0", |verb| first ("would rename back"), and ", not tried N"
// where some were not.
std::string countsText(std::string_view verb, const RunCounts& counts)
{
    std::string text = std::string(verb) + ' ' + std::to_string(counts.renamed) + ", skipped " + std::to_string(counts.skipped) +
                       ", failed " + std::to_string(counts.failed);
    if (counts.notTried > 0)
        text += ", not tried " + std::to_string(counts.notTried);
    return text;
}

// The counts object of |action|'s run: {"type":"counts","action":…,"dry_run":…,"renamed":…,
// "skipped":…,"failed":…,"not_tried":…}, for the caller to add its own keys to.
cli::JsonObject countsJson(std::string_view action, bool dryRun, const RunCounts& counts)
{
    cli::JsonObject object;
    object.text("type", "counts").text("action", action).flag("dry_run", dryRun);
    object.number("renamed", static_cast<std::int64_t>(counts.renamed))
        .number("skipped", static_cast<std::int64_t>(counts.skipped))
        .number("failed", static_cast<std::int64_t>(counts.failed))
        .number("not_tried", static_cast<std::int64_t>(counts.notTried));
    return object;
}

// Says why the output could not be written, with what it was to end with.
void reportOutputFailure(const platform::Output& output, const std::string& last = {})
{
    writeError(std::string("cannot write the output: ") + std::strerror(output.error().code()) + (last.empty() ? "" : "; " + last));
}

// Prints the counts last: on standard output, or with NUL-separated records on standard
// error, and so, with the reason, when standard output failed. An interrupted run then
// ends as the interrupt would have ended it.
void finishRun(const cli::Options& options, platform::Output& output, const std::string& counts, bool wasInterrupted,
               const cli::JsonObject& jsonCounts = {})
{
    if (options.json)
        output.write(jsonCounts.line());
    else if (!options.quiet && !options.nullSeparated)
        output.write(counts + '\n');
    output.flush();
    if (output.failed())
        reportOutputFailure(output, counts);
    else if (!options.quiet && options.nullSeparated)
        writeError(counts);
    if (wasInterrupted)
        platform::endByInterrupt();
}

// "1766392501000000000  2026-12-22 08:45:01  14 of 30 files renamed, cancelled, in
// /home/me/tex by tile2udim-rename, undone in part"
std::string historyLine(const history::BatchSummary& batch)
{
    // The id counts nanoseconds, so a journal that cannot be read still has its time.
    const std::int64_t time = !batch.error.failed() ? batch.time
                                                    : static_cast<std::int64_t>(std::strtoull(batch.id.c_str(), nullptr, 10) / 1000000000);
    std::string line = batch.id + "  " + platform::localTimeText(time) + "  ";
    if (batch.error.failed())
        return line + "damaged: " + batch.error.text();
    const std::string planned = std::to_string(batch.files) + (batch.files == 1 ? " file" : " files");
    if (batch.end) {
        line += std::to_string(batch.end->renamedCount) + " of " + planned + " renamed";
        if (batch.end->cancelled)
            line += ", cancelled";
        else if (batch.end->stopped)
            line += ", stopped";
    } else {
        line += planned + " planned, end not recorded";
    }
    for (std::size_t i = 0; i < batch.folders.size() && i < 3; ++i)
        line += (i == 0 ? ", in " : ", ") + batch.folders[i];
    if (batch.folders.size() > 3)
        line += " and " + std::to_string(batch.folders.size() - 3) + " more folders";
    line += " by " + batch.tool;
    if (batch.undone)
        line += ", undone";
    else if (batch.undoneInPart)
        line += ", undone in part";
    return line;
}

// The batch as a JSON object: its id, time, tool, folders, what was planned and done.
std::string historyJson(const history::BatchSummary& batch)
{
    cli::JsonObject object;
    object.text("type", "batch").text("id", batch.id);
    if (batch.error.failed())
        return object.name("damaged", batch.error.text()).line();
    object.text("time", platform::utcTimeRfc3339(batch.time)).text("local_time", platform::localTimeRfc3339(batch.time));
    object.number("unix_time", batch.time).name("tool", batch.tool);
    std::vector<std::string> folders;
    for (const std::string& folder : batch.folders)
        folders.push_back(cli::jsonFolder(folder));
    object.names("folders", folders).number("files", static_cast<std::int64_t>(batch.files));
    object.flag("end_recorded", batch.end.has_value());
    if (batch.end)
        object.number("renamed", static_cast<std::int64_t>(batch.end->renamedCount))
            .flag("cancelled", batch.end->cancelled)
            .flag("stopped", batch.end->stopped);
    return object.flag("undone", batch.undone).flag("undone_in_part", batch.undoneInPart).line();
}

// The first object of every --json output: the version of the JSON, and what the run is.
void writeJsonHeader(const cli::Options& options, platform::Output& output, std::string_view action,
                     const naming::Conversion* conversion = nullptr, bool ignoreBase = false, bool fromOnly = false)
{
    if (options.json)
        output.write(cli::jsonHeader(action, options.dryRun, conversion, ignoreBase, fromOnly));
}

// What one entry of a recorded batch came to: renamed by its run or not, undone or not,
// where the history knows.
struct EntryFate {
    std::optional<bool> renamed;
    std::optional<bool> undone;
};

EntryFate fateOf(const history::RecordedBatch& batch, std::size_t entry)
{
    EntryFate fate;
    if (batch.renamedByRun.size() == batch.entries.size())
        fate.renamed = batch.renamedByRun[entry];
    // The history marks a batch undone whole or in part, not which of its entries: an
    // entry of a batch undone whole was undone when its run renamed it.
    if (fate.renamed == false || (!batch.summary.undone && !batch.summary.undoneInPart))
        fate.undone = false;
    else if (batch.summary.undone && fate.renamed)
        fate.undone = true;
    return fate;
}

std::string fateText(const EntryFate& fate)
{
    std::string text = !fate.renamed ? "renamed or not: the run's end is not recorded" : *fate.renamed ? "renamed" : "not renamed";
    if (fate.renamed == false)
        return text;
    return text + (!fate.undone ? ", undone or not: the history does not say" : *fate.undone ? ", undone" : ", not undone");
}

// --history ID: the batch as --history lists it, then each of its renames with what the
// history says of it.
int showBatch(const cli::Options& options, platform::Output& output)
{
    const platform::Result<history::RecordedBatch> loaded = history::Journal().load(options.historyId);
    if (!loaded.ok()) {
        writeError("cannot read batch " + options.historyId + ": " + cli::lineSafe(loaded.error().text()));
        return cli::SomeFailed;
    }
    const history::RecordedBatch& batch = *loaded;
    writeJsonHeader(options, output, "history");
    output.write(options.json ? historyJson(batch.summary) : cli::lineSafe(historyLine(batch.summary)) + '\n');
    std::string line;
    for (std::size_t i = 0; i < batch.entries.size(); ++i) {
        const history::JournalEntry& entry = batch.entries[i];
        const std::string& folder = batch.folders[entry.folder].path;
        const EntryFate fate = fateOf(batch, i);
        if (options.json) {
            cli::JsonObject object;
            object.text("type", "entry").text("batch", batch.summary.id);
            object.name("old", cli::displayPath(folder, entry.oldName)).name("new", cli::displayPath(folder, entry.newName));
            object.name("folder", cli::jsonFolder(folder)).name("name", entry.oldName).name("new_name", entry.newName);
            if (fate.renamed)
                object.flag("renamed_by_run", *fate.renamed);
            if (fate.undone)
                object.flag("undone", *fate.undone);
            output.write(object.line());
        } else {
            line = cli::shownName(cli::displayPath(folder, entry.oldName)) + " -> " +
                   cli::shownName(cli::displayPath(folder, entry.newName)) + "  (" + fateText(fate) + ")\n";
            output.write(line);
        }
    }
    output.flush();
    if (output.failed())
        reportOutputFailure(output);
    return output.failed() ? cli::SomeFailed : cli::Success;
}

int showHistory(const cli::Options& options, platform::Output& output)
{
    if (!options.historyId.empty())
        return showBatch(options, output);
    const platform::Result<std::vector<history::BatchSummary>> batches = history::Journal().list(SIZE_MAX, options.verify);
    if (!batches.ok()) {
        writeError(cli::lineSafe(batches.error().text()));
        return cli::SomeFailed;
    }
    writeJsonHeader(options, output, "history");
    bool damaged = false;
    for (const history::BatchSummary& batch : *batches) {
        output.write(options.json ? historyJson(batch) : cli::lineSafe(historyLine(batch)) + '\n');
        damaged = damaged || batch.error.failed();
    }
    output.flush();
    if (output.failed())
        reportOutputFailure(output);
    return output.failed() || (options.verify && damaged) ? cli::SomeFailed : cli::Success;
}

// How the tool runs renames: as many folders at once as -j says, each rename's record
// printed (folder by folder) once it is done, Ctrl+C or SIGTERM stopping them.
struct RunPrinting {
    RunPrinting(const cli::Options& options, platform::Output& output, const Printer& printer, const batch::Plan& plan)
    {
        run.jobs = options.jobs;
        run.cancelled = [] { return platform::interrupted(); };
        run.starting = [&](std::size_t parts) {
            records = std::make_unique<cli::OrderedRecords>(output, parts);
            lines.resize(parts); // each part's records are made by one thread
        };
        if (!options.quiet)
            run.renamed = [&](std::size_t part, std::size_t row) {
                records->write(part, printer.record(row, plan.newName(row), lines[part]));
            };
        run.finished = [&](std::size_t part) { records->finish(part); };
    }
    RunPrinting(const RunPrinting&) = delete; // the callbacks hold on to this one
    RunPrinting& operator=(const RunPrinting&) = delete;

    // Writes what every part still holds once the renames are over.
    void finish()
    {
        if (records)
            records->finishAll();
    }

    actions::RunOptions run;
    std::unique_ptr<cli::OrderedRecords> records;
    std::vector<std::string> lines;
};

// Runs the renames of |plan| (a batch's or an undo's) through |run|, which gets the
// options that print each record once it is done and that Ctrl+C or SIGTERM stops;
// returns what |run| returned, every record written.
template <typename Run>
auto runPrinted(const cli::Options& options, platform::Output& output, const Printer& printer, const batch::Plan& plan, Run&& run)
{
    RunPrinting printing(options, output, printer, plan);
    platform::catchInterrupt(true);
    auto outcome = run(printing.run);
    platform::catchInterrupt(false);
    printing.finish();
    return outcome;
}

// Counts what a run of renames (a batch or an undo) did: |renamed| files, the failures of
// |result| and what it left untried, whether it was interrupted; and says why it stopped
// early, if it did.
template <typename RunResult>
void countRun(const RunResult& result, std::size_t renamed, RunCounts& counts, bool& interrupted)
{
    reportEarlyEnd(result);
    counts.renamed = renamed;
    counts.failed += failedOf(result);
    counts.notTried = result.notTried;
    interrupted = result.cancelled;
}

// A dry run's records: what |plan| would rename, in its order (not with -q). With
// |identities| (parallel to the order), each record gives its file's identity, and a file
// gone since it was listed is a failure instead: no plan can name it. Counts what would
// be renamed, and the files gone as failed.
void printDryRun(const cli::Options& options, platform::Output& output, const Printer& printer, const batch::Plan& plan,
                 const std::vector<std::optional<actions::FileIdentity>>* identities, RunCounts& counts)
{
    std::string line;
    for (std::size_t i = 0; i < plan.order.size(); ++i) {
        const std::size_t row = plan.order[i];
        if (identities && !(*identities)[i]) {
            printer.failure(true, row, batch::renameFailureReason(ENOENT, plan.newName(row)),
                            batch::statusCode(batch::Status::Missing), plan.newName(row));
            ++counts.failed;
            continue;
        }
        if (!options.quiet)
            output.write(printer.record(row, plan.newName(row), line, identities ? &*(*identities)[i] : nullptr));
        ++counts.renamed;
    }
}

// Renames the files of the latest batch not undone back, or of the one chosen (with
// dryRun only prints them), and marks that batch undone once nothing of it is left.
int undoLatest(const cli::Options& options, platform::Output& output)
{
    const history::Journal journal;
    const actions::UndoPreparation prepared = actions::prepareUndo(
        journal, options.undoId, [] { writeError("waiting for another undo or batch of this undo history to finish"); },
        !options.dryRun);
    for (const history::SkippedBatch& skipped : prepared.skipped)
        writeError(cli::lineSafe(batch::skippedBatchReason(skipped.id, skipped.why.text())));
    if (prepared.historyError.failed() || !prepared.batch) {
        writeError(prepared.historyError.failed() ? cli::lineSafe(prepared.historyError.text()) : "nothing to undo");
        return cli::SomeFailed;
    }
    if (prepared.journalError.failed()) {
        writeError("cannot undo batch " + prepared.batch->id + ": " + cli::lineSafe(prepared.journalError.text()));
        return cli::SomeFailed;
    }
    const history::UndoPlan& undo = prepared.plan;
    const Printer printer(undo.queue, recordForm(options), options.dryRun ? "would-rename-back" : "renamed-back", &output);
    const auto reportProblem = [&](const history::UndoProblem& problem) {
        printer.failure(options.dryRun ? "would not rename back" : "cannot rename back", options.dryRun ? "left-alone" : "failed",
                        problem.folder, problem.name, problem.oldName, problem.reason, problem.code);
    };
    writeJsonHeader(options, output, "undo");
    RunCounts done{0, undo.notRenamed, 0, 0};
    bool wasInterrupted = false;
    if (options.dryRun) {
        for (const history::UndoProblem& problem : undo.problems)
            reportProblem(problem);
        printDryRun(options, output, printer, undo.plan, nullptr, done);
        done.failed += undo.problems.size();
    } else {
        // The files renamed back are printed as they go, and counted: no list of them is kept.
        const actions::UndoOutcome outcome = runPrinted(options, output, printer, undo.plan, [&](const actions::RunOptions& run) {
            return actions::runUndo(journal, prepared, run, false);
        });
        const history::UndoResult& result = outcome.result;
        for (const history::UndoProblem& failure : result.failures)
            reportProblem(failure);
        countRun(result, result.renamedBackCount, done, wasInterrupted);
        if (outcome.markError.failed()) {
            writeError(cli::lineSafe(outcome.markError.text()));
            ++done.failed;
        }
    }
    cli::JsonObject jsonCounts = countsJson("undo", options.dryRun, done);
    jsonCounts.text("batch", prepared.batch->id);
    finishRun(options, output, countsText(options.dryRun ? "would rename back" : "renamed back", done), wasInterrupted, jsonCounts);
    return !output.failed() && done.failed == 0 && done.notTried == 0 ? cli::Success : cli::SomeFailed;
}

// Lists every PATH; prints the problems of folders that could not be read. On a PATH that
// cannot be read at all, says why and returns false.
bool listAll(const cli::Options& options, cli::FileListing& listing)
{
    const platform::Error error = options.filesFrom
                                      ? cli::listPaths(options.listedPaths, options.recursive, options.jobs, listing)
                                      : cli::listPaths(options.paths, options.recursive, options.jobs, listing);
    if (error.failed()) {
        cli::printUsageError(error.text());
        return false;
    }
    options.listedPaths.clear(); // listed: a list of a million paths is not kept for planning
    for (const std::string& problem : listing.problems)
        writeError(problem);
    return true;
}

// --sets: the texture sets of the PATHs' files.
int listSets(const cli::Options& options, platform::Output& output)
{
    cli::FileListing listing;
    if (!listAll(options, listing))
        return cli::UsageError;
    if (options.json) {
        writeJsonHeader(options, output, "sets", &options.conversion, false, true);
        for (const std::string& line : cli::tileSetJson(listing.queue, options.conversion))
            output.write(line);
    } else {
        for (const std::string& line : cli::tileSetLines(listing.queue, options.conversion, !options.nullSeparated))
            output.write(line + (options.nullSeparated ? '\0' : '\n'));
    }
    output.flush();
    if (output.failed()) {
        reportOutputFailure(output);
        return cli::SomeFailed;
    }
    return listing.problems.empty() ? cli::Success : cli::SomeFailed;
}

// What listing the PATHs left aside before the plan: PATHs neither files nor folders,
// folders that could not be read.
struct ListingLeftovers {
    std::size_t skipped = 0;
    std::vector<std::string> problems;
};

// Reports what |planned| leaves alone (and, for a reviewed plan, what |refused| refuses), then
// renames what it allows, printing each rename once it is done, or with dryRun only says
// what would be renamed, and prints the counts.
int runPlanned(const cli::Options& options, platform::Output& output, const naming::Conversion& conversion, bool ignoreBase,
               const batch::RenameQueue& queue, actions::PlannedBatch planned, const ListingLeftovers& listing,
               const std::vector<actions::Refusal>* refused = nullptr)
{
    const Printer printer(queue, recordForm(options), options.dryRun ? "would-rename" : "renamed", &output);
    const batch::Plan& plan = planned.plan;
    writeJsonHeader(options, output, refused ? "apply" : "rename", &conversion, ignoreBase);
    std::size_t failed = 0;
    std::vector<std::size_t> setFiles(plan.otherFormSets.size(), 0);
    for (std::size_t row = 0; row < queue.size(); ++row) {
        const batch::PlannedEntry& entry = plan.entries[row];
        const actions::Refusal refusal = refused ? (*refused)[row] : actions::Refusal::None;
        if (refusal != actions::Refusal::None) {
            if (refusal == actions::Refusal::Changed)
                printer.failure(options.dryRun, row, batch::changedSincePlanReason(), batch::changedCode, plan.newName(row));
            else
                printer.failure(options.dryRun, row, batch::notPlannedReason(plan.newName(row)), batch::notPlannedCode);
            ++failed;
        } else if (entry.status == batch::Status::OtherConvention) {
            ++setFiles[entry.other];
            ++failed;
            if (printer.form() == cli::RecordForm::Json)
                printer.failure(options.dryRun, row, batch::reasonText(queue, plan, row), batch::statusCode(entry.status));
        } else if (batch::isProblem(entry.status)) {
            printer.failure(options.dryRun, row, batch::reasonText(queue, plan, row), batch::statusCode(entry.status),
                            plan.newName(row));
            ++failed;
        }
    }
    for (std::size_t set = 0; set < setFiles.size(); ++set) {
        if (setFiles[set] > 0)
            printer.setFailure(options.dryRun, plan.otherFormSets[set], setFiles[set],
                               batch::otherConventionReason(plan.otherFormSets[set].seen, conversion));
    }
    // Renamed as the user asked: said, as nothing failed, only without -q.
    for (std::size_t set = 0; set < plan.asGivenSets.size() && !options.quiet; ++set)
        printer.setAsGiven(options.dryRun, plan.asGivenSets[set], naming::formText(conversion.from),
                           batch::otherConventionSeen(plan.asGivenSets[set].seen, conversion));

    // Rename what the plan allows, printing each rename once it is done, or only say
    // what would be renamed: in JSON with each file's identity, so that the records
    // are a plan that --apply runs as they say.
    RunCounts done{0, listing.skipped + plan.counts.leftAlone, failed, 0};
    std::size_t reserving = 0; // volumes that offer no rename that cannot replace
    bool wasInterrupted = false;
    if (options.dryRun) {
        const bool json = printer.form() == cli::RecordForm::Json;
        const std::vector<std::optional<actions::FileIdentity>> identities =
            json ? actions::identitiesOf(queue, plan.order) : std::vector<std::optional<actions::FileIdentity>>();
        printDryRun(options, output, printer, plan, json ? &identities : nullptr, done);
    } else {
        const actions::BatchOutcome outcome = runPrinted(options, output, printer, plan, [&](actions::RunOptions run) {
            run.waiting = [] { writeError("waiting for an undo of this undo history to finish"); };
            run.cannotRecord = [&](const platform::Error& error) {
                if (!options.noHistory) {
                    writeError("the undo history cannot be written: " + cli::lineSafe(error.text()) +
                               "; nothing renamed (--no-history renames without undo)");
                    return false;
                }
                std::string message = history::cannotUndoMessage(error);
                message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
                writeError(cli::lineSafe(message));
                return true;
            };
            return actions::runBatch(history::Journal(), toolName, queue, plan, std::move(planned.disk), run);
        });
        if (outcome.refused)
            return cli::SomeFailed;
        if (outcome.endError.failed())
            writeError(cli::lineSafe(outcome.endError.text()));
        const batch::BatchResult& result = outcome.result;
        for (const batch::Failure& failure : result.failures)
            printer.failed(failure.row, failure.reason, failure.code, plan.newName(failure.row));
        countRun(result, result.renamed.size(), done, wasInterrupted);
        for (const batch::ReservingVolume& volume : result.reservingVolumes)
            writeError(cli::lineSafe(batch::reservedNamesNote(queue.folder(volume.folder).path)));
        reserving = result.reservingVolumes.size();
    }

    // The counts.
    std::string counts = countsText(options.dryRun ? "would rename" : "renamed", done);
    if (!listing.problems.empty())
        counts += ", folders not read " + std::to_string(listing.problems.size());
    if (reserving > 0)
        counts += reserving == 1 ? "; 1 volume offers no rename that cannot replace"
                                 : "; " + std::to_string(reserving) + " volumes offer no rename that cannot replace";
    cli::JsonObject jsonCounts = countsJson(refused ? "apply" : "rename", options.dryRun, done);
    jsonCounts.number("folders_not_read", static_cast<std::int64_t>(listing.problems.size()))
        .number("volumes_without_safe_rename", static_cast<std::int64_t>(reserving));
    finishRun(options, output, counts, wasInterrupted, jsonCounts);
    if (output.failed() || done.failed > 0 || done.notTried > 0)
        return cli::SomeFailed;
    return listing.problems.empty() ? cli::Success : cli::SomeFailed;
}

// Renames the PATHs' files (with dryRun only prints what would be renamed).
int renameFiles(const cli::Options& options, platform::Output& output)
{
    // List every PATH before anything is renamed, then plan every file against one
    // listing of each folder.
    cli::FileListing listing;
    if (!listAll(options, listing))
        return cli::UsageError;
    actions::PlannedBatch planned = actions::planQueue(listing.queue, options.conversion, std::move(listing.disk),
                                                       history::Journal(), {.everySet = options.ignoreBase, .set = {}},
                                                       !options.dryRun);
    return runPlanned(options, output, options.conversion, options.ignoreBase, listing.queue, std::move(planned),
                      {listing.skipped, std::move(listing.problems)});
}

// --apply PLAN: renames the entries of a reviewed plan, each only while the planner would
// still make it and its file is the one the plan saw.
int applyPlan(const cli::Options& options, platform::Output& output)
{
    platform::Result<cli::ReviewedPlan> read = cli::readReviewedPlan(options.applyPlan);
    if (!read.ok()) {
        writeError(cli::lineSafe(read.error().text()));
        return cli::UsageError;
    }
    const cli::ReviewedPlan& reviewed = *read;
    actions::ReviewedBatch batch = actions::planReviewed(reviewed.queue, reviewed.conversion, reviewed.entries, history::Journal(),
                                                         {.everySet = reviewed.ignoreBase, .set = {}}, !options.dryRun);
    return runPlanned(options, output, reviewed.conversion, reviewed.ignoreBase, reviewed.queue, std::move(batch.planned), {},
                      &batch.refused);
}

// Writes text (the help, the version) on standard output; says so and fails when it
// cannot, as on a full disk.
int show(std::string_view text)
{
    platform::Output output(STDOUT_FILENO);
    output.write(text);
    output.flush();
    if (output.failed()) {
        reportOutputFailure(output);
        return cli::SomeFailed;
    }
    return cli::Success;
}

} // namespace

int main(int argc, char** argv)
{
    cli::CommandLine command = cli::parseCommandLine(argc, argv);
    switch (command.action) {
    case cli::CommandLine::Action::Refuse:
        return cli::UsageError;
    case cli::CommandLine::Action::ShowHelp:
        return show(cli::helpText());
    case cli::CommandLine::Action::ShowVersion:
        return show(cli::versionText());
    case cli::CommandLine::Action::PrintCompletion:
        return show(cli::completionScript(command.completionShell));
    case cli::CommandLine::Action::Run:
        break;
    }
    cli::Options& options = command.options;
    // Before the list of files is read: its blocks, once freed, go back to the system.
    platform::giveLargeBlocksBack();
    if (options.filesFrom) {
        if (const platform::Error error = cli::readFileList0(*options.filesFrom, options.listedPaths); error.failed()) {
            writeError(cli::lineSafe(error.text()));
            return cli::UsageError;
        }
    }
    // A reader that goes away (| head -1) stops the printing, not the renames.
    platform::ignoreClosedPipes();
    platform::Output output(STDOUT_FILENO);
    using Command = int (*)(const cli::Options&, platform::Output&);
    const Command run = options.history         ? showHistory
                        : options.undo          ? undoLatest
                        : options.listSets      ? listSets
                        : options.check         ? cli::checkDelivery
                        : !options.applyPlan.empty() ? applyPlan
                                                : renameFiles;
    try {
        return run(options, output);
    } catch (const std::length_error& error) {
        // A folder or a list beyond what the tables of names hold. Every list is made
        // while listing and planning, before the journal and the first rename.
        output.flush();
        writeError(std::string("cannot go on: ") + error.what() + "; nothing renamed");
        return cli::SomeFailed;
    }
}
