/*
 * Works out the text for a converted path by first collecting the u/v set bases of the folder's
 * names, then converting the path with the form that its set's base shows.
 */
#include "Preview.h"

#include <QCoreApplication>

#include "BatchWords.h"
#include "batch/FailureReason.h"
#include "naming/TileSets.h"
#include "platform/widgets/Paths.h"

#include <optional>

QString previewOf(const QByteArray& path, std::string_view name, const platform::NameList& folderNames,
                  const naming::Conversion& conversion)
{
    // One name alone does not show its u/v base; its set among the folder's names does.
    naming::Conversion reading = conversion;
    // A Udim source skips this step. Folder index 0 serves throughout because one folder is read.
    if (conversion.from != naming::Form::Udim) {
        naming::UvSetBases bases;
        for (std::size_t row = 0; row < folderNames.size(); ++row)
            bases.look(0, folderNames[row]);
        // A name in no set keeps the conversion as given.
        if (const std::size_t set = bases.setOf(0, name); set != naming::UvSetBases::NoSet) {
            const std::optional<naming::Form> form =
                naming::uvReadingOf(bases.seen(set).base(), conversion.from, conversion.eachSetsBase);
            if (!form)
                return QCoreApplication::translate("Preview", "left alone: %1").arg(batchwords::worded(batch::otherConventionWords(bases.seen(set), conversion)));
            reading = naming::readingFrom(conversion, *form);
        }
    }
    const std::string converted = naming::convertName(path.toStdString(), reading);
    // An unchanged path is the sign that nothing was converted.
    return converted == path.toStdString() ? QCoreApplication::translate("Preview", "not a tile name; it stays as it is") : platform::decoded(converted);
}
