/*
 * Finds GLSL names by trying candidates against the reserved words and the names already taken.
 * The constructor settles the globals and then the functions, for the whole shader; enterFunction
 * then settles one definition's parameters and locals, against only the globals and functions
 * which that definition uses. The lookups expect an entry to exist, so a local or a parameter can
 * be asked for only while its own definition is the last one entered. A variable that needs
 * several GLSL names gets one stem for which all of them are free.
 */
#include "backend_glsl/ShaderNames.h"

#include <span>

#include "backend_glsl/GLSLTypes.h"
#include "backend_utils/BackEndTypeUtils.h"
#include "backend_utils/IntermediateUtils.h"
#include "backend_utils/LocalsTraverser.h"
#include "common/NumberText.h"

namespace Tarn::DazedIdarodar {
namespace {

using NameSet = TarnHashSet<TarnString>;

// GLSL's keywords, the words that it or its drivers set aside, and its built-in functions: one of ours with such a name
// would hide every overload.
// clang-format off
constexpr std::string_view kReservedWords[] = {
    "abs", "acos", "all", "any", "asin", "asm", "atan", "attribute", "bool", "break", "bvec2", "bvec3", "bvec4", "case",
    "cast", "ceil", "centroid", "clamp", "class", "const", "continue", "cos", "cross", "dFdx", "dFdy", "default",
    "defined", "degrees", "discard", "distance", "dmat2", "dmat2x2", "dmat2x3", "dmat2x4", "dmat3", "dmat3x2",
    "dmat3x3", "dmat3x4", "dmat4", "dmat4x2", "dmat4x3", "dmat4x4", "do", "dot", "double", "dvec2", "dvec3", "dvec4",
    "else", "enum", "equal", "exp", "exp2", "extern", "external", "faceforward", "false", "fixed", "float", "floor",
    "for", "fract", "ftransform", "fvec2", "fvec3", "fvec4", "fwidth", "goto", "greaterThan", "greaterThanEqual",
    "half", "highp", "hvec2", "hvec3", "hvec4", "if", "in", "inline", "inout", "input", "int", "interface", "invariant",
    "inversesqrt", "ivec2", "ivec3", "ivec4", "layout", "length", "lessThan", "lessThanEqual", "log", "log2", "long",
    "lowp", "main", "mat2", "mat2x2", "mat2x3", "mat2x4", "mat3", "mat3x2", "mat3x3", "mat3x4", "mat4", "mat4x2",
    "mat4x3", "mat4x4", "matrixCompMult", "max", "mediump", "min", "mix", "mod", "namespace", "noinline", "noise1",
    "noise2", "noise3", "noise4", "normalize", "not", "notEqual", "out", "output", "packed", "pow", "precision",
    "public", "radians", "reflect", "refract", "return", "sampler1D", "sampler1DShadow", "sampler2D", "sampler2DRect",
    "sampler2DRectShadow", "sampler2DShadow", "sampler3D", "sampler3DRect", "samplerCube", "short", "sign", "sin",
    "sizeof", "smoothstep", "sqrt", "static", "step", "struct", "switch", "tan", "template", "texture1D", "texture2D",
    "this", "true", "typedef", "uniform", "union", "unsigned", "using", "varying", "vec2", "vec3", "vec4", "void",
    "volatile", "while",
};
// clang-format on
static_assert(std::ranges::is_sorted(kReservedWords));

constexpr std::string_view kReservedPrefixes[] = {"gl_", "GL_", "__", "_PROFILE_", kHelperPrefix};

bool isReserved(std::string_view name) {
    // The binary search needs the order asserted above, in which capitals come before small
    // letters: "dFdx" stands before "default".
    return std::ranges::binary_search(kReservedWords, name) ||
           std::ranges::any_of(kReservedPrefixes, [&](std::string_view prefix) { return name.starts_with(prefix); });
}

/// The GLSL names that a variable takes up are its stem with each of these.
std::span<const char* const> suffixesOf(const TIntermSymbol& variable) {
    // These are the suffixes of the uniforms that UniformBinder sets for an input. A uniform added
    // there needs its suffix here, or its name could collide with another variable's.
    static constexpr const char* kImage[] = {kSamplerSuffix,     kOffsetSuffix,           kDeltaSuffix,
                                             kPixelExtentSuffix, kPixelAspectRatioSuffix, kTexelSpaceSuffix,
                                             kTexelSizeSuffix};
    static constexpr const char* kOutput[] = {kPixelExtentSuffix, kPixelAspectRatioSuffix};
    static constexpr const char* kFloatArray[] = {kSamplerSuffix, kDeltaSuffix};
    static constexpr const char* kPlain[] = {""};
    if (variable.isSampler()) return kImage;
    if (variable.getQualifier() == EvqGlobalOutput) return kOutput;
    if (isFloatArray(variable.getType())) return kFloatArray;
    return kPlain;
}

/// The first of "name", "v1_name", "v2_name" and so on that `isFree` accepts.
template <class IsFree>
TarnString firstFree(TarnString name, IsFree isFree) {
    // Colons cannot stand in a GLSL name. "a::b" becomes "axxb", and if that is taken already, the
    // loop goes on to "v1_axxb".
    std::ranges::replace(name, ':', 'x');
    TarnString candidate = name;
    // Each candidate is built from the first name, not from the last candidate: "sin" is reserved,
    // so "v1_sin" is tried, then "v2_sin". The "v" in front also gets a name such as "gl_x" away
    // from the reserved prefixes.
    for (int attempt = 1; !isFree(candidate); ++attempt) candidate = "v" + toText(attempt) + "_" + name;
    return candidate;
}

void take(NameSet& taken, const TIntermSymbol& variable, const TarnString& stem) {
    for (const char* suffix : suffixesOf(variable)) taken.insert(stem + suffix);
}

// A stem is accepted only if it is free with every suffix of the variable; one clash rejects it
// for all of them, so the names of one image keep a common stem. The accepted names are added to
// `taken`, which makes the order of the claims matter: the earlier one keeps its name.
TarnString claim(NameSet& taken, const TIntermSymbol& variable, TarnString name) {
    TarnString stem = firstFree(std::move(name), [&](const TarnString& candidate) {
        return std::ranges::none_of(suffixesOf(variable), [&](const char* suffix) {
            const TarnString whole = candidate + suffix;
            return isReserved(whole) || taken.contains(whole);
        });
    });
    take(taken, variable, stem);
    return stem;
}

// The first child of a definition is the aggregate of its parameters.
const TIntermSequence& parametersOf(const TIntermAggregate& definition) {
    return definition.getSequence().front()->as<TIntermAggregate>()->getSequence();
}

/// What GLSL tells overloads apart by. It sees neither an image's channels nor a float array's length.
TarnString overloadKey(const TIntermAggregate& definition) {
    // The bracket cannot occur in a name, so a name with its key appended stays unambiguous. Two
    // functions `f`, one of a one-channel image and one of a four-channel image, both have the key
    // "(image;", and the second is renamed "v1_f".
    TarnString key = "(";
    for (const TIntermNodePtr& pParameter : parametersOf(definition)) {
        const TType& type = pParameter->as<TIntermTyped>()->getType();
        key += type.isSampler() ? "image;" : isFloatArray(type) ? "array;" : type.getMangledName().c_str();
    }
    return key;
}

// Relies on the order of the enumeration: a qualifier placed between these two counts as a global.
bool isGlobal(TQualifier qualifier) {
    return qualifier == EvqGlobal || (EvqGlobalParameter <= qualifier && qualifier <= EvqGlobalOutput);
}

}  // namespace

ShaderNames::ShaderNames(const TIntermNodePtr& pRoot) {
    NameSet variables;
    const auto nameGlobals = [&](const LocalsTraverser& globals) {
        for (const auto& [id, pGlobal] : globals) {
            // Keyed by qualifier and name, not by id, so a global that turns up under several ids
            // is named once, and UniformBinder can find it by its kernel name.
            auto [entry, bNew] = globals_.try_emplace({pGlobal->getQualifier(), pGlobal->getName()});
            if (bNew) entry->second = claim(variables, *pGlobal, pGlobal->getName());
        }
    };
    // Inputs and outputs choose first, then parameters and dependents, then the remaining globals,
    // so in a clash the later group is renamed.
    nameGlobals(LocalsTraverser(pRoot, EvqGlobalInput, EvqGlobalOutput));
    nameGlobals(LocalsTraverser(pRoot, EvqGlobalParameter, EvqGlobalDependent));
    nameGlobals(LocalsTraverser(pRoot, EvqGlobal));

    NameSet overloads;
    for (const TIntermNodePtr& pNode : pRoot->as<TIntermAggregate>()->getSequence()) {
        if (!isAggregateWithOp(pNode, EOpFunction)) continue;
        const TIntermAggregate& definition = *pNode->as<TIntermAggregate>();
        const TarnString key = overloadKey(definition);
        // A function has to avoid every name of a global, but may share its name with a function
        // of another key: `f` of a float and `f` of a float2 both stay `f`.
        TarnString name = firstFree(TarnString(plainFunctionName(definition.getName())), [&](const auto& candidate) {
            return !isReserved(candidate) && !variables.contains(candidate) && !overloads.contains(candidate + key);
        });
        // This has to come before the next line, which moves the name away.
        overloads.insert(name + key);
        functions_.emplace(definition.getName(), std::move(name));
    }
}

void ShaderNames::enterFunction(TIntermAggregate& definition) {
    // Hiding a global or a function does harm only where it is needed.
    NameSet taken;
    TarnHashSet<int> globalsSeen;
    forEachNode<TIntermTyped>(definition, [&](const TIntermTyped& node) {
        if (const auto* pSymbol = node.as<TIntermSymbol>(); pSymbol && isGlobal(pSymbol->getQualifier())) {
            if (globalsSeen.insert(pSymbol->getId()).second) take(taken, *pSymbol, stem(*pSymbol));
        } else if (const auto* pCall = node.as<TIntermAggregate>(); pCall && pCall->getOp() == EOpFunctionCall) {
            // Taken without a key, because a local of this name would hide every overload of the
            // function.
            taken.insert(functionName(*pCall));
        }
    });

    parameters_ = {};
    unnamedParameters_ = {};
    for (const TIntermNodePtr& pNode : parametersOf(definition)) {
        const TIntermSymbol& parameter = *pNode->as<TIntermSymbol>();
        if (parameter.getName().empty()) {
            // Unnamed parameters become "unused", "v1_unused" and so on. They are told apart by
            // the address of their node, so stem() has to be given the very node that stands in
            // the definition.
            unnamedParameters_[&parameter] = claim(taken, parameter, "unused");
        } else {
            parameters_[parameter.getName()] = claim(taken, parameter, parameter.getName());
        }
    }

    locals_ = {};
    for (const auto& [id, pLocal] : LocalsTraverser(definition.pThis(), EvqTemporary)) {
        // The id keeps locals of one name in different blocks apart: `x` with id 7 becomes "x_7",
        // or "v1_x_7" beside a parameter called "x_7".
        locals_[id] = claim(taken, *pLocal, pLocal->getName() + "_" + toText(id));
    }
}

const TarnString& ShaderNames::stem(const TIntermSymbol& variable) const {
    const TQualifier qualifier = variable.getQualifier();
    if (qualifier == EvqTemporary) return locals_.at(variable.getId());
    if (isGlobal(qualifier)) return globals_.at({qualifier, variable.getName()});
    // Whatever is neither a temporary nor a global is taken for a parameter of the function
    // entered last.
    return variable.getName().empty() ? unnamedParameters_.at(&variable) : parameters_.at(variable.getName());
}

const TarnString& ShaderNames::functionName(const TIntermAggregate& function) const {
    return functions_.at(function.getName());
}

}  // namespace Tarn::DazedIdarodar
