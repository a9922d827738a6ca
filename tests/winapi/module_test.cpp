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

// Only the program's own module embeds resources, and a type is one plain word: nothing
// steps out of the resource folder. The bytes of a real resource are read in the tests of
// the resources, which link them.
TEST(ModuleTest, ResourcesOfOtherModulesAndOddTypesAreNotFound) {
    const ModuleHandle other = RegisterModule("/opt/kov/vantle.so");
    struct Case {
        ModuleHandle module;
        const char* type;
        int id;
    };
    const Case cases[] = {
        {other, "PNG", 208},
        {0, "PNG", 208},
        {ProgramModule(), "", 208},
        {ProgramModule(), "../PNG", 208},
        {ProgramModule(), "PNG", -1},
        {ProgramModule(), "PNG", 999999},  // the program embeds no such one
    };
    for (const Case& c : cases) {
        std::string bytes = "untouched";
        EXPECT_FALSE(LoadModuleResource(c.module, c.type, c.id, &bytes)) << c.type << c.id;
        EXPECT_EQ(bytes, "untouched");
    }
}

}  // namespace
}  // namespace kov
