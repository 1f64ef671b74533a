/*
 * Feeds the builder operand and result types written as text and checks whether it takes them, or
 * with which internal error it refuses. A signature passes through request, which turns the type
 * names into placeholder values, calls createNAry and returns the error text. The last test calls
 * the specialised create functions directly instead, since their checks go beyond matching a
 * pattern. Both tests of refusals share one block among their cases and end by checking that it is
 * still empty.
 */
#include "tarnir/build/InstructionBuilder.h"

#include "tarnir/Listings.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

using Builder = InstructionBuilder;

/// Requests "result mnemonic operand...", all but the mnemonic being types.
std::string request(const std::string& signature, const OneBlock& ir) {
    // Extraction splits at white space, so a type in a signature must be one word. "bool-3 eq
    // float-3 float-3" gives the result type bool-3, the mnemonic eq and two operands of type
    // float-3; "void ret" leaves the operand list empty.
    std::istringstream words(signature);
    std::string result, mnemonic;
    words >> result >> mnemonic;
    ValueVector operands;
    for (std::string type; words >> type;) operands.push_back(ir.valueOf(type));
    // The opcode and the result type are looked up inside the lambda, so an internal error raised
    // there would be returned as text too and show up as a mismatch in the caller.
    return internalErrorOf(
        [&] { Builder::createNAry(Instruction::lookupOpcode(mnemonic), typeNamed(result), operands, "x", ir.pBlock); });
}

TEST(InstructionBuilder, AdmitsWhatAPatternDescribes) {
    // One block serves the whole list, so the signatures after "void ret" also show that a return
    // requested earlier does not stop later requests.
    const OneBlock ir;
    for (const char* signature : {"float-3 add float-3 float",
                                  "float-2-2 div float float-2-2",
                                  "float-3 mul float-3 float-3-3",
                                  "float-3-3 matrixMul float-3-3 float-3-3",
                                  "bool eq float-3 float-3",
                                  "bool-3 eq float-3 float-3",
                                  "bool eq image-2 image-2",
                                  "bool neq int-4 int",
                                  "bool lt bool bool",
                                  "bool-3 not bool-3",
                                  "bool-4 swizzleLHS bool-4 int-2 bool-2",
                                  "int-4 swizzleRHS int-2 int-4",
                                  "int-2 insertVE int int-2 int",
                                  "float sampleLinear image-1 float-2",
                                  "float-3 sampleNearest image-3 float-2",
                                  "void ret",
                                  "void ret float-4-4",
                                  "region assign region",
                                  "region xform float-3-3 region",
                                  "int-2 ftoi float-2",
                                  "float-2-2 makeFloatMatrix float-2 float-2",
                                  "float dot float float",
                                  "float-2 step float float-2"}) {
        EXPECT_EQ(request(signature, ir), "(no exception)") << signature;
    }
}

TEST(InstructionBuilder, RefusesTheRestAndLeavesTheBlockAlone) {
    // Many cases are near misses of admitted ones. For example, mul takes float-3 with float-3-3
    // but not two float-3-3, which is left to matrixMul, and sampleNearest on image-3 yields
    // float-3 but not float-4.
    const OneBlock ir;
    for (const char* signature :
         {"float add float-3 float", "int-2 add int-2 float", "float-3-3 mul float-3-3 float-3-3",
          "float-2-2 matrixMul float-2-2 float-3-3", "bool neq image-2 image-2", "bool eq region region",
          "bool lt float-2 float-2", "bool-2 and bool-2 bool-2", "float-2 inc float-2", "float dot float-2 float-3",
          "bool-2 swizzleLHS bool-2 int-3 bool-2", "float-4 sampleNearest image-3 float-2", "void ret image-4",
          "float clamp float float", "float select bool float float", "float* assign float*", "float-5 neg float-5",
          "float-2 step float-2 float", "float neg"}) {
        EXPECT_EQ(request(signature, ir), "No pattern template found which matches request") << signature;
    }
    // Checked once after the loop, because an instruction left behind by any case would still be
    // in the shared block.
    EXPECT_TRUE(ir.pBlock->operations().empty());
}

TEST(InstructionBuilder, SpecialOperationsCheckTheirOperands) {
    const OneBlock ir;
    const ValuePtr a = ir.pArgument;
    const ValuePtr array = ir.valueOf("[2 x float]");
    const BasicBlockPtr& b = ir.pBlock;
    // The expected text is the condition that failed, spelled as in the builder, so rewording a
    // check there means changing it here. createStore takes the value before the pointer: storing
    // the float a through an int* passes the pointer check and fails on the target type.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { Builder::createLoad(a, "x", b); }, "pPointerType"},
        {[&] { Builder::createStore(a, a, b); }, "pPointerType"},
        {[&] { Builder::createStore(a, ir.valueOf("int*"), b); }, "*(pValue->type()) == *(pPointerType->targetType())"},
        {[&] { Builder::createLoadArrayElement(a, a, "x", b); }, "pArrayType"},
        {[&] { Builder::createLoadArrayElement(array, nullptr, "x", b); }, "pOperand"},
        {[&] { Builder::createStoreArrayElement(a, a, a, b); }, "pArrayType"},
        {[&] { Builder::createStoreArrayElement(a, array, a, b); }, "pIndex->type()->isAtomicInt()"},
        {[&] { Builder::createSelection(ir.valueOf("bool"), a, array, "x", b); },
         "*pOnTrue->type() == *pOnFalse->type()"},
        {[&] { Builder::createFunctionCall(ir.pFunction, {array}, b); }, "*pTargetType == *pSourceType"},
        {[&] { Builder::createFunctionCall(ir.pFunction, {}, b); }, "targetArgs == pCalledFunction->endArguments()"},
        {[&] {
             // The function f has a single float parameter. An array in its place fails the type
             // comparison, an empty list leaves a parameter unfilled, and here the second a is
             // left over after the parameters have run out.
             Builder::createFunctionCall(ir.pFunction, {a, a}, b);
         },
         "sourceParameters == preparedArguments.end()"},
        {[&] { Builder::createBranch(a, b, b, b); }, "pCondition->type()->isAtomicBool()"},
        {[&] { Builder::createJump(nullptr, b); }, "pTarget"},
        {[&] { Builder::createUnary(Instruction::Negate, a->type(), nullptr, "x", b); }, "pOperand"},
        {[&] { Builder::createUnary(Instruction::Negate, nullptr, a, "x", b); }, "pResultType"},
        {[&] { Builder::createUnary(Instruction::Negate, a->type(), a, "x", nullptr); }, "pContainingBlock"},
    };
    for (const auto& [action, text] : cases) EXPECT_EQ(internalErrorOf(action), text);
    EXPECT_TRUE(b->operations().empty());
}

}  // namespace
}  // namespace Tarn::DazedIdarodar::ir
