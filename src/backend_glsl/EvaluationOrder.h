#pragma once

namespace Tarn::DazedIdarodar {

class Kernel;

/// GLSL leaves the order of operands and arguments to its compiler; the language evaluates them from left to right.
/// Where an expression in a clone's per-pixel tree has an effect that another part of it could see, this spells the
/// order out: the parts go into new temporaries, one statement each, in front of the statement, and the right of
/// `&&` and `||` and the arms of `?:` go into `if` statements. Statements without such effects stay as they are, but
/// for `do` loops, which become `while` loops that skip their test on the first round.
void orderSideEffectsForGLSL(Kernel& kernel);

}  // namespace Tarn::DazedIdarodar
