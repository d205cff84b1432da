#include "QueueModel.h"
#include "ReviewModel.h"
#include "ReviewWindow.h"
#include "Unit1.h"
#include "platform/fs/RenameNoReplace.h"
#include "QtTestSupport.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>

#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Rows = std::vector<QString>;

// The window started in a fresh folder of real files, with its review window at hand.
class Review : public testing::Test {
protected:
    void start(const std::vector<std::string>& files)
    {
        for (const std::string& name : files)
            folder.write(name, name);
        ASSERT_EQ(::chdir(folder.path().c_str()), 0);
        Form1 = new TForm1;
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    }
    void TearDown() override
    {
        delete Form1;
        Form1 = nullptr;
        ASSERT_EQ(::chdir("/"), 0);
    }

    // Opens the review with its shortcut, as a user would.
    ReviewWindow* openWithShortcut()
    {
        QTest::keyClick(Form1, Qt::Key_R, Qt::ControlModifier);
        auto* review = Form1->findChild<ReviewWindow*>();
        EXPECT_NE(review, nullptr) << "Ctrl+R opens no review";
        if (review) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(review));
        }
        return review;
    }
    // The texts of one column of the review, top to bottom.
    static Rows column(ReviewWindow* review, int column)
    {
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
        const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    }
    // The names the queue list shows selected, in queue order.
    static Rows selectedInQueue()
    {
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
    void addAll() const { QTest::mouseClick(Form1->Button3, Qt::LeftButton); }

    TempFolder folder;
};

TEST_F(Review, CtrlROpensOneWindowThatListsTheWholeQueueInItsOrder)
{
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

    review->resize(400, 300);
    EXPECT_EQ(review->size(), QSize(400, 300)) << "the window is resizable";
    review->close();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    QTest::keyClick(Form1, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(Form1->findChildren<ReviewWindow*>().size(), 1) << "opened again, it is the same window";
    EXPECT_TRUE(review->isVisible());
}

TEST_F(Review, TheQueuesContextMenuOpensIt)
{
    start({"wood_u1_v1.tif"});
    addAll();
    bool picked = false;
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
    const auto queueIn = [&](const std::string& path, const platform::NameList& names) {
        Form1->queueModel()->append({path, platform::Folder::open(path)->id()}, names);
    };
    queueIn(folder.path(), {"wood_u10_v1.tif", "wood_u2_v1.tif", "Wood_u3_v1.tif", "wood_u1_v2.tif", "wood_u1_v1.tif"});
    queueIn(folder.file("tex10"), {"rock_u1_v1.tif"});
    queueIn(folder.file("tex2"), {"rock_u2_v1.tif"});
    ASSERT_EQ(Form1->queueModel()->rowCount(), 7);

    ReviewWindow* review = openWithShortcut();
    ASSERT_NE(review, nullptr);
    for (int i = 0; i < c.clicks; ++i)
        clickHeader(review, c.column);
    EXPECT_EQ(review->view()->header()->sortIndicatorSection(), c.clicks == 3 ? -1 : c.column);
    EXPECT_EQ(names(review), c.names) << c.what;
}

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

} // namespace
