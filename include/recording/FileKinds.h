#pragma once

// The kinds of file kestplay writes: the public FileKind and NamedFileKind
// (kestplay/FileKinds.hpp).

#include "kestplay/FileKinds.hpp"

#include <optional>
#include <string>
#include <string_view>

using kestplay::FileKind;
using kestplay::NamedFileKind;

// The kind the name's extension (in any letter case) says, if it is one of those kestplay
// writes; none for a name without an extension or with another one.
std::optional<NamedFileKind> fileKindOf(std::string_view path);

// The extension of the name's last part, its dot included (".FLAC"); empty for none.
std::string extensionOf(std::string_view path);
