// The system's disk service, UDisks2, over the system D-Bus: what a desktop user's programs use
// to see drives, to unmount and mount them and to open them for raw access, with polkit asking
// the user (through the desktop's authentication agent) where the service's rules want it.
//
// Qt-free, on sd-bus. One bus connection per client, used from one thread only: the drive list
// and its monitor keep one on the UI thread, a check opens its own on the worker thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sd_bus;
struct sd_bus_slot;

namespace kov {

// What the service says of one block device, from its Block, Partition, Loop and Filesystem
// interfaces and the Drive object the device belongs to.
struct UDisks2Volume {
    std::string object;  // /org/freedesktop/UDisks2/block_devices/sdb1
    std::string device;  // /dev/sdb1
    unsigned major = 0;
    unsigned minor = 0;
    std::uint64_t size = 0;
    bool readOnly = false;
    bool hintSystem = false;
    bool hintIgnore = false;
    std::string label;  // IdLabel
    std::string type;   // IdType: "vfat", "ext4", ...
    bool hasFilesystem = false;
    std::vector<std::string> mountPoints;
    bool isPartition = false;
    std::uint32_t partitionNumber = 0;
    std::string partitionTable;  // the object of the whole disk a partition is part of
    bool isLoop = false;
    std::string backingFile;  // of a loop device
    // The drive the device belongs to; "/" when none, as for a loop device.
    std::string drive;
    std::string vendor, model, revision;
    std::string connectionBus;  // "usb", "sdio", "ieee1394", "" ...
    bool removable = false;
    bool mediaRemovable = false;
    bool optical = false;
};

struct UDisks2Error {
    enum class Kind {
        None,
        NoService,           // no system bus, or no UDisks2 on it
        NotAuthorized,       // polkit said no, or there is nobody to ask
        Dismissed,           // the user closed the authentication dialog
        Busy,                // the volume is in use
        NotMounted,          // an unmount found nothing mounted
        OptionNotPermitted,  // a mount option the service does not allow
        Failed,              // anything else
    };
    Kind kind = Kind::None;
    std::string name;     // the D-Bus error name
    std::string message;  // the service's words
};

// Sorts a D-Bus error name of the service into what the program tells the user.
UDisks2Error::Kind ClassifyUDisks2Error(const std::string& name);

// Whether the kind means that the user's authorization is missing (refused or dismissed).
bool IsAuthorizationRefusal(UDisks2Error::Kind kind);

class UDisks2Client {
public:
    // Connects to the system bus; nullptr with *error when there is none or no UDisks2 answers
    // there (the bus starts the service on first use where it can).
    static std::unique_ptr<UDisks2Client> Connect(UDisks2Error* error);
    ~UDisks2Client();
    UDisks2Client(const UDisks2Client&) = delete;
    UDisks2Client& operator=(const UDisks2Client&) = delete;

    // Every block device the service knows, with its drive's strings, in object order.
    std::optional<std::vector<UDisks2Volume>> Volumes(UDisks2Error* error);
    // The block device whose node is device (symbolic links followed); nullopt with *error
    // (kind Failed) when the service has none.
    std::optional<UDisks2Volume> VolumeOf(const std::string& device, UDisks2Error* error);

    // Filesystem.Unmount without force: a volume with open files is refused (Busy).
    bool Unmount(const std::string& object, UDisks2Error* error);
    // Filesystem.Mount with the given options ("" for the service's defaults); the mount point.
    std::optional<std::string> Mount(const std::string& object, const std::string& options,
                                     UDisks2Error* error);
    // Block.OpenDevice: a descriptor of the device opened with mode "r" or "rw" and the extra
    // open flags (O_EXCL, O_DIRECT...), owned by the caller and closed on exec; -1 with *error.
    int OpenDevice(const std::string& object, const std::string& mode, int flags,
                   UDisks2Error* error);

    // Following changes: the service's InterfacesAdded and InterfacesRemoved, PropertiesChanged
    // of any of its objects (mounts and unmounts among them), and the service itself coming and
    // going. Plug Fd() into a loop (poll for Events()), call Process() when it is ready and
    // arm a timer for TimeoutMs(); Process() answers whether anything about the service's
    // devices changed since the last call.
    bool Watch(UDisks2Error* error);
    int Fd() const;
    short Events() const;
    // Milliseconds until the connection wants Process() again without traffic; -1: never.
    int TimeoutMs() const;
    bool Process();
    // False once the bus has dropped the connection.
    bool Connected() const;

private:
    explicit UDisks2Client(sd_bus* bus) : m_bus(bus) {}
    friend struct UDisks2Signals;

    sd_bus* m_bus = nullptr;
    std::vector<sd_bus_slot*> m_slots;
    bool m_changed = false;
};

}  // namespace kov
