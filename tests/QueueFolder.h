#pragma once

#include "batch/RenameQueue.h"
#include "platform/fs/Folder.h"

#include <gtest/gtest.h>

#include <string>

// The folder at path as the queue knows it: its path and which folder it is now.
inline batch::QueueFolder queueFolder(const std::string& path)
{
    const platform::Result<platform::Folder> folder = platform::Folder::open(path);
    EXPECT_TRUE(folder.ok()) << path;
    return {path, folder->id()};
}
