/*
 * Makes thumbnails and runs delivery checks on two thread pools and brings the results back to the
 * window's thread by queued calls. thumbnail() answers at once from m_shown and starts a job when
 * that answer is missing or stale; the job looks in m_cache by file identity before it decodes.
 * Generation numbers tell old answers from current ones. m_shown, m_pending and the counters of
 * running work are touched on the window's thread alone, so m_cache is what needs the mutex.
 */
#include "TileImages.h"

#include "delivery/ImageFileReader.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

#include "platform/fs/FileIdentity.h"

namespace {

// A picture's size in KiB, at least 1.
qsizetype costOf(const QImage& image)
{
    // A null image counts as 1, so remembered failures fill the cache too. A full 60 by 60 picture
    // of 4 bytes a pixel is 14400 bytes, so it costs 14.
    return std::max<qsizetype>(1, image.sizeInBytes() / 1024);
}

} // namespace

TileImages::TileImages(QObject* parent) : QObject(parent), m_decoder(delivery::readThumbnail)
{
    // A check reads every header one after the other; pictures are made a few at a time,
    // leaving cores to the window and the rest of the system.
    m_checkPool.setMaxThreadCount(1);
    // Half the cores, within 1 to 4: 16 cores give 4 threads, 4 give 2, and a single one gives 1
    // instead of 0.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
}

TileImages::~TileImages()
{
    // Jobs not yet started are dropped and running ones waited for, because they use the members
    // of this object.
    m_pool.clear();
    m_checkPool.clear();
    m_pool.waitForDone();
    m_checkPool.waitForDone();
}

QImage TileImages::thumbnail(const std::string& path, const std::string& extension)
{
    const QByteArray key = QByteArray::fromStdString(path);
    const Shown* shown = m_shown.object(key);
    if (shown && shown->generation == m_generation)
        return shown->image;
    const QImage before = shown ? shown->image : QImage();
    if (m_pending.contains(key) || delivery::formatOfExtension(extension) == delivery::ImageFormat::None)
        return before;
    // Marked before the job starts, so the repaints that come meanwhile do not start a second one
    // for the same path.
    m_pending.insert(key);
    // The job gets copies, as the window's thread may change both members while it runs.
    const Decoder decoder = m_decoder;
    const int generation = m_generation;
    m_pool.start([this, key, path, extension, decoder, generation] {
        QImage image;
        if (const std::optional<platform::FileIdentity> file = platform::identityOfPath(path)) {
            const Identity identity{file->device, file->inode, file->size, file->modified};
            bool cached = false;
            {
                const QMutexLocker lock(&m_cacheMutex);
                if (const QImage* found = m_cache.object(identity)) {
                    image = *found;
                    cached = true;
                }
            }
            if (!cached) {
                // Decoded without the lock, so other jobs can use the cache meanwhile.
                const delivery::Thumbnail thumbnail = decoder(path, extension, Side);
                // The QImage made over the buffer does not own it; copy() gives it pixels that
                // outlive |thumbnail|.
                if (!thumbnail.rgba.empty())
                    image = QImage(thumbnail.rgba.data(), thumbnail.width, thumbnail.height, thumbnail.width * 4,
                                   QImage::Format_RGBA8888)
                                .copy();
                const QMutexLocker lock(&m_cacheMutex);
                m_cache.insert(identity, new QImage(image), costOf(image));
            }
        }
        // Delivered on the window's thread; dropped if this object is gone by then. A
        // recheck() meanwhile leaves it stale, to be looked at again.
        QMetaObject::invokeMethod(this, [this, key, image, generation] {
            m_pending.remove(key);
            m_shown.insert(key, new Shown{image, generation}, costOf(image));
            emit thumbnailReady();
        }, Qt::QueuedConnection);
    });
    return before;
}

void TileImages::check(std::vector<std::string> folders, std::vector<std::string> names, std::vector<std::size_t> folderOf,
                       const naming::Conversion& reading)
{
    const int generation = ++m_checkGeneration;
    m_latestCheck = generation;
    ++m_checksRunning;
    m_checkPool.start([this, generation, folders = std::move(folders), names = std::move(names),
                       folderOf = std::move(folderOf), reading] {
        std::shared_ptr<const delivery::DeliveryReport> report;
        if (generation != m_latestCheck) { // a later check replaces this one
            QMetaObject::invokeMethod(this, [this] { --m_checksRunning; }, Qt::QueuedConnection);
            return;
        }
        std::vector<naming::SetMember> files;
        files.reserve(names.size());
        // folderOf[i] is the folder of names[i], so both lists must be of one length.
        for (std::size_t i = 0; i < names.size(); ++i)
            files.push_back({folderOf[i], names[i]});
        report = std::make_shared<const delivery::DeliveryReport>(
            delivery::checkDelivery(folders, files,
                                    reading.eachSetsBase ? naming::groupUvTileSets(files) : naming::groupTileSets(files, reading.from),
                                    delivery::ImageFileReader()));
        QMetaObject::invokeMethod(this, [this, generation, report, folders, names] {
            --m_checksRunning;
            // Compared once more here, as a later check may have been asked for while this one was
            // at work.
            if (generation == m_checkGeneration)
                emit checked(report, folders, names);
        }, Qt::QueuedConnection);
    });
}
