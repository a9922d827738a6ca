/*
 * Lets a second start of the program reach the running one over a local socket in a private
 * runtime directory. An flock-based InstanceLock decides which start runs. InstanceServer accepts
 * requests only from the same user and answers each with a 32-bit value from its handler;
 * SendInstanceRequest is the client side. A request is 4 magic bytes, a version byte, a kind byte,
 * two zero bytes and a little-endian 32-bit payload length, then the payload; a CopyData payload
 * is 8 bytes of dwData followed by the data. The answer is 4 magic bytes plus the value, and each
 * connection carries one request.
 */
#include "winapi/instance_channel_qt.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

#include <cerrno>
#include <cstdlib>

namespace kov {
namespace {

constexpr char kRequestMagic[4] = {'K', 'O', 'V', 'U'};
constexpr char kAnswerMagic[4] = {'K', 'O', 'V', 'A'};
constexpr std::uint8_t kVersion = 1;
constexpr int kMaxConnections = 8;
// A client that does not finish its request in this time is cut off, so that a stalled
// peer cannot hold a connection slot for ever.
constexpr int kConnectionTimeoutMs = 5000;

// lstat does not follow a symlink, so the path itself must be a directory owned by the effective
// user with no group or other permission bits.
bool IsPrivateDir(const std::string& dir) {
    struct stat st {};
    if (dir.empty() || dir[0] != '/' || ::lstat(dir.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Little-endian: 0x01020304 is appended as 04 03 02 01.
void PutU32(QByteArray* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Callers must make sure bytes from at onward lie inside the buffer.
std::uint64_t GetLE(const QByteArray& in, qsizetype at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(in[at + i])) << (8 * i);
    return v;
}

// SO_PEERCRED gives the credentials of the process at the other end of the socket.
bool PeerIsSameUser(QLocalSocket* socket) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    const int fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::geteuid();
}

}  // namespace

// Each byte outside letters, digits, '.', '-' and '_' becomes '_', UTF-8 bytes included, so the
// length is kept: "my app:1" gives "my_app_1".
std::string SanitizeObjectName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok)
            c = '_';
    }
    return out;
}

bool ResolveRuntimeDir(std::string* dir) {
    // XDG_RUNTIME_DIR is used only when it passes the privacy check.
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && IsPrivateDir(xdg)) {
        *dir = xdg;
        return true;
    }
    const std::string fallback = "/tmp/kov-udisk-" + std::to_string(::geteuid());
    // EEXIST is accepted, but the existing directory must then pass the same ownership and mode
    // check.
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    if (!IsPrivateDir(fallback))
        return false;
    *dir = fallback;
    return true;
}

// ---- lock ----

InstanceLock::~InstanceLock() {
    Release();
}

InstanceLock::Result InstanceLock::Acquire(const std::string& path) {
    Release();
    // Close-on-exec: a browser started by the program must not inherit the lock and keep
    // the next start of the program from running after this one has ended.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::Unavailable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return Result::Unavailable;
    }
    // The lock is held only while m_fd stays open; Release closes it, which frees the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        // EWOULDBLOCK means another process holds the lock; any other error is reported as
        // Unavailable.
        return err == EWOULDBLOCK ? Result::HeldByAnother : Result::Unavailable;
    }
    m_fd = fd;
    return Result::Acquired;
}

void InstanceLock::Release() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// ---- frames ----

QByteArray EncodeInstanceRequest(const InstanceRequest& request) {
    QByteArray payload;
    // A Restore request carries an empty payload.
    if (request.kind == InstanceRequestKind::CopyData) {
        for (int i = 0; i < 8; ++i)
            payload.append(static_cast<char>((request.dwData >> (8 * i)) & 0xFF));
        payload.append(request.data);
    }
    QByteArray out(kRequestMagic, 4);
    out.append(static_cast<char>(kVersion));
    out.append(static_cast<char>(request.kind));
    // Two reserved bytes that the decoder requires to be zero.
    out.append(2, '\0');
    PutU32(&out, static_cast<std::uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

DecodeStatus DecodeInstanceRequest(const QByteArray& buffer, InstanceRequest* out,
                                   qsizetype* consumed) {
    const qsizetype have = buffer.size();
    // Checks as many magic bytes as have arrived, so a wrong first byte is refused without waiting
    // for the whole header.
    for (qsizetype i = 0; i < 4 && i < have; ++i)
        if (buffer[i] != kRequestMagic[i])
            return DecodeStatus::Invalid;
    if (have >= 5 && static_cast<std::uint8_t>(buffer[4]) != kVersion)
        return DecodeStatus::Invalid;
    if (have < static_cast<qsizetype>(kInstanceHeaderBytes))
        return DecodeStatus::NeedMore;
    const auto kind = static_cast<std::uint8_t>(buffer[5]);
    if (buffer[6] != 0 || buffer[7] != 0)
        return DecodeStatus::Invalid;
    const std::uint64_t length = GetLE(buffer, 8, 4);
    switch (kind) {
        case static_cast<std::uint8_t>(InstanceRequestKind::Restore):
            if (length != 0)
                return DecodeStatus::Invalid;
            break;
        case static_cast<std::uint8_t>(InstanceRequestKind::CopyData):
            // The length must cover the 8 bytes of dwData and at most kMaxCopyDataBytes of data.
            if (length < 8 || length > 8 + kMaxCopyDataBytes)
                return DecodeStatus::Invalid;
            break;
        default:
            return DecodeStatus::Invalid;
    }
    // CopyData with 5 data bytes has length 13, so the frame is the header plus 13 bytes (25 with
    // the 12-byte header the encoder writes).
    const qsizetype total = static_cast<qsizetype>(kInstanceHeaderBytes + length);
    if (have < total)
        return DecodeStatus::NeedMore;
    out->kind = static_cast<InstanceRequestKind>(kind);
    out->dwData = 0;
    out->data.clear();
    if (out->kind == InstanceRequestKind::CopyData) {
        out->dwData = GetLE(buffer, kInstanceHeaderBytes, 8);
        out->data = buffer.mid(kInstanceHeaderBytes + 8, static_cast<qsizetype>(length - 8));
    }
    *consumed = total;
    return DecodeStatus::Complete;
}

// ---- server ----

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {}

InstanceServer::~InstanceServer() {
    Close();
}

bool InstanceServer::Listen(const std::string& socketPath, Handler handler) {
    Close();
    // sun_path must also hold the terminating zero, so a path of its full size is refused.
    if (socketPath.size() >= sizeof(sockaddr_un{}.sun_path))
        return false;
    const QString path = QString::fromStdString(socketPath);
    // Removes a socket file left at the path so that listen can bind it.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    // UserAccessOption limits the socket file to the current user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(kMaxConnections);
    if (!m_server->listen(path)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_handler = std::move(handler);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::OnNewConnection);
    return true;
}

void InstanceServer::Close() {
    if (!m_server)
        return;
    m_server->close();
    delete m_server;
    m_server = nullptr;
}

bool InstanceServer::IsListening() const {
    return m_server && m_server->isListening();
}

void InstanceServer::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Connections over the limit, or from another user, are aborted at once.
        if (m_connections >= kMaxConnections || !PeerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The counter drops when the socket is destroyed, whichever path deletes it.
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        // The timer is a child of the socket, so it dies with it; on timeout the socket is aborted
        // and deleted.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        timer->start(kConnectionTimeoutMs);
        connect(timer, &QTimer::timeout, socket, &QObject::deleteLater);
        // Reads data that arrived before readyRead was connected.
        if (socket->bytesAvailable() > 0)
            OnReadable(socket);
    }
}

void InstanceServer::OnReadable(QLocalSocket* socket) {
    // After the answer, any further bytes are read and discarded.
    if (socket->property("kovDone").toBool()) {
        socket->readAll();
        return;
    }
    // A partial frame is kept in a socket property between readyRead calls.
    QByteArray buffer = socket->property("kovBuffer").toByteArray();
    // Reads no more than the largest valid frame; any bytes beyond it stay in the socket and are
    // caught below.
    const qsizetype room =
        static_cast<qsizetype>(kInstanceHeaderBytes + 8 + kMaxCopyDataBytes) - buffer.size();
    buffer.append(socket->read(room));
    InstanceRequest request;
    qsizetype consumed = 0;
    const DecodeStatus status = DecodeInstanceRequest(buffer, &request, &consumed);
    if (status == DecodeStatus::NeedMore) {
        socket->setProperty("kovBuffer", buffer);
        return;
    }
    // Anything after the single frame ends the connection without an answer.
    if (status == DecodeStatus::Invalid || socket->bytesAvailable() > 0 ||
        consumed != buffer.size()) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setProperty("kovDone", true);
    socket->setProperty("kovBuffer", QByteArray());
    // With no handler the answer is 0.
    const std::int32_t answer = m_handler ? m_handler(request) : 0;
    QByteArray reply(kAnswerMagic, 4);
    PutU32(&reply, static_cast<std::uint32_t>(answer));
    socket->write(reply);
    socket->flush();
    // Disconnecting emits disconnected, which deletes the socket later.
    socket->disconnectFromServer();
}

// ---- client ----

bool SendInstanceRequest(const std::string& socketPath, const InstanceRequest& request,
                         int timeoutMs, std::int32_t* answer) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath));
    // Each wait is bounded by timeoutMs on its own, so the whole call can take several timeouts.
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(EncodeInstanceRequest(request));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray reply;
    // Reads until the 8-byte answer is complete or a wait times out.
    while (reply.size() < 8) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
            break;
        reply.append(socket.read(8 - reply.size()));
    }
    // A short or wrongly marked answer returns false and leaves *answer untouched.
    if (reply.size() != 8 || !reply.startsWith(QByteArray(kAnswerMagic, 4)))
        return false;
    if (answer)
        *answer = static_cast<std::int32_t>(GetLE(reply, 4, 4));
    return true;
}

}  // namespace kov
