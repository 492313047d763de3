#include "platform/linux/fs/FileSystemIdentity.h"

#include <dirent.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/linux/fs/PathForms.h"

namespace Platform::Detail {
namespace {

std::optional<std::string> ScanUuidOfDevice(dev_t device)
{
    const std::string root = "/dev/disk/by-uuid/";
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(root.c_str()), closedir);
    if (!dir) return std::nullopt;
    while (dirent* entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.') continue;
        struct stat st;
        if (stat((root + entry->d_name).c_str(), &st) != 0) continue;
        if (S_ISBLK(st.st_mode) && st.st_rdev == device) {
            std::string uuid = entry->d_name;
            for (char& c : uuid) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return uuid;
        }
    }
    return std::nullopt;
}

// The by-uuid scan touches every block device link; one scan per device per process is enough.
std::optional<std::string> UuidOfDevice(dev_t device)
{
    static std::mutex lock;
    static std::map<dev_t, std::optional<std::string>> known;
    std::lock_guard guard(lock);
    auto it = known.find(device);
    if (it == known.end()) it = known.emplace(device, ScanUuidOfDevice(device)).first;
    return it->second;
}

std::string Describe(dev_t device, const struct statfs& fs)
{
    if (auto uuid = UuidOfDevice(device)) return "uuid:" + *uuid;
    std::uint32_t fsid[2];
    static_assert(sizeof(fs.f_fsid) == sizeof(fsid));
    std::memcpy(fsid, &fs.f_fsid, sizeof(fsid));
    char text[96];
    std::snprintf(text, sizeof(text), "dev:%x:%x fsid:%08x%08x type:%llx", major(device), minor(device), fsid[0],
                  fsid[1], static_cast<unsigned long long>(fs.f_type));
    return text;
}

std::array<std::uint8_t, 32> Sha256(std::string_view text)
{
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

FileSystemIdentity IdentityOf(const std::string& description)
{
    FileSystemIdentity identity;
    auto volume = Sha256("volume\n" + description);
    std::memcpy(identity.guid.data(), volume.data(), 16);
    // A name-based GUID of the custom kind (version 8, RFC 9562 variant).
    identity.guid[6] = static_cast<std::uint8_t>((identity.guid[6] & 0x0F) | 0x80);
    identity.guid[8] = static_cast<std::uint8_t>((identity.guid[8] & 0x3F) | 0x80);
    auto journal = Sha256("journal\n" + description);
    for (int i = 7; i >= 0; --i) identity.journalId = (identity.journalId << 8) | journal[i];
    return identity;
}

std::string UnescapeMountField(const std::string& field)
{
    // mountinfo writes space, tab, newline and backslash as three octal digits after a backslash.
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char* d = field.data() + i + 1;
            if (d[0] >= '0' && d[0] <= '3' && d[1] >= '0' && d[1] <= '7' && d[2] >= '0' && d[2] <= '7') {
                out.push_back(static_cast<char>((d[0] - '0') * 64 + (d[1] - '0') * 8 + (d[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

}  // namespace

bool IdentifyFileSystem(int fd, FileSystemIdentity& identity)
{
    struct stat st;
    struct statfs fs;
    if (fstat(fd, &st) != 0 || fstatfs(fd, &fs) != 0) return false;
    identity = IdentityOf(Describe(st.st_dev, fs));
    return true;
}

bool IdentifyFileSystemAt(const std::string& nativePath, FileSystemIdentity& identity)
{
    struct stat st;
    struct statfs fs;
    if (stat(nativePath.c_str(), &st) != 0 || statfs(nativePath.c_str(), &fs) != 0) return false;
    identity = IdentityOf(Describe(st.st_dev, fs));
    return true;
}

std::u16string GuidText(const std::array<std::uint8_t, 16>& guid)
{
    static const char16_t kHex[] = u"0123456789abcdef";
    std::u16string text = u"{";
    for (std::size_t i = 0; i < guid.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back(u'-');
        text.push_back(kHex[guid[i] >> 4]);
        text.push_back(kHex[guid[i] & 0xF]);
    }
    text.push_back(u'}');
    return text;
}

std::u16string VolumeName(const FileSystemIdentity& identity)
{
    return u"\\\\?\\Volume" + GuidText(identity.guid) + u"\\";
}

bool MountPointOf(const std::string& absolutePath, std::string& mountPoint)
{
    if (absolutePath.empty() || absolutePath[0] != '/') {
        errno = EINVAL;
        return false;
    }
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= absolutePath.size()) {
        std::size_t next = absolutePath.find('/', pos);
        if (next == std::string::npos) next = absolutePath.size();
        std::string part = absolutePath.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        pos = next + 1;
    }

    std::unique_ptr<char, void (*)(void*)> resolved(nullptr, std::free);
    for (std::size_t keep = parts.size();; --keep) {
        std::string candidate(keep == 0 ? 1 : 0, '/');
        for (std::size_t i = 0; i < keep; ++i) candidate.append(1, '/').append(parts[i]);
        resolved.reset(realpath(candidate.c_str(), nullptr));
        if (resolved) break;
        if ((errno != ENOENT && errno != ENOTDIR) || keep == 0) return false;
    }

    std::string current = resolved.get();
    struct stat st;
    if (stat(current.c_str(), &st) != 0) return false;
    const dev_t device = st.st_dev;
    while (current != "/") {
        std::size_t cut = current.rfind('/');
        std::string parent = cut == 0 ? "/" : current.substr(0, cut);
        struct stat up;
        if (stat(parent.c_str(), &up) != 0 || up.st_dev != device) break;
        current = std::move(parent);
    }
    mountPoint = current == "/" ? current : current + "/";
    return true;
}

std::vector<std::string> WholeFileSystemMountPoints()
{
    std::vector<std::string> points;
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        if (!(fields >> id >> parent >> device >> root >> mountPoint) || root != "/") continue;
        mountPoint = UnescapeMountField(mountPoint);
        if (mountPoint.back() != '/') mountPoint.push_back('/');
        // A later mount on the same point hides the earlier one; the point is listed once.
        if (std::find(points.begin(), points.end(), mountPoint) == points.end()) points.push_back(mountPoint);
    }
    return points;
}

std::optional<std::string> MountPointOfVolume(std::u16string_view guid)
{
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
        mountPoint = UnescapeMountField(mountPoint);
        FileSystemIdentity identity;
        if (!IdentifyFileSystemAt(mountPoint, identity)) continue;
        std::u16string text = GuidText(identity.guid);
        if (text.size() == guid.size() && StartsWithNoCase(text, guid))
            return mountPoint.back() == '/' ? mountPoint : mountPoint + "/";
    }
    return std::nullopt;
}

}  // namespace Platform::Detail
