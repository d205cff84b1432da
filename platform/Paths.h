#pragma once

#include "platform/FolderListing.h"

#include <QByteArray>

#include <string_view>

namespace platform {

// Opens path for listing and makes it the process's current directory; throws
// EInOutError, with the current directory unchanged, when either cannot be done.
Folder enterFolder(const QByteArray& path);

// The process's current directory, as bytes.
QByteArray currentDirectory();

// Joins a folder and a name with one "/" (none added after the root "/").
QByteArray joinPath(const QByteArray& folder, std::string_view name);

// The root of the volume that holds path: its topmost folder on the same device.
QByteArray volumeRoot(const QByteArray& path);

} // namespace platform
