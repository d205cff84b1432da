#pragma once

#include "batch/TileMap.h"

#include <QWidget>

#include "delivery/DeliveryCheck.h"

#include <memory>

class QAbstractItemView;
class QCheckBox;
class QLabel;
class TileImages;
class QScrollArea;
class QueueModel;
class TileMapCanvas;

namespace platform {
class TFileListBox;
}

// The tool window "Tile map": each texture set of the queue (or, with nothing queued,
// of the folder the file list shows) as the grid of its tiles, kept current with the
// queue's plan and the conversion. Clicking a tile selects its file in the queue (or in
// the file list).
class TileMapWindow : public QWidget {
    Q_OBJECT

public:
    TileMapWindow(QueueModel* queue, platform::TFileListBox* files, QAbstractItemView* queueList, QWidget* parent);

    TileMapCanvas* canvas() const { return m_canvas; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The box that shows the tiles' pictures and checks the delivery.
    QCheckBox* imagesBox() const { return m_imagesBox; }
    QCheckBox* sideBySideBox() const { return m_sideBySideBox; }
    TileImages* images() const { return m_images; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshWhenShown();
    void refresh();
    void selectTile(std::size_t set, int udim);
    QStringList describe(const TileMapSet& set, int udim) const;
    QString fileLine(std::size_t entry, naming::Form readIn) const;
    std::string pathOf(const TileMapSet& set, const TileCell& cell) const;
    std::string nameOf(std::size_t entry) const;
    void showImages(bool show);
    void startCheck();
    // Looks at the files of the map again: their pictures and the check.
    void recheckImages();
    void takeReport(std::shared_ptr<const delivery::DeliveryReport> report, const std::vector<std::string>& folders,
                    const std::vector<std::string>& names);

    QueueModel* m_queue;
    platform::TFileListBox* m_files;
    QAbstractItemView* m_queueList;
    QLabel* m_heading;
    std::vector<QWidget*> m_queuedLegend; // shown for the queue's sets
    std::vector<QWidget*> m_folderLegend; // shown for the folder's files
    QScrollArea* m_scroll;
    TileMapCanvas* m_canvas;
    QCheckBox* m_imagesBox;
    QCheckBox* m_sideBySideBox;
    QLabel* m_problems;
    TileImages* m_images;
    // What the last check found of each set of the map: the headers by UDIM number.
    std::vector<std::vector<std::pair<int, delivery::ImageHeader>>> m_headers;
    bool m_stale = true;
    bool m_placed = false;
};
