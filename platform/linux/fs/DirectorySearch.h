#pragma once
// One running directory enumeration behind a search handle.
#include <dirent.h>

#include <string>

#include "platform/Files.h"
#include "platform/linux/HandleTable.h"

namespace Platform::Detail {

class DirectorySearch : public HandleObject {
public:
    // Splits "directory<sep>pattern"; false with the platform error in `error` when the pattern
    // has no last component or the directory cannot be read.
    bool Start(std::u16string_view fullPattern, DWORD& error);
    ~DirectorySearch() override;

    // The next matching entry; false at the end (error ERROR_NO_MORE_FILES) or on a read error,
    // also when an entry cannot be looked at.
    bool Next(WIN32_FIND_DATAW& data, DWORD& error);

private:
    bool Describe(const std::string& name, const std::u16string& wide, WIN32_FIND_DATAW& data);

    DIR* dir_ = nullptr;
    std::u16string pattern_;
    int dotEntriesLeft_ = 2;  // "." and ".." come before what the file system returns
};

}  // namespace Platform::Detail
