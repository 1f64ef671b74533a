#pragma once

#include "backend_obc/OBCPerPixelCompiledFunctions.h"

namespace Tarn::DazedIdarodar {

/// Turns each record and instruction of a byte program into a line of text in the manner of GLSL.
class OBCDisassembler {
public:
    struct CommandData {
        int start;
        int end;  ///< Where the next command starts.
        TarnString text;
        int indent;  ///< The number of `if` blocks around it.

        bool operator==(const CommandData&) const = default;
    };

    /// Takes any bytes. Those that are cut short or mean nothing throw an `InternalException`.
    explicit OBCDisassembler(const OBCProgram& program);

    TarnVector<CommandData> disassembledProgram() const { return commands_; }

private:
    TarnVector<CommandData> commands_;
};

}  // namespace Tarn::DazedIdarodar
