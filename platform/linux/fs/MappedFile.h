#pragma once
// A whole file mapped read-only, for readers that look at a few scattered parts of large files
// (the version resource of an executable) without reading all of it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace Platform::Detail {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False with errno set; an empty regular file maps to an empty span. Anything but a regular
    // file fails with EACCES, as opening one for reading does here.
    bool Map(const std::string& nativePath);
    std::span<const std::uint8_t> Bytes() const { return {static_cast<const std::uint8_t*>(data_), size_}; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace Platform::Detail
