/*
 * Keeps the combo box items and m_roots parallel, so an item's index also finds its volume's root.
 * reread() rebuilds both, and volumeOf() maps a folder to its index in them. Entered folders come
 * in through noteDirectory(); a user's choice goes through pick(), which emits driveChosen() but
 * leaves m_current alone until a folder is noted.
 */
#include "platform/widgets/TDriveComboBox.h"

#include "platform/widgets/Volumes.h"
#include "platform/widgets/Paths.h"

#include <QFile>
#include <QSignalBlocker>

#include <algorithm>

namespace platform {

namespace {

bool lies(const QByteArray& path, const QByteArray& root)
{
    // The separator test keeps "/mnt/ab" out of "/mnt/a"; "/" needs its own case, since the
    // character after it in "/home" is 'h'.
    return root == "/" || path == root || (path.startsWith(root) && path[root.size()] == '/');
}

} // namespace

TDriveComboBox::TDriveComboBox(QWidget* parent) : TDriveComboBox(std::function(mountedVolumes), parent) {}

TDriveComboBox::TDriveComboBox(std::function<std::vector<VolumeFacts>()> volumes, QWidget* parent)
    : QComboBox(parent), m_volumes(std::move(volumes)), m_current(currentDirectory()), m_startFolder(m_current)
{
    reread();
    // activated comes from user choices only, so the setCurrentIndex() calls here never reach
    // pick().
    connect(this, &QComboBox::activated, this, &TDriveComboBox::pick);
}

void TDriveComboBox::reread()
{
    const QSignalBlocker quiet(this);
    clear();
    m_roots.clear();
    for (const VolumeFacts& volume : m_volumes()) {
        if (const std::optional<std::string> entry = volumeEntryText(volume)) {
            m_roots.push_back(QByteArray::fromStdString(volume.rootPath));
            addItem(QFile::decodeName(QByteArray::fromStdString(*entry)));
        }
    }
    // A mount table that does not reach the current folder (inside a chroot, say) still
    // leaves its volume to show.
    if (volumeOf(m_current) < 0) {
        const QByteArray root = volumeRoot(m_current);
        m_roots.push_back(root);
        addItem(QFile::decodeName(root));
    }
    // The folders last entered on volumes that are gone are forgotten.
    std::erase_if(m_lastFolders, [this](const auto& last) {
        return std::find(m_roots.begin(), m_roots.end(), last.first) == m_roots.end();
    });
    // Rebuilding can shift the indexes, so the picked one is worked out again from the folder.
    m_picked = volumeOf(m_current);
    setCurrentIndex(m_picked);
}

void TDriveComboBox::showPopup()
{
    reread();
    QComboBox::showPopup();
}

void TDriveComboBox::noteDirectory(const QByteArray& path)
{
    const int index = volumeOf(path);
    // A path under no listed root changes nothing, not even m_current.
    if (index < 0)
        return;
    m_current = path;
    m_lastFolders[m_roots[static_cast<std::size_t>(index)]] = path;
    m_picked = index;
    setCurrentIndex(index);
}

void TDriveComboBox::pick(int index)
{
    if (index == m_picked || index < 0)
        return;
    m_picked = index;
    const QByteArray& root = m_roots[static_cast<std::size_t>(index)];
    QByteArray folder = root;
    if (const auto last = m_lastFolders.find(root); last != m_lastFolders.end())
        folder = last->second;
    else if (volumeOf(m_startFolder) == index)
        folder = m_startFolder;
    emit driveChosen(folder);
}

int TDriveComboBox::volumeOf(const QByteArray& path) const
{
    int best = -1;
    for (std::size_t i = 0; i < m_roots.size(); ++i) {
        // The longest matching root wins: with "/" and "/home" listed, "/home/x" belongs to
        // "/home", whatever their order.
        if (lies(path, m_roots[i]) && (best < 0 || m_roots[i].size() > m_roots[static_cast<std::size_t>(best)].size()))
            best = static_cast<int>(i);
    }
    return best;
}

} // namespace platform
