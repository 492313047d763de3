#pragma once
// The version resource of a PE image and the VS_VERSIONINFO tree inside it. Every node is checked
// against its parent before use: lengths that run past the parent are cut to it, nodes without a
// terminated key end the walk, so any byte string can be queried.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/linux/Bytes.h"

namespace Platform::Detail {

// The RT_VERSION resource of an image: name 1 (the usual VS_VERSION_INFO) when present, else the
// first one; among its languages neutral, then en-US, then the first.
std::optional<ByteSpan> FindVersionResource(ByteSpan image);

// The number of bytes GetFileVersionInfoExW needs for a resource: the resource, cut to its root
// node's length; 0 when it is too short to hold a root node.
std::size_t VersionDataSize(ByteSpan resource);

// Copies the resource into a caller's buffer for Query and makes the root node's length no longer
// than what was copied, so that queries on the copy stay inside it. False when capacity cannot
// hold a root node.
bool CopyVersionData(ByteSpan resource, void* data, std::size_t capacity);

struct VersionValue {
    const void* data = nullptr;
    std::uint32_t length = 0;
    bool inCharacters = false;  // length counts UTF-16 units, else bytes
};

// Looks up "\", "\Child\Grandchild", ... in data laid out by CopyVersionData (its root length
// bounds the walk). Keys compare without regard to case. Text values are measured in characters;
// so is everything under StringFileInfo, whose callers read text whatever type a crafted node
// claims, so that they cannot be sent past its end.
std::optional<VersionValue> QueryVersionValue(const void* data, std::u16string_view subBlock);

}  // namespace Platform::Detail
