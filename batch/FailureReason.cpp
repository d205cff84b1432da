#include "batch/FailureReason.h"

#include <cerrno>
#include <cstring>

namespace batch {

namespace {

std::string systemText(int error)
{
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

} // namespace

std::string renameFailureReason(int error, std::string_view newName)
{
    switch (error) {
    case EEXIST:
    case ENOTEMPTY:
        return "a file named " + std::string(newName) + " already exists";
    case ENOENT:
        return "the file is no longer there";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EROFS:
        return "the disk is read-only";
    case EBUSY:
    case ETXTBSY:
        return "the file is in use";
    case ENOSPC:
    case EDQUOT:
        return "the disk is full";
    case ENAMETOOLONG:
        return "the new name is too long";
    case EOPNOTSUPP:
        return "this file system cannot rename without risk of replacing a file";
    case EIO:
        return "the disk could not be read or written";
    default:
        return systemText(error);
    }
}

std::string sharedNameReason(std::string_view otherName, std::string_view newName)
{
    return std::string(otherName) + " would also be named " + std::string(newName);
}

std::string folderFailureReason(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "the folder is no longer there";
    case EACCES:
    case EPERM:
        return "permission denied";
    default:
        return systemText(error);
    }
}

} // namespace batch
