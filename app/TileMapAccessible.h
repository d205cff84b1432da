#pragma once

#include <QAccessibleWidget>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class TileMapCanvas;

// The tile map as a screen reader meets it: a list whose items are the tiles drawn, each
// a tile with files or a hole of its set's layout, named by its number, its state, its
// files and their problem.
class TileMapAccessible : public QAccessibleWidget {
public:
    explicit TileMapAccessible(TileMapCanvas* canvas);
    ~TileMapAccessible() override;

    // Makes the tile maps of the program answer with it.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;

    TileMapCanvas* canvas() const;
    // The tile of child index: its set and number.
    struct Tile {
        std::size_t set;
        int udim;
    };
    const std::vector<Tile>& tiles() const;

private:
    mutable std::vector<Tile> m_tiles;        // of the map as it was at m_generation
    mutable std::uint64_t m_generation = ~std::uint64_t{0};
    mutable std::unordered_map<std::uint64_t, QAccessible::Id> m_children; // by set and number
};
