#include "platform/Stdio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/Errors.h"
#include "platform/linux/ErrnoMap.h"
#include "platform/linux/Utf.h"

namespace Platform {
namespace {

constexpr int kControlZ = 0x1A;

// Reads no more than the size the file had when it was opened, so that a file whose size the file
// system does not report (a pseudo-file, which says 0) never blocks the reader. Text mode: a
// carriage return directly before a line feed is dropped, and Ctrl-Z ends the file. A carriage
// return at the end of one read is held back until the next byte shows what follows it.
struct TextReader {
    std::FILE* file;
    off_t remaining;
    bool text;
    bool pendingReturn = false;
};

int NextByte(TextReader& reader)
{
    if (reader.remaining <= 0) return EOF;
    int c = std::fgetc(reader.file);
    if (c == EOF) return EOF;
    --reader.remaining;
    if (reader.text && c == kControlZ) {
        reader.remaining = 0;
        return EOF;
    }
    return c;
}

ssize_t TextRead(void* cookie, char* buffer, size_t size)
{
    auto* reader = static_cast<TextReader*>(cookie);
    size_t out = 0;
    while (out < size) {
        int c = NextByte(*reader);
        if (!reader->text) {
            if (c == EOF) break;
            buffer[out++] = static_cast<char>(c);
            continue;
        }
        if (c == EOF) {
            if (std::ferror(reader->file)) return out > 0 ? static_cast<ssize_t>(out) : -1;
            if (reader->pendingReturn) {
                reader->pendingReturn = false;
                buffer[out++] = '\r';
            }
            break;
        }
        if (reader->pendingReturn) {
            reader->pendingReturn = false;
            if (c != '\n') {
                buffer[out++] = '\r';
                if (out == size) {
                    // Not consumed: give the byte back, with its place in the bound.
                    std::ungetc(c, reader->file);
                    ++reader->remaining;
                    break;
                }
            }
        }
        if (c == '\r') {
            reader->pendingReturn = true;
            continue;
        }
        buffer[out++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    return static_cast<ssize_t>(out);
}

int TextClose(void* cookie)
{
    auto* reader = static_cast<TextReader*>(cookie);
    int result = std::fclose(reader->file);
    delete reader;
    return result;
}

}  // namespace

std::FILE* _wfopen(LPCWSTR path, LPCWSTR mode)
{
    if (path == nullptr || mode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string_view modeText(mode);
    if (modeText != u"r" && modeText != u"rb" && modeText != u"rt") {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Non-blocking, so that a pipe without a writer is refused instead of waited for.
    int fd;
    do {
        fd = open(Detail::ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Detail::SetLastErrorFromErrno();
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        Detail::SetLastErrorFromErrno();
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        // Directories, devices, pipes and sockets: nothing to read as a file.
        SetLastError(ERROR_ACCESS_DENIED);
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        Detail::SetLastErrorFromErrno();
        close(fd);
        return nullptr;
    }

    auto* reader = new TextReader{file, st.st_size, modeText != u"rb"};
    cookie_io_functions_t functions{};
    functions.read = TextRead;
    functions.close = TextClose;
    std::FILE* stream = fopencookie(reader, "r", functions);
    if (stream == nullptr) {
        Detail::SetLastErrorFromErrno();
        std::fclose(file);
        delete reader;
    }
    return stream;
}

}  // namespace Platform
