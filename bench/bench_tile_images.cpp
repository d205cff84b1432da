// Whether the tile map's pictures pay for their threads and their cache. A folder of
// TILES tile images of SIZE × SIZE pixels (a quarter each EXR, TIFF, PNG and JPEG, on a
// warm disk cache); each round, in the same run:
//  - the baseline: every picture made on the window's thread, one after the other, which
//    is how long the window would stand frozen without the threads;
//  - TileImages asked for every picture: the time the window's thread spends in the asking
//    (what the user waits for), and the time until the last picture is ready;
//  - the same after recheck() (as a replan or F5 does): the pictures come from the cache
//    kept by each file's identity, against making them again.
//   bench_tile_images [TILES] [SIZE]   (default 200 tiles of 2048 × 2048)
#include "BenchSupport.h"
#include "TileImages.h"
#include "delivery/ImageFileReader.h"
#include "delivery/Thumbnail.h"
#include "tests/ImageFixtures.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

struct Tile {
    std::string path;
    std::string extension;
};

// Asks images for every tile's picture; returns the seconds the asking took, and in
// ready the seconds until every picture was there.
double askAll(TileImages& images, const std::vector<Tile>& tiles, double& ready)
{
    const auto start = std::chrono::steady_clock::now();
    const double asking = bench::seconds([&] {
        for (const Tile& tile : tiles)
            (void)images.thumbnail(tile.path, tile.extension);
    });
    while (images.pending() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    ready = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const Tile& tile : tiles) {
        if (images.thumbnail(tile.path, tile.extension).isNull())
            throw std::runtime_error("no picture for " + tile.path);
    }
    return asking;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    const std::size_t count = bench::countArgument(argc, argv, 200);
    const int size = argc > 2 ? std::atoi(argv[2]) : 2048;

    const bench::Folder folder;
    std::vector<Tile> tiles;
    const char* extensions[] = {".exr", ".tif", ".png", ".jpg"};
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t format = i * 4 / count;
        const std::string path = delivery::filePath(folder.path(), "skin." + std::to_string(1001 + i) + extensions[format]);
        switch (format) {
        case 0: fixtures::writeExr(path, size, size, 3); break;
        case 1: fixtures::writeTiff(path, size, size, 3); break;
        case 2: fixtures::writePng(path, size, size, 3); break;
        default: fixtures::writeJpeg(path, size, size, 3); break;
        }
        tiles.push_back({path, extensions[format]});
    }

    std::vector<double> inline_, asking, ready, askingAgain, readyAgain;
    for (int round = 0; round < 4; ++round) {
        const double alone = bench::seconds([&] {
            for (const Tile& tile : tiles) {
                if (delivery::readThumbnail(tile.path, tile.extension, TileImages::Side).rgba.empty())
                    throw std::runtime_error("no picture for " + tile.path);
            }
        });
        TileImages images;
        double first = 0, again = 0;
        const double asked = askAll(images, tiles, first);
        images.recheck();
        const double askedAgain = askAll(images, tiles, again);
        if (round == 0)
            continue; // the first round brings the files into the page cache
        inline_.push_back(alone);
        asking.push_back(asked);
        ready.push_back(first);
        askingAgain.push_back(askedAgain);
        readyAgain.push_back(again);
    }
    const double alone = bench::median(inline_);
    std::printf("tiles: %zu of %d x %d (median of %zu rounds)\n", count, size, size, inline_.size());
    std::printf("every picture made on the window's thread (the window frozen): %.3f s\n", alone);
    std::printf("TileImages: the window's thread asking %.4f s (%.4f of the above); every picture ready after %.3f s (%.2f)\n",
                bench::median(asking), bench::median(asking) / alone, bench::median(ready), bench::median(ready) / alone);
    std::printf("after recheck(): asking %.4f s; every picture ready after %.4f s (%.4f of making them again)\n",
                bench::median(askingAgain), bench::median(readyAgain), bench::median(readyAgain) / alone);
}
