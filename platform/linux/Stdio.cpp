#include "platform/Stdio.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/Errors.h"
#include "platform/linux/ErrnoMap.h"
#include "platform/linux/Utf.h"

namespace Platform {
namespace {

// Text-mode reading: a carriage return directly before a line feed is dropped. A carriage return at
// the end of one read is held back until the next byte shows what follows it.
struct TextReader {
    std::FILE* file;
    bool pendingReturn = false;
};

ssize_t TextRead(void* cookie, char* buffer, size_t size)
{
    auto* reader = static_cast<TextReader*>(cookie);
    size_t out = 0;
    while (out < size) {
        int c = std::fgetc(reader->file);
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
                    std::ungetc(c, reader->file);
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
    std::FILE* file = std::fopen(Detail::ToNativePath(path).c_str(), "rb");
    if (file == nullptr) {
        Detail::SetLastErrorFromErrno();
        return nullptr;
    }
    if (modeText == u"rb") return file;

    auto* reader = new TextReader{file};
    cookie_io_functions_t functions{};
    functions.read = TextRead;
    functions.close = TextClose;
    std::FILE* text = fopencookie(reader, "r", functions);
    if (text == nullptr) {
        Detail::SetLastErrorFromErrno();
        std::fclose(file);
        delete reader;
    }
    return text;
}

}  // namespace Platform
