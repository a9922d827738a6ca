// Module handles and their files.
#include "winapi/module.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>

namespace kov {
namespace {

TEST(ModuleTest, ProgramModuleIsTheRunningExecutable) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    EXPECT_NE(ProgramModule(), 0u);
    EXPECT_EQ(GetModuleFileName(ProgramModule()), std::string(buf, static_cast<size_t>(n)));
}

TEST(ModuleTest, RegisteredFilesKeepOneHandleEach) {
    const ModuleHandle a = RegisterModule("/opt/kov/bin/a");
    const ModuleHandle b = RegisterModule("/opt/kov/bin/b");
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterModule("/opt/kov/bin/a"), a);
    EXPECT_EQ(GetModuleFileName(b), "/opt/kov/bin/b");
    EXPECT_EQ(RegisterModule(""), 0u);
    EXPECT_EQ(GetModuleFileName(0), "");
    EXPECT_EQ(GetModuleFileName(987654), "");
}

}  // namespace
}  // namespace kov
