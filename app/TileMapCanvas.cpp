/*
 * Draws tile sets as grids of numbered cells, each under a heading, and answers what lies at a
 * point. layOut() works out where everything goes and stores it in arrays by set and by row span;
 * painting, hit tests and cellRect() read those arrays, so whatever changes the map, the cell size
 * or the arrangement must lay out again before it repaints. Marks and pictures change no positions
 * and need just a repaint. Rows are stored from the lowest up and drawn from the bottom up, with
 * long empty stretches folded into one band.
 */
#include "TileMapCanvas.h"

#include "Contrast.h"
#include "TileMapAccessible.h"
#include "TileImages.h"
#include "delivery/DeliveryCheck.h"
#include "platform/widgets/Paths.h"

#include <QCoreApplication>
#include <QAccessible>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

using platform::decoded;

constexpr int Margin = 8;
// Cell sizes include CellGap, so a text cell paints 44 by 22 of its 46 by 24 pixels.
constexpr int TextCellWidth = 46; // with the gap to the next cell
constexpr int TextCellHeight = 24;
constexpr int ImageFrame = 3;     // the state's frame around a picture
const QColor MarkColour(200, 30, 30);
constexpr int CellGap = 2;
constexpr int BandHeight = 20;
constexpr int SetGap = 18;
constexpr int ChannelGap = 16; // between the channels of a material drawn side by side
constexpr int Columns = 10;
constexpr int HeadingWidth = 240; // the least width of a set drawn side by side
constexpr int WindowFrame = 64; // the map window's frame, margins and scroll bar

QString setName(const TileMapSet& set)
{
    return decoded(set.prefix) + QLatin1Char(' ') +
           (set.extension.empty() ? QCoreApplication::translate("TileMapCanvas", "(no extension)") : decoded(set.extension));
}

// Both forms are literals marked with QT_TRANSLATE_NOOP by the callers, because the translation
// tools cannot see a text that reaches translate() through a variable.
QString plural(std::size_t count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QCoreApplication::translate("TileMapCanvas", count == 1 ? one : many));
}

QString countsText(const TileMapSet& set, bool queued)
{
    const naming::TileSetSummary& summary = set.summary;
    QString text = plural(summary.tileCount, QT_TRANSLATE_NOOP("TileMapCanvas", "tile"), QT_TRANSLATE_NOOP("TileMapCanvas", "tiles"));
    text += summary.lowest == summary.highest ? QStringLiteral(", %1").arg(summary.lowest)
                                              : QStringLiteral(", %1-%2").arg(summary.lowest).arg(summary.highest);
    // The third argument sets two entries apart for the translator, so a language can word one
    // missing tile and several differently although the English is the same.
    text += summary.holeCount == 0 ? QCoreApplication::translate("TileMapCanvas", ", none missing")
                                   : (summary.holeCount == 1 ? QCoreApplication::translate("TileMapCanvas", ", missing %1", "one tile")
                                                             : QCoreApplication::translate("TileMapCanvas", ", missing %1", "several tiles"))
                                         .arg(QString::fromStdString(naming::udimRangesText(summary.holes)));
    // The counts of the plan mean something just for sets in the queue; conflicts and unreadable
    // files are named when there are some.
    if (queued) {
        text += QCoreApplication::translate("TileMapCanvas", "  ·  %1 to rename").arg(set.renameCount);
        if (set.conflictCount > 0)
            text += QStringLiteral(", ") + plural(set.conflictCount, QT_TRANSLATE_NOOP("TileMapCanvas", "conflict"), QT_TRANSLATE_NOOP("TileMapCanvas", "conflicts"));
        if (set.unavailableCount > 0)
            text += QCoreApplication::translate("TileMapCanvas", ", %1 gone or unreadable").arg(set.unavailableCount);
    }
    return text;
}

} // namespace

TileMapCanvas::TileMapCanvas(QWidget* parent) : QWidget(parent), m_cellWidth(TextCellWidth), m_cellHeight(TextCellHeight)
{
    // Qt does not clear the background under this attribute, so paintEvent() has to fill the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    TileMapAccessible::install();
    // Even an empty map is laid out, which gives the widget its size and m_setTop its closing
    // entry.
    layOut();
}

QColor TileMapCanvas::colourOf(TileState state)
{
    switch (state) {
    case TileState::Rename:
        return {110, 190, 110};
    case TileState::Conflict:
        return {226, 88, 70};
    case TileState::Unavailable:
        return {238, 178, 56};
    case TileState::Present:
        return {140, 172, 208};
    case TileState::Hole:
        return {84, 84, 92};
    // Tiles outside the layout have no fill: the invalid colour returned is not meant for
    // painting.
    case TileState::Beyond:
        break;
    }
    return {};
}

void TileMapCanvas::showImages(TileImages* images, PathOf pathOf)
{
    m_images = images;
    m_pathOf = std::move(pathOf);
    // With pictures a cell is 60 + 2 * 3 + 2 = 68 pixels each way, which leaves a picture exactly
    // its 60 by 60 inside the frame.
    m_cellWidth = images ? TileImages::Side + 2 * ImageFrame + CellGap : TextCellWidth;
    m_cellHeight = images ? TileImages::Side + 2 * ImageFrame + CellGap : TextCellHeight;
    // The unique connection keeps repeated calls with the same images from repainting several
    // times for each picture. The repaint asks for the pictures again and so finds the new one.
    if (images)
        connect(images, &TileImages::thumbnailReady, this, qOverload<>(&QWidget::update), Qt::UniqueConnection);
    layOut();
    update();
}

// One list of tile numbers per set, in the order of the map's sets. Each list must be sorted
// ascending, as isMarked() searches it by halves.
void TileMapCanvas::setMarks(std::vector<std::vector<int>> marks)
{
    m_marks = std::move(marks);
    update();
}

bool TileMapCanvas::isMarked(std::size_t set, int udim) const
{
    // A set without a list, as before the first check, has no marks.
    return set < m_marks.size() && std::binary_search(m_marks[set].begin(), m_marks[set].end(), udim);
}

int TileMapCanvas::spanHeight(const TileRows& rows) const
{
    return rows.first == rows.last ? m_cellHeight : BandHeight;
}

void TileMapCanvas::setMap(TileMap map)
{
    m_map = std::move(map);
    layOut();
    update();
    // Sent after the layout, so a screen reader that asks at once gets the new tiles; skipped when
    // no such tool is active.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::ObjectReorder); // the tiles are others now
        QAccessible::updateAccessibility(&changed);
    }
}

int TileMapCanvas::headingHeight() const
{
    // Two lines and 6 pixels: 2 between the lines, the rest between the counts and the grid. At a
    // line spacing of 16 this is 38.
    return 2 * fontMetrics().lineSpacing() + 6;
}

void TileMapCanvas::showChannelsSideBySide(bool sideBySide)
{
    m_sideBySide = sideBySide;
    layOut();
    update();
}

// Whether set b is another channel of the material of set a: the same folder and
// extension, and prefixes that differ only in their last word.
static bool sameMaterial(const TileMapSet& a, const TileMapSet& b)
{
    // A prefix without a channel matches nothing, so such sets stay on their own even when the
    // rest is equal.
    const std::string_view channelA = delivery::channelOf(a.prefix), channelB = delivery::channelOf(b.prefix);
    return !channelA.empty() && !channelB.empty() && a.folder == b.folder && a.extension == b.extension &&
           std::string_view(a.prefix).substr(0, a.prefix.size() - channelA.size()) ==
               std::string_view(b.prefix).substr(0, b.prefix.size() - channelB.size());
}

// With text cells, three single rows and one band make 3 * 24 + 20 = 92.
int TileMapCanvas::gridHeight(const TileMapSet& set) const
{
    int grid = 0;
    for (const TileRows& rows : set.rows)
        grid += spanHeight(rows);
    return grid;
}

void TileMapCanvas::layOut()
{
    // Tells TileMapAccessible that its list of tiles is out of date.
    ++m_generation;
    m_setTop.clear();
    m_setLeft.clear();
    m_setColumns.clear();
    m_setHeight.clear();
    m_firstSpan.clear();
    m_spanTop.clear();
    const int heading = headingHeight();
    // Channels side by side keep to the screen: each is drawn as wide as the material's
    // layout, and those that do not fit beside the others go on under them.
    const QScreen* shown = screen();
    // At least ten columns wide, so a single set fits even on a small screen. A screen of 1920
    // leaves 1920 - 64 = 1856; without a screen, 1600 is assumed.
    const int widest = std::max(Columns * m_cellWidth, (shown ? shown->availableGeometry().width() : 1600) - WindowFrame);
    int y = Margin;
    int right = Margin + Columns * m_cellWidth;
    for (std::size_t first = 0; first < m_map.sets.size();) {
        // The sets drawn in one band: a material's channels side by side, or one set.
        std::size_t end = first + 1;
        int columns = Columns;
        if (m_sideBySide) {
            std::size_t last = first + 1;
            int materialColumns = std::max(1, m_map.sets[first].summary.columns);
            // Looks at neighbours alone, so the channels of a material must stand next to each
            // other in the map. All of them get the columns of the widest, which keeps equal
            // numbers in equal places.
            while (last < m_map.sets.size() && sameMaterial(m_map.sets[first], m_map.sets[last]))
                materialColumns = std::max(materialColumns, m_map.sets[last++].summary.columns);
            // Wide enough for a readable heading.
            columns = std::min(Columns, std::max(materialColumns, (HeadingWidth + m_cellWidth - 1) / m_cellWidth));
            const int setWidth = columns * m_cellWidth;
            // The last set needs no gap after it, hence the ChannelGap taken off. At 6 text
            // columns a set is 276 wide, and in 1856 pixels six fit: 8 + 6 * 292 - 16 = 1744,
            // while a seventh would need 2036. The first set is placed without a test, so each
            // round makes progress.
            while (end < last && Margin + static_cast<int>(end - first + 1) * (setWidth + ChannelGap) - ChannelGap <= widest)
                ++end;
        }
        const int setWidth = columns * m_cellWidth;
        int grid = 0;
        for (std::size_t i = first; i < end; ++i)
            grid = std::max(grid, gridHeight(m_map.sets[i]));
        // A widget cannot be taller than QWIDGETSIZE_MAX. The sets from here on get no place, so
        // the arrays can be shorter than the map's list and callers must go by drawnSetCount().
        // The sum is in 64 bits so that it cannot overflow before the test.
        if (std::int64_t{y} + heading + grid + SetGap + Margin > QWIDGETSIZE_MAX)
            break;
        for (std::size_t i = first; i < end; ++i) {
            const TileMapSet& set = m_map.sets[i];
            m_setTop.push_back(y);
            m_setLeft.push_back(Margin + static_cast<int>(i - first) * (setWidth + ChannelGap));
            m_setColumns.push_back(columns);
            m_setHeight.push_back(heading + grid);
            // All sets share m_spanTop: row span i of set s is at m_firstSpan[s] + i.
            m_firstSpan.push_back(m_spanTop.size());
            // Row 0 at the bottom, the bottoms of a band's sets in line: each row's top is
            // above the one before it.
            int top = y + heading + grid;
            for (const TileRows& rows : set.rows) {
                top -= spanHeight(rows);
                m_spanTop.push_back(top);
            }
            right = std::max(right, m_setLeft.back() + setWidth);
        }
        y += heading + grid + SetGap;
        first = end;
    }
    // One entry more than there are sets: where the next band would begin. Searches over the sets'
    // tops leave it out.
    m_setTop.push_back(y);
    resize(right + Margin, y + Margin);
}

// The inverse of hitAt(), for tiles drawn as cells. Tile 1024 is 23 past the start, so row 2 and
// column 3. An undrawn set, a number below 1001, a row inside a band or not in the map, and a
// column outside the layout all give an empty rectangle.
QRect TileMapCanvas::cellRect(std::size_t set, int udim) const
{
    if (set >= drawnSetCount() || udim < 1001)
        return {};
    const std::vector<TileRows>& rows = m_map.sets[set].rows;
    const int row = (udim - 1001) / Columns;
    // The first span that does not end before the row; this needs the spans in ascending order. A
    // span that is not exactly this one row is a band or lies beyond it.
    const auto span = std::lower_bound(rows.begin(), rows.end(), row, [](const TileRows& r, int at) { return r.last < at; });
    if (span == rows.end() || span->first != row || span->last != row)
        return {};
    const int top = m_spanTop[m_firstSpan[set] + static_cast<std::size_t>(span - rows.begin())];
    const int column = (udim - 1001) % Columns;
    if (column >= m_setColumns[set])
        return {};
    return QRect(m_setLeft[set] + column * m_cellWidth, top, m_cellWidth - CellGap, m_cellHeight - CellGap);
}

std::optional<TileMapCanvas::Hit> TileMapCanvas::hitAt(QPoint point) const
{
    const std::size_t drawn = drawnSetCount();
    // Finds the last set that starts at or above the point. Tops never fall from one set to the
    // next, and sets side by side have equal ones, so the result is the rightmost of its band.
    const auto after = std::upper_bound(m_setTop.begin(), m_setTop.begin() + static_cast<std::ptrdiff_t>(drawn), point.y());
    if (after == m_setTop.begin())
        return std::nullopt;
    std::size_t set = static_cast<std::size_t>(after - m_setTop.begin()) - 1;
    // Of the sets side by side, the one under the point.
    while (set > 0 && m_setTop[set - 1] == m_setTop[set] && point.x() < m_setLeft[set])
        --set;
    const int left = m_setLeft[set];
    const std::vector<TileRows>& rows = m_map.sets[set].rows;
    const auto first = m_spanTop.begin() + static_cast<std::ptrdiff_t>(m_firstSpan[set]);
    const auto end = first + static_cast<std::ptrdiff_t>(rows.size());
    // The tops fall as the rows climb.
    const auto span = std::partition_point(first, end, [&](int top) { return top > point.y(); });
    if (span == end)
        return std::nullopt;
    const TileRows& at = rows[static_cast<std::size_t>(span - first)];
    // The row found may end above the point, in the gap under it or below the whole grid.
    if (point.y() >= *span + spanHeight(at) - CellGap || point.x() < left)
        return std::nullopt;
    const int column = (point.x() - left) / m_cellWidth;
    const std::int64_t rowStart = 1001 + std::int64_t{at.first} * Columns;
    // A band answers as a whole, whatever the column, with its first number and the band flag set;
    // callers must test the flag before they take the number for a tile.
    if (at.first != at.last)
        return point.x() < left + m_setColumns[set] * m_cellWidth - CellGap ? std::optional<Hit>(Hit{set, static_cast<int>(rowStart), true})
                                                               : std::nullopt;
    const std::int64_t udim = rowStart + column;
    // The last CellGap pixels of each cell belong to the gap: at a width of 46 these are the
    // offsets 44 and 45.
    if (column >= m_setColumns[set] || (point.x() - left) % m_cellWidth >= m_cellWidth - CellGap ||
        udim > std::numeric_limits<int>::max())
        return std::nullopt;
    return Hit{set, static_cast<int>(udim), false};
}

bool TileMapCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<Hit> hit = hitAt(help->pos());
        QString text;
        if (hit && hit->band) {
            // The hit was made from these same spans, so the one that starts at its number is
            // there to be found.
            const TileRows& rows = *std::find_if(m_map.sets[hit->set].rows.begin(), m_map.sets[hit->set].rows.end(),
                                                 [&](const TileRows& r) { return 1001 + std::int64_t{r.first} * Columns == hit->udim; });
            // The last tile of the last row: rows 3 to 5 run from 1031 to 1001 + 50 + 9 = 1060.
            const std::int64_t last = 1001 + std::int64_t{rows.last} * Columns + Columns - 1;
            text = QCoreApplication::translate("TileMapCanvas", "%1-%2: no files").arg(hit->udim).arg(last);
        } else if (hit && m_describe) {
            text = m_describe(m_map.sets[hit->set], hit->udim).join(QLatin1Char('\n'));
        }
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void TileMapCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const std::optional<Hit> hit = hitAt(event->position().toPoint());
        // Just tiles with a file can be clicked; holes, bands and the space around them leave the
        // event to QWidget.
        if (hit && !hit->band && cellAt(m_map.sets[hit->set], hit->udim)) {
            emit tileClicked(hit->set, hit->udim);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void TileMapCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, palette().color(QPalette::Window));
    const std::size_t drawn = drawnSetCount();
    // Starts at the last set that begins at or above the area and stops at the first one below it,
    // so a scroll in a long map paints few sets.
    const auto after = std::upper_bound(m_setTop.begin(), m_setTop.begin() + static_cast<std::ptrdiff_t>(drawn), area.top());
    std::size_t set = after == m_setTop.begin() ? 0 : static_cast<std::size_t>(after - m_setTop.begin()) - 1;
    while (set > 0 && m_setTop[set - 1] == m_setTop[set])
        --set; // the first of the sets side by side
    for (; set < drawn && m_setTop[set] <= area.bottom(); ++set)
        paintSet(painter, set, area);
}

void TileMapCanvas::paintSet(QPainter& painter, std::size_t index, const QRect& area) const
{
    const TileMapSet& set = m_map.sets[index];
    const int top = m_setTop[index];
    const int left = m_setLeft[index];
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.lineSpacing();
    const int columns = m_setColumns[index];
    const int textWidth = columns * m_cellWidth - CellGap;
    const QColor text = palette().color(QPalette::WindowText);
    // Every label keeps its contrast: the dimmed text of cells outside the layout against
    // the window, the light text of holes against their dark cells.
    const QColor muted = readableOn(palette().color(QPalette::Disabled, QPalette::WindowText), palette().color(QPalette::Window));
    const QColor holeText = readableOn(colourOf(TileState::Hole).lighter(200), colourOf(TileState::Hole));

    // The heading: the set's name in bold and its folder, then its counts.
    if (top + headingHeight() > area.top()) {
        QFont bold = font();
        bold.setBold(true);
        // The name is cut and measured in bold, since the folder starts where the bold text ends
        // and gets the width that is left.
        const QFontMetrics boldMetrics(bold);
        const QString name = boldMetrics.elidedText(setName(set), Qt::ElideMiddle, textWidth);
        painter.setFont(bold);
        painter.setPen(text);
        painter.drawText(QRect(left, top, textWidth, line), Qt::AlignLeft | Qt::AlignVCenter, name);
        const int nameWidth = boldMetrics.horizontalAdvance(name);
        painter.setFont(font());
        const QString folder = QCoreApplication::translate("TileMapCanvas", "  in ") + decoded(set.folder);
        painter.drawText(QRect(left + nameWidth, top, textWidth - nameWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(folder, Qt::ElideMiddle, std::max(0, textWidth - nameWidth)));
        painter.drawText(QRect(left, top + line + 2, textWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(countsText(set, m_map.queued), Qt::ElideRight, textWidth));
    }

    painter.setFont(font());
    const std::size_t first = m_firstSpan[index];
    for (std::size_t i = 0; i < set.rows.size(); ++i) {
        const int y = m_spanTop[first + i];
        // Spans come from the bottom up, so after one below the area others may still meet it.
        if (y > area.bottom())
            continue;
        if (y + spanHeight(set.rows[i]) < area.top())
            break; // the rows after this one lie higher still
        const TileRows& rows = set.rows[i];
        const std::int64_t rowStart = 1001 + std::int64_t{rows.first} * Columns;
        if (rows.first != rows.last) {
            const QRect band(left, y, textWidth, BandHeight - CellGap);
            painter.fillRect(band, colourOf(TileState::Hole));
            painter.setPen(holeText);
            const std::int64_t last = 1001 + std::int64_t{rows.last} * Columns + Columns - 1;
            painter.drawText(band, Qt::AlignCenter,
                             QCoreApplication::translate("TileMapCanvas", "%1-%2: no files (%3 rows)").arg(rowStart).arg(last).arg(rows.last - rows.first + 1));
            continue;
        }
        for (int column = 0; column < columns; ++column) {
            const std::int64_t number = rowStart + column;
            if (number > std::numeric_limits<int>::max())
                break;
            const int udim = static_cast<int>(number);
            const QRect cell(left + column * m_cellWidth, y, m_cellWidth - CellGap, m_cellHeight - CellGap);
            const TileState state = stateAt(set, udim);
            switch (state) {
            case TileState::Beyond:
                painter.setPen(QPen(muted, 1, Qt::DotLine));
                // A one-pixel outline is drawn one pixel wider and higher than its rectangle; the
                // cut keeps it inside the cell.
                painter.drawRect(cell.adjusted(0, 0, -1, -1));
                painter.setPen(muted);
                break;
            case TileState::Hole:
                painter.fillRect(cell, colourOf(state));
                painter.setPen(holeText);
                break;
            // The remaining states are those of a tile that has a file: the state's colour, a
            // darker edge and black for the number.
            default:
                painter.fillRect(cell, colourOf(state));
                painter.setPen(colourOf(state).darker(150));
                painter.drawRect(cell.adjusted(0, 0, -1, -1));
                painter.setPen(Qt::black);
                // paintImage() draws the number and the mark itself, so the text below is skipped
                // for this cell.
                if (m_images && paintImage(painter, set, udim, cell))
                    continue;
                break;
            }
            painter.drawText(cell, Qt::AlignCenter, metrics.elidedText(QString::number(udim), Qt::ElideRight, cell.width() - 2));
            if (isMarked(index, udim))
                paintMark(painter, cell);
        }
    }
}

// Called at each repaint of the tile. thumbnail() may still give a null image, and then the number
// stands in black in the middle of the state's colour until a later repaint has the picture.
bool TileMapCanvas::paintImage(QPainter& painter, const TileMapSet& set, int udim, const QRect& cell) const
{
    const TileCell* tile = cellAt(set, udim);
    const QImage image = tile && m_pathOf ? m_images->thumbnail(m_pathOf(set, *tile), set.extension) : QImage();
    // The index comes from the address, so |set| must be the element of m_map.sets itself and not
    // a copy.
    const std::size_t index = static_cast<std::size_t>(&set - m_map.sets.data());
    const QRect inside = cell.adjusted(ImageFrame, ImageFrame, -ImageFrame, -ImageFrame);
    if (!image.isNull()) {
        // The picture inside the state's frame, kept in proportion.
        const QSize size = image.size().scaled(inside.size(), Qt::KeepAspectRatio);
        // Black bars fill what the proportions leave free: a picture of 60 by 30 gets 15 pixels
        // above and below.
        painter.fillRect(inside, Qt::black);
        painter.drawImage(QRect(inside.center() - QPoint(size.width() / 2, size.height() / 2), size), image);
    }
    // The number on a dark strip at the bottom, readable over any picture.
    const QRect strip(inside.left(), inside.bottom() - fontMetrics().height() + 1, inside.width(), fontMetrics().height());
    if (!image.isNull())
        painter.fillRect(strip, QColor(0, 0, 0, 150));
    painter.setPen(image.isNull() ? QColor(Qt::black) : QColor(Qt::white));
    painter.drawText(image.isNull() ? inside : strip, Qt::AlignCenter, QString::number(udim));
    if (isMarked(index, udim))
        paintMark(painter, cell);
    return true;
}

void TileMapCanvas::paintMark(QPainter& painter, const QRect& cell) const
{
    // A red corner with a white edge: a problem the delivery check found.
    const int size = std::min(cell.width(), cell.height()) / 3;
    // topRight() is the last pixel inside; one further is the cell's true edge.
    const QPoint corner = cell.topRight() + QPoint(1, 0);
    const QPolygon triangle({corner, corner - QPoint(size, 0), corner + QPoint(0, size)});
    // The caller goes on painting cells with the same painter, so its pen, brush and smoothing are
    // put back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(MarkColour);
    painter.drawPolygon(triangle);
    painter.restore();
}
