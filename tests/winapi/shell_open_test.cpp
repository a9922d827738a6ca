// Opening web addresses: only http and https reach the opener, and the desktop's opener gets
// the address exactly as it was built.
#include "winapi/shell_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/temp_dir.h"

namespace kov {
namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ShellOpenTest, OnlyWebAddressesReachTheOpener) {
    std::vector<std::string> opened;
    const UrlOpener previous = SetUrlOpener([&](const std::string& address) {
        opened.push_back(address);
        return true;
    });
    struct Case {
        const char* address;
        bool opens;
    };
    const Case cases[] = {
        {"https://service.example/share/share.php?title=%e5%ae%b9%e9%87%8f", true},
        {"http://service.example/share/share.php?title=x", true},
        {"HTTPS://SERVICE.EXAMPLE/", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"https://", false},
        {"", false},
        // What a launcher could split or take for something else.
        {"https://service.example/share/share.php?title=a b", false},
        {"https://service.example/\n--new-window", false},
    };
    for (const Case& c : cases) {
        opened.clear();
        EXPECT_EQ(ShellOpenUrl(c.address), c.opens) << c.address;
        ASSERT_EQ(opened.size(), c.opens ? 1u : 0u) << c.address;
        if (c.opens) {
            EXPECT_EQ(opened[0], c.address) << "handed over as it was built";
        }
    }

    // The opener's own failure is the answer.
    SetUrlOpener([](const std::string&) { return false; });
    EXPECT_FALSE(ShellOpenUrl("https://service.example/"));
    SetUrlOpener(previous);
}

// The desktop's own opener, found on PATH, gets the address as its one argument, byte for
// byte: escaped letters and digits stay escaped, hexadecimal digits stay lower case.
TEST(ShellOpenTest, TheDesktopsOpenerGetsTheBytesBuilt) {
    test::TempDir dir;
    const std::string seen = dir.file("argv");
    const std::string opener = dir.file("xdg-open");
    ASSERT_TRUE(test::WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + seen +
                                            ".new'\nmv '" + seen + ".new' '" + seen + "'\n"));
    ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
    const char* old = std::getenv("PATH");
    const std::string savedPath = old ? old : "";
    ::setenv("PATH", (dir.path() + ":" + savedPath).c_str(), 1);

    const std::string address =
        "https://service.example/share/share.php?title=%23%55%e7%9b%98%20%38%47%42";
    EXPECT_TRUE(ShellOpenUrl(address));
    QElapsedTimer waited;
    waited.start();
    while (::access(seen.c_str(), F_OK) != 0 && waited.elapsed() < 10000)
        QThread::msleep(20);
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(Contents(seen), "1\n" + address + "\n");
}

}  // namespace
}  // namespace kov
