#include "batch/Plan.h"

#include "batch/FailureReason.h"
#include "platform/fs/SameFile.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace batch {

namespace {

struct NameKey {
    std::uint32_t folder;
    std::string_view name;
    bool operator==(const NameKey&) const = default;
};

struct NameKeyHash {
    std::size_t operator()(const NameKey& key) const
    {
        return std::hash<std::string_view>()(key.name) * 31 + key.folder;
    }
};

Words folderProblem(const FolderState& state)
{
    if (state.replaced)
        return folderReplacedWords();
    return state.error.failed() ? folderFailureWords(state.error.code()) : Words();
}

// Every candidate whose new name is the present name of another queued file (its
// |blocker|) waits for that one to move away. A chain of waits whose end is not renamed,
// or that closes on itself, leaves every name in it taken.
void resolveWaits(Plan& plan, const std::vector<std::uint32_t>& blocker)
{
    enum : std::uint8_t { Open, OnWalk, Done };
    std::vector<std::uint8_t> state(blocker.size(), Open);
    std::vector<std::size_t> walk;
    for (std::size_t start = 0; start < blocker.size(); ++start) {
        if (state[start] != Open || plan.entries[start].status != Status::Rename)
            continue;
        walk.clear();
        bool free = false;
        for (std::size_t at = start;;) {
            if (state[at] == OnWalk || plan.entries[at].status != Status::Rename)
                break; // a cycle, or a holder that stays
            if (state[at] == Done) {
                free = true;
                break;
            }
            state[at] = OnWalk;
            walk.push_back(at);
            if (blocker[at] == NoEntry) {
                free = true;
                break;
            }
            at = blocker[at];
        }
        for (std::size_t row : walk) {
            state[row] = Done;
            if (!free)
                plan.entries[row].status = Status::Taken;
        }
    }
}

// The renames folder by folder in queue order, each after the one it waits for. A row
// waits only for a row of its own folder, so each folder's share of the order is known
// beforehand and the order is written in place, without a list per folder.
std::vector<std::size_t> renameOrder(const RenameQueue& queue, const Plan& plan, const std::vector<std::uint32_t>& blocker)
{
    // Where each folder's renames start: the folders in the order of their first rename.
    std::vector<std::size_t> next(queue.folders().size(), 0);
    std::vector<std::uint32_t> folderOrder;
    for (std::size_t row = 0; row < plan.entries.size(); ++row) {
        if (plan.entries[row].status != Status::Rename)
            continue;
        const std::uint32_t folder = queue[row].folder;
        if (next[folder]++ == 0)
            folderOrder.push_back(folder);
    }
    std::size_t start = 0;
    for (const std::uint32_t folder : folderOrder)
        start += std::exchange(next[folder], start);

    std::vector<std::size_t> order(start);
    std::vector<bool> emitted(plan.entries.size(), false);
    std::vector<std::size_t> chain;
    for (std::size_t row = 0; row < plan.entries.size(); ++row) {
        if (plan.entries[row].status != Status::Rename || emitted[row])
            continue;
        chain.clear();
        for (std::size_t at = row; at != NoEntry && !emitted[at] && plan.entries[at].status == Status::Rename; at = blocker[at]) {
            chain.push_back(at);
            emitted[at] = true;
        }
        std::size_t& place = next[queue[row].folder];
        std::copy(chain.rbegin(), chain.rend(), order.begin() + static_cast<std::ptrdiff_t>(place));
        place += chain.size();
    }
    return order;
}

} // namespace

std::uint64_t DiskView::fingerprint() const
{
    // The finalizer of splitmix64: every bit of the result depends on every bit of value.
    const auto mixed = [](std::uint64_t value) {
        value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
        value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
        return value ^ (value >> 31);
    };
    std::uint64_t combined = mixed(folders.size());
    for (const FolderState& state : folders) {
        combined = mixed(combined ^ state.names.fingerprint());
        combined = mixed(combined ^ (std::uint64_t(state.names.size()) << 1 | (state.replaced ? 1 : 0)));
        combined = mixed(combined ^ static_cast<std::uint64_t>(static_cast<unsigned>(state.error.code())));
        combined = mixed(combined ^ (std::uint64_t(state.volume.nameMax) << 2 | (state.volume.foldsCase ? 2 : 0) |
                                     (state.volume.listedInodesTrusted ? 1 : 0)));
    }
    return combined;
}

namespace {

// Notes |volume| as how the volume of |state|'s folder behaves; its listing then tells names
// apart as that volume does.
void takeVolume(const platform::VolumeBehaviour& volume, FolderState& state)
{
    state.volume = volume;
    state.volumeLooked = true;
    if (state.volume.foldsCase)
        state.names = state.names.withCase(platform::FolderNames::Case::Folded);
}

void lookAtVolume(const platform::Folder& folder, FolderState& state) { takeVolume(folder.behaviour(state.names), state); }

} // namespace

DiskView lookAtFolders(const std::vector<QueueFolder>& folders, const std::vector<bool>& used, DiskView known)
{
    DiskView disk = std::move(known);
    disk.folders.resize(folders.size());
    // How each volume (by device) behaves, from the first of its folders that listed a
    // name: a tree of many folders has its volume looked at once, not once per folder.
    std::unordered_map<std::uint64_t, platform::VolumeBehaviour> volumes;
    const auto remember = [&](std::uint32_t index) {
        const FolderState& state = disk.folders[index];
        if (state.volumeLooked && state.names.size() > 0)
            volumes.try_emplace(folders[index].id.device, state.volume);
    };
    for (std::uint32_t index = 0; index < used.size() && index < folders.size(); ++index) {
        FolderState& state = disk.folders[index];
        if (!used[index] || (state.looked && (state.volumeLooked || state.error.failed() || state.replaced)))
            continue;
        if (state.looked) {
            // Listed already, by someone who did not look at the volume: its volume's
            // behaviour when another folder showed it, else looked at now, if the path
            // still leads to that folder (else the next look tells).
            if (const auto known = volumes.find(folders[index].id.device); known != volumes.end()) {
                takeVolume(known->second, state);
                continue;
            }
            const platform::Result<platform::Folder> folder = platform::Folder::open(folders[index].path);
            if (folder.ok() && folder->id() == folders[index].id) {
                lookAtVolume(*folder, state);
                remember(index);
            }
            continue;
        }
        const platform::Result<platform::Folder> folder = platform::Folder::open(folders[index].path);
        state.looked = true;
        if (!folder.ok()) {
            state.error = folder.error();
            continue;
        }
        if (!(folder->id() == folders[index].id)) {
            state.replaced = true;
            continue;
        }
        platform::Result<platform::FolderNames> names = folder->names();
        if (!names.ok()) {
            state.error = names.error();
            continue;
        }
        state.names = std::move(*names);
        if (const auto known = volumes.find(folders[index].id.device); known != volumes.end()) {
            takeVolume(known->second, state);
            continue;
        }
        lookAtVolume(*folder, state);
        remember(index);
    }
    return disk;
}

PlanIdentity identityOnDisk(const std::vector<QueueFolder>& folders, const DiskView& disk)
{
    struct Opened {
        std::vector<QueueFolder> folders;
        std::vector<bool> trusted; // by folder: its volume's listed inodes
        std::vector<std::shared_ptr<const platform::Folder>> open;

        // The descriptor of the queue's folder at |folder|: the one its listing kept, or
        // opened the first time it is asked; -1 when it cannot be opened or is no longer
        // the one queued.
        int fdOf(std::uint32_t folder)
        {
            if (folder >= folders.size())
                return -1;
            std::shared_ptr<const platform::Folder>& once = open[folder];
            if (!once) {
                platform::Result<platform::Folder> result = platform::Folder::open(folders[folder].path);
                once = std::make_shared<const platform::Folder>(result.ok() && result->id() == folders[folder].id
                                                                    ? std::move(*result)
                                                                    : platform::Folder());
            }
            return once->isOpen() ? once->fd() : -1;
        }
    };
    auto opened = std::make_shared<Opened>();
    opened->folders = folders;
    opened->open.resize(folders.size());
    for (std::size_t folder = 0; folder < folders.size(); ++folder) {
        opened->trusted.push_back(folder >= disk.folders.size() || disk.folders[folder].volume.listedInodesTrusted);
        if (folder < disk.folders.size() && disk.folders[folder].open && disk.folders[folder].open->id() == folders[folder].id)
            opened->open[folder] = disk.folders[folder].open;
    }
    PlanIdentity identity;
    identity.sameFile = [opened](std::uint32_t folder, std::string_view a, std::string_view b) {
        const int fd = opened->fdOf(folder);
        if (fd < 0)
            return false;
        const std::string first(a), second(b);
        return opened->trusted[folder] ? platform::twoLinksOfOneFile(platform::systemCalls(), fd, first, second)
                                       : platform::sameFileByContent(platform::systemCalls(), fd, first, second);
    };
    identity.sameContent = [opened](std::uint32_t folder, std::string_view a, std::string_view b) {
        const int fd = opened->fdOf(folder);
        return fd >= 0 && platform::sameFileByContent(platform::systemCalls(), fd, std::string(a), std::string(b));
    };
    return identity;
}

DiskView lookAtDisk(const RenameQueue& queue, DiskView known)
{
    std::vector<bool> used(queue.folders().size(), false);
    for (std::size_t row = 0; row < queue.size(); ++row)
        used[queue[row].folder] = true;
    return lookAtFolders(queue.folders(), used, std::move(known));
}

namespace {

using platform::FolderNames;

const FolderNames noNames; // what a folder that was not looked at lists

// The first row queued under each name of each folder: by the name's index in the
// folder's listing, or, for a name the listing lacks (a file gone since it was queued),
// in a map, which stays small. An array by index is what makes a long queue quick: a
// hash map's lookup of each of a million names waits on memory several times over.
class FirstQueued {
public:
    FirstQueued(const RenameQueue& queue, const DiskView& disk) : m_byListed(queue.folders().size())
    {
        for (std::size_t folder = 0; folder < m_byListed.size() && folder < disk.folders.size(); ++folder)
            m_byListed[folder].assign(disk.folders[folder].names.size(), None);
    }

    // Notes |row| as queued under |name| (listed at |index|, or not listed); false when an
    // earlier row was.
    bool note(std::uint32_t folder, std::string_view name, std::uint32_t index, std::size_t row)
    {
        if (index == FolderNames::NotListed)
            return m_unlisted.try_emplace({folder, name}, row).second;
        std::uint32_t& first = m_byListed[folder][index];
        if (first != None)
            return false;
        first = static_cast<std::uint32_t>(row);
        return true;
    }
    // The first row queued under the name at |index| of |folder|'s listing, or NoRow.
    std::size_t at(std::uint32_t folder, std::uint32_t index) const
    {
        const std::uint32_t first = m_byListed[folder][index];
        return first == None ? NoRow : first;
    }

private:
    static constexpr std::uint32_t None = FolderNames::NotListed; // no row; the queue is shorter
    std::vector<std::vector<std::uint32_t>> m_byListed;
    std::unordered_map<NameKey, std::size_t, NameKeyHash> m_unlisted;
};

// The first rename candidate to claim each new name of each folder. The table holds rows
// alone and reads each name from the plan's new names, so that no name is copied: an
// open-addressing table of row and hash, sized once for the candidates.
class NewNameClaims {
public:
    // Names told apart in each folder as |disk| says its volume does.
    NewNameClaims(const Plan& plan, std::size_t folders, const DiskView& disk, std::size_t candidates)
        : m_plan(plan), m_folds(folders, false)
    {
        for (std::size_t folder = 0; folder < folders && folder < disk.folders.size(); ++folder)
            m_folds[folder] = disk.folders[folder].volume.foldsCase;
        // At most three quarters full, whatever the count: a slot is placed by scaling the
        // hash to the table's size rather than masking it, so the size need not be a
        // power of two.
        m_slots.resize(candidates + candidates / 3 + 16);
    }

    // The row that claimed |row|'s new name in folder first; |row| itself when it is the first.
    std::size_t claim(const RenameQueue& queue, std::size_t row)
    {
        const std::uint32_t folder = queue[row].folder;
        const std::string_view name = m_plan.newName(row);
        const bool folds = m_folds[folder];
        const std::uint32_t hash = hashOf(folder, name, folds);
        const std::size_t size = m_slots.size();
        for (std::size_t at = (std::uint64_t(hash) * size) >> 32;; at = at + 1 == size ? 0 : at + 1) {
            Slot& slot = m_slots[at];
            if (slot.row == 0) {
                slot = {static_cast<std::uint32_t>(row + 1), hash};
                return row;
            }
            const std::size_t other = slot.row - 1;
            if (slot.hash == hash && queue[other].folder == folder && sameName(m_plan.newName(other), name, folds))
                return other;
        }
    }

private:
    struct Slot {
        std::uint32_t row = 0; // the row plus one; 0 for an empty slot
        std::uint32_t hash = 0;
    };

    static char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

    // FNV-1a over the folder and the name (its ASCII letters in lower case where the
    // volume folds case), then mixed.
    static std::uint32_t hashOf(std::uint32_t folder, std::string_view name, bool folds)
    {
        std::uint64_t hash = 0xCBF29CE484222325ULL ^ folder;
        for (const char c : name)
            hash = (hash ^ static_cast<unsigned char>(folds ? lowerAscii(c) : c)) * 0x100000001B3ULL;
        hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9ULL;
        hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBULL;
        return static_cast<std::uint32_t>(hash ^ (hash >> 31));
    }

    static bool sameName(std::string_view a, std::string_view b, bool folds)
    {
        if (a.size() != b.size())
            return false;
        if (!folds)
            return a == b;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (lowerAscii(a[i]) != lowerAscii(b[i]))
                return false;
        }
        return true;
    }

    const Plan& m_plan;
    std::vector<bool> m_folds; // per folder
    std::vector<Slot> m_slots; // at most three quarters full
};

// 1. Each entry on its own: a repeat of an earlier entry, a name left as it is, a file or
//    folder gone, or a rename.
template <typename NewNameOf, typename OtherFormSetOf>
void planEachEntry(const RenameQueue& queue, Plan& plan, const DiskView& disk, NewNameOf& newNameOf,
                   OtherFormSetOf& otherFormSetOf, FirstQueued& firstQueued)
{
    FolderNames::indexesOf(
        queue.size(),
        [&](std::size_t row) {
            const QueueEntry entry = queue[row];
            return std::pair(entry.folder < disk.folders.size() ? &disk.folders[entry.folder].names : &noNames, entry.name);
        },
        [&](std::size_t row, std::uint32_t index) { plan.entries[row].listed = index; });
    for (std::size_t row = 0; row < queue.size(); ++row) {
        const QueueEntry entry = queue[row];
        PlannedEntry& planned = plan.entries[row];
        const std::string_view newName = newNameOf(row);
        const std::size_t otherFormSet = otherFormSetOf(row);
        if (!firstQueued.note(entry.folder, entry.name, planned.listed, row))
            planned.status = Status::Repeat;
        else if (otherFormSet != naming::UvSetBases::NoSet) {
            planned.status = Status::OtherConvention;
            planned.other = static_cast<std::uint32_t>(otherFormSet);
        } else if (newName == entry.name)
            planned.status = Status::NotTile;
        else if (!plan.folderProblems[entry.folder].empty())
            planned.status = Status::BadFolder;
        else if (planned.listed == FolderNames::NotListed)
            planned.status = Status::Missing;
        else if (newName.size() > disk.folders[entry.folder].volume.nameMax)
            planned.status = Status::TooLong;
        else
            planned.status = Status::Rename;
        const bool hasNewName =
            planned.status != Status::NotTile && planned.status != Status::Repeat && planned.status != Status::OtherConvention;
        plan.newNames.push_back(hasNewName ? newName : std::string_view());
    }
}

// 2. Entries of one folder that would get the same name are all left alone, each
//    pointing at another of them.
void leaveSharedNamesAlone(const RenameQueue& queue, Plan& plan, const DiskView& disk)
{
    const std::size_t candidates = static_cast<std::size_t>(std::count_if(
        plan.entries.begin(), plan.entries.end(), [](const PlannedEntry& entry) { return entry.status == Status::Rename; }));
    NewNameClaims claims(plan, queue.folders().size(), disk, candidates);
    for (std::size_t row = 0; row < plan.entries.size(); ++row) {
        PlannedEntry& planned = plan.entries[row];
        if (planned.status != Status::Rename)
            continue;
        const std::size_t first = claims.claim(queue, row);
        if (first == row)
            continue;
        planned.status = Status::SharedName;
        planned.other = static_cast<std::uint32_t>(first);
        PlannedEntry& firstEntry = plan.entries[first];
        firstEntry.status = Status::SharedName;
        if (firstEntry.other == NoEntry)
            firstEntry.other = static_cast<std::uint32_t>(row);
    }
}

// 3. New names taken on disk: by the file itself (a rename cut short between its two
//    steps, finished now when a batch's journal says so, else a hard link left alone),
//    by a queued file that must move away first (its row is the blocker), or for good.
//    Where a folder's listed inodes are not trusted, the identity seam alone tells
//    whether a name is the file's own.
std::vector<std::uint32_t> findBlockers(const RenameQueue& queue, Plan& plan, const DiskView& disk,
                                        const PlanIdentity& identity, const FirstQueued& firstQueued)
{
    std::vector<std::uint32_t> blocker(plan.entries.size(), NoEntry);
    const auto candidate = [&](std::size_t row) { return plan.entries[row].status == Status::Rename; };
    FolderNames::indexesOf(
        plan.entries.size(),
        [&](std::size_t row) {
            return std::pair(candidate(row) ? &disk.folders[queue[row].folder].names : &noNames, plan.newName(row));
        },
        [&](std::size_t row, std::uint32_t taken) {
            if (!candidate(row) || taken == FolderNames::NotListed)
                return;
            PlannedEntry& planned = plan.entries[row];
            const std::uint32_t folder = queue[row].folder;
            const FolderState& state = disk.folders[folder];
            const bool trusted = state.volume.listedInodesTrusted;
            // The file's own entry, in another spelling on a volume that folds case, is
            // no second name: the rename to it is refused as taken.
            const bool sameNumber = state.names.inodeAt(taken) != 0 &&
                                    state.names.inodeAt(taken) == state.names.inodeAt(planned.listed);
            const std::string_view oldName = queue[row].name;
            const std::string_view newName = plan.newName(row);
            const std::size_t holder = firstQueued.at(folder, taken);
            // A queued file that moves away frees its name, whatever file it is: the disk
            // is asked only about names that stay.
            const bool holderMoves = holder != NoRow && plan.entries[holder].status == Status::Rename;
            if (taken != planned.listed && !holderMoves) {
                const bool journalled = identity.journalled && identity.journalled(folder, oldName, newName);
                if (journalled && identity.linkRecorded && identity.linkRecorded(folder, oldName, newName)) {
                    planned.finish = true;
                    planned.finishByBytes = true;
                    return;
                }
                if ((!trusted || sameNumber) && identity.sameFile && identity.sameFile(folder, oldName, newName)) {
                    if (journalled) {
                        planned.finish = true;
                        planned.finishByContent = !trusted;
                    } else {
                        planned.status = Status::AnotherName;
                    }
                    return;
                }
                // A share that lists the link a rename cut short left under a number of its
                // own (sshfs, NFS through FUSE): for a rename the history names, the bytes tell.
                if (trusted && !sameNumber && journalled && identity.sameContent && identity.sameContent(folder, oldName, newName)) {
                    planned.finish = true;
                    planned.finishByContent = true;
                    return;
                }
            }
            if (holder != NoRow)
                blocker[row] = static_cast<std::uint32_t>(holder);
            else
                planned.status = Status::Taken;
        });
    return blocker;
}

void countStatuses(Plan& plan)
{
    for (const PlannedEntry& planned : plan.entries) {
        switch (planned.status) {
        case Status::Rename:
            ++plan.counts.rename;
            break;
        case Status::NotTile:
        case Status::Repeat:
            ++plan.counts.leftAlone;
            break;
        case Status::SharedName:
        case Status::Taken:
        case Status::AnotherName:
        case Status::TooLong:
            ++plan.counts.conflicts;
            break;
        case Status::Missing:
        case Status::BadFolder:
            ++plan.counts.unavailable;
            break;
        case Status::OtherConvention:
            ++plan.counts.otherConvention;
            break;
        }
    }
}

// Plans every entry, newNameOf(row) giving the new name of each row in turn, and
// otherFormSetOf(row) the index of its set in plan.otherFormSets, or NoSet.
template <typename NewNameOf, typename OtherFormSetOf>
void planEntries(const RenameQueue& queue, Plan& plan, const DiskView& disk, const PlanIdentity& identity,
                 NewNameOf&& newNameOf, OtherFormSetOf&& otherFormSetOf)
{
    if (queue.size() >= FolderNames::NotListed)
        throw std::length_error("too many queued files");
    plan.folderProblems.resize(queue.folders().size());
    for (std::size_t folder = 0; folder < disk.folders.size() && folder < queue.folders().size(); ++folder)
        plan.folderProblems[folder] = folderProblem(disk.folders[folder]);
    plan.entries.resize(queue.size());
    plan.newNames.reserve(queue.size(), queue.names().bytes());

    FirstQueued firstQueued(queue, disk);
    planEachEntry(queue, plan, disk, newNameOf, otherFormSetOf, firstQueued);
    leaveSharedNamesAlone(queue, plan, disk);
    const std::vector<std::uint32_t> blocker = findBlockers(queue, plan, disk, identity, firstQueued);
    resolveWaits(plan, blocker);
    countStatuses(plan);
    plan.order = renameOrder(queue, plan, blocker);
}

// The u/v sets of the folders the queue uses, each name looked at once: a listed
// folder's names, which hold its queued ones; the queued names of a folder not listed.
// The views point into |queue| and |disk|.
naming::UvSetBases findUvSetBases(const RenameQueue& queue, const DiskView& disk)
{
    naming::UvSetBases sets;
    const auto listed = [&](std::uint32_t folder) {
        return folder < disk.folders.size() && disk.folders[folder].looked && !disk.folders[folder].error.failed();
    };
    std::vector<bool> used(queue.folders().size(), false);
    for (const QueueEntry entry : queue) {
        used[entry.folder] = true;
        if (!listed(entry.folder))
            sets.look(entry.folder, entry.name);
    }
    for (std::uint32_t folder = 0; folder < used.size(); ++folder) {
        if (!used[folder] || !listed(folder))
            continue;
        const FolderNames& names = disk.folders[folder].names;
        for (std::uint32_t index = 0; index < names.size(); ++index)
            sets.look(folder, names.nameAt(index));
    }
    return sets;
}

} // namespace

Plan planBatch(const RenameQueue& queue, const naming::Conversion& conversion, const DiskView& disk,
               const PlanIdentity& identity, const AsGiven& asGiven)
{
    Plan plan;
    plan.conversion = conversion;
    // UDIM names have no doubt of base; a conversion to the same form changes nothing.
    const bool readsUv = conversion.from != naming::Form::Udim && conversion.from != conversion.to;
    const naming::UvSetBases bases = readsUv ? findUvSetBases(queue, disk) : naming::UvSetBases();

    // How each set is read, decided the first time one of its queued entries comes:
    // in a form, or left alone as the plan's otherFormSets[other].
    struct Reading {
        bool decided = false;
        std::optional<naming::Form> form;
        std::size_t other = naming::UvSetBases::NoSet;
    };
    std::vector<Reading> readings(bases.size());
    const auto readingOf = [&](std::size_t set) -> const Reading& {
        Reading& reading = readings[set];
        if (reading.decided)
            return reading;
        reading.decided = true;
        reading.form = naming::uvReadingOf(bases.seen(set).base(), conversion.from, conversion.eachSetsBase);
        if (reading.form)
            return reading;
        const naming::UvSet uvSet = bases.set(set);
        const auto folder = static_cast<std::uint32_t>(uvSet.folder);
        if (!conversion.eachSetsBase &&
            (asGiven.everySet || (asGiven.set && asGiven.set(folder, uvSet.prefix, uvSet.extension)))) {
            reading.form = conversion.from;
            plan.asGivenSets.push_back(uvSet);
            return reading;
        }
        reading.other = plan.otherFormSets.size();
        plan.otherFormSets.push_back(uvSet);
        return reading;
    };
    std::size_t setRow = NoRow; // the row whose set is set
    std::size_t set = naming::UvSetBases::NoSet;
    const auto setOfRow = [&](std::size_t row) {
        if (row != setRow) {
            setRow = row;
            set = readsUv ? bases.setOf(queue[row].folder, queue[row].name) : naming::UvSetBases::NoSet;
        }
        return set;
    };
    std::string newName;
    planEntries(
        queue, plan, disk, identity,
        [&](std::size_t row) -> std::string_view {
            const std::size_t of = setOfRow(row);
            if (of == naming::UvSetBases::NoSet) {
                newName = naming::convertName(queue[row].name, conversion);
                return newName;
            }
            const Reading& reading = readingOf(of);
            if (!reading.form)
                return queue[row].name;
            plan.entries[row].readZeroBased = conversion.eachSetsBase && *reading.form == naming::Form::Uv0;
            newName = naming::convertName(queue[row].name, naming::readingFrom(conversion, *reading.form));
            return newName;
        },
        [&](std::size_t row) {
            const std::size_t of = setOfRow(row);
            return of == naming::UvSetBases::NoSet ? of : readingOf(of).other;
        });
    return plan;
}

Plan planRenames(const RenameQueue& queue, const platform::NameList& newNames, const DiskView& disk,
                 const PlanIdentity& identity)
{
    Plan plan;
    planEntries(
        queue, plan, disk, identity, [&](std::size_t row) { return newNames[row]; },
        [](std::size_t) { return naming::UvSetBases::NoSet; });
    return plan;
}

Words reasonWords(const RenameQueue& queue, const Plan& plan, std::size_t row)
{
    const PlannedEntry& planned = plan.entries[row];
    switch (planned.status) {
    case Status::Rename:
        return {};
    case Status::NotTile:
        return said(WORDS_NOOP("batch", "not a tile name"));
    case Status::Repeat:
        return said(WORDS_NOOP("batch", "a repeat of an earlier entry"));
    case Status::SharedName:
        return sharedNameWords(queue[planned.other].name, plan.newName(row));
    case Status::Taken:
        return renameFailureWords(EEXIST, plan.newName(row));
    case Status::AnotherName:
        return said(WORDS_NOOP("batch", "%1 is another name of this same file"), {named(plan.newName(row))});
    case Status::TooLong:
        return renameFailureWords(ENAMETOOLONG, plan.newName(row));
    case Status::Missing:
        return renameFailureWords(ENOENT, plan.newName(row));
    case Status::BadFolder:
        return plan.folderProblems[queue[row].folder];
    case Status::OtherConvention:
        return otherConventionWords(plan.otherFormSets[planned.other].seen, plan.conversion.value_or(naming::Conversion()));
    }
    return {};
}

Words shortReasonWords(const RenameQueue& queue, const Plan& plan, std::size_t row)
{
    const PlannedEntry& planned = plan.entries[row];
    switch (planned.status) {
    case Status::Rename:
        return {};
    case Status::NotTile:
        return said(WORDS_NOOP("batch", "not a tile name"));
    case Status::Repeat:
        return said(WORDS_NOOP("batch", "repeat"));
    case Status::SharedName:
        return said(WORDS_NOOP("batch", "same new name as %1"), {named(queue[planned.other].name)});
    case Status::Taken:
        return said(WORDS_NOOP("batch", "%1 exists"), {named(plan.newName(row))});
    case Status::AnotherName:
        return said(WORDS_NOOP("batch", "another name of this file"));
    case Status::TooLong:
        return said(WORDS_NOOP("batch", "new name too long"));
    case Status::Missing:
        return said(WORDS_NOOP("batch", "no longer there"));
    case Status::BadFolder:
        return plan.folderProblems[queue[row].folder];
    case Status::OtherConvention:
        return otherConventionAdviceFirstWords(plan.otherFormSets[planned.other].seen,
                                               plan.conversion.value_or(naming::Conversion()));
    }
    return {};
}

std::string reasonText(const RenameQueue& queue, const Plan& plan, std::size_t row)
{
    return english(reasonWords(queue, plan, row));
}

Words otherFormSetsWords(const Plan& plan, SetsWording wording)
{
    const bool brief = wording != SetsWording::Whole;
    if (plan.otherFormSets.empty())
        return {};
    const std::vector<naming::UvSet>& sets = plan.otherFormSets;
    const naming::Conversion conversion = plan.conversion.value_or(naming::Conversion());
    // In fewer words, what to do comes first, so that a cut line still says it.
    if (sets.size() == 1) {
        if (wording == SetsWording::AdviceAlone)
            return otherConventionAdviceWords(sets.front().seen, conversion);
        return brief ? otherConventionAdviceFirstWords(sets.front().seen, conversion)
                     : otherConventionWords(sets.front().seen, conversion);
    }
    // Several sets are said together by what follows from their names, where that is one.
    const Words verdict = otherConventionVerdictWords(sets.front().seen, conversion);
    const bool alike = std::all_of(sets.begin(), sets.end(), [&](const naming::UvSet& set) {
        return otherConventionVerdictWords(set.seen, conversion) == verdict;
    });
    if (!alike)
        return said(WORDS_NOOP("batch", "%1 sets left alone: their names do not fit this conversion"), {counted(sets.size())});
    return otherConventionSetsVerdictWords(sets.front().seen, conversion, sets.size(), brief);
}

} // namespace batch
