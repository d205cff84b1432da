#pragma once

#include "naming/TileName.h"
#include "platform/fs/NameList.h"

#include <QByteArray>
#include <QString>

#include <string_view>

// The preview's third line for the file at |path|, whose bare name |name| is one of
// |folderNames|, the names of the folder shown: the path it would get under |conversion|,
// its set read in the base the folder's names show as the plan reads it, or why it stays.
QString previewOf(const QByteArray& path, std::string_view name, const platform::NameList& folderNames,
                  const naming::Conversion& conversion);
