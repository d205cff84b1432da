#include "batch/FailureReason.h"

#include "batch/Plan.h"
#include "platform/fs/Error.h"

#include <cerrno>
#include <vector>

namespace batch {

namespace {

// The cause of a failure that does not depend on the file's names.
std::string causeText(int error)
{
    switch (error) {
    case ENOENT:
        return "the file is no longer there";
    case EACCES:
        return "permission denied";
    case EPERM: // an immutable or append-only file (chattr +i, +a)
        return "operation not permitted";
    case EROFS:
        return "the disk is read-only";
    case EBUSY:
    case ETXTBSY:
        return "the file is in use";
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk quota is used up";
    case EIO:
        return "the disk could not be read or written";
    case EOPNOTSUPP:
        return "the file system does not support this";
    default:
        return platform::systemText(error);
    }
}

} // namespace

std::string withThousands(std::size_t number)
{
    std::string digits = std::to_string(number);
    for (std::size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, 1, ',');
    return digits;
}

std::string notTriedText(std::size_t count)
{
    return count == 1 ? "1 file was not tried" : withThousands(count) + " files were not tried";
}

std::string skippedBatchReason(std::string_view id, const std::string& why)
{
    return "skipped the damaged batch " + std::string(id) + ": " + why;
}

std::string renameFailureReason(int error, std::string_view newName)
{
    switch (error) {
    case EEXIST:
    case ENOTEMPTY:
        return "a file named " + std::string(newName) + " already exists";
    case ENAMETOOLONG:
        return "the new name is too long";
    default:
        return causeText(error);
    }
}

std::string_view statusCode(Status status)
{
    switch (status) {
    case Status::Rename:
        return {};
    case Status::NotTile:
        return "not-a-tile";
    case Status::Repeat:
        return "repeat";
    case Status::SharedName:
        return "same-new-name";
    case Status::Taken:
        return "taken";
    case Status::AnotherName:
        return "another-name";
    case Status::TooLong:
        return "too-long";
    case Status::Missing:
        return "missing";
    case Status::BadFolder:
        return badFolderCode;
    case Status::OtherConvention:
        return "other-base";
    }
    return {};
}

std::string_view renameFailureCode(int error)
{
    switch (error) {
    case EEXIST:
    case ENOTEMPTY:
        return "taken";
    case ENAMETOOLONG:
        return "too-long";
    case ENOENT:
        return "missing";
    case EACCES:
        return "permission-denied";
    case EPERM:
        return "not-permitted";
    case EROFS:
        return "read-only";
    case EBUSY:
    case ETXTBSY:
        return "in-use";
    case ENOSPC:
        return "disk-full";
    case EDQUOT:
        return "quota";
    case EIO:
        return "io-error";
    case EOPNOTSUPP:
        return "not-supported";
    default:
        return "system-error";
    }
}

std::string changedSincePlanReason()
{
    return "the file is not the one the plan saw: it changed since the plan";
}

std::string notPlannedReason(std::string_view plannedName)
{
    if (plannedName.empty())
        return "tile2udim would not rename this file: the entry is not one the plan made";
    return "tile2udim would name this file " + std::string(plannedName) + ": the entry is not one the plan made";
}

std::string sharedNameReason(std::string_view otherName, std::string_view newName)
{
    return std::string(otherName) + " would also be named " + std::string(newName);
}

namespace {

// What was seen of a set's names, after "this set has ".
std::string seenTiles(const naming::UvSeen& seen, const naming::Conversion& conversion)
{
    const char* zero = seen.u0 ? "column u0" : "row v0";
    switch (seen.base()) {
    case naming::UvBase::Zero:
        return std::string("a tile in ") + zero;
    case naming::UvBase::One:
        return "a tile in column u10";
    case naming::UvBase::Neither:
        return std::string("a tile in ") + zero + " and one in column u10";
    case naming::UvBase::Unknown:
        if (conversion.eachSetsBase)
            return "a single tile, not in column u0, column u10 or row v0";
        break;
    case naming::UvBase::OneByGaps:
        break;
    }
    return "no tile in row v0 or column u0";
}

// What follows from them, after "its names ", and what to do, if anything.
struct Verdict {
    const char* state;
    const char* package; // the package that writes such names, or nullptr
    const char* advice;  // or nullptr
};

Verdict verdictOf(const naming::UvSeen& seen, const naming::Conversion& conversion)
{
    switch (seen.base()) {
    case naming::UvBase::Zero:
        return {"are 0-based", "ZBrush", "pick a conversion from ZBrush"};
    case naming::UvBase::Neither:
        return {"fit neither u/v base", nullptr, nullptr};
    case naming::UvBase::Unknown:
        if (conversion.eachSetsBase)
            return {"do not show their base", nullptr, "pick a conversion from Modo or from ZBrush"};
        break;
    case naming::UvBase::One:
    case naming::UvBase::OneByGaps:
        break;
    }
    return {"are 1-based", "Modo", "pick a conversion from Modo"};
}

// "|whose| names are 1-based (Modo): pick a conversion from Modo", |whose| "its" or "2 sets'".
std::string namesVerdict(const std::string& whose, const Verdict& verdict)
{
    std::string text = whose + " names " + verdict.state;
    if (verdict.package)
        text += std::string(" (") + verdict.package + ")";
    if (verdict.advice)
        text += std::string(": ") + verdict.advice;
    return text;
}

} // namespace

std::string otherConventionSeen(const naming::UvSeen& seen, const naming::Conversion& conversion)
{
    return "this set has " + seenTiles(seen, conversion);
}

std::string otherConventionVerdict(const naming::UvSeen& seen, const naming::Conversion& conversion)
{
    return namesVerdict("its", verdictOf(seen, conversion));
}

std::string otherConventionSetsVerdict(const naming::UvSeen& seen, const naming::Conversion& conversion, const std::string& sets,
                                       bool adviceFirst)
{
    const Verdict verdict = verdictOf(seen, conversion);
    if (adviceFirst && verdict.advice)
        return std::string(verdict.advice) + " (" + sets + ")";
    return namesVerdict(sets + "'", verdict);
}

std::string otherConventionReason(const naming::UvSeen& seen, const naming::Conversion& conversion)
{
    return otherConventionSeen(seen, conversion) + ": " + otherConventionVerdict(seen, conversion);
}

std::string otherConventionAdviceFirst(const naming::UvSeen& seen, const naming::Conversion& conversion)
{
    const Verdict verdict = verdictOf(seen, conversion);
    std::string text = verdict.advice ? std::string(verdict.advice) + ": " : std::string();
    return text + "this set's names " + verdict.state + ", with " + seenTiles(seen, conversion);
}

std::string folderFailureReason(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "the folder is no longer there";
    case EACCES:
        return "permission denied";
    case EPERM:
        return "operation not permitted";
    default:
        return platform::systemText(error);
    }
}

bool failsForEveryFile(int error)
{
    return error == EROFS || error == EIO || error == ENOSPC || error == EDQUOT;
}

std::string stoppedBatchReason(int error, std::size_t notTried, const std::vector<std::string>& folders)
{
    std::string reason = causeText(error);
    if (notTried == 0)
        return reason;
    reason += "; " + notTriedText(notTried);
    constexpr std::size_t named = 3; // folders named before "and N more folders"
    for (std::size_t i = 0; i < folders.size() && i < named; ++i)
        reason += (i == 0 ? " in " : ", ") + folders[i];
    if (folders.size() > named)
        reason += " and " + withThousands(folders.size() - named) + (folders.size() - named == 1 ? " more folder" : " more folders");
    return reason;
}

std::string reservedNamesNote(std::string_view folder)
{
    return "the volume of " + std::string(folder) +
           " offers no rename that cannot replace; tile2udim reserved each new name first";
}

std::string stopText(const RunStop& stop)
{
    return stoppedBatchReason(stop.error.code(), stop.notTried, stop.folders);
}

std::string syncProblemText(const SyncProblem& problem)
{
    return "the renames in " + problem.folder + " may not survive a crash: " + renameFailureReason(problem.error.code(), {});
}

} // namespace batch
