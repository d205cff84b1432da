/*
 * Presents the canvas to assistive tools as a list with one item per drawn tile. The factory gives
 * Qt a TileMapAccessible for a canvas; tiles() lists the tiles and is built again when the
 * canvas's generation has moved on; child() turns an entry into a TileAccessible on first request.
 * Such an item stores just a set index and a tile number and asks the canvas for its place, state
 * and text each time, so nothing in it has to be updated when the map changes.
 */
#include "TileMapAccessible.h"

#include "TileMapCanvas.h"

#include <QCoreApplication>
#include <QAccessible>
#include <QWidget>

#include <limits>

namespace {

QString stateWords(TileState state)
{
    switch (state) {
    case TileState::Rename:
        return QCoreApplication::translate("TileMapAccessible", "to rename");
    case TileState::Conflict:
        return QCoreApplication::translate("TileMapAccessible", "conflict");
    case TileState::Unavailable:
        return QCoreApplication::translate("TileMapAccessible", "gone or unreadable");
    case TileState::Present:
        return QCoreApplication::translate("TileMapAccessible", "not queued");
    case TileState::Hole:
        return QCoreApplication::translate("TileMapAccessible", "hole: no file");
    case TileState::Beyond:
        break;
    }
    return QCoreApplication::translate("TileMapAccessible", "no file");
}

// The set in the upper 32 bits and the number in the lower: set 2 and tile 1001 give 2 *
// 4294967296 + 1001 = 8589935593. The cast to unsigned keeps a sign from spreading into the set's
// half.
std::uint64_t keyOf(std::size_t set, int udim)
{
    return (std::uint64_t{set} << 32) | static_cast<std::uint32_t>(udim);
}

// One tile of the map.
class TileAccessible : public QAccessibleInterface {
public:
    TileAccessible(const TileMapAccessible* map, std::size_t set, int udim) : m_map(map), m_set(set), m_udim(udim) {}

    // An item can outlive the map it was made for. It counts as valid while the canvas exists and
    // still draws a set at this index; text() and rect() test this before they index the map's
    // sets.
    bool isValid() const override
    {
        const TileMapCanvas* canvas = m_map->canvas();
        return canvas && m_set < canvas->drawnSetCount();
    }
    // A tile has no QObject of its own, which is why child() has to register its interface by
    // hand.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_map->window(); }
    QAccessibleInterface* parent() const override { return const_cast<TileMapAccessible*>(m_map); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !isValid();
        return state;
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const TileMapCanvas* canvas = m_map->canvas();
        // cellRect() is in the canvas's coordinates, while a screen reader expects the screen's.
        // The size needs no conversion.
        const QRect cell = canvas->cellRect(m_set, m_udim);
        return QRect(canvas->mapToGlobal(cell.topLeft()), cell.size());
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const TileMapCanvas* canvas = m_map->canvas();
        const TileMapSet& set = canvas->map().sets[m_set];
        // The canvas's lines serve both texts: the description takes them all, the name replaces
        // the first with the number and the state.
        QStringList lines = canvas->describe(m_set, m_udim);
        if (t == QAccessible::Description)
            return lines.join(QLatin1Char('\n'));
        if (t != QAccessible::Name)
            return {};
        // "1001, to rename: wood_u1_v1.tif → wood.1001.tif": the lines but the first, the number.
        if (!lines.isEmpty())
            lines.removeFirst();
        QString name = QStringLiteral("%1, %2").arg(m_udim).arg(stateWords(stateAt(set, m_udim)));
        if (!lines.isEmpty())
            name += QStringLiteral(": ") + lines.join(QStringLiteral("; "));
        if (canvas->isMarked(m_set, m_udim))
            name += QCoreApplication::translate("TileMapAccessible", "; the check found a problem");
        return name;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override { return {}; }

    std::size_t set() const { return m_set; }
    int udim() const { return m_udim; }

private:
    const TileMapAccessible* m_map;
    std::size_t m_set;
    int m_udim;
};

// Qt offers each factory an object and a class name; null means that this one does not answer for
// it.
QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TileMapCanvas") && object && object->isWidgetType())
        return new TileMapAccessible(static_cast<TileMapCanvas*>(object));
    return nullptr;
}

} // namespace

TileMapAccessible::TileMapAccessible(TileMapCanvas* canvas) : QAccessibleWidget(canvas, QAccessible::List) {}

TileMapAccessible::~TileMapAccessible()
{
    // The items hold a plain pointer to this object, so they must not outlive it. Deleting by id
    // also takes them out of Qt's registry.
    for (const auto& [key, id] : m_children)
        QAccessible::deleteAccessibleInterface(id);
}

void TileMapAccessible::install()
{
    // Each canvas calls this when it is made; the static is initialised once, so the factory is
    // installed a single time.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

TileMapCanvas* TileMapAccessible::canvas() const
{
    return static_cast<TileMapCanvas*>(widget());
}

const std::vector<TileMapAccessible::Tile>& TileMapAccessible::tiles() const
{
    const TileMapCanvas* shown = canvas();
    // The stored generation starts at the largest value, so the first call builds the list. Later
    // calls reuse it until the canvas is laid out again.
    if (shown->generation() == m_generation)
        return m_tiles;
    // The tiles drawn one by one: those with files, and the holes in rows drawn as cells.
    m_generation = shown->generation();
    m_tiles.clear();
    for (std::size_t set = 0; set < shown->drawnSetCount(); ++set) {
        const TileMapSet& drawn = shown->map().sets[set];
        for (const TileRows& rows : drawn.rows) {
            // A span of several rows is drawn as one band without cells, so it adds no items.
            if (rows.first != rows.last)
                continue;
            for (int column = 0; column < 10; ++column) {
                // Row 0 starts at 1001 and a row has ten tiles: row 2, column 3 is 1001 + 20 + 3 =
                // 1024. Worked out in 64 bits, so a very high row is caught below before it is cut
                // to an int.
                const std::int64_t udim = 1001 + std::int64_t{rows.first} * 10 + column;
                if (udim > std::numeric_limits<int>::max())
                    break;
                const TileState state = stateAt(drawn, static_cast<int>(udim));
                // The rectangle is empty for a column that the set's layout does not show, so each
                // item listed has a place on the canvas.
                if (state != TileState::Beyond && shown->cellRect(set, static_cast<int>(udim)).isValid())
                    m_tiles.push_back({set, static_cast<int>(udim)});
            }
        }
    }
    return m_tiles;
}

int TileMapAccessible::childCount() const
{
    return static_cast<int>(tiles().size());
}

QAccessibleInterface* TileMapAccessible::child(int index) const
{
    const std::vector<Tile>& all = tiles();
    if (index < 0 || static_cast<std::size_t>(index) >= all.size())
        return nullptr;
    const Tile tile = all[static_cast<std::size_t>(index)];
    const std::uint64_t key = keyOf(tile.set, tile.udim);
    // The same tile gets the same interface on each call. The key is the set and number, not the
    // child index, as the index can shift when the list is built again.
    if (const auto found = m_children.find(key); found != m_children.end())
        return QAccessible::accessibleInterface(found->second);
    QAccessibleInterface* made = new TileAccessible(this, tile.set, tile.udim);
    m_children.emplace(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

int TileMapAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // An interface of another kind is no child of this list and gives -1, as does a tile that is
    // no longer drawn.
    const auto* tile = dynamic_cast<const TileAccessible*>(child);
    if (!tile)
        return -1;
    const std::vector<Tile>& all = tiles();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].set == tile->set() && all[i].udim == tile->udim())
            return static_cast<int>(i);
    }
    return -1;
}

QAccessibleInterface* TileMapAccessible::childAt(int x, int y) const
{
    // The point comes in screen coordinates. One in a gap between cells, in a heading or on a band
    // lies in no cell and gives null.
    const QPoint at = canvas()->mapFromGlobal(QPoint(x, y));
    const std::vector<Tile>& all = tiles();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (canvas()->cellRect(all[i].set, all[i].udim).contains(at))
            return child(static_cast<int>(i));
    }
    return nullptr;
}

QString TileMapAccessible::text(QAccessible::Text t) const
{
    return QAccessibleWidget::text(t);
}
