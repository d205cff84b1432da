// Built only without the image libraries: the tile map offers no pictures and says why.
#include "WindowSupport.h"
#include "TempFolder.h"
#include "TileMapCanvas.h"
#include "TileMapWindow.h"
#include "Unit1.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>

#include <unistd.h>

namespace {

TEST(TileMapWithoutImages, TheImageBoxIsOffAndItsTooltipSaysWhy)
{
    const TempFolder folder;
    for (const char* name : {"skin_BaseColor.1001.png", "skin_BaseColor.1002.png", "skin_Normal.1001.png"})
        folder.write(name, "not an image");
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    // The test owns the global Form1: it creates the form here, deletes it at the end and sets the
    // pointer to null, so that no later test in this process meets a dangling one.
    Form1 = new TForm1;
    ASSERT_TRUE(showMainWindow());
    QTest::mouseClick(Form1->findChild<QToolButton*>("TileMapButton"), Qt::LeftButton);
    TileMapWindow* window = Form1->findChild<TileMapWindow*>();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, Patience));

    QCheckBox* box = window->imagesBox();
    EXPECT_EQ(box->text(), "Show the images and check the delivery");
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton);
    // The checks below are for something that must not happen, so the event loop gets 50 ms in
    // which a wrong reaction to the click could show.
    QTest::qWait(50);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(window->canvas()->showsImages());

    // Hovering over the box shows why it is off.
    const QPoint centre = box->rect().center();
    // Sending the help event directly spares the test from moving the pointer and waiting out the
    // tooltip delay.
    QHelpEvent help(QEvent::ToolTip, centre, box->mapToGlobal(centre));
    QApplication::sendEvent(box, &help);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, Patience));
    EXPECT_EQ(QToolTip::text().toStdString(), "This tile2udim was built without the image libraries (OpenEXR, libtiff, libpng, "
                                "libjpeg): it cannot show the images or check the delivery.");

    QToolTip::hideText();
    delete Form1;
    Form1 = nullptr;
    // Leaves the temporary folder before its object goes out of scope, so that the process does
    // not keep its working directory there.
    ASSERT_EQ(::chdir("/"), 0);
}

} // namespace
