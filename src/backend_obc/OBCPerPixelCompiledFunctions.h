#pragma once

#include <utility>

#include "platform/core/Containers.h"

namespace Tarn::DazedIdarodar {

using OBCProgram = TarnVector<unsigned char>;

/// A kernel as Ostrel byte code, ready to be given to a player.
class OBCPerPixelCompiledFunctions {
public:
    OBCPerPixelCompiledFunctions() = default;
    explicit OBCPerPixelCompiledFunctions(OBCProgram program) : program_(std::move(program)) {}

    OBCProgram binaryProgram() const { return program_; }

private:
    OBCProgram program_;
};

}  // namespace Tarn::DazedIdarodar
