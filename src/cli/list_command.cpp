/*
 * Lists the removable drives for the --list command, as an aligned text table or as a JSON array.
 * RunList rescans the shared drive list, copies its entries through ListedDrives, and hands the
 * copies to one of the two formatters. The table formatter builds every cell first, then measures
 * each column in characters, and only then writes the lines. The JSON formatter builds one
 * JsonObject per drive.
 */
#include "cli/list_command.h"

#include <cstdio>

#include "base/capacity_text.h"
#include "cli/json_writer.h"
#include "cli/utf8_text.h"
#include "drives/udisk_info_list.h"

namespace kov {

namespace {

// Columns are aligned by characters, not bytes, so that a label in Chinese or with accents
// does not push the rest of its line out of place.
std::size_t Width(const std::string& text) {
    std::size_t width = 0;
    // Every byte that is not a UTF-8 continuation byte (10xxxxxx) counts as one character. For
    // example, "é" (C3 A9) counts 1 and "Café" counts 4.
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80)
            ++width;
    }
    return width;
}

// A cell of the table: outside text made inert for the terminal, "-" when there is none.
std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : ForTerminal(text);
}

std::vector<UDiskInfo> ListedDrives() {
    UDiskInfoList& list = UDiskInfoList::Instance();
    // The list is rescanned before it is read, so the output reflects the drives attached now.
    // Each entry is copied, so the returned vector does not depend on the list's later state.
    list.Rescan();
    std::vector<UDiskInfo> drives;
    drives.reserve(static_cast<std::size_t>(list.GetCount()));
    for (int i = 0; i < list.GetCount(); ++i)
        drives.push_back(*list.GetAt(i));
    return drives;
}

}  // namespace

std::string FormatDriveTable(const std::vector<UDiskInfo>& drives) {
    std::vector<std::vector<std::string>> rows{{"DRIVE", "DEVICE", "MOUNT POINT", "LABEL", "FS",
                                                "SIZE", "FREE", "SECTOR", "CLUSTER", "CLUSTERS",
                                                "VENDOR", "PRODUCT"}};
    for (const UDiskInfo& d : drives) {
        // One factor is widened to 64 bits before the multiplication, so the cluster size is
        // computed in 64 bits.
        std::uint64_t cluster = std::uint64_t{d.sectorsPerCluster} * d.bytesPerSector;
        // The braced form builds a two-character string from the letter and a colon, for example
        // "E:".
        rows.push_back({std::string{d.letter, ':'}, OrDash(d.device), OrDash(d.root),
                        OrDash(d.label), OrDash(d.fileSystem),
                        FormatCapacity(static_cast<std::int64_t>(d.totalBytes)),
                        FormatCapacity(static_cast<std::int64_t>(d.freeBytes)),
                        std::to_string(d.bytesPerSector), std::to_string(cluster),
                        std::to_string(d.totalClusters), OrDash(d.vendor), OrDash(d.product)});
    }
    // The header row is measured too, so each column is at least as wide as its heading.
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], Width(row[i]));
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // Every cell but the last is padded to its column's width plus two spaces, which
            // leaves no trailing blanks. For example, "E:" under "DRIVE" (width 5) gets 5 − 2 + 2
            // = 5 spaces.
            if (i + 1 < row.size())
                line += std::string(widths[i] - Width(row[i]) + 2, ' ');
        }
        text += line + "\n";
    }
    return text;
}

std::string FormatDriveJson(const std::vector<UDiskInfo>& drives) {
    std::string text = "[";
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const UDiskInfo& d = drives[i];
        JsonObject j;
        j.Add("letter", std::string(1, d.letter))
            .Add("name", DriveDisplayName(d))
            .Add("device", d.device)
            .Add("root", d.root)
            .Add("label", d.label)
            .Add("file_system", d.fileSystem)
            .Add("total_bytes", d.totalBytes)
            .Add("free_bytes", d.freeBytes)
            .Add("capacity", FormatCapacity(static_cast<std::int64_t>(d.totalBytes)))
            .Add("bytes_per_sector", std::uint64_t{d.bytesPerSector})
            .Add("sectors_per_cluster", std::uint64_t{d.sectorsPerCluster})
            .Add("total_clusters", std::uint64_t{d.totalClusters})
            .Add("free_clusters", std::uint64_t{d.freeClusters})
            .Add("vendor", d.vendor)
            .Add("product", d.product)
            .Add("revision", d.revision);
        // The comma goes before every object but the first, so an empty list gives "[]".
        if (i != 0)
            text += ",";
        text += j.Text();
    }
    return text + "]";
}

int RunList(bool json) {
    std::vector<UDiskInfo> drives = ListedDrives();
    // With --json the array is printed even when it is empty. Without it, an empty list only
    // writes a note to stderr, so stdout stays empty.
    if (json) {
        std::printf("%s\n", FormatDriveJson(drives).c_str());
    } else if (drives.empty()) {
        std::fprintf(stderr, "No removable drive with a mounted file system is attached.\n");
    } else {
        std::fputs(FormatDriveTable(drives).c_str(), stdout);
    }
    return 0;
}

}  // namespace kov
