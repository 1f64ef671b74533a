#pragma once

namespace WGFShaderCompiler {

struct Declarations;
struct ExpressionQuad;

/// Makes an operation with a constant input cheaper, or removes it. Returns whether it changed the node.
bool simplifyQuad(ExpressionQuad& node);

/// Takes a constant index into the address of an indirect access. Returns whether it changed the node.
bool foldConstantIndex(ExpressionQuad& access, const Declarations& declarations);

}  // namespace WGFShaderCompiler
