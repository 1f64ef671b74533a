#pragma once

#include <string_view>

namespace Host {

enum class SourceKind { kernel, library, unsure };

/// What a source declares, a kernel or a function library, read from its text as the front end reads it, as far as
/// the keyword of the declaration: a text that breaks off behind the keyword still tells. A directive that may change
/// what the front end sees there, a condition or a macro of the keyword's name, leaves it unsure, as does a text that
/// declares neither.
SourceKind declaredKind(std::string_view source);

}  // namespace Host
