#pragma once

#include "delivery/DeliveryCheck.h"
#include "delivery/Thumbnail.h"

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The pictures of the tile map's files and the check of the sets it shows, both made on
// threads of their own: decoding images must never hold up the window. Pictures are kept
// by the file's identity (device and inode), size and modification time, so a file
// changed, cut or written again on disk is read again and one renamed is not.
class TileImages : public QObject {
    Q_OBJECT

public:
    using Decoder = std::function<delivery::Thumbnail(const std::string& path, const std::string& extension, int side)>;

    explicit TileImages(QObject* parent = nullptr);
    ~TileImages() override;

    // The picture of the file at |path|, or a null image while it is being made (the
    // making starts here) or when the file has none. After recheck() the picture shown
    // before stays until the file has been looked at again (here too, in the background).
    QImage thumbnail(const std::string& path, const std::string& extension);
    // Looks at each path's file again when its picture is next asked for: a file of
    // another identity, size or time than the one shown gets its own picture, made anew
    // unless it was made before.
    void recheck() { ++m_generation; }
    // Pictures fit this many pixels a side.
    static constexpr int Side = 60;
    // For tests: how pictures are made (by default delivery::readThumbnail).
    void setDecoder(Decoder decoder) { m_decoder = std::move(decoder); }

    // Checks the delivery the files make in the background; checked() brings the report.
    // A check asked for while one runs replaces it: only the last one's report comes.
    // The names are read as the conversion reads them: in its from form, or each set in its own u/v base.
    void check(std::vector<std::string> folders, std::vector<std::string> names, std::vector<std::size_t> folderOf,
               const naming::Conversion& reading);
    // The number of pictures being made and checks running.
    int pending() const { return static_cast<int>(m_pending.size()) + m_checksRunning; }

signals:
    void thumbnailReady();
    void checked(std::shared_ptr<const delivery::DeliveryReport> report, std::vector<std::string> folders,
                 std::vector<std::string> names);

private:
    struct Identity {
        quint64 device = 0, inode = 0, size = 0;
        qint64 modified = 0; // nanoseconds
        bool operator==(const Identity&) const = default;
    };
    friend size_t qHash(const Identity& identity, size_t seed) { return qHashMulti(seed, identity.device, identity.inode, identity.size, identity.modified); }

    QThreadPool m_pool;
    QThreadPool m_checkPool;
    Decoder m_decoder;
    // Each cache holds up to this many KiB of pictures; the pictures they share count once.
    static constexpr qsizetype CacheKiB = 64 * 1024;
    // A path's picture (null: none), and the recheck() since which its file was looked at.
    struct Shown {
        QImage image;
        int generation = 0;
    };
    QCache<QByteArray, Shown> m_shown{CacheKiB}; // by path, on the window's thread
    QSet<QByteArray> m_pending;                  // paths whose files are being looked at
    int m_generation = 0;                        // the recheck() calls so far
    QMutex m_cacheMutex;
    QCache<Identity, QImage> m_cache{CacheKiB};   // by file, on any thread under m_cacheMutex
    int m_checksRunning = 0;
    int m_checkGeneration = 0;
    std::atomic<int> m_latestCheck{0}; // the generation of the check asked for last
};
