// What one instance of the program needs to find another in the same user session: a lock
// file that only one live process can hold (the kernel drops it when the holder dies, even
// when it is killed) and a local socket on which the holder takes requests. Both live in
// the user's runtime folder, which only the user can enter; the socket also refuses peers
// of another user.
//
// A request is one frame: "KOVU", version 1, a kind byte, two zero bytes, the payload
// length (32-bit little-endian), the payload. The holder answers "KOVA" and a 32-bit
// little-endian result, then closes the connection. Anything else is dropped unanswered.
#pragma once

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace kov {

// An object name made fit for a file name: every byte other than A-Z, a-z, 0-9, '.', '-'
// and '_' becomes '_' ("Global//KovUDiskIdentityMutex__" -> "Global__KovUDiskIdentityMutex__").
std::string SanitizeObjectName(const std::string& name);

// The user's private runtime folder: $XDG_RUNTIME_DIR when it is an absolute folder owned
// by the user and closed to others, else /tmp/kov-udisk-<uid> (made with mode 0700 and
// checked the same way). False when neither is usable.
bool ResolveRuntimeDir(std::string* dir);

class InstanceLock {
public:
    enum class Result { Acquired, HeldByAnother, Unavailable };
    InstanceLock() = default;
    ~InstanceLock();  // releases the lock
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Creates (never through a symlink) and locks the file without waiting.
    Result Acquire(const std::string& path);
    bool IsHeld() const { return m_fd >= 0; }
    void Release();

private:
    int m_fd = -1;
};

enum class InstanceRequestKind : std::uint8_t { Restore = 1, CopyData = 2 };

struct InstanceRequest {
    InstanceRequestKind kind = InstanceRequestKind::Restore;
    std::uint64_t dwData = 0;  // CopyData only
    QByteArray data;           // CopyData only
};

constexpr std::size_t kInstanceHeaderBytes = 12;
constexpr std::size_t kMaxCopyDataBytes = 4096;

QByteArray EncodeInstanceRequest(const InstanceRequest& request);

enum class DecodeStatus { NeedMore, Complete, Invalid };
// Decodes one frame from the start of buffer; *consumed is its length when Complete.
DecodeStatus DecodeInstanceRequest(const QByteArray& buffer, InstanceRequest* out,
                                   qsizetype* consumed);

// Serves requests on the UI thread's loop. The handler's answer goes back to the client.
class InstanceServer : public QObject {
public:
    using Handler = std::function<std::int32_t(const InstanceRequest&)>;
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Call only while holding the instance lock: a socket file left by a dead holder is
    // removed first.
    bool Listen(const std::string& socketPath, Handler handler);
    void Close();
    bool IsListening() const;

private:
    void OnNewConnection();
    void OnReadable(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
    Handler m_handler;
    int m_connections = 0;
};

// Sends one request and waits (bounded) for the answer. False when nobody answers.
bool SendInstanceRequest(const std::string& socketPath, const InstanceRequest& request,
                         int timeoutMs, std::int32_t* answer);

}  // namespace kov
