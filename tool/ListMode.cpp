#include "tool/ListMode.h"

#include <cstring>
#include <memory>

#include "cx/Format.h"
#include "cx/str/UtfConvert.h"
#include "engine/cert/CertificateVerifier.h"
#include "engine/support/FileSystemHelper.h"
#include "engine/support/HandleGuard.h"
#include "engine/support/PathText.h"
#include "platform/Errors.h"
#include "platform/FileIdentity.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "platform/Stdio.h"
#include "tool/ShownPath.h"

namespace {

// The column after a 64-digit thumbprint and its blank.
constexpr const char* kUnsignedLine = "                                                                 \"{1}\"\n";

struct StreamCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct ArgvFree {
    void operator()(Platform::LPWSTR* argv) const { Platform::LocalFree(argv); }
};

using PathText::EqualsNoCase;

// Names such as x.ni.dll: the four characters that begin seven before the end are ".ni.".
bool IsNativeImageName(std::u16string_view name)
{
    return name.size() > 6 && EqualsNoCase(name.substr(name.size() - 7, 4), u".ni.");
}

bool IsSkippedName(std::u16string_view name)
{
    return name.size() <= 3 || EqualsNoCase(name.substr(name.size() - 4), u".cat");
}

CX::WString Child(const CX::WString& directory, const char16_t* name)
{
    CX::WString path = directory;
    path.push_back(Platform::kPathSeparator);
    path.append(name);
    return path;
}

}  // namespace

ListMode::ListMode(CertificateVerifier& verifier, std::FILE* output, unsigned workers)
    : output_(output), queue_(verifier, workers)
{}

CX::Status ListMode::Run(const char16_t* listFile)
{
    std::unique_ptr<std::FILE, StreamCloser> list(Platform::_wfopen(listFile, u"rt"));
    if (!list)
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, "Open {1} failed with error {2}", listFile,
                                      Platform::GetLastError());

    char line[kLineBufferSize];
    bool lineWasCut = false;
    while (std::fgets(line, sizeof(line), list.get()) != nullptr) {
        std::size_t length = std::strlen(line);
        // A line that filled the buffer exactly leaves its line feed for the next read: that is
        // the end of the same line, not an empty one.
        if (lineWasCut && length == 1 && line[0] == '\n') {
            lineWasCut = false;
            continue;
        }
        lineWasCut = length == sizeof(line) - 1 && line[length - 1] != '\n';
        if (length > 0 && line[length - 1] == '\n') line[--length] = 0;

        CX::WString wideLine;
        CX::Status status = CX::Str::Utf8ToWide(line, wideLine);
        if (status.IsError()) {
            CX::Print(output_, "Error converting line {1}", line);
            return status;
        }

        int fieldCount = 0;
        std::unique_ptr<Platform::LPWSTR, ArgvFree> fields(Platform::CommandLineToArgvW(wideLine.c_str(), &fieldCount));
        // An empty path would name the root of the file system once a separator is added to it.
        if (!fields || fieldCount != 2 || fields.get()[0][0] == 0) {
            CX::Print(output_, "Error on line {1}\n", wideLine);
            continue;
        }
        ProcessLine(fields.get()[0], fields.get()[1]);
    }

    CX::Print(output_, "Total files:{1}\nSigned files:{2}\nUnsigned NI files:{3}\n", totalFiles_, signedFiles_,
              unsignedNativeImages_);
    CX::Print(output_, "All unique thumbprints:{1}\n", static_cast<std::uint64_t>(allThumbprints_.size()));
    for (const CX::String& thumbprint : allThumbprints_) CX::Print(output_, "{1}\n", thumbprint);
    return CX::Status::Ok();
}

void ListMode::ProcessLine(const char16_t* path, const char16_t* catalogPath)
{
    CX::Print(output_, "Process path:\"{1}\" catpath:\"{2}\"\n", ShownPath(path), ShownPath(catalogPath));

    ThumbprintSet lineThumbprints;
    CX::WString root(path);
    ancestors_.clear();
    if (EnterDirectory(root)) {
        WalkDirectory(root, lineThumbprints);
        ancestors_.pop_back();
    }
    ReportQueued(lineThumbprints, 0);

    CX::Print(output_, "\n");
    CX::Print(output_, "Unique thumbprints:{1}\n", static_cast<std::uint64_t>(lineThumbprints.size()));
    for (const CX::String& thumbprint : lineThumbprints) {
        allThumbprints_.insert(thumbprint);
        CX::Print(output_, "{1}\n", thumbprint);
    }
    CX::Print(output_, "\n\n");
}

// Records the directory as an ancestor of what is walked below it; false when it already is one
// (a link or mount that leads back up the tree), so the walk never recurses without end. A
// directory whose identity cannot be read is walked all the same: its enumeration decides.
bool ListMode::EnterDirectory(const CX::WString& directory)
{
    Platform::HANDLE handle =
        Platform::CreateFileW(directory.c_str(), Platform::FILE_READ_ATTRIBUTES, TQ::FileSystemHelper::kShareAll,
                              nullptr, Platform::OPEN_EXISTING, Platform::FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    DirectoryIdentity identity{0, 0};
    bool known = false;
    if (handle != Platform::INVALID_HANDLE_VALUE && handle != nullptr) {
        Platform::BY_HANDLE_FILE_INFORMATION information{};
        if (Platform::GetFileInformationByHandle(handle, &information)) {
            identity = {information.dwVolumeSerialNumber,
                        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
            known = true;
        }
        Platform::CloseHandle(handle);
    }
    if (known) {
        for (const DirectoryIdentity& ancestor : ancestors_)
            if (ancestor == identity) return false;
    }
    ancestors_.push_back(known ? identity : DirectoryIdentity{0xFFFFFFFF, ancestors_.size()});
    return true;
}

void ListMode::WalkDirectory(const CX::WString& directory, ThumbprintSet& lineThumbprints)
{
    CX::WString pattern = directory;
    pattern.push_back(Platform::kPathSeparator);
    pattern.push_back(u'*');

    Platform::WIN32_FIND_DATAW entry{};
    FindGuard search(Platform::FindFirstFileW(pattern.c_str(), &entry));
    if (!search.Valid()) {
        ReportUnreadableDirectory(directory, Platform::GetLastError(), lineThumbprints);
        return;
    }
    do {
        std::u16string_view name(entry.cFileName);
        if (name == u"." || name == u"..") continue;
        if (entry.dwFileAttributes & Platform::FILE_ATTRIBUTE_DIRECTORY) {
            CX::WString child = Child(directory, entry.cFileName);
            if (EnterDirectory(child)) {
                WalkDirectory(child, lineThumbprints);
                ancestors_.pop_back();
            }
            continue;
        }
        if (entry.dwFileAttributes & Platform::FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (IsSkippedName(name)) continue;
        ExamineFile(Child(directory, entry.cFileName), directory.size() + 1, lineThumbprints);
    } while (Platform::FindNextFileW(search.Get(), &entry));
    ReportUnreadableDirectory(directory, Platform::GetLastError(), lineThumbprints);
}

// A folder that exists but could not be read, wholly or in part, is an error line and counts as a
// file, so that it cannot vanish from the report. One that is not there or is no folder (a list
// line may name a file) contributes nothing, as it always has.
void ListMode::ReportUnreadableDirectory(const CX::WString& directory, std::uint32_t error,
                                         ThumbprintSet& lineThumbprints)
{
    switch (error) {
    case Platform::ERROR_SUCCESS:
    case Platform::ERROR_NO_MORE_FILES:
    case Platform::ERROR_FILE_NOT_FOUND:
    case Platform::ERROR_PATH_NOT_FOUND:
    case Platform::ERROR_DIRECTORY: return;
    default: break;
    }
    Examination folder;
    folder.path = directory;
    folder.folderError = error;
    queue_.Push(std::move(folder));
    ReportQueued(lineThumbprints, queue_.Window());
}

void ListMode::ExamineFile(const CX::WString& path, std::size_t nameOffset, ThumbprintSet& lineThumbprints)
{
    Examination file;
    file.path = path;
    file.nameOffset = nameOffset;
    queue_.Push(std::move(file));
    ReportQueued(lineThumbprints, queue_.Window());
}

void ListMode::ReportQueued(ThumbprintSet& lineThumbprints, std::size_t keep)
{
    while (queue_.Size() > keep) Report(queue_.PopOldest(), lineThumbprints);
}

void ListMode::Report(const Examination& examination, ThumbprintSet& lineThumbprints)
{
    ++totalFiles_;
    const CX::String shown = ShownPath(examination.path);
    if (examination.folderError != 0) {
        CX::Print(output_, "Error {1} \"{2}\"\n", examination.folderError, shown);
        return;
    }
    if (examination.status.IsError()) {
        CX::Print(output_, "Error {1} \"{2}\"\n", examination.status.code, shown);
        return;
    }
    if (!examination.isSigned) {
        if (IsNativeImageName(std::u16string_view(examination.path).substr(examination.nameOffset)))
            ++unsignedNativeImages_;
        CX::Print(output_, kUnsignedLine, shown);
        return;
    }

    ++signedFiles_;
    for (const SignatureResult& result : examination.results) {
        for (const Thumbprint& thumbprint : result.thumbprints) {
            const ThumbprintText text = ToText(thumbprint);
            lineThumbprints.emplace(text.digits);
            CX::Print(output_, "{1} \"{2}\"\n", text.digits, shown);
        }
    }
}
