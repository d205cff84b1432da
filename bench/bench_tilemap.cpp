// Times what the tile map does when the queue's plan changes, for a queue of real files:
// building its sets with each tile's state from the queue and the plan, laying the sets
// out, and painting one screenful. The baseline, in the same run, is a bare loop that
// only reads each queued name as a tile name. Prints the medians and their ratios.
//   bench_tilemap [FILES]   (default 100000)
#include "BenchSupport.h"
#include "QueueModel.h"
#include "batch/TileMap.h"
#include "TileMapCanvas.h"
#include "platform/fs/Folder.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

double bareParseLoop(const batch::RenameQueue& queue)
{
    std::size_t tiles = 0;
    const double time = bench::seconds([&] {
        for (const batch::QueueEntry entry : queue)
            tiles += naming::parseTileName(entry.name, naming::Form::Uv).has_value();
    });
    if (tiles != queue.size())
        throw std::runtime_error("a name was no tile name");
    return time;
}

void measure(const char* what, const std::vector<std::string>& names)
{
    bench::Folder folder;
    bench::createFiles(folder.path(), names);
    const platform::Result<platform::Folder> opened = platform::Folder::open(folder.path());
    if (!opened.ok())
        throw std::runtime_error("cannot read the folder");
    const batch::QueueFolder queued{folder.path(), opened->id()};
    const history::Journal journal;
    QueueModel model(journal);
    model.append(queued, names);
    if (model.plan().counts.rename != names.size())
        throw std::runtime_error("not every file is planned for a rename");

    TileMapCanvas canvas;
    QImage screen(canvas.width(), 600, QImage::Format_RGB32);
    std::vector<double> bare, build, layOut, paint;
    std::size_t setCount = 0;
    for (int round = 0; round < 5; ++round) {
        bare.push_back(bareParseLoop(model.queue()));
        TileMap map;
        build.push_back(bench::seconds([&] { map = tileMapOfQueue(model.queue(), model.plan(), model.conversion()); }));
        setCount = map.sets.size();
        layOut.push_back(bench::seconds([&] { canvas.setMap(std::move(map)); }));
        // A screenful in the middle of the map, as the scroll area asks for it.
        const QRect middle(0, canvas.height() / 2, canvas.width(), screen.height());
        paint.push_back(bench::seconds([&] { canvas.render(&screen, QPoint(), QRegion(middle)); }));
    }
    const double bareTime = bench::median(bare);
    const double buildTime = bench::median(build);
    std::printf("%s: %zu queued files, %zu sets (median of %zu rounds)\n", what, names.size(), setCount, bare.size());
    std::printf("  bare parse loop:              %.4f s\n", bareTime);
    std::printf("  sets with states (data):      %.4f s (target < 0.2 s), ratio to parse %.2f\n", buildTime, buildTime / bareTime);
    std::printf("  layout of the canvas:         %.4f s\n", bench::median(layOut));
    std::printf("  painting one screenful:       %.4f s\n", bench::median(paint));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    const std::size_t count = bench::countArgument(argc, argv, 100000);
    measure("a few large sets", bench::tileNames(count));

    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        names.push_back("texture" + std::to_string(i) + "_u1_v1.tif");
    measure("one set per file", names);
    return 0;
}
