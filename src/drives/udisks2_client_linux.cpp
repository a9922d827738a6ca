/*
 * Wraps the UDisks2 service on one sd-bus connection. Connect opens the system bus and reads the
 * Manager's Version to learn whether the service answers. Volumes reads GetManagedObjects into a
 * map from object path to interface to property, then builds one UDisks2Volume per object carrying
 * a Block interface, filling drive strings from the Drive object in the same map. Unmount, Mount
 * and OpenDevice send calls that allow interactive authorization and wait up to ten minutes. Watch
 * adds signal matches whose callback only raises m_changed, which Process hands back and clears.
 */
#include "drives/udisks2_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/sysmacros.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

namespace kov {

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kRoot = "/org/freedesktop/UDisks2";
constexpr const char* kBlock = "org.freedesktop.UDisks2.Block";
constexpr const char* kDrive = "org.freedesktop.UDisks2.Drive";
constexpr const char* kFilesystem = "org.freedesktop.UDisks2.Filesystem";
constexpr const char* kPartition = "org.freedesktop.UDisks2.Partition";
constexpr const char* kLoop = "org.freedesktop.UDisks2.Loop";
// An authentication dialog waits for the user: give them time to answer it.
constexpr std::uint64_t kInteractiveTimeoutUs = 10ull * 60 * 1000 * 1000;

// Owns an sd_bus_error for one call and frees whatever name and message the call left in it when
// the scope ends.
struct BusError {
    // Zeroed is the empty error; the library's initializer macro is a C compound literal.
    sd_bus_error e{};
    ~BusError() { sd_bus_error_free(&e); }
};

// Holds the one reference to a message that a call hands back and drops it when the scope ends, so
// every early return releases it.
struct Message {
    sd_bus_message* m = nullptr;
    ~Message() { sd_bus_message_unref(m); }
};

// sd-bus returns failures as negative errno values, so the sign is flipped: -EACCES gives the text
// of EACCES. A non-negative r has no errno behind it and reads as EIO.
std::string ErrnoText(int r) {
    return std::strerror(r < 0 ? -r : EIO);
}

// The kind comes from the D-Bus error name alone; a failure that never reached the service leaves
// the name empty and classifies as Failed, with the errno text as its message.
void SetError(UDisks2Error* out, const sd_bus_error& e, int r) {
    if (!out)
        return;
    out->name = e.name ? e.name : "";
    out->message = e.message ? e.message : ErrnoText(r);
    out->kind = ClassifyUDisks2Error(out->name);
}

// For failures on this side of the bus, such as an unreadable reply: no D-Bus name, kind always
// Failed, message prefixed with what was being done.
void SetFailure(UDisks2Error* out, int r, const std::string& what) {
    if (!out)
        return;
    out->kind = UDisks2Error::Kind::Failed;
    out->name.clear();
    out->message = what + ": " + ErrnoText(r);
}

// One property value, of the kinds the service's interfaces use here.
struct Value {
    // Which member is filled depends on the variant's wire type; the rest keep their defaults, so
    // a reader that expects the wrong kind sees false, 0 or "".
    bool b = false;
    std::uint64_t t = 0;            // t and u
    std::string s;                  // s, o, and ay (a NUL-ended byte string)
    std::vector<std::string> list;  // aay
};

// Reads an array of bytes and strips every trailing NUL, so "/media/x" followed by one NUL becomes
// "/media/x", and an array of only NULs becomes "".
int ReadByteString(sd_bus_message* m, std::string* out) {
    const void* p = nullptr;
    size_t n = 0;
    int r = sd_bus_message_read_array(m, 'y', &p, &n);
    if (r < 0)
        return r;
    out->assign(static_cast<const char*>(p), n);
    // Byte strings come with their terminating NUL.
    while (!out->empty() && out->back() == '\0')
        out->pop_back();
    return 0;
}

// Reads a variant; values of other types are skipped and read as empty.
int ReadVariant(sd_bus_message* m, Value* v) {
    char type = 0;
    const char* contents = nullptr;
    // Peeking reads the variant's inner signature without consuming it, so an unsupported variant
    // can still be skipped whole and the reader stays aligned for the next dictionary entry.
    int r = sd_bus_message_peek_type(m, &type, &contents);
    if (r < 0)
        return r;
    const std::string c = contents ? contents : "";
    if (c != "b" && c != "t" && c != "u" && c != "s" && c != "o" && c != "ay" && c != "aay")
        return sd_bus_message_skip(m, "v");
    r = sd_bus_message_enter_container(m, 'v', contents);
    if (r < 0)
        return r;
    if (c == "b") {
        int b = 0;
        r = sd_bus_message_read_basic(m, 'b', &b);
        v->b = b != 0;
    } else if (c == "t") {
        r = sd_bus_message_read_basic(m, 't', &v->t);
    } else if (c == "u") {
        std::uint32_t u = 0;
        r = sd_bus_message_read_basic(m, 'u', &u);
        v->t = u;
    } else if (c == "s" || c == "o") {
        const char* s = nullptr;
        // "s" and "o" are both read as a C string, so the signature's own letter is passed as the
        // type.
        r = sd_bus_message_read_basic(m, c[0], &s);
        if (r >= 0 && s)
            v->s = s;
    } else if (c == "ay") {
        r = ReadByteString(m, &v->s);
    } else {
        // Each item is a byte string; at_end returns 1 after the last one, which ends the loop
        // with r non-negative so the inner array is exited normally.
        r = sd_bus_message_enter_container(m, 'a', "ay");
        while (r >= 0) {
            r = sd_bus_message_at_end(m, false);
            if (r != 0)
                break;
            std::string item;
            r = ReadByteString(m, &item);
            if (r >= 0)
                v->list.push_back(std::move(item));
        }
        if (r >= 0)
            r = sd_bus_message_exit_container(m);
    }
    if (r < 0)
        return r;
    // Every branch leaves the reader at the end of the variant's contents, which this exit
    // requires.
    return sd_bus_message_exit_container(m);
}

using Properties = std::map<std::string, Value>;
using Interfaces = std::map<std::string, Properties>;

// a{sv}
int ReadProperties(sd_bus_message* m, Properties* out) {
    // enter_container on each entry returns 0 at the end of the array and a positive value when an
    // entry was entered. A repeated property name keeps the later value.
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0)
        return r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* name = nullptr;
        r = sd_bus_message_read_basic(m, 's', &name);
        if (r < 0)
            return r;
        Value v;
        r = ReadVariant(m, &v);
        if (r < 0)
            return r;
        (*out)[name ? name : ""] = std::move(v);
        r = sd_bus_message_exit_container(m);
        if (r < 0)
            return r;
    }
    if (r < 0)
        return r;
    return sd_bus_message_exit_container(m);
}

// a{sa{sv}}
int ReadInterfaces(sd_bus_message* m, Interfaces* out) {
    int r = sd_bus_message_enter_container(m, 'a', "{sa{sv}}");
    if (r < 0)
        return r;
    // A repeated interface name reads into the same map, so its properties merge, later ones
    // winning.
    while ((r = sd_bus_message_enter_container(m, 'e', "sa{sv}")) > 0) {
        const char* name = nullptr;
        r = sd_bus_message_read_basic(m, 's', &name);
        if (r < 0)
            return r;
        r = ReadProperties(m, &(*out)[name ? name : ""]);
        if (r < 0)
            return r;
        r = sd_bus_message_exit_container(m);
        if (r < 0)
            return r;
    }
    if (r < 0)
        return r;
    return sd_bus_message_exit_container(m);
}

const Value& Get(const Interfaces& in, const char* interface, const char* property) {
    static const Value none;
    auto i = in.find(interface);
    if (i == in.end())
        return none;
    auto p = i->second.find(property);
    return p == i->second.end() ? none : p->second;
}

// A method call that may ask the user: interactive authorization allowed, so that polkit
// hands the question to the desktop's authentication agent.
int NewCall(sd_bus* bus, const std::string& object, const char* interface, const char* member,
            Message* m) {
    int r = sd_bus_message_new_method_call(bus, &m->m, kService, object.c_str(), interface, member);
    if (r < 0)
        return r;
    // Without this header flag the service may refuse instead of letting polkit ask the user
    // through the authentication agent.
    return sd_bus_message_set_allow_interactive_authorization(m->m, 1);
}

// Appends the a{sv} of options: auth.no_user_interaction false, and the given string and int32
// entries.
int AppendOptions(sd_bus_message* m, const std::map<std::string, std::string>& strings,
                  const std::map<std::string, int>& ints) {
    // Once one append fails, the later ones are skipped and its error is returned before the
    // container is closed. String and int entries are appended in key order.
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r < 0)
        return r;
    r = sd_bus_message_append(m, "{sv}", "auth.no_user_interaction", "b", 0);
    for (const auto& [k, v] : strings) {
        if (r >= 0)
            r = sd_bus_message_append(m, "{sv}", k.c_str(), "s", v.c_str());
    }
    for (const auto& [k, v] : ints) {
        if (r >= 0)
            r = sd_bus_message_append(m, "{sv}", k.c_str(), "i", v);
    }
    if (r < 0)
        return r;
    return sd_bus_message_close_container(m);
}

// DeviceNumber is a packed dev_t; for example 2065 unpacks to major 8, minor 17. A drive path with
// no object in the map, such as "/", leaves the drive strings empty and its flags false.
UDisks2Volume VolumeFrom(const std::string& path, const Interfaces& in,
                         const std::map<std::string, Interfaces>& objects) {
    UDisks2Volume v;
    v.object = path;
    v.device = Get(in, kBlock, "Device").s;
    const auto number = static_cast<dev_t>(Get(in, kBlock, "DeviceNumber").t);
    v.major = major(number);
    v.minor = minor(number);
    v.size = Get(in, kBlock, "Size").t;
    v.readOnly = Get(in, kBlock, "ReadOnly").b;
    v.hintSystem = Get(in, kBlock, "HintSystem").b;
    v.hintIgnore = Get(in, kBlock, "HintIgnore").b;
    v.label = Get(in, kBlock, "IdLabel").s;
    v.type = Get(in, kBlock, "IdType").s;
    v.hasFilesystem = in.count(kFilesystem) != 0;
    v.mountPoints = Get(in, kFilesystem, "MountPoints").list;
    v.isPartition = in.count(kPartition) != 0;
    v.partitionNumber = static_cast<std::uint32_t>(Get(in, kPartition, "Number").t);
    v.partitionTable = Get(in, kPartition, "Table").s;
    v.isLoop = in.count(kLoop) != 0;
    v.backingFile = Get(in, kLoop, "BackingFile").s;
    v.drive = Get(in, kBlock, "Drive").s;
    auto d = objects.find(v.drive);
    if (d != objects.end()) {
        v.vendor = Get(d->second, kDrive, "Vendor").s;
        v.model = Get(d->second, kDrive, "Model").s;
        v.revision = Get(d->second, kDrive, "Revision").s;
        v.connectionBus = Get(d->second, kDrive, "ConnectionBus").s;
        v.removable = Get(d->second, kDrive, "Removable").b;
        v.mediaRemovable = Get(d->second, kDrive, "MediaRemovable").b;
        v.optical = Get(d->second, kDrive, "Optical").b;
    }
    return v;
}

}  // namespace

// Dismissed must be tested first: its name also starts with the NotAuthorized prefix, which the
// next test matches with rfind at position 0 as a starts-with check.
UDisks2Error::Kind ClassifyUDisks2Error(const std::string& name) {
    using Kind = UDisks2Error::Kind;
    if (name == "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed")
        return Kind::Dismissed;
    // NotAuthorizedCanObtain: polkit would ask, but nobody can answer (no agent runs).
    if (name.rfind("org.freedesktop.UDisks2.Error.NotAuthorized", 0) == 0 ||
        name == "org.freedesktop.DBus.Error.AccessDenied" ||
        name == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired")
        return Kind::NotAuthorized;
    if (name == "org.freedesktop.UDisks2.Error.DeviceBusy")
        return Kind::Busy;
    if (name == "org.freedesktop.UDisks2.Error.NotMounted")
        return Kind::NotMounted;
    if (name == "org.freedesktop.UDisks2.Error.OptionNotPermitted")
        return Kind::OptionNotPermitted;
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
        name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
        name == "org.freedesktop.DBus.Error.Spawn.ServiceNotFound" ||
        name == "org.freedesktop.DBus.Error.NoServer" ||
        name == "org.freedesktop.DBus.Error.Disconnected")
        return Kind::NoService;
    return Kind::Failed;
}

bool IsAuthorizationRefusal(UDisks2Error::Kind kind) {
    return kind == UDisks2Error::Kind::NotAuthorized || kind == UDisks2Error::Kind::Dismissed;
}

// The client owns the bus before the probe, so a failed probe closes the connection when the
// unique_ptr goes out of scope.
std::unique_ptr<UDisks2Client> UDisks2Client::Connect(UDisks2Error* error) {
    sd_bus* bus = nullptr;
    int r = sd_bus_open_system(&bus);
    if (r < 0) {
        if (error) {
            error->kind = UDisks2Error::Kind::NoService;
            error->name.clear();
            error->message = "no system bus: " + ErrnoText(r);
        }
        return nullptr;
    }
    std::unique_ptr<UDisks2Client> client(new UDisks2Client(bus));
    // Asking for the service's version starts it where the bus can, and says whether it is
    // there at all.
    BusError e;
    Message reply;
    r = sd_bus_call_method(bus, kService, "/org/freedesktop/UDisks2/Manager",
                           "org.freedesktop.DBus.Properties", "Get", &e.e, &reply.m, "ss",
                           "org.freedesktop.UDisks2.Manager", "Version");
    if (r < 0) {
        if (error) {
            SetError(error, e.e, r);
            // Whatever stops the service from answering, there is no service to use.
            error->kind = UDisks2Error::Kind::NoService;
            error->message = "the disk service (UDisks2) does not answer: " + error->message;
        }
        return nullptr;
    }
    return client;
}

// Match slots are released before the bus is closed; releasing a slot removes its match.
UDisks2Client::~UDisks2Client() {
    for (sd_bus_slot* s : m_slots)
        sd_bus_slot_unref(s);
    sd_bus_flush_close_unref(m_bus);
}

// The objects map is ordered by path string, which sets the order of the returned volumes.
std::optional<std::vector<UDisks2Volume>> UDisks2Client::Volumes(UDisks2Error* error) {
    BusError e;
    Message reply;
    int r = sd_bus_call_method(m_bus, kService, kRoot, "org.freedesktop.DBus.ObjectManager",
                               "GetManagedObjects", &e.e, &reply.m, "");
    if (r < 0) {
        SetError(error, e.e, r);
        return std::nullopt;
    }
    std::map<std::string, Interfaces> objects;
    r = sd_bus_message_enter_container(reply.m, 'a', "{oa{sa{sv}}}");
    // The r >= 0 test stops the loop after the first read error; at the end of the array r is 0,
    // so the outer container is then exited.
    while (r >= 0 && (r = sd_bus_message_enter_container(reply.m, 'e', "oa{sa{sv}}")) > 0) {
        const char* path = nullptr;
        r = sd_bus_message_read_basic(reply.m, 'o', &path);
        if (r >= 0)
            r = ReadInterfaces(reply.m, &objects[path ? path : ""]);
        if (r >= 0)
            r = sd_bus_message_exit_container(reply.m);
    }
    if (r >= 0)
        r = sd_bus_message_exit_container(reply.m);
    if (r < 0) {
        SetFailure(error, r, "cannot read the disk service's answer");
        return std::nullopt;
    }
    std::vector<UDisks2Volume> volumes;
    // Only objects with a Block interface become volumes; Drive objects serve just as the source
    // of vendor, model and connection strings.
    for (const auto& [path, in] : objects) {
        if (in.count(kBlock))
            volumes.push_back(VolumeFrom(path, in, objects));
    }
    return volumes;
}

std::optional<UDisks2Volume> UDisks2Client::VolumeOf(const std::string& device,
                                                     UDisks2Error* error) {
    // realpath turns a link such as one under /dev/disk/by-label into the node the service
    // reports; when it fails the path is compared as given. Each call fetches the whole object
    // list again.
    char resolved[PATH_MAX];
    const std::string node = ::realpath(device.c_str(), resolved) ? resolved : device;
    auto volumes = Volumes(error);
    if (!volumes)
        return std::nullopt;
    for (UDisks2Volume& v : *volumes) {
        if (v.device == node)
            return std::move(v);
    }
    if (error) {
        error->kind = UDisks2Error::Kind::Failed;
        error->name.clear();
        error->message = node + " is not known to the disk service";
    }
    return std::nullopt;
}

// Only the auth option is sent, so the unmount is never forced.
bool UDisks2Client::Unmount(const std::string& object, UDisks2Error* error) {
    Message call, reply;
    BusError e;
    int r = NewCall(m_bus, object, kFilesystem, "Unmount", &call);
    if (r >= 0)
        r = AppendOptions(call.m, {}, {});
    if (r >= 0)
        r = sd_bus_call(m_bus, call.m, kInteractiveTimeoutUs, &e.e, &reply.m);
    if (r < 0) {
        SetError(error, e.e, r);
        return false;
    }
    return true;
}

std::optional<std::string> UDisks2Client::Mount(const std::string& object,
                                                const std::string& options, UDisks2Error* error) {
    Message call, reply;
    BusError e;
    std::map<std::string, std::string> strings;
    // An empty options string leaves the key out entirely, so the service applies its own
    // defaults.
    if (!options.empty())
        strings["options"] = options;
    int r = NewCall(m_bus, object, kFilesystem, "Mount", &call);
    if (r >= 0)
        r = AppendOptions(call.m, strings, {});
    if (r >= 0)
        r = sd_bus_call(m_bus, call.m, kInteractiveTimeoutUs, &e.e, &reply.m);
    if (r < 0) {
        SetError(error, e.e, r);
        return std::nullopt;
    }
    const char* where = nullptr;
    r = sd_bus_message_read(reply.m, "s", &where);
    if (r < 0) {
        SetFailure(error, r, "cannot read the disk service's answer");
        return std::nullopt;
    }
    return std::string(where ? where : "");
}

int UDisks2Client::OpenDevice(const std::string& object, const std::string& mode, int flags,
                              UDisks2Error* error) {
    Message call, reply;
    BusError e;
    int r = NewCall(m_bus, object, kBlock, "OpenDevice", &call);
    if (r >= 0)
        r = sd_bus_message_append(call.m, "s", mode.c_str());
    // The extra open flags travel as the int32 "flags" entry of the options dictionary.
    if (r >= 0)
        r = AppendOptions(call.m, {}, {{"flags", flags}});
    if (r >= 0)
        r = sd_bus_call(m_bus, call.m, kInteractiveTimeoutUs, &e.e, &reply.m);
    if (r < 0) {
        SetError(error, e.e, r);
        return -1;
    }
    int fd = -1;
    r = sd_bus_message_read(reply.m, "h", &fd);
    // A negative descriptor with a successful read still has to yield an error text, so EBADF
    // stands in for the missing errno.
    if (r < 0 || fd < 0) {
        SetFailure(error, r < 0 ? r : -EBADF, "cannot read the disk service's answer");
        return -1;
    }
    // The descriptor belongs to the message: keep a copy of our own.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0)
        SetFailure(error, -errno, "cannot keep the device's descriptor");
    return own;
}

// A friend of the client so that this static callback can set its private flag. Every matched
// signal sets it, whatever it carries; returning 0 lets other handlers see the message too.
struct UDisks2Signals {
    static int On(sd_bus_message*, void* self, sd_bus_error*) {
        static_cast<UDisks2Client*>(self)->m_changed = true;
        return 0;
    }
};

bool UDisks2Client::Watch(UDisks2Error* error) {
    // The bus delivers signals of a well-known name to whoever owns it now; the service's own
    // coming and going is the bus's NameOwnerChanged for that name.
    static const char* const kRules[] = {
        "type='signal',sender='org.freedesktop.UDisks2',path='/org/freedesktop/UDisks2',"
        "interface='org.freedesktop.DBus.ObjectManager',member='InterfacesAdded'",
        "type='signal',sender='org.freedesktop.UDisks2',path='/org/freedesktop/UDisks2',"
        "interface='org.freedesktop.DBus.ObjectManager',member='InterfacesRemoved'",
        "type='signal',sender='org.freedesktop.UDisks2',"
        "path_namespace='/org/freedesktop/UDisks2',"
        "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'",
        "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
        "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
        "arg0='org.freedesktop.UDisks2'",
    };
    // A failure partway leaves the slots already added in m_slots, released by the destructor.
    // Calling Watch twice adds each match twice.
    for (const char* rule : kRules) {
        sd_bus_slot* slot = nullptr;
        int r = sd_bus_add_match(m_bus, &slot, rule, &UDisks2Signals::On, this);
        if (r < 0) {
            SetFailure(error, r, "cannot follow the disk service");
            return false;
        }
        m_slots.push_back(slot);
    }
    return true;
}

int UDisks2Client::Fd() const {
    return sd_bus_get_fd(m_bus);
}

short UDisks2Client::Events() const {
    const int e = sd_bus_get_events(m_bus);
    // Falls back to POLLIN when the bus cannot say which events it waits for.
    return static_cast<short>(e < 0 ? POLLIN : e);
}

// The bus's deadline is an absolute CLOCK_MONOTONIC time in microseconds, UINT64_MAX meaning none.
// The wait rounds up so a timer never fires early: 1500 microseconds left gives 2 ms. Results past
// INT_MAX are clamped.
int UDisks2Client::TimeoutMs() const {
    std::uint64_t until = 0;
    if (sd_bus_get_timeout(m_bus, &until) < 0 || until == UINT64_MAX)
        return -1;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1000000 +
                                static_cast<std::uint64_t>(now.tv_nsec) / 1000;
    if (until <= nowUs)
        return 0;
    const std::uint64_t ms = (until - nowUs + 999) / 1000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

bool UDisks2Client::Process() {
    // sd_bus_process returns a positive value while it handled something, so this drains every
    // queued message and runs the match callbacks; 0 or an error ends the loop.
    while (sd_bus_process(m_bus, nullptr) > 0) {
    }
    const bool changed = m_changed;
    // Clearing the flag reports each batch of changes once.
    m_changed = false;
    return changed;
}

bool UDisks2Client::Connected() const {
    return sd_bus_is_open(m_bus) > 0;
}

}  // namespace kov
