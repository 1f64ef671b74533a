/*
 * Reads a module back from its text listing. The text is loaded whole and split into tokens, and
 * the sections are taken in a fixed order: module name, transformation profile, globals,
 * functions. Calls are tied to their callees only after the last function, and users are counted
 * at the end if the profile calls for it.
 */
#include "tarnir/text/IRParser.h"

#include <istream>

#include "platform/os/FloatingPointMode.h"
#include "tarnir/model/Model.h"
#include "tarnir/text/reader/FunctionReader.h"
#include "tarnir/text/reader/LiteralReader.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

using Words = VKIRConstants;

TarnString readAll(std::istream& in) {
    TarnString text;
    // The last chunk is usually short, which makes read fail although it delivered bytes, hence
    // the test of gcount. A text of 5000 bytes arrives as 4096 and then 904; the third read
    // delivers nothing and ends the loop.
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) text.append(buffer, in.gcount());
    // A stream that broke between two functions would otherwise pass for a shorter listing.
    TARN_CHECK(!in.bad(), "The listing could not be read to its end");
    return text;
}

void expectSection(Tokenizer& tokens, std::string_view word) {
    tokens.expectToken(word);
    tokens.expectToken(":");
}

/// Whether a profile such as "SCF OPT(DCE* {APR DCE*}^3)" has a blank between these two tokens.
bool isSpaced(std::string_view previous, std::string_view token) {
    const bool bOpens = previous == Words::optimization_ || previous == "(" || previous == "{" || previous == "^";
    // The caret is matched as a prefix here and as a whole token above, so "^3" stays closed up
    // whether it comes as one token or two.
    const bool bCloses = token == ")" || token == "}" || token == "*" || token.starts_with('^');
    return !previous.empty() && !bOpens && !bCloses;
}

TarnString deserializeProfile(Tokenizer& tokens) {
    TarnString profile;
    std::string_view previous;
    while (!tokens.atEnd() && tokens.peek() != Words::globalsTag_) {
        const std::string_view token = tokens.getNextToken();
        if (isSpaced(previous, token)) profile += ' ';
        profile += token;
        previous = token;
    }
    return profile;
}

void deserializeGlobal(Tokenizer& tokens, const ModulePtr& pModule) {
    const TypePtr pType = deserializeType(tokens);
    const Identifier id = tokens.deserializeIdentifier(pModule->name());
    skipUseCount(tokens);
    tokens.expectToken(";");
    const VariableValuePtr pGlobal =
        VariableValue::createGlobal(id.name(), VariableValue::kNoParseTreeId, pType,
                                    pType->isPointer() ? VariableValue::ReadWrite : VariableValue::Read, pModule);
    // createGlobal was given only the name; this restores the whole identifier as listed.
    pGlobal->setId(id);
    pModule->addGlobal(pGlobal);
}

void deserializeFunctions(Tokenizer& tokens, const ModulePtr& pModule) {
    TarnVector<PendingOperand> callees;
    while (!tokens.atEnd()) deserializeFunction(tokens, pModule, callees);
    // A call may name a function that stands further down, so its operand holds a placeholder
    // until all functions exist. The placeholder is read through a reference into that operand and
    // must not be used once setOperand has replaced it.
    for (const auto& [pCall, index] : callees) {
        const UnresolvedValue& placeholder = *as<UnresolvedValue>(pCall->operand(index));
        const FunctionPtr pCallee = pModule->findFunction(placeholder.id().name());
        TARN_CHECK(pCallee, "false");
        pCall->setOperand(index, FunctionPointerValue::create(pCallee, placeholder.containingFunction()));
    }
}

}  // namespace

ModulePtr IRParser::deserializeModule(std::istream& in) const {
    const OS::TextFloatingPointMode floatingPointMode;
    const TarnString text = readAll(in);
    Tokenizer tokens(text);

    expectSection(tokens, Words::moduleTag_);
    const ModulePtr pModule = Module::create(tokens.name());
    expectSection(tokens, Words::transformationsTag_);
    pModule->setTransformationProfile(deserializeProfile(tokens));
    expectSection(tokens, Words::globalsTag_);
    while (tokens.peek() != Words::functionsTag_) deserializeGlobal(tokens, pModule);
    expectSection(tokens, Words::functionsTag_);
    deserializeFunctions(tokens, pModule);

    // Before SSA conversion, reads are unresolved names and not links to definitions, so users are
    // counted only when the profile records that step.
    if (pModule->transformationProfile().find(Words::ssaReduction_) != TarnString::npos) pModule->calculateUses();
    return pModule;
}

void IRParser::tokenizeStream(std::istream& in, TarnVector<TarnString>& tokens) const {
    const TarnString text = readAll(in);
    tokens.clear();
    // Each token is copied into a string of its own, because the text it was cut from ends with
    // this call.
    for (Tokenizer tokenizer(text); !tokenizer.atEnd();) tokens.emplace_back(tokenizer.getNextToken());
}

ModulePtr Module::deserialize(std::istream& in) {
    return IRParser().deserializeModule(in);
}

}  // namespace Tarn::DazedIdarodar::ir
