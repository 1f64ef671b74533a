#pragma once

#include <string_view>

#include "platform/core/Containers.h"

namespace Tarn::DazedIdarodar {

/// A text, as its number in the atom table.
using Atom = int;

/// Token codes. A one-character token is its character; a punctuator's code is also the atom of its text.
enum PreprocessorCode : int {
    PpEndOfInput = -1,
    PpNewline = '\n',
    PpAnd = 257,
    PpSubAssign = 259,
    PpModAssign,
    PpAddAssign,
    PpDivAssign,
    PpMulAssign,
    PpEqual,
    PpXor,
    PpError,
    PpFloatConstant,
    PpGreaterEqual,
    PpShiftRight,
    PpIdentifier,
    PpIntConstant,
    PpLessEqual,
    PpShiftLeft,
    PpDecrement,
    PpNotEqual,
    PpOr,
    PpIncrement,
    PpStringConstant,
    PpShiftRightAssign = 280,
    PpShiftLeftAssign,
    PpAndAssign,
    PpOrAssign,
    PpXorAssign,
    PpLeftBracket,
    PpRightBracket,
    PpLeftBrace,
    PpRightBrace,
    PpDoubleColon,
    PpCodeCount
};

struct Punctuator {
    std::string_view text;
    PreprocessorCode code;
};

/// The punctuators of more than one character, longest first.
inline constexpr Punctuator kPunctuators[] = {
    {">>=", PpShiftRightAssign},
    {"<<=", PpShiftLeftAssign},
    {"&&", PpAnd},
    {"||", PpOr},
    {"^^", PpXor},
    {"==", PpEqual},
    {"!=", PpNotEqual},
    {"<=", PpLessEqual},
    {">=", PpGreaterEqual},
    {"<<", PpShiftLeft},
    {">>", PpShiftRight},
    {"++", PpIncrement},
    {"--", PpDecrement},
    {"+=", PpAddAssign},
    {"-=", PpSubAssign},
    {"*=", PpMulAssign},
    {"/=", PpDivAssign},
    {"%=", PpModAssign},
    {"&=", PpAndAssign},
    {"|=", PpOrAssign},
    {"^=", PpXorAssign},
    {"<:", PpLeftBracket},
    {":>", PpRightBracket},
    {"<%", PpLeftBrace},
    {"%>", PpRightBrace},
    {"::", PpDoubleColon},
};

struct PreprocessorToken {
    int code = PpEndOfInput;
    Atom atom = 0;     ///< The token's text.
    int intValue = 0;  ///< An integer constant's value; for "(", whether blank space came before it.

    bool endsLine() const { return code == PpNewline || code == PpEndOfInput; }
    bool is(Atom identifier) const { return code == PpIdentifier && atom == identifier; }
};

/// Recorded tokens: a macro's body, an argument, an expansion.
using TokenStream = TarnVector<PreprocessorToken>;

}  // namespace Tarn::DazedIdarodar
