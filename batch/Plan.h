#pragma once

#include "batch/RenameQueue.h"
#include "batch/Words.h"
#include "naming/TileName.h"
#include "naming/TileSets.h"
#include "platform/fs/Error.h"
#include "platform/fs/Folder.h"
#include "platform/fs/FolderNames.h"
#include "platform/fs/NameList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

// What a batch will do with one queued entry.
enum class Status : std::uint8_t {
    Rename,     // renamed to its new name
    NotTile,    // left alone: not a tile name
    Repeat,     // left alone: a repeat of an earlier entry
    SharedName, // left alone: another queued entry would get the same new name
    Taken,      // left alone: the new name is taken on disk
    AnotherName, // left alone: the new name is another name (a hard link) of this very file
    TooLong,    // left alone: the new name is longer than the folder's volume takes
    Missing,    // left alone: the file is no longer there
    BadFolder,  // left alone: its folder cannot be read, or was replaced since it was queued
    OtherConvention, // left alone: its set's names are of the other u/v base than the conversion reads
};

// An entry left alone for a reason the user must be told: a conflict, or a file or
// folder that is not there; not a name that is no tile, nor a repeat.
constexpr bool isProblem(Status status)
{
    return status != Status::Rename && status != Status::NotTile && status != Status::Repeat;
}

constexpr std::size_t NoRow = std::numeric_limits<std::size_t>::max();
// A row or a set that is not there, where one is kept in 32 bits: a plan holds fewer
// entries than this (planBatch throws length_error for a longer queue).
constexpr std::uint32_t NoEntry = std::numeric_limits<std::uint32_t>::max();

struct PlannedEntry {
    // SharedName: an entry that would get the same name. OtherConvention: the index of
    // the entry's set in the plan's otherFormSets.
    std::uint32_t other = NoEntry;
    // The index of the entry's name in its folder's listing in the DiskView the plan was
    // made against, or FolderNames::NotListed.
    std::uint32_t listed = platform::FolderNames::NotListed;
    Status status = Status::NotTile;
    // Rename: the file stands under both names already, a rename cut short between its
    // two steps; the run finishes it by dropping the old name.
    bool finish = false;
    // finish: on a volume whose inode numbers lie, the two names are known for one file
    // by their content, and the run checks them so again.
    bool finishByContent = false;
    bool finishByBytes = false; // a link the run recorded, on a volume of one link a file
    // Its name was read as counted from 0 (Form::Uv0), as its set's names show, under a
    // conversion that reads each set's own base.
    bool readZeroBased = false;
};

// How the queue's folders look on disk now: one listing of each.
struct FolderState {
    // Told apart as the volume tells names apart: with ASCII case folded where
    // volume.foldsCase.
    platform::FolderNames names;
    platform::VolumeBehaviour volume;
    bool volumeLooked = false; // volume comes from the folder, not from the defaults
    platform::Error error; // the folder cannot be opened or listed
    bool replaced = false; // the path now leads to another folder than the one queued
    bool looked = false;   // the folder was looked at: the fields above say how it was
    // The folder as it was listed, still open, where the lister kept it: the steps after
    // the plan (its identity checks, the journal's look at each file, the renames) use
    // it instead of opening the folder by its path again.
    std::shared_ptr<const platform::Folder> open;
};
struct DiskView {
    std::vector<FolderState> folders; // parallel to the queue's folders

    // A hash of what every folder showed: two views of folders that did not change
    // between them have the same, so a plan made against one holds for the other.
    std::uint64_t fingerprint() const;
};

// Lists every folder that queued entries use, once each, and looks at how its volume
// behaves; folders without entries are not read. A folder that |known| (parallel to the
// queue's folders, or shorter) says was looked at already is taken from there instead,
// its volume looked at where |known| did not.
DiskView lookAtDisk(const RenameQueue& queue, DiskView known = {});
// The same for the folders whose flag in |used| is set.
DiskView lookAtFolders(const std::vector<QueueFolder>& folders, const std::vector<bool>& used, DiskView known = {});

struct PlanCounts {
    std::size_t rename = 0;
    std::size_t leftAlone = 0;   // not tile names, repeats
    std::size_t conflicts = 0;   // shared new names, names taken on disk
    std::size_t unavailable = 0; // missing files, unreadable or replaced folders
    std::size_t otherConvention = 0; // files of sets written in the other u/v base
};

// What a batch will do: each entry's status and new name, and the renames in the order
// they must run (folder by folder, in queue order, except that a file whose new name is
// the present name of another queued file waits until that one has moved away).
struct Plan {
    std::vector<PlannedEntry> entries; // parallel to the queue
    // Parallel to entries: the new name of each Rename, SharedName, Taken, Missing and
    // BadFolder entry; empty for the rest.
    platform::NameList newNames;
    std::vector<std::size_t> order;
    std::vector<Words> folderProblems; // per queue folder: why it cannot be used, or empty
    // The texture sets (folder as a queue folder's index) left alone whole because their
    // names are of the other u/v base than the conversion reads, or do not show theirs.
    std::vector<naming::UvSet> otherFormSets;
    // The sets whose names show the other u/v base, renamed from the conversion's form
    // all the same because the user said so (AsGiven).
    std::vector<naming::UvSet> asGivenSets;
    std::optional<naming::Conversion> conversion; // what planBatch planned; none for planRenames
    PlanCounts counts;

    std::string_view newName(std::size_t row) const { return newNames[row]; }
};

// What a plan asks beyond the listings, in the few cases where they cannot tell: the
// disk, and the undo history. Each is asked with the index of a queue folder and bare
// names; left empty, the answer is no. A plan asks only for a new name that is taken:
// where the folder's listed inodes are trusted, only when its listed inode is the file's.
struct PlanIdentity {
    // Whether a and b are two names of one file now, told as a run would tell it.
    std::function<bool(std::uint32_t folder, std::string_view a, std::string_view b)> sameFile;
    // Whether a batch not undone yet renamed |oldName| to |newName| in |folder|: a file under
    // both is that rename cut short, to be finished.
    std::function<bool(std::uint32_t folder, std::string_view oldName, std::string_view newName)> journalled;
    // Whether a and b, listed under two numbers on a volume whose listed numbers are the
    // files' own, are one file all the same by their content (sameFileByContent): asked
    // only for a rename journalled says a batch recorded.
    std::function<bool(std::uint32_t folder, std::string_view a, std::string_view b)> sameContent;
    // Whether a batch's run recorded |newName| as the link it made of |oldName| before its
    // unlink, |newName| is that file still and both hold the same bytes: a rename cut short
    // on a volume that shows every file with one link (sshfs).
    std::function<bool(std::uint32_t folder, std::string_view oldName, std::string_view newName)> linkRecorded;
};

// The disk's half of an identity for the queue's |folders| as |disk| shows them: sameFile
// opens a folder once, the first time it is asked, and tells two names for one file by
// their inode (twoLinksOfOneFile) or, where the volume's listed inodes are not trusted,
// by their content (sameFileByContent), as platform::finishCutShortRename does.
PlanIdentity identityOnDisk(const std::vector<QueueFolder>& folders, const DiskView& disk);

// The texture sets that the user chose to rename in the conversion's from form although
// their names show the other u/v base: every set, or those |set| says (a queue folder's
// index, prefix and extension). A conversion of each set's own base takes none.
struct AsGiven {
    bool everySet = false;
    std::function<bool(std::uint32_t folder, std::string_view prefix, std::string_view extension)> set;
};

// Plans the renames of |conversion| for every queued entry against |disk|. Never touches
// the disk itself, but through |identity|. A u/v texture set is read in the base its
// names, queued or listed in its folder, show (naming::UvSetBases): where that is not the
// base |conversion| reads, or where a conversion of each set's own base cannot tell it,
// the set is left alone whole, as renaming it would shift every tile by one; unless
// |asGiven| takes it. A new name taken by the file itself is a rename to finish when
// |identity|.journalled says a batch left it so, else left alone.
Plan planBatch(const RenameQueue& queue, const naming::Conversion& conversion, const DiskView& disk,
               const PlanIdentity& identity = {}, const AsGiven& asGiven = {});

// The same with the new names given (one per entry), as undo needs them; an entry whose
// new name is its own name is left alone as not a tile name.
Plan planRenames(const RenameQueue& queue, const platform::NameList& newNames, const DiskView& disk,
                 const PlanIdentity& identity = {});

// Why an entry is left alone, in full words ("a file named wood.1001.tif already
// exists"), and in a few words for a list row ("wood.1001.tif exists"; for a set of the
// other u/v base, what to do first); empty for a rename.
Words reasonWords(const RenameQueue& queue, const Plan& plan, std::size_t row);
Words shortReasonWords(const RenameQueue& queue, const Plan& plan, std::size_t row);
// The full words in English, as the tool writes them.
std::string reasonText(const RenameQueue& queue, const Plan& plan, std::size_t row);

// Why sets of the other u/v base are left alone, as the summary line words it after its
// counts: "this set has a tile in column u0: its names are 0-based (ZBrush): pick a
// conversion from ZBrush", or for several sets "2 sets' names are 0-based (ZBrush): pick
// a conversion from ZBrush"; empty when there are none. Brief puts what to do first
// ("pick a conversion from ZBrush (2 sets)"); AdviceAlone says only what to do ("pick a
// conversion from ZBrush"), for a line too narrow even for the brief words to put before
// its counts.
enum class SetsWording : std::uint8_t { Whole, Brief, AdviceAlone };
Words otherFormSetsWords(const Plan& plan, SetsWording wording = SetsWording::Whole);

} // namespace batch
