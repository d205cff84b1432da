/*
 * Keeps a window beside the main one that draws the tile map of the queued files or, while the
 * queue is empty, of the files in the folder list. A refresh builds the map from the queue or the
 * list and hands it to the canvas, which calls back here for tooltips and picture paths. The map
 * refers to files by their row in that source, so it must be rebuilt when rows change; while the
 * window is hidden the change is only noted, and made up for when it is shown. With the images on,
 * the map's files also go to a check, whose report comes back as a signal and is turned into marks
 * on tiles, lines of problems and headers for the tooltips.
 */
#include "TileMapWindow.h"

#include "BatchWords.h"
#include "QueueModel.h"
#include "TileMapCanvas.h"
#include "TileImages.h"
#include "delivery/ImageFileReader.h"
#include "platform/widgets/Paths.h"
#include "platform/widgets/TFileListBox.h"

#include <QCoreApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>

namespace {

using platform::decoded;

// Files a tooltip names before it says how many more there are.
constexpr std::size_t ListedFiles = 5;
// Problems listed above the grid before it says how many more there are.
constexpr std::size_t ListedProblems = 8;

// A legend entry: a swatch drawn as the map draws the state, and what it means.
QWidget* legendEntry(TileState state, const QString& meaning)
{
    auto* entry = new QWidget;
    auto* layout = new QHBoxLayout(entry);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* swatch = new QLabel;
    swatch->setFixedSize(16, 12);
    const QColor colour = TileMapCanvas::colourOf(state);
    // The factor 150 divides the brightness by 1.5, so a colour of value 240 gets a border of
    // value 160 and a pale swatch still stands out from the window.
    swatch->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2;").arg(colour.name(), colour.darker(150).name()));
    layout->addWidget(swatch);
    layout->addWidget(new QLabel(meaning));
    layout->addStretch();
    return entry;
}

} // namespace

// The widgets are created without a parent; the layouts and the scroll area take them over below,
// so that they go when the window goes. The map itself is not filled here but by the first
// refresh().
TileMapWindow::TileMapWindow(QueueModel* queue, platform::TFileListBox* files, QAbstractItemView* queueList, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_queue(queue), m_files(files), m_queueList(queueList), m_heading(new QLabel),
      m_scroll(new QScrollArea), m_canvas(new TileMapCanvas),
      m_imagesBox(new QCheckBox(QCoreApplication::translate("TileMapWindow", "Show the images and check the delivery"))),
      m_sideBySideBox(new QCheckBox(QCoreApplication::translate("TileMapWindow", "Channels side by side"))), m_problems(new QLabel),
      m_images(new TileImages(this))
{
    setWindowTitle(QCoreApplication::translate("TileMapWindow", "Tile map"));
    resize(500, 620);

    m_heading->setObjectName(QStringLiteral("heading"));
    // The heading names a folder, and a folder's name may hold characters that a label would
    // otherwise take for markup.
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);
    auto* legend = new QGridLayout;
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setHorizontalSpacing(16);
    legend->setVerticalSpacing(2);
    // Hole stands in both lists because a widget can have only one place in a layout, and
    // refresh() shows one list while it hides the other.
    m_queuedLegend = {legendEntry(TileState::Rename, QCoreApplication::translate("TileMapWindow", "will be renamed")),
                      legendEntry(TileState::Conflict, QCoreApplication::translate("TileMapWindow", "left alone: conflict over the new name")),
                      legendEntry(TileState::Unavailable, QCoreApplication::translate("TileMapWindow", "left alone: gone or unreadable")),
                      legendEntry(TileState::Hole, QCoreApplication::translate("TileMapWindow", "hole: no file for the tile"))};
    m_folderLegend = {legendEntry(TileState::Present, QCoreApplication::translate("TileMapWindow", "in the folder, not queued")),
                      legendEntry(TileState::Hole, QCoreApplication::translate("TileMapWindow", "hole: no file for the tile"))};
    // Two entries a row: entry 3 goes to row 1, column 1. The folder's entries follow in row 2,
    // below both rows of these.
    for (std::size_t i = 0; i < m_queuedLegend.size(); ++i)
        legend->addWidget(m_queuedLegend[i], static_cast<int>(i / 2), static_cast<int>(i % 2));
    for (std::size_t i = 0; i < m_folderLegend.size(); ++i)
        legend->addWidget(m_folderLegend[i], 2, static_cast<int>(i));

    m_scroll->setWidget(m_canvas);
    // The canvas keeps its own size and the area scrolls over it; were it resizable, the area
    // would fit the canvas to the view.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_canvas->setDescribe([this](const TileMapSet& set, int udim) { return describe(set, udim); });
    m_canvas->setAccessibleName(QCoreApplication::translate("TileMapWindow", "Tiles"));
    m_scroll->setAccessibleName(QCoreApplication::translate("TileMapWindow", "Texture sets"));

    m_problems->setObjectName(QStringLiteral("problems"));
    m_problems->setTextFormat(Qt::PlainText);
    m_problems->setWordWrap(true);
    m_problems->setVisible(false);
    m_problems->setStyleSheet(QStringLiteral("color: rgb(170, 20, 20);"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addLayout(legend);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(m_imagesBox);
    boxes->addWidget(m_sideBySideBox);
    boxes->addStretch();
    layout->addLayout(boxes);
    layout->addWidget(m_problems);
    layout->addWidget(m_scroll, 1);

    // A disabled box cannot be ticked by the user; showImages() asks the same question again, so
    // that ticking it from code does not start a check either.
    if (!delivery::imageLibrariesBuiltIn()) {
        m_imagesBox->setEnabled(false);
        m_imagesBox->setToolTip(QCoreApplication::translate("TileMapWindow", "This tile2udim was built without the image libraries (OpenEXR, libtiff, "
                                               "libpng, libjpeg): it cannot show the images or check the delivery."));
    }
    connect(m_imagesBox, &QCheckBox::toggled, this, &TileMapWindow::showImages);
    connect(m_sideBySideBox, &QCheckBox::toggled, m_canvas, &TileMapCanvas::showChannelsSideBySide);
    connect(m_images, &TileImages::checked, this, &TileMapWindow::takeReport);

    connect(m_canvas, &TileMapCanvas::tileClicked, this, &TileMapWindow::selectTile);
    // Each look at the disk, F5 or the folder watcher's, is followed: a plan or a folder
    // that stayed the same may still hold files that changed.
    connect(m_queue, &QueueModel::planChanged, this, &TileMapWindow::refreshWhenShown);
    // A confirmed plan leaves the map as it stands, so only the pictures and the check are done
    // again. With an empty queue the list's own signal below does the work, and a hidden window
    // catches up in showEvent().
    connect(m_queue, &QueueModel::planConfirmed, this, [this] {
        if (!m_queue->queue().empty() && isVisible() && m_canvas->showsImages())
            recheckImages();
    });
    // While files are queued the map is the queue's, and a new listing of the folder changes
    // nothing in it.
    connect(m_files, &platform::TFileListBox::refreshed, this, [this] {
        if (m_queue->queue().empty())
            refreshWhenShown();
    });
}

// refresh() itself rechecks the images when they are on, so the two branches exclude each other
// and the check is not started twice.
void TileMapWindow::showEvent(QShowEvent* event)
{
    // Shown again, it shows the files as they are now.
    if (m_stale)
        refresh();
    else if (m_canvas->showsImages())
        recheckImages();
    // Done at the first showing only, so that a window the user has moved comes back where it was
    // left.
    if (!m_placed && parentWidget()) {
        // Beside the main window, where it hides none of it: on its right, or on its left,
        // and where the screen has room on neither side, at the screen's right edge.
        m_placed = true;
        const QWidget* form = parentWidget();
        const QRect beside = form->frameGeometry();
        const QRect room = form->screen()->availableGeometry();
        // Its size once laid out, and the frame as the form's or, where that is not known
        // yet, as the style draws one.
        const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
        const QSize frame = (beside.size() - form->size())
                                .expandedTo(QSize(2 * border, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + border));
        // The window may not have its final size yet, so the larger of its present size and its
        // minimums counts, with the frame added.
        const QSize outer = size().expandedTo(minimumSizeHint()).expandedTo(minimumSize()) + frame;
        // QRect::right() is the last pixel inside, hence the 1; the 8 is the gap. A form 800 wide
        // at 100 ends at 899, so x is 908. A window 520 wide then needs 1428 pixels: on a screen
        // of 1920 it stays there. On one of 1280 it does not fit, nor on the left, where it would
        // start at -428, so it goes to 1280 - 520 = 760.
        int x = beside.right() + 1 + 8;
        if (x + outer.width() > room.right() + 1)
            x = beside.left() - 8 - outer.width() >= room.left() ? beside.left() - 8 - outer.width()
                                                                 : room.right() + 1 - outer.width();
        // The inner max keeps the upper bound from falling below the lower one when the window is
        // taller than the screen, as std::clamp needs. The top edge then wins.
        move(std::max(x, room.left()), std::clamp(beside.top(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height())));
    }
    QWidget::showEvent(event);
}

// Any number of changes while the window is hidden cost one refresh, at the next showing.
void TileMapWindow::refreshWhenShown()
{
    if (isVisible())
        refresh();
    else
        m_stale = true;
}

void TileMapWindow::refresh()
{
    m_stale = false;
    const naming::Conversion& reading = m_queue->conversion();
    const bool queued = !m_queue->queue().empty();
    if (queued) {
        m_canvas->setMap(tileMapOfQueue(m_queue->queue(), m_queue->plan(), reading));
    } else {
        // The names go in by row, so an entry of a folder map is a row of the file list; nameOf(),
        // fileLine() and selectTile() count on that.
        std::vector<std::string_view> names;
        names.reserve(m_files->count());
        for (std::size_t row = 0; row < m_files->count(); ++row)
            names.push_back(m_files->name(row));
        m_canvas->setMap(tileMapOfFolder(m_files->directory().toStdString(), names, reading));
    }
    // Wide enough for the canvas beside the vertical scroll bar, so that no column is cut
    // off when the sets are taller than the window.
    m_scroll->setMinimumWidth(m_canvas->width() + m_scroll->verticalScrollBar()->sizeHint().width() +
                              2 * m_scroll->frameWidth());
    for (QWidget* entry : m_queuedLegend)
        entry->setVisible(queued);
    for (QWidget* entry : m_folderLegend)
        entry->setVisible(!queued);

    const std::size_t count = m_canvas->map().sets.size();
    const QString sets = count == 1 ? QCoreApplication::translate("TileMapWindow", "1 texture set") : QCoreApplication::translate("TileMapWindow", "%1 texture sets").arg(count);
    QString text;
    if (queued)
        text = count == 0 ? QCoreApplication::translate("TileMapWindow", "None of the queued files is a tile name the conversion reads.")
                          : sets + QCoreApplication::translate("TileMapWindow", " in the queue.");
    else
        text = (count == 0 ? QCoreApplication::translate("TileMapWindow", "No texture sets") : sets) + QCoreApplication::translate("TileMapWindow", " in %1; nothing is queued.")
                                                                          .arg(QFile::decodeName(m_files->directory()));
    // The canvas may draw fewer sets than the map has, and the heading then says so, lest the rest
    // seem to be missing.
    if (m_canvas->drawnSetCount() < count)
        text += QCoreApplication::translate("TileMapWindow", " The first %1 are drawn.").arg(m_canvas->drawnSetCount());
    m_heading->setText(text);
    if (m_canvas->showsImages())
        recheckImages();
}

void TileMapWindow::recheckImages()
{
    m_images->recheck();
    startCheck();
}

// The map's own flag decides which source an entry belongs to, not whether the queue is empty now,
// since the entries were numbered when the map was built. An entry past the end of its source
// gives an empty name.
std::string TileMapWindow::nameOf(std::size_t entry) const
{
    if (m_canvas->map().queued)
        return entry < m_queue->queue().size() ? std::string(m_queue->queue()[entry].name) : std::string();
    return entry < m_files->count() ? std::string(m_files->name(entry)) : std::string();
}

// A tile with several files is pictured by its first. The cell must be one of this set's, since
// firstFile is a position in the set's entries.
std::string TileMapWindow::pathOf(const TileMapSet& set, const TileCell& cell) const
{
    return delivery::filePath(set.folder, nameOf(set.entries[cell.firstFile]));
}

// Turning the images off also drops what the last report left behind: marks, headers and problem
// lines. A report that arrives afterwards is ignored by takeReport().
void TileMapWindow::showImages(bool show)
{
    if (show && delivery::imageLibrariesBuiltIn()) {
        m_canvas->showImages(m_images, [this](const TileMapSet& set, const TileCell& cell) { return pathOf(set, cell); });
        startCheck();
    } else {
        m_canvas->showImages(nullptr, {});
        m_canvas->setMarks({});
        m_headers.clear();
        m_problems->clear();
        m_problems->setVisible(false);
    }
}

// Names and folder numbers run in parallel: names[i] lies in folders[folderOf[i]]. Two sets in /a
// with two files and one, then a set in /b with one file, give the folders /a and /b and the
// numbers 0, 0, 0, 1.
void TileMapWindow::startCheck()
{
    // The map's files, folder by folder as the map has its sets.
    std::vector<std::string> folders;
    std::vector<std::string> names;
    std::vector<std::size_t> folderOf;
    for (const TileMapSet& set : m_canvas->map().sets) {
        // Only the last folder is compared, which is enough as long as sets of one folder follow
        // each other.
        if (folders.empty() || folders.back() != set.folder)
            folders.push_back(set.folder);
        for (std::size_t entry : set.entries) {
            names.push_back(nameOf(entry));
            folderOf.push_back(folders.size() - 1);
        }
    }
    m_images->check(std::move(folders), std::move(names), std::move(folderOf), m_queue->conversion());
}

// The report numbers its sets in its own way, so they are matched to the map's by name first, and
// everything after goes through shownAs. A set that is not on the map gets the value sets.size()
// and is passed over.
void TileMapWindow::takeReport(std::shared_ptr<const delivery::DeliveryReport> report, const std::vector<std::string>& folders,
                               const std::vector<std::string>&)
{
    if (!m_canvas->showsImages())
        return;
    // The map's set of each of the report's, by folder, prefix and extension.
    const std::vector<TileMapSet>& sets = m_canvas->map().sets;
    // The keys are views into the canvas's map, so the map must not be replaced before this
    // function is done with them.
    std::map<std::tuple<std::string_view, std::string_view, std::string_view>, std::size_t> mapSet;
    for (std::size_t i = 0; i < sets.size(); ++i)
        mapSet.emplace(std::tuple<std::string_view, std::string_view, std::string_view>(sets[i].folder, sets[i].prefix, sets[i].extension), i);
    std::vector<std::size_t> shownAs(report->sets.size(), sets.size());
    for (std::size_t i = 0; i < report->sets.size(); ++i) {
        const naming::TileSet& set = report->sets[i];
        if (const auto found = mapSet.find({folders[set.folder], set.prefix, set.extension}); found != mapSet.end())
            shownAs[i] = found->second;
    }

    // One list for each set of the map, in the map's order, because describe() looks them up by
    // the set's position. Assigning also clears the previous report's headers.
    m_headers.assign(sets.size(), {});
    for (std::size_t i = 0; i < report->sets.size(); ++i) {
        if (shownAs[i] == sets.size())
            continue;
        for (std::size_t t = 0; t < report->sets[i].tiles.size(); ++t)
            m_headers[shownAs[i]].emplace_back(report->sets[i].tiles[t].udim, report->headers[i][t]);
    }
    std::vector<std::vector<int>> marks(sets.size());
    QStringList lines;
    for (const delivery::Problem& problem : report->problems) {
        const std::size_t shown = shownAs[problem.set];
        if (shown == sets.size())
            continue;
        // A differing range is told in the lines but marks no tile.
        if (problem.kind != delivery::ProblemKind::RangeDiffers)
            marks[shown].insert(marks[shown].end(), problem.tiles.begin(), problem.tiles.end());
        if (lines.size() < static_cast<qsizetype>(ListedProblems))
            lines << (problem.file.empty() ? decoded(sets[shown].prefix) + QLatin1Char(' ') + decoded(sets[shown].extension)
                                           : decoded(problem.file)) +
                         QStringLiteral(": ") + decoded(problem.message);
    }
    // A tile that a channel lacks is marked in the channels that have it.
    for (const delivery::Material& material : report->materials) {
        // If one channel of a material lacks 1003, its missing-tiles problem puts 1003 into the
        // marks of every channel of that material on the map. The channel itself gets it a second
        // time, which the step below removes.
        for (const delivery::Problem& problem : report->problems) {
            if (problem.kind != delivery::ProblemKind::MissingTiles ||
                std::find(material.channels.begin(), material.channels.end(), problem.set) == material.channels.end())
                continue;
            for (std::size_t channel : material.channels) {
                if (shownAs[channel] != sets.size())
                    marks[shownAs[channel]].insert(marks[shownAs[channel]].end(), problem.tiles.begin(), problem.tiles.end());
            }
        }
    }
    // setMarks() takes ascending tiles, and a tile with several problems has been added once for
    // each.
    for (std::vector<int>& tiles : marks) {
        std::sort(tiles.begin(), tiles.end());
        tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    }
    m_canvas->setMarks(std::move(marks));
    const std::size_t count = report->problems.size();
    // With 11 problems, all on the map, eight are listed and the last line says "and 3 more".
    if (count > ListedProblems)
        lines << QCoreApplication::translate("TileMapWindow", "and %1 more").arg(count - ListedProblems);
    const QString summary = count == 0 ? QCoreApplication::translate("TileMapWindow", "The delivery check found no problem in %1 files.").arg(report->fileCount)
                            : count == 1 ? QCoreApplication::translate("TileMapWindow", "The delivery check found 1 problem:")
                                         : QCoreApplication::translate("TileMapWindow", "The delivery check found %1 problems:").arg(count);
    // An empty style sheet takes back the red set at the start or by an earlier report, so that
    // good news is not shown as an error.
    m_problems->setStyleSheet(count == 0 ? QString() : QStringLiteral("color: rgb(170, 20, 20);"));
    m_problems->setText(lines.isEmpty() ? summary : summary + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
    m_problems->setVisible(true);
}

// A cell's entry is the row in the list the map was built from, so the same number selects the
// file in either view. A tile without a file does nothing.
void TileMapWindow::selectTile(std::size_t set, int udim)
{
    const TileCell* cell = cellAt(m_canvas->map().sets[set], udim);
    if (!cell)
        return;
    QAbstractItemView* list = m_canvas->map().queued ? m_queueList : static_cast<QAbstractItemView*>(m_files);
    const QModelIndex index = list->model()->index(static_cast<int>(cell->entry), 0);
    // The list may have become shorter than it was when the map was built.
    if (!index.isValid())
        return;
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    list->scrollTo(index);
}

// For a folder map the new name is worked out here, reading the name in the form of the tile's
// set; for the queue it comes from the plan. An entry past the end of its source gives an empty
// line.
QString TileMapWindow::fileLine(std::size_t entry, naming::Form readIn) const
{
    if (!m_canvas->map().queued) {
        if (entry >= m_files->count())
            return {};
        const std::string_view name = m_files->name(entry);
        const naming::Conversion conversion = naming::readingFrom(m_queue->conversion(), readIn);
        return QCoreApplication::translate("TileMapWindow", "%1: in the folder, not queued; it would become %2")
            .arg(decoded(name), decoded(naming::convertName(name, conversion)));
    }
    const batch::RenameQueue& queue = m_queue->queue();
    const batch::Plan& plan = m_queue->plan();
    if (entry >= queue.size())
        return {};
    const QString name = decoded(queue[entry].name);
    // The plan may cover fewer entries than the queue holds, so its size is checked separately
    // before it is indexed.
    if (entry >= plan.entries.size())
        return name + QCoreApplication::translate("TileMapWindow", ": not planned yet");
    const batch::PlannedEntry& planned = plan.entries[entry];
    if (planned.status == batch::Status::Rename)
        return QStringLiteral("%1 → %2").arg(name, decoded(plan.newName(entry)));
    return QCoreApplication::translate("TileMapWindow", "%1: left alone, %2").arg(name, batchwords::worded(batch::reasonWords(queue, plan, entry)));
}

// The set must be the very element of the canvas's map, not a copy: its position, needed for the
// headers, is found from its address.
QStringList TileMapWindow::describe(const TileMapSet& set, int udim) const
{
    const TileCell* cell = cellAt(set, udim);
    if (!cell) {
        return {stateAt(set, udim) == TileState::Hole
                    ? QCoreApplication::translate("TileMapWindow", "%1: no file").arg(udim)
                    : QCoreApplication::translate("TileMapWindow", "%1: no file, outside the set's layout").arg(udim)};
    }
    QStringList text{QString::number(udim)};
    // A tile with seven files lists five and then "and 2 more".
    for (std::size_t i = 0; i < cell->fileCount && i < ListedFiles; ++i)
        text << fileLine(set.entries[cell->firstFile + i], set.form);
    if (cell->fileCount > ListedFiles)
        text << QCoreApplication::translate("TileMapWindow", "and %1 more").arg(cell->fileCount - ListedFiles);
    // The header the check read, once it has.
    const std::size_t index = static_cast<std::size_t>(&set - m_canvas->map().sets.data());
    // The headers are empty until a report has come in and after the images are turned off; the
    // tooltip then ends with the files.
    if (index < m_headers.size()) {
        // The search goes on after a match, so that each header stored under this tile's number
        // gets its line.
        for (const auto& [number, header] : m_headers[index]) {
            if (number == udim && header.state != delivery::ImageHeader::State::NotRead)
                text << QString::fromStdString(delivery::headerText(header));
        }
    }
    return text;
}
