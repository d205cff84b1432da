/*
 * Drives the real rename window with simulated clicks, keys and drops, and compares the files on
 * disk, the queue rows, the preview and the summary line with what is expected. The Window fixture
 * fixes the order: files are written, the process changes into their folder, the global Form1 is
 * made and then shown; afterwards the window is deleted before the folder goes. A click that opens
 * a modal box returns only once the box is closed, so helpers start a timer first, and its ticks
 * inside the box's own event loop read and answer it. Form1, the working directory, the default
 * locale and the undo history outlive a single statement or helper, which is why many checks
 * depend on the steps before them. Plain tests at the end and in between check the wording of
 * batches and the progress dialog without the window.
 */
#include "BatchProgress.h"
#include "BatchWords.h"
#include "QueueModel.h"
#include "actions/PlanQueue.h"
#include "actions/RunBatch.h"
#include "actions/UndoBatch.h"
#include "QueueRowDelegate.h"
#include "ReviewModel.h"
#include "ReviewWindow.h"
#include "Translation.h"
#include "Unit1.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/Paths.h"
#include "WindowSupport.h"
#include "TempFolder.h"
#include "PrivateStateHome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeView>
#include <QSignalSpy>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The window, started in a fresh folder of real files.
// The window's locale German, with its translation loaded where the build made it, for as
// long as this lives; then the locale and translation as before.
class InGerman {
public:
    // m_before has already copied the old default locale when this body runs, because members are
    // initialised first. The new default must be set before installTranslation is called, since
    // QLocale() without arguments gives the default of that moment.
    InGerman()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        loaded = installTranslation(QLocale());
    }
    // In a test this object is a local of the test body, and the fixture's TearDown runs after the
    // body. The old locale is therefore back while the window still exists, and the next test
    // starts with it.
    ~InGerman()
    {
        QLocale::setDefault(m_before);
        installTranslation(m_before);
    }
    // A copy would put the old locale back at its own end while the first object still lives, so
    // copying is ruled out.
    InGerman(const InGerman&) = delete;
    InGerman& operator=(const InGerman&) = delete;

    // Whether installTranslation found the German texts. Tests assert it first, so that a build
    // without the translation fails once with a clear message and not in every text comparison.
    bool loaded = false;

private:
    // Default-constructed, so it holds the locale that was the default just before this object
    // changed it.
    const QLocale m_before;
};

// The fixture. GoogleTest makes a new one for each test, so each test has its own folder. The
// window is made in start() and not in a SetUp, which lets a test write more files, change the
// environment or make Form1 itself under other conditions first.
class Window : public testing::Test {
protected:
    // beforeShow runs on the window made but not shown yet.
    void start(const std::vector<std::string>& files, const std::function<void()>& beforeShow = {})
    {
        // Each file's content is its own first name. After a rename the content still tells which
        // file it was: reading "wood_u1_v1.tif" from wood.1001.tif proves that this very file
        // moved there and was not swapped with another.
        for (const std::string& name : files)
            folder.write(name, name);
        // The window opens on the working directory, so this has to come before TForm1 is made. A
        // failed ASSERT here only leaves start(), not the test that called it; a caller that must
        // stop wraps the helper in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(::chdir(folder.path().c_str()), 0);
        // A plain owning pointer in a global: TearDown deletes it, and a test that restarts the
        // window deletes the old one itself before making the next.
        Form1 = new TForm1;
        if (beforeShow)
            beforeShow();
        ASSERT_TRUE(showMainWindow());
    }
    // Renames a_u1_v1.tif and b_u1_v1.tif in a batch each, from the window; |journals|, the
    // paths of their journals, the oldest first.
    void renameInTwoBatches(std::vector<std::string>& journals)
    {
        // The first batch holds only the selected a_u1_v1.tif. For the second, everything is
        // queued: a.1001.tif is no tile name in the direction from Modo and is passed over, so
        // that batch renames b_u1_v1.tif alone. Each batch thus has exactly one file and one
        // journal.
        start({"a_u1_v1.tif", "b_u1_v1.tif"});
        clickRow(Form1->FileListBox1, 0);
        click(Form1->Button2);
        click(Form1->Button1);
        click(Form1->Button3);
        click(Form1->Button1);
        ASSERT_EQ(folder.names(), (std::set<std::string>{"a.1001.tif", "b.1001.tif"}));
        // Directory iteration has no promised order, hence the sort below; it yields oldest first
        // because the journals' names sort by age. The count of two also requires that no journal
        // of another test lies in the state folder.
        for (const auto& file : std::filesystem::directory_iterator(stateFolder()))
            if (file.path().extension() == ".journal")
                journals.push_back(file.path().string());
        ASSERT_EQ(journals.size(), 2u);
        std::sort(journals.begin(), journals.end());
    }
    // Runs after a failed test too, where Form1 may still be null, which delete accepts. The
    // process steps out to the root because the fixture's folder is removed right after this, and
    // a test may have left the working directory somewhere inside it.
    void TearDown() override
    {
        delete Form1;
        Form1 = nullptr;
        ASSERT_EQ(::chdir("/"), 0);
    }

    // Read from the view's model in row order, so comparisons check the sorting of the list as
    // well as its content.
    std::vector<QString> shownFiles() const
    {
        std::vector<QString> names;
        for (int row = 0; row < Form1->FileListBox1->model()->rowCount(); ++row)
            names.push_back(Form1->FileListBox1->model()->index(row, 0).data().toString());
        return names;
    }
    std::vector<QString> queued() const { return column(Qt::DisplayRole); }
    // What each queue row says will happen: the new name, or why the file is left alone.
    std::vector<QString> planned() const { return column(QueueModel::PlanTextRole); }
    // One text per queue row, top to bottom, for whatever role is asked. Rows without a value for
    // the role give an empty string and keep their place, so the result lines up with queued()
    // index by index.
    std::vector<QString> column(int role) const
    {
        std::vector<QString> texts;
        QAbstractItemModel* model = Form1->ListBox1->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.push_back(model->index(row, 0).data(role).toString());
        return texts;
    }
    int queuedCount() const { return Form1->ListBox1->model()->rowCount(); }
    // The summary line in full; the label may show it shortened.
    QString summary() const { return Form1->SummaryLabel->toolTip().section('\n', 0, 0); }
    // Old path, separator and new path, in that order. With nothing to preview all three are
    // empty, which is what blank below is compared with.
    std::vector<QString> preview() const
    {
        return {Form1->Label2->text(), Form1->Label3->text(), Form1->Label4->text()};
    }
    QString inFolder(const std::string& name) const { return QString::fromStdString(folder.file(name)); }
    // The click is delivered synchronously. If it makes the window open a modal box, this call
    // does not return until the box is closed, so such clicks are made inside a helper whose timer
    // closes the box.
    void click(QPushButton* button) const { QTest::mouseClick(button, Qt::LeftButton); }
    // Picks the direction caption from the box's open list, as a user does.
    void pick(const QString& caption)
    {
        // A click sent before the list's window is exposed could be lost, hence the wait. An
        // unknown caption makes findText return -1, which gives an invalid index and stops the
        // helper with the caption in the message.
        QComboBox* box = Form1->ComboBox1;
        box->showPopup();
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window(), Patience));
        const QModelIndex item = list->model()->index(box->findText(caption), 0);
        ASSERT_TRUE(item.isValid()) << caption.toStdString();
        // visualRect gives a place in the viewport, so the item must be scrolled into it before
        // its centre can be clicked. The wait after the click keeps later keys and clicks from
        // landing in a list that is still open.
        list->scrollTo(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, Patience));
    }
    // The first files rows of the file list renamed one at a time, a batch each: each
    // row selected, Add selected, Batch rename!.
    void renameOneByOne(int files) const
    {
        // Works only while a renamed file keeps its row: with a_u1_v1.tif and b_u1_v1.tif, row 0
        // becomes a.1001.tif and still sorts before b, so row 1 is the next file. Each round
        // queues just the selected row, so files renamed earlier do not enter the later batches.
        for (int row = 0; row < files; ++row) {
            clickRow(Form1->FileListBox1, row);
            click(Form1->Button2);
            click(Form1->Button1);
        }
    }
    // Drags urls from a file manager into the middle of list and drops them there;
    // whether the list took the drag.
    static bool dropOn(QAbstractItemView* list, const QList<QUrl>& urls)
    {
        // Both events are sent synchronously, so the mime data on the stack lives long enough. The
        // result is the acceptance of the drag's entry; what the drop itself did has to be read
        // from the window afterwards.
        QMimeData data;
        data.setUrls(urls);
        QWidget* viewport = list->viewport();
        const QPoint middle = viewport->rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        return enter.isAccepted();
    }

    // A member of the fixture, so it is there before the test body writes into it and is destroyed
    // only after TearDown has deleted the window and left the folder.
    TempFolder folder;
};

const std::vector<QString> blank{"", "", ""};

// What an undo showed: its question, answered with answer, and the first error box
// after it, closed at once.
struct UndoAnswered {
    // Empty when no question came up, which is how a test proves that there was nothing to ask.
    std::optional<QString> asked;
    // Only the first box after the question is kept; later ones are closed but not recorded.
    std::optional<ShownBox> error;
};

// whileAsked runs while the question is open, before it is answered.
UndoAnswered undoAnswering(QMessageBox::StandardButton answer, const std::function<void()>& action,
                           const std::function<void()>& whileAsked = {})
{
    // The action blocks in the question's event loop, and the timer's ticks run inside that loop.
    // Each tick looks at the modal box open at that moment, so the question and a following error
    // box are handled by the same lambda, one after the other. The timer is a local and ends with
    // the helper.
    UndoAnswered shown;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The icon tells the two kinds of box apart. A second question would be answered as well,
        // but reported as a failure, so the action cannot hang on it.
        if (box->icon() == QMessageBox::Question) {
            EXPECT_FALSE(shown.asked) << "asked once";
            shown.asked = box->text();
            EXPECT_EQ(box->parentWidget(), Form1);
            // Runs with the question still open, so a test can change the disk or the history
            // between asking and answering.
            if (whileAsked)
                whileAsked();
            QTest::mouseClick(box->button(answer), Qt::LeftButton);
            return;
        }
        if (!shown.error)
            shown.error = ShownBox{box->text(), box->windowTitle(), box->icon(), box->textFormat()};
        // Every box that is not a question is closed, recorded or not, or the action would never
        // return.
        box->accept();
    });
    watcher.start();
    action();
    return shown;
}

// The first question that action raises, answered by Return as a user who reads it
// and presses the key does: its text, or none.
std::optional<QString> returnDuring(const std::function<void()>& action)
{
    // Return presses whichever button is the default, so this tests the box's default choice,
    // where undoAnswering picks a button by name. Only one question is handled: any other modal
    // box stays open and would keep the action from returning, so the action must not lead to one.
    std::optional<QString> asked;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || asked || box->icon() != QMessageBox::Question)
            return;
        asked = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    watcher.start();
    action();
    return asked;
}

// Ctrl+Z, its question answered yes; the first error box after it. The window is made
// active first: a progress dialog of a batch before may have had the focus a moment ago.
std::optional<ShownBox> undoConfirmed()
{
    // Shortcuts go to the active window, so Ctrl+Z would be lost without the wait for activation.
    // The Yes click answers the question; the returned box is empty when the whole undo went well.
    Form1->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    const UndoAnswered shown = undoAnswering(QMessageBox::Yes, [] { pressInActiveWindow(Form1, Qt::Key_Z, Qt::ControlModifier); });
    EXPECT_TRUE(shown.asked) << "the undo asks first";
    return shown.error;
}

// Pins the state of a freshly started window: texts, geometry, focus, and both lists standing on
// the working directory. The later tests build on it, for example on the direction being From Modo
// to Mari without a pick.
TEST_F(Window, StartsOnTheWorkingDirectoryWithBlankPreviewAndEmptyQueue)
{
    start({"wood_u1_v1.tif"});
    EXPECT_EQ(Form1->windowTitle(), "Batch convert");
    EXPECT_EQ(Form1->pos(), QPoint(240, 169));
    EXPECT_EQ(Form1->frameGeometry().size(), QSize(575, 641)) << "the outer size, frame and caption included";
    EXPECT_EQ(Form1->designExtent(), QSize(553, 601));
    EXPECT_TRUE(Form1->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button1);
    EXPECT_EQ(Form1->Label1->text(), "u1_v1 => 1001");
    EXPECT_EQ(Form1->ComboBox1->currentText(), "From Modo to Mari");
    EXPECT_EQ(preview(), blank);
    EXPECT_EQ(queuedCount(), 0);
    EXPECT_EQ(shownFiles(), std::vector<QString>{"wood_u1_v1.tif"});
    EXPECT_EQ(Form1->DirectoryListBox1->directory().toStdString(), folder.path());
    EXPECT_EQ(Form1->FileListBox1->directory().toStdString(), folder.path());
    EXPECT_FALSE(Form1->DriveComboBox1->currentText().isEmpty());
}

// The pixels of image's one-pixel ring along rect's edge that are not colour.
static int offRing(const QImage& image, const QRect& rect, const QColor& colour)
{
    // Counts over the whole rectangle but looks only at its edge; right() and bottom() are
    // inclusive for a QRect, hence the <=. For a 3 by 3 rectangle that is 8 pixels, each visited
    // once, corners too. The rectangle must lie within the image, which the caller ensures by
    // intersecting it.
    int off = 0;
    for (int x = rect.left(); x <= rect.right(); ++x) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const bool edge = x == rect.left() || x == rect.right() || y == rect.top() || y == rect.bottom();
            if (edge && image.pixel(x, y) != colour.rgb())
                ++off;
        }
    }
    return off;
}

TEST_F(Window, TheTwoComboBoxesAreFlatTheirBorderAndDropDownButtonInTheirOwnBackground)
{
    start({"wood_u1_v1.tif"});
    // The cast gives both entries of the list the same type, since the second box is of a class of
    // its own. Each box is grabbed only once it has a visible region.
    for (QComboBox* box : {Form1->ComboBox1, static_cast<QComboBox*>(Form1->DriveComboBox1)}) {
        SCOPED_TRACE(box->objectName().toStdString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible() && !box->visibleRegion().isEmpty(); }, Patience));
        const QImage image = box->grab().toImage();
        // An editable box paints its field in the Base colour, a fixed one in the Button colour,
        // so the expected background depends on the kind of box.
        const QColor background = box->palette().color(box->isEditable() ? QPalette::Base : QPalette::Button);
        EXPECT_EQ(background, box->palette().color(QPalette::Midlight)) << "the 3-D light colour";
        EXPECT_EQ(offRing(image, image.rect(), background), 0) << "a border is drawn";
        // The option is filled by hand because QComboBox keeps its own way of filling it
        // protected. The style then says where it puts the arrow button, and that part of the
        // grabbed image is checked for a frame of its own.
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        option.frame = box->hasFrame();
        const QRect button = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box) & image.rect();
        ASSERT_FALSE(button.isEmpty());
        EXPECT_EQ(offRing(image, button, background), 0) << "the drop-down button is raised or framed";
        // The arrow is still there, in the button.
        int arrow = 0;
        // A flat button could also be an empty one. Counting the pixels that differ from the
        // background shows that the arrow is still drawn.
        for (int x = button.left(); x <= button.right(); ++x)
            for (int y = button.top(); y <= button.bottom(); ++y)
                arrow += image.pixel(x, y) != background.rgb();
        EXPECT_GT(arrow, 4) << "no arrow";
    }
}

TEST_F(Window, StartFocusIsOnBatchRenameWhateverControlTheTabOrderBeginsWith)
{
    // Button1 is also the first tab stop, so a window that left the focus to the tab order
    // would seem right; with another control first in the order only the window's own
    // choice puts the focus on Button1.
    start({"wood_u1_v1.tif"}, [] { QWidget::setTabOrder(Form1->DirectoryListBox1, Form1->Button1); });
    // Walks the focus chain to the first widget that takes the Tab key, and stops at the window
    // itself if the chain comes round without one. The assertion then proves that the changed
    // order took effect; without it the test could pass for the wrong reason.
    QWidget* firstStop = Form1->nextInFocusChain();
    while (firstStop != Form1 && !(firstStop->focusPolicy() & Qt::TabFocus))
        firstStop = firstStop->nextInFocusChain();
    ASSERT_NE(firstStop, Form1->Button1) << "the tab order begins elsewhere now";
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button1)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
}

TEST_F(Window, TabFollowsTheDesignedOrderAndEnterPressesTheFocusedButton)
{
    start({"wood_u1_v1.tif"});
    // The focus is checked before each Tab is sent, so the first entry checks the start focus and
    // each later one checks where the Tab before it led. The key goes to whichever widget has the
    // focus, as it would for a user.
    const std::vector<QWidget*> order{Form1->Button1, Form1->DirectoryListBox1, Form1->FileListBox1,
                                      Form1->DriveComboBox1, Form1->ComboBox1, Form1->Button2, Form1->Button3,
                                      Form1->Button4, Form1->Button5, Form1->ListBox1, Form1->Button1};
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        ASSERT_EQ(QApplication::focusWidget(), order[i]) << "stop " << i;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }

    Form1->FileListBox1->setFocus();
    // A push button in a dialog may become the default when focus reaches it. Here no button may
    // be the default while a list has the focus, or Enter in the list would start something.
    for (QPushButton* button : Form1->findChildren<QPushButton*>())
        EXPECT_FALSE(button->isDefault()) << "no button takes Enter while the focus is elsewhere";

    Form1->Button3->setFocus();
    QTest::keyClick(Form1->Button3, Qt::Key_Return);
    EXPECT_EQ(queued(), std::vector<QString>{"wood_u1_v1.tif"});
    Form1->Button5->setFocus();
    QTest::keyClick(Form1->Button5, Qt::Key_Space);
    EXPECT_TRUE(queued().empty());
}

TEST_F(Window, SmallerWindowScrollsItsControls)
{
    start({});
    const QPoint designed = Form1->Button1->pos();
    Form1->resize(400, 300);
    QApplication::processEvents();
    // Searching direct children only leaves out the scroll bars inside the list boxes. Two remain,
    // one for each direction, and both are needed since 400 by 300 is smaller than the designed
    // 553 by 601 both ways.
    auto bars = Form1->findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(bars.size(), 2);
    for (QScrollBar* bar : bars) {
        EXPECT_TRUE(bar->isVisible());
        bar->setValue(bar->maximum());
    }
    // Scrolled to the end, the button has moved up but kept its size: the controls are shifted,
    // not laid out again.
    EXPECT_LT(Form1->Button1->y(), designed.y());
    EXPECT_EQ(Form1->Button1->size(), QSize(545, 25));

    // At 800 by 800 everything fits, so the bars go. They were left at their maximum, so this also
    // shows that the scrolled offset is taken back.
    Form1->resize(800, 800);
    QApplication::processEvents();
    for (QScrollBar* bar : bars)
        EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(Form1->Button1->pos(), designed);
}

TEST_F(Window, ASelectionMadeBottomUpIsQueuedInListOrder)
{
    start({"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif", "d_u1_v1.tif"});
    // Clicking row 3 and then row 1 with Shift selects rows 1 to 3 from the bottom. The queue must
    // still get them as b, c, d, not in the order of selection.
    clickRow(Form1->FileListBox1, 3);
    clickRow(Form1->FileListBox1, 1, Qt::ShiftModifier);
    click(Form1->Button2);
    EXPECT_EQ(queued(), (std::vector<QString>{"b_u1_v1.tif", "c_u1_v1.tif", "d_u1_v1.tif"}));
}

TEST_F(Window, QueueButtonsAddAndClearEntries)
{
    start({"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif", "d_u1_v1.tif"});
    click(Form1->Button2);
    EXPECT_TRUE(queued().empty()) << "nothing selected adds nothing";

    clickRow(Form1->FileListBox1, 1);
    clickRow(Form1->FileListBox1, 3, Qt::ControlModifier);
    click(Form1->Button2);
    EXPECT_EQ(queued(), (std::vector<QString>{"b_u1_v1.tif", "d_u1_v1.tif"}));

    // Add all appends without looking for entries already there, so the queue now reads b, d, a,
    // b, c, d.
    click(Form1->Button3);
    EXPECT_EQ(queued().size(), 6u);

    // Two adjacent selected entries, and one further down.
    clickRow(Form1->ListBox1, 1);
    // Rows 1, 2 and 4 are d, a and c. Removing them leaves rows 0, 3 and 5, that is b, b, d. A
    // removal from the top down that did not allow for the rows moving up would take the wrong
    // ones.
    clickRow(Form1->ListBox1, 2, Qt::ControlModifier);
    clickRow(Form1->ListBox1, 4, Qt::ControlModifier);
    click(Form1->Button4);
    EXPECT_EQ(queued(), (std::vector<QString>{"b_u1_v1.tif", "b_u1_v1.tif", "d_u1_v1.tif"}));

    click(Form1->Button5);
    EXPECT_TRUE(queued().empty());
}

TEST_F(Window, BatchRenamesQueuedFilesAndReadsTheFolderAgain)
{
    // notes.txt is in the queue as well, and leaves it with the batch although nothing is renamed
    // for it. The preview is filled before the batch so that its being blank afterwards means
    // something.
    start({"notes.txt", "wood_u1_v1.tif", "wood_u2_v1.tif"});
    click(Form1->Button3);
    clickRow(Form1->FileListBox1, 1);
    ASSERT_NE(preview(), blank);

    const std::optional<ShownBox> shown = errorBoxDuring([&] { click(Form1->Button1); });
    EXPECT_FALSE(shown);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"notes.txt", "wood.1001.tif", "wood.1002.tif"}));
    EXPECT_EQ(folder.read("wood.1001.tif"), "wood_u1_v1.tif");
    EXPECT_EQ(shownFiles(), (std::vector<QString>{"notes.txt", "wood.1001.tif", "wood.1002.tif"}));
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(preview(), blank);
}

TEST_F(Window, QueueRowsShowThePlanAndConflictsAreLeftAloneWithoutABox)
{
    // u01 and u1 are the same tile, so both bricks want brick.1001.tif and neither may have it.
    // wood_u1_v1.tif finds wood.1001.tif on the disk. Only wood_u2_v1.tif is free, which makes 1
    // to rename, 2 left alone (the names that are no tiles) and 3 conflicts.
    start({"brick_u01_v1.tif", "brick_u1_v1.tif", "notes.txt", "wood.1001.tif", "wood_u1_v1.tif", "wood_u2_v1.tif"});
    click(Form1->Button3);
    EXPECT_EQ(planned(), (std::vector<QString>{"same new name as brick_u1_v1.tif", "same new name as brick_u01_v1.tif",
                                               "not a tile name", "not a tile name", "wood.1001.tif exists", "wood.1002.tif"}));
    EXPECT_EQ(summary(), "1 to rename, 2 left alone, 3 conflicts");
    const QString tip = Form1->ListBox1->model()->index(0, 0).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(tip, "Left alone: brick_u1_v1.tif would also be named brick.1001.tif\nFolder: " + QString::fromStdString(folder.path()));

    const std::optional<ShownBox> shown = errorBoxDuring([&] { click(Form1->Button1); });
    EXPECT_FALSE(shown) << "the rows said it before the batch ran";
    // The 5 left alone are the 2 names that are no tiles and the 3 conflicts together. The queue
    // keeps only the conflicts, since those can still be settled.
    EXPECT_EQ(summary(), "Renamed 1 file, left 5 alone");
    EXPECT_EQ(folder.read("brick_u01_v1.tif"), "brick_u01_v1.tif");
    EXPECT_EQ(folder.read("brick_u1_v1.tif"), "brick_u1_v1.tif");
    EXPECT_FALSE(folder.exists("brick.1001.tif"));
    EXPECT_EQ(folder.read("wood.1001.tif"), "wood.1001.tif");
    EXPECT_EQ(folder.read("wood.1002.tif"), "wood_u2_v1.tif");
    EXPECT_EQ(queued(), (std::vector<QString>{"brick_u01_v1.tif", "brick_u1_v1.tif", "wood_u1_v1.tif"}))
        << "conflicts stay queued; names that are not tiles leave";
    EXPECT_EQ(planned(), (std::vector<QString>{"same new name as brick_u1_v1.tif", "same new name as brick_u01_v1.tif",
                                               "wood.1001.tif exists"}))
        << "the rows left show the plan as soon as the batch is done";
}

TEST_F(Window, ASetOfTheOtherBaseIsLeftAloneWholeAndTheRowsAndSummarySayWhich)
{
    const QString zeroBased = "this set has a tile in column u0: its names are 0-based (ZBrush): pick a conversion from ZBrush";
    const QString zeroRow = "pick a conversion from ZBrush: this set's names are 0-based, with a tile in column u0";
    // Column u0 exists only when counting from 0, so under a direction that counts from 1 the
    // whole zb_head set is stopped. Its u1_v1 would read well by itself, but renaming it alone
    // would put it on the wrong tile.
    start({"wood_u1_v1.tif", "zb_head_u0_v0.exr", "zb_head_u1_v1.exr"});
    click(Form1->Button3);
    EXPECT_EQ(Form1->ComboBox1->currentText(), "From Modo to Mari");
    EXPECT_EQ(planned(), (std::vector<QString>{"wood.1001.tif", zeroRow, zeroRow})) << "the rows say what to do first";
    // Cut to the row's half, or narrower, a row keeps its first words: what to do.
    const QFontMetrics metrics(Form1->ListBox1->font());
    const QModelIndex guarded = Form1->ListBox1->model()->index(2, 0);
    const int half = Form1->ListBox1->viewport()->width() / 2 - 4;
    // Three widths: half the row, room for just a little more than the instruction, and the full
    // row. At each the text must fit; it is either whole or cut at its end with an ellipsis, and
    // once there is room for the instruction it must be there in full.
    for (const int width : {half, metrics.horizontalAdvance("pick a conversion from ZBrush: th"), 2 * half}) {
        const QString shown = QueueRowDelegate::planShown(guarded, metrics, width);
        EXPECT_LE(metrics.horizontalAdvance(shown), width);
        EXPECT_TRUE(shown == zeroRow || (shown.endsWith(QChar(0x2026)) && zeroRow.startsWith(shown.chopped(1))))
            << shown.toStdString() << " is cut at its end";
        if (width >= metrics.horizontalAdvance("pick a conversion from ZBrush…")) {
            EXPECT_TRUE(shown.startsWith("pick a conversion from ZBrush")) << width;
        }
    }
    // Files of a stopped set are not counted as left alone; they are told after the semicolon. So
    // the two zb_head files do not appear in any of the three counts.
    EXPECT_EQ(summary(), "1 to rename, 0 left alone, 0 conflicts; " + zeroBased);
    const QString tip = Form1->ListBox1->model()->index(2, 0).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(tip, "Left alone: " + zeroBased + "\nFolder: " + QString::fromStdString(folder.path()));

    const std::optional<ShownBox> shown = errorBoxDuring([&] { click(Form1->Button1); });
    EXPECT_FALSE(shown) << "the rows said it before the batch ran";
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood.1001.tif", "zb_head_u0_v0.exr", "zb_head_u1_v1.exr"}))
        << "not one file of the set is shifted";
    EXPECT_EQ(queued(), (std::vector<QString>{"zb_head_u0_v0.exr", "zb_head_u1_v1.exr"})) << "the set stays queued";

    // Picked as the set was written, the same rows are renamed, each to its own tile.
    Form1->ComboBox1->setCurrentText("From ZBrush to Mari");
    // Counted from 0, u1_v1 is one column and one row beyond the first tile: 1001 + 1 + 10 = 1012.
    EXPECT_EQ(planned(), (std::vector<QString>{"zb_head.1001.exr", "zb_head.1012.exr"}));
    EXPECT_EQ(summary(), "2 to rename, 0 left alone, 0 conflicts");

    // And the other way: read 0-based, a set holding a U of 10 is left alone.
    click(Form1->Button5);
    // A UDIM row has ten columns, so counting from 0 ends at u9 and a u10 shows that the set
    // counts from 1. F5 reads the folder at once, so the test does not depend on when the window
    // notices the new files itself.
    folder.write("modo_u10_v1.tif");
    folder.write("modo_u1_v1.tif");
    pressInActiveWindow(Form1, Qt::Key_F5);
    click(Form1->Button3);
    const QString oneBased = "this set has a tile in column u10: its names are 1-based (Modo): pick a conversion from Modo";
    const QString oneRow = "pick a conversion from Modo: this set's names are 1-based, with a tile in column u10";
    EXPECT_EQ(queued(), (std::vector<QString>{"modo_u10_v1.tif", "modo_u1_v1.tif", "wood.1001.tif", "zb_head_u0_v0.exr",
                                              "zb_head_u1_v1.exr"}));
    EXPECT_EQ(planned(), (std::vector<QString>{oneRow, oneRow, "not a tile name", "zb_head.1001.exr", "zb_head.1012.exr"}));
    EXPECT_EQ(summary(), "2 to rename, 1 left alone, 0 conflicts; " + oneBased);
}

// A day's folder: a Modo export (1-based, no column u10) beside a ZBrush one.
const std::vector<std::string> modoWood{"wood_u1_v1.tif", "wood_u2_v1.tif", "wood_u3_v1.tif", "wood_u4_v1.tif",
                                        "wood_u1_v2.tif", "wood_u2_v2.tif", "wood_u3_v2.tif", "wood_u4_v2.tif"};
// The two metal tiles and the eight wood tiles form the Modo part of the folder: ten files, the
// number that later summaries count. Neither set has a u0, a v0 or a u10, so only what is absent
// hints at their base.
const std::vector<std::string> modoMetal{"metal_BaseColor_u1_v1.tif", "metal_BaseColor_u2_v1.tif"};
// Two of these names have a u0 and two a v0, which settles the base of the whole set, u1_v0
// included.
const std::vector<std::string> zbrushHead{"zb_head_u0_v0.exr", "zb_head_u1_v0.exr", "zb_head_u0_v1.exr"};
// Counted from 1, a tile is 1001 + (u - 1) + 10 * (v - 1). For wood_u4_v2.tif that is 1001 + 3 +
// 10 = 1014.
const std::set<std::string> woodAsUdim{"wood.1001.tif", "wood.1002.tif", "wood.1003.tif", "wood.1004.tif",
                                       "wood.1011.tif", "wood.1012.tif", "wood.1013.tif", "wood.1014.tif"};
const QString modoSeen = "this set has no tile in row v0 or column u0: its names are 1-based (Modo): pick a conversion from Modo";
// The same as a queue row says it: what to do first.
const QString modoRow = "pick a conversion from Modo: this set's names are 1-based, with no tile in row v0 or column u0";

std::vector<std::string> dayFolder()
{
    // Thirteen files: ten counted from 1 and three counted from 0, so either fixed direction fits
    // one part and must stop the other.
    std::vector<std::string> files = modoWood;
    files.insert(files.end(), modoMetal.begin(), modoMetal.end());
    files.insert(files.end(), zbrushHead.begin(), zbrushHead.end());
    return files;
}

// The names of folder's files that the texture sets of dayFolder() have now.
std::set<std::string> namesOf(const std::set<std::string>& names, const std::string& prefix)
{
    // The prefix is the part of the name that a rename keeps, so the same call finds a set before
    // and after its batch: "wood" matches both wood_u1_v1.tif and wood.1001.tif.
    std::set<std::string> of;
    for (const std::string& name : names) {
        if (name.starts_with(prefix))
            of.insert(name);
    }
    return of;
}

TEST_F(Window, SwitchedToZBrushTheModoSetsOfTheQueueAreStoppedWithTheirReason)
{
    start(dayFolder());
    click(Form1->Button3);
    // Under the start direction the three zb_head rows are the ones that are stopped. Changing the
    // direction must turn this round for every row already in the queue, not only for files added
    // later.
    const std::vector<QString> underModo = planned();
    EXPECT_EQ(std::count(underModo.begin(), underModo.end(),
                         "pick a conversion from ZBrush: this set's names are 0-based, with a tile in column u0"),
              3);

    pick("From ZBrush to Mari");
    const std::vector<QString> queuedNames = queued();
    const std::vector<QString> rows = planned();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (queuedNames[row].startsWith("zb_head"))
            EXPECT_TRUE(rows[row].startsWith("zb_head.10")) << rows[row].toStdString();
        else
            EXPECT_EQ(rows[row], modoRow) << queuedNames[row].toStdString() << " is stopped, not shifted";
    }
    // One stopped set is described with its tile, as in other tests; with two, wood and metal, the
    // line gives their number and the shared advice.
    EXPECT_EQ(summary(), "3 to rename, 0 left alone, 0 conflicts; 2 sets' names are 1-based (Modo): pick a conversion from Modo");
    clickRow(Form1->FileListBox1, 0); // metal_BaseColor_u1_v1.tif
    EXPECT_EQ(Form1->Label4->toolTip(), "left alone: " + modoSeen) << "the preview reads the set as the plan does";

    // Only zb_head is renamed, counted from 0: u0_v0 gives 1001, u1_v0 gives 1002 and u0_v1 gives
    // 1011. The ten Modo files stay on the disk and in the queue, which is what the next pick
    // plans again.
    click(Form1->Button1);
    const std::set<std::string> after = folder.names();
    EXPECT_EQ(namesOf(after, "wood"), std::set<std::string>(modoWood.begin(), modoWood.end())) << "no Modo tile moved";
    EXPECT_EQ(namesOf(after, "metal"), std::set<std::string>(modoMetal.begin(), modoMetal.end()));
    EXPECT_EQ(namesOf(after, "zb_head"), (std::set<std::string>{"zb_head.1001.exr", "zb_head.1002.exr", "zb_head.1011.exr"}));

    // The last direction reads each set as its own names show: the Modo sets go now, from 1.
    pick("From any u/v to Mari");
    EXPECT_EQ(Form1->Label1->text(), "u1_v1|u0_v0 => 1001");
    EXPECT_EQ(summary(), "10 to rename, 0 left alone, 0 conflicts");
    click(Form1->Button1);
    EXPECT_EQ(namesOf(folder.names(), "wood"), woodAsUdim);
    EXPECT_EQ(namesOf(folder.names(), "metal"), (std::set<std::string>{"metal_BaseColor.1001.tif", "metal_BaseColor.1002.tif"}));
}

TEST_F(Window, ASetOfTheOtherBaseIsRenamedAllTheSameOnlyOnceTheUserSaysYesForIt)
{
    start(dayFolder());
    pick("From ZBrush to Mari");
    click(Form1->Button3);
    QAction* item = Form1->findChild<QAction*>("SetAsGivenAction");
    ASSERT_NE(item, nullptr);
    // Gives the row of a queued name. A name that is not queued gives the number of rows, one past
    // the end, so callers must ask only for names that are there.
    const auto rowOf = [&](const QString& name) {
        const std::vector<QString> names = queued();
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    // The queue's menu as a right click opens it: the items it shows, then closed.
    const auto menuItems = [] {
        QStringList shown;
        QTimer watcher;
        watcher.setInterval(5);
        // The menu runs its own event loop, so the timer reads its items while it is open and
        // closes it, which lets sendEvent below return. Hidden actions are skipped, because an
        // action that does not apply is hidden rather than removed.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions()) {
                if (action->isVisible())
                    shown << action->text();
            }
            menu->close();
        });
        watcher.start();
        QWidget* viewport = Form1->ListBox1->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(viewport, &event);
        return shown;
    };
    // The item depends on the selected row: it is missing for a set that fits the direction and
    // offered for one that is stopped.
    clickRow(Form1->ListBox1, rowOf("zb_head_u0_v0.exr"));
    EXPECT_FALSE(menuItems().contains(item->text())) << "a set of the direction's own base needs no yes";
    clickRow(Form1->ListBox1, rowOf("wood_u2_v2.tif"));
    EXPECT_TRUE(menuItems().contains(item->text()));
    // Handed to undoAnswering as whileAsked, so it looks at the question while it is open. Its
    // ASSERT leaves just this lambda.
    const auto defaultIsNo = [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    };
    const UndoAnswered no = undoAnswering(QMessageBox::No, [&] { item->trigger(); }, defaultIsNo);
    ASSERT_TRUE(no.asked);
    const std::optional<QString> returned = returnDuring([&] { item->trigger(); });
    ASSERT_TRUE(returned);
    EXPECT_EQ(*returned, *no.asked) << "Return answers the same question";
    EXPECT_EQ(*no.asked, "Rename the set " + inFolder("wood_u*_v*.tif") + " (8 files) as ZBrush's names all the same?\n\n"
                         "This set has no tile in row v0 or column u0: its names are 1-based (Modo): pick a conversion from "
                         "Modo.\n\nIf they are not ZBrush's names, every tile lands one column and one row off.");
    EXPECT_EQ(planned()[static_cast<std::size_t>(rowOf("wood_u2_v2.tif"))], modoRow) << "no: nothing changes";

    const UndoAnswered yes = undoAnswering(QMessageBox::Yes, [&] { item->trigger(); });
    ASSERT_TRUE(yes.asked);
    // Read from 0, u2_v2 is 1001 + 2 + 20 = 1023. Read from 1 it would be 1012, which is the one
    // column and one row that the question warns about.
    EXPECT_EQ(planned()[static_cast<std::size_t>(rowOf("wood_u2_v2.tif"))], "wood.1023.tif") << "read from 0, as asked";
    EXPECT_EQ(planned()[static_cast<std::size_t>(rowOf("metal_BaseColor_u1_v1.tif"))], modoRow)
        << "the yes was for that set alone";
    click(Form1->Button1);
    EXPECT_TRUE(folder.exists("wood.1023.tif"));
    EXPECT_TRUE(folder.exists("metal_BaseColor_u1_v1.tif"));
}

TEST_F(Window, FilesPutBackByUndoAreRenamedAgainFromTheirOwnBatchsBase)
{
    start(dayFolder());
    // The first batch takes the ten Modo files and leaves the three zb_head files queued. After
    // the pick the second batch takes those three, so the history holds two batches of different
    // bases.
    click(Form1->Button3);
    click(Form1->Button1); // from Modo: the wood and metal sets; the ZBrush set stays queued
    ASSERT_EQ(namesOf(folder.names(), "wood"), woodAsUdim);
    pick("From ZBrush to Mari");
    click(Form1->Button1);
    ASSERT_EQ(namesOf(folder.names(), "zb_head"), (std::set<std::string>{"zb_head.1001.exr", "zb_head.1002.exr", "zb_head.1011.exr"}));

    // The first batch, undone from the recent batches while the box says ZBrush.
    QMenu* menu = Form1->ListBox1->actions()[1]->menu();
    // The menu is opened before its items are read. The newest batch comes first, so item 1 is the
    // first batch, the one from Modo.
    menu->popup(Form1->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, Patience));
    ASSERT_EQ(menu->actions().size(), 2);
    QAction* first = menu->actions()[1];
    menu->hide();
    ASSERT_TRUE(undoAnswering(QMessageBox::Yes, [&] { first->trigger(); }).asked);
    EXPECT_EQ(namesOf(folder.names(), "wood"), std::set<std::string>(modoWood.begin(), modoWood.end()));
    EXPECT_EQ(queuedCount(), 10) << "what went back is queued again";
    // Without the direction brought back, the ten files would be queued again under From ZBrush to
    // Mari, which does not fit their names. Because it is, the next click renames them to the very
    // names they had.
    EXPECT_EQ(Form1->ComboBox1->currentText(), "From Modo to Mari");
    EXPECT_EQ(summary(), "Renamed 10 files back; the direction is From Modo to Mari again, as in that batch");

    click(Form1->Button1);
    EXPECT_EQ(namesOf(folder.names(), "wood"), woodAsUdim) << "no tile one place off";
    EXPECT_EQ(namesOf(folder.names(), "metal"), (std::set<std::string>{"metal_BaseColor.1001.tif", "metal_BaseColor.1002.tif"}));
}

TEST_F(Window, RefusedRenameKeepsItsEntryAndSaysWhy)
{
    start({"<b>wood&_u1_v1.tif", "wood_u2_v1.tif"});
    // setRename replaces the function the window uses for each rename. Returning an error number
    // makes that file fail as the system would; the other files go through the real rename, so a
    // mixed result can be produced without special rights.
    Form1->setRename([](int dirFd, const std::string& oldName, const std::string& newName) {
        return oldName == "<b>wood&_u1_v1.tif" ? EACCES : platform::renameNoReplace(dirFd, oldName, newName);
    });
    click(Form1->Button3);
    const std::optional<ShownBox> shown = errorBoxDuring([&] { click(Form1->Button1); });

    ASSERT_TRUE(shown);
    // The name holds a tag and an ampersand. In a rich text box the tag would vanish and the
    // ampersand could be taken for an entity, so both the text and its plain format are checked.
    EXPECT_EQ(shown->text, "1 file was not renamed:\n<b>wood&_u1_v1.tif: permission denied.");
    EXPECT_EQ(shown->format, Qt::PlainText) << "the name is shown as it is, not as markup";
    EXPECT_EQ(shown->caption, platform::applicationTitle());
    EXPECT_EQ(shown->icon, QMessageBox::Critical);
    EXPECT_EQ(folder.read("<b>wood&_u1_v1.tif"), "<b>wood&_u1_v1.tif");
    EXPECT_TRUE(folder.exists("wood.1002.tif"));
    EXPECT_EQ(queued(), std::vector<QString>{"<b>wood&_u1_v1.tif"});
    // A failed file is counted by itself and not among those left alone.
    EXPECT_EQ(summary(), "Renamed 1 file, left 0 alone, 1 failed");
}

// Sets or clears the immutable attribute of a file, as chattr +i / -i does; false where
// the file system or the process's rights do not allow it.
bool setImmutable(const std::string& path, bool immutable)
{
    // The flags are read first and only the immutable bit is changed, so other attributes of the
    // file survive. If reading them fails, the && skips writing, and the function reports false
    // after closing the descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

TEST_F(Window, AnImmutableFileIsReportedAsAnOperationNotPermitted)
{
    start({"wood_u1_v1.tif", "wood_u2_v1.tif"});
    if (!setImmutable(folder.file("wood_u1_v1.tif"), true))
        GTEST_SKIP() << "this file system or process cannot make a file immutable";
    // An immutable file cannot be deleted, not even with its folder, so the attribute must be
    // cleared before the fixture removes the folder, also when an assertion ends the test early.
    // The guard is made only after the attribute was really set.
    const auto mutableAgain = qScopeGuard([&] { setImmutable(folder.file("wood_u1_v1.tif"), false); });
    click(Form1->Button3);
    const std::optional<ShownBox> shown = errorBoxDuring([&] { click(Form1->Button1); });

    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "1 file was not renamed:\nwood_u1_v1.tif: operation not permitted.");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood_u1_v1.tif", "wood.1002.tif"}));
    EXPECT_EQ(queued(), std::vector<QString>{"wood_u1_v1.tif"});
}

// The pixel size at which text no longer fits label but brief still does; 0 when there is none.
int sizeWhereOnlyTheBriefFits(const QLabel* label, const QString& text, const QString& brief)
{
    // Tries sizes from small to large and stops at the first where the full text is too wide. If
    // the brief text is too wide there as well, larger sizes cannot help, since it grows too, and
    // the result is 0.
    for (int pixels = 6; pixels < 60; ++pixels) {
        QFont font = label->font();
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        const int room = label->contentsRect().width();
        if (metrics.horizontalAdvance(text) > room)
            return metrics.horizontalAdvance(brief) <= room ? pixels : 0;
    }
    return 0;
}

TEST_F(Window, SummaryGroupsItsCountsAsTheLocaleDoesAndSaysLessRatherThanCutItsLine)
{
    // 1,234 is large enough to need a group separator. Each file is a set of its own, set1 to
    // set1234, so the new names are all different and none of the rows is a conflict or a stopped
    // set.
    std::vector<std::string> files;
    for (int tile = 1; tile <= 1234; ++tile)
        files.push_back("set" + std::to_string(tile) + "_u1_v1.tif");
    start(files);
    QLabel* line = Form1->SummaryLabel;
    const QRect place = line->geometry();
    const QLocale before;
    const auto localeBack = qScopeGuard([&] { QLocale::setDefault(before); });
    // Emptying and filling the queue makes the window write its summary again, under the locale or
    // font set just before.
    const auto queueAll = [&] {
        click(Form1->Button5);
        click(Form1->Button3);
    };

    // Qt's C locale leaves group separators out by default, yet the line is expected with one
    // there too, as in American English. German groups with a dot.
    const std::vector<std::pair<QLocale, QString>> locales{
        {QLocale::c(), "1,234 to rename, 0 left alone, 0 conflicts"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "1,234 to rename, 0 left alone, 0 conflicts"},
        {QLocale(QLocale::German, QLocale::Germany), "1.234 to rename, 0 left alone, 0 conflicts"},
    };
    for (const auto& [locale, text] : locales) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        queueAll();
        EXPECT_EQ(line->text(), text);
        EXPECT_EQ(summary(), text);
    }
    QLocale::setDefault(QLocale::c());

    // Too narrow for the whole line (a larger font in the same place): fewer words, not a cut.
    const std::vector<std::tuple<const char*, std::function<void()>, QString, QString>> lines{
        {"the plan", queueAll, "1,234 to rename, 0 left alone, 0 conflicts", "1,234 to rename, 0 alone, 0 conflicts"},
        {"a batch's result", [&] { click(Form1->Button1); }, "Renamed 1,234 files, left 0 alone", "1,234 renamed, 0 alone"},
    };
    for (const auto& [what, show, text, brief] : lines) {
        SCOPED_TRACE(what);
        // The size is worked out from the label's real width, so the test does not depend on the
        // machine's font. The font must be set before show() is called, as the choice between the
        // two wordings is made when the text is written.
        const int pixels = sizeWhereOnlyTheBriefFits(line, text, brief);
        ASSERT_GT(pixels, 0) << "no font size lets only the shorter wording fit";
        QFont font = line->font();
        font.setPixelSize(pixels);
        line->setFont(font);
        show();
        EXPECT_EQ(line->text(), brief);
        EXPECT_EQ(summary(), text) << "the whole text in the tooltip";
        // The label must keep its place: a larger font may change the words but not move or widen
        // the control.
        EXPECT_EQ(line->geometry(), place);
    }
}

TEST_F(Window, SpeaksGermanOnceTheGermanTranslationIsLoadedForAGermanLocale)
{
    // Made before start(), so the window is built with the translation already in place.
    const InGerman german; // as main() does for a user whose LANG is de_DE.UTF-8
    ASSERT_TRUE(german.loaded) << "no tile2udim_de.qm in the build tree";
    std::vector<std::string> files;
    for (int tile = 1; tile <= 1234; ++tile)
        files.push_back("set" + std::to_string(tile) + "_u1_v1.tif");
    start(files);

    EXPECT_EQ(Form1->Button1->text(), "Umbenennen!");
    EXPECT_EQ(Form1->Button2->text(), "Auswahl hinzu");
    EXPECT_EQ(Form1->Button5->text(), "Liste leeren");
    EXPECT_EQ(Form1->ComboBox1->currentText(), "Von Modo nach Mari");
    EXPECT_EQ(Form1->ComboBox1->itemText(Form1->ComboBox1->count() - 1), "Von jedem u/v nach Mari");
    // The list is translated, so the caption picked is German; the example label shows that it
    // still stands for the conversion from ZBrush.
    pick("Von ZBrush nach Mari");
    EXPECT_EQ(Form1->Label1->text(), "u0_v0 => 1001") << "the translated caption picks its conversion";
    pick("Von Modo nach Mari");

    click(Form1->Button3);
    EXPECT_EQ(summary(), "1.234 umzubenennen, 0 belassen, 0 Konflikte");
    click(Form1->Button1);
    EXPECT_EQ(summary(), "1.234 Dateien umbenannt, 0 belassen") << "the count as German writes it";
    // Only the beginning is compared, since the rest names the temporary folder and the time of
    // the batch.
    EXPECT_TRUE(Form1->UndoAction->text().startsWith("Letzten Stapel rückgängig: 1.234 Dateien in "))
        << Form1->UndoAction->text().toStdString();

    // F1's box, with Qt's own button in German too.
    QTest::keyClick(Form1, Qt::Key_F1);
    QMessageBox* help = nullptr;
    // F1's box does not block the key press, so it is looked up by its name until it is there and
    // visible. The German text of its Close button comes from Qt's own translation, not from the
    // window's.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        help = Form1->findChild<QMessageBox*>("HelpBox");
        return help && help->isVisible();
    }, Patience));
    EXPECT_EQ(help->windowTitle(), "tile2udim-Hilfe");
    EXPECT_TRUE(help->text().contains("<h3>Kacheln in UDIM-Namen umbenennen</h3>"));
    EXPECT_EQ(help->button(QMessageBox::Close)->text(), "Schließen");
    help->close();
}

TEST_F(Window, SaysTheBatchLayersWordsInGermanToo)
{
    const InGerman german;
    ASSERT_TRUE(german.loaded) << "no tile2udim_de.qm in the build tree";
    start({"wood_u1_v1.tif", "wood_u2_v1.tif", "zb_head_u0_v0.exr", "zb_head_u1_v1.exr"});
    // The return type is written out because the two branches give different types, a plain error
    // number and a RenameResult, and a lambda cannot deduce one type from both.
    Form1->setRename([](int dirFd, const std::string& oldName, const std::string& newName) -> platform::RenameResult {
        if (oldName == "wood_u2_v1.tif")
            return EACCES;
        return platform::renameNoReplace(dirFd, oldName, newName);
    });
    click(Form1->Button3);
    const QString guardRow =
        "Von ZBrush umwandeln: die Namen dieses Satzes sind 0-basiert, er hat eine Kachel in Spalte u0";
    EXPECT_EQ(planned(), (std::vector<QString>{"wood.1001.tif", "wood.1002.tif", guardRow, guardRow}));
    EXPECT_EQ(summary(), "2 umzubenennen, 0 belassen, 0 Konflikte; dieser Satz hat eine Kachel in Spalte u0: seine Namen "
                         "sind 0-basiert (ZBrush): Von ZBrush umwandeln");
    // Too narrow for the brief words in German, the line says what to do first, uncut.
    EXPECT_TRUE(Form1->SummaryLabel->text().startsWith("Von ZBrush umwandeln; 2 "))
        << Form1->SummaryLabel->text().toStdString();

    const std::optional<ShownBox> shown = errorBoxDuring([&] { click(Form1->Button1); });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "1 Datei wurde nicht umbenannt:\nwood_u2_v1.tif: Zugriff verweigert.");
    // wood_u1_v1.tif has gone, so the failed file is now row 0 and the stopped set rows 1 and 2.
    // The index of each row read below depends on this.
    EXPECT_EQ(queued(), (std::vector<QString>{"wood_u2_v1.tif", "zb_head_u0_v0.exr", "zb_head_u1_v1.exr"}));
    const QModelIndex failed = Form1->ListBox1->model()->index(0, 0);
    EXPECT_EQ(failed.data(QueueModel::FailureRole).toString(), "Zugriff verweigert");
    EXPECT_EQ(failed.data(Qt::AccessibleTextRole).toString(), "wood_u2_v1.tif, gescheitert: Zugriff verweigert");
    // A width of 10000 leaves nothing to cut, so the delegate's whole wording is compared.
    EXPECT_EQ(QueueRowDelegate::planShown(failed, QFontMetrics(Form1->ListBox1->font()), 10000), "gescheitert: Zugriff verweigert");
    const QModelIndex guarded = Form1->ListBox1->model()->index(1, 0);
    EXPECT_EQ(QueueRowDelegate::planShown(guarded, QFontMetrics(Form1->ListBox1->font()), 10000), guardRow);

    // The review's statuses, opened with its shortcut.
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    QTest::keyClick(Form1, Qt::Key_R, Qt::ControlModifier);
    auto* review = Form1->findChild<ReviewWindow*>();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(review, Patience));
    QAbstractItemModel* rows = review->view()->model();
    std::vector<QString> statuses;
    for (int row = 0; row < rows->rowCount(); ++row)
        statuses.push_back(rows->index(row, ReviewModel::StatusColumn).data().toString());
    // The review shows the same three rows as the queue in the same order: the failure of the
    // batch before, then the reason for the stopped set twice.
    EXPECT_EQ(statuses, (std::vector<QString>{"gescheitert: Zugriff verweigert", guardRow, guardRow}));
    review->close();
}

// Ctrl+Z, the undo's question (if it asks) answered yes, and the box that follows closed
// with Return, as a user who reads it does: whether it asked, and the box's text, or none.
struct UndoBox {
    // True once the question was shown; with nothing to undo it stays false while a box may still
    // appear.
    bool asked = false;
    std::optional<QString> shown;
};
UndoBox undoBoxClosedWithReturn()
{
    Form1->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    bool asked = false;
    std::optional<QString> shown;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Once the text of the closing box is recorded, later ticks do nothing, so a box that
        // Return fails to close would stay open. That is intended to be noticed: unlike
        // undoAnswering, this helper does not force a box shut.
        if (!box || shown)
            return;
        if (box->icon() == QMessageBox::Question) {
            EXPECT_FALSE(asked) << "asked once";
            asked = true;
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            return;
        }
        // The text is taken before the key is sent, because Return closes the box.
        shown = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    watcher.start();
    pressInActiveWindow(Form1, Qt::Key_Z, Qt::ControlModifier);
    return {asked, shown};
}

TEST_F(Window, SaysWhyAnUndoLeftFilesInGermanToo)
{
    const InGerman german;
    ASSERT_TRUE(german.loaded) << "no tile2udim_de.qm in the build tree";
    // Four sets of one tile each. Three are disturbed below, each in a different way, and paint is
    // left as it was to show that the undo still does what it can.
    start({"wood_u1_v1.tif", "metal_u1_v1.tif", "stone_u1_v1.tif", "paint_u1_v1.tif"});
    click(Form1->Button3);
    click(Form1->Button1);
    ASSERT_EQ(folder.names(), (std::set<std::string>{"wood.1001.tif", "metal.1001.tif", "stone.1001.tif", "paint.1001.tif"}));

    // Another file in the place of the one renamed, under the same name (made before the
    // renamed one goes, so that it cannot have its inode); the old name of another taken;
    // a third removed.
    folder.write("other.tif", "another file in its place");
    ASSERT_EQ(std::rename(folder.file("other.tif").c_str(), folder.file("wood.1001.tif").c_str()), 0);
    folder.write("metal_u1_v1.tif", "taken since");
    ASSERT_EQ(std::remove(folder.file("stone.1001.tif").c_str()), 0);

    const UndoBox undo = undoBoxClosedWithReturn();
    EXPECT_TRUE(undo.asked) << "the undo asks first";
    const std::optional<QString>& shown = undo.shown;
    ASSERT_TRUE(shown) << "a box says what the undo left";
    // Add all queued the files in alphabetical order, and the undo lists them the other way round:
    // wood, stone, metal. paint went back without trouble and is not listed.
    EXPECT_EQ(*shown, "3 Dateien wurden nicht zurückbenannt:\n"
                      "wood.1001.tif: wood.1001.tif ist nicht die Datei, die der Stapel umbenannt hat: sie hat sich seit dem Stapel geändert\n"
                      "stone.1001.tif: stone.1001.tif ist nicht mehr da\n"
                      "metal.1001.tif: der Name metal_u1_v1.tif ist vergeben.");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Return closed the box";
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood.1001.tif", "metal.1001.tif", "metal_u1_v1.tif", "paint_u1_v1.tif"}));
    EXPECT_EQ(folder.read("wood.1001.tif"), "another file in its place") << "the file in its place stays as it is";
    EXPECT_EQ(folder.read("metal_u1_v1.tif"), "taken since");
}

TEST_F(Window, SaysWhyABatchsJournalIsDamagedInGermanToo)
{
    const InGerman german;
    ASSERT_TRUE(german.loaded) << "no tile2udim_de.qm in the build tree";
    std::vector<std::string> journals;
    ASSERT_NO_FATAL_FAILURE(renameInTwoBatches(journals));
    std::reverse(journals.begin(), journals.end()); // newest first, as undo goes
    // Each journal damaged in its own way, the words of each as the window says them.
    const std::vector<std::pair<std::string, QString>> damage{
        {"damaged", "sein Protokoll ist abgeschnitten"},
        {std::string(64, 'x'), "sein Protokoll ist keines von tile2udim"},
    };
    // Both lists are filled newest first, in the order in which the undo meets the journals and
    // the menu shows them.
    QStringList skipped;
    QStringList listed;
    for (std::size_t journal = 0; journal < journals.size(); ++journal) {
        // Truncating replaces the whole journal. Seven bytes are reported as cut short, 64 bytes
        // of x as not being a journal of this program, so the two kinds of damage can be told
        // apart in the box.
        std::ofstream(journals[journal], std::ios::binary | std::ios::trunc) << damage[journal].first;
        // A batch is named in the message by its journal's file name without the extension.
        const QString id = QString::fromStdString(std::filesystem::path(journals[journal]).stem().string());
        skipped.push_back(QString("beschädigten Stapel %1 übersprungen: %2").arg(id, damage[journal].second));
        listed.push_back("Ein beschädigter Stapel: " + damage[journal].second);
    }

    const UndoBox undo = undoBoxClosedWithReturn();
    EXPECT_FALSE(undo.asked) << "nothing to undo";
    ASSERT_TRUE(undo.shown);
    EXPECT_EQ(*undo.shown, "Den " + skipped.join("; den ") + ".");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Return closed the box";
    EXPECT_EQ(summary(), "Nichts rückgängig zu machen");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a.1001.tif", "b.1001.tif"}));

    // Recent batches lists them as damaged, saying why.
    QMenu* recent = nullptr;
    // Finds the action that opens a submenu by looking at each one, so it does not depend on the
    // position of Recent batches in the list.
    for (QAction* action : Form1->ListBox1->actions())
        recent = action->menu() ? action->menu() : recent;
    ASSERT_NE(recent, nullptr);
    recent->popup(Form1->ListBox1->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(recent, Patience));
    QStringList items;
    for (QAction* action : recent->actions())
        items.push_back(action->text());
    EXPECT_EQ(items, listed);
    recent->close();
}

TEST_F(Window, SaysWhereAStopLeftFilesAndWhichVolumeReservedItsNewNames)
{
    // The volume has no rename that cannot replace, then turns read-only.
    start({"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif"});
    // The true in the first result reports that the volume has no rename that refuses to replace,
    // which is what the summary tells afterwards. The read-only error for b ends the batch, so c
    // is never tried.
    Form1->setRename([](int dirFd, const std::string& oldName, const std::string& newName) -> platform::RenameResult {
        if (oldName[0] == 'a')
            return {platform::renameNoReplace(dirFd, oldName, newName), true};
        return EROFS;
    });
    click(Form1->Button3);
    const std::optional<ShownBox> shown = errorBoxDuring([&] { click(Form1->Button1); });

    const QString path = QString::fromStdString(folder.path());
    ASSERT_TRUE(shown);
    // b failed and c was not tried: the box counts them apart, and both stay queued. The summary's
    // 1 failed is b alone.
    EXPECT_EQ(shown->text, "The batch stopped: the disk is read-only; 1 file was not tried in " + path +
                               ".\n\n1 file was not renamed:\nb_u1_v1.tif: the disk is read-only.");
    EXPECT_EQ(summary(), "Renamed 1 file, left 0 alone, 1 failed; the volume of " + path +
                             " offers no rename that cannot replace; tile2udim reserved each new name first");
    EXPECT_EQ(queued(), (std::vector<QString>{"b_u1_v1.tif", "c_u1_v1.tif"}));
    EXPECT_TRUE(folder.exists("a.1001.tif"));
}

TEST_F(Window, ManyFailuresListTheFirstTenAndOfferThemAll)
{
    std::vector<std::string> files;
    // u1 to u10 with v1 and v2 give twenty tiles, all valid when counted from 1. A file in use
    // does not stop the batch, unlike a read-only disk, so each of them is tried and fails.
    for (int u = 1; u <= 10; ++u) {
        for (int v = 1; v <= 2; ++v)
            files.push_back("t_u" + std::to_string(u) + "_v" + std::to_string(v) + ".tif");
    }
    start(files);
    Form1->setRename([](int, const std::string&, const std::string&) { return EBUSY; });
    click(Form1->Button3);
    QString details;
    const std::optional<ShownBox> shown = errorBoxDuring([&] { click(Form1->Button1); }, &details);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->text.startsWith("20 files were not renamed:\n")) << shown->text.toStdString();
    // Twelve lines: the heading, ten files and the line with the rest. Between twelve lines there
    // are eleven line breaks.
    EXPECT_EQ(shown->text.count('\n'), 11);
    EXPECT_TRUE(shown->text.endsWith("\nand 10 more.")) << shown->text.toStdString();
    EXPECT_EQ(details.count("the file is in use"), 20) << details.toStdString();
    EXPECT_EQ(queuedCount(), 20);
}

TEST_F(Window, BatchRenamesInTheFolderEachEntryWasQueuedFrom)
{
    folder.makeFolder("first");
    folder.makeFolder("second");
    folder.write("first/wood_u1_v1.tif");
    folder.write("second/wood_u1_v1.tif");
    start({});
    // Both folders hold a file of the same name. The entry is queued in first, then the window
    // moves to second before the batch runs. A batch that used the shown folder would rename the
    // wrong file, and the names alone would not reveal it.
    Form1->DirectoryListBox1->setDirectory(QByteArray::fromStdString(folder.file("first")));
    click(Form1->Button3);
    Form1->DirectoryListBox1->setDirectory(QByteArray::fromStdString(folder.file("second")));
    click(Form1->Button1);

    EXPECT_EQ(folder.names("first"), (std::set<std::string>{"wood.1001.tif"}));
    EXPECT_EQ(folder.names("second"), (std::set<std::string>{"wood_u1_v1.tif"}));
    EXPECT_EQ(shownFiles(), std::vector<QString>{"wood_u1_v1.tif"});
}

TEST_F(Window, PreviewShowsTheFocusedSelectedFile)
{
    start({"a&b_u1_v1.tif", "velvet_u2_v3.png", "wood_u2_v1.tif"});
    clickRow(Form1->FileListBox1, 0);
    EXPECT_EQ(preview(), (std::vector<QString>{inFolder("a&b_u1_v1.tif"), "||", inFolder("a&b.1001.tif")}))
        << "the first entry gets a preview too, and & is shown as it is";
    EXPECT_EQ(Form1->Label2->textFormat(), Qt::PlainText);

    // The rows are a&b, velvet and wood. The next click adds velvet with Ctrl, so two rows are
    // selected and the one clicked last has the focus: u2_v3 gives 1001 + 1 + 20 = 1022.
    clickRow(Form1->FileListBox1, 2);
    EXPECT_EQ(preview(), (std::vector<QString>{inFolder("wood_u2_v1.tif"), "||", inFolder("wood.1002.tif")}));

    clickRow(Form1->FileListBox1, 1, Qt::ControlModifier);
    EXPECT_EQ(preview(), (std::vector<QString>{inFolder("velvet_u2_v3.png"), "||", inFolder("velvet.1022.png")}))
        << "with several selected, the focused one";

    // The same Ctrl click again takes velvet out of the selection but leaves the focus on it. wood
    // is still selected, yet the preview goes blank, since it shows only a file that is both
    // focused and selected.
    clickRow(Form1->FileListBox1, 1, Qt::ControlModifier);
    EXPECT_EQ(preview(), blank) << "the focused entry was deselected";
}

TEST_F(Window, PreviewIsBlankAfterOpeningAFolder)
{
    folder.makeFolder("sub");
    folder.write("sub/inner_u1_v1.tif");
    start({"wood_u1_v1.tif"});
    clickRow(Form1->FileListBox1, 0);
    ASSERT_NE(preview(), blank);

    auto* folders = Form1->DirectoryListBox1;
    // The folder list shows the open folder's subfolders at its end, so with a single subfolder
    // the last row is that one.
    const int sub = folders->count() - 1;
    clickRow(folders, sub);
    EXPECT_NE(preview(), blank) << "a single click in the folder list changes nothing";
    doubleClickRow(folders, sub);
    EXPECT_EQ(Form1->FileListBox1->directory().toStdString(), folder.file("sub"));
    EXPECT_EQ(shownFiles(), std::vector<QString>{"inner_u1_v1.tif"});
    EXPECT_EQ(preview(), blank);
}

TEST_F(Window, AQueuedFolderThatBecameAFileRenamesNothingAndKeepsItsEntries)
{
    folder.makeFolder("sub");
    folder.write("sub/wood_u1_v1.tif", "tile");
    start({"stone_u1_v1.tif"});
    doubleClickRow(Form1->DirectoryListBox1, Form1->DirectoryListBox1->count() - 1);
    ASSERT_EQ(shownFiles(), std::vector<QString>{"wood_u1_v1.tif"});
    click(Form1->Button3);
    // A file now has the path of the folder that the queue entry points to, so the path exists but
    // can no longer be used as a folder. Both the plan and the batch must notice.
    std::filesystem::remove_all(folder.file("sub"));
    folder.write("sub", "a file now");
    // qWaitFor keeps the event loop running between its checks, so the window's own notice of the
    // change can arrive without any input.
    EXPECT_TRUE(QTest::qWaitFor([&] { return planned() == std::vector<QString>{"the folder is no longer there"}; }, Patience))
        << "the plan follows the disk";

    // No box: the row says it, and the window has left the folder that is a file now.
    const std::optional<ShownBox> shown = errorBoxDuring([&] { click(Form1->Button1); });
    // The message after << is evaluated only when the expectation fails, and then shown does hold
    // a box, so reading through the optional is in order here.
    EXPECT_FALSE(shown) << shown->text.toStdString();
    EXPECT_EQ(Form1->FileListBox1->directory().toStdString(), folder.path());
    EXPECT_EQ(queued(), std::vector<QString>{"wood_u1_v1.tif"});
    EXPECT_EQ(folder.read("sub"), "a file now");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"stone_u1_v1.tif", "sub"}));
}

TEST_F(Window, FolderThatHasGoneAwayShowsAnErrorAndChangesNothing)
{
    folder.makeFolder("gone");
    start({"wood_u1_v1.tif"});
    auto* folders = Form1->DirectoryListBox1;
    const int gone = folders->count() - 1;
    // The folder is removed after the list was read, so its row is still there to be
    // double-clicked. The checks below ask that the two lists and the process's working directory
    // all stay where they were.
    std::filesystem::remove(folder.file("gone"));

    const std::optional<ShownBox> shown = errorBoxDuring([&] { doubleClickRow(folders, gone); });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "File not found: " + inFolder("gone") + ".");
    EXPECT_EQ(shown->caption, platform::applicationTitle());
    EXPECT_EQ(folders->directory().toStdString(), folder.path());
    EXPECT_EQ(Form1->FileListBox1->directory().toStdString(), folder.path());
    EXPECT_EQ(shownFiles(), std::vector<QString>{"wood_u1_v1.tif"});
    EXPECT_EQ(platform::currentDirectory().toStdString(), folder.path());
}

// Makes a chain of folders in base whose path is longer than a path can be (PATH_MAX),
// one level at a time, and leaves the process standing in its deepest folder: nothing
// can open that folder by its path.
void enterTooDeepFolder(const std::string& base)
{
    // Each level adds 201 characters, 200 for the name and one for the slash. With a base of 60
    // characters and a PATH_MAX of 4096, 21 levels are made and the path ends at 4281. Each step
    // is relative, because a full path of that length would be refused.
    ASSERT_EQ(::chdir(base.c_str()), 0);
    const std::string level(200, 'd');
    for (std::size_t length = base.size(); length <= PATH_MAX; length += level.size() + 1) {
        ASSERT_EQ(::mkdir(level.c_str(), 0755), 0);
        ASSERT_EQ(::chdir(level.c_str()), 0);
    }
}

// Removes the folder name of the folder dirFd with everything in it, through descriptors,
// however deep it goes.
void removeDeep(int dirFd, const char* name)
{
    // Opening relative to the parent's descriptor avoids long paths. fdopendir takes over the
    // descriptor, so closedir closes it; until then it serves as the parent for the entries below.
    // One descriptor stays open for each level of the recursion.
    if (const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        DIR* dir = ::fdopendir(fd);
        std::vector<std::pair<std::string, bool>> entries;
        // The names are collected first and removed afterwards, since changing a folder while
        // reading it leaves open which entries are still returned. The entries . and .. must be
        // skipped, or the recursion would go round in circles or climb out.
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                entries.emplace_back(entry->d_name, entry->d_type == DT_DIR);
        }
        // A symbolic link to a folder does not have the type of a folder, so it is unlinked itself
        // and not followed.
        for (const auto& [entry, isFolder] : entries) {
            if (isFolder)
                removeDeep(fd, entry.c_str());
            else
                ::unlinkat(fd, entry.c_str(), 0);
        }
        ::closedir(dir);
    }
    ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

TEST_F(Window, NoDesignTextIsSeenWhenTheStartFolderCannotBeRead)
{
    folder.makeFolder("deep");
    enterTooDeepFolder(folder.file("deep"));
    // The full path to deep is still short enough to use; only what lies below it is not. As it is
    // absolute, AT_FDCWD plays no part, although the process still stands in the deepest folder
    // when the guard runs.
    const auto removed = qScopeGuard([&] { removeDeep(AT_FDCWD, folder.file("deep").c_str()); });
    Form1 = new TForm1;
    // start() cannot be used, as it would change into the fixture's folder. The form is made here
    // while the process stands where no path can lead, and the box is expected as the window is
    // shown.
    const std::optional<ShownBox> shown = errorBoxDuring([&] {
        ASSERT_TRUE(showMainWindow());
    });
    ASSERT_TRUE(shown) << "the start folder was read after all";
    EXPECT_TRUE(shown->text.startsWith("Invalid filename")) << shown->text.toStdString();
    EXPECT_EQ(preview(), blank);
}

TEST_F(Window, AStartFolderRemovedBeforeTheWindowOpensIsNamedInTheErrorBox)
{
    folder.makeFolder("gone");
    // The process keeps standing in a folder that no longer has a name, so the system cannot tell
    // the current path any more. The box is still expected to give the path the folder had.
    ASSERT_EQ(::chdir(folder.file("gone").c_str()), 0);
    ASSERT_EQ(::rmdir(folder.file("gone").c_str()), 0);
    Form1 = new TForm1;
    const std::optional<ShownBox> shown = errorBoxDuring([&] {
        ASSERT_TRUE(showMainWindow());
    });
    ASSERT_TRUE(shown) << "the window opened on another folder without a word";
    EXPECT_EQ(shown->text, QString("File not found: %1.").arg(inFolder("gone")));
    EXPECT_EQ(preview(), blank);
    EXPECT_EQ(queuedCount(), 0);
}

TEST_F(Window, AShownFolderThatWentAwayMovesTheWindowToTheFolderAboveAndSaysWhichIsGone)
{
    start({"stone_u1_v1.tif"});
    // The first way does nothing at all: only the window's own watch of the folder can notice. The
    // other three act straight after the removal, before that watch has had its turn.
    const std::vector<std::pair<const char*, std::function<void()>>> noticed{
        {"by the window itself", [] {}},
        {"by F5 at once", [&] { pressInActiveWindow(Form1, Qt::Key_F5); }},
        {"by Add all at once", [&] { click(Form1->Button3); }},
        {"by Add selected at once", [&] { click(Form1->Button2); }},
    };
    for (const auto& [how, notice] : noticed) {
        SCOPED_TRACE(how);
        folder.makeFolder("tex/wood");
        folder.write("tex/wood/wood_u1_v1.tif");
        Form1->DirectoryListBox1->setDirectory(QByteArray::fromStdString(folder.file("tex/wood")));
        ASSERT_EQ(shownFiles(), std::vector<QString>{"wood_u1_v1.tif"});
        clickRow(Form1->FileListBox1, 0);

        // Removes wood together with its parent, so the window has to climb two levels to reach a
        // folder that exists, the fixture's own.
        std::filesystem::remove_all(folder.file("tex"));
        const std::optional<ShownBox> shown = errorBoxDuring([&] {
            notice();
            EXPECT_TRUE(QTest::qWaitFor([&] { return Form1->DirectoryListBox1->directory().toStdString() == folder.path(); }, Patience));
        });
        EXPECT_FALSE(shown) << "no bare error box: " << shown->text.toStdString();
        EXPECT_EQ(Form1->DirectoryListBox1->directory().toStdString(), folder.path());
        EXPECT_EQ(Form1->FileListBox1->directory().toStdString(), folder.path());
        EXPECT_EQ(platform::currentDirectory().toStdString(), folder.path());
        EXPECT_EQ(shownFiles(), std::vector<QString>{"stone_u1_v1.tif"});
        EXPECT_EQ(preview(), blank);
        EXPECT_EQ(queuedCount(), 0) << "nothing the user has not seen is queued";
        // Unlike the error boxes, this one is found by its name and not as the modal widget,
        // because it does not block the window. It is closed at the end of each round so that the
        // next round looks at its own note.
        auto* note = Form1->findChild<QMessageBox*>("FolderGoneNote");
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisible());
        EXPECT_FALSE(note->isModal()) << "the note waits for nobody";
        EXPECT_EQ(note->text(), "The folder " + inFolder("tex/wood") + " is no longer there; the window shows " +
                                    QString::fromStdString(folder.path()) + " instead.");
        note->close();
    }
}

TEST_F(Window, UndoRenamesTheLastBatchBackAndReportsConflicts)
{
    start({"a_u1_v1.tif", "b_u1_v1.tif"});
    pressInActiveWindow(Form1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a_u1_v1.tif", "b_u1_v1.tif"})) << "nothing to undo yet";

    click(Form1->Button3);
    click(Form1->Button1);
    ASSERT_EQ(folder.names(), (std::set<std::string>{"a.1001.tif", "b.1001.tif"}));
    // b's old name is taken before the undo. a can go back and b cannot, so the undo must handle
    // each file by itself and not give up as a whole.
    folder.write("b_u1_v1.tif", "taken since");

    const std::optional<ShownBox> shown = undoConfirmed();
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a_u1_v1.tif", "b_u1_v1.tif", "b.1001.tif"}));
    EXPECT_EQ(queued(), std::vector<QString>{"a_u1_v1.tif"}) << "what was renamed back is queued again";
    EXPECT_EQ(planned(), std::vector<QString>{"a.1001.tif"}) << "and planned at once";
    EXPECT_EQ(summary(), "Renamed 1 file back, 1 could not be");
    EXPECT_EQ(folder.read("a_u1_v1.tif"), "a_u1_v1.tif");
    EXPECT_EQ(folder.read("b_u1_v1.tif"), "taken since");
    EXPECT_EQ(folder.read("b.1001.tif"), "b_u1_v1.tif");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "1 file was not renamed back:\nb.1001.tif: the name b_u1_v1.tif is taken.");
    // The dot sorts before the underscore, so b.1001.tif is listed before b_u1_v1.tif.
    EXPECT_EQ(shownFiles(), (std::vector<QString>{"a_u1_v1.tif", "b.1001.tif", "b_u1_v1.tif"}));

    // The file that could not go back keeps the batch undoable: the next undo tries it again.
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    const std::optional<ShownBox> again = undoConfirmed();
    ASSERT_TRUE(again) << "the second Ctrl+Z reached the window";
    EXPECT_EQ(again->text, "1 file was not renamed back:\nb.1001.tif: the name b_u1_v1.tif is taken.");
    // Nothing could be done this time, yet the same batch was tried: a batch counts as undone only
    // when none of its files is left to go back.
    EXPECT_EQ(summary(), "Renamed 0 files back, 1 could not be");
    EXPECT_EQ(folder.names().size(), 3u);
}

// Each conversion the direction box offers, picked from its list as a user does, with
// the tile u=0, v=2 (counted from 0) written in the conversion's two forms: in column
// u0, its ZBrush name shows its base, and its Modo name does not contradict its own.
struct ConversionCase {
    // The text of the entry in the direction box, also used to build the name of the test.
    const char* caption;
    // What the example label must show for this conversion.
    const char* example;
    // The name of the file before the batch; to is its name after it. Both name the same tile.
    const char* from;
    const char* to;
};

// GoogleTest finds this overload by its argument and uses it to print the parameter in messages;
// otherwise it would print the structure's bytes.
void PrintTo(const ConversionCase& conversion, std::ostream* out)
{
    *out << conversion.caption;
}

// Window is already a testing::Test, so only the parameter interface is added. TestWithParam would
// bring in a second testing::Test base.
class ConversionPick : public Window, public testing::WithParamInterface<ConversionCase> {};

TEST_P(ConversionPick, SetsTheExampleThePreviewThePlanAndTheBatch)
{
    const ConversionCase& conversion = GetParam();
    start({conversion.from, "notes.txt"});
    // Away from the start conversion first, so that every pick is a change.
    pick(conversion.caption == QLatin1String("From Mari to ZBrush") ? "From Modo to ZBrush" : "From Mari to ZBrush");
    pick(conversion.caption);
    EXPECT_EQ(Form1->ComboBox1->currentText(), conversion.caption);
    EXPECT_EQ(Form1->Label1->text(), conversion.example);
    // The width the label asks for must not exceed the width it has; the longest example is that
    // of the direction from any u/v.
    EXPECT_GE(Form1->Label1->width(), Form1->Label1->sizeHint().width()) << "the example is not cut off";

    // notes.txt sorts before the wood file under either of its names, so it is row 0 in every case
    // and the tile is row 1.
    clickRow(Form1->FileListBox1, 0);
    EXPECT_EQ(preview(), (std::vector<QString>{inFolder("notes.txt"), "||", "not a tile name; it stays as it is"}));
    clickRow(Form1->FileListBox1, 1);
    EXPECT_EQ(preview(), (std::vector<QString>{inFolder(conversion.from), "||", inFolder(conversion.to)}));

    click(Form1->Button3);
    EXPECT_EQ(planned(), (std::vector<QString>{"not a tile name", conversion.to}));
    EXPECT_EQ(summary(), "1 to rename, 1 left alone, 0 conflicts");
    click(Form1->Button1);
    EXPECT_EQ(folder.names(), (std::set<std::string>{conversion.to, "notes.txt"}));
    // The content is the name the file was written with, which proves that the tile was renamed
    // and not made anew.
    EXPECT_EQ(folder.read(conversion.to), conversion.from);

    // Undo renames back what the batch did, whatever the conversion is now.
    pick(conversion.caption == QLatin1String("From Modo to Mari") ? "From Mari to Modo" : "From Modo to Mari");
    // The direction was changed just before, so an undo that worked out the old name from the
    // current conversion would go wrong; it has to use the names that the batch recorded.
    undoConfirmed();
    EXPECT_EQ(folder.names(), (std::set<std::string>{conversion.from, "notes.txt"}));
}

// The tile in column 0 and row 2 is 1001 + 0 + 20 = 1021 in UDIM, u0_v2 counted from 0 and u1_v3
// counted from 1. Each conversion appears in the table with the two names that it joins.
INSTANTIATE_TEST_SUITE_P(Window, ConversionPick,
                         testing::Values(ConversionCase{"From Modo to Mari", "u1_v1 => 1001", "wood_u1_v3.tif", "wood.1021.tif"},
                                         ConversionCase{"From Mari to Modo", "1001 => u1_v1", "wood.1021.tif", "wood_u1_v3.tif"},
                                         ConversionCase{"From ZBrush to Mari", "u0_v0 => 1001", "wood_u0_v2.tif", "wood.1021.tif"},
                                         ConversionCase{"From Mari to ZBrush", "1001 => u0_v0", "wood.1021.tif", "wood_u0_v2.tif"},
                                         ConversionCase{"From ZBrush to Modo", "u0_v0 => u1_v1", "wood_u0_v2.tif", "wood_u1_v3.tif"},
                                         ConversionCase{"From Modo to ZBrush", "u1_v1 => u0_v0", "wood_u1_v3.tif", "wood_u0_v2.tif"},
                                         ConversionCase{"From any u/v to Mari", "u1_v1|u0_v0 => 1001", "wood_u0_v2.tif",
                                                        "wood.1021.tif"}),
                         [](const testing::TestParamInfo<ConversionCase>& info) {
                             std::string name = info.param.caption; // "From Modo to Mari" gives FromModotoMari
                             // GoogleTest allows only letters, digits and underscores in such
                             // names, so blanks and the slash are removed. The cast is needed
                             // because isalnum is undefined for negative char values.
                             std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
                             return name;
                         });

TEST_F(Window, TextTypedIntoTheDirectionBoxThatNamesNoConversionKeepsTheConversion)
{
    start({"wood_u1_v1.tif"});
    Form1->ComboBox1->lineEdit()->selectAll();
    QTest::keyClicks(Form1->ComboBox1->lineEdit(), "From Mari to Modo");
    EXPECT_EQ(Form1->Label1->text(), "1001 => u1_v1") << "typing a conversion's name picks it";
    // Taking away the last letter and typing x leaves "From Mari to Modx", which names no
    // conversion. The choice made before must stay in force, and Return must not add the text as
    // an eighth entry.
    QTest::keyClick(Form1->ComboBox1->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(Form1->ComboBox1->lineEdit(), "x");
    QTest::keyClick(Form1->ComboBox1->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Form1->ComboBox1->count(), 7) << "typed text is not added to the list";
    EXPECT_EQ(Form1->Label1->text(), "1001 => u1_v1");
    clickRow(Form1->FileListBox1, 0);
    // The direction from Mari reads UDIM names, so wood_u1_v1.tif is no tile name to it. Under the
    // start direction the same file would have a new name here, which makes this a test of the
    // conversion itself and not just of its label.
    EXPECT_EQ(preview()[2], "not a tile name; it stays as it is") << "still from Mari to Modo";
}

TEST_F(Window, TextThatNamesNoConversionGivesWayToTheChosenOneWhenTheTypingEnds)
{
    start({"wood_u1_v1.tif"});
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    QLineEdit* edit = Form1->ComboBox1->lineEdit();
    // The two ways in which typing can end. Each is run once after a valid name and once after a
    // text that names nothing, so the correction must replace only the latter.
    const std::vector<std::pair<const char*, std::function<void()>>> endings{
        {"Enter", [&] { QTest::keyClick(edit, Qt::Key_Return); }},
        {"the focus moving on", [&] { Form1->Button2->setFocus(Qt::TabFocusReason); }},
    };
    for (const auto& [how, end] : endings) {
        SCOPED_TRACE(how);
        Form1->ComboBox1->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, "From Mari to Modo");
        end();
        EXPECT_EQ(Form1->ComboBox1->currentText(), "From Mari to Modo") << "a conversion's name stays";

        Form1->ComboBox1->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, "hello");
        EXPECT_EQ(Form1->ComboBox1->currentText(), "hello") << "while typing, the text is the user's";
        end();
        EXPECT_EQ(Form1->ComboBox1->currentText(), "From Mari to Modo");
        // Index 1 is From Mari to Modo; the text was put back and the selected entry agrees with
        // it.
        EXPECT_EQ(Form1->ComboBox1->currentIndex(), 1);
        EXPECT_EQ(Form1->Label1->text(), "1001 => u1_v1");
        EXPECT_EQ(Form1->ComboBox1->count(), 7);

        // Back to the start conversion for the next way of ending.
        Form1->ComboBox1->setCurrentIndex(0);
        ASSERT_EQ(Form1->Label1->text(), "u1_v1 => 1001");
    }
}

TEST_F(Window, UndoGoesBackOneBatchAtATimeAlsoAfterARestart)
{
    // The file goes from a_u1_v1.tif to a.1001.tif to a_u0_v0.tif, one batch for each step. Both
    // batches are in the history on disk, so the window made anew below has nothing but that to go
    // by.
    start({"a_u1_v1.tif"});
    click(Form1->Button3);
    click(Form1->Button1);
    Form1->ComboBox1->setCurrentText("From Mari to ZBrush");
    click(Form1->Button3);
    click(Form1->Button1);
    ASSERT_EQ(folder.names(), std::set<std::string>{"a_u0_v0.tif"});

    // A new session of the window finds both batches in the history.
    delete Form1;
    Form1 = new TForm1;
    ASSERT_TRUE(showMainWindow());
    // Each undo brings its batch's direction back for what it queues again.
    const std::vector<std::pair<std::string, QString>> steps{
        {"a.1001.tif", "Renamed 1 file back; the direction is From Mari to ZBrush again, as in that batch"},
        {"a_u1_v1.tif", "Renamed 1 file back; the direction is From Modo to Mari again, as in that batch"}};
    for (const auto& [name, said] : steps) {
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
        EXPECT_TRUE(Form1->UndoAction->isEnabled());
        const std::optional<ShownBox> shown = undoConfirmed();
        EXPECT_FALSE(shown) << shown->text.toStdString();
        EXPECT_EQ(folder.names(), std::set<std::string>{name});
        EXPECT_EQ(summary(), said) << "each Ctrl+Z reaches the window";
    }
    EXPECT_FALSE(Form1->UndoAction->isEnabled()) << "nothing left to undo";
    const UndoAnswered none = undoAnswering(QMessageBox::Yes, [] { pressInActiveWindow(Form1, Qt::Key_Z, Qt::ControlModifier); });
    EXPECT_FALSE(none.asked);
    EXPECT_FALSE(none.error);
    EXPECT_EQ(folder.names(), std::set<std::string>{"a_u1_v1.tif"});
    // Each undo queues what it put back. The first one's a.1001.tif stays in the queue although
    // the second undo has since renamed that file to a_u1_v1.tif.
    EXPECT_EQ(queued(), (std::vector<QString>{"a.1001.tif", "a_u1_v1.tif"})) << "what went back is queued again";
    EXPECT_EQ(folder.read("a_u1_v1.tif"), "a_u1_v1.tif");
}

// Answers the question the window asks, once it is shown, by clicking button, and closes
// the error boxes after it; the text of the question, if one was shown.
std::optional<QString> answerDuring(QMessageBox::StandardButton button, const std::function<void()>& action)
{
    // Does the work of undoAnswering for questions that are not about an undo: it gives back only
    // the question's text and closes other boxes without keeping theirs.
    std::optional<QString> asked;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (box->icon() != QMessageBox::Question) {
            box->accept();
            return;
        }
        EXPECT_FALSE(asked) << "asked once";
        asked = box->text();
        EXPECT_EQ(box->parentWidget(), Form1);
        QTest::mouseClick(box->button(button), Qt::LeftButton);
    });
    watcher.start();
    action();
    return asked;
}

TEST_F(Window, ABatchWhoseHistoryCannotBeWrittenAsksFirstAndRunsOnlyWithYes)
{
    TempFolder home;
    // A plain file where the path needs a folder makes the state folder impossible to create. This
    // fails for every user, whereas a folder without write permission would not stop a process
    // that runs as root.
    home.write("afile");
    ::setenv("XDG_STATE_HOME", home.file("afile/state").c_str(), 1);
    start({"a_u1_v1.tif", "b_u1_v1.tif"});
    clickRow(Form1->FileListBox1, 0);
    click(Form1->Button2);
    const QString question = "The undo history cannot be written: cannot create " + QString::fromStdString(home.file("afile/state")) +
                             ": not a directory. Rename without undo?";

    // The first answer must change nothing, so the same queue can be used for the second answer,
    // and the question has to come up again in the same words.
    std::optional<QString> asked = answerDuring(QMessageBox::No, [&] { click(Form1->Button1); });
    EXPECT_EQ(asked, question);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a_u1_v1.tif", "b_u1_v1.tif"})) << "No renames nothing";
    EXPECT_EQ(queued(), std::vector<QString>{"a_u1_v1.tif"}) << "and keeps the queue";
    EXPECT_EQ(summary(), "Nothing renamed: the undo history cannot be written");

    asked = answerDuring(QMessageBox::Yes, [&] { click(Form1->Button1); });
    EXPECT_EQ(asked, question);
    EXPECT_EQ(summary(), "Renamed 1 file, left 0 alone (cannot be undone)");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a.1001.tif", "b_u1_v1.tif"}));
    EXPECT_TRUE(queued().empty());

    // Asked again for the next batch; one that renames nothing says no "(cannot be undone)".
    click(Form1->Button3);
    // The queue now holds a.1001.tif, which is no tile name, and b_u1_v1.tif, which fails here.
    // That gives 1 left alone and 1 failed, and with nothing renamed there is nothing to say about
    // undoing.
    Form1->setRename([](int, const std::string&, const std::string&) { return EACCES; });
    asked = answerDuring(QMessageBox::Yes, [&] { click(Form1->Button1); });
    EXPECT_EQ(asked, question);
    EXPECT_EQ(summary(), "Renamed 0 files, left 1 alone, 1 failed");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a.1001.tif", "b_u1_v1.tif"}));
}

TEST_F(Window, ReturnAtTheQuestionOfABatchWithoutUndoRenamesNothing)
{
    TempFolder home;
    home.write("afile");
    ::setenv("XDG_STATE_HOME", home.file("afile/state").c_str(), 1);
    start({"a_u1_v1.tif"});
    click(Form1->Button3);
    // Return presses the default button, so this shows that the default is the answer that does
    // nothing.
    const std::optional<QString> asked = returnDuring([&] { click(Form1->Button1); });
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->endsWith("Rename without undo?")) << asked->toStdString();
    EXPECT_EQ(folder.names(), std::set<std::string>{"a_u1_v1.tif"}) << "Return is No";
    EXPECT_EQ(summary(), "Nothing renamed: the undo history cannot be written");
}

TEST_F(Window, ReturnAtTheUndoQuestionRenamesNothingBack)
{
    start({"a_u1_v1.tif"});
    click(Form1->Button3);
    click(Form1->Button1);
    ASSERT_EQ(folder.names(), std::set<std::string>{"a.1001.tif"});
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    const std::optional<QString> asked = returnDuring([] { pressInActiveWindow(Form1, Qt::Key_Z, Qt::ControlModifier); });
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->startsWith("Undo the last batch?")) << asked->toStdString();
    EXPECT_EQ(folder.names(), std::set<std::string>{"a.1001.tif"}) << "Return is No";
    // Declining must not mark the batch as undone.
    EXPECT_TRUE(Form1->UndoAction->isEnabled()) << "the batch is still there to undo";
}

TEST_F(Window, UndoPassesOverADamagedNewestBatchAndSaysSo)
{
    std::vector<std::string> journals;
    ASSERT_NO_FATAL_FAILURE(renameInTwoBatches(journals));
    // The paths are sorted oldest first, so index 1 is the newest batch, the one that renamed b.
    // The undo passes over it and takes the older one, so a goes back and b.1001.tif stays.
    std::ofstream(journals[1], std::ios::binary | std::ios::trunc) << "damaged";

    const std::optional<ShownBox> shown = undoConfirmed();
    EXPECT_FALSE(shown);
    EXPECT_EQ(summary(), "Renamed 1 file back, skipped 1 damaged batch");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a_u1_v1.tif", "b.1001.tif"})) << "the older batch is undone";
}

TEST_F(Window, AFailedFileKeepsItsMarkWhenUndoPutsTheOthersBackAroundIt)
{
    start({"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif"});
    Form1->setRename([](int dirFd, const std::string& oldName, const std::string& newName) {
        // b fails while a and c are renamed, so the queue is down to b alone. Undo then has to
        // insert a before it and c after it, and the failure mark must move down with b's row and
        // not stay at row 0.
        return oldName == "b_u1_v1.tif" ? EPERM : platform::renameNoReplace(dirFd, oldName, newName);
    });
    click(Form1->Button3);
    ASSERT_TRUE(errorBoxDuring([&] { click(Form1->Button1); }));
    ASSERT_EQ(queued(), std::vector<QString>{"b_u1_v1.tif"});
    undoConfirmed();
    EXPECT_EQ(queued(), (std::vector<QString>{"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif"}));
    EXPECT_EQ(column(QueueModel::FailureRole), (std::vector<QString>{"", "operation not permitted", ""}))
        << "the mark stays on the file that failed";
}

TEST_F(Window, FilesPutBackByUndoAreQueuedInTheirQueueOrder)
{
    start({"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif", "d_u1_v1.tif"});
    click(Form1->Button3);
    click(Form1->Button1);
    ASSERT_TRUE(queued().empty());
    // Whatever order the files go back in on the disk, the queue must show them in the order of
    // the batch.
    undoConfirmed();
    EXPECT_EQ(summary(), "Renamed 4 files back");
    EXPECT_EQ(queued(), (std::vector<QString>{"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif", "d_u1_v1.tif"}));
}

// "today at 12:03": a batch of the tests ran a moment ago (or just before midnight).
const QString ranNow = QStringLiteral("(today|yesterday) at [0-2][0-9]:[0-5][0-9]");

// Renames names in folder as tile2udim-rename does, into the history the window reads.
void renameByTheTool(const std::vector<std::pair<std::string, std::string>>& files)
{
    // Runs a batch without the window, through the same planning and running functions, but under
    // the name of the command line tool. The history then holds a batch that the window did not
    // make and has not been told about.
    batch::RenameQueue queue;
    for (const auto& [where, name] : files) {
        // Each folder is opened so that its identity can be stored with its path; the queue uses
        // that to tell whether two paths lead to the same folder.
        const platform::Result<platform::Folder> opened = platform::Folder::open(where);
        ASSERT_TRUE(opened.ok()) << where;
        queue.append(queue.addFolder({where, opened->id()}), name);
    }
    const history::Journal journal;
    actions::PlannedBatch planned = actions::planQueue(queue, {}, {}, journal);
    // The plan's view of the disk is moved into the run, so planned cannot be used for a second
    // run. The count below makes sure that every file was renamed before the caller goes on.
    const actions::BatchOutcome outcome =
        actions::runBatch(journal, "tile2udim-rename", queue, planned.plan, std::move(planned.disk));
    ASSERT_EQ(outcome.result.renamed.size(), files.size());
}

TEST_F(Window, CtrlZAsksNamingTheBatchAndOnlyYesUndoesIt)
{
    start({"a_u1_v1.tif", "b_u1_v1.tif", "notes.txt"});
    EXPECT_FALSE(Form1->UndoAction->isEnabled()) << "nothing to undo yet";
    EXPECT_EQ(Form1->UndoAction->text(), "Undo last batch");
    click(Form1->Button3);
    click(Form1->Button1);
    ASSERT_EQ(folder.names(), (std::set<std::string>{"a.1001.tif", "b.1001.tif", "notes.txt"}));
    EXPECT_TRUE(Form1->UndoAction->isEnabled());
    // The path goes into a pattern, so characters such as the dot must be escaped to stand for
    // themselves. The time can only be matched by its shape.
    const QString here = QRegularExpression::escape(QString::fromStdString(folder.path()));
    EXPECT_TRUE(QRegularExpression("^Undo last batch: 2 files in " + here + ", by this window " + ranNow + "$")
                    .match(Form1->UndoAction->text())
                    .hasMatch())
        << Form1->UndoAction->text().toStdString();

    const QRegularExpression question("^Undo the last batch\\?\n\n2 files in " + here + ", by this window " + ranNow +
                                      ": they get their old names back\\.$");
    // The first round answers No and the second Yes. The same pattern must match both questions,
    // which shows that the refusal left the batch unchanged in the history.
    UndoAnswered shown = undoAnswering(QMessageBox::No, [] { pressInActiveWindow(Form1, Qt::Key_Z, Qt::ControlModifier); });
    ASSERT_TRUE(shown.asked);
    EXPECT_TRUE(question.match(*shown.asked).hasMatch()) << shown.asked->toStdString();
    EXPECT_FALSE(shown.error);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a.1001.tif", "b.1001.tif", "notes.txt"})) << "No leaves the files";
    EXPECT_TRUE(queued().empty());

    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    shown = undoAnswering(QMessageBox::Yes, [] { pressInActiveWindow(Form1, Qt::Key_Z, Qt::ControlModifier); });
    ASSERT_TRUE(shown.asked);
    EXPECT_TRUE(question.match(*shown.asked).hasMatch()) << shown.asked->toStdString();
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a_u1_v1.tif", "b_u1_v1.tif", "notes.txt"})) << "Yes undoes";
    EXPECT_EQ(summary(), "Renamed 2 files back");
    EXPECT_FALSE(Form1->UndoAction->isEnabled()) << "nothing is left to undo";
    EXPECT_EQ(Form1->UndoAction->text(), "Undo last batch");
}

TEST_F(Window, UndoLooksAtTheHistoryAndTheDiskAgainOnceTheUserSaidYes)
{
    start({"a_u1_v1.tif", "b_u1_v1.tif"});
    click(Form1->Button3);
    click(Form1->Button1);
    ASSERT_EQ(folder.names(), (std::set<std::string>{"a.1001.tif", "b.1001.tif"}));

    // While the question is open another file takes the place of one the batch renamed:
    // the undo, planned once the user said yes, leaves that file alone.
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    UndoAnswered shown = undoAnswering(
        QMessageBox::Yes, [] { pressInActiveWindow(Form1, Qt::Key_Z, Qt::ControlModifier); },
        [&] {
            // The batch's own file is kept under another name and not deleted, so its inode stays
            // in use and the new file cannot be given the same one. The undo has to see that the
            // name now belongs to a different file.
            std::filesystem::rename(folder.file("b.1001.tif"), folder.file(".b.kept"));
            folder.write("b.1001.tif", "another file");
        });
    ASSERT_TRUE(shown.asked);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a_u1_v1.tif", "b.1001.tif", ".b.kept"}));
    EXPECT_EQ(folder.read("b.1001.tif"), "another file");
    EXPECT_TRUE(Form1->UndoAction->isEnabled()) << "b is left to go back";

    // The batch's own file back in its place; while the question is open again the tool
    // undoes the rest: the window says so and renames nothing.
    std::filesystem::rename(folder.file(".b.kept"), folder.file("b.1001.tif"));
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    shown = undoAnswering(
        QMessageBox::Yes, [] { pressInActiveWindow(Form1, Qt::Key_Z, Qt::ControlModifier); },
        [] {
            // A second Journal object on the same history stands for another program that undoes
            // the batch while the question is open. Only b is left to go back, hence one file.
            const history::Journal journal;
            const actions::UndoPreparation prepared = actions::prepareUndo(journal);
            ASSERT_TRUE(prepared.ready());
            EXPECT_EQ(actions::runUndo(journal, prepared).result.renamedBack.size(), 1u);
        });
    ASSERT_TRUE(shown.asked);
    ASSERT_TRUE(shown.error);
    // The window looked up the batch again after the Yes. Going by what it knew when it asked, it
    // would have tried to rename a file that is already back.
    EXPECT_EQ(shown.error->text, "The batch cannot be undone: it is no longer in the undo history.");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a_u1_v1.tif", "b_u1_v1.tif"}));
    EXPECT_FALSE(Form1->UndoAction->isEnabled());
}

TEST_F(Window, UndoNamesABatchOfTheToolInOtherFoldersAndFindsItWhenTheWindowIsActivated)
{
    folder.makeFolder("one");
    folder.makeFolder("two");
    start({"one/a_u1_v1.tif", "one/b_u1_v1.tif", "two/c_u1_v1.tif"});
    EXPECT_FALSE(Form1->UndoAction->isEnabled());
    // The history changes without the window taking part. The file names are relative to each
    // folder, and two of the three are in one, which gives 3 files in 2 folders.
    renameByTheTool({{folder.file("one"), "a_u1_v1.tif"}, {folder.file("one"), "b_u1_v1.tif"}, {folder.file("two"), "c_u1_v1.tif"}});

    // The user comes back from the terminal: another window was active meanwhile.
    QWidget terminal;
    // Any other top-level window will do: it takes the activation away, so that giving it back to
    // Form1 is a real change that the window can react to.
    terminal.show();
    terminal.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&terminal, Patience));
    EXPECT_FALSE(Form1->UndoAction->isEnabled()) << "not seen yet";
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    EXPECT_TRUE(Form1->UndoAction->isEnabled());
    EXPECT_TRUE(QRegularExpression("^Undo last batch: 3 files in 2 folders, by tile2udim-rename " + ranNow + "$")
                    .match(Form1->UndoAction->text())
                    .hasMatch())
        << Form1->UndoAction->text().toStdString();

    const UndoAnswered shown = undoAnswering(QMessageBox::No, [] { pressInActiveWindow(Form1, Qt::Key_Z, Qt::ControlModifier); });
    ASSERT_TRUE(shown.asked);
    EXPECT_TRUE(shown.asked->contains("3 files in 2 folders, by tile2udim-rename ")) << shown.asked->toStdString();
    EXPECT_EQ(folder.names("one"), (std::set<std::string>{"a.1001.tif", "b.1001.tif"}));
    EXPECT_EQ(folder.names("two"), (std::set<std::string>{"c.1001.tif"}));
}

TEST_F(Window, RecentBatchesListEachBatchAndUndoTheOneChosen)
{
    start({"a_u1_v1.tif", "b_u1_v1.tif"});
    renameOneByOne(2);
    ASSERT_EQ(folder.names(), (std::set<std::string>{"a.1001.tif", "b.1001.tif"}));

    // Index 1 in the queue's actions is Recent batches, after Undo last batch; the test of the
    // context menu pins this order.
    QAction* recent = Form1->ListBox1->actions()[1];
    ASSERT_TRUE(recent->menu());
    QMenu* menu = recent->menu();
    // Opens the menu and returns its texts, with a mark on the disabled items. It leaves the menu
    // open, so the caller hides it before triggering anything. It is called again after the undo,
    // as the list must show the new state.
    const auto items = [&] {
        menu->popup(Form1->mapToGlobal(QPoint(20, 20)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu, Patience));
        QStringList texts;
        for (QAction* item : menu->actions())
            texts << item->text() + (item->isEnabled() ? "" : " [off]");
        return texts;
    };
    const QString here = QRegularExpression::escape(QString::fromStdString(folder.path()));
    QStringList listed = items();
    ASSERT_EQ(listed.size(), 2) << listed.join('|').toStdString();
    for (const QString& text : listed)
        EXPECT_TRUE(QRegularExpression("^1 file in " + here + ", by this window " + ranNow + "$").match(text).hasMatch())
            << text.toStdString();

    // The older one, chosen: its question says it is not the last.
    QAction* older = menu->actions()[1];
    menu->hide();
    const UndoAnswered shown = undoAnswering(QMessageBox::Yes, [&] { older->trigger(); });
    ASSERT_TRUE(shown.asked);
    EXPECT_TRUE(shown.asked->startsWith("Undo this earlier batch?\n\n1 file in ")) << shown.asked->toStdString();
    EXPECT_FALSE(shown.error);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a_u1_v1.tif", "b.1001.tif"})) << "only the older batch went back";
    listed = items();
    menu->hide();
    ASSERT_EQ(listed.size(), 2);
    // Item 0 is the newer batch and unchanged. Item 1 is the one just undone; it stays in the list
    // but can no longer be chosen.
    EXPECT_FALSE(listed[0].endsWith(", undone [off]")) << listed[0].toStdString();
    EXPECT_TRUE(listed[1].endsWith(", undone [off]")) << listed[1].toStdString();
    EXPECT_TRUE(Form1->UndoAction->isEnabled()) << "the newer batch is still there to undo";
}

TEST_F(Window, TheRecentBatchThatUndoWouldTakeAsksAsTheLastOne)
{
    start({"a_u1_v1.tif", "b_u1_v1.tif"});
    renameOneByOne(2);
    ASSERT_TRUE(undoAnswering(QMessageBox::Yes, [&] { Form1->UndoAction->trigger(); }).asked);
    ASSERT_EQ(folder.names(), (std::set<std::string>{"a.1001.tif", "b_u1_v1.tif"}));

    // The newest batch is undone: the one under it is the last batch to undo now.
    QMenu* menu = Form1->ListBox1->actions()[1]->menu();
    menu->popup(Form1->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, Patience));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    QAction* older = menu->actions()[1];
    menu->hide();
    // Item 1 is second in the list but the newest batch that can still be undone. The wording must
    // follow that and not the position in the menu.
    const UndoAnswered shown = undoAnswering(QMessageBox::Yes, [&] { older->trigger(); });
    ASSERT_TRUE(shown.asked);
    EXPECT_TRUE(shown.asked->startsWith("Undo the last batch?\n\n1 file in ")) << shown.asked->toStdString();
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a_u1_v1.tif", "b_u1_v1.tif"}));
    EXPECT_FALSE(Form1->UndoAction->isEnabled()) << "nothing is left to undo";
}

TEST_F(Window, ACancelledBatchAndItsUndoLeaveTheQueueInItsOrder)
{
    // A conflict that stays first, then slow renames that a cancel cuts short.
    std::vector<std::string> files{"a.1001.tif", "a_u1_v1.tif"};
    for (int v = 1; v <= 40; ++v)
        files.push_back("slow_u1_v" + std::to_string(v) + ".tif");
    start(files);
    click(Form1->Button3);
    const std::vector<QString> before = queued();
    // Forty renames of 40 ms each take about 1.6 s, which leaves time for the dialog to appear and
    // to be cancelled before the end.
    Form1->setRename([](int dirFd, const std::string& oldName, const std::string& newName) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40)); // long enough for the progress dialog
        return platform::renameNoReplace(dirFd, oldName, newName);
    });
    QTimer canceller;
    canceller.setInterval(10);
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()))
            dialog->cancel();
    });
    canceller.start();
    click(Form1->Button1);
    canceller.stop();
    const int left = queuedCount();
    // 42 files were queued. The name that is no tile leaves with the batch, so 41 rows would mean
    // that nothing was renamed, and 2 or fewer that the cancel came about too late. The difference
    // 41 - left is the number of files renamed.
    ASSERT_GT(left, 2) << "cut short";
    ASSERT_LT(left, 41);
    // The real rename comes back before the undo, which would otherwise be slow as well.
    Form1->setRename(platform::renameNoReplace);

    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    undoConfirmed();
    EXPECT_EQ(summary(), QString("Renamed %1 files back").arg(41 - left));
    // The queue as it was before the batch, without its first row a.1001.tif. The conflict
    // a_u1_v1.tif, never renamed, must still come before all the files put back.
    EXPECT_EQ(queued(), std::vector<QString>(before.begin() + 1, before.end()))
        << "every file is back in its place; the name that is no tile left with the batch";
}

TEST_F(Window, UndoPutsFilesOfTwoFoldersBackInTheOrderTheyWereQueued)
{
    folder.makeFolder("sub");
    start({"a_u1_v1.tif", "c_u1_v1.tif", "sub/b_u1_v1.tif", "sub/d_u1_v1.tif"});
    // The drop mixes the two folders: a, sub/b, c, sub/d. A batch works folder by folder, so the
    // order of the queue can only come back if it was recorded or kept apart from the order of the
    // renames.
    ASSERT_TRUE(dropOn(Form1->ListBox1, {QUrl::fromLocalFile(inFolder("a_u1_v1.tif")), QUrl::fromLocalFile(inFolder("sub/b_u1_v1.tif")),
                                         QUrl::fromLocalFile(inFolder("c_u1_v1.tif")), QUrl::fromLocalFile(inFolder("sub/d_u1_v1.tif"))}));
    const std::vector<QString> before{"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif", "d_u1_v1.tif"};
    ASSERT_EQ(queued(), before);
    click(Form1->Button1);
    ASSERT_TRUE(queued().empty());
    undoConfirmed();
    EXPECT_EQ(summary(), "Renamed 4 files back");
    EXPECT_EQ(queued(), before) << "not folder by folder, as the batch ran them";
}

// One recorded batch and what the window calls it, told at a fixed moment.
struct BatchWordsCase {
    const char* what;
    std::string tool;
    std::vector<std::string> folders;
    // How many files the batch set out to rename; used in the text only when the end of the run is
    // not known.
    std::size_t files;
    std::optional<std::size_t> renamed; // the run's end, when recorded
    // Counted back from the fixed day in the test, always at 12:03.
    int daysAgo;
    const char* text;
    // Ways in which a run ended early. They are copied only when renamed is set, because they
    // belong to the recorded end.
    bool cancelled = false;
    bool stopped = false;
};

TEST(BatchWords, NameWhenHowManyWhereAndWhichTool)
{
    // A fixed moment makes today, yesterday and a full date predictable: 40 days before 24
    // December 2026 is 14 November.
    const QDateTime now(QDate(2026, 12, 24), QTime(15, 30));
    const std::vector<BatchWordsCase> cases{
        {"the window's", "tile2udim", {"/home/me/tex"}, 4, 4, 0, "4 files in /home/me/tex, by this window today at 12:03"},
        {"the tool's, cut short, in two folders", "tile2udim-rename", {"/a", "/b"}, 30, 14, 1,
         "14 files in 2 folders, by tile2udim-rename yesterday at 12:03"},
        {"one file, long ago", "tile2udim", {"/a"}, 1, 1, 40, "1 file in /a, by this window on 14 Nov 2026 at 12:03"},
        {"a journal that names no tool", "", {"/a"}, 2, 2, 0, "2 files in /a, by an unknown tool today at 12:03"},
        {"a run whose end was not recorded", "tile2udim-rename", {"/a"}, 12345, std::nullopt, 0,
         "up to 12,345 files in /a, by tile2udim-rename today at 12:03"},
        {"a cancelled run", "tile2udim", {"/a"}, 30, 14, 0, "14 files in /a, by this window today at 12:03, cancelled", true},
        {"a run a volume stopped", "tile2udim-rename", {"/a"}, 30, 3, 0,
         "3 files in /a, by tile2udim-rename today at 12:03, stopped", false, true},
    };
    for (const BatchWordsCase& row : cases) {
        history::BatchSummary batch;
        batch.tool = row.tool;
        batch.folders = row.folders;
        batch.files = row.files;
        // Without a recorded end the batch may have renamed fewer files than planned, so the text
        // says "up to 12,345 files". With an end the real count is used: 14 of 30 planned gives
        // "14 files".
        if (row.renamed) {
            batch.end.emplace();
            batch.end->renamedCount = *row.renamed;
            batch.end->cancelled = row.cancelled;
            batch.end->stopped = row.stopped;
        }
        // Built in local time and stored as seconds, so turning it back into local time gives
        // 12:03 in any time zone.
        batch.time = QDateTime(now.date().addDays(-row.daysAgo), QTime(12, 3)).toSecsSinceEpoch();
        EXPECT_EQ(batchwords::batchText(batch, now), row.text) << row.what;
        EXPECT_EQ(batchwords::undoItemText(batch, now), QString("Undo last batch: ") + row.text) << row.what;
        EXPECT_EQ(batchwords::undoQuestion(batch, true, now),
                  QString("Undo the last batch?\n\n") + row.text + ": they get their old names back.")
            << row.what;
    }
    EXPECT_EQ(batchwords::undoItemText(std::nullopt, now), "Undo last batch");
}

TEST_F(Window, AnUndoCancelledHalfWayIsNotMarkedAndTheNextUndoFinishesIt)
{
    std::vector<std::string> files;
    for (int v = 1; v <= 40; ++v)
        files.push_back("slow_u1_v" + std::to_string(v) + ".tif");
    start(files);
    click(Form1->Button3);
    click(Form1->Button1);
    ASSERT_TRUE(queued().empty());
    // The slow rename is set only after the batch, so the batch runs at full speed and just the
    // undo takes long enough to be cancelled.
    Form1->setRename([](int dirFd, const std::string& oldName, const std::string& newName) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40)); // long enough for the progress dialog
        return platform::renameNoReplace(dirFd, oldName, newName);
    });
    QTimer canceller;
    canceller.setInterval(10);
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()))
            dialog->cancel();
    });
    canceller.start();
    undoConfirmed();
    canceller.stop();
    const int back = queuedCount();
    // At least one file must have gone back and at least one must be left, or the test would not
    // have caught the undo half-way.
    ASSERT_GT(back, 0);
    ASSERT_LT(back, 40);
    EXPECT_EQ(summary(), QString("Renamed %1 files back, cancelled").arg(back));

    Form1->setRename(platform::renameNoReplace);
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    undoConfirmed();
    // The second undo handles only what the first one left: after 15 files back it must report 25.
    // Had the cancelled undo marked the batch as done, there would be nothing here to undo.
    EXPECT_EQ(summary(), QString("Renamed %1 files back").arg(40 - back)) << "the same batch, the rest of it";
    EXPECT_EQ(queuedCount(), 40);
    std::set<std::string> all(files.begin(), files.end());
    EXPECT_EQ(folder.names(), all);
}

TEST_F(Window, ClosingTheWindowEndsTheProgramWithoutRenaming)
{
    start({"wood_u1_v1.tif"});
    click(Form1->Button3);
    bool gaveUp = false;
    QObject thisTest; // the timer goes with the test, not to fire in a later one
    // The timer fires only once the event loop below runs, so the close happens inside exec() as
    // it would for a user.
    QTimer::singleShot(0, Form1, [] { Form1->close(); });
    QTimer::singleShot(5000, &thisTest, [&] {
        gaveUp = true;
        QApplication::quit();
    });
    QApplication::exec();
    EXPECT_FALSE(gaveUp) << "the event loop did not end when the window closed";
    EXPECT_EQ(folder.names(), std::set<std::string>{"wood_u1_v1.tif"});
}

TEST_F(Window, PlanFollowsTheDiskWithoutTheUserPressingAnything)
{
    start({"wood_u1_v1.tif", "wood_u2_v1.tif"});
    click(Form1->Button3);
    ASSERT_EQ(planned(), (std::vector<QString>{"wood.1001.tif", "wood.1002.tif"}));

    folder.write("wood.1002.tif", "made by another program");
    std::filesystem::remove(folder.file("wood_u1_v1.tif"));
    const std::vector<QString> followed{"no longer there", "wood.1002.tif exists"};
    // The wait ends as soon as the rows match. The comparison after it looks redundant, but on a
    // failure it prints the rows as they really are.
    EXPECT_TRUE(QTest::qWaitFor([&] { return planned() == followed; }, Patience)) << "the rows follow the disk";
    EXPECT_EQ(planned(), followed);
    // A file that has vanished is counted as missing, apart from the files left alone and the
    // conflicts.
    EXPECT_EQ(summary(), "0 to rename, 0 left alone, 1 conflict, 1 missing");
}

TEST_F(Window, PlanFollowsTheDiskInAQueuedFolderWhoseNameIsNotText)
{
    // Two folders queued, one of them named with a byte that is not valid text. Each
    // changes alone, so that only the notice from that folder can plan its rows again.
    const std::string odd = "tex\xFF";
    folder.makeFolder(odd);
    folder.makeFolder("plain");
    folder.write(odd + "/wood_u1_v1.tif");
    folder.write(odd + "/wood_u2_v1.tif");
    folder.write("plain/stone_u1_v1.tif");
    start({});
    for (const std::string& sub : {odd, std::string("plain")}) {
        Form1->DirectoryListBox1->setDirectory(QByteArray::fromStdString(folder.file(sub)));
        ASSERT_EQ(Form1->FileListBox1->directory().toStdString(), folder.file(sub));
        click(Form1->Button3);
    }
    ASSERT_EQ(planned(), (std::vector<QString>{"wood.1001.tif", "wood.1002.tif", "stone.1001.tif"}));

    folder.write(odd + "/wood.1002.tif", "made by another program");
    std::filesystem::remove(folder.file(odd + "/wood_u1_v1.tif"));
    // Only the rows of the odd folder change; stone.1001.tif must stay as planned. Its own folder
    // is disturbed afterwards, when the other one is quiet.
    std::vector<QString> followed{"no longer there", "wood.1002.tif exists", "stone.1001.tif"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return planned() == followed; }, Patience))
        << "the rows of the folder whose name is not text follow within the watcher's delay";
    EXPECT_EQ(planned(), followed);
    EXPECT_EQ(summary(), "1 to rename, 0 left alone, 1 conflict, 1 missing");

    std::filesystem::remove(folder.file("plain/stone_u1_v1.tif"));
    followed.back() = "no longer there";
    EXPECT_TRUE(QTest::qWaitFor([&] { return planned() == followed; }, Patience)) << "the other folder is followed too";
    EXPECT_EQ(planned(), followed);
}

TEST_F(Window, ContextMenuAndKeysRemoveFromTheQueue)
{
    start({"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif", "d_u1_v1.tif"});
    click(Form1->Button3);
    QStringList offered;
    for (QAction* action : Form1->ListBox1->actions())
        offered << action->text() + " " + action->shortcut().toString();
    // The complete menu in its order, shortcuts included. Other tests reach actions by index and
    // rely on it: 1 is Recent batches, 4 is Clear list.
    EXPECT_EQ(offered, (QStringList{"Undo last batch Ctrl+Z", "Recent batches ", "Rename this set all the same… ",
                                    "Remove from queue Del", "Clear list ", "Review the batch… Ctrl+R"}));

    clickRow(Form1->ListBox1, 0);
    clickRow(Form1->ListBox1, 2, Qt::ControlModifier);
    Form1->activateWindow(); // shortcuts reach the active window alone
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    QTest::keyClick(Form1->ListBox1, Qt::Key_Delete);
    EXPECT_EQ(queued(), (std::vector<QString>{"b_u1_v1.tif", "d_u1_v1.tif"}));

    Form1->FileListBox1->setFocus();
    // The same key with the focus in the file list must not reach the queue, so the shortcut may
    // only act while the queue has the focus.
    QTest::keyClick(Form1->FileListBox1, Qt::Key_Delete);
    EXPECT_EQ(queuedCount(), 2) << "Delete elsewhere leaves the queue alone";

    Form1->ListBox1->actions()[4]->trigger();
    EXPECT_EQ(queuedCount(), 0);
    EXPECT_EQ(summary(), "");
}

TEST_F(Window, FilesAndFoldersDroppedOnTheQueueAreQueuedWithTheirFolders)
{
    folder.makeFolder("set");
    folder.write("set/a_u1_v1.tif");
    folder.write("set/b_u1_v1.tif");
    // The hidden file and the one in the subfolder both have valid tile names, so they are missing
    // from the queue because of where they are and not because of what they are called.
    folder.write("set/.hidden_u1_v1.tif");
    folder.makeFolder("set/sub");
    folder.write("set/sub/deep_u1_v1.tif");
    folder.makeFolder("other");
    folder.write("other/c_u2_v1.tif");
    start({});

    EXPECT_TRUE(dropOn(Form1->ListBox1, {QUrl::fromLocalFile(inFolder("set")), QUrl::fromLocalFile(inFolder("other/c_u2_v1.tif"))}));

    EXPECT_EQ(queued(), (std::vector<QString>{"a_u1_v1.tif", "b_u1_v1.tif", "c_u2_v1.tif"}))
        << "a folder's files, hidden ones and subfolders left out, then the file";
    EXPECT_EQ(planned(), (std::vector<QString>{"a.1001.tif", "b.1001.tif", "c.1002.tif"}));
    click(Form1->Button1);
    EXPECT_EQ(folder.names("set"), (std::set<std::string>{".hidden_u1_v1.tif", "a.1001.tif", "b.1001.tif", "sub"}));
    EXPECT_EQ(folder.names("other"), std::set<std::string>{"c.1002.tif"});
}

TEST_F(Window, FolderDroppedOnTheFolderListOpensIt)
{
    folder.makeFolder("set/sub");
    folder.write("set/a_u1_v1.tif");
    start({"wood_u1_v1.tif"});
    const QString before = Form1->DriveComboBox1->currentText();

    // The drop is on the folder list and must do all that opening a folder does: move both lists,
    // the process's working directory and the preview, while the queue stays empty.
    EXPECT_TRUE(dropOn(Form1->DirectoryListBox1, {QUrl::fromLocalFile(inFolder("set"))}));

    EXPECT_EQ(Form1->DirectoryListBox1->directory().toStdString(), folder.file("set"));
    EXPECT_EQ(Form1->DirectoryListBox1->currentItem()->text(), "set");
    EXPECT_EQ(Form1->FileListBox1->directory().toStdString(), folder.file("set"));
    EXPECT_EQ(shownFiles(), std::vector<QString>{"a_u1_v1.tif"});
    EXPECT_EQ(platform::currentDirectory().toStdString(), folder.file("set"));
    EXPECT_EQ(Form1->DriveComboBox1->currentText(), before) << "the same volume";
    EXPECT_EQ(preview(), blank);
    EXPECT_EQ(queuedCount(), 0) << "dropped on the folder list, not on the queue";
}

TEST_F(Window, F5ReadsBothListsAgain)
{
    folder.makeFolder("old");
    start({"wood_u1_v1.tif"});
    // The row of the open folder is the current one and its subfolders follow it, so the first
    // subfolder is one further down, however deep the temporary folder lies.
    const int subfolderRow = Form1->DirectoryListBox1->currentRow() + 1;
    ASSERT_EQ(Form1->DirectoryListBox1->count(), subfolderRow + 1);

    folder.makeFolder("new");
    folder.write("brick_u1_v1.tif");
    std::filesystem::remove(folder.file("wood_u1_v1.tif"));
    // Straight after the key, before the file list's own watch of the folder has had its turn.
    pressInActiveWindow(Form1, Qt::Key_F5);
    // The new subfolder appears before the old one, as the list is sorted by name, not by age.
    ASSERT_EQ(Form1->DirectoryListBox1->count(), subfolderRow + 2);
    EXPECT_EQ(Form1->DirectoryListBox1->item(subfolderRow)->text(), "new");
    EXPECT_EQ(Form1->DirectoryListBox1->item(subfolderRow + 1)->text(), "old");
    EXPECT_EQ(shownFiles(), std::vector<QString>{"brick_u1_v1.tif"});
    EXPECT_EQ(Form1->DirectoryListBox1->directory().toStdString(), folder.path());
}

// The batch and the undo hold the lists' watches while they rename; their one reading
// of the folder afterwards shows what others changed in it meanwhile, in both lists.
TEST_F(Window, BothListsShowWhatChangedWhileTheRenamesRan)
{
    start({"wood_u1_v1.tif", "wood_u2_v1.tif"});
    click(Form1->Button3);
    const auto subfolders = [] {
        std::vector<QString> names;
        for (int row = Form1->DirectoryListBox1->currentRow() + 1; row < Form1->DirectoryListBox1->count(); ++row)
            names.push_back(Form1->DirectoryListBox1->item(row)->text());
        return names;
    };
    // Another program makes a folder and a file while the renames run.
    const auto meanwhile = [this](const std::string& made) {
        // The inner function holds its own copy of the name, as it is called long after
        // meanwhile() has returned. It runs once for each rename, so the checks make the folder
        // and the file only the first time.
        return [this, made](int dirFd, const std::string& oldName, const std::string& newName) {
            if (!folder.exists(made))
                folder.makeFolder(made);
            if (!folder.exists(made + ".tif"))
                folder.write(made + ".tif");
            return platform::renameNoReplace(dirFd, oldName, newName);
        };
    };

    Form1->setRename(meanwhile("during_batch"));
    click(Form1->Button1);
    EXPECT_EQ(summary(), "Renamed 2 files, left 0 alone");
    EXPECT_EQ(subfolders(), std::vector<QString>{"during_batch"});
    EXPECT_EQ(shownFiles(), (std::vector<QString>{"during_batch.tif", "wood.1001.tif", "wood.1002.tif"}));

    Form1->setRename(meanwhile("during_undo"));
    undoConfirmed();
    EXPECT_EQ(summary(), "Renamed 2 files back");
    // The folder made during the batch is still there, and the one made during the undo has joined
    // it. One reading after each run is enough to find both the renames and the other program's
    // changes.
    EXPECT_EQ(subfolders(), (std::vector<QString>{"during_batch", "during_undo"}));
    EXPECT_EQ(shownFiles(),
              (std::vector<QString>{"during_batch.tif", "during_undo.tif", "wood_u1_v1.tif", "wood_u2_v1.tif"}));
}

TEST_F(Window, ADroppedFileWhoseNameIsNotTextKeepsItsBytes)
{
    const std::string name = "caf\xE9_u1_v1.tif";
    folder.write(name, "tile");
    start({});
    // The byte E9 alone is no valid UTF-8, and a QString could not carry it unharmed. Percent
    // encoding keeps it in the URL as a plain byte; the slash is left out of the encoding so that
    // the path keeps its parts.
    EXPECT_TRUE(dropOn(Form1->ListBox1, {QUrl::fromEncoded("file://" + QByteArray::fromStdString(folder.file(name)).toPercentEncoding("/"))}));
    ASSERT_EQ(queued().size(), 1u);

    const std::optional<ShownBox> shown = errorBoxDuring([&] { click(Form1->Button1); });
    EXPECT_FALSE(shown) << (shown ? shown->text.toStdString() : "");
    EXPECT_EQ(folder.names(), std::set<std::string>{"caf\xE9.1001.tif"});
}

TEST_F(Window, OneFolderQueuedUnderTwoPathsIsOneFolder)
{
    folder.makeFolder("tex");
    folder.write("tex/wood_u1_v1.tif", "tile");
    // The link's target is relative and is resolved in the folder that holds the link, so alias
    // and tex are the same folder under two paths.
    ASSERT_EQ(::symlink("tex", folder.file("alias").c_str()), 0);
    start({});
    // alias sorts before tex, so the last row is the real folder.
    doubleClickRow(Form1->DirectoryListBox1, Form1->DirectoryListBox1->count() - 1);
    ASSERT_EQ(Form1->FileListBox1->directory().toStdString(), folder.file("tex"));
    click(Form1->Button3);

    // The file comes in twice more: once through the link and once from the dropped folder. Paths
    // alone would make three different files, so the queue has to compare the folders' identities.
    EXPECT_TRUE(dropOn(Form1->ListBox1, {QUrl::fromLocalFile(inFolder("alias/wood_u1_v1.tif")), QUrl::fromLocalFile(inFolder("tex/"))}));
    EXPECT_EQ(planned(), (std::vector<QString>{"wood.1001.tif", "repeat", "repeat"}));

    const std::optional<ShownBox> shown = errorBoxDuring([&] { click(Form1->Button1); });
    EXPECT_FALSE(shown) << "renamed once, and the repeats are not failures";
    EXPECT_EQ(folder.names("tex"), std::set<std::string>{"wood.1001.tif"});
    EXPECT_TRUE(queued().empty());
}

TEST_F(Window, CancelSaysWhatWasRenamedAndWhatStaysQueued)
{
    std::vector<std::string> files;
    for (int v = 1; v <= 40; ++v)
        files.push_back("slow_u1_v" + std::to_string(v) + ".tif");
    start(files);
    Form1->setRename([](int dirFd, const std::string& oldName, const std::string& newName) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        return platform::renameNoReplace(dirFd, oldName, newName);
    });
    click(Form1->Button3);
    QTimer canceller;
    canceller.setInterval(10);
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        // The dialog may appear at any tick, so the check sits in the timer. Cancelling from here
        // is what a click on its button leads to, and the batch sees it before its next rename.
        if (auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) {
            EXPECT_EQ(dialog->windowTitle(), platform::applicationTitle());
            EXPECT_EQ(dialog->parentWidget(), Form1);
            dialog->cancel();
        }
    });
    canceller.start();
    click(Form1->Button1);
    canceller.stop();

    const int left = queuedCount();
    // Every queued file is a valid tile, so each one is either renamed or still queued, and the
    // two numbers must add up to 40.
    const int renamed = 40 - left;
    EXPECT_GT(renamed, 0);
    EXPECT_GT(left, 0);
    EXPECT_EQ(summary(), QString("Cancelled: renamed %1 files, %2 stay queued").arg(renamed).arg(left));
    EXPECT_EQ(Form1->findChild<QProgressDialog*>(), nullptr) << "the dialog is gone";

    // The batch's item in Recent batches says it was cancelled, as the tool's --history does.
    EXPECT_TRUE(Form1->UndoAction->text().endsWith(", cancelled")) << Form1->UndoAction->text().toStdString();
    QMenu* recent = nullptr;
    for (QAction* action : Form1->ListBox1->actions())
        recent = action->menu() ? action->menu() : recent;
    ASSERT_NE(recent, nullptr);
    recent->popup(Form1->ListBox1->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(recent, Patience));
    ASSERT_FALSE(recent->actions().isEmpty());
    const QString item = recent->actions().first()->text();
    // The history must give the number that was really renamed, the same as the summary, and not
    // the 40 that were planned.
    EXPECT_TRUE(item.startsWith(QString("%1 files in ").arg(renamed))) << item.toStdString();
    EXPECT_TRUE(item.endsWith(", cancelled")) << item.toStdString();
    recent->close();
}

TEST_F(Window, PreviewKeepsTheFileNameInSightAndSaysWhenANameStaysAsItIs)
{
    // Paths of many lengths, so that some shortened text comes within a fraction of a
    // pixel of the label's width.
    std::vector<std::string> deeps;
    // The middle folder's name grows from 6 to 29 letters, so 24 paths differ by one letter each
    // and the shortened text is tried at many slightly different widths.
    for (int extra = 0; extra < 24; ++extra) {
        deeps.push_back("a-rather-long-folder-name-for-textures/" + std::string(6 + extra, 'x') +
                        "/another-long-folder-name-for-the-set/and-one-more-level");
        folder.makeFolder(deeps.back());
        folder.write(deeps.back() + "/notes.txt");
        folder.write(deeps.back() + "/wood_u2_v1.tif");
    }
    start({});
    for (const std::string& deep : deeps) {
        Form1->DirectoryListBox1->setDirectory(QByteArray::fromStdString(folder.file(deep)));
        clickRow(Form1->FileListBox1, 1);
        // The tooltip keeps the whole path, so nothing is lost when the label shows less.
        EXPECT_EQ(Form1->Label2->toolTip(), inFolder(deep + "/wood_u2_v1.tif"));
        EXPECT_TRUE(Form1->Label2->text().endsWith("wood_u2_v1.tif")) << Form1->Label2->text().toStdString();
        EXPECT_TRUE(Form1->Label2->text().contains(QChar(0x2026))) << "the middle gives way";
        // Measured with the label's own font against the space inside its frame: the shortened
        // text must fit entirely, not just nearly.
        EXPECT_LE(Form1->Label2->fontMetrics().horizontalAdvance(Form1->Label2->text()),
                  Form1->Label2->contentsRect().width()) << deep;
        EXPECT_TRUE(Form1->Label4->text().endsWith("wood.1002.tif"));
    }

    clickRow(Form1->FileListBox1, 0);
    EXPECT_EQ(Form1->Label4->text(), "not a tile name; it stays as it is");
    for (QLabel* label : Form1->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString() << " draws & as it is";
}

// How a user closes the error box.
enum class CloseBy { ReturnKey, EscapeKey, MouseOnOk };

// As with ConversionPick, only the parameter interface is added, since Window already brings the
// testing::Test base.
class ErrorBoxUnderTheEventLoop : public Window, public testing::WithParamInterface<CloseBy> {};

TEST_P(ErrorBoxUnderTheEventLoop, ClosingItKeepsTheProgramRunningAndTheFailedEntryQueued)
{
    start({"wood_u1_v1.tif"});
    Form1->setRename([](int, const std::string&, const std::string&) { return EACCES; });
    click(Form1->Button3);

    bool boxClosed = false;
    bool runningAfterwards = false;
    bool gaveUp = false;
    QTimer closer;
    closer.setInterval(10);
    // Each tick looks for the box; boxClosed is set before the key or click is sent, so a later
    // tick cannot act a second time.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || boxClosed)
            return;
        EXPECT_EQ(box->parentWidget(), Form1) << "the box belongs to the window";
        boxClosed = true;
        switch (GetParam()) {
        case CloseBy::ReturnKey:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case CloseBy::EscapeKey:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case CloseBy::MouseOnOk:
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            break;
        }
        // Still here a while after the box closed: then the window ends the program.
        QTimer::singleShot(300, Form1, [&] {
            // Reached only if the event loop is still alive 300 ms after the box was closed. Qt
            // can end a program when its last window closes, and Form1 is a tool window, which by
            // default does not keep the program alive in that count.
            runningAfterwards = true;
            Form1->close();
        });
    });
    closer.start();
    // The batch is started from within the event loop, so the box opens under exec() as in the
    // running program and not under the test's own call.
    QTimer::singleShot(0, Form1, [&] { click(Form1->Button1); });
    QObject thisTest; // the timer goes with the test, not to fire in a later one
    QTimer::singleShot(5000, &thisTest, [&] {
        gaveUp = true;
        QApplication::exit(1);
    });
    QApplication::exec();

    EXPECT_TRUE(boxClosed) << "the batch showed its error box";
    EXPECT_TRUE(runningAfterwards) << "closing the error box ended the program";
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(queued(), std::vector<QString>{"wood_u1_v1.tif"});
}

INSTANTIATE_TEST_SUITE_P(Window, ErrorBoxUnderTheEventLoop,
                         testing::Values(CloseBy::ReturnKey, CloseBy::EscapeKey, CloseBy::MouseOnOk),
                         [](const testing::TestParamInfo<CloseBy>& info) {
                             // The names become part of the test names, so each is made of letters
                             // only and says how the box was closed.
                             switch (info.param) {
                             case CloseBy::ReturnKey:
                                 return std::string("ByReturn");
                             case CloseBy::EscapeKey:
                                 return std::string("ByEscape");
                             case CloseBy::MouseOnOk:
                                 break;
                             }
                             return std::string("ByMouseOnOk");
                         });

// The dialog after a long enough wait, with one rename done of ten.
QProgressDialog* longBatchDialog(QWidget& window, BatchProgress& progress)
{
    // The first call tells that a batch of ten has begun and must not show anything yet. After 600
    // ms the second call finds the batch long enough and makes the dialog, which is then found as
    // a child of the window. A true result means carry on.
    EXPECT_TRUE(progress(0, 10));
    EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr) << "a short batch shows no dialog";
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_TRUE(progress(1, 10));
    return window.findChild<QProgressDialog*>();
}

TEST(BatchProgressTest, ShowsACancellableDialogOnceTheBatchRunsLongAndReachesItsEnd)
{
    // The window is declared before the progress object, so it outlives it and the dialog never
    // loses its parent while in use.
    QWidget window;
    BatchProgress progress(&window, "Renaming files…");
    QProgressDialog* dialog = longBatchDialog(window, progress);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->value(), 1);
    EXPECT_EQ(dialog->windowTitle(), platform::applicationTitle());
    EXPECT_EQ(dialog->labelText(), "Renaming files…\n1 of 10");

    // This call follows directly on the one before, sooner than the dialog is normally redrawn. It
    // must be shown all the same, or the dialog would stop at 1 of 10.
    EXPECT_TRUE(progress(10, 10)) << "the last call is never held back";
    EXPECT_EQ(dialog->value(), 10);
    EXPECT_EQ(dialog->labelText(), "Renaming files…\n10 of 10");
    EXPECT_TRUE(dialog->isVisible()) << "the caller closes it, before any message box";
}

// Cancel is seen at the next rename whether that call redraws the dialog or not.
class CancelTest : public testing::TestWithParam<int> {};

TEST_P(CancelTest, StopsTheBatchBeforeTheNextRename)
{
    // The number of milliseconds waited after the click decides whether the next call falls before
    // or after a redraw. The answer must be false in both cases.
    QWidget window;
    BatchProgress progress(&window, "Renaming files…");
    QProgressDialog* dialog = longBatchDialog(window, progress);
    ASSERT_NE(dialog, nullptr);
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    // The click only records the wish to cancel; it is the next call of progress that tells the
    // batch to stop, so no rename is broken off in the middle.
    QTest::mouseClick(cancel, Qt::LeftButton);
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
    EXPECT_FALSE(progress(2, 10));
}

// 0 makes the next call come before a redraw is due, and the interval plus 50 ms makes sure that
// one is. Taking the constant from BatchProgress keeps the second case right if the interval
// changes.
INSTANTIATE_TEST_SUITE_P(BatchProgressTest, CancelTest, testing::Values(0, static_cast<int>(BatchProgress::RedrawIntervalMs) + 50),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("BetweenRedraws") : std::string("AtARedraw");
                         });

} // namespace
