/*
 * Turns errno values, plan statuses and the u/v base seen in a texture set's names into sentences
 * for people and short codes for scripts. Sentences are built as Words from marked phrases, and
 * the string versions pass those same Words through english(), so the window and the tool cannot
 * drift apart. A rename failure is first matched against the cases about the new name and then
 * falls to causeWords, which a stopped batch uses directly. For a set left alone, seenTiles gives
 * the evidence and verdictOf the conclusion, and the otherConvention functions join the two in
 * different orders. Nothing is kept between calls.
 */
#include "batch/FailureReason.h"

#include "batch/Plan.h"
#include "platform/fs/Error.h"

#include <cerrno>
#include <vector>

namespace batch {

namespace {

// The cause of a failure that does not depend on the file's names.
Words causeWords(int error)
{
    // EEXIST, ENOTEMPTY and ENAMETOOLONG have no case here because renameFailureWords answers them
    // before it calls this; from stoppedBatchWords they would get the system's text.
    switch (error) {
    case ENOENT:
        return said(WORDS_NOOP("batch", "the file is no longer there"));
    case EACCES:
        return said(WORDS_NOOP("batch", "permission denied"));
    case EPERM: // an immutable or append-only file (chattr +i, +a)
        return said(WORDS_NOOP("batch", "operation not permitted"));
    case EROFS:
        return said(WORDS_NOOP("batch", "the disk is read-only"));
    case EBUSY:
    case ETXTBSY:
        return said(WORDS_NOOP("batch", "the file is in use"));
    case ENOSPC:
        return said(WORDS_NOOP("batch", "the disk is full"));
    case EDQUOT:
        return said(WORDS_NOOP("batch", "the disk quota is used up"));
    case EIO:
        return said(WORDS_NOOP("batch", "the disk could not be read or written"));
    case EOPNOTSUPP:
        return said(WORDS_NOOP("batch", "the file system does not support this"));
    default:
        // The system's text is not one of the marked phrases, so it goes in through named(), as a
        // file's name does.
        return named(platform::systemText(error));
    }
}

// "1 file was not tried in /a, /b, /c and 2 more folders": at most three folders named.
Words notTriedWords(std::size_t count, const std::vector<std::string>& folders)
{
    // The one-argument notTriedWords relies on this branch, and front() below needs a list that is
    // not empty.
    if (folders.empty())
        return count == 1 ? said(WORDS_NOOP("batch", "1 file was not tried"))
                          : said(WORDS_NOOP("batch", "%1 files were not tried"), {counted(count)});
    constexpr std::size_t listed = 3;
    Words where = named(folders.front());
    // Each turn wraps the words so far as %1 of a new phrase. Folders /a to /e give "/a", "/a,
    // /b", then "/a, /b, /c", and the two left over are counted below.
    for (std::size_t i = 1; i < folders.size() && i < listed; ++i)
        where = said(WORDS_NOOP("batch", "%1, %2"), {std::move(where), named(folders[i])});
    if (folders.size() > listed) {
        // The subtraction is unsigned and cannot wrap, since it runs only when there are more
        // folders than listed.
        const std::size_t more = folders.size() - listed;
        where = more == 1 ? said(WORDS_NOOP("batch", "%1 and 1 more folder"), {std::move(where)})
                          : said(WORDS_NOOP("batch", "%1 and %2 more folders"), {std::move(where), counted(more)});
    }
    // The singular phrase has no count to fill in, so the folders are its %1 but the plural's %2.
    return count == 1 ? said(WORDS_NOOP("batch", "1 file was not tried in %1"), {std::move(where)})
                      : said(WORDS_NOOP("batch", "%1 files were not tried in %2"), {counted(count), std::move(where)});
}

} // namespace

std::string withThousands(std::size_t number)
{
    std::string digits = std::to_string(number);
    // Going from the right keeps i - 3 a valid place, as each comma lands behind the digits still
    // to be split. 1234567 gets one at 4, then at 1, and stops at i = 1. With 123456 the loop ends
    // at i = 3, so no comma is put in front.
    for (std::size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, 1, ',');
    return digits;
}

Words notTriedWords(std::size_t count)
{
    // The empty list picks the two-argument overload above, which then leaves out the "in ..."
    // part.
    return notTriedWords(count, {});
}

std::string notTriedText(std::size_t count)
{
    return english(notTriedWords(count));
}

std::string skippedBatchReason(std::string_view id, const std::string& why)
{
    return english(skippedBatchWords(id, named(why)));
}

Words skippedBatchWords(std::string_view id, Words why)
{
    return said(WORDS_NOOP("batch", "skipped the damaged batch %1: %2"), {named(id), std::move(why)});
}

// The planner calls this too, with EEXIST, ENAMETOOLONG and ENOENT for statuses it found itself,
// so a plan and a failed rename use the same sentences.
Words renameFailureWords(int error, std::string_view newName)
{
    switch (error) {
    // POSIX lets rename report a target directory that is not empty with either value, so both
    // count as a name already taken.
    case EEXIST:
    case ENOTEMPTY:
        return said(WORDS_NOOP("batch", "a file named %1 already exists"), {named(newName)});
    case ENAMETOOLONG:
        return said(WORDS_NOOP("batch", "the new name is too long"));
    default:
        return causeWords(error);
    }
}

std::string renameFailureReason(int error, std::string_view newName)
{
    return english(renameFailureWords(error, newName));
}

std::string_view statusCode(Status status)
{
    // Without a default, a compiler that checks enum switches can point out a Status that has no
    // code. "taken", "too-long" and "missing" are also renameFailureCode's words, so a script
    // reads the same code whether the plan or the system found the trouble.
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
    // A value without a case above reads like a rename, whose code is empty too.
    return {};
}

std::string_view renameFailureCode(int error)
{
    // These cases follow renameFailureWords and causeWords together. An errno given its own
    // sentence there needs a code here as well, or scripts would get "system-error" beside a
    // precise reason.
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

Words changedSincePlanWords()
{
    return said(WORDS_NOOP("batch", "the file is not the one the plan saw: it changed since the plan"));
}

std::string changedSincePlanReason()
{
    return english(changedSincePlanWords());
}

Words notPlannedWords(std::string_view plannedName)
{
    if (plannedName.empty())
        return said(WORDS_NOOP("batch", "tile2udim would not rename this file: the entry is not one the plan made"));
    return said(WORDS_NOOP("batch", "tile2udim would name this file %1: the entry is not one the plan made"), {named(plannedName)});
}

std::string notPlannedReason(std::string_view plannedName)
{
    return english(notPlannedWords(plannedName));
}

Words sharedNameWords(std::string_view otherName, std::string_view newName)
{
    return said(WORDS_NOOP("batch", "%1 would also be named %2"), {named(otherName), named(newName)});
}

namespace {

// What was seen of a set's names, after "this set has ".
Words seenTiles(const naming::UvSeen& seen, const naming::Conversion& conversion)
{
    // This switch must sort the bases as verdictOf does, since the two results are joined in one
    // sentence. Where u0 is set it is the evidence named, even if row v0 was seen too.
    switch (seen.base()) {
    case naming::UvBase::Zero:
        return said(seen.u0 ? WORDS_NOOP("batch", "a tile in column u0") : WORDS_NOOP("batch", "a tile in row v0"));
    case naming::UvBase::One:
        return said(WORDS_NOOP("batch", "a tile in column u10"));
    case naming::UvBase::Neither:
        return said(seen.u0 ? WORDS_NOOP("batch", "a tile in column u0 and one in column u10")
                            : WORDS_NOOP("batch", "a tile in row v0 and one in column u10"));
    case naming::UvBase::Unknown:
        // An undecided set is described as such only when the conversion goes by each set's own
        // base. Otherwise it joins OneByGaps below, to match the "are 1-based" that verdictOf then
        // gives.
        if (conversion.eachSetsBase)
            return said(WORDS_NOOP("batch", "a single tile, not in column u0, column u10 or row v0"));
        break;
    case naming::UvBase::OneByGaps:
        break;
    }
    return said(WORDS_NOOP("batch", "no tile in row v0 or column u0"));
}

// What follows from them, after "its names ", and what to do, if anything.
struct Verdict {
    // state and advice are marked phrases, turned into Words by said(); package goes in through
    // named() and so carries no mark.
    const char* state;
    const char* package; // the package that writes such names, or nullptr
    const char* advice;  // or nullptr
};

// A package never comes without advice, and namesVerdict depends on it. Advice may come without a
// package, when the base is unknown and the conversion goes by each set's base.
Verdict verdictOf(const naming::UvSeen& seen, const naming::Conversion& conversion)
{
    switch (seen.base()) {
    case naming::UvBase::Zero:
        return {WORDS_NOOP("batch", "are 0-based"), "ZBrush", WORDS_NOOP("batch", "pick a conversion from ZBrush")};
    case naming::UvBase::Neither:
        return {WORDS_NOOP("batch", "fit neither u/v base"), nullptr, nullptr};
    case naming::UvBase::Unknown:
        if (conversion.eachSetsBase)
            return {WORDS_NOOP("batch", "do not show their base"), nullptr,
                    WORDS_NOOP("batch", "pick a conversion from Modo or from ZBrush")};
        break;
    case naming::UvBase::One:
    case naming::UvBase::OneByGaps:
        break;
    }
    return {WORDS_NOOP("batch", "are 1-based"), "Modo", WORDS_NOOP("batch", "pick a conversion from Modo")};
}

// "its names are 1-based (Modo): pick a conversion from Modo", or for |sets| sets "2 sets'
// names …".
Words namesVerdict(std::optional<std::size_t> sets, const Verdict& verdict)
{
    // The parts are pushed in the order of the placeholders, so the phrase chosen below must take
    // exactly these. Two 1-based sets give "2", "are 1-based", "Modo" and the advice, for %1 to
    // %4. Without a package the advice moves up to %3, and without a count everything moves up by
    // one.
    std::vector<Words> parts;
    if (sets)
        parts.push_back(counted(*sets));
    parts.push_back(said(verdict.state));
    if (verdict.package)
        parts.push_back(named(verdict.package));
    if (verdict.advice)
        parts.push_back(said(verdict.advice));
    if (!sets) {
        // Testing both is enough, because a package has advice with it; a package alone would
        // reach the phrases below with one part too many.
        if (verdict.package && verdict.advice)
            return said(WORDS_NOOP("batch", "its names %1 (%2): %3"), std::move(parts));
        return said(verdict.advice ? WORDS_NOOP("batch", "its names %1: %2") : WORDS_NOOP("batch", "its names %1"),
                    std::move(parts));
    }
    if (verdict.package && verdict.advice)
        return said(WORDS_NOOP("batch", "%1 sets' names %2 (%3): %4"), std::move(parts));
    return said(verdict.advice ? WORDS_NOOP("batch", "%1 sets' names %2: %3") : WORDS_NOOP("batch", "%1 sets' names %2"),
                std::move(parts));
}

} // namespace

Words otherConventionSeenWords(const naming::UvSeen& seen, const naming::Conversion& conversion)
{
    return said(WORDS_NOOP("batch", "this set has %1"), {seenTiles(seen, conversion)});
}

std::string otherConventionSeen(const naming::UvSeen& seen, const naming::Conversion& conversion)
{
    return english(otherConventionSeenWords(seen, conversion));
}

// otherFormSetsWords compares these Words for equality to decide whether several sets can be said
// together, so they must hold nothing particular to one set, such as the tiles seen.
Words otherConventionVerdictWords(const naming::UvSeen& seen, const naming::Conversion& conversion)
{
    return namesVerdict(std::nullopt, verdictOf(seen, conversion));
}

Words otherConventionSetsVerdictWords(const naming::UvSeen& seen, const naming::Conversion& conversion, std::size_t sets,
                                      bool adviceFirst)
{
    // One set's seen speaks for all of them, so the caller must first check that their verdicts
    // are equal. The tiles seen are left out, as they may differ between sets.
    const Verdict verdict = verdictOf(seen, conversion);
    // Without advice the order asked for has no effect, and the result is for example "2 sets'
    // names fit neither u/v base".
    if (adviceFirst && verdict.advice)
        return said(WORDS_NOOP("batch", "%1 (%2 sets)"), {said(verdict.advice), counted(sets)});
    return namesVerdict(sets, verdict);
}

Words otherConventionWords(const naming::UvSeen& seen, const naming::Conversion& conversion)
{
    return said(WORDS_NOOP("batch", "%1: %2"),
                {otherConventionSeenWords(seen, conversion), otherConventionVerdictWords(seen, conversion)});
}

std::string otherConventionReason(const naming::UvSeen& seen, const naming::Conversion& conversion)
{
    return english(otherConventionWords(seen, conversion));
}

Words otherConventionAdviceWords(const naming::UvSeen& seen, const naming::Conversion& conversion)
{
    const Verdict verdict = verdictOf(seen, conversion);
    // The fallback keeps the text from being empty: a set without advice still gets its state and
    // its tiles.
    return verdict.advice ? said(verdict.advice) : otherConventionAdviceFirstWords(seen, conversion);
}

Words otherConventionAdviceFirstWords(const naming::UvSeen& seen, const naming::Conversion& conversion)
{
    const Verdict verdict = verdictOf(seen, conversion);
    // For names that fit neither base this gives, for example, "this set's names fit neither u/v
    // base, with a tile in column u0 and one in column u10".
    if (!verdict.advice)
        return said(WORDS_NOOP("batch", "this set's names %1, with %2"), {said(verdict.state), seenTiles(seen, conversion)});
    return said(WORDS_NOOP("batch", "%1: this set's names %2, with %3"),
                {said(verdict.advice), said(verdict.state), seenTiles(seen, conversion)});
}

Words folderFailureWords(int error)
{
    // causeWords would speak of a file here. ENOTDIR joins ENOENT because it means that a part of
    // the path is no longer a folder.
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return said(WORDS_NOOP("batch", "the folder is no longer there"));
    case EACCES:
        return said(WORDS_NOOP("batch", "permission denied"));
    case EPERM:
        return said(WORDS_NOOP("batch", "operation not permitted"));
    default:
        return named(platform::systemText(error));
    }
}

Words folderReplacedWords()
{
    return said(WORDS_NOOP("batch", "the folder was replaced since it was listed"));
}

bool failsForEveryFile(int error)
{
    // Only errors of the disk or the quota belong here. One such as EBUSY or ENOENT can concern a
    // single file, and counting it would give up files that could still be renamed.
    return error == EROFS || error == EIO || error == ENOSPC || error == EDQUOT;
}

Words stoppedBatchWords(int error, std::size_t notTried, const std::vector<std::string>& folders)
{
    // Avoids ending with "0 files were not tried"; folders is not read in this case.
    if (notTried == 0)
        return causeWords(error);
    // ENOSPC with one file and no folders gives "the disk is full; 1 file was not tried".
    return said(WORDS_NOOP("batch", "%1; %2"), {causeWords(error), notTriedWords(notTried, folders)});
}

Words reservedNamesWords(std::string_view folder)
{
    return said(WORDS_NOOP("batch", "the volume of %1 offers no rename that cannot replace; tile2udim reserved each new name first"),
                {named(folder)});
}

std::string reservedNamesNote(std::string_view folder)
{
    return english(reservedNamesWords(folder));
}

Words stopWords(const RunStop& stop)
{
    return stoppedBatchWords(stop.error.code(), stop.notTried, stop.folders);
}

std::string stopText(const RunStop& stop)
{
    return english(stopWords(stop));
}

Words syncProblemWords(const SyncProblem& problem)
{
    // The new name is left empty because only the EEXIST and ENOTEMPTY sentence reads it; an error
    // such as EIO takes its words from causeWords.
    return said(WORDS_NOOP("batch", "the renames in %1 may not survive a crash: %2"),
                {named(problem.folder), renameFailureWords(problem.error.code(), {})});
}

std::string syncProblemText(const SyncProblem& problem)
{
    return english(syncProblemWords(problem));
}

} // namespace batch
