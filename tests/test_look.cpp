/*
 * Checks how the window looks and explains itself: text contrast, tooltips and accessible names,
 * the help and About boxes, command-line answers and the fit on small screens. The contrast tests
 * grab widgets into images and pass their pixels through textContrast to contrastRatio, under
 * palettes that a fixture installs and puts back. Tests that use the form share the global Form1
 * and the working directory of the process, so they enter a temporary folder before creating the
 * form, and delete it and go back to "/" afterwards. Command-line tests start the built window as
 * a child process instead, and the small-screen tests can start this test program again on an
 * offscreen screen of the size they need.
 */
#include "Contrast.h"
#include "platform/widgets/FocusRing.h"
#include "QueueModel.h"
#include "TileMapCanvas.h"
#include "TileMapWindow.h"
#include "Translation.h"
#include "Unit1.h"
#include "WindowSupport.h"
#include "TempFolder.h"
#include "PrivateStateHome.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLocale>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextBrowser>
#include <QWheelEvent>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// A dark palette as desktops give it: light text on dark grey, a blue selection.
QPalette darkPalette()
{
    // The constructor derives a full set of colours from the button and window greys, the Disabled
    // group included. The loop then replaces roles in Active and Inactive alone, so disabled
    // widgets keep the derived colours.
    QPalette dark(QColor(53, 53, 53), QColor(53, 53, 53));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, QColor(53, 53, 53));
        dark.setColor(group, QPalette::WindowText, QColor(238, 238, 238));
        dark.setColor(group, QPalette::Base, QColor(35, 35, 35));
        dark.setColor(group, QPalette::AlternateBase, QColor(45, 45, 45));
        dark.setColor(group, QPalette::Text, QColor(238, 238, 238));
        dark.setColor(group, QPalette::Button, QColor(53, 53, 53));
        dark.setColor(group, QPalette::ButtonText, QColor(238, 238, 238));
        dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(group, QPalette::HighlightedText, QColor(255, 255, 255));
        dark.setColor(group, QPalette::ToolTipBase, QColor(53, 53, 53));
        dark.setColor(group, QPalette::ToolTipText, QColor(238, 238, 238));
    }
    return dark;
}

// The contrast of the text drawn in area of image: the colour met most often there is
// the background, the pixel farthest from it is the core of a letter.
struct TextContrast {
    QColor background;
    QColor text;
    // A ratio of 1 is that of a colour to itself, so a result without any text fails a threshold
    // above 1.
    double ratio = 1;
};
// Counts exact pixel values, so an antialiased letter adds many in-between colours and the one
// farthest from the background is what gets measured. An area holds one result: where two texts
// share it, the weaker one goes unnoticed, so callers pass areas with a single text.
TextContrast textContrast(const QImage& image, const QRect& area)
{
    std::map<QRgb, int> seen;
    // Clipping keeps pixel() inside the image. For an area wholly outside it the intersection is
    // empty and the loops below do not run. bottom() and right() are the last pixels within a
    // QRect, hence the <= in both loops.
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++seen[image.pixel(x, y)];
    TextContrast found;
    int most = 0;
    for (const auto& [colour, times] : seen) {
        // On a tie the colour with the lower QRgb value stays the background, because the map is
        // walked in ascending order and an equal count does not replace the earlier one. The
        // result thus does not depend on where the pixels lie.
        if (times > most) {
            most = times;
            found.background = QColor::fromRgb(colour);
        }
    }
    // The squared distance in RGB is enough for comparing, so no root is taken. From (53, 53, 53)
    // to (238, 238, 238) it is 3 * 185 * 185 = 102675; the largest possible, 3 * 255 * 255 =
    // 195075, fits an int easily.
    const auto distance = [&](const QColor& colour) {
        const int red = colour.red() - found.background.red();
        const int green = colour.green() - found.background.green();
        const int blue = colour.blue() - found.background.blue();
        return red * red + green * green + blue * blue;
    };
    // Starting at the background means a distance of 0, which any other colour beats. An area of
    // one colour therefore ends with text equal to background, which callers can test for to tell
    // "no text" from "poor text".
    found.text = found.background;
    for (const auto& [colour, times] : seen) {
        if (distance(QColor::fromRgb(colour)) > distance(found.text))
            found.text = QColor::fromRgb(colour);
    }
    found.ratio = contrastRatio(found.text, found.background);
    return found;
}

// Used in failure messages: hexadecimal colour names, such as "#eeeeee on #353535: ", followed by
// the ratio.
std::string describe(const TextContrast& found)
{
    return found.text.name().toStdString() + " on " + found.background.name().toStdString() + ": "
           + std::to_string(found.ratio);
}

TEST(Contrast, MeasuresAsWcagDoes)
{
    // White has the relative luminance 1 and black 0, so the ratio is (1 + 0.05) / (0 + 0.05) =
    // 21, the largest there is. Two equal colours give 1, the smallest.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(118, 118, 118), Qt::white), 4.54, 0.01); // the lightest grey text WCAG lets pass
    // This grey is the background the form's labels are expected to have in the window tests
    // below. White text on it falls well short, which is why light palettes are not the only ones
    // that need checking.
    EXPECT_NEAR(contrastRatio(QColor(160, 160, 164), Qt::white), 2.6, 0.05);
}

// One case for readableOn. The name becomes the last part of the test's name, so it must be unique
// in the suite and made of letters, digits and underscores.
struct ColourOnBackground {
    const char* name;
    QColor colour;
    QColor background;
};

class ReadableOn : public testing::TestWithParam<ColourOnBackground> {};

// Covers both duties of readableOn: a colour that is legible already comes back unchanged, and
// another one is moved until it reaches ReadableContrast, but by less than 1.5 beyond it. The
// upper bound catches an implementation that simply jumps to black or white where a nearer shade
// would do.
TEST_P(ReadableOn, KeepsALegibleColourAndMovesAnIllegibleOneJustFarEnough)
{
    const ColourOnBackground& c = GetParam();
    const QColor shown = readableOn(c.colour, c.background);
    EXPECT_GE(contrastRatio(shown, c.background), ReadableContrast) << shown.name().toStdString();
    // Whether a case must be kept or moved follows from its own ratio, not from a flag in the
    // table, so new cases need no expected colour.
    if (contrastRatio(c.colour, c.background) >= ReadableContrast)
        EXPECT_EQ(shown, c.colour);
    else
        EXPECT_LT(contrastRatio(shown, c.background), ReadableContrast + 1.5) << "moved further than needed";
}

// The last case leaves the least room: on (118, 118, 118) even white reaches just about 4.54 and
// black about 4.62, while the colour it starts from, (128, 128, 128), has a ratio of about 1.15.
INSTANTIATE_TEST_SUITE_P(
    Colours, ReadableOn,
    testing::Values(ColourOnBackground{"BlackOnWhite", Qt::black, Qt::white},
                    ColourOnBackground{"OrangeOnDarkGrey", QColor(176, 64, 0), QColor(61, 61, 61)},
                    ColourOnBackground{"OrangeOnLightGrey", QColor(176, 64, 0), QColor(202, 202, 202)},
                    ColourOnBackground{"LightGreyOnTheFormsGrey", QColor(238, 238, 238), QColor(160, 160, 164)},
                    ColourOnBackground{"WhiteOnBlueSelection", Qt::white, QColor(48, 140, 198)},
                    ColourOnBackground{"GreyOnMiddleGrey", QColor(128, 128, 128), QColor(118, 118, 118)}),
    [](const testing::TestParamInfo<ColourOnBackground>& info) { return std::string(info.param.name); });

// The window drawn under a palette of the desktop's: light, or dark.
struct PaletteCase {
    const char* name;
    // A function instead of a palette value: the fixture or the test calls it while running, when
    // the application and its style exist, and not while the cases are being listed.
    // standardPalette() needs that style.
    QPalette (*palette)();
    bool changedWhileShown = false; // the desktop changes its palette once the window shows
};

// The application's palette is shared by the whole process, so SetUp saves it and TearDown puts it
// back for the tests that follow. TearDown also leaves the temporary folder, which as a member of
// the fixture is destroyed after it; the process is then no longer standing in it.
class ReadableWindow : public testing::TestWithParam<PaletteCase> {
protected:
    void SetUp() override
    {
        m_before = QApplication::palette();
        // In a changedWhileShown case the form is created under the palette found here, and the
        // test installs the other one once the window is up. That checks that colours are worked
        // out again on a change and not just at creation.
        if (!GetParam().changedWhileShown)
            QApplication::setPalette(GetParam().palette());
    }
    void TearDown() override
    {
        // TearDown runs even when an ASSERT has ended the test early, so the form is deleted here
        // and not at the end of the test body. Deleting it before the palette is restored spares
        // it one more palette change.
        delete Form1;
        Form1 = nullptr;
        QApplication::setPalette(m_before);
        ASSERT_EQ(::chdir("/"), 0);
    }

    TempFolder folder;

private:
    QPalette m_before;
};

TEST_P(ReadableWindow, EveryTextOfTheQueueAndOfThePreviewKeepsItsContrast)
{
    // One row of each kind: to rename, not a tile name, new name taken, two that would
    // get the same name, and one whose file is gone.
    for (const char* name : {"wood_u1_v1.tif", "notes.txt", "rock_u1_v1.tif", "rock.1001.tif", "bark_u1_v1.tif",
                             "bark_u01_v1.tif", "gone_u2_v1.tif"})
        folder.write(name);
    // The folder has to be current before the form is created, since the form is expected to start
    // in it and the queue to be filled from it.
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    Form1 = new TForm1;
    ASSERT_TRUE(showMainWindow());
    if (GetParam().changedWhileShown) {
        QApplication::setPalette(GetParam().palette());
        // Delivers the events that the palette change has left waiting, so that everything below
        // is measured after the window has reacted to them.
        QApplication::processEvents();
    }
    Form1->Button3Click();
    // The file goes after it has been queued, so its row stays while the file is missing. The
    // refresh that follows is what brings the row's status up to date.
    std::filesystem::remove(folder.file("gone_u2_v1.tif"));
    Form1->RefreshActionExecute();
    QListView* queue = Form1->ListBox1;
    QAbstractItemModel* model = queue->model();
    ASSERT_EQ(model->rowCount(), 7);
    std::set<int> statuses;
    for (int row = 0; row < model->rowCount(); ++row)
        statuses.insert(model->index(row, 0).data(QueueModel::StatusRole).toInt());
    // Seven rows give five statuses: the two bark files share one, as u1 and u01 lead to the same
    // new name, and rock.1001.tif, which is there to occupy the name that rock_u1_v1.tif would
    // get, adds no sixth. Without this check a kind of row could drop out and its colours would go
    // unmeasured.
    ASSERT_EQ(statuses.size(), 5u) << "each kind of row is there";
    // The selected row is drawn on the highlight colour, so selecting one puts that background
    // among those measured.
    queue->setCurrentIndex(model->index(0, 0)); // one row selected
    clickRow(Form1->FileListBox1, 0);           // the preview shows a file
    ASSERT_FALSE(Form1->Label4->text().isEmpty());
    QApplication::processEvents();

    // visualRect() answers in the viewport's coordinates, so the viewport is grabbed and not the
    // whole list with its frame. The rectangles are used as pixel positions, which holds at a
    // device pixel ratio of 1.
    const QImage rows = queue->viewport()->grab().toImage();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QRect place = queue->visualRect(model->index(row, 0));
        // Each half is measured by itself, because in a whole row the stronger of the two texts
        // would hide a weak one. The halves stay 3 pixels clear of the middle: in a row from 0 to
        // 399 the middle is 199, so they span 0 to 196 and 202 to 399.
        const int middle = place.center().x();
        // The queued name on the left, the new name or the reason on the right.
        for (const QRect& half : {QRect(QPoint(place.left(), place.top()), QPoint(middle - 3, place.bottom())),
                                  QRect(QPoint(middle + 3, place.top()), place.bottomRight())}) {
            const TextContrast found = textContrast(rows, half);
            // Tells a half where nothing was drawn from one whose text is too faint; both would
            // otherwise show up merely as a low ratio.
            EXPECT_NE(found.text, found.background) << "row " << row << ": no text found";
            EXPECT_GE(found.ratio, ReadableContrast)
                << "row " << row << " (" << model->index(row, 0).data(QueueModel::PlanTextRole).toString().toStdString()
                << ") " << describe(found);
        }
    }
    // The file list draws its rows as the palette says; its light background follows
    // the palette too. (Its selected row is the palette's own pair of colours.)
    QListView* files = Form1->FileListBox1;
    const QImage fileRows = files->viewport()->grab().toImage();
    for (int row = 0; row < files->model()->rowCount(); ++row) {
        const QModelIndex index = files->model()->index(row, 0);
        if (files->selectionModel()->isSelected(index))
            continue;
        const TextContrast found = textContrast(fileRows, files->visualRect(index));
        EXPECT_GE(found.ratio, ReadableContrast) << "file row " << row << " " << describe(found);
    }
    // The summary gets a text of its own so that there are letters to measure, whatever the form
    // has put there.
    Form1->SummaryLabel->setText(QStringLiteral("7 queued"));
    for (QLabel* label : {Form1->Label1, Form1->Label2, Form1->Label3, Form1->Label4, Form1->SummaryLabel}) {
        const TextContrast found = textContrast(label->grab().toImage(), label->rect());
        // The labels keep the form's own grey under each of the palettes, so it is their text that
        // has to adapt. A label that picked up the desktop's dark background would fail here even
        // if it were legible.
        EXPECT_EQ(found.background, QColor(160, 160, 164)) << label->objectName().toStdString();
        EXPECT_GE(found.ratio, ReadableContrast) << label->objectName().toStdString() << " " << describe(found);
    }
}

// The third case uses the dark palette again but installs it after the window shows, so it goes
// through the update path instead of the start.
INSTANTIATE_TEST_SUITE_P(Palettes, ReadableWindow,
                         testing::Values(PaletteCase{"Light", [] { return QApplication::style()->standardPalette(); }},
                                         PaletteCase{"Dark", darkPalette},
                                         PaletteCase{"DarkChosenWhileShown", darkPalette, true}),
                         [](const testing::TestParamInfo<PaletteCase>& info) { return std::string(info.param.name); });

namespace {

// The form's control that holds |widget| (a list for its viewport), or nullptr, as for a
// widget of a box of its own.
QWidget* controlOf(QWidget* widget)
{
    // Climbs from the widget towards the form and stops at the form's direct child, at a window,
    // or when the parents run out. For a list whose viewport is given, this ends at the list
    // itself.
    while (widget && !widget->isWindow() && widget->parentWidget() != Form1)
        widget = widget->parentWidget();
    // The window test is needed even when the parent matches: the help box is a window whose
    // parent is Form1, and without it the box would pass for one of the form's controls.
    return widget && !widget->isWindow() && widget->parentWidget() == Form1 ? widget : nullptr;
}

} // namespace

// The window, started in a fresh folder of real files.
class LearnedWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // One convertible file is enough: it gives the file list a first row to click.
        folder.write("wood_u1_v1.tif");
        ASSERT_EQ(::chdir(folder.path().c_str()), 0);
        Form1 = new TForm1;
        ASSERT_TRUE(showMainWindow());
        Form1->activateWindow();
        // Keys are sent to QApplication::focusWidget(), which is null while no window of the
        // program is active, so each test must start with the form active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    }
    void TearDown() override
    {
        delete Form1;
        Form1 = nullptr;
        ASSERT_EQ(::chdir("/"), 0);
    }
    // The box of that name once it shows, running the event loop until it does.
    static QMessageBox* shownBox(const char* name)
    {
        // The box is looked up afresh at each turn of the wait, because it may not exist yet when
        // the wait begins. findChild() searches all descendants of the form, so a box owned by
        // another box is found too. After Patience without a visible box the result is nullptr,
        // which callers must check.
        QMessageBox* box = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            box = Form1->findChild<QMessageBox*>(QString::fromLatin1(name));
            return box && box->isVisible();
        }, Patience);
        return shown ? box : nullptr;
    }
    // Closes the box as a user would, through its Close button, which the box must therefore have.
    // The box is asked for its visibility after the click, so it must outlive its closing.
    static void closeBox(QMessageBox* box)
    {
        QTest::mouseClick(box->button(QMessageBox::Close), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !box->isVisible(); }, Patience));
    }

    TempFolder folder;
};

TEST_F(LearnedWindow, EveryControlTakingInputHasATooltipNamingItsKeysAndEveryControlAName)
{
    int takingInput = 0;
    // Direct children are the form's controls; the inner parts that Qt gives them, such as
    // viewports and scroll bars of lists, lie deeper and are left out. Boxes owned by the form are
    // direct children too and are skipped as windows.
    for (QWidget* control : Form1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control->isWindow())
            continue;
        if (qobject_cast<QLabel*>(control)) {
            // A label's name is its text; what it is for, its description.
            EXPECT_TRUE(control->accessibleName().isEmpty()) << control->objectName().toStdString() << " hides its text";
            EXPECT_FALSE(control->accessibleDescription().isEmpty()) << control->objectName().toStdString() << " says not what it is";
        } else {
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString() << " has no name";
        }
        // A button counts as taking input even if it takes no focus, since it can still be
        // clicked. Other widgets without focus are passed over and need no tooltip.
        if (control->focusPolicy() == Qt::NoFocus && !qobject_cast<QAbstractButton*>(control))
            continue;
        ++takingInput;
        EXPECT_FALSE(control->toolTip().isEmpty()) << control->objectName().toStdString() << " has no tooltip";
    }
    // A lower bound, so that the loop cannot pass by having found hardly any controls to look at.
    EXPECT_GE(takingInput, 11) << "the buttons, the lists and the boxes";
    // The preview and the summary tell a screen reader what they show.
    clickRow(Form1->FileListBox1, 0);
    Form1->SummaryLabel->setText(QStringLiteral("1 to rename"));
    for (QLabel* label : {Form1->Label1, Form1->Label2, Form1->Label3, Form1->Label4, Form1->SummaryLabel}) {
        ASSERT_FALSE(label->text().isEmpty()) << label->objectName().toStdString();
        // Asks what a screen reader would hear. Qt falls back to a label's text when no accessible
        // name is set, so a name set on a label would mask its changing text; that is the reason
        // for the check on empty names above.
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(heard, nullptr);
        EXPECT_EQ(heard->text(QAccessible::Name), label->text()) << label->objectName().toStdString();
    }
    Form1->TileMapActionExecute();
    auto* tileMap = Form1->findChild<TileMapWindow*>();
    ASSERT_NE(tileMap, nullptr);
    const QList<QScrollArea*> areas = tileMap->findChildren<QScrollArea*>();
    ASSERT_FALSE(areas.isEmpty());
    for (const QScrollArea* shown : areas) {
        EXPECT_FALSE(shown->accessibleName().isEmpty()) << "the tile map's scroll area has no name";
        EXPECT_FALSE(shown->widget()->accessibleName().isEmpty()) << "the tile map's tiles have no name";
    }

    // Where a control has keys, its tooltip names them, as menus write them ("Del").
    const QString Delete = QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText);
    // Each tooltip is searched for these words with their case as written. The Delete key is the
    // one taken from QKeySequence, because its native name is shortened.
    const std::pair<QWidget*, std::vector<QString>> keys[] = {
        {Form1->ListBox1, {Delete, "Ctrl+Z"}},
        {Form1->Button4, {Delete}},
        {Form1->Button1, {"Enter", "Ctrl+Z"}},
        {Form1->FileListBox1, {"F5"}},
        {Form1->DirectoryListBox1, {"Enter", "Backspace", "F5"}},
        {Form1->TileMapButton, {"Ctrl+T"}},
    };
    // Every key is checked with EXPECT, so one run reports all the missing ones together with the
    // control concerned.
    for (const auto& [control, named] : keys)
        for (const QString& key : named)
            EXPECT_TRUE(control->toolTip().contains(key)) << control->objectName().toStdString() << ": " << key.toStdString();
}

TEST_F(LearnedWindow, F1OpensTheHelpWhoseAboutShowsTheVersionAndLicenceAndBothClose)
{
    // The key goes to the widget that has the focus, as a real key would, so this also shows that
    // the form's shortcut works from inside a control.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QMessageBox* help = shownBox("HelpBox");
    ASSERT_NE(help, nullptr) << "F1 opened no help";
    EXPECT_FALSE(help->isModal()) << "the window stays usable beside the help";
    for (const char* said : {"F5", "Ctrl+Z", "Ctrl+T", "Del", "Enter", "Backspace", "Shift+F1", "not a tile name",
                             "repeat", "exists", "no longer there", "Green", "Red", "Amber"})
        EXPECT_TRUE(help->text().contains(QLatin1String(said))) << said;

    QPushButton* aboutButton = nullptr;
    // The button is picked by its label, so this test relies on the English texts being in use.
    for (QAbstractButton* button : help->buttons()) {
        if (button->text().startsWith("About"))
            aboutButton = qobject_cast<QPushButton*>(button);
    }
    ASSERT_NE(aboutButton, nullptr);
    QTest::mouseClick(aboutButton, Qt::LeftButton);
    QMessageBox* about = shownBox("AboutBox");
    ASSERT_NE(about, nullptr) << "the help's About opened nothing";
    EXPECT_TRUE(about->text().contains(QStringLiteral("tile2udim " TILE2UDIM_VERSION)));
    EXPECT_TRUE(about->text().contains("MIT License"));
    EXPECT_TRUE(about->detailedText().contains("Permission is hereby granted"));
    closeBox(about);
    // Clicking a button of a message box normally closes the box, so the help may be gone by now.
    // Either outcome is accepted, as long as no box is left open.
    if (help->isVisible())
        closeBox(help);
    EXPECT_TRUE(Form1->isVisible()) << "the program goes on";

    // Shift+F1 opens the About box alone, and the form's context menu offers both.
    Form1->activateWindow();
    // Closing the boxes does not hand the focus back at once; the next key needs a focus widget in
    // the form.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1, Qt::ShiftModifier);
    about = shownBox("AboutBox");
    ASSERT_NE(about, nullptr) << "Shift+F1 opened nothing";
    closeBox(about);
    // Under this policy Qt builds the context menu from the widget's actions(), so membership in
    // that list is what puts an entry in the menu.
    EXPECT_EQ(Form1->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_TRUE(Form1->actions().contains(Form1->findChild<QAction*>("HelpAction")));
    EXPECT_TRUE(Form1->actions().contains(Form1->findChild<QAction*>("AboutAction")));
}

TEST_F(LearnedWindow, TheFocusRingLeavesTheFormWhileABoxOfItsOwnHasTheFocus)
{
    const platform::FocusRing* ring = Form1->focusRing();
    ASSERT_NE(ring, nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QMessageBox* help = shownBox("HelpBox");
    ASSERT_NE(help, nullptr) << "F1 opened no help";
    help->activateWindow();
    // Two waits are needed: a window can become active before one of its widgets has the focus,
    // and the ring is meant to react to the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(help, Patience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return help->isAncestorOf(QApplication::focusWidget()); }, Patience))
        << "the help has the focus";
    // The help is a window of its own whose parent is the form: a ring around it would be
    // drawn on the form, at the help's place on the screen.
    EXPECT_NE(ring->followed(), help);
    EXPECT_FALSE(ring->isVisible()) << "a ring on the form while the help has the focus";
    closeBox(help);
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    // The focus returns to the form some time after its activation, so ring and focus are polled
    // together. controlOf turns an inner widget with the focus into the control that the ring is
    // expected to follow.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return ring->isVisible() && ring->followed() == controlOf(QApplication::focusWidget());
    }, Patience)) << "the ring is back on the control with the focus";
}

TEST_F(LearnedWindow, ARightClickOnTheFormOffersTheHelpAndAbout)
{
    QStringList offered;
    // The timer must be set before the event is sent, because sendEvent() does not return until
    // the menu closes. The lambda then runs inside the menu's own loop, notes the entries and
    // closes the menu.
    QTimer::singleShot(0, [&] {
        // The menu runs an event loop of its own until it closes.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : menu->actions())
                offered += action->text();
            // Closing the menu ends its loop and lets sendEvent() return; without this the test
            // would wait on the open menu.
            menu->close();
        }
    });
    const QPoint freeSpace(100, 354); // between the preview's last line and the buttons
    // The point depends on the form's layout. If a control is ever moved there, the test stops
    // here with a clear cause instead of testing a right click on a place that is not free.
    ASSERT_EQ(Form1->childAt(freeSpace), nullptr);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, freeSpace, Form1->mapToGlobal(freeSpace));
    QApplication::sendEvent(Form1, &rightClick);
    EXPECT_TRUE(offered.contains("Help")) << offered.join(", ").toStdString();
    EXPECT_TRUE(offered.contains("About tile2udim")) << offered.join(", ").toStdString();
}

TEST_F(LearnedWindow, TheHelpListsAShortcutGivenToTheQueueLater)
{
    // The action is added after the form has been built, so the help must collect the shortcuts
    // when it opens and cannot rely on a fixed list. The queue's list is the action's parent and
    // deletes it along with itself.
    auto* review = new QAction("Review the batch", Form1->ListBox1);
    review->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    Form1->ListBox1->addAction(review);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QMessageBox* help = shownBox("HelpBox");
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->text().contains("Ctrl+R")) << help->text().toStdString();
    EXPECT_TRUE(help->text().contains("Review the batch"));
    closeBox(help);
}

// The built window started as a process, with no display and no platform it could use,
// so that only an answer given before the window's platform starts can succeed.
struct Started {
    // Marks a process that crashed or had to be killed. Exit codes on Unix run from 0 to 255, so
    // -1 cannot be mistaken for one.
    int status = -1;
    QString out;
    QString err;
};
// Runs the program to its end and collects the exit code and both streams. It is meant for
// arguments that are answered at once; a window that stayed open would be killed after ten seconds
// and reported with status -1.
Started runWindow(const QStringList& arguments)
{
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    // With a platform name that Qt cannot load, any attempt to create the application fails, so a
    // good answer proves that it was given before that point.
    environment.insert("QT_QPA_PLATFORM", "nonexistent");
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(TILE2UDIM_WINDOW), arguments);
    if (!window.waitForFinished(10000)) {
        // The second wait lets QProcess take note of the end, so that exitStatus() below reports a
        // crash and not the state before the kill.
        window.kill();
        window.waitForFinished();
    }
    const bool ended = window.exitStatus() == QProcess::NormalExit;
    return {ended ? window.exitCode() : -1, QString::fromLocal8Bit(window.readAllStandardOutput()),
            QString::fromLocal8Bit(window.readAllStandardError())};
}

struct CommandLineCase {
    const char* name;
    QStringList arguments;
    int status;
    const char* out; // what standard output holds
    const char* err; // what standard error holds
};

class WindowArguments : public testing::TestWithParam<CommandLineCase> {};

TEST_P(WindowArguments, IsAnsweredWithoutAWindow)
{
    const CommandLineCase& c = GetParam();
    const Started started = runWindow(c.arguments);
    EXPECT_EQ(started.status, c.status) << started.err.toStdString();
    // The table gives a telling part of the output, so wording around it may change without
    // touching the cases.
    EXPECT_TRUE(started.out.contains(QLatin1String(c.out))) << started.out.toStdString();
    EXPECT_TRUE(started.err.contains(QLatin1String(c.err))) << started.err.toStdString();
    // The streams are kept apart: a successful answer writes nothing to standard error, and a
    // refused command line writes nothing to standard output, where a script might take it for a
    // result.
    if (c.status == 0)
        EXPECT_TRUE(started.err.isEmpty()) << started.err.toStdString();
    else
        EXPECT_TRUE(started.out.isEmpty()) << started.out.toStdString();
}

// Status 0 goes with an answer and 2 with a wrong command line. In "-style fusion -reverse
// --version" the first option takes a value and the second does not, so both must be passed over
// correctly for --version to be seen; "-style" alone has its value missing and is refused.
INSTANTIATE_TEST_SUITE_P(
    Arguments, WindowArguments,
    testing::Values(
        CommandLineCase{"Help", {"--help"}, 0, "Usage: tile2udim [OPTION]... [FOLDER | FILE]", ""},
        CommandLineCase{"ShortHelp", {"-h"}, 0, "--version", ""},
        CommandLineCase{"Version", {"--version"}, 0, "tile2udim " TILE2UDIM_VERSION "\n", ""},
        CommandLineCase{"VersionAfterQtsOptions", {"-style", "fusion", "-reverse", "--version"}, 0, "tile2udim ", ""},
        CommandLineCase{"UnknownOption", {"--frobnicate"}, 2, "", "tile2udim: Unknown option 'frobnicate'"},
        CommandLineCase{"UnknownShortOption", {"-q", "textures"}, 2, "", "Try 'tile2udim --help'"},
        CommandLineCase{"TwoFolders", {"a", "b"}, 2, "", "one FOLDER or FILE at most"},
        CommandLineCase{"QtOptionWithoutItsValue", {"-style"}, 2, "", "tile2udim: "}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

TEST(WindowCommandLineForQt, PlatformOptionReachesQtAndIsNotTakenForTheFolder)
{
    // A folder named as the option's value: were "offscreen" taken for the folder to
    // open, the window would stand in it.
    TempFolder start;
    start.makeFolder("offscreen");
    // Starts the window in the given folder under a platform variable that cannot work. Qt prefers
    // the -platform option to that variable, so the window can come up just when the option has
    // reached Qt.
    const auto startIn = [&](const QStringList& arguments, QProcess& window) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.insert("QT_QPA_PLATFORM", "nonexistent");
        environment.insert("QT_DEBUG_PLUGINS", "1"); // says which platform Qt loads
        window.setProcessEnvironment(environment);
        window.setWorkingDirectory(QString::fromStdString(start.path()));
        window.start(QStringLiteral(TILE2UDIM_WINDOW), arguments);
        return window.waitForStarted();
    };

    QProcess window;
    ASSERT_TRUE(startIn({"-platform", "offscreen"}, window));
    QByteArray err;
    // Standard error is gathered piece by piece, as the line looked for may arrive in any of them.
    // The wait also ends when the process does, so an early failure is reported without using up
    // Patience. The text matched is Qt's own debug output and depends on its wording.
    const bool loaded = QTest::qWaitFor([&] {
        window.waitForReadyRead(50);
        err += window.readAllStandardError();
        return err.contains("libqoffscreen.so\" loaded library") || window.state() == QProcess::NotRunning;
    }, Patience);
    // The wait succeeds in both cases, with the library loaded or with the process ended, so the
    // state has to be checked as well.
    EXPECT_TRUE(loaded && window.state() == QProcess::Running) << err.right(2000).toStdString();
    // /proc/<pid>/cwd is a link to the directory in which the process stands. With an error code,
    // a process already gone gives an empty path and a failed comparison instead of an exception.
    // The link is fully resolved, so start.path() must contain no symbolic links itself.
    std::error_code gone;
    const std::filesystem::path standsIn =
        std::filesystem::read_symlink("/proc/" + std::to_string(window.processId()) + "/cwd", gone);
    EXPECT_EQ(standsIn, std::filesystem::path(start.path()));
    // The window would run until someone closes it. Waiting after the kill keeps the QProcess from
    // being destroyed while its process still runs.
    window.kill();
    window.waitForFinished();

    // Without the option Qt meets the platform it cannot load, and the window never starts.
    QProcess without;
    ASSERT_TRUE(startIn({}, without));
    ASSERT_TRUE(without.waitForFinished(10000));
    // Qt may end the program by an abort or by an error code; both count, and just a normal end
    // with code 0 is wrong.
    EXPECT_FALSE(without.exitStatus() == QProcess::NormalExit && without.exitCode() == 0);
}

// The built window started where there is no display at all: neither DISPLAY, nor
// WAYLAND_DISPLAY, nor QT_QPA_PLATFORM, save what set gives.
struct NoDisplayCase {
    const char* name;
    QStringList arguments;
    std::map<QString, QString> set; // variables set for the window
    int status;                     // -1: Qt starts, the window is closed then
    const char* out;                // what standard output starts with
    const char* err;                // what standard error is
};

class WithoutDisplay : public testing::TestWithParam<NoDisplayCase> {};

// Two kinds of case go through here. With a status of 0 or more the program must end by itself,
// and its code and streams are compared; with -1 it must stay running with the offscreen platform
// loaded, and is then killed.
TEST_P(WithoutDisplay, SaysSoInOneLineAndExits1BeforeQtStartsUnlessAPlatformIsNamed)
{
    const NoDisplayCase& c = GetParam();
    TempFolder start;
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert("QT_DEBUG_PLUGINS", "1"); // says which platform Qt loads
    // The case's variables go in after the three have been removed; in the other order a platform
    // named by the case would be lost again.
    for (const auto& [variable, value] : c.set)
        environment.insert(variable, value);
    window.setProcessEnvironment(environment);
    window.setWorkingDirectory(QString::fromStdString(start.path()));
    window.start(QStringLiteral(TILE2UDIM_WINDOW), c.arguments);
    ASSERT_TRUE(window.waitForStarted());
    if (c.status < 0) {
        QByteArray err;
        const bool loaded = QTest::qWaitFor([&] {
            window.waitForReadyRead(50);
            err += window.readAllStandardError();
            return err.contains("libqoffscreen.so\" loaded library") || window.state() == QProcess::NotRunning;
        }, Patience);
        EXPECT_TRUE(loaded && window.state() == QProcess::Running) << err.right(2000).toStdString();
        // A window that starts must not print the message about the missing display on the way
        // either.
        EXPECT_FALSE(err.contains("no display")) << err.right(2000).toStdString();
        window.kill();
        window.waitForFinished();
        return;
    }
    ASSERT_TRUE(window.waitForFinished(30000));
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit) << "no abort";
    EXPECT_EQ(window.exitCode(), c.status);
    const QString out = QString::fromLocal8Bit(window.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(window.readAllStandardError());
    EXPECT_TRUE(out.toStdString().starts_with(c.out)) << out.toStdString();
    // QT_DEBUG_PLUGINS is set, so Qt would write lines to standard error as soon as it looked for
    // a platform. Demanding the exact message therefore proves that the program gave up before
    // that. For the other statuses the beginning is enough.
    if (c.status == 1)
        EXPECT_EQ(err, QLatin1String(c.err)) << "nothing of Qt's, not even the plugins it looked at";
    else
        EXPECT_TRUE(err.toStdString().starts_with(c.err)) << err.toStdString();
}

// The complete standard error of such a start, with its line end, since it is compared for
// equality.
const char NoDisplay[] = "tile2udim: no display (DISPLAY or WAYLAND_DISPLAY is not set)\n";
// The cases also fix an order: help, version and a wrong command line (status 2) are dealt with
// before the display is missed (status 1). A platform named by -platform, --platform or the
// variable lifts the need for a display, while other Qt options such as -style do not.
INSTANTIATE_TEST_SUITE_P(
    Arguments, WithoutDisplay,
    testing::Values(
        NoDisplayCase{"NoArguments", {}, {}, 1, "", NoDisplay},
        NoDisplayCase{"AFolder", {"."}, {}, 1, "", NoDisplay},
        NoDisplayCase{"QtsOptionsButNoPlatform", {"-style", "fusion", "."}, {}, 1, "", NoDisplay},
        NoDisplayCase{"EmptyDisplay", {"."}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, 1, "", NoDisplay},
        NoDisplayCase{"Help", {"--help"}, {}, 0, "Usage: tile2udim [OPTION]... [FOLDER | FILE]", ""},
        NoDisplayCase{"Version", {"--version"}, {}, 0, "tile2udim " TILE2UDIM_VERSION "\n", ""},
        NoDisplayCase{"AWrongCommandLineFirst", {"--frobnicate"}, {}, 2, "", "tile2udim: Unknown option 'frobnicate'"},
        NoDisplayCase{"PlatformOption", {"-platform", "offscreen", "."}, {}, -1, "", ""},
        NoDisplayCase{"PlatformOptionWithTwoDashes", {"--platform", "offscreen"}, {}, -1, "", ""},
        NoDisplayCase{"PlatformVariable", {"."}, {{"QT_QPA_PLATFORM", "offscreen"}}, -1, "", ""}),
    [](const testing::TestParamInfo<NoDisplayCase>& info) { return std::string(info.param.name); });

// A case for platform::fittedGeometry. wanted and fitted are the window without its frame, whose
// margins are given separately; available is the usable part of the screen.
struct Fit {
    const char* name;
    QRect wanted;
    QMargins frame;
    QRect available;
    QRect fitted;
};

class FittedGeometry : public testing::TestWithParam<Fit> {};

// A window whose size fits with its frame keeps its geometry, even if it sticks out where it
// stands. Otherwise the result, with the frame added around it, must lie wholly within the
// available area.
TEST_P(FittedGeometry, KeepsAWindowThatFitsAndShrinksAndPlacesOneThatDoesNot)
{
    const Fit& fit = GetParam();
    const QRect fitted = platform::fittedGeometry(fit.wanted, fit.frame, fit.available);
    EXPECT_EQ(fitted, fit.fitted);
    if (fitted != fit.wanted) {
        EXPECT_TRUE(fit.available.contains(fitted.marginsAdded(fit.frame)));
    }
}

// In the order of QMargins: left 4, top 24, right 4, bottom 4. Together they take 8 from the width
// and 28 from the height.
const QMargins Frame(4, 24, 4, 4); // a title bar and thin borders
// On 800 x 500, TooHighAtScaleTwo is left 500 - 28 = 472 high and starts at y = 24, below its
// title bar; x moves from 240 to 221, as 221 + 575 + 4 = 800. Under a panel 30 high, y is 30 + 24
// = 54 and the height 470 - 28 = 442. FitsButSticksOut would end at 169 + 641 = 810 on a screen
// 800 high, yet stays, because 641 + 28 = 669 fits.
INSTANTIATE_TEST_SUITE_P(
    Screens, FittedGeometry,
    testing::Values(
        Fit{"RoomyScreen", {240, 169, 575, 641}, Frame, {0, 0, 1920, 1170}, {240, 169, 575, 641}},
        Fit{"FitsButSticksOutStaysWhereDesigned", {240, 169, 575, 641}, Frame, {0, 0, 800, 800}, {240, 169, 575, 641}},
        Fit{"TooHighAtScaleTwo", {240, 169, 575, 641}, Frame, {0, 0, 800, 500}, {221, 24, 575, 472}},
        Fit{"TooHighUnderATopPanel", {240, 169, 575, 641}, Frame, {0, 30, 800, 470}, {221, 54, 575, 442}},
        Fit{"TooWideAndTooHigh", {240, 169, 575, 641}, Frame, {0, 0, 400, 400}, {4, 24, 392, 372}},
        Fit{"TooWideOnly", {240, 169, 575, 641}, {}, {100, 0, 500, 1000}, {100, 169, 500, 641}},
        Fit{"NoFrameYet", {240, 169, 575, 641}, {}, {0, 0, 800, 500}, {225, 0, 575, 500}}),
    [](const testing::TestParamInfo<Fit>& info) { return std::string(info.param.name); });

// Runs the test |test| of this program again on a screen of |width| x |height| made by
// Qt's offscreen platform, at a scale of 2, with |marker| set in its environment where
// given (so that the test knows it runs there); it must pass.
void runOnScreen(int width, int height, const char* scale, const char* test, const char* marker)
{
    // The folder holds the screen's description for the child process, so it has to exist until
    // that process has ended.
    TempFolder screens;
    // Width and height are in physical pixels. The device pixel ratio of 1 and the equal DPI
    // values add no scaling of their own, so the scale comes from QT_SCALE_FACTOR alone.
    screens.write("screen.json", QStringLiteral(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": %1,
        "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})").arg(width).arg(height).toStdString());
    QProcess again;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", QString::fromStdString("offscreen:configfile=" + screens.file("screen.json")));
    environment.insert("QT_SCALE_FACTOR", QLatin1String(scale));
    if (marker)
        environment.insert(marker, "1");
    again.setProcessEnvironment(environment);
    // Both streams are read as one, so that a failure in the child is shown here in the order in
    // which it was written.
    again.setProcessChannelMode(QProcess::MergedChannels);
    // /proc/self/exe names the running test program wherever it was built; the filter limits the
    // second run to the one test.
    again.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=") + QLatin1String(test)});
    ASSERT_TRUE(again.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(again.readAll());
    EXPECT_EQ(again.exitCode(), 0) << output.toStdString();
    // The exit code alone would not do: a filter that matches nothing, for instance after a test
    // was renamed, also ends with 0. The count shows that the test really ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// Without a marker, the test has to recognise the small screen by its size.
void runOnScreenAtScale2(int width, int height, const char* test, const char* marker = nullptr)
{
    runOnScreen(width, height, "2", test, marker);
}

// On a screen of 1600 x 1000 at a scale of 2, as a laptop with a high-density display
// has it: the test program runs this test again on such a screen, made by Qt's offscreen
// platform from a description of it.
TEST(SmallScreen, TheWindowFitsAndItsLastButtonsAreReachedThroughTheScrollBars)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // On a screen at least 645 high the test runs itself again at 1600 x 1000 and scale 2, where
    // the height is 1000 / 2 = 500, and so goes on below. The limit must stay above that 500, or
    // each run would start another one.
    if (available.height() >= 645) {
        runOnScreenAtScale2(1600, 1000, "SmallScreen.TheWindowFitsAndItsLastButtonsAreReachedThroughTheScrollBars");
        return;
    }
    TempFolder folder;
    folder.write("wood_u1_v1.tif");
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    Form1 = new TForm1;
    ASSERT_TRUE(showMainWindow());
    QApplication::processEvents();
    EXPECT_TRUE(available.contains(Form1->frameGeometry()))
        << Form1->frameGeometry().height() << " high on " << available.height();
    // The form may shrink to fit the screen, but its controls must not be squeezed along with it;
    // the scroll bars make up for the difference.
    EXPECT_EQ(Form1->Button1->size(), QSize(545, 25)) << "the controls keep their size";

    // The form's own scroll bars are its direct children, while those of the lists lie deeper and
    // must not be picked up here.
    const auto bars = Form1->findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
    QScrollBar* vertical = nullptr;
    for (QScrollBar* bar : bars) {
        if (bar->orientation() == Qt::Vertical)
            vertical = bar;
    }
    ASSERT_NE(vertical, nullptr);
    ASSERT_TRUE(vertical->isVisible());
    // Scrolling moves the controls within the form, so the geometries read below are those after
    // scrolling to the end.
    vertical->setValue(vertical->maximum());
    // The visible part ends where the vertical bar begins; a button underneath the bar would not
    // count as seen.
    const QRect seen(0, 0, vertical->x(), Form1->height());
    for (QPushButton* button : {Form1->Button1, Form1->Button5})
        EXPECT_TRUE(seen.contains(button->geometry())) << button->text().toStdString() << " is out of sight";
    Form1->Button3Click();
    ASSERT_EQ(Form1->ListBox1->model()->rowCount(), 1);
    QTest::mouseClick(Form1->Button5, Qt::LeftButton);
    EXPECT_EQ(Form1->ListBox1->model()->rowCount(), 0) << "Clear list was clicked";
    delete Form1;
    Form1 = nullptr;
    ASSERT_EQ(::chdir("/"), 0);
}

} // namespace

// The tile map's labels of holes and of the cells beyond a set's layout keep their
// contrast under either palette.
class ReadableTileMap : public testing::TestWithParam<PaletteCase> {
protected:
    // The canvas is created in the test body, after this, so it starts out under the palette of
    // the case. The flag changedWhileShown is not looked at in this fixture.
    void SetUp() override
    {
        m_before = QApplication::palette();
        QApplication::setPalette(GetParam().palette());
    }
    void TearDown() override { QApplication::setPalette(m_before); }

private:
    QPalette m_before;
};

TEST_P(ReadableTileMap, HoleAndOutOfLayoutLabelsKeepTheirContrast)
{
    // A 3 x 2 layout without 1012: a hole; 1004-1010 and 1014-1020 lie beyond it.
    const std::vector<std::string_view> names{"wood.1001.tif", "wood.1002.tif", "wood.1003.tif", "wood.1011.tif",
                                              "wood.1013.tif"};
    TileMapCanvas canvas;
    // UDIM numbers are 1001 + column + 10 * row, counted from 0: 1013 is column 2 of row 1, which
    // makes the layout three columns by two rows.
    canvas.setMap(tileMapOfFolder("/textures", names, {naming::Form::Udim, naming::Form::Uv}));
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas, Patience));
    // These two checks secure the premise: if the states were different, the contrasts below would
    // be those of some other kind of label.
    ASSERT_EQ(stateAt(canvas.map().sets[0], 1012), TileState::Hole);
    ASSERT_EQ(stateAt(canvas.map().sets[0], 1004), TileState::Beyond);
    const QImage image = canvas.grab().toImage();
    for (const int udim : {1012, 1004, 1020}) {
        // One pixel is left off on every side, so that a line along the cell's edge is not taken
        // for the core of a letter.
        const TextContrast found = textContrast(image, canvas.cellRect(0, udim).adjusted(1, 1, -1, -1));
        EXPECT_NE(found.text, found.background) << udim << ": no label found";
        EXPECT_GE(found.ratio, ReadableContrast) << udim << " " << describe(found);
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, ReadableTileMap,
                         testing::Values(PaletteCase{"Light", [] { return QApplication::style()->standardPalette(); }},
                                         PaletteCase{"Dark", darkPalette}),
                         [](const testing::TestParamInfo<PaletteCase>& info) { return std::string(info.param.name); });


// On a screen of 1280 x 720, the help box, whose German text is taller than the screen,
// keeps its title and buttons on the screen and scrolls its text instead. The test program
// runs it again on such a screen.
TEST(SmallScreen, TheHelpFitsTheScreenWithItsButtonsInEachLanguage)
{
    // The marker tells the second run from the first, whatever the size of the screen in use. It
    // must be set to something, because an empty variable counts like a missing one and the test
    // would start itself again.
    if (qEnvironmentVariableIsEmpty("TILE2UDIM_SCREEN_720")) {
        runOnScreen(1280, 720, "1", "SmallScreen.TheHelpFitsTheScreenWithItsButtonsInEachLanguage", "TILE2UDIM_SCREEN_720");
        return;
    }
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Makes sure that the offscreen platform has taken up the description; on any other screen the
    // checks below would say nothing.
    ASSERT_EQ(available.size(), QSize(1280, 720));
    TempFolder folder;
    folder.write("wood_u1_v1.tif");
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    const QLocale before;
    // Locale and translation belong to the whole process, and an ASSERT leaves the function at
    // once, so a guard puts them back on every way out.
    const auto back = qScopeGuard([&] {
        QLocale::setDefault(before);
        installTranslation(before);
    });
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // The language has to be in place before the form is created, so that its texts are made
        // in that language.
        QLocale::setDefault(locale);
        installTranslation(locale);
        Form1 = new TForm1;
        // Runs at the end of each pass and also when an ASSERT returns, and takes the help box
        // along as the form's child. In that case it runs before the outer guard, so the form is
        // gone when the language changes back.
        const auto closed = qScopeGuard([] {
            delete Form1;
            Form1 = nullptr;
        });
        ASSERT_TRUE(showMainWindow());
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QMessageBox* help = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            help = Form1->findChild<QMessageBox*>("HelpBox");
            return help && help->isVisible();
        }, Patience));
        QApplication::processEvents();
        EXPECT_TRUE(available.contains(help->frameGeometry())) << help->frameGeometry().x() << "," << help->frameGeometry().y() << " " << help->frameGeometry().width() << "x" << help->frameGeometry().height();
        for (QAbstractButton* button : help->buttons()) {
            // A button's own geometry is relative to its parent, so it is converted to screen
            // coordinates before being compared with the screen.
            const QRect shown(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(button->isVisible() && available.contains(shown)) << button->text().toStdString() << " is off the screen";
        }
        auto* text = help->findChild<QTextBrowser*>("HelpText");
        ASSERT_NE(text, nullptr);
        // A word from the text shows that the help is really in the language of this pass;
        // otherwise the longer German text might not have been tested at all.
        EXPECT_TRUE(text->toPlainText().contains(locale.language() == QLocale::German ? "Tasten" : "Keys"));
        // What does not fit is reached by scrolling, to its last line.
        QScrollBar* bar = text->verticalScrollBar();
        bar->setValue(bar->maximum());
        // Looks up the paragraph drawn 4 pixels above the lower edge of the view. After scrolling
        // to the end this has to be the help's last one, recognised by its example name.
        EXPECT_TRUE(text->cursorForPosition(QPoint(4, text->viewport()->height() - 4)).block().text().contains("render.1001.exr"));
        QTest::keyClick(help, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !help->isVisible(); }, Patience));
    }
}

// On a screen of 1280 x 720 at a scale of 2: the form scrolls, and Tab, the wheel and the
// focus ring keep the user's place in sight. The test program runs it again on such a
// screen, made by Qt's offscreen platform from a description of it.
TEST(SmallScreen, TabScrollsTheFocusIntoViewTheWheelScrollsTheFormAndTheFocusRingShows)
{
    if (qEnvironmentVariableIsEmpty("TILE2UDIM_SCREEN_1280")) {
        runOnScreenAtScale2(1280, 720, "SmallScreen.TabScrollsTheFocusIntoViewTheWheelScrollsTheFormAndTheFocusRingShows",
                            "TILE2UDIM_SCREEN_1280");
        return;
    }
    // 1280 / 2 = 640 and 720 / 2 = 360: Qt reports the geometry in scaled units, in which all
    // positions below are given as well.
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(640, 360)) << "1280 x 720 at a scale of 2";
    TempFolder folder;
    folder.write("wood_u1_v1.tif");
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    Form1 = new TForm1;
    ASSERT_TRUE(showMainWindow());
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, Patience));
    QScrollBar* vertical = nullptr;
    for (QScrollBar* bar : Form1->findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (bar->orientation() == Qt::Vertical)
            vertical = bar;
    }
    ASSERT_NE(vertical, nullptr);
    ASSERT_TRUE(vertical->isVisible()) << "the form is taller than the screen";

    // Tab goes round every control; each one that takes the focus is in sight, ring and all.
    std::set<QWidget*> reached;
    // Thirty presses have to take the focus through the whole tab order. If the form gains many
    // controls the number must grow with it; the check after the loop catches two controls that
    // were not reached.
    for (int press = 0; press < 30; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* control = controlOf(QApplication::focusWidget());
        ASSERT_NE(control, nullptr);
        reached.insert(control);
        // The ring is drawn outside the control, so the control's rectangle is widened by the
        // ring's width and gap on every side. Without this, a control flush with the edge would
        // pass although its ring was cut off.
        const int ring = platform::FocusRing::Width + platform::FocusRing::Gap;
        EXPECT_TRUE(Form1->viewRect().contains(control->geometry().adjusted(-ring, -ring, ring, ring)))
            << control->objectName().toStdString() << " at " << control->y() << " is out of sight";
        ASSERT_NE(Form1->focusRing(), nullptr);
        EXPECT_EQ(Form1->focusRing()->followed(), control);
        EXPECT_TRUE(Form1->focusRing()->isVisible());
    }
    // The casts give both pointers one type, which the braced list in the loop needs.
    for (QWidget* lowest : {static_cast<QWidget*>(Form1->Button1), static_cast<QWidget*>(Form1->ListBox1)})
        EXPECT_TRUE(reached.contains(lowest)) << lowest->objectName().toStdString() << " was never reached";

    // The ring stands out from the form: 3 : 1 at least, and painted so.
    QApplication::processEvents();
    const QColor form = Form1->palette().color(Form1->backgroundRole());
    const QColor ring = Form1->focusRing()->colour();
    // WCAG asks a ratio of 3 for marks such as this one, less than for text.
    EXPECT_GE(contrastRatio(ring, form), 3.0) << ring.name().toStdString() << " on " << form.name().toStdString();
    const QImage painted = Form1->grab().toImage();
    // The middle of the ring's upper edge: a point that lies on the line and away from the
    // corners. The ring is a child of the form, so its geometry is already in the coordinates of
    // the grabbed image, apart from the scale.
    const QPoint onRing = Form1->focusRing()->geometry().topLeft() + QPoint(Form1->focusRing()->width() / 2, 0);
    // The image is in physical pixels and the point in scaled units, hence the multiplication: at
    // a scale of 2 the point (100, 40) is the pixel (200, 80).
    EXPECT_EQ(painted.pixelColor(onRing * painted.devicePixelRatio()), ring);

    // The wheel over a label scrolls the form. (A label passes the turn on to the form,
    // as Qt does with a turn of a real wheel; one sent by a program goes to one widget alone.)
    vertical->setValue(0);
    const QPoint at = Form1->Label1->geometry().center();
    // A turn of -120 is one notch of an ordinary wheel, towards the user, which scrolls down. The
    // form was scrolled to the top just before, so there is room to move and any scrolling shows
    // as a value above 0.
    QWheelEvent down(at, Form1->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Form1, &down);
    EXPECT_GT(vertical->value(), 0) << "the wheel did not scroll the form";
    delete Form1;
    Form1 = nullptr;
    ASSERT_EQ(::chdir("/"), 0);
}
