#include "parser/preprocessor/Settings.h"

#include "parser/Message.h"
#include "parser/grammar/ParseContext.h"

namespace Tarn::DazedIdarodar {
namespace {

constexpr std::pair<std::string_view, ExtensionBehavior> kBehaviors[] = {
    {"require", BehaviorRequire}, {"enable", BehaviorEnable}, {"warn", BehaviorWarn}, {"disable", BehaviorDisable}};

ExtensionBehavior extensionBehaviorFromName(PreprocessorContext& context, std::string_view name) {
    for (const auto& [behaviorName, behavior] : kBehaviors) {
        if (behaviorName == name) return behavior;
    }
    // An unknown behavior is reported and then treated as "disable", so setExtensionBehavior()
    // still goes on to change the extension's entry.
    context.reportError(message("behavior '", name, "' is not supported"));
    return BehaviorDisable;
}

/// Reads "name ( on )" or "name ( off )" into the flag.
void applySwitch(PreprocessorContext& context, TSourceLoc loc, std::span<const std::string_view> words, bool& bFlag) {
    const std::string_view name = words[0];
    const auto report = [&](const auto&... pieces) { context.reportError(loc, message(pieces...)); };

    // The four words are the name, "(", the value and ")". This check comes first because the
    // lines below index up to words[3].
    if (words.size() != 4) return report(name, " pragma syntax is incorrect");
    if (words[1] != "(") return report("\"(\" expected after '", name, "' keyword");
    if (words[2] != "on" && words[2] != "off") {
        return report("\"on\" or \"off\" expected after '(' for '", name, "' pragma");
    }
    // The flag is set before the last word is checked, so a wrong closing word is reported but the
    // switch takes effect.
    bFlag = words[2] == "on";
    if (words[3] != ")") report("\")\" expected to end '", name, "' pragma");
}

}  // namespace

void applyPragma(PreprocessorContext& context, TSourceLoc loc, std::span<const std::string_view> words) {
    if (words[0] == "optimize") applySwitch(context, loc, words, context.parseContext.pragmaOptimize);
    if (words[0] == "debug") applySwitch(context, loc, words, context.parseContext.pragmaDebug);
}

void setExtensionBehavior(PreprocessorContext& context, std::string_view extension, std::string_view behaviorName) {
    const ExtensionBehavior behavior = extensionBehaviorFromName(context, behaviorName);
    auto& known = context.parseContext.extensionBehavior;

    // "all" stands for the extensions already in the table and can set them to "warn" or
    // "disable"; with the other two behaviors the table is left as it was.
    if (extension == "all") {
        if (behavior == BehaviorRequire || behavior == BehaviorEnable) {
            return context.reportError("extension 'all' cannot have 'require' or 'enable' behavior");
        }
        for (auto& entry : known) entry.second = behavior;
    } else if (const auto found = known.find(extension); found != known.end()) {
        found->second = behavior;
    } else {
        const TarnString unsupported = message("extension '", extension, "' is not supported");
        // A name that is not in the table is not added to it. Requiring such an extension is an
        // error, while "enable", "warn" and "disable" give a warning.
        behavior == BehaviorRequire ? context.reportError(unsupported) : context.reportWarning(unsupported);
    }
}

}  // namespace Tarn::DazedIdarodar
