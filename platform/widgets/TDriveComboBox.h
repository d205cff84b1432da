#pragma once

#include "platform/fs/VolumeEntry.h"

#include <QByteArray>
#include <QComboBox>

#include <functional>
#include <map>
#include <vector>

namespace platform {

// The drive selector of the folder browser: the mounted volumes (pseudo file systems left
// out), read when it is created, again each time it opens and on reread(), so that a
// volume that went away (unmounted, even lazily) is no longer offered; it shows the
// volume of the current folder. Picking
// another volume asks, through driveChosen(), for that volume's current folder: the
// last folder entered on it during this run, else the start folder when it lies on it,
// else its root. Picking the volume already picked does nothing.
class TDriveComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TDriveComboBox(QWidget* parent = nullptr);
    // The same, with the volumes that volumes() gives each time they are read.
    explicit TDriveComboBox(std::function<std::vector<VolumeFacts>()> volumes, QWidget* parent = nullptr);

    void showPopup() override;

public slots:
    // Reads the volumes again (as F5 does).
    void reread();
    // Notes that path was entered, and shows its volume.
    void noteDirectory(const QByteArray& path);

signals:
    void driveChosen(const QByteArray& folder);

private:
    void pick(int index);
    int volumeOf(const QByteArray& path) const;

    std::function<std::vector<VolumeFacts>()> m_volumes;
    std::vector<QByteArray> m_roots;
    QByteArray m_current; // the folder last noted
    std::map<QByteArray, QByteArray> m_lastFolders; // by volume root
    QByteArray m_startFolder;
    int m_picked = -1;
};

} // namespace platform
