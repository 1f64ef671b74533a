#pragma once

#include <string>
#include <string_view>

namespace Tarn::Test {

/// The text with one edit of whole words, phrases or statements, for which `donor` supplies the material. Edits of
/// single bytes seldom get past a parser; these do often enough to keep the passes behind it busy.
std::string mutateTokens(std::string_view text, std::string_view donor, unsigned seed);

}  // namespace Tarn::Test
