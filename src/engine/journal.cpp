#include "engine/journal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>

#include "engine/platform_file.h"
#include "engine/volume_kinds.h"

namespace kov {

namespace {

// Makes every missing folder of an absolute path, private to the user. Existing parts may be
// symbolic links to folders, as for any other program that writes there.
bool MakeDirectories(const std::string& path, std::string* error) {
    if (!IsAbsolutePath(path)) {
        if (error)
            *error = "the journal folder \"" + path + "\" is not an absolute path";
        return false;
    }
    return MakePrivateFolders(path, error);
}

}  // namespace

std::string ResolveVolumePath(const std::string& devicePath) {
    if (devicePath.empty() || OwnKindOf(devicePath))
        return devicePath;
    return RealPath(devicePath, nullptr).value_or(devicePath);
}

std::unique_ptr<JournalWriter> JournalWriter::Create(const std::string& dir,
                                                     const VolumeIdentity& identity,
                                                     std::uint32_t blockSize,
                                                     std::uint32_t sampleCount,
                                                     std::string* error) {
    if (!MakeDirectories(dir, error))
        return nullptr;
    const std::string devicePath = ResolveVolumePath(identity.devicePath);
    if (devicePath.size() > kJournalPathMax) {
        if (error)
            *error =
                "the volume's path is longer than " + std::to_string(kJournalPathMax) + " bytes";
        return nullptr;
    }
    std::unique_ptr<JournalWriter> w(new JournalWriter());
    const auto now =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
    w->m_dir = dir;
    // Named after the time and the process; a process that starts a second journal within
    // the same second numbers it.
    const std::string stem =
        dir + PathSeparator() + std::to_string(now) + "-" + std::to_string(CurrentProcessId());
    auto name = [&](int n) { return stem + (n ? "-" + std::to_string(n) : "") + ".journal"; };
    // Written and locked under a name no reader lists, then renamed: a reader never meets
    // a journal that is half made, or one that its check does not hold yet.
    int number = 0;
    std::string partial;
    FileError failure;
    for (; number < 1000; ++number) {
        partial = name(number) + ".new";
        w->m_file = PlatformFile::CreateNew(partial, &failure);
        if (w->m_file || failure.kind != FileFailure::Exists)
            break;
    }
    if (!w->m_file) {
        if (error)
            *error = partial + ": " + failure.text;
        return nullptr;
    }
    auto fail = [&](const std::string& what) -> std::unique_ptr<JournalWriter> {
        if (error)
            *error = what;
        w->m_file.reset();
        RemoveFile(partial, nullptr);
        return nullptr;
    };
    if (!w->m_file->TryLock(true))
        return fail(partial + ": cannot lock");
    w->m_blockSize = blockSize;
    w->m_sampleCount = sampleCount;
    w->m_pathLength = devicePath.size();
    VolumeIdentity kept = identity;
    kept.devicePath = devicePath;
    const std::vector<std::uint8_t> head =
        EncodeJournalHead(kept, blockSize, sampleCount, now, &w->m_headerCrc);
    if (!w->m_file->WriteAllAt(head.data(), head.size(), 0) || !w->m_file->SyncData())
        return fail(partial + ": cannot write it to stable storage");
    // Never over another journal: that one may be all that can put a volume back.
    for (;; ++number) {
        w->m_path = name(number);
        if (w->m_file->RenameNoReplace(w->m_path, &failure))
            break;
        if (failure.kind != FileFailure::Exists || number >= 1000)
            return fail(w->m_path + ": " + failure.text);
    }
    if (!SyncFolder(dir)) {
        if (error)
            *error = dir + ": cannot make the new journal's name durable";
        w->m_file.reset();
        RemoveFile(w->m_path, nullptr);
        return nullptr;
    }
    return w;
}

JournalWriter::~JournalWriter() = default;

bool JournalWriter::Append(std::uint64_t offset, std::uint64_t ioOffset, std::int32_t pattern,
                           std::uint32_t scrambledCrc, const std::uint8_t* original,
                           const std::uint8_t* scrambled) {
    if (!m_file || m_appended >= m_sampleCount)
        return false;
    const std::vector<std::uint8_t> rec = EncodeJournalRecord(
        m_appended, offset, ioOffset, pattern, scrambledCrc, original, scrambled, m_blockSize);
    const std::uint64_t at = JournalRecordOffset(m_pathLength, m_blockSize, m_appended);
    if (!m_file->WriteAllAt(rec.data(), rec.size(), at))
        return false;
    ++m_appended;
    return true;
}

bool JournalWriter::Commit() {
    if (!m_file)
        return false;
    if (m_committed == m_appended)
        return true;
    // The records first, then the count that makes them part of the journal: a crash in
    // between leaves records that count for nothing, and their blocks were not yet written.
    if (!m_file->SyncData())
        return false;
    const std::array<std::uint8_t, 8> commit = EncodeJournalCommit(m_appended, m_headerCrc);
    if (!m_file->WriteAllAt(commit.data(), commit.size(), kJournalCommitOffset) ||
        !m_file->SyncData())
        return false;
    m_committed = m_appended;
    return true;
}

bool JournalWriter::Remove() {
    // The name goes while the journal is still held: nobody may take it for an interrupted
    // check in between.
    FileError failure;
    const bool unlinked = RemoveFile(m_path, &failure) || failure.kind == FileFailure::NotFound;
    m_file.reset();
    return unlinked && SyncFolder(m_dir);
}

std::optional<Journal> LoadJournal(const std::string& path, std::string* error,
                                   JournalState* state) {
    JournalState ignored;
    if (!state)
        state = &ignored;
    *state = JournalState::Unusable;
    auto fail = [&](const std::string& why) -> std::optional<Journal> {
        if (error)
            *error = path + ": " + why;
        return std::nullopt;
    };
    FileError failure;
    const std::unique_ptr<PlatformFile> file =
        PlatformFile::OpenRegular(path, PlatformFile::Access::Read, &failure);
    if (!file) {
        if (failure.kind == FileFailure::NotFound)
            *state = JournalState::Gone;
        return fail(failure.text);
    }
    if (file->HeldByAnother()) {
        *state = JournalState::Running;
        return fail(kJournalRunning);
    }
    std::string why;
    std::optional<Journal> j = DecodeJournal(
        file->Size().value_or(0),
        [&](void* buffer, std::size_t length, std::uint64_t offset) {
            return file->ReadAllAt(buffer, length, offset);
        },
        &why);
    if (!j)
        return fail(why);
    j->path = path;
    const FileIdentity identity = file->Identity();
    j->fileDevice = identity.device;
    j->fileInode = identity.inode;
    *state = JournalState::Usable;
    return j;
}

std::vector<std::string> ListJournals(const std::string& dir) {
    std::vector<std::string> names;
    // What another user could have put there is never written back onto a drive.
    if (!IsAbsolutePath(dir) || !IsPrivateFolder(dir, nullptr))
        return names;
    for (std::string& name : ListFolder(dir)) {
        if (name.size() > 8 && name.ends_with(".journal"))
            names.push_back(std::move(name));
    }
    // Names start with the creation time in seconds.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::strtoull(a.c_str(), nullptr, 10) != std::strtoull(b.c_str(), nullptr, 10)
                   ? std::strtoull(a.c_str(), nullptr, 10) < std::strtoull(b.c_str(), nullptr, 10)
                   : a < b;
    });
    for (std::string& n : names)
        n = dir + PathSeparator() + n;
    return names;
}

}  // namespace kov
