// A test with a folder of its own, removed afterwards, whose recovery journals go into that
// folder too: checks that a test leaves unfinished never meet another test's drives, nor the
// user's own state folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/journal.h"

namespace kov::test {

class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("kov-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_journals = (m_dir / "journals").string();
        ::setenv(kStateDirEnv, m_journals.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv(kStateDirEnv);
        std::filesystem::remove_all(m_dir);
    }

    std::filesystem::path m_dir;
    std::string m_journals;
};

}  // namespace kov::test
