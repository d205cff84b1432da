#pragma once

#include "platform/fs/Folder.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <string_view>
#include <vector>

namespace platform {

// Opens |path| for listing and makes it the process's current directory; throws
// EInOutError, with the current directory unchanged, when either cannot be done.
Folder enterFolder(const QByteArray& path);

// Makes the folder that |path| is, or that holds the file |path| names, the process's
// current directory; anything else (a path that does not exist, an option) leaves the
// current directory as it is.
void enterFolderOf(const QByteArray& path);

// The process's current directory, as bytes; "/" when it cannot be named, and then the
// error in |error| when given.
QByteArray currentDirectory(int* error = nullptr);

// A name or a text of names, raw bytes, decoded for display only.
QString decoded(std::string_view bytes);

// Joins a folder and a name with one "/" (none added after the root "/").
QByteArray joinPath(const QByteArray& folder, std::string_view name);

// The path of a local file:// URL as bytes, taken from its percent-encoding so that a
// name that is not valid text keeps its bytes, without a trailing "/"; empty for a URL
// that names no local file.
QByteArray localPath(const QUrl& url);

// The root of the volume that holds the absolute |path|: the deepest mount point of the
// mount table that path lies in. Where the table cannot be read, the topmost folder on
// |path|'s device.
QByteArray volumeRoot(const QByteArray& path);

// The deepest of |mountPoints| that the absolute |path| lies in, by whole path components;
// "/" when none does.
QByteArray volumeRoot(const QByteArray& path, const std::vector<QByteArray>& mountPoints);

// The mount points of this process's mount table (/proc/self/mountinfo) as bytes; empty
// when the table cannot be read.
std::vector<QByteArray> mountPoints();

} // namespace platform
