#include "CaseName.h"
#include "ImageFixtures.h"
#include "WindowSupport.h"
#include "TempFolder.h"
#include "TileImages.h"
#include "TileMapCanvas.h"
#include "TileMapWindow.h"
#include "Unit1.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHelpEvent>
#include <QSemaphore>
#include <QToolButton>
#include <QToolTip>

#include <atomic>
#include <filesystem>
#include <QScreen>

#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// The main window open on a folder of real tile images, and its tile map.
class TileMapImages : public testing::Test {
protected:
    void start()
    {
        ASSERT_EQ(::chdir(folder.path().c_str()), 0);
        Form1 = new TForm1;
        ASSERT_TRUE(showMainWindow());
        QTest::mouseClick(Form1->findChild<QToolButton*>("TileMapButton"), Qt::LeftButton);
        ASSERT_NE(window(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window(), Patience));
    }
    void TearDown() override
    {
        QToolTip::hideText();
        delete Form1;
        Form1 = nullptr;
        ASSERT_EQ(::chdir("/"), 0);
    }
    TileMapWindow* window() const { return Form1->findChild<TileMapWindow*>(); }
    TileMapCanvas* canvas() const { return window()->canvas(); }
    std::size_t setIndex(const std::string& prefix) const
    {
        const std::vector<TileMapSet>& sets = canvas()->map().sets;
        for (std::size_t i = 0; i < sets.size(); ++i) {
            if (sets[i].prefix == prefix)
                return i;
        }
        ADD_FAILURE() << "no set " << prefix;
        return 0;
    }
    QColor pixelAt(std::size_t set, int udim, QPoint offset) const
    {
        return canvas()->grab().toImage().pixelColor(canvas()->cellRect(set, udim).topLeft() + offset);
    }
    QString toolTipOver(std::size_t set, int udim) const { return ::toolTipOver(canvas(), set, udim); }

    TempFolder folder;
};

// A point well inside a cell's picture, away from its number and its mark.
const QPoint insidePicture(12, 12);
// A point on the frame of the cell's state.
const QPoint onFrame(1, 1);

TEST_F(TileMapImages, PictureArrivesAfterTheCellIsPaintedAndTheWindowNeverWaitsForIt)
{
    // Every pixel of the tile the same colour, so that any part of its picture shows it.
    {
        std::FILE* file = std::fopen(folder.file("wood_u1_v1.png").c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, 32, 32, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<unsigned char> row(32 * 3);
        for (std::size_t x = 0; x < 32; ++x) {
            row[x * 3] = 20;
            row[x * 3 + 1] = 40;
            row[x * 3 + 2] = 230;
        }
        for (int y = 0; y < 32; ++y)
            png_write_row(png, row.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
    }
    start();
    QSemaphore decodeMayGo;
    std::atomic<bool> decodeFinished{false};
    window()->images()->setDecoder([&](const std::string& path, const std::string& extension, int side) {
        decodeMayGo.acquire();
        delivery::Thumbnail thumbnail = delivery::readThumbnail(path, extension, side);
        decodeFinished = true;
        return thumbnail;
    });
    window()->imagesBox()->setChecked(true);
    ASSERT_TRUE(canvas()->showsImages());

    // The window paints and goes on while the decode waits.
    const QColor state = TileMapCanvas::colourOf(TileState::Present);
    EXPECT_EQ(pixelAt(0, 1001, insidePicture), state) << "painted before the picture was made";
    bool loopRan = false;
    QTimer::singleShot(50, [&] { loopRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return loopRan; }, Patience));
    EXPECT_FALSE(decodeFinished);
    EXPECT_GT(window()->images()->pending(), 0);

    decodeMayGo.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixelAt(0, 1001, insidePicture) == QColor(20, 40, 230); }, Patience))
        << "the picture arrives and is painted";
    EXPECT_TRUE(decodeFinished);
    EXPECT_EQ(pixelAt(0, 1001, onFrame), state) << "the state stays visible as the frame";
    decodeMayGo.release(100); // no other decode may wait when the window closes
}

TEST_F(TileMapImages, ProblemsOfTheCheckAreListedAboveTheGridMarkedInTheirCellsAndHeadersShownOnHover)
{
    for (const char* channel : {"BaseColor", "Normal", "Roughness"})
        for (int udim : {1001, 1002, 1011}) {
            if (std::string(channel) == "Normal" && udim == 1011)
                continue;
            const int side = std::string(channel) == "Roughness" && udim == 1002 ? 8 : 16;
            fixtures::writePng(folder.file("skin_" + std::string(channel) + "." + std::to_string(udim) + ".png"), side, side, 3);
        }
    start();
    window()->imagesBox()->setChecked(true);
    // Mari's names: the tile map reads the direction's from form.
    Form1->ComboBox1->setCurrentIndex(Form1->ComboBox1->findText(QStringLiteral("From Mari to Modo")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas()->map().sets.size() == 3 && !problemsOf(window()).isEmpty() &&
                                             window()->images()->pending() == 0; }, Patience))
        << problemsOf(window()).toStdString();
    const QString problems = problemsOf(window());
    EXPECT_TRUE(problems.startsWith("The delivery check found 3 problems:")) << problems.toStdString();
    EXPECT_TRUE(problems.contains("skin_Normal .png: skin_Normal lacks 1011, which skin_BaseColor and skin_Roughness have"));
    EXPECT_TRUE(problems.contains("skin_Roughness.1002.png: 1002 is 8 × 8, the set is 16 × 16")) << problems.toStdString();
    EXPECT_TRUE(problems.contains("skin_Normal .png: skin_Normal covers 1001-1002, its material 1001-1011"));

    const std::size_t baseColor = setIndex("skin_BaseColor"), normal = setIndex("skin_Normal"), roughness = setIndex("skin_Roughness");
    EXPECT_TRUE(canvas()->isMarked(roughness, 1002));
    EXPECT_TRUE(canvas()->isMarked(baseColor, 1011)) << "the tile that another channel lacks";
    EXPECT_FALSE(canvas()->isMarked(baseColor, 1001));
    EXPECT_FALSE(canvas()->isMarked(normal, 1002));
    const QPoint markCorner(canvas()->cellRect(roughness, 1002).width() - 3, 2);
    EXPECT_EQ(pixelAt(roughness, 1002, markCorner), QColor(200, 30, 30)) << "the mark is painted";

    EXPECT_TRUE(toolTipOver(roughness, 1002).endsWith("\n8 × 8, 3 channels, 8-bit")) << toolTipOver(roughness, 1002).toStdString();
    EXPECT_TRUE(toolTipOver(baseColor, 1001).endsWith("\n16 × 16, 3 channels, 8-bit"));

    // Without pictures the plain map comes back, without the check.
    window()->imagesBox()->setChecked(false);
    EXPECT_FALSE(canvas()->showsImages());
    EXPECT_EQ(problemsOf(window()), "");
    EXPECT_FALSE(canvas()->isMarked(roughness, 1002));
}

TEST_F(TileMapImages, AFileThatClaimsHugeSizesIsListedAndLeavesTheWindowStanding)
{
    // 150 bytes claiming one strip of 65536 × 65536 pixels: compressed, and raw.
    fixtures::writeHostileTiff(folder.file("rock_u1_v1.tif"), 65536, 65536, true);
    fixtures::writeHostileTiff(folder.file("rock_u2_v1.tif"), 65536, 65536, false);
    fixtures::writeTiff(folder.file("rock_u3_v1.tif"), 16, 16, 3);
    fixtures::writeTiff(folder.file("rock_u4_v1.tif"), 16, 16, 3);
    start();
    window()->imagesBox()->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !problemsOf(window()).isEmpty() && window()->images()->pending() == 0; }, 5000))
        << problemsOf(window()).toStdString();
    const QString problems = problemsOf(window());
    EXPECT_TRUE(problems.contains("rock_u2_v1.tif: 1002 cannot be read: some of its pixel data is missing (cut short?)"))
        << problems.toStdString();
    EXPECT_TRUE(problems.contains("rock_u1_v1.tif: 1001 is 65536 × 65536, the set is")) << problems.toStdString();
    // The tiles beside them have their pictures; theirs have none, and the window is still here.
    const std::size_t rock = setIndex("rock");
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixelAt(rock, 1003, insidePicture) != pixelAt(rock, 1001, insidePicture); }, 5000));
    EXPECT_TRUE(window()->isVisible());
}

TEST_F(TileMapImages, ChannelsOfAMaterialLieSideBySideWithTheirBottomRowsInLine)
{
    for (const char* name : {"skin_BaseColor_u1_v1.png", "skin_BaseColor_u2_v2.png", "skin_Normal_u1_v1.png",
                             "skin_Normal_u2_v1.png", "wood_u1_v1.png"})
        fixtures::writePng(folder.file(name), 8, 8, 3);
    start();
    ASSERT_EQ(canvas()->map().sets.size(), 3u);
    const std::size_t baseColor = setIndex("skin_BaseColor"), normal = setIndex("skin_Normal"), wood = setIndex("wood");
    EXPECT_GT(canvas()->cellRect(normal, 1001).top(), canvas()->cellRect(baseColor, 1001).bottom()) << "one under the other";

    window()->sideBySideBox()->setChecked(true);
    const QRect base = canvas()->cellRect(baseColor, 1001), beside = canvas()->cellRect(normal, 1001);
    EXPECT_EQ(beside.top(), base.top()) << "row 1001-1010 of both in line, though one has a row more";
    EXPECT_GT(beside.left(), canvas()->cellRect(baseColor, 1010).right());
    EXPECT_FALSE(tilesOf(canvas(), baseColor).intersects(tilesOf(canvas(), normal)));
    EXPECT_GT(canvas()->cellRect(wood, 1001).top(), base.bottom()) << "another material goes under them";
    EXPECT_GE(canvas()->width(), canvas()->cellRect(normal, 1010).right());
    EXPECT_TRUE(toolTipOver(normal, 1002).contains("skin_Normal_u2_v1.png")) << toolTipOver(normal, 1002).toStdString();
    EXPECT_TRUE(toolTipOver(baseColor, 1012).contains("skin_BaseColor_u2_v2.png"));
    // What is painted there is the channel's tile.
    EXPECT_EQ(canvas()->grab().toImage().pixelColor(beside.topLeft() + QPoint(3, 3)), TileMapCanvas::colourOf(TileState::Present));
    EXPECT_EQ(canvas()->grab().toImage().pixelColor(canvas()->cellRect(baseColor, 1002).topLeft() + QPoint(3, 3)),
              TileMapCanvas::colourOf(TileState::Hole));

    window()->sideBySideBox()->setChecked(false);
    EXPECT_GT(canvas()->cellRect(normal, 1001).top(), canvas()->cellRect(baseColor, 1001).bottom());
}

TEST_F(TileMapImages, ChannelsSideBySideKeepToTheScreen)
{
    // Three channels of a 3 x 2 layout, and three of a layout ten columns wide.
    for (const char* channel : {"BaseColor", "Normal", "Roughness"}) {
        for (const char* tile : {"u1_v1", "u2_v1", "u3_v1", "u1_v2", "u2_v2", "u3_v2"})
            fixtures::writePng(folder.file(std::string("skin_") + channel + "_" + tile + ".png"), 8, 8, 3);
        for (const char* tile : {"u1_v1", "u10_v1"})
            fixtures::writePng(folder.file(std::string("wide_") + channel + "_" + tile + ".png"), 8, 8, 3);
    }
    start();
    window()->imagesBox()->setChecked(true);
    window()->sideBySideBox()->setChecked(true);
    ASSERT_TRUE(canvas()->showsImages());
    ASSERT_EQ(canvas()->map().sets.size(), 6u);
    const int screenWidth = canvas()->screen()->availableGeometry().width();
    EXPECT_LE(canvas()->width(), std::min(screenWidth, 1600)) << "wider than the screen";
    const std::size_t base = setIndex("skin_BaseColor"), normal = setIndex("skin_Normal");
    EXPECT_EQ(canvas()->cellRect(normal, 1001).top(), canvas()->cellRect(base, 1001).top()) << "side by side";
    EXPECT_TRUE(canvas()->cellRect(base, 1004).isValid()) << "a readable heading's width";
    EXPECT_FALSE(canvas()->cellRect(base, 1010).isValid()) << "drawn as wide as its layout, not ten columns";
    for (std::size_t set = 0; set < 6; ++set) {
        EXPECT_LE(tilesOf(canvas(), set).right(), canvas()->width());
        for (std::size_t other = set + 1; other < 6; ++other)
            EXPECT_FALSE(tilesOf(canvas(), set).intersects(tilesOf(canvas(), other))) << set << " " << other;
    }
    // The wide material's channels, each 680 px, go on under each other where they do not fit.
    const std::size_t wideBase = setIndex("wide_BaseColor"), wideNormal = setIndex("wide_Normal");
    EXPECT_TRUE(canvas()->cellRect(wideBase, 1010).isValid());
    if (2 * tilesOf(canvas(), wideBase).width() + 64 > screenWidth) {
        EXPECT_GT(canvas()->cellRect(wideNormal, 1001).top(), canvas()->cellRect(wideBase, 1001).bottom());
    }
}

// A PNG of side × side pixels all of colour, written in place (the file keeps its inode).
void writeSolidPng(const std::string& path, int side, QColor colour)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<std::size_t>(side) * 3);
    for (std::size_t x = 0; x < static_cast<std::size_t>(side); ++x) {
        row[x * 3] = static_cast<unsigned char>(colour.red());
        row[x * 3 + 1] = static_cast<unsigned char>(colour.green());
        row[x * 3 + 2] = static_cast<unsigned char>(colour.blue());
    }
    for (int y = 0; y < side; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// How the tile map is told to look at the disk again, and how a file is changed for it.
enum class Refresh {
    F5,      // the file changed in place, then F5 in the main window
    Watcher, // the file replaced by another renamed over it, which the folder watcher sees
};

struct FollowCase {
    const char* what;
    bool queued; // the tiles are queued, or only in the folder shown
    Refresh refresh;
};

void PrintTo(const FollowCase& row, std::ostream* out) { *out << row.what; }

class TileMapFollowsTheDisk : public TileMapImages, public testing::WithParamInterface<FollowCase> {
protected:
    // Changes (or makes) the file at path by change, in place or through a file renamed
    // over it, so that the watcher sees the file only once it is whole.
    void change(const std::string& path, const std::function<void(const std::string&)>& change) const
    {
        if (GetParam().refresh == Refresh::F5) {
            change(path);
            return;
        }
        const std::string next = folder.file(".next");
        if (std::filesystem::exists(path))
            std::filesystem::copy_file(path, next);
        change(next);
        std::filesystem::rename(next, path);
    }
    void refresh() const
    {
        if (GetParam().refresh != Refresh::F5)
            return; // the watcher reports the rename by itself
        pressInActiveWindow(Form1, Qt::Key_F5);
    }
    // Whether the map shows the picture of 1001 (all blue) and the check's word on it.
    bool shows(bool picture, const QString& problem)
    {
        const QColor drawn = pixelAt(0, 1001, insidePicture);
        return window()->images()->pending() == 0 && (drawn == blue) == picture &&
               problemsOf(window()).contains(problem) && canvas()->isMarked(0, 1001) == !picture;
    }
    const QColor blue{20, 40, 230};
};

TEST_P(TileMapFollowsTheDisk, ATileCutAndRepairedOnDiskIsShownAsItIsNow)
{
    const std::string tile = folder.file("wood_u1_v1.png");
    writeSolidPng(tile, 32, blue);
    writeSolidPng(folder.file("wood_u2_v1.png"), 32, blue);
    start();
    if (GetParam().queued) {
        QTest::mouseClick(Form1->Button3, Qt::LeftButton);
        ASSERT_TRUE(canvas()->map().queued);
    }
    window()->imagesBox()->setChecked(true);
    const QString clean = QStringLiteral("found no problem in 2 files");
    const QString cut = QStringLiteral("wood_u1_v1.png: 1001 cannot be read: it ends before its end chunk");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(true, clean); }, 5000)) << problemsOf(window()).toStdString();

    change(tile, [](const std::string& path) { fixtures::cutToShare(path, 0.5); });
    refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(false, cut); }, 5000))
        << "the cut tile loses its picture and shows its problem: " << problemsOf(window()).toStdString();

    // Written whole again: its picture is made again, and the problem goes.
    change(tile, [&](const std::string& path) { writeSolidPng(path, 32, blue); });
    refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(true, clean); }, 5000))
        << "the repaired tile has its picture again: " << problemsOf(window()).toStdString();

    // Gone, then back: its picture is made again.
    std::filesystem::remove(tile);
    refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixelAt(0, 1001, insidePicture) != blue && window()->images()->pending() == 0; }, 5000));
    change(tile, [&](const std::string& path) { writeSolidPng(path, 32, blue); });
    refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(true, clean); }, 5000))
        << "the tile that came back has its picture again: " << problemsOf(window()).toStdString();

    // Changed while the map is closed: opened again, it shows the file as it is.
    window()->close();
    change(tile, [](const std::string& path) { fixtures::cutToShare(path, 0.5); });
    QTest::mouseClick(Form1->findChild<QToolButton*>("TileMapButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window(), Patience));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(false, cut); }, 5000)) << problemsOf(window()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(TileMapImages, TileMapFollowsTheDisk,
                         testing::Values(FollowCase{"queued tiles and F5", true, Refresh::F5},
                                         FollowCase{"folder tiles and F5", false, Refresh::F5},
                                         FollowCase{"queued tiles and the folder watcher", true, Refresh::Watcher},
                                         FollowCase{"folder tiles and the folder watcher", false, Refresh::Watcher}),
                         caseName<FollowCase>);

TEST(TileImagesCache, KeepsPicturesByFileIdentitySizeAndTimeAndReadsAChangedFileAgain)
{
    const TempFolder folder;
    const std::string path = folder.file("wood.1001.png");
    fixtures::writePng(path, 16, 16, 3);
    TileImages images;
    std::atomic<int> decodes{0};
    images.setDecoder([&](const std::string& file, const std::string& extension, int side) {
        ++decodes;
        return delivery::readThumbnail(file, extension, side);
    });
    // The picture once the file has been looked at: until then, the one shown before.
    const auto pictureOf = [&] {
        QImage image;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(image = images.thumbnail(path, ".png")).isNull() && images.pending() == 0; }, Patience));
        return image;
    };
    EXPECT_EQ(pictureOf().size(), QSize(16, 16));
    EXPECT_EQ(decodes, 1);

    images.recheck();
    EXPECT_EQ(pictureOf().size(), QSize(16, 16));
    EXPECT_EQ(decodes, 1) << "the same file is not decoded again";

    // Another file under the name: another identity.
    std::filesystem::remove(path);
    fixtures::writePng(path, 8, 4, 3);
    images.recheck();
    EXPECT_EQ(pictureOf().size(), QSize(8, 4));
    EXPECT_EQ(decodes, 2);

    // Not a picture at all: none, and asked once.
    folder.write("wood.1002.tif", "not a tiff");
    EXPECT_TRUE(QTest::qWaitFor([&] { images.thumbnail(folder.file("wood.1002.tif"), ".tif"); return images.pending() == 0; }, Patience));
    EXPECT_TRUE(images.thumbnail(folder.file("wood.1002.tif"), ".tif").isNull());
    EXPECT_EQ(decodes, 3);
}

TEST(TileImagesCache, APictureMadeBeforeARecheckIsNotTakenForTheFileAsItIsNow)
{
    const TempFolder folder;
    const std::string path = folder.file("wood.1001.png");
    fixtures::writePng(path, 16, 16, 3);
    TileImages images;
    QSemaphore decoded, mayReturn;
    images.setDecoder([&](const std::string& file, const std::string& extension, int side) {
        delivery::Thumbnail thumbnail = delivery::readThumbnail(file, extension, side);
        decoded.release();
        mayReturn.acquire();
        return thumbnail;
    });
    // However the test ends, no decode may wait when the images go.
    const std::unique_ptr<QSemaphore, void (*)(QSemaphore*)> releaseAll(&mayReturn, [](QSemaphore* semaphore) { semaphore->release(100); });
    EXPECT_TRUE(images.thumbnail(path, ".png").isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return decoded.available() == 1; }, 5000)) << "the first picture is made";

    // The file changes and the map looks again while that picture is on its way.
    std::filesystem::remove(path);
    fixtures::writePng(path, 8, 4, 3);
    images.recheck();
    mayReturn.release(2);
    QImage image;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !(image = images.thumbnail(path, ".png")).isNull() && images.pending() == 0; }, 5000));
    EXPECT_EQ(image.size(), QSize(8, 4)) << "the picture of the file as it is now, not the one made before the recheck";
}

} // namespace
