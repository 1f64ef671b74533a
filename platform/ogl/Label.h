#pragma once

// The labels that tell the library's objects from others of the same name, for this folder's sources only.

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "platform/ogl/Api.h"

namespace Tarn::OGL {

/// A serial for a new label, which no other object of the process has had.
inline std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> lastSerial = 0;
    return ++lastSerial;
}

/// Long enough for the prefix and any serial.
using LabelText = std::array<char, 32>;

inline std::string_view labelText(std::uint64_t serial, LabelText& text) {
    constexpr std::string_view kPrefix = "Vornik ";
    std::ranges::copy(kPrefix, text.begin());
    const auto [pEnd, error] = std::to_chars(text.data() + kPrefix.size(), text.data() + text.size(), serial);
    return {text.data(), pEnd};
}

inline void putLabel(GLenum identifier, GLuint name, std::uint64_t serial) {
    LabelText text;
    const std::string_view label = labelText(serial, text);
    glObjectLabel(identifier, name, static_cast<GLsizei>(label.size()), label.data());
}

/// The name must be an object of the kind in the current context: asking about another leaves an error on the host's
/// flag.
inline bool hasLabel(GLenum identifier, GLuint name, std::uint64_t serial) {
    LabelText own, found;
    GLsizei length = 0;
    glGetObjectLabel(identifier, name, static_cast<GLsizei>(found.size()), &length, found.data());
    return std::string_view(found.data(), length) == labelText(serial, own);
}

}  // namespace Tarn::OGL
