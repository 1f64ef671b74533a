/*
 * Holds the state of one parse and turns the problems found on the way into diagnostics. An error
 * is appended to the caller's list and raises errorCount, which parseSourceStrings tests at the
 * end, whereas a warning leaves that verdict alone. Extension checks end in these same two
 * reports.
 */
#include "parser/grammar/ParseContext.h"

#include "parser/Message.h"

namespace Tarn::DazedIdarodar {

ParseContext::ParseContext(TSymbolTable& symbolTable, SyntaxTreeBuilder& treeBuilder, EShLanguage language,
                           Diagnostics* diagnostics, SharedPtr<const FunctionLibrary> functionLibrary,
                           bool metadataOnly)
    : treeBuilder(treeBuilder),
      symbolTable(symbolTable),
      diagnostics(diagnostics),
      language(language),
      functionLibrary(std::move(functionLibrary)),
      metadataOnly(metadataOnly) {}

void ParseContext::initializeExtensionBehavior() {
    extensionBehavior["GL_ARB_texture_rectangle"] = BehaviorRequire;
    extensionBehavior[TarnString(kArrayObjectsExtension)] = BehaviorEnable;
}

void ParseContext::reportParseError(TSourceLoc loc, std::string_view reason, std::string_view token,
                                    std::string_view extra) {
    // Just the part of the extra text past 399 characters is lost; substr returns a shorter text
    // whole.
    constexpr size_t kMaxExtraLength = 399;
    diagnostics->emplace_back(loc.inputStringId, loc.line,
                              message("'", token, "' : ", reason, " ", extra.substr(0, kMaxExtraLength)), Error);
    ++errorCount;
}

void ParseContext::reportParseWarning(TSourceLoc loc, std::string_view text) {
    diagnostics->emplace_back(loc.inputStringId, loc.line, TarnString(text), Warning);
}

// Require and Enable pass in silence. A refusal has already been counted as an error here, so the
// caller need not report it again.
bool ParseContext::checkExtension(TSourceLoc loc, std::string_view extension) {
    const ExtensionBehavior behavior = extensionBehavior[TarnString(extension)];
    if (behavior == BehaviorWarn) reportParseWarning(loc, message("extension ", extension, " is being used"));
    if (behavior == BehaviorDisable) reportParseError(loc, "extension", extension, "is disabled");
    return behavior == BehaviorDisable;
}

// Without the test for an empty library name the result could be a bare "::name". In library
// "util", "f" becomes "util::f".
TarnString ParseContext::qualifyLibraryName(const TarnString& name) const {
    return language == EShLangLibrary && !libraryName.empty() ? qualifiedName(libraryName, name) : name;
}

TarnString qualifiedName(const TarnString& library, const TarnString& name) {
    return library + "::" + name;
}

}  // namespace Tarn::DazedIdarodar
