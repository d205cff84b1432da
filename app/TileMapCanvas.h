#pragma once

#include "batch/TileMap.h"

#include <QColor>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Paints every texture set of a tile map one under the other: a heading with the set's
// name and counts, then its grid of ten tiles a row, row 1001-1010 at the bottom as UV
// space is drawn. Only what lies in the part being painted is drawn, so a map of
// 100,000 files scrolls as quickly as a small one.
class TileImages;

class TileMapCanvas : public QWidget {
    Q_OBJECT

public:
    // The text a tile's tooltip shows.
    // A tile's lines: its number (or that it has no file), then each of its files and headers.
    using Describe = std::function<QStringList(const TileMapSet& set, int udim)>;

    explicit TileMapCanvas(QWidget* parent = nullptr);

    // The path of a cell's file, for its picture.
    using PathOf = std::function<std::string(const TileMapSet& set, const TileCell& cell)>;

    void setMap(TileMap map);
    // Draws each tile's picture from |images| inside a frame of its state, in larger
    // cells; without |images|, the plain cells of coloured numbers.
    void showImages(TileImages* images, PathOf pathOf);
    bool showsImages() const { return m_images != nullptr; }
    // Draws the channels of a material (sets of one folder and extension whose prefixes
    // differ only in their last word) side by side, their bottom rows in line, each as
    // wide as the material's layout; channels that would reach beyond the screen go on
    // under the others.
    void showChannelsSideBySide(bool sideBySide);
    // The tiles of each set (ascending) to mark with a problem.
    void setMarks(std::vector<std::vector<int>> marks);
    bool isMarked(std::size_t set, int udim) const;
    const TileMap& map() const { return m_map; }
    void setDescribe(Describe describe) { m_describe = std::move(describe); }
    // What the tooltip of a tile says, a line each; empty without a describer.
    QStringList describe(std::size_t set, int udim) const
    {
        return m_describe && set < m_map.sets.size() ? m_describe(m_map.sets[set], udim) : QStringList();
    }
    // Goes up whenever what is drawn where changes.
    std::uint64_t generation() const { return m_generation; }

    // How many of the map's sets are drawn: all, unless the canvas would grow taller
    // than a widget can be.
    std::size_t drawnSetCount() const { return m_setTop.empty() ? 0 : m_setTop.size() - 1; }
    // Where the tile |udim| of a set is drawn; empty when it lies in a band of empty rows
    // or the set is not drawn.
    QRect cellRect(std::size_t set, int udim) const;

    static QColor colourOf(TileState state);

signals:
    // A tile that has a file was clicked.
    void tileClicked(std::size_t set, int udim);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // A tile, or a band of empty rows (udim then is the band's first tile).
    struct Hit {
        std::size_t set;
        int udim;
        bool band;
    };

    void layOut();
    std::optional<Hit> hitAt(QPoint point) const;
    int headingHeight() const;
    void paintSet(QPainter& painter, std::size_t set, const QRect& area) const;
    // Paints the tile's picture (or, while there is none, its number) in |cell|.
    bool paintImage(QPainter& painter, const TileMapSet& set, int udim, const QRect& cell) const;
    void paintMark(QPainter& painter, const QRect& cell) const;
    int spanHeight(const TileRows& rows) const;
    int gridHeight(const TileMapSet& set) const;

    TileMap m_map;
    Describe m_describe;
    TileImages* m_images = nullptr;
    PathOf m_pathOf;
    std::vector<std::vector<int>> m_marks;
    int m_cellWidth;
    int m_cellHeight;
    bool m_sideBySide = false;
    std::uint64_t m_generation = 0;
    std::vector<int> m_setTop;     // per drawn set, and the end of the last
    std::vector<int> m_setLeft;    // per drawn set
    std::vector<int> m_setColumns; // per drawn set: the columns drawn, ten unless side by side
    std::vector<int> m_setHeight;  // per drawn set, heading and grid
    std::vector<std::size_t> m_firstSpan; // per drawn set, into m_spanTop
    std::vector<int> m_spanTop;    // each set's rows (TileMapSet::rows), top edge
};
