#pragma once

#include "backend_obc/OBCRegisterFile.h"
#include "backend_obc/ProgramWriter.h"
#include "common/TSourceLoc.h"

namespace Tarn::DazedIdarodar::obc {

/// What one compile has so far: the program, the registers, and the places of variables and images.
///
/// A reservation takes the lowest free components, and a component is free once its last value is destroyed. So the
/// order in which the compiler makes and drops values decides every register number: whatever reserves or emits goes
/// into a named local, never into an argument list, whose order of evaluation is open.
class OBCCompilerState {
public:
    OBCProgram& program() { return program_; }

    void emit(Opcode opcode, const OBCValue& dest, const OBCValue& src) {
        emitVectorInstruction(program_, opcode, dest, src);
    }

    OBCValue reserveForType(const TType& type);
    OBCValue reserveVectorOfType(RegisterType type, int nComponents);
    OBCValue reserveLike(const OBCValue& value);
    /// Where a comparison leaves its result, until the next one.
    OBCValue comparisonComponents(int count) const { return comparisonRegister_.subset(0, count); }

    /// Variables keep their registers to the end of the compile.
    const OBCValue& declareVariable(int id, const TType& type);
    /// Declares the variable if this is its first mention.
    const OBCValue& lookUpVariable(int id, const TType& type);
    /// Whether the value reads some of the variable's registers. A variable not declared yet has none.
    bool sharesRegisters(const OBCValue& value, int variableId) const;

    const OBCValue& declareOutCoord();
    const OBCValue& outCoord() const { return outCoord_; }

    /// Where the statement or declaration being compiled stands, for a register file that is full. It is not put back
    /// after a nested statement, so that it still tells after the exception has left them all.
    TSourceLoc statementLoc() const { return statementLoc_; }
    void compileAt(TSourceLoc loc) { statementLoc_ = loc; }

    int declareTexture(int id) { return textureIndices_[id] = nextTextureIndex_++; }
    int textureIndexOf(int id) { return textureIndices_[id]; }

private:
    OBCRegisterFile& registerFileFor(RegisterType type) {
        return type == REGISTER_INT ? intRegisters_ : floatRegisters_;
    }

    OBCProgram program_;
    TarnHashMap<int, OBCValue> variableMap_;
    TarnHashMap<int, int> textureIndices_;
    int nextTextureIndex_ = 0;
    OBCRegisterFile intRegisters_{REGISTER_INT};
    OBCRegisterFile floatRegisters_{REGISTER_FLOAT};
    OBCValue comparisonRegister_ = intRegisters_.reserve(0, OBCUtils::kMaskXYZW);
    OBCValue outCoord_;
    TSourceLoc statementLoc_{};
};

}  // namespace Tarn::DazedIdarodar::obc
