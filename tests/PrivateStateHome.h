#pragma once

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

// Both programs keep their undo history under XDG_STATE_HOME: every test gets a fresh
// one, so that none writes into the home folder or sees another's batches. Including
// this header registers it for the test program.
class PrivateStateHome : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        m_folder.emplace();
        ::setenv("XDG_STATE_HOME", m_folder->path().c_str(), 1);
    }
    void OnTestEnd(const testing::TestInfo&) override { m_folder.reset(); }

    std::optional<TempFolder> m_folder;
};
inline const bool privateStateHome = (testing::UnitTest::GetInstance()->listeners().Append(new PrivateStateHome), true);

// The undo history's folder of the running test.
inline std::string stateFolder() { return std::string(std::getenv("XDG_STATE_HOME")) + "/tile2udim"; }
