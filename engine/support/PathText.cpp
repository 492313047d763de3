#include "engine/support/PathText.h"

#include <cstddef>

#include "cx/StatusCode.h"

namespace PathText {
namespace {

constexpr std::size_t kGuidTextLength = 38;  // "{" + 36 + "}"

}  // namespace

CX::Status ExtractGuid(std::u16string_view text, CX::WString& guid)
{
    std::size_t open = text.find(u'{');
    if (open == std::u16string_view::npos)
        return CX::Status::FromText(CX::StatusCode::InvalidArgument, "'{' not found");
    std::size_t close = text.find(u'}', open + 1);
    if (close == std::u16string_view::npos)
        return CX::Status::FromText(CX::StatusCode::InvalidArgument, "'}' not found");
    if (close - open != kGuidTextLength - 1)
        return CX::Status::FromText(CX::StatusCode::InvalidArgument, "Invalid size");
    guid.assign(text.substr(open, kGuidTextLength));
    return CX::Status::Ok();
}

}  // namespace PathText
