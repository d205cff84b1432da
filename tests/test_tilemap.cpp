/*
 * Tests the tile map in two layers. The first builds a queue and a plan, or a list of file names,
 * and checks the resulting sets, cells, states and rows without widgets. The second starts the
 * main window in a folder of real files, opens the map and checks colours, tooltips, clicks,
 * accessibility, placement and scrolling. A tile number is 1001 + column + 10 * row, both counted
 * from 0, so wood_u2_v2 is 1012 when u and v count from 1. The window tests rely on a fixed order:
 * write the files, enter the folder, create the form, open the map, then ask the canvas.
 */
#include "QueueModel.h"
#include "batch/TileMap.h"
#include "TileMapCanvas.h"
#include "TileMapWindow.h"
#include "Unit1.h"
#include "platform/fs/FolderNames.h"
#include "WindowSupport.h"
#include "QueueFolder.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QHelpEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>

#include <filesystem>
#include <map>
#include <unistd.h>

// Declared outside the unnamed namespace, beside TileRows, because GoogleTest looks the printer up
// by its argument's namespace.
inline void PrintTo(const TileRows& rows, std::ostream* out)
{
    *out << "rows " << rows.first << "-" << rows.last;
}

namespace {

// ---------------------------------------------------------------------------------------
// What the map shows, worked out without widgets.



std::map<int, TileState> statesOf(const TileMapSet& set, int from, int to)
{
    std::map<int, TileState> states;
    for (int udim = from; udim <= to; ++udim)
        states[udim] = stateAt(set, udim);
    return states;
}

// Runs the real planner over real files. u3_v1 conflicts because wood.1003.tif is on disk, u4_v1
// and u04_v1 both want 1004, and u5_v1 was never written. The highest column in use is 5, so
// 1006-1010 and 1016-1020 lie beyond the layout, while the gaps within five columns, such as 1011,
// are holes.
TEST(TileMapData, QueuedTilesTakeThePlansStateWithHolesBetween)
{
    TempFolder folder;
    for (const char* name : {"wood_u1_v1.tif", "wood_u3_v1.tif", "wood.1003.tif", "wood_u4_v1.tif", "wood_u04_v1.tif",
                             "wood_u2_v2.tif"})
        folder.write(name);
    batch::RenameQueue queue;
    // wood_u5_v1.tif was never there: it is missing.
    queue.append(queueFolder(folder.path()), {{"wood_u1_v1.tif", "wood_u3_v1.tif", "wood.1003.tif", "wood_u4_v1.tif",
                                              "wood_u04_v1.tif", "wood_u5_v1.tif", "wood_u2_v2.tif"}});
    const batch::Plan plan = batch::planBatch(queue, {}, batch::lookAtDisk(queue));

    const TileMap map = tileMapOfQueue(queue, plan, {naming::Form::Uv, naming::Form::Udim});
    ASSERT_EQ(map.sets.size(), 1u) << "wood.1003.tif is no u/v tile";
    EXPECT_TRUE(map.queued);
    const TileMapSet& set = map.sets[0];
    EXPECT_EQ(set.folder, folder.path());
    EXPECT_EQ(set.prefix, "wood");
    EXPECT_EQ(set.extension, ".tif");
    using S = TileState;
    const std::map<int, TileState> expected{
        {1001, S::Rename},   {1002, S::Hole},        {1003, S::Conflict}, {1004, S::Conflict},
        {1005, S::Unavailable}, {1006, S::Beyond},   {1007, S::Beyond},   {1008, S::Beyond},
        {1009, S::Beyond},   {1010, S::Beyond},      {1011, S::Hole},     {1012, S::Rename},
        {1013, S::Hole},     {1014, S::Hole},        {1015, S::Hole},     {1016, S::Beyond},
        {1017, S::Beyond},   {1018, S::Beyond},      {1019, S::Beyond},   {1020, S::Beyond}};
    EXPECT_EQ(statesOf(set, 1001, 1020), expected);
    EXPECT_EQ(set.rows, (std::vector<TileRows>{{0, 0}, {1, 1}}));
    // These count tiles and not files: 1001 and 1012 are renamed, 1003 and 1004 conflict, though
    // two files share 1004. With the missing 1005 that makes the five tiles of the summary.
    EXPECT_EQ(set.renameCount, 2u);
    EXPECT_EQ(set.conflictCount, 2u);
    EXPECT_EQ(set.unavailableCount, 1u);
    EXPECT_EQ(set.summary.tileCount, 5u);
    EXPECT_EQ(naming::udimRangesText(set.summary.holes), "1002, 1011, 1013-1015")
        << "the layout is five columns wide: the rest of each row is not missing";

    // An entry is a position in the queue, counted from 0 and including files that are no tile:
    // wood.1003.tif holds position 2, so wood_u4_v1.tif is 3. A hole has no cell, hence the null
    // pointer for 1002.
    const TileCell* shared = cellAt(set, 1004);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->fileCount, 2u);
    EXPECT_EQ(shared->entry, 3u) << "the first of the two files";
    EXPECT_EQ(cellAt(set, 1003)->entry, 1u);
    EXPECT_EQ(cellAt(set, 1002), nullptr);
}

// Each status a plan can give a tile's one file, and the state its tile is drawn in.
struct StatusCase {
    const char* name;
    batch::Status status;
    TileState state;
};
void PrintTo(const StatusCase& tableCase, std::ostream* out) { *out << tableCase.name; }

class TileStateOfStatus : public testing::TestWithParam<StatusCase> {};

// The plan is filled in by hand and the folder does not exist, so the state can come only from the
// status given. Plan entries match queue entries by position, which is why there is exactly one of
// each.
TEST_P(TileStateOfStatus, FollowsThePlanNotTheName)
{
    batch::RenameQueue queue;
    queue.append(batch::QueueFolder{"/no/such/folder", {}}, {{"wood_u1_v1.tif"}});
    batch::Plan plan;
    plan.entries.resize(1);
    plan.entries[0].status = GetParam().status;
    plan.newNames.push_back("wood.1001.tif");
    const TileMap map = tileMapOfQueue(queue, plan, {naming::Form::Uv, naming::Form::Udim});
    ASSERT_EQ(map.sets.size(), 1u);
    EXPECT_EQ(stateAt(map.sets[0], 1001), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(
    TileMapData, TileStateOfStatus,
    testing::Values(StatusCase{"Rename", batch::Status::Rename, TileState::Rename},
                    StatusCase{"SharedName", batch::Status::SharedName, TileState::Conflict},
                    StatusCase{"Taken", batch::Status::Taken, TileState::Conflict},
                    StatusCase{"Missing", batch::Status::Missing, TileState::Unavailable},
                    StatusCase{"BadFolder", batch::Status::BadFolder, TileState::Unavailable}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// Several files of one tile: the most serious state wins, and its first entry is the
// one a click selects.
struct SharedTileCase {
    const char* name;
    // One status for each queue position, in queue order.
    std::vector<batch::Status> statuses; // of wood_u1_v1, wood_u1_v1 again, wood_u01_v1, wood_u001_v1
    TileState state;
    // Queue position of the first file that has the winning state, not simply of the first file on
    // the tile.
    std::size_t entry;
};
void PrintTo(const SharedTileCase& tableCase, std::ostream* out) { *out << tableCase.name; }

class SeveralFilesOfOneTile : public testing::TestWithParam<SharedTileCase> {};

// The four names all read as u = 1, v = 1 and so fall on tile 1001. A repeated name still counts
// as a file, hence the count of 4, but the rows below show that it does not supply the entry.
TEST_P(SeveralFilesOfOneTile, TakeTheMostSeriousState)
{
    batch::RenameQueue queue;
    queue.append(batch::QueueFolder{"/no/such/folder", {}},
                 {{"wood_u1_v1.tif", "wood_u1_v1.tif", "wood_u01_v1.tif", "wood_u001_v1.tif"}});
    batch::Plan plan;
    for (batch::Status status : GetParam().statuses) {
        plan.entries.push_back({.status = status});
        plan.newNames.push_back("wood.1001.tif");
    }
    const TileMap map = tileMapOfQueue(queue, plan, {naming::Form::Uv, naming::Form::Udim});
    ASSERT_EQ(map.sets.size(), 1u);
    const TileCell* cell = cellAt(map.sets[0], 1001);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->fileCount, 4u);
    EXPECT_EQ(cell->state, GetParam().state);
    EXPECT_EQ(cell->entry, GetParam().entry);
}

using St = batch::Status;
// Conflict outranks unavailable, which outranks rename. In ConflictOverMissing the statuses are
// Missing, Repeat, SharedName, SharedName: the conflict wins and its first holder is position 2.
// With a Repeat at the front of the queue, the entry moves on to position 1.
INSTANTIATE_TEST_SUITE_P(
    TileMapData, SeveralFilesOfOneTile,
    testing::Values(SharedTileCase{"AllRenamed", {St::Rename, St::Repeat, St::Rename, St::Rename}, TileState::Rename, 0},
                    SharedTileCase{"ConflictOverRename", {St::Rename, St::Repeat, St::Rename, St::Taken}, TileState::Conflict, 3},
                    SharedTileCase{"ConflictOverMissing", {St::Missing, St::Repeat, St::SharedName, St::SharedName},
                                   TileState::Conflict, 2},
                    SharedTileCase{"MissingOverRename", {St::Rename, St::Repeat, St::Missing, St::Rename},
                                   TileState::Unavailable, 2},
                    SharedTileCase{"RepeatFirstInTheQueue", {St::Repeat, St::Rename, St::Rename, St::Rename},
                                   TileState::Rename, 1}),
    [](const testing::TestParamInfo<SharedTileCase>& info) { return std::string(info.param.name); });

// The same queue is grouped under three from forms. Files that do not fit the form drop out, and
// the sets come ordered by folder, prefix and extension whatever the queue order.
TEST(TileMapData, SetsAreOneFolderPrefixAndExtensionOfTheFromForm)
{
    batch::RenameQueue queue;
    queue.append(batch::QueueFolder{"/a", {1, 1}}, {{"wood_u1_v1.tif", "wood_u2_v1.png", "wood.1001.tif", "rock_u0_v0.tif"}});
    queue.append(batch::QueueFolder{"/b", {1, 2}}, {{"wood_u1_v1.tif"}});
    batch::Plan plan;
    // The entries keep their default status; just the grouping and the tile numbers are compared
    // here.
    plan.entries.resize(queue.size());

    const auto names = [&](naming::Form from) {
        std::vector<std::string> sets;
        // Each set becomes one line of folder, prefix, extension and its first tile. Taking the
        // first cell relies on a set having at least one.
        for (const TileMapSet& set : tileMapOfQueue(queue, plan, {from, naming::Form::Udim}).sets)
            sets.push_back(set.folder + "/" + set.prefix + " " + set.extension + " " + std::to_string(set.cells.front().udim));
        return sets;
    };
    EXPECT_EQ(names(naming::Form::Uv),
              (std::vector<std::string>{"/a/wood .png 1002", "/a/wood .tif 1001", "/b/wood .tif 1001"}))
        << "rock_u0_v0 is no 1-based tile";
    // Counted from 0, the same names move: u1_v1 becomes 1001 + 1 + 10 = 1012 and u2_v1 becomes
    // 1013. rock_u0_v0, refused when counting from 1, is now tile 1001.
    EXPECT_EQ(names(naming::Form::Uv0), (std::vector<std::string>{"/a/rock .tif 1001", "/a/wood .png 1013",
                                                                  "/a/wood .tif 1012", "/b/wood .tif 1012"}));
    EXPECT_EQ(names(naming::Form::Udim), std::vector<std::string>{"/a/wood .tif 1001"});

    // Each set in its own base: as the plan read each entry.
    const naming::Conversion eachSetsBase{naming::Form::Uv, naming::Form::Udim, naming::UdimSeparator::Dot, true};
    batch::RenameQueue mixed;
    // zb has a u0_v0 and so counts from 0, which makes its u1_v1 1012. wood counts from 1, which
    // makes its u2_v2 1012 as well. The lone u1_v1 could be either and is left out.
    mixed.append(batch::QueueFolder{"/a", {1, 1}},
                 {{"zb_u0_v0.exr", "zb_u1_v1.exr", "wood_u1_v1.tif", "wood_u2_v2.tif", "lone_u1_v1.tif"}});
    plan = batch::planBatch(mixed, eachSetsBase, batch::DiskView());
    std::vector<std::string> own;
    for (const TileMapSet& set : tileMapOfQueue(mixed, plan, eachSetsBase).sets) {
        std::string cells = set.prefix;
        for (const TileCell& cell : set.cells)
            cells.append(" ").append(std::to_string(cell.udim));
        own.push_back(cells);
    }
    EXPECT_EQ(own, (std::vector<std::string>{"wood 1001 1012", "zb 1001 1012"}))
        << "each set placed in its own base; a single tile tells none and is not drawn";
}

// The png and the tif are separate sets, so a_u1_v0.png does not fill tile 1002 of the tif set.
// The extension orders them, which puts .tif at index 1.
TEST(TileMapData, FolderFilesArePresentAndNothingIsQueued)
{
    const std::vector<std::string_view> names{"notes.txt", "a_u0_v0.tif", "a_u2_v0.tif", "a_u1_v0.png"};
    const TileMap map = tileMapOfFolder("/tex", names, {naming::Form::Uv0, naming::Form::Udim});
    EXPECT_FALSE(map.queued);
    ASSERT_EQ(map.sets.size(), 2u);
    EXPECT_EQ(map.sets[1].extension, ".tif");
    EXPECT_EQ(map.sets[1].folder, "/tex");
    EXPECT_EQ(statesOf(map.sets[1], 1001, 1004),
              (std::map<int, TileState>{{1001, TileState::Present}, {1002, TileState::Hole},
                                        {1003, TileState::Present}, {1004, TileState::Beyond}}));
    // The position counts notes.txt as well, so that it can be used directly as a row of the file
    // list.
    EXPECT_EQ(cellAt(map.sets[1], 1003)->entry, 2u) << "the file list's row";
    EXPECT_EQ(map.sets[1].renameCount + map.sets[1].conflictCount + map.sets[1].unavailableCount, 0u);
}

// Rows are counted from 0 at tile 1001, ten tiles to a row, and each range includes both ends.
struct RowsCase {
    const char* name;
    std::vector<std::string_view> files;
    std::vector<TileRows> rows;
};
void PrintTo(const RowsCase& tableCase, std::ostream* out) { *out << tableCase.name; }

class RowsOfASet : public testing::TestWithParam<RowsCase> {};

TEST_P(RowsOfASet, ReachTheHighestTileAndFoldLongEmptyRuns)
{
    // The Udim form lets a case name its tile directly: the row is (number - 1001) / 10 rounded
    // down, so 5001 is in row 400.
    const TileMap map = tileMapOfFolder("/tex", GetParam().files, {naming::Form::Udim, naming::Form::Uv});
    ASSERT_EQ(map.sets.size(), 1u);
    EXPECT_EQ(map.sets[0].rows, GetParam().rows);
}

// Rows start at 0 even when the lowest tile is higher up. One or two empty rows in succession stay
// separate; from three on they become a single range, as with 1001 and 1041, where rows 1 to 3
// fold. For the highest number, 2147482646 / 10 gives row 214748264 with one range below it.
INSTANTIATE_TEST_SUITE_P(
    TileMapData, RowsOfASet,
    testing::Values(RowsCase{"OneTile", {"w.1001.tif"}, {{0, 0}}},
                    RowsCase{"SecondRowOnly", {"w.1011.tif"}, {{0, 0}, {1, 1}}},
                    RowsCase{"TwoEmptyRowsAreDrawn", {"w.1001.tif", "w.1031.tif"}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
                    RowsCase{"ThreeEmptyRowsAreOneBand", {"w.1001.tif", "w.1041.tif"}, {{0, 0}, {1, 3}, {4, 4}}},
                    RowsCase{"FarTileAlone", {"w.5001.tif"}, {{0, 399}, {400, 400}}},
                    RowsCase{"HighestNumber", {"w.2147483647.tif"}, {{0, 214748263}, {214748264, 214748264}}}),
    [](const testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The window, started in a fresh folder of real files, with the event loop running.

class TileMapInTheWindow : public testing::Test {
protected:
    // Each file holds its own name as content. The current folder is changed before the form is
    // created, because the form lists the folder the process is in when it starts.
    void start(const std::vector<std::string>& files)
    {
        for (const std::string& name : files)
            folder.write(name, name);
        ASSERT_EQ(::chdir(folder.path().c_str()), 0);
        Form1 = new TForm1;
        ASSERT_TRUE(showMainWindow());
    }
    // The tooltip goes first, while the widgets it was shown for still exist. Form1 is a global,
    // so it is cleared after the delete to leave no dangling pointer for the next test. Leaving
    // the folder comes before the folder member is destroyed.
    void TearDown() override
    {
        QToolTip::hideText();
        delete Form1;
        Form1 = nullptr;
        ASSERT_EQ(::chdir("/"), 0);
    }

    QToolButton* button() const { return Form1->findChild<QToolButton*>("TileMapButton"); }
    TileMapWindow* mapWindow() const { return Form1->findChild<TileMapWindow*>(); }
    // Works only once the map has been opened, as there is no check for a missing window. Closing
    // the map does not matter, since the window stays a child of the form.
    TileMapCanvas* canvas() const { return mapWindow()->canvas(); }
    // Opens the map with its button and waits until it is on screen.
    TileMapWindow* open()
    {
        QTest::mouseClick(button(), Qt::LeftButton);
        TileMapWindow* window = mapWindow();
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window, Patience));
        }
        return window;
    }
    // The colour the canvas painted inside a tile, away from its number.
    QColor paintedColour(std::size_t set, int udim) const
    {
        const QRect cell = canvas()->cellRect(set, udim);
        return canvas()->grab().toImage().pixelColor(cell.topLeft() + QPoint(3, 3));
    }
    void addAll() const { QTest::mouseClick(Form1->Button3, Qt::LeftButton); }
    // The row of the queue that holds name.
    int queueRow(const QString& name) const
    {
        QAbstractItemModel* model = Form1->ListBox1->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == name)
                return row;
        }
        return -1;
    }
    std::vector<int> selectedQueueRows() const
    {
        std::vector<int> rows;
        for (const QModelIndex& index : Form1->ListBox1->selectionModel()->selectedIndexes())
            rows.push_back(index.row());
        // The selection model promises no order, so the rows are sorted to compare with a fixed
        // list.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Runs the event loop until window is the active one, for at most two seconds.
    static bool becomesActive(QWidget* window)
    {
        return QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, Patience);
    }
    // What hovering over a tile shows.
    QString toolTipOver(std::size_t set, int udim) const { return ::toolTipOver(canvas(), set, udim); }

    // GoogleTest makes a new fixture for each test, so each window test begins with an empty
    // folder of its own.
    TempFolder folder;
};

TEST_F(TileMapInTheWindow, TheButtonSitsInFreeSpaceOfTheWindow)
{
    start({});
    ASSERT_NE(button(), nullptr);
    const QRect place = button()->geometry();
    EXPECT_EQ(Form1->designExtent(), QSize(553, 601)) << "the window's extent is as designed";
    EXPECT_TRUE(QRect(QPoint(0, 0), Form1->designExtent()).contains(place));
    // Looks at direct children only, since their geometry is in the form's coordinates like the
    // button's. Separate windows and scroll bars are skipped.
    for (QWidget* control : Form1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control == button() || control->isWindow() || qobject_cast<QScrollBar*>(control))
            continue;
        EXPECT_FALSE(control->geometry().intersects(place)) << control->objectName().toStdString();
    }
    EXPECT_EQ(button()->focusPolicy(), Qt::NoFocus) << "the tab order of the window stays as it was";
}

// The question is whether closing a window ends the program, so the steps run inside a real event
// loop, started by exec further down. The captured flags live until exec returns and are read
// afterwards.
TEST_F(TileMapInTheWindow, ButtonAndCtrlTOpenOneToolWindowAndClosingItKeepsTheProgramRunning)
{
    start({"wood_u1_v1.tif"});
    bool checked = false;
    bool runningAfterwards = false;
    bool gaveUp = false;
    QTimer::singleShot(0, Form1, [&] {
        TileMapWindow* window = open();
        // ASSERT leaves just this lambda. checked then stays false, and the ten-second timer ends
        // the loop.
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), "Tile map");
        EXPECT_TRUE(window->isWindow());
        EXPECT_EQ(window->parentWidget(), Form1);
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the map is not modal";
        EXPECT_TRUE(becomesActive(window));

        // The main window goes on working while the map is open.
        addAll();
        EXPECT_EQ(Form1->ListBox1->model()->rowCount(), 1);

        window->close();
        EXPECT_FALSE(window->isVisible());
        // A shortcut reaches the window that is active, so the form has to be active before Ctrl+T
        // is sent.
        Form1->activateWindow();
        EXPECT_TRUE(becomesActive(Form1));
        QTest::keyClick(Form1, Qt::Key_T, Qt::ControlModifier);
        EXPECT_TRUE(window->isVisible()) << "Ctrl+T opens it again";
        EXPECT_EQ(mapWindow(), window);

        // Opening it while it is open raises the same window.
        Form1->activateWindow();
        EXPECT_TRUE(becomesActive(Form1));
        QTest::mouseClick(button(), Qt::LeftButton);
        EXPECT_TRUE(becomesActive(window));
        EXPECT_EQ(Form1->findChildren<TileMapWindow*>().size(), 1);
        checked = true;

        window->close();
        // The pause gives a quit caused by closing the map time to take effect. Had the loop ended
        // by then, this timer would not fire and runningAfterwards would stay false.
        QTimer::singleShot(300, Form1, [&] {
            runningAfterwards = true;
            Form1->close();
        });
    });
    // Keeps a program that does not end from hanging the test run: after ten seconds it leaves the
    // loop and records that in gaveUp.
    QTimer::singleShot(10000, qApp, [&] {
        gaveUp = true;
        QApplication::exit(1);
    });
    QApplication::exec();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(runningAfterwards) << "closing the map ended the program";
    EXPECT_FALSE(gaveUp) << "closing the main window did not end the program";
}

// Beside the main window where the screen has room for it, and on the screen always: a
// screen too narrow for both side by side has the map at its right edge, over the form.
TEST_F(TileMapInTheWindow, OpensBesideTheMainWindowAndWhollyOnTheScreen)
{
    start({"wood_u1_v1.tif"});
    TileMapWindow* window = open();
    ASSERT_NE(window, nullptr);
    // Lets pending move and resize events be handled before the frames are measured.
    QApplication::processEvents();
    const QRect room = Form1->screen()->availableGeometry();
    const QRect map = window->frameGeometry(), form = Form1->frameGeometry();
    EXPECT_TRUE(room.contains(map)) << map.x() << "," << map.y() << " " << map.width() << "x" << map.height() << " on "
                                    << room.width() << "x" << room.height();
    // Either side will do, with a gap of 8 pixels. For example, with the screen's right edge at
    // 799 and the form's at 552, 247 pixels are free on the right, too few for a map 300 wide,
    // which needs 308.
    if (room.right() - form.right() >= map.width() + 8 || form.left() - room.left() >= map.width() + 8) {
        EXPECT_FALSE(map.intersects(form)) << "there was room beside the form";
    } else {
        EXPECT_LT(room.right() - map.right(), 16) << "no room beside the form: at the screen's right edge";
    }
    // At the form's height, or as near it as a frame not known yet lets the map come.
    EXPECT_LE(map.top(), form.top());
    EXPECT_GE(map.top(), form.top() - 32);
}

TEST_F(TileMapInTheWindow, TilesArePaintedInThePlansStateWithAHoleAndAConflict)
{
    // u3_v1 collides with wood.1003.tif on disk, and u1_v2 lands on 1011. Column 3 is the last in
    // use, which makes 1012 a hole and 1004 beyond the layout.
    start({"wood_u1_v1.tif", "wood_u3_v1.tif", "wood.1003.tif", "wood_u1_v2.tif"});
    addAll();
    open();
    ASSERT_EQ(canvas()->map().sets.size(), 1u);
    EXPECT_EQ(headingOf(mapWindow()), "1 texture set in the queue.");
    const std::map<int, TileState> expected{{1001, TileState::Rename}, {1002, TileState::Hole},
                                            {1003, TileState::Conflict}, {1012, TileState::Hole},
                                            {1011, TileState::Rename}};
    // State and colour are checked apart, so a failure tells whether the map was worked out
    // wrongly or painted wrongly.
    for (const auto& [udim, state] : expected) {
        EXPECT_EQ(stateAt(canvas()->map().sets[0], udim), state) << udim;
        EXPECT_EQ(paintedColour(0, udim), TileMapCanvas::colourOf(state)) << udim;
    }
    // If two states shared a colour, the comparisons above could not tell them apart.
    EXPECT_NE(TileMapCanvas::colourOf(TileState::Rename), TileMapCanvas::colourOf(TileState::Conflict));
    EXPECT_EQ(stateAt(canvas()->map().sets[0], 1004), TileState::Beyond) << "beyond the last used column";
    EXPECT_NE(paintedColour(0, 1004), TileMapCanvas::colourOf(TileState::Hole));
    // Screen y grows downwards, so the second row, lying above the first, has the smaller values.
    EXPECT_LT(canvas()->cellRect(0, 1011).bottom(), canvas()->cellRect(0, 1001).top()) << "row 1001-1010 at the bottom";
    EXPECT_LT(canvas()->cellRect(0, 1001).left(), canvas()->cellRect(0, 1002).left());
}

struct ToolTipCase {
    const char* name;
    int udim;
    const char* text;
};
void PrintTo(const ToolTipCase& tableCase, std::ostream* out) { *out << tableCase.name; }

// Joins the window fixture with a table parameter; the fixture already derives from testing::Test,
// so just the parameter interface is added.
class TileMapToolTip : public TileMapInTheWindow, public testing::WithParamInterface<ToolTipCase> {};

TEST_P(TileMapToolTip, NamesTheFileAndWhatBecomesOfIt)
{
    start({"wood_u1_v1.tif", "wood_u3_v1.tif", "wood.1003.tif", "wood_u4_v1.tif", "wood_u04_v1.tif", "wood_u1_v2.tif"});
    addAll();
    open();
    // The expected texts contain an arrow outside ASCII, so they are read explicitly as UTF-8.
    EXPECT_EQ(toolTipOver(0, GetParam().udim), QString::fromUtf8(GetParam().text));
}

// Column 4 is the last in use, by u4_v1. So 1012 is a hole beside 1011, while 1015, in column 5,
// is outside the layout and says so. A tile with two files gets one line for each.
INSTANTIATE_TEST_SUITE_P(
    TileMapInTheWindow, TileMapToolTip,
    testing::Values(ToolTipCase{"Renamed", 1001, "1001\nwood_u1_v1.tif → wood.1001.tif"},
                    ToolTipCase{"Hole", 1002, "1002: no file"},
                    ToolTipCase{"TakenOnDisk", 1003, "1003\nwood_u3_v1.tif: left alone, a file named wood.1003.tif already exists"},
                    ToolTipCase{"SharedNewName", 1004,
                                "1004\nwood_u04_v1.tif: left alone, wood_u4_v1.tif would also be named wood.1004.tif\n"
                                "wood_u4_v1.tif: left alone, wood_u04_v1.tif would also be named wood.1004.tif"},
                    ToolTipCase{"HoleInTheLastRow", 1012, "1012: no file"},
                    ToolTipCase{"BeyondTheLastUsedColumn", 1015, "1015: no file, outside the set's layout"}),
    [](const testing::TestParamInfo<ToolTipCase>& info) { return std::string(info.param.name); });

TEST_F(TileMapInTheWindow, HoveringWithTheMouseShowsTheTooltip)
{
    start({"wood_u1_v1.tif"});
    addAll();
    open();
    // On a screen too narrow for both side by side the map lies over the form; Qt's
    // offscreen platform gives the pointer to the first window under it, whatever lies on
    // top, so the form moves out from under the map.
    if (mapWindow()->frameGeometry().intersects(Form1->frameGeometry()))
        Form1->move(mapWindow()->frameGeometry().left() - Form1->frameGeometry().width() - 8, Form1->y());
    const QPoint centre = canvas()->cellRect(0, 1001).center();
    QTest::mouseMove(canvas(), centre);
    // Qt shows a tooltip only after the pointer has rested for a while, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, Patience));
    EXPECT_EQ(QToolTip::text(), "1001\nwood_u1_v1.tif → wood.1001.tif");
}

TEST_F(TileMapInTheWindow, ClickingATileSelectsItsEntryInTheQueue)
{
    std::vector<std::string> files;
    // Forty entries that sort before the wood files push those to row 40 and beyond, so that
    // selecting one has to scroll the queue. Starting at 10 keeps the numbers at two digits.
    for (int i = 0; i < 40; ++i)
        files.push_back("filler_" + std::to_string(10 + i) + ".txt");
    for (const char* name : {"wood_u1_v1.tif", "wood_u3_v1.tif", "wood.1003.tif", "wood_u1_v2.tif"})
        files.push_back(name);
    start(files);
    addAll();
    open();

    for (const auto& [udim, name] : {std::pair{1003, "wood_u3_v1.tif"}, std::pair{1011, "wood_u1_v2.tif"}}) {
        QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, canvas()->cellRect(0, udim).center());
        const int row = queueRow(name);
        ASSERT_GE(row, 40);
        EXPECT_EQ(Form1->ListBox1->currentIndex().row(), row) << udim;
        // The click must replace the selection and not add to it: after the second tile, just the
        // second row is selected.
        EXPECT_EQ(selectedQueueRows(), std::vector<int>{row}) << udim;
        const QRect shown = Form1->ListBox1->visualRect(Form1->ListBox1->currentIndex());
        EXPECT_TRUE(Form1->ListBox1->viewport()->rect().contains(shown)) << "the queue scrolled to " << name;
    }

    const std::vector<int> before = selectedQueueRows();
    // Clicking a hole leaves the earlier selection as it was instead of clearing it.
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, canvas()->cellRect(0, 1002).center());
    EXPECT_EQ(selectedQueueRows(), before) << "a hole has no entry";
}

TEST_F(TileMapInTheWindow, UnderEachSetsOwnBaseTheFolderSetsArePlacedAsTheirNamesShow)
{
    start({"zb_u0_v0.exr", "zb_u1_v1.exr", "wood_u1_v1.tif", "wood_u2_v2.tif"});
    // Chosen before the map is opened, so the first map shown is already built with this
    // conversion.
    Form1->ComboBox1->setCurrentText("From any u/v to Mari");
    open();
    ASSERT_EQ(canvas()->map().sets.size(), 2u);
    EXPECT_EQ(canvas()->map().sets[0].prefix, "wood");
    EXPECT_EQ(toolTipOver(0, 1012), "1012\nwood_u2_v2.tif: in the folder, not queued; it would become wood.1012.tif");
    // Both sets have a tile 1012 from different names: wood_u2_v2 counted from 1 and zb_u1_v1
    // counted from 0.
    EXPECT_EQ(toolTipOver(1, 1012), "1012\nzb_u1_v1.exr: in the folder, not queued; it would become zb.1012.exr")
        << "read from 0, as its u0_v0 tile shows";
}

TEST_F(TileMapInTheWindow, WithNothingQueuedItShowsTheFolderAndAClickPicksTheFile)
{
    start({"notes.txt", "wood_u1_v1.tif", "wood_u3_v1.tif"});
    open();
    ASSERT_EQ(canvas()->map().sets.size(), 1u);
    EXPECT_FALSE(canvas()->map().queued);
    EXPECT_EQ(headingOf(mapWindow()), QString("1 texture set in %1; nothing is queued.").arg(QString::fromStdString(folder.path())));
    EXPECT_EQ(paintedColour(0, 1001), TileMapCanvas::colourOf(TileState::Present));
    EXPECT_EQ(paintedColour(0, 1002), TileMapCanvas::colourOf(TileState::Hole));
    EXPECT_EQ(toolTipOver(0, 1003), "1003\nwood_u3_v1.tif: in the folder, not queued; it would become wood.1003.tif");

    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, canvas()->cellRect(0, 1003).center());
    // Row 2 counts notes.txt in row 0. The click here selects in the file list, as there is no
    // queue entry to go to.
    EXPECT_EQ(Form1->FileListBox1->selectedRows(), std::vector<std::size_t>{2});
    EXPECT_EQ(Form1->Label4->text().toStdString(), folder.file("wood.1003.tif")) << "the preview shows the picked file";
}

TEST_F(TileMapInTheWindow, ASetOfThreeByTwoHasNoHolesAndItsTilesAreAccessibleChildren)
{
    // 1001-1003 and 1011-1013, all there but 1012, queued; 1013 cannot be renamed.
    start({"wood_u1_v1.tif", "wood_u2_v1.tif", "wood_u3_v1.tif", "wood_u1_v2.tif", "wood_u3_v2.tif", "wood.1013.tif"});
    addAll();
    open();
    ASSERT_EQ(canvas()->map().sets.size(), 1u);
    const TileMapSet& set = canvas()->map().sets[0];
    EXPECT_EQ(naming::udimRangesText(set.summary.holes), "1012") << "nothing beyond column 3 is missing";
    for (int udim = 1004; udim <= 1010; ++udim)
        EXPECT_EQ(stateAt(set, udim), TileState::Beyond) << udim;
    EXPECT_NE(paintedColour(0, 1005), TileMapCanvas::colourOf(TileState::Hole)) << "no dark hole cells beyond the layout";

    QAccessibleInterface* map = QAccessible::queryAccessibleInterface(canvas());
    ASSERT_NE(map, nullptr);
    // The children are 1001-1003 and 1011-1013. Holes are included so that they can be announced;
    // tiles beyond the layout are not.
    ASSERT_EQ(map->childCount(), 6) << "five tiles with files and the hole";
    QStringList names;
    // Accessible rectangles are in screen coordinates, so the canvas is brought into the same
    // system.
    const QRect shown(canvas()->mapToGlobal(QPoint(0, 0)), canvas()->size());
    for (int i = 0; i < map->childCount(); ++i) {
        QAccessibleInterface* tile = map->child(i);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->parent(), map);
        EXPECT_EQ(map->indexOfChild(tile), i);
        EXPECT_EQ(tile->role(), QAccessible::ListItem);
        EXPECT_TRUE(shown.contains(tile->rect())) << i;
        // Compares pointers: asking by position must give the very interface that child gave, so
        // the interfaces have to be kept and not made anew for each call.
        EXPECT_EQ(map->childAt(tile->rect().center().x(), tile->rect().center().y()), tile);
        names << tile->text(QAccessible::Name);
    }
    EXPECT_TRUE(names.contains("1001, to rename: wood_u1_v1.tif → wood.1001.tif")) << names.join(" | ").toStdString();
    EXPECT_TRUE(names.contains("1012, hole: no file")) << names.join(" | ").toStdString();
    EXPECT_TRUE(names.contains("1013, conflict: wood_u3_v2.tif: left alone, a file named wood.1013.tif already exists"))
        << names.join(" | ").toStdString();
}

// One open map is taken through a series of changes, each step building on the one before: queue
// some, queue all, a new file on disk, another conversion, an emptied queue, a deleted file.
TEST_F(TileMapInTheWindow, FollowsTheQueueThePlanTheConversionAndTheFolder)
{
    start({"wood_u1_v1.tif", "wood_u2_v1.tif"});
    open();
    const auto states = [&] {
        std::vector<TileState> drawn;
        // Reads tiles 1001 to 1013 as 13 states. A map without sets counts as Beyond throughout,
        // so a premature look gives a mismatch and not an access to a missing set.
        for (int udim = 1001; udim <= 1013; ++udim)
            drawn.push_back(canvas()->map().sets.empty() ? TileState::Beyond : stateAt(canvas()->map().sets[0], udim));
        return drawn;
    };
    using S = TileState;
    const std::vector<S> beyond(11, S::Beyond);
    // Fills the list up to 13 states with Beyond. The filler holds 11, so at least two states must
    // be given: 13 - 2 = 11 uses it up.
    const auto then = [&](std::vector<S> first) {
        first.insert(first.end(), beyond.begin(), beyond.begin() + static_cast<std::ptrdiff_t>(13 - first.size()));
        return first;
    };
    EXPECT_EQ(states(), then({S::Present, S::Present}));

    clickRow(Form1->FileListBox1, 1);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    EXPECT_TRUE(canvas()->map().queued);
    // Once something is queued the map shows the queue alone, so 1001 turns into a hole though its
    // file is still in the folder.
    EXPECT_EQ(states(), then({S::Hole, S::Rename})) << "only wood_u2_v1.tif is queued";

    addAll();
    EXPECT_EQ(states(), then({S::Rename, S::Rename}));

    folder.write("wood.1001.tif", "made by another program");
    // The change on disk is noticed in its own time, so the test waits. The comparison that
    // follows prints both lists if the wait ran out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return states() == then({S::Conflict, S::Rename}); }, Patience));
    EXPECT_EQ(states(), then({S::Conflict, S::Rename})) << "the plan follows the disk, and the map the plan";

    // Read from 0, u1_v1 and u2_v1 move to 1012 and 1013. Column 3 becomes the last in use, so
    // 1001-1003 and 1011 are holes, and 1004-1010 lie beyond.
    Form1->queueModel()->setConversion({naming::Form::Uv0, naming::Form::Udim});
    std::vector<S> asZeroBased{S::Hole, S::Hole, S::Hole, S::Beyond, S::Beyond, S::Beyond, S::Beyond, S::Beyond,
                               S::Beyond, S::Beyond, S::Hole, S::Present, S::Present};
    asZeroBased[11] = S::Present; // wood_u1_v1 read from 0 is 1012, but the set shows it is
    asZeroBased[12] = S::Present; // counted from 1, so none of it is renamed
    EXPECT_EQ(states(), asZeroBased);

    // Closed, it rebuilds nothing; opened again, it shows what is queued now.
    mapWindow()->close();
    // The conversion is set back and the queue emptied while the map is closed; opening it must
    // then show the folder again, with the tiles at 1001 and 1002.
    Form1->queueModel()->setConversion({});
    QTest::mouseClick(Form1->Button5, Qt::LeftButton);
    open();
    EXPECT_FALSE(canvas()->map().queued);
    EXPECT_EQ(states(), then({S::Present, S::Present}));

    std::filesystem::remove(folder.file("wood_u1_v1.tif"));
    // F5 belongs to the main window, which has to be active to receive it.
    Form1->activateWindow();
    EXPECT_TRUE(becomesActive(Form1));
    QTest::keyClick(Form1, Qt::Key_F5);
    EXPECT_EQ(states(), then({S::Hole, S::Present})) << "the folder was read again";
}

TEST_F(TileMapInTheWindow, ManySetsLieOneUnderTheOtherAndScroll)
{
    std::vector<std::string> files;
    // Two-digit numbers make the sets sort as they count, so set 29 of the map is the one named
    // set39.
    for (int set = 0; set < 30; ++set)
        files.push_back("set" + std::to_string(10 + set) + "_u1_v1.tif");
    start(files);
    addAll();
    TileMapWindow* window = open();
    ASSERT_EQ(canvas()->drawnSetCount(), 30u);
    EXPECT_EQ(headingOf(window), "30 texture sets in the queue.");
    for (std::size_t set = 0; set + 1 < 30; ++set)
        EXPECT_LT(tilesOf(canvas(), set).bottom(), tilesOf(canvas(), set + 1).top()) << set;
    QScrollBar* bar = window->scrollArea()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);

    // The last set, scrolled into view, is drawn and can be clicked.
    window->scrollArea()->ensureVisible(0, tilesOf(canvas(), 29).bottom());
    const QRect last = canvas()->cellRect(29, 1001);
    // A click sent to the canvas arrives even where the tile is scrolled out of sight, so the
    // point is first shown to lie inside the viewport with nothing covering it.
    const QPoint inView = window->scrollArea()->viewport()->mapFromGlobal(canvas()->mapToGlobal(last.center()));
    ASSERT_TRUE(window->scrollArea()->viewport()->rect().contains(inView));
    EXPECT_EQ(window->scrollArea()->viewport()->childAt(inView), canvas());
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, last.center());
    EXPECT_EQ(Form1->ListBox1->currentIndex().row(), queueRow("set39_u1_v1.tif"));
}

TEST_F(TileMapInTheWindow, TheTenthColumnStaysInViewBesideTheVerticalScrollBar)
{
    std::vector<std::string> files;
    for (int set = 0; set < 30; ++set)
        files.push_back("set" + std::to_string(10 + set) + "_u10_v1.tif");
    start(files);
    addAll();
    TileMapWindow* window = open();
    QScrollArea* area = window->scrollArea();
    // A width of 1 cannot be reached: Qt holds the window at its minimum size, and that minimum
    // must still have room for ten columns and the scroll bar.
    const std::vector<std::pair<const char*, QSize>> sizes{{"as it opens", window->size()},
                                                           {"made as narrow as it goes", QSize(1, window->height())}};
    for (const auto& [how, size] : sizes) {
        SCOPED_TRACE(how);
        window->resize(size);
        // The scroll area lays out its bars from the event loop.
        const auto tenthInView = [&] {
            const QRect tenth = canvas()->cellRect(0, 1010);
            return QRect(area->viewport()->mapFromGlobal(canvas()->mapToGlobal(tenth.topLeft())), tenth.size());
        };
        (void)QTest::qWaitFor([&] {
            return area->verticalScrollBar()->isVisible() && !area->horizontalScrollBar()->isVisible() &&
                   area->viewport()->rect().contains(tenthInView());
        }, Patience);
        ASSERT_TRUE(area->verticalScrollBar()->isVisible()) << "thirty sets are taller than the window";
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
        const QRect tenth = canvas()->cellRect(0, 1010);
        // Rules out a tile that is not drawn before its position is judged.
        ASSERT_FALSE(tenth.isEmpty());
        const QRect inView = tenthInView();
        EXPECT_TRUE(area->viewport()->rect().contains(inView))
            << "tile at x " << inView.left() << " to " << inView.right() << ", view " << area->viewport()->width() << " wide";
    }
}

TEST_F(TileMapInTheWindow, TheHighestTileNumberIsDrawnWithoutAGiantGrid)
{
    start({"wood_u1_v1.tif", "wood.2147483647.tif"});
    open();
    // Under this conversion wood_u1_v1.tif is no tile, which leaves a set of one tile in the last
    // row an int can number.
    Form1->queueModel()->setConversion({naming::Form::Udim, naming::Form::Uv});
    ASSERT_EQ(canvas()->map().sets.size(), 1u);
    // More than 200 million empty rows lie below the tile; folded into one band, they keep the
    // canvas low.
    EXPECT_LT(canvas()->height(), 200);
    EXPECT_FALSE(canvas()->cellRect(0, 2147483647).isEmpty());
    EXPECT_EQ(paintedColour(0, 2147483647), TileMapCanvas::colourOf(TileState::Present));
    // 2147483647 - 1001 = 2147482646, whose last digit 6 gives u7 and whose remaining 214748264
    // gives v214748265, both counted from 1.
    EXPECT_EQ(toolTipOver(0, 2147483647), "2147483647\nwood.2147483647.tif: in the folder, not queued; it would become "
                                          "wood_u7_v214748265.tif");
}

} // namespace
