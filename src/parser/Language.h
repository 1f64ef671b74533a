#pragma once

namespace Tarn::DazedIdarodar {

/// The three kinds of source that share the one grammar.
enum EShLanguage { EShLangKernel, EShLangLibrary, EShLangGeneralPurpose };

}  // namespace Tarn::DazedIdarodar
