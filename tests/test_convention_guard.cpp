/*
 * Checks that u/v tile names read with the wrong base are held back a whole set at a time instead
 * of being given wrong UDIM numbers. The table test writes names to a folder, queues some of them,
 * hands the queue and what lookAtDisk found to planBatch, and compares the status and text of the
 * resulting rows. Queued names, plan entries and expectations are matched by position, so their
 * order matters. Two further tests follow sets across folders and conversions, and question
 * OtherFormSets directly, where look() has to see the names before setOf() can place one.
 */
#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "naming/TileName.h"
#include "naming/TileSets.h"
#include "QueueFolder.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using batch::Status;
using naming::Form;

// Compared letter for letter with reasonText. zeroBased is also the tail of the summary when one
// set is held back, so a change of wording has to fit both places.
const char zeroBased[] = "this set's names are 0-based (ZBrush): pick a conversion from ZBrush";
const char oneBased[] = "this set's names are 1-based (Modo): pick a conversion from Modo";

// One folder, a conversion, and what the plan makes of the queued names: each row's
// status and, for the rest, its new name or its reason.
struct GuardCase {
    const char* what;
    Form from;
    Form to;
    // What the folder holds, which may be more than is queued: a set is judged by the names on
    // disk too, so an unqueued zb_u0_v0.exr holds back a queued zb_u1_v1.exr.
    std::vector<std::string> onDisk;
    // Its order is the order of the plan's entries; expected and outcome run parallel to it and
    // must have the same length.
    std::vector<std::string> queued;
    std::vector<Status> expected;
    std::vector<std::string> outcome; // new name of a rename, else the reason in full
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in GuardCase's namespace;
// without it a failing row would be shown as raw bytes.
void PrintTo(const GuardCase& row, std::ostream* out)
{
    *out << row.what;
}

// The table runs under the suite name Plan/ConventionGuard, which keeps it apart from the plain
// TESTs below that have ConventionGuard as their suite name.
class ConventionGuard : public testing::TestWithParam<GuardCase> {};

TEST_P(ConventionGuard, LeavesASetOfTheOtherBaseAloneWhole)
{
    const GuardCase& row = GetParam();
    TempFolder folder;
    for (const std::string& name : row.onDisk)
        folder.write(name);
    batch::RenameQueue queue;
    queue.append(queueFolder(folder.path()), row.queued);

    // The disk is looked at after the files are written and the queue is filled; an earlier look
    // would not know the names the guard has to judge by.
    const batch::Plan plan = batch::planBatch(queue, {row.from, row.to}, batch::lookAtDisk(queue));
    // Stops the test on a wrong count, because the loop below indexes the plan's entries by the
    // expected rows.
    ASSERT_EQ(plan.entries.size(), row.expected.size());
    for (std::size_t i = 0; i < row.expected.size(); ++i) {
        EXPECT_EQ(plan.entries[i].status, row.expected[i]) << "row " << i << " " << row.queued[i];
        // A rename is judged by its new name, another status by its reason. The explicit
        // std::string gives both branches of the conditional one type.
        const std::string outcome = plan.entries[i].status == Status::Rename ? std::string(plan.newName(i))
                                                                             : batch::reasonText(queue, plan, i);
        EXPECT_EQ(outcome, row.outcome[i]) << "row " << i << " " << row.queued[i];
        if (plan.entries[i].status == Status::OtherConvention) {
            EXPECT_EQ(batch::shortReasonText(queue, plan, i), row.outcome[i]) << "the row says it in full";
        }
    }
    // order holds indexes into entries and is what a run goes through, so a held-back entry must
    // not turn up in it.
    for (std::size_t i : plan.order)
        EXPECT_EQ(plan.entries[i].status, Status::Rename) << "only renames are run";
}

// The expectations follow from UDIM = 1001 + column + 10 × row, counted from 0, with columns 0 to
// 9. Read 0-based, u1_v1 is 1001 + 1 + 10 = 1012; read 1-based it is 1001, and u10_v1 is 1010. A u
// or v of 0 therefore cannot be 1-based, a U of 10 cannot be 0-based, and one such name stops its
// set. A set with both is stopped under either reading, the reason naming the base that was not
// chosen. Tests are named by index, since GoogleTest allows no spaces in a name.
INSTANTIATE_TEST_SUITE_P(
    Plan, ConventionGuard,
    testing::Values(
        GuardCase{"a u0 read 1-based stops its whole set",
                  Form::Uv, Form::Udim,
                  {"zb_u0_v0.exr", "zb_u1_v0.exr", "zb_u1_v1.exr"},
                  {"zb_u0_v0.exr", "zb_u1_v0.exr", "zb_u1_v1.exr"},
                  {Status::OtherConvention, Status::OtherConvention, Status::OtherConvention},
                  {zeroBased, zeroBased, zeroBased}},
        GuardCase{"a v0 alone read 1-based stops its set too",
                  Form::Uv, Form::Udim,
                  {"zb_u2_v0.exr", "zb_u2_v1.exr"},
                  {"zb_u2_v1.exr", "zb_u2_v0.exr"},
                  {Status::OtherConvention, Status::OtherConvention},
                  {zeroBased, zeroBased}},
        GuardCase{"a u0 written with a leading zero counts",
                  Form::Uv, Form::Udim,
                  {"zb_u00_v1.exr", "zb_u1_v1.exr"},
                  {"zb_u1_v1.exr"},
                  {Status::OtherConvention},
                  {zeroBased}},
        GuardCase{"read 0-based the same set is renamed",
                  Form::Uv0, Form::Udim,
                  {"zb_u0_v0.exr", "zb_u1_v0.exr", "zb_u1_v1.exr"},
                  {"zb_u0_v0.exr", "zb_u1_v0.exr", "zb_u1_v1.exr"},
                  {Status::Rename, Status::Rename, Status::Rename},
                  {"zb.1001.exr", "zb.1002.exr", "zb.1012.exr"}},
        GuardCase{"a 1-based conversion to ZBrush names is guarded as well",
                  Form::Uv, Form::Uv0,
                  {"zb_u0_v1.exr", "zb_u1_v1.exr"},
                  {"zb_u0_v1.exr", "zb_u1_v1.exr"},
                  {Status::OtherConvention, Status::OtherConvention},
                  {zeroBased, zeroBased}},
        GuardCase{"a U of 10 read 0-based stops its whole set",
                  Form::Uv0, Form::Udim,
                  {"modo_u1_v1.tif", "modo_u10_v1.tif", "modo_u5_v2.tif"},
                  {"modo_u1_v1.tif", "modo_u10_v1.tif", "modo_u5_v2.tif"},
                  {Status::OtherConvention, Status::OtherConvention, Status::OtherConvention},
                  {oneBased, oneBased, oneBased}},
        GuardCase{"a 0-based conversion to Modo names is guarded as well",
                  Form::Uv0, Form::Uv,
                  {"modo_u1_v1.tif", "modo_u10_v1.tif"},
                  {"modo_u1_v1.tif"},
                  {Status::OtherConvention},
                  {oneBased}},
        GuardCase{"read 1-based a U of 10 is renamed",
                  Form::Uv, Form::Udim,
                  {"modo_u1_v1.tif", "modo_u10_v1.tif"},
                  {"modo_u1_v1.tif", "modo_u10_v1.tif"},
                  {Status::Rename, Status::Rename},
                  {"modo.1001.tif", "modo.1010.tif"}},
        GuardCase{"a u0 in a file that is not queued still stops the queued ones of its set",
                  Form::Uv, Form::Udim,
                  {"zb_u0_v0.exr", "zb_u1_v1.exr", "zb_u2_v1.exr"},
                  {"zb_u1_v1.exr", "zb_u2_v1.exr"},
                  {Status::OtherConvention, Status::OtherConvention},
                  {zeroBased, zeroBased}},
        GuardCase{"other sets of the folder, by prefix or by extension, are renamed",
                  Form::Uv, Form::Udim,
                  {"zb_u0_v0.exr", "zb_u1_v1.exr", "zb_u1_v1.tif", "zb2_u1_v1.exr", "wood_u1_v1.exr"},
                  {"zb_u1_v1.exr", "zb_u1_v1.tif", "zb2_u1_v1.exr", "wood_u1_v1.exr", "zb_u0_v0.exr"},
                  {Status::OtherConvention, Status::Rename, Status::Rename, Status::Rename, Status::OtherConvention},
                  {zeroBased, "zb.1001.tif", "zb2.1001.exr", "wood.1001.exr", zeroBased}},
        GuardCase{"a set holding both a u0 and a U of 10 is no set of either base",
                  Form::Uv0, Form::Udim,
                  {"odd_u0_v0.exr", "odd_u10_v1.exr"},
                  {"odd_u0_v0.exr", "odd_u10_v1.exr"},
                  {Status::OtherConvention, Status::OtherConvention},
                  {oneBased, oneBased}},
        GuardCase{"the same read 1-based",
                  Form::Uv, Form::Udim,
                  {"odd_u0_v0.exr", "odd_u10_v1.exr"},
                  {"odd_u0_v0.exr", "odd_u10_v1.exr"},
                  {Status::OtherConvention, Status::OtherConvention},
                  {zeroBased, zeroBased}},
        GuardCase{"UDIM names have no such doubt: read as UDIM, u/v names of either base change nothing",
                  Form::Udim, Form::Uv,
                  {"wood.1001.tif", "wood.1012.tif", "wood_u0_v0.tif", "wood_u10_v1.tif"},
                  {"wood.1001.tif", "wood.1012.tif", "wood_u0_v0.tif", "wood_u10_v1.tif"},
                  {Status::Rename, Status::Rename, Status::NotTile, Status::NotTile},
                  {"wood_u1_v1.tif", "wood_u2_v2.tif", "not a tile name", "not a tile name"}},
        GuardCase{"the same towards ZBrush names",
                  Form::Udim, Form::Uv0,
                  {"wood.1001.tif", "wood_u1_v0.tif", "wood_u10_v1.tif"},
                  {"wood.1001.tif", "wood_u1_v0.tif", "wood_u10_v1.tif"},
                  {Status::Rename, Status::NotTile, Status::NotTile},
                  {"wood_u0_v0.tif", "not a tile name", "not a tile name"}},
        GuardCase{"a repeat of a guarded entry is a repeat",
                  Form::Uv, Form::Udim,
                  {"zb_u0_v1.exr"},
                  {"zb_u0_v1.exr", "zb_u0_v1.exr"},
                  {Status::OtherConvention, Status::Repeat},
                  {zeroBased, "a repeat of an earlier entry"}}),
    [](const testing::TestParamInfo<GuardCase>& info) { return "Case" + std::to_string(info.index); });

// A set is told apart by folder, prefix and extension. Both folders hold a head set in .exr, so a
// guard that ignored the folder would hold back modo's entry as well.
TEST(ConventionGuard, ASetIsOneFolderAndTheSummarySaysWhy)
{
    TempFolder root;
    root.makeFolder("zbrush");
    root.makeFolder("modo");
    // arm_u0_v1.exr is on disk from the start but queued later, which lets the first plan show
    // that a set with no queued name is not listed.
    for (const char* name : {"zbrush/head_u0_v0.exr", "zbrush/head_u1_v1.exr", "zbrush/arm_u0_v1.exr", "modo/head_u1_v1.exr"})
        root.write(name);
    batch::RenameQueue queue;
    queue.append(queueFolder(root.file("zbrush")), {"head_u0_v0.exr", "head_u1_v1.exr"});
    queue.append(queueFolder(root.file("modo")), {"head_u1_v1.exr"});

    batch::Plan plan = batch::planBatch(queue, {Form::Uv, Form::Udim}, batch::lookAtDisk(queue));
    EXPECT_EQ(plan.entries[0].status, Status::OtherConvention);
    EXPECT_EQ(plan.entries[1].status, Status::OtherConvention);
    EXPECT_EQ(plan.entries[2].status, Status::Rename) << "the same prefix in another folder is another set";
    ASSERT_EQ(plan.otherFormSets.size(), 1u) << "arm_ is not queued, so not the plan's";
    // The 0 stands for the folder queued first, and the form is the one the names are in, Uv0, not
    // the Uv they were read with.
    EXPECT_EQ(plan.otherFormSets[0], (naming::OtherFormSet{0, "head", ".exr", Form::Uv0}));
    EXPECT_EQ(plan.counts.otherConvention, 2u);
    EXPECT_EQ(plan.counts.rename, 1u);
    EXPECT_TRUE(batch::isProblem(Status::OtherConvention));
    // The two held-back entries appear in none of the three counts; the reason after the semicolon
    // accounts for them.
    EXPECT_EQ(batch::summaryText(plan), std::string("1 to rename, 0 left alone, 0 conflicts; ") + zeroBased);

    // The plan is made anew to take in the added entry. With head and arm both held back, the
    // summary counts the sets instead of giving the one-set reason.
    queue.append(queueFolder(root.file("zbrush")), {"arm_u0_v1.exr"});
    plan = batch::planBatch(queue, {Form::Uv, Form::Udim}, batch::lookAtDisk(queue));
    EXPECT_EQ(batch::summaryText(plan),
              "1 to rename, 0 left alone, 0 conflicts; 2 sets' names are 0-based (ZBrush): pick a conversion from ZBrush");

    // Read 0-based, modo's head_u1_v1.exr is renamed too, now as 1012: its folder has no U of 10
    // to speak against that reading.
    plan = batch::planBatch(queue, {Form::Uv0, Form::Udim}, batch::lookAtDisk(queue));
    EXPECT_EQ(plan.counts.rename, 4u);
    EXPECT_TRUE(plan.otherFormSets.empty());
    EXPECT_EQ(batch::summaryText(plan), "4 to rename, 0 left alone, 0 conflicts");
}

TEST(ConventionGuard, FindsTheSetsOfNamesAsTheyAreLookedAt)
{
    // A set is listed once a name proves the other base: a_u0_v2 and b_u3_v0 do so here, while
    // a_u0_v3 adds no second entry for a. c_u10_v1 is a proper 1-based name and notes.txt is no
    // tile name.
    naming::OtherFormSets oneBasedReading(Form::Uv);
    for (const char* name : {"a_u1_v1.tif", "a_u0_v2.tif", "b_u3_v0.tif", "c_u10_v1.tif", "a_u0_v3.tif", "notes.txt"})
        oneBasedReading.look(7, name);
    EXPECT_EQ(oneBasedReading.sets(), (std::vector<naming::OtherFormSet>{{7, "a", ".tif", Form::Uv0}, {7, "b", ".tif", Form::Uv0}}));
    // setOf gives a position in sets(), so 0 is a and 1 is b. The name asked about need not have
    // been looked at or prove anything itself; another folder, an unlisted prefix or a UDIM name
    // gives NoSet.
    EXPECT_EQ(oneBasedReading.setOf(7, "a_u4_v4.tif"), 0u);
    EXPECT_EQ(oneBasedReading.setOf(7, "b_u10_v9.tif"), 1u) << "any u/v name of the set belongs to it";
    EXPECT_EQ(oneBasedReading.setOf(8, "a_u4_v4.tif"), naming::OtherFormSets::NoSet);
    EXPECT_EQ(oneBasedReading.setOf(7, "c_u1_v1.tif"), naming::OtherFormSets::NoSet);
    EXPECT_EQ(oneBasedReading.setOf(7, "a.1001.tif"), naming::OtherFormSets::NoSet);

    // The mirror case: 0 is a proper value here and 10 is the proof. U runs from 0 to 9 in one
    // base and from 1 to 10 in the other, so 11 says nothing about d.
    naming::OtherFormSets zeroBasedReading(Form::Uv0);
    for (const char* name : {"a_u1_v1.tif", "a_u0_v2.tif", "c_u10_v1.tif", "d_u11_v1.tif"})
        zeroBasedReading.look(0, name);
    EXPECT_EQ(zeroBasedReading.sets(), (std::vector<naming::OtherFormSet>{{0, "c", ".tif", Form::Uv}}))
        << "a U of 11 is a tile in neither base";

    // A UDIM reading has no second base to confuse it with, so neither kind of telltale name makes
    // a set.
    naming::OtherFormSets udimReading(Form::Udim);
    udimReading.look(0, "a_u0_v0.tif");
    udimReading.look(0, "a_u10_v1.tif");
    EXPECT_TRUE(udimReading.sets().empty());
}

} // namespace
