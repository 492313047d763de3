#include "platform/linux/fs/CommandLineSplitter.h"

namespace Platform::Detail {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line)
{
    std::vector<std::u16string> fields;
    if (line.empty()) return fields;
    std::size_t i = 0;

    // The program name knows no escapes: a path cannot hold a double quote.
    std::u16string first;
    if (line[0] == u'"') {
        for (i = 1; i < line.size() && line[i] != u'"'; ++i) first.push_back(line[i]);
        if (i < line.size()) ++i;
    } else {
        for (; i < line.size() && !(line[i] >= 1 && line[i] <= 0x20); ++i) first.push_back(line[i]);
    }
    fields.push_back(std::move(first));

    for (;;) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size()) break;
        std::u16string field;
        bool quoted = false;
        while (i < line.size() && (quoted || !IsBlank(line[i]))) {
            if (line[i] == u'\\') {
                std::size_t run = 0;
                while (i < line.size() && line[i] == u'\\') {
                    ++run;
                    ++i;
                }
                if (i < line.size() && line[i] == u'"') {
                    field.append(run / 2, u'\\');
                    if (run % 2) {
                        field.push_back(u'"');
                        ++i;
                    }
                    // An even run leaves the quote to toggle quoting below.
                } else {
                    field.append(run, u'\\');
                }
                continue;
            }
            if (line[i] == u'"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    field.push_back(u'"');
                    quoted = false;
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            field.push_back(line[i++]);
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

}  // namespace Platform::Detail
