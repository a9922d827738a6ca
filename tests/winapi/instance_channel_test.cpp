// The instance lock and request socket: names, the private runtime folder, the lock's
// life (released when its holder dies, never inherited), the frame format and the server.
#include "winapi/instance_channel_qt.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QProcess>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/qt_test_app.h"

namespace kov {
namespace {

using test::PumpUntil;
using test::TempDir;

TEST(InstanceChannelTest, ObjectNamesBecomeFileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Global//KovUDiskIdentityMutex__", "Global__KovUDiskIdentityMutex__"},
        {"KovUDiskIdentity", "KovUDiskIdentity"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a b\\c:d", "a_b_c_d"},
        {"U盘", "U___"},
    };
    // Slashes, backslashes, colons and spaces each become one underscore, while letters, digits
    // and dots are kept. A non-ASCII character becomes one underscore per UTF-8 byte: "盘" takes
    // three, so "U盘" becomes "U___". No path separator survives, so "../../etc/passwd" stays a
    // single file name.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SanitizeObjectName(in), out) << in;
}

class RuntimeDirTest : public ::testing::Test {
protected:
    // The fixture saves XDG_RUNTIME_DIR before each test and puts it back afterwards.
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_saved = old ? old : "";
    }
    void TearDown() override { ::setenv("XDG_RUNTIME_DIR", m_saved.c_str(), 1); }
    std::string m_saved;
};

// The temporary folder is accepted as it is. A folder of mode 0755, a symlink to a good folder, a
// relative path and a missing folder are each refused in favour of /tmp/kov-udisk-<euid>.
TEST_F(RuntimeDirTest, UsesThePrivateXdgFolderElseAPrivateFallback) {
    TempDir good;
    std::string dir;
    ::setenv("XDG_RUNTIME_DIR", good.path().c_str(), 1);
    ASSERT_TRUE(ResolveRuntimeDir(&dir));
    EXPECT_EQ(dir, good.path());

    const std::string fallback = "/tmp/kov-udisk-" + std::to_string(::geteuid());
    TempDir open;
    ::chmod(open.path().c_str(), 0755);
    TempDir holder;
    const std::string link = holder.file("link");
    ASSERT_EQ(::symlink(good.path().c_str(), link.c_str()), 0);
    for (const std::string& bad :
         {open.path(), link, std::string("relative/dir"), holder.file("missing")}) {
        ::setenv("XDG_RUNTIME_DIR", bad.c_str(), 1);
        ASSERT_TRUE(ResolveRuntimeDir(&dir)) << bad;
        EXPECT_EQ(dir, fallback) << bad;
        // lstat does not follow links, so the fallback must itself be a real directory, with no
        // group or other permission bits set.
        struct stat st {};
        ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u);
    }
}

// A second lock on a held path reports HeldByAnother and holds nothing. After the first lock is
// released it succeeds, and the lock file has mode 0600.
TEST(InstanceLockTest, OneHolderAtATime) {
    TempDir dir;
    const std::string path = dir.file("x.lock");
    InstanceLock first, second;
    EXPECT_EQ(first.Acquire(path), InstanceLock::Result::Acquired);
    EXPECT_EQ(second.Acquire(path), InstanceLock::Result::HeldByAnother);
    EXPECT_FALSE(second.IsHeld());
    first.Release();
    EXPECT_EQ(second.Acquire(path), InstanceLock::Result::Acquired);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(InstanceLockTest, NeverFollowsAPlantedSymlinkOrUsesAFolder) {
    TempDir dir;
    const std::string target = dir.file("target");
    ASSERT_TRUE(test::WriteFile(target, "keep"));
    const std::string link = dir.file("x.lock");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    InstanceLock lock;
    // A lock path that is a symlink to a regular file is refused as Unavailable. Afterwards the
    // target can still be flocked, which shows nothing was locked through the link. A directory at
    // the lock path is refused too.
    EXPECT_EQ(lock.Acquire(link), InstanceLock::Result::Unavailable);
    EXPECT_EQ(::flock(::open(target.c_str(), O_RDONLY | O_CLOEXEC), LOCK_EX | LOCK_NB), 0)
        << "the symlink's target was not locked";
    ASSERT_EQ(::mkdir(dir.file("folder.lock").c_str(), 0700), 0);
    EXPECT_EQ(lock.Acquire(dir.file("folder.lock")), InstanceLock::Result::Unavailable);
}

TEST(InstanceLockTest, KilledHolderLeavesNoStaleLock) {
    TempDir dir;
    const std::string path = dir.file("x.lock");
    const char* cpath = path.c_str();
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child writes one byte on the pipe only after taking the lock, and _exit keeps it from
    // running the parent's exit handlers.
    if (pid == 0) {
        // Only system calls in the child of a threaded process.
        const int fd = ::open(cpath, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(1);
        (void)!::write(ready[1], "L", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(path), InstanceLock::Result::HeldByAnother);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(lock.Acquire(path), InstanceLock::Result::Acquired);
}

TEST(InstanceLockTest, ProcessesStartedByTheHolderDoNotInheritTheLock) {
    TempDir dir;
    const std::string path = dir.file("x.lock");
    auto holder = std::make_unique<InstanceLock>();
    ASSERT_EQ(holder->Acquire(path), InstanceLock::Result::Acquired);
    // Like a browser opened by the program, still running after the program ended.
    QProcess child;
    // sleep is started while the lock is held and outlives the holder. If it had inherited the
    // lock's descriptor, the lock would stay taken and next.Acquire would fail.
    child.start("/bin/sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted());
    holder.reset();
    InstanceLock next;
    EXPECT_EQ(next.Acquire(path), InstanceLock::Result::Acquired);
    child.kill();
    child.waitForFinished();
}

TEST(InstanceFrameTest, EncodeDecodeRoundTripAndRefusals) {
    InstanceRequest restore;
    InstanceRequest copy;
    copy.kind = InstanceRequestKind::CopyData;
    copy.dwData = 0x6402;
    copy.data = QByteArray("skin", 4);
    // A default request and a CopyData request must each decode back to the same kind, dwData and
    // data, and the decoder must report the whole frame as used. The server test answers a default
    // request with 7, the Restore answer, so the default kind is Restore.
    for (const InstanceRequest& r : {restore, copy}) {
        const QByteArray frame = EncodeInstanceRequest(r);
        InstanceRequest out;
        qsizetype used = 0;
        ASSERT_EQ(DecodeInstanceRequest(frame, &out, &used), DecodeStatus::Complete);
        EXPECT_EQ(used, frame.size());
        EXPECT_EQ(out.kind, r.kind);
        EXPECT_EQ(out.dwData, r.dwData);
        EXPECT_EQ(out.data, r.data);
        // Every cut short of the whole frame asks for more.
        for (qsizetype n = 0; n < frame.size(); ++n)
            EXPECT_EQ(DecodeInstanceRequest(frame.left(n), &out, &used), DecodeStatus::NeedMore)
                << n;
    }

    const QByteArray good = EncodeInstanceRequest(copy);
    // mutated returns a copy of the good frame with one byte changed.
    auto mutated = [&](int at, char value) {
        QByteArray f = good;
        f[at] = value;
        return f;
    };
    // Byte 5 is the kind, and bytes 8 onward hold the payload length, low byte first. Here 0x09
    // and 0x10 give 0x1009, one byte past the limit, and the decoder must refuse that length
    // before any payload arrives.
    QByteArray oversize = EncodeInstanceRequest(restore);
    oversize[5] = static_cast<char>(InstanceRequestKind::CopyData);
    oversize[8] = static_cast<char>(0x09);  // 8 + 4096 + 1 = 0x1009
    oversize[9] = static_cast<char>(0x10);
    // A Restore frame must carry no payload, and a CopyData payload of 4 bytes is too short to
    // hold dwData. Both are Invalid, not NeedMore.
    QByteArray restoreWithPayload = EncodeInstanceRequest(restore);
    restoreWithPayload[8] = 1;
    restoreWithPayload.append('x');
    QByteArray shortCopy = EncodeInstanceRequest(restore);
    shortCopy[5] = static_cast<char>(InstanceRequestKind::CopyData);
    shortCopy[8] = 4;
    shortCopy.append("abcd");
    const std::pair<const char*, QByteArray> invalid[] = {
        {"bad magic", mutated(0, 'X')},
        {"bad magic, short", QByteArray("KOX")},
        {"bad version", mutated(4, 2)},
        {"unknown kind", mutated(5, 9)},
        {"reserved bytes", mutated(6, 1)},
        {"copy data beyond the limit", oversize},
        {"restore with a payload", restoreWithPayload},
        {"copy data without dwData", shortCopy},
        {"text", QByteArray("GET / HTTP/1.0\r\n\r\n")},
    };
    for (const auto& [what, frame] : invalid) {
        InstanceRequest out;
        qsizetype used = 0;
        EXPECT_EQ(DecodeInstanceRequest(frame, &out, &used), DecodeStatus::Invalid) << what;
    }
    // A payload of exactly kMaxCopyDataBytes still decodes, so the limit itself is allowed.
    InstanceRequest biggest = copy;
    biggest.data = QByteArray(static_cast<qsizetype>(kMaxCopyDataBytes), 'z');
    InstanceRequest out;
    qsizetype used = 0;
    EXPECT_EQ(DecodeInstanceRequest(EncodeInstanceRequest(biggest), &out, &used),
              DecodeStatus::Complete);
}

// Sends raw bytes and reports what came back before the server closed the connection.
QByteArray RawExchange(const std::string& path, const QByteArray& bytes) {
    // Connecting waits up to 5 seconds, and reading continues until the server closes the
    // connection or is silent for 10 seconds. The last readAll collects bytes left over after a
    // disconnect. A failed connection returns a non-empty text, so the emptiness check in the
    // caller fails.
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path));
    if (!socket.waitForConnected(5000))
        return "no connection";
    socket.write(bytes);
    socket.waitForBytesWritten(5000);
    QByteArray reply;
    while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(10000))
        reply += socket.readAll();
    reply += socket.readAll();
    return reply;
}

class InstanceServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.file("test.socket");
        // The handler records each request and answers 7 for Restore and the data's length for
        // anything else, which lets a test tell which request arrived.
        ASSERT_TRUE(m_server.Listen(m_path, [this](const InstanceRequest& r) {
            m_seen.push_back(r);
            return r.kind == InstanceRequestKind::Restore ? 7 : static_cast<int>(r.data.size());
        }));
    }
    // Runs a client on its own thread while this thread serves.
    template <class F>
    void RunClient(F f) {
        std::atomic<bool> done{false};
        // The client's calls block on the socket, so they run on another thread while PumpUntil
        // keeps this thread's event loop serving the server. join follows once done is set.
        std::thread client([&] {
            f();
            done = true;
        });
        ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
        client.join();
    }

    TempDir m_dir;
    std::string m_path;
    InstanceServer m_server;
    std::vector<InstanceRequest> m_seen;
};

TEST_F(InstanceServerTest, AnswersKnownRequests) {
    std::int32_t restoreAnswer = 0, copyAnswer = 0;
    bool restoreOk = false, copyOk = false;
    RunClient([&] {
        InstanceRequest restore;
        restoreOk = SendInstanceRequest(m_path, restore, 5000, &restoreAnswer);
        InstanceRequest copy;
        copy.kind = InstanceRequestKind::CopyData;
        copy.dwData = 0x6402;
        copy.data = QByteArray("reload", 6);
        copyOk = SendInstanceRequest(m_path, copy, 5000, &copyAnswer);
    });
    EXPECT_TRUE(restoreOk);
    // 7 is the Restore answer, and 6 is the length of "reload".
    EXPECT_EQ(restoreAnswer, 7);
    EXPECT_TRUE(copyOk);
    EXPECT_EQ(copyAnswer, 6);
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[1].dwData, 0x6402u);
    EXPECT_EQ(m_seen[1].data, QByteArray("reload"));
}

TEST_F(InstanceServerTest, DropsAnythingElseUnansweredAndKeepsServing) {
    InstanceRequest restore;
    QByteArray trailing = EncodeInstanceRequest(restore) + "junk";
    // Bytes 8 to 10 set to 0xFF declare a length of 0xFFFFFF, which is far over the limit,
    // followed by 70000 bytes.
    QByteArray oversize = EncodeInstanceRequest(restore);
    oversize[5] = 2;
    oversize[8] = static_cast<char>(0xFF);
    oversize[9] = static_cast<char>(0xFF);
    oversize[10] = static_cast<char>(0xFF);
    oversize.append(QByteArray(70000, 'A'));
    std::vector<QByteArray> replies;
    RunClient([&] {
        // Plain text, the oversized frame, a valid frame with trailing junk, and a 12-byte header
        // with kind byte 7 each get an empty reply and never reach the handler. A proper Restore
        // sent afterwards is still answered with 7.
        for (const QByteArray& bytes : {QByteArray("hello, are you there?"), oversize, trailing,
                                        QByteArray("KOVU\x01\x07\0\0\0\0\0\0", 12)})
            replies.push_back(RawExchange(m_path, bytes));
    });
    for (const QByteArray& r : replies)
        EXPECT_TRUE(r.isEmpty()) << r.toHex().toStdString();
    EXPECT_TRUE(m_seen.empty());
    std::int32_t answer = 0;
    bool ok = false;
    RunClient([&] { ok = SendInstanceRequest(m_path, restore, 5000, &answer); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(answer, 7);
}

TEST_F(InstanceServerTest, AStalledClientDoesNotBlockOthers) {
    QLocalSocket stalled;
    stalled.connectToServer(QString::fromStdString(m_path));
    ASSERT_TRUE(stalled.waitForConnected(5000));
    // The stalled client keeps its connection open with a partial frame. The next client is still
    // answered, so the server does not wait on any one connection.
    stalled.write("KOVU", 4);  // and never the rest
    stalled.flush();
    std::int32_t answer = 0;
    bool ok = false;
    RunClient([&] { ok = SendInstanceRequest(m_path, InstanceRequest{}, 5000, &answer); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(answer, 7);
}

TEST_F(InstanceServerTest, SocketIsClosedToOtherUsers) {
    // The test runs only as root. The socket must be a socket with no group or other permission
    // bits, and the folder is then opened to 0755 so that only the socket's own mode stands in the
    // way.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    struct stat st {};
    ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    // Even with the folder open to everybody, another user cannot connect.
    ::chmod(m_dir.path().c_str(), 0755);
    const std::string path = m_path;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group is changed before the user, because once the user id has been dropped the
        // process may no longer change its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        // The child exits 0 only when connect fails with EACCES. Exit codes 1 and 2 tell the
        // parent whether the child connected or failed some other way.
        const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::_exit(rc == 0 ? 1 : (errno == EACCES ? 0 : 2));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: connected, 2: other error, 3: setuid failed";
    ::chmod(m_dir.path().c_str(), 0700);
}

TEST_F(InstanceServerTest, NobodyAnswersOnceClosed) {
    // After Close, IsListening is false, and a send fails within its 2-second limit. A null answer
    // pointer is passed because no answer is expected.
    m_server.Close();
    EXPECT_FALSE(m_server.IsListening());
    bool ok = true;
    RunClient([&] { ok = SendInstanceRequest(m_path, InstanceRequest{}, 2000, nullptr); });
    EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace kov
