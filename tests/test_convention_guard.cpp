/*
 * Checks, with files in temporary folders, that the planner leaves a whole set of u/v tiles alone
 * when its names count from another base than the conversion reads. The table-driven test writes
 * the files, queues some of them, looks at the disk, plans, and compares each row's status with
 * its new name or reason. Two further tests cover how the stopped sets are summed up, and the last
 * feeds names straight to the base detection, with no disk or plan. Names that are in the folder
 * but not queued count as evidence too, so the files have to exist before lookAtDisk runs.
 */
#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "naming/TileName.h"
#include "naming/TileSets.h"
#include "QueueFolder.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using batch::Status;
using naming::Form;

// These texts are compared in full with what the planner says, and they are also the keys of
// adviceFirst, so a change of wording has to be made in both places. Column u0 is the reason given
// when a set has tiles in both column u0 and row v0, as in the first row of the table.
const char zeroByU0[] = "this set has a tile in column u0: its names are 0-based (ZBrush): pick a conversion from ZBrush";
// Expected only where no tile of the set is in column u0, for example u2_v0 beside u2_v1.
const char zeroByV0[] = "this set has a tile in row v0: its names are 0-based (ZBrush): pick a conversion from ZBrush";
// A UDIM row has ten columns, so 0-based names run from u0 to u9 and a u10 can only be counted
// from 1.
const char oneByU10[] = "this set has a tile in column u10: its names are 1-based (Modo): pick a conversion from Modo";
// This verdict rests on what is absent, unlike the others that point at a tile. Under a 0-based
// conversion it is also the reason given for a lone u1_v1.
const char oneByGaps[] = "this set has no tile in row v0 or column u0: its names are 1-based (Modo): pick a conversion from Modo";
const char neither[] = "this set has a tile in column u0 and one in column u10: its names fit neither u/v base";
// Expected only when each set is to be read by its own base. A conversion that names a base gives
// a lone tile a definite answer instead: 1-based reads it, 0-based stops it with the reason about
// gaps.
const char single[] = "this set has a single tile, not in column u0, column u10 or row v0: its names do not show their "
                      "base: pick a conversion from Modo or from ZBrush";

// Turns the full reason into the shorter text expected in the row, where the advice comes before
// the evidence. The lookup is by content, so a reason has to match its key exactly.
const char* adviceFirst(const std::string& reason)
{
    // The row's words for each of the reasons above.
    static const std::map<std::string, const char*> rows{
        {zeroByU0, "pick a conversion from ZBrush: this set's names are 0-based, with a tile in column u0"},
        {zeroByV0, "pick a conversion from ZBrush: this set's names are 0-based, with a tile in row v0"},
        {oneByU10, "pick a conversion from Modo: this set's names are 1-based, with a tile in column u10"},
        {oneByGaps, "pick a conversion from Modo: this set's names are 1-based, with no tile in row v0 or column u0"},
        {neither, "this set's names fit neither u/v base, with a tile in column u0 and one in column u10"},
        {single, "pick a conversion from Modo or from ZBrush: this set's names do not show their base, with a single tile, "
                 "not in column u0, column u10 or row v0"}};
    // An unlisted reason yields a placeholder that matches no real row text, so the comparison
    // fails with a readable message and end() is not dereferenced.
    const auto found = rows.find(reason);
    return found == rows.end() ? "(no row text for this reason)" : found->second;
}


// Form::Uv counts columns and rows from 1 and Form::Uv0 from 0. The same name therefore lands on
// different tiles: u1_v1 is 1001 when read as Uv and 1012 when read as Uv0.
const naming::Conversion modoToMari{Form::Uv, Form::Udim};
const naming::Conversion zbrushToMari{Form::Uv0, Form::Udim};
const naming::Conversion modoToZbrush{Form::Uv, Form::Uv0};
const naming::Conversion zbrushToModo{Form::Uv0, Form::Uv};
// The last member asks for each set to be read by its own base, so the Form::Uv given here does
// not bind: zb_head_u0_v0.exr still becomes zb_head.1001.exr. The separator is spelled out because
// the members are initialised by position.
const naming::Conversion eachToMari{Form::Uv, Form::Udim, naming::UdimSeparator::Dot, true};

// One folder, a conversion, and what the plan makes of the queued names: each row's
// status and, for the rest, its new name or its reason.
struct GuardCase {
    const char* what;
    naming::Conversion conversion;
    // Every file written to the folder. It may hold more than is queued, which is how a row shows
    // that an unqueued u0 or u10 decides for its whole set.
    std::vector<std::string> onDisk;
    // Names in queue order. The two vectors that follow are matched to this one by index, so all
    // three need the same length.
    std::vector<std::string> queued;
    std::vector<Status> expected;
    std::vector<std::string> outcome; // new name of a rename, else the reason in full
    // Being last and defaulted, it can be left out of the rows that do not set it.
    bool asGiven = false;             // the user chose to rename every set as the conversion reads it
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GuardCase. Without it a failing row would be printed as raw bytes and not by its description.
void PrintTo(const GuardCase& row, std::ostream* out)
{
    *out << row.what;
}

// Used by the TEST_P only. The plain tests further down have the same suite name without the Plan/
// prefix, so a filter of ConventionGuard.* picks those and not the table.
class ConventionGuard : public testing::TestWithParam<GuardCase> {};

// Plans one row of the table and compares it entry by entry. The whole set has to be stopped,
// including tiles whose own names would be valid in the conversion's base, since renaming only
// those would split the set and put them on the wrong tiles.
TEST_P(ConventionGuard, LeavesASetOfTheOtherBaseAloneWhole)
{
    const GuardCase& row = GetParam();
    TempFolder folder;
    for (const std::string& name : row.onDisk)
        folder.write(name);
    batch::RenameQueue queue;
    // Entry i of the plan belongs to queued name i, so the order given here is the order of the
    // expectations.
    queue.append(queueFolder(folder.path()), row.queued);

    // The disk is looked at after the files are written and the queue is filled. The row's asGiven
    // becomes everySet, which lifts the guard for all sets of the plan at once.
    const batch::Plan plan = batch::planBatch(queue, row.conversion, batch::lookAtDisk(queue), {}, {.everySet = row.asGiven, .set = {}});
    // This has to be an ASSERT: the loop below indexes plan.entries by the expected size and would
    // read past the end if the plan were shorter.
    ASSERT_EQ(plan.entries.size(), row.expected.size());
    for (std::size_t i = 0; i < row.expected.size(); ++i) {
        EXPECT_EQ(plan.entries[i].status, row.expected[i]) << "row " << i << " " << row.queued[i];
        // Only a rename has a new name to compare; for any other status the text is the reason.
        // The conversion to std::string gives both branches one type.
        const std::string outcome = plan.entries[i].status == Status::Rename ? std::string(plan.newName(i))
                                                                             : batch::reasonText(queue, plan, i);
        EXPECT_EQ(outcome, row.outcome[i]) << "row " << i << " " << row.queued[i];
        // adviceFirst knows only the reasons of this status. A repeat or a name that is no tile
        // would get its placeholder.
        if (plan.entries[i].status == Status::OtherConvention) {
            EXPECT_EQ(batch::english(batch::shortReasonWords(queue, plan, i)), adviceFirst(row.outcome[i]))
                << "the row says what to do first";
        }
    }
    // The plan's order holds indices into its entries, so a guarded entry listed here would be
    // renamed in spite of its status.
    for (std::size_t i : plan.order)
        EXPECT_EQ(plan.entries[i].status, Status::Rename) << "only renames are run";
}

// The expected numbers follow from the base. Read 1-based, a tile is 1000 + u + 10 * (v - 1), so
// u3_v2 gives 1013 and u10_v1 gives 1010. Read 0-based, it is 1001 + u + 10 * v, so u3_v2 gives
// 1024 and u1_v1 gives 1012. Where a set is renamed against its evidence, the second formula still
// applies: wood_u1_v2 becomes 1022. Cases are named by position, so a row inserted in the middle
// renames all the cases after it.
INSTANTIATE_TEST_SUITE_P(
    Plan, ConventionGuard,
    testing::Values(
        GuardCase{"a u0 read 1-based stops its whole set",
                  modoToMari,
                  {"zb_u0_v0.exr", "zb_u1_v0.exr", "zb_u1_v1.exr"},
                  {"zb_u0_v0.exr", "zb_u1_v0.exr", "zb_u1_v1.exr"},
                  {Status::OtherConvention, Status::OtherConvention, Status::OtherConvention},
                  {zeroByU0, zeroByU0, zeroByU0}},
        GuardCase{"a v0 alone read 1-based stops its set too",
                  modoToMari,
                  {"zb_u2_v0.exr", "zb_u2_v1.exr"},
                  {"zb_u2_v1.exr", "zb_u2_v0.exr"},
                  {Status::OtherConvention, Status::OtherConvention},
                  {zeroByV0, zeroByV0}},
        GuardCase{"a u0 written with a leading zero counts",
                  modoToMari,
                  {"zb_u00_v1.exr", "zb_u1_v1.exr"},
                  {"zb_u1_v1.exr"},
                  {Status::OtherConvention},
                  {zeroByU0}},
        GuardCase{"read 0-based the same set is renamed",
                  zbrushToMari,
                  {"zb_u0_v0.exr", "zb_u1_v0.exr", "zb_u1_v1.exr"},
                  {"zb_u0_v0.exr", "zb_u1_v0.exr", "zb_u1_v1.exr"},
                  {Status::Rename, Status::Rename, Status::Rename},
                  {"zb.1001.exr", "zb.1002.exr", "zb.1012.exr"}},
        GuardCase{"a 1-based conversion to ZBrush names is guarded as well",
                  modoToZbrush,
                  {"zb_u0_v1.exr", "zb_u1_v1.exr"},
                  {"zb_u0_v1.exr", "zb_u1_v1.exr"},
                  {Status::OtherConvention, Status::OtherConvention},
                  {zeroByU0, zeroByU0}},
        GuardCase{"a U of 10 read 0-based stops its whole set",
                  zbrushToMari,
                  {"modo_u1_v1.tif", "modo_u10_v1.tif", "modo_u5_v2.tif"},
                  {"modo_u1_v1.tif", "modo_u10_v1.tif", "modo_u5_v2.tif"},
                  {Status::OtherConvention, Status::OtherConvention, Status::OtherConvention},
                  {oneByU10, oneByU10, oneByU10}},
        GuardCase{"a 1-based set without a U of 10, read 0-based, is stopped by its first row and column",
                  zbrushToMari,
                  {"wood_u1_v1.tif", "wood_u2_v1.tif", "wood_u3_v1.tif", "wood_u4_v1.tif",
                   "wood_u1_v2.tif", "wood_u2_v2.tif", "wood_u3_v2.tif", "wood_u4_v2.tif"},
                  {"wood_u1_v1.tif", "wood_u2_v2.tif", "wood_u4_v2.tif"},
                  {Status::OtherConvention, Status::OtherConvention, Status::OtherConvention},
                  {oneByGaps, oneByGaps, oneByGaps}},
        GuardCase{"the same set read 0-based towards Modo names",
                  zbrushToModo,
                  {"wood_u1_v1.tif", "wood_u2_v1.tif", "wood_u1_v2.tif"},
                  {"wood_u1_v1.tif", "wood_u2_v1.tif", "wood_u1_v2.tif"},
                  {Status::OtherConvention, Status::OtherConvention, Status::OtherConvention},
                  {oneByGaps, oneByGaps, oneByGaps}},
        GuardCase{"a single tile read 0-based: counted from 1 unless the user says otherwise",
                  zbrushToMari,
                  {"lone_u1_v1.tif"},
                  {"lone_u1_v1.tif"},
                  {Status::OtherConvention},
                  {oneByGaps}},
        GuardCase{"asked for, a 1-based set is renamed as 0-based names all the same",
                  zbrushToMari,
                  {"wood_u1_v1.tif", "wood_u2_v1.tif", "wood_u1_v2.tif"},
                  {"wood_u1_v1.tif", "wood_u2_v1.tif", "wood_u1_v2.tif"},
                  {Status::Rename, Status::Rename, Status::Rename},
                  {"wood.1012.tif", "wood.1013.tif", "wood.1022.tif"},
                  true},
        GuardCase{"asked for, a 0-based set is renamed as 1-based names; its u0 tiles are no 1-based tiles",
                  modoToMari,
                  {"zb_u0_v1.exr", "zb_u1_v1.exr"},
                  {"zb_u0_v1.exr", "zb_u1_v1.exr"},
                  {Status::NotTile, Status::Rename},
                  {"not a tile name", "zb.1001.exr"},
                  true},
        GuardCase{"a 0-based conversion to Modo names is guarded as well",
                  zbrushToModo,
                  {"modo_u1_v1.tif", "modo_u10_v1.tif"},
                  {"modo_u1_v1.tif"},
                  {Status::OtherConvention},
                  {oneByU10}},
        GuardCase{"read 1-based a U of 10 is renamed",
                  modoToMari,
                  {"modo_u1_v1.tif", "modo_u10_v1.tif"},
                  {"modo_u1_v1.tif", "modo_u10_v1.tif"},
                  {Status::Rename, Status::Rename},
                  {"modo.1001.tif", "modo.1010.tif"}},
        GuardCase{"a u0 in a file that is not queued still stops the queued ones of its set",
                  modoToMari,
                  {"zb_u0_v0.exr", "zb_u1_v1.exr", "zb_u2_v1.exr"},
                  {"zb_u1_v1.exr", "zb_u2_v1.exr"},
                  {Status::OtherConvention, Status::OtherConvention},
                  {zeroByU0, zeroByU0}},
        GuardCase{"other sets of the folder, by prefix or by extension, are renamed",
                  modoToMari,
                  {"zb_u0_v0.exr", "zb_u1_v1.exr", "zb_u1_v1.tif", "zb2_u1_v1.exr", "wood_u1_v1.exr"},
                  {"zb_u1_v1.exr", "zb_u1_v1.tif", "zb2_u1_v1.exr", "wood_u1_v1.exr", "zb_u0_v0.exr"},
                  {Status::OtherConvention, Status::Rename, Status::Rename, Status::Rename, Status::OtherConvention},
                  {zeroByU0, "zb.1001.tif", "zb2.1001.exr", "wood.1001.exr", zeroByU0}},
        GuardCase{"a set holding both a u0 and a U of 10 is no set of either base",
                  zbrushToMari,
                  {"odd_u0_v0.exr", "odd_u10_v1.exr"},
                  {"odd_u0_v0.exr", "odd_u10_v1.exr"},
                  {Status::OtherConvention, Status::OtherConvention},
                  {neither, neither}},
        GuardCase{"the same read 1-based",
                  modoToMari,
                  {"odd_u0_v0.exr", "odd_u10_v1.exr"},
                  {"odd_u0_v0.exr", "odd_u10_v1.exr"},
                  {Status::OtherConvention, Status::OtherConvention},
                  {neither, neither}},
        GuardCase{"each set's own base: a Modo set and a ZBrush set of one folder, each from its own",
                  eachToMari,
                  {"wood_u1_v1.tif", "wood_u2_v1.tif", "wood_u2_v2.tif", "zb_head_u0_v0.exr", "zb_head_u1_v1.exr",
                   "zb_head_u1_v0.exr"},
                  {"wood_u1_v1.tif", "zb_head_u0_v0.exr", "wood_u2_v2.tif", "zb_head_u1_v1.exr", "wood_u2_v1.tif"},
                  {Status::Rename, Status::Rename, Status::Rename, Status::Rename, Status::Rename},
                  {"wood.1001.tif", "zb_head.1001.exr", "wood.1012.tif", "zb_head.1012.exr", "wood.1002.tif"}},
        GuardCase{"each set's own base, told by a file that is not queued; a U of 10 is 1-based",
                  eachToMari,
                  {"zb_u0_v0.exr", "zb_u3_v2.exr", "modo_u10_v1.tif", "modo_u3_v2.tif"},
                  {"zb_u3_v2.exr", "modo_u3_v2.tif"},
                  {Status::Rename, Status::Rename},
                  {"zb.1024.exr", "modo.1013.tif"}},
        GuardCase{"each set's own base: a single tile tells none, and is left alone rather than guessed",
                  eachToMari,
                  {"lone_u1_v1.tif", "wood_u1_v1.tif", "wood_u2_v1.tif"},
                  {"lone_u1_v1.tif", "wood_u2_v1.tif"},
                  {Status::OtherConvention, Status::Rename},
                  {single, "wood.1002.tif"}},
        GuardCase{"each set's own base: a set that fits neither is left alone, and asking changes nothing",
                  eachToMari,
                  {"odd_u0_v0.exr", "odd_u10_v1.exr"},
                  {"odd_u0_v0.exr"},
                  {Status::OtherConvention},
                  {neither},
                  true},
        GuardCase{"UDIM names have no such doubt: read as UDIM, u/v names of either base change nothing",
                  {Form::Udim, Form::Uv},
                  {"wood.1001.tif", "wood.1012.tif", "wood_u0_v0.tif", "wood_u10_v1.tif"},
                  {"wood.1001.tif", "wood.1012.tif", "wood_u0_v0.tif", "wood_u10_v1.tif"},
                  {Status::Rename, Status::Rename, Status::NotTile, Status::NotTile},
                  {"wood_u1_v1.tif", "wood_u2_v2.tif", "not a tile name", "not a tile name"}},
        GuardCase{"the same towards ZBrush names",
                  {Form::Udim, Form::Uv0},
                  {"wood.1001.tif", "wood_u1_v0.tif", "wood_u10_v1.tif"},
                  {"wood.1001.tif", "wood_u1_v0.tif", "wood_u10_v1.tif"},
                  {Status::Rename, Status::NotTile, Status::NotTile},
                  {"wood_u0_v0.tif", "not a tile name", "not a tile name"}},
        GuardCase{"a repeat of a guarded entry is a repeat",
                  modoToMari,
                  {"zb_u0_v1.exr"},
                  {"zb_u0_v1.exr", "zb_u0_v1.exr"},
                  {Status::OtherConvention, Status::Repeat},
                  {zeroByU0, "a repeat of an earlier entry"}}),
    [](const testing::TestParamInfo<GuardCase>& info) { return "Case" + std::to_string(info.index); });

// Covers what the table cannot: several folders in one queue, the list of stopped sets, and the
// summary in its full and brief wording. The same queue is planned again after an addition and
// then with the other base.
TEST(ConventionGuard, ASetIsOneFolderAndTheSummarySaysWhy)
{
    TempFolder root;
    root.makeFolder("zbrush");
    root.makeFolder("modo");
    // head occurs in both folders, with a u0 in only one of them. The evidence of one folder must
    // not reach the other.
    for (const char* name : {"zbrush/head_u0_v0.exr", "zbrush/head_u1_v1.exr", "zbrush/arm_u0_v1.exr", "modo/head_u1_v1.exr"})
        root.write(name);
    batch::RenameQueue queue;
    queue.append(queueFolder(root.file("zbrush")), {{"head_u0_v0.exr", "head_u1_v1.exr"}});
    queue.append(queueFolder(root.file("modo")), {{"head_u1_v1.exr"}});

    batch::Plan plan = batch::planBatch(queue, {Form::Uv, Form::Udim}, batch::lookAtDisk(queue));
    EXPECT_EQ(plan.entries[0].status, Status::OtherConvention);
    EXPECT_EQ(plan.entries[1].status, Status::OtherConvention);
    EXPECT_EQ(plan.entries[2].status, Status::Rename) << "the same prefix in another folder is another set";
    // The check on the size also protects the access to the first element below.
    ASSERT_EQ(plan.otherFormSets.size(), 1u) << "arm_ is not queued, so not the plan's";
    // Folders are numbered in the order they were queued, so 0 is the zbrush folder.
    EXPECT_EQ(plan.otherFormSets[0].folder, 0u);
    // The prefix is kept without the underscore that separates it from the u/v part.
    EXPECT_EQ(plan.otherFormSets[0].prefix, "head");
    EXPECT_EQ(plan.otherFormSets[0].seen.base(), naming::UvBase::Zero);
    EXPECT_EQ(plan.counts.otherConvention, 2u);
    EXPECT_EQ(plan.counts.rename, 1u);
    EXPECT_TRUE(batch::isProblem(Status::OtherConvention));
    // With a single stopped set the summary is that set's own reason, and the brief form is the
    // text its row shows.
    EXPECT_EQ(batch::english(batch::otherFormSetsWords(plan)), zeroByU0);
    EXPECT_EQ(batch::english(batch::otherFormSetsWords(plan, batch::SetsWording::Brief)),
              "pick a conversion from ZBrush: this set's names are 0-based, with a tile in column u0");

    // Queues the same folder a second time. The new entry brings in the arm set, stopped by its
    // own u0, so two sets are now stopped while the number of renames stays at one.
    queue.append(queueFolder(root.file("zbrush")), {{"arm_u0_v1.exr"}});
    plan = batch::planBatch(queue, {Form::Uv, Form::Udim}, batch::lookAtDisk(queue));
    EXPECT_EQ(plan.counts.rename, 1u);
    // Sets that share a verdict are counted and given one piece of advice. The evidence is
    // dropped, as it may differ from set to set.
    EXPECT_EQ(batch::english(batch::otherFormSetsWords(plan)), "2 sets' names are 0-based (ZBrush): pick a conversion from ZBrush");
    EXPECT_EQ(batch::english(batch::otherFormSetsWords(plan, batch::SetsWording::Brief)), "pick a conversion from ZBrush (2 sets)")
        << "in fewer words, what to do comes first";

    // With the other base the verdicts swap: the three entries from the zbrush folder are renamed,
    // and the lone u1_v1 of the modo folder is stopped.
    plan = batch::planBatch(queue, {Form::Uv0, Form::Udim}, batch::lookAtDisk(queue));
    EXPECT_EQ(plan.counts.rename, 3u);
    EXPECT_EQ(plan.entries[2].status, Status::OtherConvention) << "modo/head_u1_v1.exr shows no tile of row v0 or column u0";
    EXPECT_EQ(batch::english(batch::otherFormSetsWords(plan)), oneByGaps);
}

// Two sets are stopped for different reasons: lone has a single tile that shows no base, and odd
// has both a u0 and a u10. No single piece of advice fits both, so the summary falls back to a
// neutral sentence. wood is renamed because its unqueued second tile shows its base.
TEST(ConventionGuard, SetsOfDifferentVerdictsAreSummedUpTogether)
{
    TempFolder folder;
    for (const char* name : {"lone_u1_v1.tif", "odd_u0_v0.exr", "odd_u10_v1.exr", "wood_u1_v1.tif", "wood_u2_v1.tif"})
        folder.write(name);
    batch::RenameQueue queue;
    queue.append(queueFolder(folder.path()), {{"lone_u1_v1.tif", "odd_u0_v0.exr", "wood_u1_v1.tif"}});
    const batch::Plan plan = batch::planBatch(queue, eachToMari, batch::lookAtDisk(queue));
    EXPECT_EQ(plan.counts.rename, 1u);
    EXPECT_EQ(batch::english(batch::otherFormSetsWords(plan)), "2 sets left alone: their names do not fit this conversion");
}

// Tests the detection by itself: which base a set's names show, and which form they are then read
// in under each kind of conversion.
TEST(ConventionGuard, ReadsEachSetsBaseFromTheNamesLookedAt)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        naming::UvBase base;
        // An empty optional means that the set is left alone. For a single u1_v1 the three answers
        // differ: a 1-based conversion reads it, while a 0-based one and the own-base mode do not.
        std::optional<Form> readAsModo, readAsZbrush, readOwnBase; // uvReadingOf under each
    };
    // Tiles are counted, not names: u1_v1 and u01_v001 are the same tile, so that set stays
    // Unknown. Counted as two, it would pass for several tiles with gaps and be taken as 1-based.
    // A lone tile can still settle the base if it lies in row v0 or column u10.
    const std::vector<Case> cases = {
        {"a tile in column u0", {"a_u0_v2.tif", "a_u3_v2.tif"}, naming::UvBase::Zero, std::nullopt, Form::Uv0, Form::Uv0},
        {"a tile in row v0 alone", {"a_u3_v0.tif"}, naming::UvBase::Zero, std::nullopt, Form::Uv0, Form::Uv0},
        {"a tile in column u10 alone", {"a_u10_v1.tif"}, naming::UvBase::One, Form::Uv, std::nullopt, Form::Uv},
        {"several tiles, none in column u0 or row v0", {"a_u1_v1.tif", "a_u2_v1.tif"}, naming::UvBase::OneByGaps, Form::Uv,
         std::nullopt, Form::Uv},
        {"one tile named twice is a single tile", {"a_u1_v1.tif", "a_u01_v001.tif"}, naming::UvBase::Unknown, Form::Uv,
         std::nullopt, std::nullopt},
        {"column u0 and column u10", {"a_u0_v1.tif", "a_u10_v1.tif"}, naming::UvBase::Neither, std::nullopt, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, so the one set it finds has index 0.
        naming::UvSetBases bases;
        for (const std::string& name : c.names)
            bases.look(3, name);
        // Neither of these two names has a u/v part, so they must not open a set of their own or
        // alter the verdict on the existing one.
        bases.look(3, "notes.txt");
        bases.look(3, "a.1001.tif");
        // Stops here if there is no set, because seen(0) below needs one.
        ASSERT_EQ(bases.size(), 1u) << c.what;
        // This name was not among those looked at. A set is found by folder, prefix and extension,
        // whatever tile the name gives.
        EXPECT_EQ(bases.setOf(3, "a_u4_v4.tif"), 0u) << c.what << ": any u/v name of the set belongs to it";
        EXPECT_EQ(bases.setOf(4, "a_u4_v4.tif"), naming::UvSetBases::NoSet) << c.what << ": another folder";
        EXPECT_EQ(bases.setOf(3, "a.1001.tif"), naming::UvSetBases::NoSet) << c.what;
        const naming::UvBase base = bases.seen(0).base();
        EXPECT_EQ(base, c.base) << c.what;
        // With false as the last argument the given form is imposed and the answer is that form or
        // nothing. With true, as in the last check, the set's own base picks the form, so a
        // 0-based set yields Uv0 although Uv is passed.
        EXPECT_EQ(naming::uvReadingOf(base, Form::Uv, false), c.readAsModo) << c.what;
        EXPECT_EQ(naming::uvReadingOf(base, Form::Uv0, false), c.readAsZbrush) << c.what;
        EXPECT_EQ(naming::uvReadingOf(base, Form::Uv, true), c.readOwnBase) << c.what;
    }
}

} // namespace
