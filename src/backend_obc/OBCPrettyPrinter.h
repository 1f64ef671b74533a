#pragma once

#include <iosfwd>

#include "backend_obc/OBCPerPixelCompiledFunctions.h"

namespace Tarn::DazedIdarodar {

/// Lists a byte program for people to read: its bytes on the left, their disassembly on the right.
class OBCPrettyPrinter {
public:
    explicit OBCPrettyPrinter(const OBCPerPixelCompiledFunctions& functions) : functions_(functions) {}

    /// Writes nothing of a program that the disassembler refuses.
    friend std::ostream& operator<<(std::ostream& out, const OBCPrettyPrinter& printer);

private:
    OBCPerPixelCompiledFunctions functions_;
};

/// Appends the text as indented lines that fit the right column. They break before a blank where there is one.
void wrapDisassemblyLine(std::string_view text, int level, TarnVector<TarnString>& lines);

}  // namespace Tarn::DazedIdarodar
