/*
 * Drives the real main window and its review window with simulated clicks and keys over files in a
 * fresh folder, then compares the rows, statuses and selections they show. A base fixture creates
 * the global Form1 with that folder as the working directory; a second one runs a batch that
 * partly fails, to get a queue with each kind of entry. Changes go in through the main window, its
 * queue model or the disk, and the review is read back through its view, so sorting and filtering
 * are part of what is compared. Keys meant for the main window are sent only after it has been
 * made active again, as the review takes the focus when it opens.
 */
#include "QueueModel.h"
#include "QueueRowDelegate.h"
#include "ReviewModel.h"
#include "ReviewWindow.h"
#include "Unit1.h"
#include "platform/fs/RenameNoReplace.h"
#include "PrivateStateHome.h"
#include "WindowSupport.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QScreen>
#include <QTreeView>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Rows = std::vector<QString>;

// The window started in a fresh folder of real files, with its review window at hand.
class Review : public testing::Test {
protected:
    // Writes each file with its own name as content and enters the folder before the window is
    // made, so that the window starts there. Files a test needs in subfolders must be written
    // before this call.
    void start(const std::vector<std::string>& files)
    {
        for (const std::string& name : files)
            folder.write(name, name);
        ASSERT_EQ(::chdir(folder.path().c_str()), 0);
        Form1 = new TForm1;
        ASSERT_TRUE(showMainWindow());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    }
    // The review window is a child of Form1 and goes with it, so no pointer to it may be used
    // after this. The process leaves the folder before the fixture's folder member is destroyed,
    // and Form1 is set to null so that the next test starts without a stale window.
    void TearDown() override
    {
        delete Form1;
        Form1 = nullptr;
        ASSERT_EQ(::chdir("/"), 0);
    }

    // Opens the review with its shortcut, as a user would.
    ReviewWindow* openWithShortcut()
    {
        activateForm();
        QTest::keyClick(Form1, Qt::Key_R, Qt::ControlModifier);
        // The review is looked up among the children of Form1. EXPECT is used since ASSERT can't
        // stand in a function that returns a value; on failure the caller gets null and has to
        // check it before going on.
        auto* review = Form1->findChild<ReviewWindow*>();
        EXPECT_NE(review, nullptr) << "Ctrl+R opens no review";
        if (review) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(review, Patience));
        }
        return review;
    }
    // Brings the main window to the front, as a click on it would, after a box closed.
    static void activateForm()
    {
        Form1->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    }
    // The texts of one column of the review, top to bottom.
    static Rows column(ReviewWindow* review, int column)
    {
        // Reads the model that the view shows, so the rows come in the sorted and filtered order
        // on the screen, not in the order of the queue.
        Rows texts;
        QAbstractItemModel* model = review->view()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.push_back(model->index(row, column).data().toString());
        return texts;
    }
    static Rows names(ReviewWindow* review) { return column(review, ReviewModel::NameColumn); }
    static Rows statuses(ReviewWindow* review) { return column(review, ReviewModel::StatusColumn); }
    // Clicks the header of column, as a user picks the sort.
    static void clickHeader(ReviewWindow* review, int column)
    {
        QHeaderView* header = review->view()->header();
        // The middle of the section, counted from the left edge of the viewport, stays clear of
        // the borders, where a press would resize the column instead of sorting by it.
        const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    }
    // The names the queue list shows selected, in queue order.
    static Rows selectedInQueue()
    {
        // Walks the rows instead of asking for the selected indexes, because Qt gives those in no
        // set order.
        Rows selected;
        QAbstractItemModel* model = Form1->ListBox1->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (Form1->ListBox1->selectionModel()->isSelected(model->index(row, 0)))
                selected.push_back(model->index(row, 0).data().toString());
        }
        return selected;
    }
    // Presses "Batch rename!" and closes the failure box it shows.
    void batchRename() const
    {
        errorBoxDuring([] { QTest::mouseClick(Form1->Button1, Qt::LeftButton); });
    }
    // Queues the files of the folder that the main window lists.
    void addAll() const { QTest::mouseClick(Form1->Button3, Qt::LeftButton); }

    // GoogleTest makes a new fixture object for each test, so each one has a folder of its own.
    TempFolder folder;
};

TEST_F(Review, CtrlROpensOneWindowThatListsTheWholeQueueInItsOrder)
{
    // The files are written in another order than the one expected, so the list can't pass by
    // keeping the order they were made in. The UDIM number is 1001 + (u - 1) + 10 * (v - 1), so
    // u2_v1 gives 1002.
    start({"wood_u2_v1.tif", "wood_u1_v1.tif", "notes.txt"});
    addAll();
    ReviewWindow* review = openWithShortcut();
    ASSERT_NE(review, nullptr);
    EXPECT_TRUE(review->isVisible());
    EXPECT_EQ(review->windowTitle(), "Review the batch");
    EXPECT_EQ(column(review, ReviewModel::FolderColumn), Rows(3, QString::fromStdString(folder.path())));
    EXPECT_EQ(names(review), (Rows{"notes.txt", "wood_u1_v1.tif", "wood_u2_v1.tif"})) << "the order of the queue";
    EXPECT_EQ(column(review, ReviewModel::NewNameColumn), (Rows{"", "wood.1001.tif", "wood.1002.tif"}));
    EXPECT_EQ(statuses(review), (Rows{"not a tile name", "to rename", "to rename"}));
    EXPECT_EQ(review->countLabel()->text(), "3 of 3 shown");
    const QRect screen = review->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(review->geometry())) << "all of it on the screen";

    review->resize(400, 300);
    EXPECT_EQ(review->size(), QSize(400, 300)) << "the window is resizable";
    // Closing must only hide the window: the same pointer is used again below, and a second Ctrl+R
    // must find that one child instead of adding another.
    review->close();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    QTest::keyClick(Form1, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(Form1->findChildren<ReviewWindow*>().size(), 1) << "opened again, it is the same window";
    EXPECT_TRUE(review->isVisible());
}

TEST_F(Review, TheQueuesContextMenuOpensIt)
{
    start({"wood_u1_v1.tif"});
    addAll();
    bool picked = false;
    // Set up before the event is sent, because the menu has to be answered while sendEvent is
    // still running; picked is checked as soon as that call returns. An ASSERT in here leaves only
    // the lambda, which is why the result is carried out in picked.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "no context menu";
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Review the batch…")) {
                picked = true;
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
                return;
            }
        }
        // Without the entry the menu is closed all the same, so that the test goes on to fail at
        // picked instead of waiting on an open menu.
        menu->close();
    });
    QWidget* viewport = Form1->ListBox1->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, viewport->rect().center(), viewport->mapToGlobal(viewport->rect().center()));
    QApplication::sendEvent(viewport, &event);
    ASSERT_TRUE(picked) << "the menu has no entry for the review";
    auto* review = Form1->findChild<ReviewWindow*>();
    ASSERT_NE(review, nullptr);
    EXPECT_TRUE(review->isVisible());
    EXPECT_EQ(names(review), Rows{"wood_u1_v1.tif"});
}

struct SortCase {
    const char* what;
    int column;
    int clicks; // on the column's header: once ascending, twice descending
    Rows names;
};
// GoogleTest finds this by the type of its argument, so it must stay in the namespace of SortCase.
// Without it a failure would print the case as raw bytes.
void PrintTo(const SortCase& c, std::ostream* out)
{
    *out << c.what;
}

// Review is already a testing::Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class ReviewSort : public Review, public testing::WithParamInterface<SortCase> {};

TEST_P(ReviewSort, ClickingAHeaderSortsByItsColumnWithNumbersInNaturalOrder)
{
    const SortCase& c = GetParam();
    folder.makeFolder("tex10");
    folder.makeFolder("tex2");
    folder.write("tex10/rock_u1_v1.tif");
    folder.write("tex2/rock_u2_v1.tif");
    // wood.1010.tif is taken: wood_u10_v1.tif is a conflict.
    start({"wood_u10_v1.tif", "wood_u2_v1.tif", "Wood_u3_v1.tif", "wood_u1_v2.tif", "wood_u1_v1.tif", "wood.1010.tif"});
    // Appends to the queue model directly, which gives the queue an unsorted order that the cases
    // can tell from each sorted one. The folder must exist, as the result of open is used
    // unchecked.
    const auto queueIn = [&](const std::string& path, const platform::NameList& names) {
        Form1->queueModel()->append({path, platform::Folder::open(path)->id()}, names);
    };
    queueIn(folder.path(), {{"wood_u10_v1.tif", "wood_u2_v1.tif", "Wood_u3_v1.tif", "wood_u1_v2.tif", "wood_u1_v1.tif"}});
    queueIn(folder.file("tex10"), {{"rock_u1_v1.tif"}});
    queueIn(folder.file("tex2"), {{"rock_u2_v1.tif"}});
    // 5 + 1 + 1 entries: wood.1010.tif is only on the disk, to be in the way, and isn't queued.
    ASSERT_EQ(Form1->queueModel()->rowCount(), 7);

    ReviewWindow* review = openWithShortcut();
    ASSERT_NE(review, nullptr);
    for (int i = 0; i < c.clicks; ++i)
        clickHeader(review, c.column);
    // Clicks go from ascending to descending to no sort, and without a sort the header reports
    // section -1.
    EXPECT_EQ(review->view()->header()->sortIndicatorSection(), c.clicks == 3 ? -1 : c.column);
    EXPECT_EQ(names(review), c.names) << c.what;
}

// By new name wood_u1_v2.tif comes last, as its number is 1011 after 1010 for wood_u10_v1.tif,
// while by name it comes second among the wood files. Rows of equal status are expected in order
// of name. Cases are named by index because a test name can't hold the blanks and commas of the
// descriptions.
INSTANTIATE_TEST_SUITE_P(
    Columns, ReviewSort,
    testing::Values(
        SortCase{"by name, u2 before u10, without regard to case", ReviewModel::NameColumn, 1,
                 {"rock_u1_v1.tif", "rock_u2_v1.tif", "wood_u1_v1.tif", "wood_u1_v2.tif", "wood_u2_v1.tif",
                  "Wood_u3_v1.tif", "wood_u10_v1.tif"}},
        SortCase{"by name, descending", ReviewModel::NameColumn, 2,
                 {"wood_u10_v1.tif", "Wood_u3_v1.tif", "wood_u2_v1.tif", "wood_u1_v2.tif", "wood_u1_v1.tif",
                  "rock_u2_v1.tif", "rock_u1_v1.tif"}},
        SortCase{"by new name: UDIM numbers in order", ReviewModel::NewNameColumn, 1,
                 {"rock_u1_v1.tif", "rock_u2_v1.tif", "wood_u1_v1.tif", "wood_u2_v1.tif", "Wood_u3_v1.tif",
                  "wood_u10_v1.tif", "wood_u1_v2.tif"}},
        SortCase{"by status: renames first, then the conflict", ReviewModel::StatusColumn, 1,
                 {"rock_u1_v1.tif", "rock_u2_v1.tif", "wood_u1_v1.tif", "wood_u1_v2.tif", "wood_u2_v1.tif",
                  "Wood_u3_v1.tif", "wood_u10_v1.tif"}},
        SortCase{"by folder: tex2 before tex10, each folder's files by name", ReviewModel::FolderColumn, 1,
                 {"wood_u1_v1.tif", "wood_u1_v2.tif", "wood_u2_v1.tif", "Wood_u3_v1.tif", "wood_u10_v1.tif",
                  "rock_u2_v1.tif", "rock_u1_v1.tif"}},
        SortCase{"a third click goes back to the queue's order", ReviewModel::NameColumn, 3,
                 {"wood_u10_v1.tif", "wood_u2_v1.tif", "Wood_u3_v1.tif", "wood_u1_v2.tif", "wood_u1_v1.tif",
                  "rock_u1_v1.tif", "rock_u2_v1.tif"}}),
    [](const testing::TestParamInfo<SortCase>& info) { return "Case" + std::to_string(info.index); });

// A queue of each kind: two renames, a conflict over a taken name, a name left alone,
// and one rename that fails in the batch run before the review opens.
class ReviewFilter : public Review {
protected:
    void SetUp() override
    {
        start({"wood_u1_v1.tif", "wood_u2_v1.tif", "rock_u1_v1.tif", "rock.1001.tif", "notes.txt", "Brick_u3_v1.tif"});
        // Stands in for the rename on the disk and returns an errno value. Only Brick_u3_v1.tif is
        // refused, with EACCES, which the windows show as "permission denied"; the other files are
        // really renamed.
        Form1->setRename([](int dirFd, const std::string& oldName, const std::string& newName) {
            return oldName == "Brick_u3_v1.tif" ? EACCES : platform::renameNoReplace(dirFd, oldName, newName);
        });
        addAll();
        // What the batch leaves queued, queued again beside what is renamed later.
        batchRename();
        // The batch renamed these two, so they are moved back to be renamed again. This also frees
        // the names wood.1001.tif and wood.1002.tif; left there, they would make both entries
        // conflicts. The queue still holds Brick_u3_v1.tif, which failed, and rock_u1_v1.tif, a
        // conflict, so the three appended next make five.
        std::filesystem::rename(folder.file("wood.1001.tif"), folder.file("wood_u1_v1.tif"));
        std::filesystem::rename(folder.file("wood.1002.tif"), folder.file("wood_u2_v1.tif"));
        for (const char* name : {"wood_u1_v1.tif", "wood_u2_v1.tif", "notes.txt"})
            Form1->queueModel()->append({folder.path(), platform::Folder::open(folder.path())->id()}, platform::NameList({name}));
        review = openWithShortcut();
        ASSERT_NE(review, nullptr);
    }
    // Owned by Form1 and gone once TearDown has deleted it.
    ReviewWindow* review = nullptr;
};

// One choice in the status filter and one typed text, with the names that must be left when both
// apply.
struct FilterCase {
    const char* what;
    int shown; // the index in the status filter
    // Typed into the text filter. The texts that no folder should hold have a '_', which
    // the random part of the test folder's name never has.
    const char* text;
    Rows names;
};
// Gives the case its description in failure messages, as for SortCase.
void PrintTo(const FilterCase& c, std::ostream* out)
{
    *out << c.what;
}

class ReviewFilterCases : public ReviewFilter, public testing::WithParamInterface<FilterCase> {};

TEST_P(ReviewFilterCases, ShowsTheRowsOfTheChosenStatusThatHoldTheTypedText)
{
    const FilterCase& c = GetParam();
    // Each case counts on these five rows in this order. If the set-up went wrong, the test stops
    // here instead of blaming the filter.
    ASSERT_EQ(names(review), (Rows{"Brick_u3_v1.tif", "rock_u1_v1.tif", "wood_u1_v1.tif", "wood_u2_v1.tif", "notes.txt"}))
        << "the queue before filtering";
    review->statusFilter()->setCurrentIndex(c.shown);
    // Typed key by key, so the filter also goes through each shorter text on the way, as it does
    // for a user.
    QTest::keyClicks(review->textFilter(), QString::fromUtf8(c.text));
    EXPECT_EQ(names(review), c.names) << c.what;
    EXPECT_EQ(review->countLabel()->text(), QStringLiteral("%1 of 5 shown").arg(c.names.size()));
}

// The text is looked for in more than the name: ".1001" finds wood_u1_v1.tif only through its new
// name, wood.1001.tif, and "tile2udim-test" finds all five through the path of the folder. "_u1"
// alone would also match rock_u1_v1.tif; the status "to rename" takes that one out.
INSTANTIATE_TEST_SUITE_P(
    Filters, ReviewFilterCases,
    testing::Values(FilterCase{"all", 0, "", {"Brick_u3_v1.tif", "rock_u1_v1.tif", "wood_u1_v1.tif", "wood_u2_v1.tif", "notes.txt"}},
                    FilterCase{"to rename", 1, "", {"wood_u1_v1.tif", "wood_u2_v1.tif"}},
                    FilterCase{"conflicts", 2, "", {"rock_u1_v1.tif"}},
                    FilterCase{"failed in the last batch", 3, "", {"Brick_u3_v1.tif"}},
                    FilterCase{"left alone", 4, "", {"notes.txt"}},
                    FilterCase{"a text in the name, without regard to case", 0, "_U2", {"wood_u2_v1.tif"}},
                    FilterCase{"a text in the new name", 0, ".1001", {"rock_u1_v1.tif", "wood_u1_v1.tif"}},
                    FilterCase{"a text in the folder", 0, "tile2udim-test", {"Brick_u3_v1.tif", "rock_u1_v1.tif",
                                                                             "wood_u1_v1.tif", "wood_u2_v1.tif", "notes.txt"}},
                    FilterCase{"status and text together", 1, "_u1", {"wood_u1_v1.tif"}},
                    FilterCase{"a text nothing holds", 0, "z_z", {}}),
    [](const testing::TestParamInfo<FilterCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(ReviewFilter, TheStatusColumnSaysWhatTheBatchDoesAndTheFilterCountsEachKind)
{
    EXPECT_EQ(statuses(review),
              (Rows{"failed: permission denied", "rock.1001.tif exists", "to rename", "to rename", "not a tile name"}));
    QStringList choices;
    for (int i = 0; i < review->statusFilter()->count(); ++i)
        choices.push_back(review->statusFilter()->itemText(i));
    // Each entry counts as one kind only, so the four add up to the total: 2 + 1 + 1 + 1 = 5. A
    // tile name that failed counts as failed, not as still to rename.
    EXPECT_EQ(choices, (QStringList{"All entries (5)", "To rename (2)", "Conflicts (1)", "Failed (1)", "Left alone (1)"}));
}

TEST_F(ReviewFilter, FailedRowsKeepTheirReasonThroughChangesUntilTheNextBatch)
{
    ASSERT_EQ(statuses(review).front(), "failed: permission denied");
    // The queue model gives the bare reason under its own role; the review puts "failed: " in
    // front of it, and the tooltip a whole sentence.
    const QModelIndex failedInQueue = Form1->queueModel()->index(0);
    EXPECT_EQ(failedInQueue.data(QueueModel::FailureRole).toString(), "permission denied");
    EXPECT_TRUE(failedInQueue.data(Qt::ToolTipRole).toString().contains("The last batch could not rename it: permission denied"));

    // The disk changes and the plan is made again: the reason stays.
    activateForm();
    QTest::keyClick(Form1, Qt::Key_F5);
    EXPECT_EQ(statuses(review).front(), "failed: permission denied");
    // A row before it leaves the queue: the reason stays with its file, not its row.
    Form1->ListBox1->selectionModel()->clearSelection();
    clickRow(Form1->ListBox1, 1); // rock_u1_v1.tif
    // Button4 takes the selected entries out of the queue. The selection was cleared first, so
    // only row 1 goes and wood_u1_v1.tif moves up from row 2 to row 1.
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    EXPECT_EQ(names(review), (Rows{"Brick_u3_v1.tif", "wood_u1_v1.tif", "wood_u2_v1.tif", "notes.txt"}));
    EXPECT_EQ(statuses(review), (Rows{"failed: permission denied", "to rename", "to rename", "not a tile name"}));
    // Queued again after it: still no reason of its own.
    Form1->queueModel()->append({folder.path(), platform::Folder::open(folder.path())->id()}, platform::NameList({"Brick_u3_v1.tif"}));
    // The same file is now queued twice. The reason belongs to the entry that was tried, so the
    // later one is only a "repeat".
    EXPECT_EQ(statuses(review), (Rows{"failed: permission denied", "to rename", "to rename", "not a tile name", "repeat"}));

    // The next batch: its file now fails for another reason, wood_u2_v1.tif fails too
    // and wood_u1_v1.tif is renamed.
    Form1->setRename([](int dirFd, const std::string& oldName, const std::string& newName) {
        return oldName == "wood_u1_v1.tif" ? platform::renameNoReplace(dirFd, oldName, newName) : EBUSY;
    });
    batchRename();
    // Only what was tried and failed is left: notes.txt and the repeated entry leave the queue
    // with the batch, as does the renamed file.
    EXPECT_EQ(names(review), (Rows{"Brick_u3_v1.tif", "wood_u2_v1.tif"}));
    EXPECT_EQ(statuses(review), (Rows{"failed: the file is in use", "failed: the file is in use"}));

    // A batch that fails nothing ends the reasons.
    Form1->setRename(platform::renameNoReplace);
    folder.write("wood.1002.tif"); // wood_u2_v1.tif now has a conflict and is not tried
    activateForm();
    QTest::keyClick(Form1, Qt::Key_F5);
    batchRename();
    EXPECT_EQ(names(review), Rows{"wood_u2_v1.tif"});
    EXPECT_EQ(statuses(review), Rows{"wood.1002.tif exists"});
    // The entry still queued is a conflict, found while planning. A failure is only what a batch
    // tried and could not do, so none is left although the queue isn't empty.
    EXPECT_FALSE(Form1->queueModel()->hasFailures());
}

TEST_F(ReviewFilter, SelectingRowsSelectsTheirEntriesInTheQueue)
{
    // Sorting reorders the review only. The queue keeps Brick, rock, wood_u1, wood_u2, notes, so
    // the same entry has a different row number in each window, and a selection has to be mapped
    // between them.
    clickHeader(review, ReviewModel::NameColumn); // Brick, notes, rock, wood_u1, wood_u2
    ASSERT_EQ(names(review), (Rows{"Brick_u3_v1.tif", "notes.txt", "rock_u1_v1.tif", "wood_u1_v1.tif", "wood_u2_v1.tif"}));
    clickRow(review->view(), 1);
    EXPECT_EQ(selectedInQueue(), Rows{"notes.txt"});
    // notes.txt is row 1 in the sorted review but row 4 in the queue.
    EXPECT_EQ(Form1->ListBox1->currentIndex().row(), 4);
    // The range covers rows 1 to 3 as the review shows them: notes, rock and wood_u1. In the queue
    // those are rows 4, 1 and 2, which don't lie together.
    clickRow(review->view(), 3, Qt::ShiftModifier);
    EXPECT_EQ(selectedInQueue(), (Rows{"rock_u1_v1.tif", "wood_u1_v1.tif", "notes.txt"})) << "in the queue's order";
    EXPECT_EQ(Form1->ListBox1->currentIndex().row(), 2) << "the row clicked last";
    clickRow(review->view(), 0, Qt::ControlModifier);
    EXPECT_EQ(selectedInQueue(), (Rows{"Brick_u3_v1.tif", "rock_u1_v1.tif", "wood_u1_v1.tif", "notes.txt"}));

    // The plan made again, as the folder changed, keeps the selection in both.
    folder.write("wood.1002.tif");
    activateForm();
    QTest::keyClick(Form1, Qt::Key_F5);
    ASSERT_EQ(statuses(review).back(), "wood.1002.tif exists") << "the plan was made again";
    // Counts whole rows, not cells. wood_u2_v1.tif, the entry whose plan changed, isn't among the
    // four selected.
    EXPECT_EQ(review->view()->selectionModel()->selectedRows().size(), 4);
    EXPECT_EQ(selectedInQueue(), (Rows{"Brick_u3_v1.tif", "rock_u1_v1.tif", "wood_u1_v1.tif", "notes.txt"}));
}

TEST_F(ReviewFilter, CtrlCCopiesTheSelectedRowsAsTabSeparatedText)
{
    clickHeader(review, ReviewModel::NameColumn);
    // Sorted by name, row 4 is wood_u2_v1.tif and row 2 is rock_u1_v1.tif. The lower one is picked
    // first, so that the order of picking differs from the order expected in the text.
    clickRow(review->view(), 4);
    clickRow(review->view(), 2, Qt::ControlModifier);
    review->view()->setFocus();
    // Emptied first, so that text left from before can't pass for the copy.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(review->view(), Qt::Key_C, Qt::ControlModifier);
    const QString path = QString::fromStdString(folder.path());
    // A copied row is folder, name, new name and status parted by tabs, and the last row ends in a
    // newline as well.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), path + "\trock_u1_v1.tif\trock.1001.tif\trock.1001.tif exists\n" + path +
                                                         "\twood_u2_v1.tif\twood.1002.tif\tto rename\n")
        << "top to bottom, whatever order they were picked in";
}

TEST_F(Review, FollowsTheQueueTheConversionAndTheDiskLive)
{
    // wood.1001.tif is there from the start, so the first entry queued is a conflict until that
    // file is deleted.
    start({"wood_u1_v1.tif", "wood_u2_v1.tif", "wood.1001.tif"});
    ReviewWindow* review = openWithShortcut();
    ASSERT_NE(review, nullptr);
    EXPECT_TRUE(names(review).empty());
    EXPECT_EQ(review->countLabel()->text(), "0 of 0 shown");

    activateForm();
    // The file list is sorted and "." comes before "_", which puts wood.1001.tif at row 0 and this
    // file at row 1.
    clickRow(Form1->FileListBox1, 1); // wood_u1_v1.tif
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    EXPECT_EQ(names(review), Rows{"wood_u1_v1.tif"});
    EXPECT_EQ(statuses(review), Rows{"wood.1001.tif exists"});

    ASSERT_EQ(::unlink(folder.file("wood.1001.tif").c_str()), 0);
    activateForm();
    QTest::keyClick(Form1, Qt::Key_F5);
    EXPECT_EQ(statuses(review), Rows{"to rename"}) << "the plan made again after the disk changed";

    // Changing the conversion plans the queued entries anew without F5. ZBrush counts tiles from
    // 0, so u1_v1 becomes u0_v0.
    Form1->ComboBox1->setCurrentText("From Modo to ZBrush");
    EXPECT_EQ(column(review, ReviewModel::NewNameColumn), Rows{"wood_u0_v0.tif"});

    QTest::mouseClick(Form1->Button3, Qt::LeftButton);
    EXPECT_EQ(names(review).size(), 3u);
    QTest::mouseClick(Form1->Button5, Qt::LeftButton);
    EXPECT_TRUE(names(review).empty());
    EXPECT_EQ(review->countLabel()->text(), "0 of 0 shown");
}

} // namespace

namespace {

// The reddest pixel of area of image: how far its red stands above its green and blue.
int reddest(const QImage& image, const QRect& area)
{
    // The lowest value a pixel can give, 0 - 255, and so also the result for an area with no pixel
    // in the image. White, grey and black give 0, pure red 255.
    int most = -255;
    // Cut to the image, as pixelColor must not be asked for a point outside it. If nothing is
    // left, the loops don't run.
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            most = std::max(most, c.red() - std::max(c.green(), c.blue()));
        }
    }
    return most;
}

TEST_F(ReviewFilter, SortedByStatusTheTableIsSortedAgainAfterTheQueueIsPlannedAgain)
{
    // The sort is by status this time, so a new plan can change where a row belongs. In the tests
    // sorted by name it can't.
    clickHeader(review, ReviewModel::StatusColumn);
    ASSERT_EQ(review->view()->header()->sortIndicatorSection(), ReviewModel::StatusColumn);
    // The disk changes: wood_u2_v1.tif's new name is taken, and the plan is made again.
    folder.write("wood.1002.tif");
    activateForm();
    QTest::keyClick(Form1, Qt::Key_F5);
    // Makes sure that the new plan has reached the queue; otherwise an unchanged order would prove
    // nothing. Row 3 is wood_u2_v1.tif.
    ASSERT_EQ(Form1->queueModel()->index(3).data(QueueModel::PlanTextRole).toString(), "wood.1002.tif exists");
    const Rows shown = names(review);
    // The order a fresh sort gives.
    const Qt::SortOrder order = review->view()->header()->sortIndicatorOrder();
    // Sorting the other way first makes the second call a real sort, as asking for the order
    // already in use might change nothing. The names were copied before this, so they show what
    // the table did by itself.
    review->view()->sortByColumn(ReviewModel::StatusColumn, order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    review->view()->sortByColumn(ReviewModel::StatusColumn, order);
    EXPECT_EQ(shown, names(review)) << "the order from before the plan was kept";
}

TEST_F(ReviewFilter, ClearListEndsTheLastBatchsFailureMarks)
{
    // Without a failure to begin with, the checks below would pass whatever the button did.
    ASSERT_TRUE(Form1->queueModel()->hasFailures());
    activateForm();
    QTest::mouseClick(Form1->Button5, Qt::LeftButton); // Clear list
    ASSERT_EQ(Form1->ListBox1->model()->rowCount(), 0);
    // Queued again, the file that failed and the others start afresh.
    QTest::mouseClick(Form1->Button3, Qt::LeftButton); // Add all
    QAbstractItemModel* queue = Form1->ListBox1->model();
    // An empty queue would skip the loop and pass. Brick_u3_v1.tif was never renamed, so it is
    // still in the folder to be queued again.
    ASSERT_GT(queue->rowCount(), 0);
    for (int row = 0; row < queue->rowCount(); ++row) {
        // The mark is checked in what the delegate paints and in what a screen reader is told, as
        // one could be dropped without the other.
        EXPECT_FALSE(QueueRowDelegate::showsFailure(queue->index(row, 0))) << queue->index(row, 0).data().toString().toStdString();
        EXPECT_FALSE(queue->index(row, 0).data(Qt::AccessibleTextRole).toString().contains("failed"));
    }
    EXPECT_FALSE(Form1->queueModel()->hasFailures());
    for (const QString& status : statuses(review))
        EXPECT_FALSE(status.startsWith("failed")) << status.toStdString();
}

TEST_F(ReviewFilter, TheStatusColumnCutsAReasonAtItsEndNeverInItsMiddle)
{
    QTreeView* view = review->view();
    // The review isn't sorted here, so row 0 is the first entry of the queue, the one that failed.
    const QModelIndex failed = view->model()->index(0, ReviewModel::StatusColumn);
    ASSERT_EQ(failed.data().toString(), "failed: permission denied");
    QAbstractItemDelegate* status = view->itemDelegateForColumn(ReviewModel::StatusColumn);
    ASSERT_NE(status, nullptr);
    // The cell drawn as the view draws it (its text cut in the middle), narrower than its text.
    const QFontMetrics metrics(view->font());
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.widget = view;
    option.font = view->font();
    option.fontMetrics = metrics;
    option.textElideMode = view->textElideMode();
    // Wide enough for "failed: permission" with a small margin but not for " denied" as well, so
    // the text has to be cut. The width comes from the font in use, which keeps this true whatever
    // font the machine has.
    option.rect = QRect(0, 0, metrics.horizontalAdvance("failed: permission") + 8, metrics.height() + 4);
    option.features = QStyleOptionViewItem::HasDisplay;
    // Paints the one cell on a white image of its own. Two drawings then differ only by delegate
    // and place of the cut, and can be compared pixel by pixel.
    const auto drawn = [&](const QAbstractItemDelegate& delegate, Qt::TextElideMode elide) {
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // A copy for each call, so that the cut chosen for one drawing doesn't carry over to the
        // next.
        QStyleOptionViewItem cell = option;
        cell.textElideMode = elide;
        delegate.paint(&painter, cell, failed);
        return image;
    };
    // The standard delegate is the measure: the status delegate, told to cut in the middle, must
    // draw just what this one draws when told to cut at the end.
    const QStyledItemDelegate plain;
    ASSERT_EQ(view->textElideMode(), Qt::ElideMiddle) << "names and folders are cut in their middle";
    EXPECT_EQ(drawn(*status, Qt::ElideMiddle), drawn(plain, Qt::ElideRight)) << "the status is cut at its end";
    // Shows that the place of the cut makes a visible difference at this width. If the text
    // fitted, all the drawings would be alike and the check above would mean nothing.
    EXPECT_NE(drawn(*status, Qt::ElideMiddle), drawn(plain, Qt::ElideMiddle));
}

TEST_F(ReviewFilter, AFailedRowInTheQueueSaysFailedInTheFailureColourUntilTheNextBatch)
{
    review->close();
    activateForm();
    QListView* queue = Form1->ListBox1;
    QAbstractItemModel* model = queue->model();
    ASSERT_EQ(model->index(0, 0).data().toString(), "Brick_u3_v1.tif");
    ASSERT_EQ(model->index(2, 0).data().toString(), "wood_u1_v1.tif");
    // With neither a selected nor a current row, no highlight or focus frame changes the colours
    // measured below.
    queue->selectionModel()->clearSelection();
    queue->setCurrentIndex({});
    const QFontMetrics metrics(queue->font());
    // 1000 pixels is meant as ample room, so both texts come back whole.
    EXPECT_EQ(QueueRowDelegate::planShown(model->index(0, 0), metrics, 1000), "failed: permission denied");
    EXPECT_EQ(QueueRowDelegate::planShown(model->index(2, 0), metrics, 1000), "→ wood.1001.tif");
    // Given only the width of "failed: permis", the text must keep its start and end in an
    // ellipsis, U+2026, so that the word "failed" is still read in a narrow list.
    const QString cut = QueueRowDelegate::planShown(model->index(0, 0), metrics, metrics.horizontalAdvance("failed: permis"));
    EXPECT_TRUE(cut.startsWith("failed: ") && cut.endsWith(QChar(0x2026))) << cut.toStdString() << ": cut at its end";

    // Painted: the failed row's right half in red, the row to rename without it.
    QApplication::processEvents();
    // Taken after the pending events have run, so that the picture shows the cleared selection.
    const QImage rows = queue->viewport()->grab().toImage();
    // The plan is painted in the right part of a row. Starting 3 pixels past the centre keeps the
    // file name on the left out of the measurement as far as it can.
    const auto rightHalf = [&](int row) {
        const QRect place = queue->visualRect(model->index(row, 0));
        return QRect(QPoint(place.center().x() + 3, place.top()), place.bottomRight());
    };
    // The limits of 100 here and 60 below leave a gap between them, so that small differences in
    // how text is smoothed don't decide the result.
    EXPECT_GT(reddest(rows, rightHalf(0)), 100) << "the failure colour";
    EXPECT_LT(reddest(rows, rightHalf(2)), 60);

    // A screen reader hears the same.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(queue);
    ASSERT_NE(list, nullptr);
    QStringList heard;
    // Takes the name of each child of the list, which is what a screen reader reads out for a row.
    for (int i = 0; i < list->childCount(); ++i)
        heard << list->child(i)->text(QAccessible::Name);
    EXPECT_TRUE(heard.contains("Brick_u3_v1.tif, failed: permission denied")) << heard.join(" | ").toStdString();
    EXPECT_TRUE(heard.contains("wood_u1_v1.tif, new name wood.1001.tif")) << heard.join(" | ").toStdString();
    EXPECT_TRUE(heard.contains("rock_u1_v1.tif, left alone: rock.1001.tif exists")) << heard.join(" | ").toStdString();

    // The next batch renames it: the failure goes.
    Form1->setRename(platform::renameNoReplace);
    batchRename();
    // rock_u1_v1.tif is still a conflict and stays queued, so there is a row left to check.
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_FALSE(QueueRowDelegate::showsFailure(model->index(row, 0))) << row;
    // Shows that the mark went because the file was really renamed: u3_v1 gives 1001 + 2 = 1003.
    EXPECT_TRUE(folder.exists("Brick.1003.tif"));
}

} // namespace
