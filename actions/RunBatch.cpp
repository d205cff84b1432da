#include "actions/RunBatch.h"

#include "platform/fs/FileIdentity.h"

#include <atomic>
#include <cerrno>
#include <mutex>

namespace actions {

namespace {

// What the run of |plan| did, by journal entry (plan.order's order).
history::RunEnd runEndOf(const batch::RenameQueue& queue, const batch::Plan& plan, const batch::BatchResult& result)
{
    // Goes by row because the journal wants one flag for each place in plan.order: with order 4,
    // 1, 7 and rows 7 and 4 renamed, the flags are true, false, true.
    std::vector<bool> renamedRow(queue.size());
    for (const batch::RenamedFile& file : result.renamed)
        renamedRow[file.row] = true;
    history::RunEnd end;
    end.renamed.resize(plan.order.size());
    for (std::size_t i = 0; i < plan.order.size(); ++i)
        end.renamed[i] = renamedRow[plan.order[i]];
    end.renamedCount = result.renamed.size();
    end.cancelled = result.cancelled;
    end.stopped = !result.stopped.empty();
    return end;
}

} // namespace

BatchOutcome runBatch(const history::Journal& journal, std::string_view tool, const batch::RenameQueue& queue,
                      const batch::Plan& plan, batch::DiskView disk, const RunOptions& options)
{
    BatchOutcome outcome;
    // Held until the run's end is recorded, so that no undo takes this batch half-run. A
    // lock that cannot be taken leaves the record to say why the history cannot be used.
    // A plan with nothing to rename is not recorded, and makes no state folder either.
    const platform::Result<platform::FileLock> lock =
        plan.order.empty() ? platform::Result<platform::FileLock>(platform::FileLock())
                           : journal.lock(platform::FileLock::Kind::Shared, options.waiting);
    platform::FileLock running; // the journal's own, so that no pruning removes it while the batch runs
    const platform::Result<std::string> id = journal.record(queue, plan, disk, tool, &running);
    if (!id.ok()) {
        outcome.historyError = id.error();
        if (!options.cannotRecord || !options.cannotRecord(outcome.historyError)) {
            outcome.refused = true;
            return outcome;
        }
    }
    // The folders that their listing kept open stay so for the renames; the names go.
    RunOptions run = options;
    if (run.open.empty()) {
        for (batch::FolderState& folder : disk.folders)
            run.open.push_back(std::move(folder.open));
    }
    disk = {};
    if (!id.ok() || id->empty()) {
        outcome.result = renameFolders(queue, plan, run);
        return outcome;
    }
    // Right after each rename, what stands under the new name goes to the batch's record of
    // renames: on volumes that give a renamed or linked file another number, undo knows
    // the file only so.
    platform::Result<platform::AppendFile> log = journal.renamedLog(*id);
    std::vector<std::uint32_t> entryOf(queue.size());
    for (std::size_t i = 0; i < plan.order.size(); ++i)
        entryOf[plan.order[i]] = static_cast<std::uint32_t>(i);
    std::mutex logFailure;
    platform::Error logError = log.ok() ? platform::Error() : log.error();
    std::atomic<bool> appended = false; // a record went to the log, which is then synced
    const auto append = [&](std::size_t row, const history::RenamedAs& as) {
        appended = true;
        if (const int error = log->append(history::encodeRenamedRecord(entryOf[row], as)); error != 0) {
            const std::lock_guard<std::mutex> lock(logFailure);
            if (!logError.failed())
                logError = platform::Error(error).within("cannot record the renames of the batch in " + journal.folder());
        }
    };
    // By queue folder, set by the thread that renames in it: what its volume refused, so
    // that its later renames go the way that works at once. Each refusal costs a round trip
    // to the server on a share.
    enum Refused : std::uint8_t { NoReplaceFlag = 1, Links = 2 };
    std::vector<std::uint8_t> refused(queue.folders().size(), 0);
    // By row, set by the thread that renames it: the rename took another way than the
    // kernel's rename that cannot replace, which keeps the file's number and times, so
    // that what stands under the new name is noted after it (a caller's own rename is
    // always noted after).
    std::vector<std::uint8_t> notedRows;
    const bool noteEveryRename = options.rename || options.renameRow;
    if (!noteEveryRename)
        notedRows.assign(queue.size(), 0);
    if (log.ok() && !options.rename && !options.renameRow) {
        // A rename made as a link and an unlink is noted between the two: a kill there
        // leaves the file under both names, and on a volume that shows every file with
        // one link only this note tells the second name for the batch's own link.
        run.renameRow = [&](std::size_t row, int dirFd, const std::string& oldName, const std::string& newName) {
            std::uint8_t& folderRefused = refused[queue[row].folder];
            platform::FileSystemCalls calls = platform::systemCalls();
            calls.renameat2 = [&](int oldDirFd, const char* from, int newDirFd, const char* to, unsigned flags) {
                // A volume that refused the rename that cannot replace once refuses it for
                // every file: EINVAL without asking it again, which the rename takes as
                // that refusal and goes the other way.
                if ((folderRefused & NoReplaceFlag) != 0)
                    return EINVAL;
                const int error = platform::systemCalls().renameat2(oldDirFd, from, newDirFd, to, flags);
                if (error == EINVAL || error == ENOSYS)
                    folderRefused |= NoReplaceFlag;
                return error;
            };
            calls.linkat = [&, row](int oldDirFd, const char* from, int newDirFd, const char* to, int flags) {
                using Step = history::RenamedAs::Step;
                notedRows[row] = 1;
                // Once a volume refused a link, its renames reserve their new names instead.
                // Before the link nothing has changed the file: the kernel's answer at hand
                // will do, where the ones after the link and the unlink ask the volume.
                if ((folderRefused & Links) == 0) {
                    if (const std::optional<platform::FileIdentity> identity =
                            platform::identityAtHand(platform::systemCalls(), oldDirFd, std::string(from)))
                        append(row, {identity->inode, {identity->size, identity->modified}, identity->changed, identity->born,
                                     Step::Linking});
                }
                const int error = platform::systemCalls().linkat(oldDirFd, from, newDirFd, to, flags);
                if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS)
                    folderRefused |= Links;
                if (error == 0) {
                    if (const std::optional<platform::FileIdentity> identity =
                            platform::identityOf(platform::systemCalls(), newDirFd, std::string(to)))
                        append(row, {identity->inode, {identity->size, identity->modified}, identity->changed, identity->born, Step::Linked});
                }
                return error;
            };
            const platform::RenameResult result = platform::renameNoReplaceUsing(calls, dirFd, oldName, newName);
            if (result.reservedNewName)
                notedRows[row] = 1;
            return result;
        };
    }
    if (log.ok()) {
        run.renamedIn = [&](std::size_t row, int dirFd) {
            if (options.renamedIn)
                options.renamedIn(row, dirFd);
            if (!noteEveryRename && !notedRows[row] && !plan.entries[row].finish)
                return;
            const std::optional<platform::FileIdentity> identity =
                platform::identityOf(platform::systemCalls(), dirFd, std::string(plan.newName(row)));
            if (!identity)
                return; // undo knows it by the journal alone
            append(row, {identity->inode, {identity->size, identity->modified}, identity->changed, identity->born,
                         history::RenamedAs::Step::Renamed});
        };
    }
    outcome.result = renameFolders(queue, plan, run);
    if (outcome.result.renamed.empty()) {
        journal.discard(*id);
        return outcome;
    }
    outcome.id = *id;
    if (log.ok() && !logError.failed() && appended.load()) {
        if (const int error = log->sync(); error != 0)
            logError = platform::Error(error).within("cannot record the renames of the batch in " + journal.folder());
    }
    outcome.endError = journal.recordEnd(*id, runEndOf(queue, plan, outcome.result));
    if (!outcome.endError.failed())
        outcome.endError = logError;
    return outcome;
}

} // namespace actions
