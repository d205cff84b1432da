// How the plan tells files apart where a volume's listed inodes, case or name length
// differ from a local Linux file system's, and how a rename cut short is told from a
// hard link: through the identity seam, on real folders, and on a real FAT volume.
#include "actions/PlanQueue.h"
#include "actions/RunBatch.h"
#include "batch/BatchRun.h"
#include "batch/FailureReason.h"
#include "batch/Plan.h"
#include "history/Journal.h"
#include "platform/fs/RenameNoReplace.h"
#include "PrivateStateHome.h"
#include "FuseMount.h"
#include "QueueFolder.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using batch::Status;
using platform::FolderNames;

// Two different files listed under this one number look like one file to anything that compares
// listed inodes, which is the trap set by the tests that use it.
constexpr std::uint64_t placeholderInode = 0xFFFFFFFF; // what FAT and exFAT through FUSE list

std::vector<Status> statuses(const batch::Plan& plan)
{
    std::vector<Status> result;
    for (const batch::PlannedEntry& entry : plan.entries)
        result.push_back(entry.status);
    return result;
}

// The same names with every inode listed as the placeholder, as such volumes list them.
FolderNames withPlaceholderInodes(const FolderNames& names)
{
    // The copy has to fold case as its source does: an exact copy of a folded listing would miss
    // names asked for in another spelling, and the plan would see a free name where the volume has
    // a file.
    FolderNames listed(names.foldsCase() ? FolderNames::Case::Folded : FolderNames::Case::Exact);
    for (std::uint32_t index = 0; index < names.size(); ++index)
        listed.add(names.nameAt(index), placeholderInode);
    return listed;
}

// A queue of one folder that is never opened: the plan sees it only through disk.
struct HandMadeFolder {
    batch::RenameQueue queue;
    batch::DiskView disk;

    HandMadeFolder(const std::vector<std::string>& listed, const std::vector<std::string>& queued,
                   platform::VolumeBehaviour volume)
    {
        // Path and identity are made up, so what the plan learns about this folder has to come
        // from the FolderState below.
        queue.append(batch::QueueFolder{"/nowhere/tex", {1, 2}}, platform::NameList(queued));
        batch::FolderState state;
        state.names = FolderNames(volume.foldsCase ? FolderNames::Case::Folded : FolderNames::Case::Exact);
        // With trusted inodes the number comes from the size before the name goes in, so two
        // different names get 100 and 101. Otherwise both get the placeholder, and the listing
        // alone no longer tells them apart.
        for (const std::string& name : listed)
            state.names.add(name, volume.listedInodesTrusted ? 100 + state.names.size() : placeholderInode);
        state.volume = volume;
        // looked stands for the listing and volumeLooked for the volume's behaviour. They are
        // separate because a caller may bring the one without the other, as
        // ItsVolumeIsLookedAtAsItBehaves does.
        state.looked = true;
        state.volumeLooked = true;
        disk.folders.push_back(std::move(state));
    }
};

const platform::VolumeBehaviour fatVolume{.nameMax = 255, .foldsCase = true, .listedInodesTrusted = false};
const platform::VolumeBehaviour placeholders{.nameMax = 255, .foldsCase = false, .listedInodesTrusted = false};
const platform::VolumeBehaviour local{};

// One listing and queue, planned with the conversion from u/v 1-based to UDIM.
struct ListingCase {
    // Also becomes part of the test's name through the generator below, so it may hold letters and
    // digits but no spaces.
    const char* name;
    std::vector<std::string> listed;
    std::vector<std::string> queued;
    platform::VolumeBehaviour volume;
    std::vector<Status> expected;
    std::vector<std::size_t> order; // rows, in the order they are to run
};
// GoogleTest finds this overload by the argument's type and prints the row's name on a failure, in
// place of the struct's raw bytes.
void PrintTo(const ListingCase& listing, std::ostream* out) { *out << listing.name; }

class PlanOnVolume : public testing::TestWithParam<ListingCase> {};

TEST_P(PlanOnVolume, TellsNamesAndFilesApartAsTheVolumeDoes)
{
    const ListingCase& c = GetParam();
    const HandMadeFolder folder(c.listed, c.queued, c.volume);
    // The disk says no two names are one file, whatever inodes the listing shows.
    batch::PlanIdentity identity;
    // With this answer no row may be taken for a rename cut short or for another name of the same
    // file, so TakenNameWithTheSameListedInode has to end as Taken although both names are listed
    // under one number.
    identity.sameFile = [](std::uint32_t, std::string_view, std::string_view) { return false; };
    const batch::Plan plan = batch::planBatch(folder.queue, naming::Conversion{}, folder.disk, identity);
    EXPECT_EQ(statuses(plan), c.expected);
    EXPECT_EQ(plan.order, c.order);
}

// Wood_u1_v1.tif and wood_u01_v1.tif become Wood.1001.tif and wood.1001.tif. Where case folds
// these are one name, so both rows are refused as SharedName; where case counts both run.
// Wood_u1_v1.tif and wood_U1_v1.tif already are one listed name on the folding volume, so the
// second row is a Repeat and row 0 still runs.
const ListingCase listingCases[] = {
    {"TakenNameWithTheSameListedInode", {"stone_u1_v1.tif", "stone.1001.tif"}, {"stone_u1_v1.tif"}, placeholders,
     {Status::Taken}, {}},
    {"NameTakenInAnotherCaseOnAVolumeThatFoldsCase", {"Stone.1001.tif", "stone_u1_v1.tif"}, {"stone_u1_v1.tif"},
     fatVolume, {Status::Taken}, {}},
    {"TheSameNamesWhereCaseCounts", {"Stone.1001.tif", "stone_u1_v1.tif"}, {"stone_u1_v1.tif"}, local,
     {Status::Rename}, {0}},
    {"NewNamesDifferingOnlyInCaseAreShared", {"Wood_u1_v1.tif", "wood_u01_v1.tif"},
     {"Wood_u1_v1.tif", "wood_u01_v1.tif"}, fatVolume, {Status::SharedName, Status::SharedName}, {}},
    {"NewNamesDifferingOnlyInCaseWhereCaseCounts", {"Wood_u1_v1.tif", "wood_u01_v1.tif"},
     {"Wood_u1_v1.tif", "wood_u01_v1.tif"}, local, {Status::Rename, Status::Rename}, {0, 1}},
    {"OneFileQueuedInTwoSpellingsIsARepeat", {"Wood_u1_v1.tif"}, {"Wood_u1_v1.tif", "wood_U1_v1.tif"}, fatVolume,
     {Status::Rename, Status::Repeat}, {0}},
};
INSTANTIATE_TEST_SUITE_P(Table, PlanOnVolume, testing::ValuesIn(listingCases),
                         [](const testing::TestParamInfo<ListingCase>& info) { return info.param.name; });

// Renames given by hand: the chain a → b → c, whose every listed inode is the placeholder.
TEST(PlanOnVolume, ChainOfGivenNamesRunsFromItsFreeEndWhereInodesAreThePlaceholder)
{
    // Even two links of one file: b moves away, so a takes its name without a question.
    batch::PlanIdentity oneFile;
    oneFile.sameFile = [](std::uint32_t, std::string_view, std::string_view) { return true; };
    for (const platform::VolumeBehaviour& volume : {placeholders, fatVolume}) {
        const HandMadeFolder folder({"a", "b"}, {"a", "b"}, volume);
        const batch::Plan plan = batch::planRenames(folder.queue, {{"b", "c"}}, folder.disk, oneFile);
        EXPECT_EQ(statuses(plan), (std::vector<Status>{Status::Rename, Status::Rename}));
        EXPECT_EQ(plan.order, (std::vector<std::size_t>{1, 0})) << "b moves to c before a takes b";
        EXPECT_FALSE(plan.entries[0].finish);
    }
}

// A new name that the seam says is the very file: finished only where a journal names
// the pair; the listed inode is never asked where it cannot be trusted.
TEST(PlanOnVolume, SameFileUnderTheNewNameIsFinishedOnlyWhenJournalled)
{
    for (const bool journalled : {false, true}) {
        const HandMadeFolder folder({"wood_u1_v1.tif", "wood.1001.tif"}, {"wood_u1_v1.tif"}, placeholders);
        batch::PlanIdentity identity;
        // Answers for the old name first and the new name second; a plan that passed them the
        // other way round would get false and the test would fail.
        identity.sameFile = [](std::uint32_t, std::string_view a, std::string_view b) {
            return a == "wood_u1_v1.tif" && b == "wood.1001.tif";
        };
        identity.journalled = [&](std::uint32_t, std::string_view, std::string_view) { return journalled; };
        const batch::Plan plan = batch::planBatch(folder.queue, naming::Conversion{}, folder.disk, identity);
        EXPECT_EQ(statuses(plan), std::vector<Status>{journalled ? Status::Rename : Status::AnotherName}) << journalled;
        EXPECT_EQ(plan.entries[0].finish, journalled);
        EXPECT_EQ(plan.entries[0].finishByContent, journalled) << "the run must check the content again";
    }
}

// "wood" × 246 then the tile: 255 bytes as UDIM, 256 as u/v.
const std::string longBase(246, 'w');
// 246 bytes plus the nine of .1001.tif make 255; the ten of _u1_v1.tif make 256, one byte over the
// usual Linux limit.
const std::string longUdimName = longBase + ".1001.tif";

TEST(PlanOnVolume, NewNameLongerThanTheVolumeTakesIsLeftAloneWithTheRunsWords)
{
    const naming::Conversion toUv{.from = naming::Form::Udim, .to = naming::Form::Uv};
    // The same 256-byte name is planned against both limits, so the refusal is shown to come from
    // the volume's nameMax and not from a fixed 255.
    for (const std::size_t nameMax : {std::size_t(255), std::size_t(1024)}) {
        const HandMadeFolder folder({longUdimName}, {longUdimName}, {.nameMax = nameMax});
        const batch::Plan plan = batch::planBatch(folder.queue, toUv, folder.disk);
        ASSERT_EQ(plan.newName(0).size(), 256u);
        if (nameMax == 255) {
            EXPECT_EQ(statuses(plan), std::vector<Status>{Status::TooLong});
            EXPECT_EQ(batch::reasonText(folder.queue, plan, 0), batch::renameFailureReason(ENAMETOOLONG, plan.newName(0)));
            // TooLong counts as a conflict and keeps the row out of the order, so the run does not
            // attempt it.
            EXPECT_EQ(plan.counts.conflicts, 1u);
            EXPECT_TRUE(plan.order.empty());
        } else {
            EXPECT_EQ(statuses(plan), std::vector<Status>{Status::Rename});
        }
    }
}

TEST(PlanOnDisk, TooLongNewNameIsWhatTheRealRenameSays)
{
    TempFolder folder;
    folder.write(longUdimName);
    batch::RenameQueue queue;
    queue.append(queueFolder(folder.path()), {{longUdimName}});
    const naming::Conversion toUv{.from = naming::Form::Udim, .to = naming::Form::Uv};
    const actions::PlannedBatch planned = actions::planQueue(queue, toUv);
    ASSERT_EQ(planned.disk.folders[0].volume.nameMax, 255u) << "a test folder on a volume of longer names";
    ASSERT_EQ(statuses(planned.plan), std::vector<Status>{Status::TooLong});

    // What the run would meet, had the plan let it try.
    const int dirFd = ::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    const int error = platform::renameNoReplace(dirFd, longUdimName, std::string(planned.plan.newName(0)));
    ::close(dirFd);
    EXPECT_EQ(error, ENAMETOOLONG);
    EXPECT_EQ(batch::reasonText(queue, planned.plan, 0), batch::renameFailureReason(error, planned.plan.newName(0)));
    EXPECT_EQ(folder.names(), std::set<std::string>{longUdimName});
}

// A UDIM name whose u/v name is length bytes long: the u/v form is one byte longer.
std::string udimNameGivingUv(std::size_t length)
{
    return std::string(length - std::string("_u1_v1.tif").size(), 'w') + ".1001.tif";
}

TEST(PlanOnVolume, ANewNameUpToTheLongestTheVolumeTakesIsRenamed)
{
    const naming::Conversion toUv{.from = naming::Form::Udim, .to = naming::Form::Uv};
    struct LengthCase {
        std::size_t nameMax;
        std::size_t newLength;
        Status status;
    };
    const LengthCase cases[] = {
        {255, 254, Status::Rename}, {255, 255, Status::Rename}, {255, 256, Status::TooLong},
        {64, 64, Status::Rename},   {64, 65, Status::TooLong},
    };
    for (const LengthCase& c : cases) {
        const std::string name = udimNameGivingUv(c.newLength);
        const HandMadeFolder folder({name}, {name}, {.nameMax = c.nameMax});
        const batch::Plan plan = batch::planBatch(folder.queue, toUv, folder.disk);
        ASSERT_EQ(plan.newName(0).size(), c.newLength);
        EXPECT_EQ(statuses(plan), std::vector<Status>{c.status}) << c.newLength << " bytes on a volume of " << c.nameMax;
    }
}

TEST(PlanOnDisk, ANewNameOfExactlyTheLongestLengthIsRenamed)
{
    TempFolder folder;
    const std::string name = udimNameGivingUv(255);
    folder.write(name, "tile");
    batch::RenameQueue queue;
    queue.append(queueFolder(folder.path()), {{name}});
    const naming::Conversion toUv{.from = naming::Form::Udim, .to = naming::Form::Uv};
    const history::Journal journal(stateFolder());
    actions::PlannedBatch planned = actions::planQueue(queue, toUv, {}, journal);
    ASSERT_EQ(planned.disk.folders[0].volume.nameMax, 255u) << "a test folder on a volume of longer names";
    ASSERT_EQ(statuses(planned.plan), std::vector<Status>{Status::Rename});
    const std::string newName(planned.plan.newName(0));
    ASSERT_EQ(newName.size(), 255u);
    const actions::BatchOutcome outcome = actions::runBatch(journal, "test", queue, planned.plan, std::move(planned.disk));
    EXPECT_EQ(outcome.result.renamed.size(), 1u);
    EXPECT_TRUE(outcome.result.failures.empty());
    EXPECT_EQ(folder.names(), std::set<std::string>{newName});
    EXPECT_EQ(folder.read(newName), "tile");
}

// The names of a ZBrush set of 10 × 3 tiles, u/v counted from 0.
std::vector<std::string> zbrushSet()
{
    // v runs outermost, from zb_u0_v0.tif to zb_u9_v2.tif, thirty names. Eighteen of them, u 1 to
    // 9 with v 1 to 2, are also names in modoSet, so a conversion in place has to wait for those
    // names to be freed.
    std::vector<std::string> names;
    for (int v = 0; v < 3; ++v) {
        for (int u = 0; u < 10; ++u)
            names.push_back("zb_u" + std::to_string(u) + "_v" + std::to_string(v) + ".tif");
    }
    return names;
}

std::set<std::string> modoSet()
{
    std::set<std::string> names;
    for (int v = 1; v <= 3; ++v) {
        for (int u = 1; u <= 10; ++u)
            names.insert("zb_u" + std::to_string(u) + "_v" + std::to_string(v) + ".tif");
    }
    return names;
}

// Adds one to u and to v: zb_u0_v0 becomes zb_u1_v1, whose own file becomes zb_u2_v2, whose file
// becomes zb_u3_v3. Such a chain has to run from its far end.
const naming::Conversion zbrushToModo{.from = naming::Form::Uv0, .to = naming::Form::Uv};

// Plans and runs a whole folder in place; the dry run must say what the run does.
void expectDryRunIsTheRun(const std::string& path, const std::function<void(batch::DiskView&)>& asTheVolumeLists = {})
{
    batch::RenameQueue queue;
    queue.append(queueFolder(path), platform::NameList(zbrushSet()));
    // The view is altered before the identity and the plan are made from it, so both work from the
    // inodes as such a volume would list them, while the run below works on the real files.
    batch::DiskView disk = batch::lookAtDisk(queue);
    if (asTheVolumeLists)
        asTheVolumeLists(disk);
    const batch::Plan plan =
        batch::planBatch(queue, zbrushToModo, disk, batch::identityOnDisk(queue.folders(), disk));
    EXPECT_EQ(plan.counts.rename, 30u);
    // Rows go in plan.order; with renameNoReplace a row that ran before its new name was freed
    // would be refused as taken and show up in failures.
    const batch::BatchResult result = batch::renameRows(queue, plan, plan.order, platform::renameNoReplace);
    EXPECT_EQ(result.renamed.size(), plan.counts.rename);
    EXPECT_TRUE(result.failures.empty()) << result.failures.front().reason;
}

TEST(PlanOnDisk, ChainsInPlaceRenameEveryFileWhereListedInodesAreThePlaceholder)
{
    TempFolder folder;
    // Each file holds its own first name, so after the run the content tells which file arrived
    // under a new name; the names alone would not show two files swapped.
    for (const std::string& name : zbrushSet())
        folder.write(name, name);
    expectDryRunIsTheRun(folder.path(), [](batch::DiskView& disk) {
        disk.folders[0].names = withPlaceholderInodes(disk.folders[0].names);
        disk.folders[0].volume.listedInodesTrusted = false;
    });
    EXPECT_EQ(folder.names(), modoSet());
    EXPECT_EQ(folder.read("zb_u1_v1.tif"), "zb_u0_v0.tif");
    EXPECT_EQ(folder.read("zb_u10_v3.tif"), "zb_u9_v2.tif");
}

// Two names in a folder whose volume lists inodes that cannot be trusted, and a run
// whose fstatat shows the two links of one file under two numbers, as sshfs does.
struct ContentRepair {
    const char* name;
    bool oneFile;    // the two names are links of one file; else two files of a second link each
    bool sameBytes;  // for two files: their contents are the same
    bool journalled; // a batch's journal names wood_u1_v1.tif → wood.1001.tif
    Status status;
    std::set<std::string> namesAfter;
    // How the volume lists the two names: every name under the placeholder number (FAT
    // through FUSE); under numbers of their own, trusted, wood.1001.tif under another
    // number than wood_u1_v1.tif (sshfs and NFS through FUSE list a second link so); the
    // same, not trusted; or both under wood_u1_v1.tif's number, trusted.
    enum { Placeholders, TrustedApart, UntrustedApart, TrustedOneNumber } listing = Placeholders;
};
void PrintTo(const ContentRepair& repair, std::ostream* out) { *out << repair.name; }

class RepairWhereInodesLie : public testing::TestWithParam<ContentRepair> {};

TEST_P(RepairWhereInodesLie, FinishesOnlyAJournalledPairOfTheSameContent)
{
    const ContentRepair& c = GetParam();
    TempFolder folder;
    folder.write("wood_u1_v1.tif", "tile");
    if (c.oneFile) {
        ASSERT_EQ(::link(folder.file("wood_u1_v1.tif").c_str(), folder.file("wood.1001.tif").c_str()), 0);
    } else {
        folder.write("wood.1001.tif", c.sameBytes ? "tile" : "tilf");
        ASSERT_EQ(::link(folder.file("wood_u1_v1.tif").c_str(), folder.file("wood_u1_v1.bak").c_str()), 0);
        ASSERT_EQ(::link(folder.file("wood.1001.tif").c_str(), folder.file("wood.1001.bak").c_str()), 0);
        const struct timespec times[2] = {{1000, 5}, {1000, 5}};
        for (const char* name : {"wood_u1_v1.tif", "wood.1001.tif"})
            ASSERT_EQ(::utimensat(AT_FDCWD, folder.file(name).c_str(), times, 0), 0);
    }
    const std::set<std::string> before = folder.names();
    batch::RenameQueue queue;
    queue.append(queueFolder(folder.path()), {{"wood_u1_v1.tif"}});
    batch::DiskView disk = batch::lookAtDisk(queue);
    platform::FolderNames& names = disk.folders[0].names;
    if (c.listing == ContentRepair::Placeholders) {
        names = withPlaceholderInodes(names);
    } else {
        FolderNames listed(names.foldsCase() ? FolderNames::Case::Folded : FolderNames::Case::Exact);
        const std::uint64_t oldNumber = names.inodeAt(names.indexOf("wood_u1_v1.tif"));
        for (std::uint32_t index = 0; index < names.size(); ++index) {
            std::uint64_t number = names.inodeAt(index);
            if (names.nameAt(index) == "wood.1001.tif")
                number = c.listing == ContentRepair::TrustedOneNumber ? oldNumber : oldNumber + 1000003;
            listed.add(names.nameAt(index), number);
        }
        names = std::move(listed);
    }
    disk.folders[0].volume.listedInodesTrusted = c.listing == ContentRepair::TrustedApart || c.listing == ContentRepair::TrustedOneNumber;
    batch::PlanIdentity identity = batch::identityOnDisk(queue.folders(), disk);
    identity.journalled = [&](std::uint32_t, std::string_view oldName, std::string_view newName) {
        return c.journalled && oldName == "wood_u1_v1.tif" && newName == "wood.1001.tif";
    };
    const batch::Plan plan = batch::planBatch(queue, naming::Conversion{}, disk, identity);
    EXPECT_EQ(statuses(plan), std::vector<Status>{c.status});

    platform::FileSystemCalls lying = platform::systemCalls();
    lying.fstatat = [real = lying.fstatat](int dirFd, const char* name, struct stat& status, int flags) {
        const int error = real(dirFd, name, status, flags);
        if (error == 0 && std::string_view(name) == "wood.1001.tif")
            status.st_ino += 1000003;
        return error;
    };
    batch::RunCallbacks callbacks;
    callbacks.finish = [&](int dirFd, const std::string& oldName, const std::string& newName, platform::SameFileBy by) {
        return platform::finishCutShortRenameUsing(lying, dirFd, oldName, newName, by);
    };
    const batch::BatchResult result = batch::renameRows(queue, plan, plan.order, platform::renameNoReplace, callbacks);
    EXPECT_TRUE(result.failures.empty()) << result.failures.front().reason;
    EXPECT_EQ(result.renamed.size(), c.status == Status::Rename ? 1u : 0u);
    EXPECT_EQ(folder.names(), c.namesAfter.empty() ? before : c.namesAfter);
    EXPECT_EQ(folder.read("wood.1001.tif"), c.oneFile || c.sameBytes ? "tile" : "tilf");
}

const ContentRepair contentRepairs[] = {
    {"JournalledPairOfOneFile", true, true, true, Status::Rename, {"wood.1001.tif"}},
    {"PairOfOneFileNoJournalNames", true, true, false, Status::AnotherName, {}},
    {"JournalledPairOfTwoFilesOfOtherBytes", false, false, true, Status::Taken, {}},
    {"ShareListingAJournalledPairApart", true, true, true, Status::Rename, {"wood.1001.tif"}, ContentRepair::TrustedApart},
    {"ShareListingAPairApartNoJournalNames", true, true, false, Status::Taken, {}, ContentRepair::TrustedApart},
    {"ShareListingTwoFilesOfOtherBytesApart", false, false, true, Status::Taken, {}, ContentRepair::TrustedApart},
    {"UntrustedListingAJournalledPairApart", true, true, true, Status::Rename, {"wood.1001.tif"}, ContentRepair::UntrustedApart},
    // Listed under one number on a volume whose numbers are trusted, two files of the same
    // bytes are still two: only the numbers fstatat gives decide there.
    {"TrustedOneNumberForTwoFilesOfTheSameBytes", false, true, false, Status::Taken, {}, ContentRepair::TrustedOneNumber},
};
INSTANTIATE_TEST_SUITE_P(Table, RepairWhereInodesLie, testing::ValuesIn(contentRepairs),
                         [](const testing::TestParamInfo<ContentRepair>& info) { return info.param.name; });

// The folder tex with wood_u1_v1.tif, given a second name wood.1001.tif by link(), and
// the undo history.
struct LinkedPair {
    TempFolder root;
    std::string tex = root.makeFolder("tex");
    history::Journal journal{stateFolder()};
    batch::RenameQueue queue;

    LinkedPair()
    {
        root.write("tex/wood_u1_v1.tif", "tile");
        queue.append(queueFolder(tex), {{"wood_u1_v1.tif"}});
    }
    void link() const
    {
        ASSERT_EQ(::link(root.file("tex/wood_u1_v1.tif").c_str(), root.file("tex/wood.1001.tif").c_str()), 0);
    }
    std::set<std::string> names() const { return root.names("tex"); }
    // Records a batch of of's renames without running them, as one killed before its unlink.
    std::string recordBatch(const batch::RenameQueue& of) const
    {
        const actions::PlannedBatch planned = actions::planQueue(of, naming::Conversion{}, {}, journal);
        const platform::Result<std::string> id = journal.record(of, planned.plan, planned.disk, "test");
        EXPECT_TRUE(id.ok());
        return id.ok() ? *id : std::string();
    }
    actions::PlannedBatch plan() const { return actions::planQueue(queue, naming::Conversion{}, {}, journal); }
    batch::BatchResult run(const actions::PlannedBatch& planned) const
    {
        batch::DiskView disk = planned.disk;
        return actions::runBatch(journal, "test", queue, planned.plan, std::move(disk)).result;
    }
};

TEST(PlanQueue, HardLinkPairFromBeforeTheBatchKeepsBothNames)
{
    LinkedPair pair;
    pair.link();
    const actions::PlannedBatch planned = pair.plan();
    EXPECT_EQ(statuses(planned.plan), std::vector<Status>{Status::AnotherName});
    EXPECT_EQ(batch::reasonText(pair.queue, planned.plan, 0), "wood.1001.tif is another name of this same file");
    const batch::BatchResult result = pair.run(planned);
    EXPECT_TRUE(result.renamed.empty());
    EXPECT_EQ(pair.names(), (std::set<std::string>{"wood.1001.tif", "wood_u1_v1.tif"}));
}

TEST(PlanQueue, RenameCutShortIsFinishedWhenAnUnfinishedBatchRecordedIt)
{
    LinkedPair pair;
    // Recorded while the folder still has one name, so the plan in the journal is a plain rename.
    // With the link made first, the row would plan as AnotherName and the journal would hold no
    // rename to finish.
    pair.recordBatch(pair.queue);
    pair.link(); // killed between link and unlink
    const actions::PlannedBatch planned = pair.plan();
    ASSERT_EQ(statuses(planned.plan), std::vector<Status>{Status::Rename});
    EXPECT_TRUE(planned.plan.entries[0].finish);
    const batch::BatchResult result = pair.run(planned);
    EXPECT_EQ(result.renamed.size(), 1u);
    EXPECT_EQ(pair.names(), std::set<std::string>{"wood.1001.tif"});
    EXPECT_EQ(pair.root.read("tex/wood.1001.tif"), "tile");
}

// Journals that do not name this very rename in this very folder.
struct OtherRecord {
    const char* name;
    std::function<void(LinkedPair&)> record;
};
void PrintTo(const OtherRecord& record, std::ostream* out) { *out << record.name; }

class PairNoUnfinishedBatchNames : public testing::TestWithParam<OtherRecord> {};

TEST_P(PairNoUnfinishedBatchNames, IsLeftAloneAsAnotherName)
{
    LinkedPair pair;
    GetParam().record(pair);
    pair.link();
    const actions::PlannedBatch planned = pair.plan();
    EXPECT_EQ(statuses(planned.plan), std::vector<Status>{Status::AnotherName});
    pair.run(planned);
    const std::set<std::string> names = pair.names();
    // Checks for the two names instead of the whole set, because AnotherRenameOfTheFolder leaves a
    // third file in the folder.
    EXPECT_TRUE(names.contains("wood.1001.tif") && names.contains("wood_u1_v1.tif")) << testing::PrintToString(names);
}

const OtherRecord otherRecords[] = {
    {"NoBatch", [](LinkedPair&) {}},
    {"BatchUndone", [](LinkedPair& pair) {
         ASSERT_FALSE(pair.journal.markUndone(pair.recordBatch(pair.queue)).failed());
     }},
    {"AnotherRenameOfTheFolder", [](LinkedPair& pair) {
         pair.root.write("tex/stone_u1_v1.tif");
         batch::RenameQueue other;
         other.append(queueFolder(pair.tex), {{"stone_u1_v1.tif"}});
         pair.recordBatch(other);
     }},
    {"TheSameRenameInAnotherFolder", [](LinkedPair& pair) {
         pair.root.makeFolder("elsewhere");
         pair.root.write("elsewhere/wood_u1_v1.tif");
         batch::RenameQueue other;
         other.append(queueFolder(pair.root.file("elsewhere")), {{"wood_u1_v1.tif"}});
         pair.recordBatch(other);
     }},
    {"TheSameRenameInTheFolderThatStoodAtThisPath", [](LinkedPair& pair) {
         pair.recordBatch(pair.queue);
         std::filesystem::rename(pair.tex, pair.root.file("old"));
         pair.root.makeFolder("tex");
         pair.root.write("tex/wood_u1_v1.tif", "tile");
         pair.queue = batch::RenameQueue();
         pair.queue.append(queueFolder(pair.tex), {{"wood_u1_v1.tif"}});
     }},
};
INSTANTIATE_TEST_SUITE_P(Table, PairNoUnfinishedBatchNames, testing::ValuesIn(otherRecords),
                         [](const testing::TestParamInfo<OtherRecord>& info) { return info.param.name; });

// A FAT volume through fusefat, mounted on the folder "volume" of a fresh folder.
class OnFatVolume : public testing::Test {
protected:
    void SetUp() override
    {
        // fat is built before SetUp runs, so its problem is already known here; a system that
        // cannot mount the volume skips the test instead of failing it.
        if (!fat.problem().empty())
            GTEST_SKIP() << fat.problem();
    }

    // Declared before fat, so it is built first and destroyed last; the mount point lies inside
    // it.
    TempFolder folder;
    FatVolume fat{folder};
    const std::string& mountPoint = fat.path();
};

TEST_F(OnFatVolume, ItsVolumeIsLookedAtAsItBehaves)
{
    folder.write("volume/Stone_u1_v1.tif");
    batch::RenameQueue queue;
    queue.append(queueFolder(mountPoint), {{"Stone_u1_v1.tif"}});
    // Listed here, or by the caller (as the tool's listing of its PATHs does) without a
    // look at the volume.
    batch::DiskView listedBefore;
    listedBefore.folders.emplace_back();
    listedBefore.folders[0].names = *platform::Folder::open(mountPoint)->names();
    listedBefore.folders[0].looked = true;
    for (batch::DiskView known : {batch::DiskView(), listedBefore}) {
        const batch::DiskView disk = batch::lookAtDisk(queue, std::move(known));
        EXPECT_TRUE(disk.folders[0].volume.foldsCase);
        EXPECT_FALSE(disk.folders[0].volume.listedInodesTrusted);
        EXPECT_TRUE(disk.folders[0].names.contains("stone_u1_v1.tif"));
    }
}

TEST_F(OnFatVolume, ZBrushSetConvertedInPlaceToModoNamesRenamesEveryFile)
{
    for (const std::string& name : zbrushSet())
        folder.write("volume/" + name, name);
    batch::RenameQueue queue;
    queue.append(queueFolder(mountPoint), platform::NameList(zbrushSet()));
    const history::Journal journal(stateFolder());
    actions::PlannedBatch planned = actions::planQueue(queue, zbrushToModo, {}, journal);
    const batch::PlanCounts dryRun = planned.plan.counts;
    EXPECT_EQ(dryRun.rename, 30u);
    const actions::BatchOutcome outcome =
        actions::runBatch(journal, "test", queue, planned.plan, std::move(planned.disk));
    EXPECT_EQ(outcome.result.renamed.size(), dryRun.rename);
    EXPECT_EQ(outcome.result.failures.size(), 0u) << outcome.result.failures.front().reason;
    EXPECT_EQ(folder.names("volume"), modoSet());
    EXPECT_EQ(folder.read("volume/zb_u1_v1.tif"), "zb_u0_v0.tif");
}

TEST_F(OnFatVolume, NameTakenInAnotherCaseIsTakenInTheDryRunAsInTheRun)
{
    folder.write("volume/stone_u1_v1.tif", "stone");
    folder.write("volume/Stone.1001.tif", "other");
    batch::RenameQueue queue;
    queue.append(queueFolder(mountPoint), {{"stone_u1_v1.tif"}});
    const actions::PlannedBatch planned = actions::planQueue(queue, naming::Conversion{});
    EXPECT_EQ(statuses(planned.plan), std::vector<Status>{Status::Taken});
    // What the run meets, had the plan let it try.
    const int dirFd = ::open(mountPoint.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    EXPECT_EQ(platform::renameNoReplace(dirFd, "stone_u1_v1.tif", "stone.1001.tif"), EEXIST);
    ::close(dirFd);
    EXPECT_EQ(folder.read("volume/Stone.1001.tif"), "other");
}

} // namespace
