#include "history/Undo.h"

#include "batch/FailureReason.h"
#include "platform/fs/FileIdentity.h"
#include "platform/fs/SameFile.h"

#include <fcntl.h>
#include <optional>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <unordered_map>

namespace history {

namespace {

constexpr std::uint32_t None = platform::FolderNames::NotListed;

// The journal's names that statx finds in one folder, each with a number of its own (an
// index into the folder's statuses, plus one; 0 for none). A name the folder's listing
// has, byte for byte, is kept by its place in the listing, so that a large batch's names
// are not copied again; the rest (a file made since the listing) in a table of their own.
// Places: the listing's, then those of the table.
class FoundNames {
public:
    void useListing(const platform::FolderNames& listing)
    {
        m_listing = &listing;
        m_byListed.assign(listing.size(), 0);
    }
    std::uint32_t size() const { return listedCount() + static_cast<std::uint32_t>(m_extra.size()); }
    // The place of name, found or not, or None.
    std::uint32_t placeOf(std::string_view name) const
    {
        if (const std::uint32_t listed = listedPlaceOf(name); listed != None)
            return listed;
        const std::uint32_t extra = m_extra.indexOf(name);
        return extra == None ? None : listedCount() + extra;
    }
    // The number of what statx found at place, or 0.
    std::uint64_t numberAt(std::uint32_t place) const
    {
        return place < listedCount() ? m_byListed[place] : m_extra.inodeAt(place - listedCount());
    }
    bool contains(std::string_view name) const
    {
        const std::uint32_t place = placeOf(name);
        return place != None && numberAt(place) != 0;
    }
    void add(std::string_view name, std::uint64_t number)
    {
        if (const std::uint32_t listed = listedPlaceOf(name); listed != None)
            m_byListed[listed] = static_cast<std::uint32_t>(number);
        else
            m_extra.add(name, number);
    }

private:
    std::uint32_t listedCount() const { return static_cast<std::uint32_t>(m_byListed.size()); }
    // The listing's place of the very name (a listing that folds case finds others too).
    std::uint32_t listedPlaceOf(std::string_view name) const
    {
        if (!m_listing)
            return None;
        const std::uint32_t index = m_listing->indexOf(name);
        return index != None && m_listing->nameAt(index) == name ? index : None;
    }

    const platform::FolderNames* m_listing = nullptr;
    std::vector<std::uint32_t> m_byListed; // by the listing's place
    platform::FolderNames m_extra;
};

// The names of one folder as undo steps back through the batch: those statx found, with
// the changes of the steps already decided on top. Each name has a place: its place
// among the found names, or after those, its index among the names the steps brought in;
// what the steps did to each place is kept in arrays by place rather than in a map by name.
class FolderView {
public:
    explicit FolderView(const FoundNames& found) : m_found(found), m_state(found.size())
    {
        for (std::uint32_t place = 0; place < found.size(); ++place)
            m_state[place] = found.numberAt(place) != 0 ? AsListed : Gone;
    }

    bool has(std::string_view name) const
    {
        const std::uint32_t place = placeOf(name);
        return place != None && m_state[place] != Gone;
    }
    std::uint64_t inode(std::string_view name) const
    {
        const std::uint32_t place = placeOf(name);
        if (place == None || m_state[place] == Gone)
            return 0;
        return m_state[place] == MovedIn ? m_movedIn.at(place) : firstInode(place);
    }
    // Whether name holds the very file it holds on disk: found, and no step moved
    // another file there or this one away.
    bool unmoved(std::string_view name) const
    {
        const std::uint32_t place = placeOf(name);
        return place < foundCount() && m_state[place] == AsListed;
    }
    void move(std::string_view from, std::string_view to)
    {
        const std::uint64_t moved = inode(from);
        if (const std::uint32_t place = placeOf(from); place != None) {
            m_state[place] = Gone;
            m_movedIn.erase(place);
        }
        std::uint32_t place = placeOf(to);
        if (place == None) {
            m_added.add(to, moved);
            m_state.push_back(AsListed);
            return;
        }
        if (firstInode(place) == moved) {
            m_state[place] = AsListed;
            m_movedIn.erase(place);
        } else {
            m_state[place] = MovedIn;
            m_movedIn[place] = moved;
        }
    }

private:
    enum : std::uint8_t {
        AsListed, // there, holding the file it was found or brought in with
        Gone,     // moved away, or not found
        MovedIn,  // there, holding the file of m_movedIn
    };
    std::uint32_t foundCount() const { return m_found.size(); }
    std::uint32_t placeOf(std::string_view name) const
    {
        if (const std::uint32_t place = m_found.placeOf(name); place != None)
            return place;
        const std::uint32_t added = m_added.indexOf(name);
        return added == None ? None : foundCount() + added;
    }
    // The file a place was found or brought in with (0: none).
    std::uint64_t firstInode(std::uint32_t place) const
    {
        return place < foundCount() ? m_found.numberAt(place) : m_added.inodeAt(place - foundCount());
    }

    const FoundNames& m_found;
    platform::FolderNames m_added;     // names not found, with the file first moved to each
    std::vector<std::uint8_t> m_state; // by place
    std::unordered_map<std::uint32_t, std::uint64_t> m_movedIn; // by place: a file other than its first
};

batch::Words folderReplacedSinceBatch()
{
    return batch::said(WORDS_NOOP("batch", "the folder was replaced since the batch"));
}

batch::Words folderProblem(const batch::FolderState& state)
{
    if (state.replaced)
        return folderReplacedSinceBatch();
    return state.error.failed() ? batch::folderFailureWords(state.error.code()) : batch::Words();
}

// The inode listings give for "unknown" where a volume has no numbers of its own.
constexpr std::uint64_t placeholderInode = 0xFFFFFFFF;

// A file under both names whose links last changed more than this before the batch was
// recorded was a pair of links before the batch: the link that a rename cut short leaves
// is made after the record. The slack covers the coarse clock that stamps files, and a
// share's clock a little behind.
constexpr std::int64_t recordSlackSeconds = 2;

// What statx showed of a file, as undo compares it: platform::FileIdentity without its
// device, and 24 bytes smaller, as a batch of a million files holds a million of them.
struct FileStatus {
    explicit FileStatus(const platform::FileIdentity& identity)
        : inode(identity.inode), size(identity.size), modified(identity.modified), changed(identity.changed),
          bornAt(identity.born.value_or(0)), links(identity.links), regular(identity.regular), hasBorn(identity.born.has_value())
    {
    }
    std::optional<std::int64_t> born() const { return hasBorn ? std::optional(bornAt) : std::nullopt; }

    std::uint64_t inode;
    std::uint64_t size;
    std::int64_t modified;
    std::int64_t changed;
    std::int64_t bornAt;
    std::uint32_t links;
    bool regular;
    bool hasBorn;
};

// One folder of the batch as undo sees it.
struct UndoFolder {
    batch::Words problem; // why nothing in it can go back, or empty
    bool trusted = true; // its listed inodes are the files' own
    // Its path leads to a folder of another device number than the batch's: the volume
    // was plugged in again or mounted anew, and its inode numbers say nothing any more.
    bool remounted = false;
    platform::Folder open; // for statx, opened when first needed
    // The journal's names that statx finds, each with a number of its own (an index into
    // statuses, plus one) in place of an inode.
    FoundNames found;
    std::vector<FileStatus> statuses;
};

// Opens folder for looking at single names, once; false, with its problem set, when it
// cannot be opened or is another folder by now.
bool openForStatus(UndoFolder& folder, const batch::QueueFolder& recorded)
{
    if (folder.open.isOpen())
        return true;
    if (!folder.problem.empty())
        return false;
    platform::Result<platform::Folder> opened = platform::Folder::open(recorded.path);
    if (!opened.ok())
        folder.problem = batch::folderFailureWords(opened.error().code());
    else if (!(opened->id() == recorded.id)) // the undo's queue has the folder as it is now
        folder.problem = folderReplacedSinceBatch();
    else
        folder.open = std::move(*opened);
    return folder.open.isOpen();
}

// Looks up each name of the batch's entries in their folder with statx, once. A name
// the folder's listing, made just before, lacks is taken as gone without a lookup: in a
// large folder each lookup of a missing name is a search of it, and a name made since
// the listing is met by the rename back, which never replaces.
void statJournalNames(std::vector<UndoFolder>& folders, const std::vector<std::uint32_t>& folderIndex,
                      const RecordedBatch& recorded, const std::vector<batch::QueueFolder>& queueFolders,
                      const batch::DiskView& listed, const platform::FileSystemCalls& calls)
{
    for (const JournalEntry& entry : recorded.entries) {
        const std::uint32_t index = folderIndex[entry.folder];
        UndoFolder& folder = folders[index];
        if (!openForStatus(folder, queueFolders[index]))
            continue;
        const batch::FolderState& state = listed.folders[index];
        const bool complete = state.looked && !state.error.failed() && !state.replaced;
        for (const std::string_view name : {entry.oldName, entry.newName}) {
            if (folder.found.contains(name) || (complete && !state.names.contains(name)))
                continue;
            if (const std::optional<platform::FileIdentity> status = platform::identityOf(calls, folder.open.fd(), std::string(name))) {
                folder.statuses.emplace_back(*status);
                folder.found.add(name, folder.statuses.size());
            }
        }
    }
}

// The renames an undo finishes rather than makes: rows whose file stands under both
// names, each (folder, name, old name).
using FinishRows = std::set<std::tuple<std::uint32_t, std::string_view, std::string_view>>;

batch::PlanIdentity identityOf(const FinishRows& finish, const FinishRows& byBytes)
{
    batch::PlanIdentity identity;
    identity.sameFile = [&finish](std::uint32_t folder, std::string_view a, std::string_view b) {
        return finish.contains({folder, a, b}) || finish.contains({folder, b, a});
    };
    identity.journalled = [&finish](std::uint32_t folder, std::string_view oldName, std::string_view newName) {
        return finish.contains({folder, oldName, newName});
    };
    identity.sameContent = identity.sameFile; // decided from the bytes already where the numbers differ
    identity.linkRecorded = [&byBytes](std::uint32_t folder, std::string_view oldName, std::string_view newName) {
        return byBytes.contains({folder, oldName, newName});
    };
    return identity;
}

// What undo decides for one recorded rename.
enum class Step {
    Back,
    Finish,
    NeverRenamed,
    Changed,
    OldTaken,
    Gone,
    LeftPlaceholder,     // never renamed: its new name holds the placeholder a killed run left
    BackOverPlaceholder, // back once the placeholder a killed undo left under its old name goes
    FinishRecordedLink,  // a rename cut short whose link the run noted, on a volume of one link a file
};

// Steps back through one recorded rename on the names of its folder as the later
// renames' steps leave them.
class EntryCheck {
public:
    EntryCheck(const JournalEntry& entry, std::optional<RenamedAs> renamedAs, UndoFolder& folder, const FolderView& view,
               const batch::QueueFolder& recorded, const platform::FileSystemCalls& calls, std::int64_t recordedAt)
        : m_entry(entry), m_renamedAs(renamedAs), m_folder(folder), m_view(view), m_recorded(recorded), m_calls(calls),
          m_recordedAt(recordedAt)
    {
    }

    Step decide() const
    {
        const bool atNew = m_view.has(m_entry.newName);
        const bool atOld = m_view.has(m_entry.oldName);
        if (!atNew)
            return atOld ? Step::NeverRenamed : Step::Gone;
        if (!atOld)
            return isRenamedFile(m_entry.newName) ? Step::Back : Step::Changed;
        // Killed between the placeholder and the rename over it, on a volume without hard
        // links: the batch's run under the new name, an undo under the old one.
        if (placeholderAt(m_entry.newName, m_entry.oldName))
            return Step::LeftPlaceholder;
        if (placeholderAt(m_entry.oldName, m_entry.newName))
            return isRenamedFile(m_entry.newName) ? Step::BackOverPlaceholder : Step::Changed;
        if (oneFileUnderBoth()) {
            if (!isPlannedFile(m_entry.oldName) && !isPlannedFile(m_entry.newName))
                return Step::Changed;
            return linkedSinceRecord() ? Step::Finish : Step::NeverRenamed;
        }
        if (recordedLinkUnderBoth())
            return Step::FinishRecordedLink;
        if (identityKnown() && isPlannedFile(m_entry.oldName))
            return Step::NeverRenamed;
        return isRenamedFile(m_entry.newName) ? Step::OldTaken : Step::Changed;
    }

private:
    bool knownInode() const
    {
        return m_entry.inode != 0 && (m_folder.trusted || m_entry.inode != placeholderInode);
    }
    bool identityKnown() const { return knownInode() || m_entry.stamp || m_entry.born; }

    const FileStatus& statusOf(std::string_view name) const { return m_folder.statuses[m_view.inode(name) - 1]; }

    // Whether name, present in the view, holds the file the batch planned to rename, as
    // the journal knows it from before the rename: the inode (not after a remount), and
    // the birth time where the volume keeps one, or else the size and modification time;
    // a journal of an old version that knows none of them takes any file.
    bool isPlannedFile(std::string_view name) const
    {
        const FileStatus& now = statusOf(name);
        if (knownInode() && !m_folder.remounted && now.inode != m_entry.inode)
            return false;
        const bool stampSame = m_entry.stamp && now.size == m_entry.stamp->size && now.modified == m_entry.stamp->modified;
        if (m_entry.born && now.hasBorn)
            return *m_entry.born == now.bornAt && (!m_folder.remounted || stampSame);
        if (m_entry.stamp)
            return stampSame;
        // The inode alone, or nothing at all: no volume mounted anew is taken on it.
        return !knownInode() || !m_folder.remounted;
    }

    // Whether name holds the file the batch renamed: what stood under the new name right
    // after the run renamed it, where the run recorded it (its inode where the volume
    // was not mounted anew, and its birth time, or else its size, modification and change
    // time: a copy saved with the old one's time, cp -p, has a change time of its own),
    // else the file the batch planned to rename.
    bool isRenamedFile(std::string_view name) const
    {
        if (!m_renamedAs)
            return isPlannedFile(name);
        const RenamedAs& as = *m_renamedAs;
        const FileStatus& now = statusOf(name);
        // Noted before the link, the number is the old name's: a share gives the link its own.
        if (!m_folder.remounted && as.step != RenamedAs::Step::Linking && now.inode != as.inode)
            return false;
        const bool stampSame = now.size == as.stamp.size && now.modified == as.stamp.modified;
        if (as.born && now.hasBorn)
            return *as.born == now.bornAt && (!m_folder.remounted || stampSame);
        // Noted between a link and its unlink, the change time is of before the unlink.
        return stampSame && (as.linkOnly() || now.changed == as.changed);
    }

    // Whether the new name is the link the run noted it made of the file before its unlink
    // (its number, size and time), the old name the batch's file, and both the same bytes:
    // on a volume that shows every file with one link (sshfs) nothing else tells a rename
    // cut short from a file and its copy.
    bool recordedLinkUnderBoth() const
    {
        if (!m_renamedAs || !m_renamedAs->linkOnly() || m_folder.remounted || !m_view.unmoved(m_entry.oldName) ||
            !m_view.unmoved(m_entry.newName))
            return false;
        // Noted before the link, the number is the old name's, which must still hold it.
        const RenamedAs& as = *m_renamedAs;
        const FileStatus& now = statusOf(m_entry.newName);
        const std::uint64_t number = as.step == RenamedAs::Step::Linking ? statusOf(m_entry.oldName).inode : now.inode;
        if (number != as.inode || now.size != as.stamp.size || now.modified != as.stamp.modified ||
            !isPlannedFile(m_entry.oldName) || !openForStatus(m_folder, m_recorded))
            return false;
        return platform::sameBytesAndStamps(m_calls, m_folder.open.fd(), std::string(m_entry.newName), std::string(m_entry.oldName));
    }

    // Whether name holds, unmoved by a later step, the placeholder made for renaming forName.
    bool placeholderAt(std::string_view name, std::string_view forName) const
    {
        if (!m_view.unmoved(name))
            return false;
        const FileStatus& status = statusOf(name);
        if (!status.regular || status.links != 1 || (status.size != 0 && status.size != platform::placeholderContent(forName).size()))
            return false;
        return openForStatus(m_folder, m_recorded) &&
               platform::isPlaceholder(m_calls, m_folder.open.fd(), std::string(name), std::string(forName));
    }

    // Whether the old and the new name are one file on disk now, and no later step moved
    // a file to either.
    bool oneFileUnderBoth() const
    {
        if (!m_view.unmoved(m_entry.oldName) || !m_view.unmoved(m_entry.newName))
            return false;
        if (!openForStatus(m_folder, m_recorded))
            return false;
        const std::string oldName(m_entry.oldName);
        const std::string newName(m_entry.newName);
        // Where numbers can be trusted, two names of one number are one file; a share that
        // gives a new link a number of its own (sshfs, NFS through FUSE) shows the two under
        // two numbers, each file with more than one link, and only their bytes tell.
        const bool sameNumber = statusOf(m_entry.oldName).inode == statusOf(m_entry.newName).inode;
        if (m_folder.trusted && sameNumber)
            return platform::twoLinksOfOneFile(m_calls, m_folder.open.fd(), newName, oldName);
        return platform::sameFileByContent(m_calls, m_folder.open.fd(), newName, oldName);
    }

    // Whether the file's links changed after the batch was recorded, as a rename cut
    // short leaves it; otherwise its two names were a pair before the batch, and both stay.
    bool linkedSinceRecord() const
    {
        const std::int64_t changedSeconds = statusOf(m_entry.newName).changed / 1'000'000'000;
        return changedSeconds + recordSlackSeconds >= m_recordedAt;
    }

    const JournalEntry& m_entry;
    const std::optional<RenamedAs> m_renamedAs;
    UndoFolder& m_folder;
    const FolderView& m_view;
    const batch::QueueFolder& m_recorded;
    const platform::FileSystemCalls& m_calls;
    std::int64_t m_recordedAt;
};

} // namespace

UndoPlan planUndo(RecordedBatch recorded, const UndoDisk& disk)
{
    UndoPlan undo;
    // 1. One listing of each folder the batch renamed in; where a listing's inodes cannot
    //    be trusted, fstatat of each name the batch has there.
    //    A folder whose path leads to a folder of another device number is taken as the
    //    batch's mounted anew, and its files are known by their own identities alone.
    std::vector<std::uint32_t> folderIndex; // of each recorded folder in the undo's queue
    std::vector<bool> remounted;            // by queue folder
    for (const batch::QueueFolder& folder : recorded.folders) {
        batch::QueueFolder now = folder;
        const platform::Result<platform::Folder> opened = platform::Folder::open(folder.path);
        const bool anew = opened.ok() && opened->id().device != folder.id.device;
        if (anew)
            now.id = opened->id();
        folderIndex.push_back(undo.queue.addFolder(now));
        remounted.resize(undo.queue.folders().size(), false);
        remounted[folderIndex.back()] = remounted[folderIndex.back()] || anew;
    }
    std::vector<bool> used(undo.queue.folders().size(), false);
    for (const JournalEntry& entry : recorded.entries)
        used[folderIndex[entry.folder]] = true;
    const batch::DiskView listed = disk.look(undo.queue.folders(), used);
    std::vector<UndoFolder> folders(undo.queue.folders().size());
    for (std::uint32_t folder = 0; folder < folders.size(); ++folder) {
        folders[folder].problem = folderProblem(listed.folders[folder]);
        folders[folder].trusted = listed.folders[folder].volume.listedInodesTrusted;
        folders[folder].remounted = remounted[folder];
        folders[folder].found.useListing(listed.folders[folder].names);
    }
    statJournalNames(folders, folderIndex, recorded, undo.queue.folders(), listed, disk.calls);

    // 2. Step back through the renames, the last one first, on the names as the earlier
    //    steps leave them.
    std::vector<FolderView> views;
    for (std::uint32_t folder = 0; folder < folders.size(); ++folder)
        views.emplace_back(folders[folder].found);
    const bool runKnown = recorded.renamedByRun.size() == recorded.entries.size();
    const bool renamesKnown = recorded.renamedAs.size() == recorded.entries.size();
    platform::NameList oldNames;
    std::vector<std::size_t> finishRows;
    std::vector<std::size_t> bytesRows; // of those, the ones known by a link the run noted
    for (std::size_t step = 0; step < recorded.entries.size(); ++step) {
        const std::size_t index = recorded.entries.size() - 1 - step;
        const JournalEntry& entry = recorded.entries[index];
        const std::uint32_t folder = folderIndex[entry.folder];
        const auto problem = [&](batch::Words words, std::string_view code) {
            undo.problems.push_back({undo.queue.folder(folder).path, std::string(entry.newName), std::string(entry.oldName),
                                     batch::english(words), code, std::move(words)});
        };
        if (runKnown && !recorded.renamedByRun[index]) {
            ++undo.notRenamed;
            continue;
        }
        if (!folders[folder].problem.empty()) {
            problem(folders[folder].problem, batch::badFolderCode);
            continue;
        }
        const EntryCheck check(entry, renamesKnown ? recorded.renamedAs[index] : std::nullopt, folders[folder], views[folder],
                               undo.queue.folder(folder), disk.calls, recorded.summary.time);
        const Step decided = check.decide();
        switch (decided) {
        case Step::LeftPlaceholder:
            undo.placeholders.push_back({folder, std::string(entry.newName), std::string(entry.oldName)});
            ++undo.notRenamed;
            break;
        case Step::BackOverPlaceholder:
            undo.placeholders.push_back({folder, std::string(entry.oldName), std::string(entry.newName)});
            [[fallthrough]];
        case Step::FinishRecordedLink:
        case Step::Finish:
            if (decided == Step::Finish || decided == Step::FinishRecordedLink)
                finishRows.push_back(undo.entries.size());
            if (decided == Step::FinishRecordedLink)
                bytesRows.push_back(undo.entries.size());
            [[fallthrough]];
        case Step::Back:
            undo.entries.push_back(static_cast<std::uint32_t>(index)); // its row of the queue, made below
            views[folder].move(entry.newName, entry.oldName);
            break;
        case Step::NeverRenamed:
            ++undo.notRenamed;
            break;
        case Step::Changed:
            problem(batch::said(WORDS_NOOP("batch", "%1 is not the file the batch renamed: it changed since the batch"),
                                {batch::named(entry.newName)}),
                    batch::changedCode);
            break;
        case Step::OldTaken:
            problem(batch::said(WORDS_NOOP("batch", "the name %1 is taken"), {batch::named(entry.oldName)}),
                    batch::statusCode(batch::Status::Taken));
            break;
        case Step::Gone:
            problem(batch::said(WORDS_NOOP("batch", "%1 is no longer there"), {batch::named(entry.newName)}),
                    batch::statusCode(batch::Status::Missing));
            break;
        }
    }

    // 3. The same plan and order as any batch, told which rows are renames cut short to
    //    finish; what it still leaves alone is a problem. What the steps needed goes
    //    before the queue is made, and the journal's entries once it is, so that a large
    //    batch is not held twice over.
    std::vector<FolderView>().swap(views);
    std::vector<UndoFolder>().swap(folders);
    for (const std::uint32_t index : undo.entries) {
        const JournalEntry entry = recorded.entries[index];
        undo.queue.append(folderIndex[entry.folder], entry.newName);
        oldNames.push_back(entry.oldName);
    }
    recorded = {};
    FinishRows finish;
    for (const std::size_t row : finishRows)
        finish.emplace(undo.queue[row].folder, undo.queue[row].name, oldNames[row]);
    FinishRows byBytes;
    for (const std::size_t row : bytesRows)
        byBytes.emplace(undo.queue[row].folder, undo.queue[row].name, oldNames[row]);
    undo.plan = batch::planRenames(undo.queue, oldNames, listed, identityOf(finish, byBytes));
    for (std::size_t row = 0; row < undo.queue.size(); ++row) {
        if (undo.plan.entries[row].status != batch::Status::Rename) {
            batch::Words words = batch::reasonWords(undo.queue, undo.plan, row);
            std::string reason = batch::english(words);
            undo.problems.push_back({undo.queue.folderOf(row).path, std::string(undo.queue[row].name),
                                     std::string(oldNames[row]), std::move(reason),
                                     batch::statusCode(undo.plan.entries[row].status), std::move(words)});
        }
    }
    return undo;
}

UndoResult undoResultOf(const UndoPlan& plan, batch::BatchResult run, bool listEach)
{
    UndoResult result;
    result.failures = plan.problems;
    result.notRenamed = plan.notRenamed;
    result.renamedBackCount = run.renamed.size();
    if (listEach) {
        result.folders = plan.queue.folders(); // before the files that refer to them
        result.renamedBack.reserve(run.renamed.size());
    }
    for (const batch::RenamedFile& file : listEach ? run.renamed : std::vector<batch::RenamedFile>())
        result.renamedBack.push_back({std::cref(result.folders[plan.queue[file.row].folder]), std::string(plan.queue[file.row].name),
                                      std::string(plan.plan.newName(file.row)),
                                      file.row < plan.entries.size() ? plan.entries[file.row] : 0});
    for (batch::Failure& failure : run.failures) {
        result.failures.push_back({plan.queue.folderOf(failure.row).path, std::string(plan.queue[failure.row].name),
                                   std::string(plan.plan.newName(failure.row)), std::move(failure.reason), failure.code,
                                   std::move(failure.words)});
    }
    result.notTried = run.notTried;
    result.cancelled = run.cancelled;
    result.stops = std::move(run.stops);
    result.syncProblem = std::move(run.syncProblem);
    return result;
}

} // namespace history
