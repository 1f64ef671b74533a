#pragma once

#include "backend_glsl/UniformNames.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

/// Chooses the GLSL names of a tree's variables and functions. Each keeps its own name (a local, with its id appended)
/// unless that would collide with a word of GLSL's, one of the shader's fixed names, or another of the tree's.
class ShaderNames {
public:
    /// Names the globals and the functions.
    explicit ShaderNames(const TIntermNodePtr& pRoot);

    /// Names a function's parameters and locals, and forgets those of the last.
    void enterFunction(TIntermAggregate& definition);

    /// A variable's name; for an image or a float array, what the suffixes are appended to.
    const TarnString& stem(const TIntermSymbol& variable) const;
    /// For a call or a definition.
    const TarnString& functionName(const TIntermAggregate& function) const;

    const GlobalStems& globalStems() const { return globals_; }

private:
    GlobalStems globals_;
    TarnHashMap<TarnString, TarnString> functions_;
    TarnHashMap<int, TarnString> locals_;
    TarnHashMap<const TIntermSymbol*, TarnString> unnamedParameters_;
    TarnHashMap<TarnString, TarnString> parameters_;
};

}  // namespace Tarn::DazedIdarodar
