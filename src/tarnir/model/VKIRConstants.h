/*
 * Holds the fixed text from which names and listings of the IR are put together, as compile-time
 * pointers to string literals. There is no state and no order of calls, and the members can be
 * read without an object of the class. Static constexpr members are implicitly inline, so the
 * header may be included in many sources without a separate definition. Several constants carry
 * the same text under different names, so the text alone does not tell which constant it came
 * from, and a change to one leaves its twin as it was. Comparing two of these pointers compares
 * addresses, so a match of words has to compare the characters.
 */
#pragma once

namespace Tarn::DazedIdarodar::ir {

/// The fixed words of the IR.
class VKIRConstants {
public:
    // Roots and suffixes of block names.
    static constexpr const char* blockRootBasic_ = "basic";
    static constexpr const char* blockRootCondition_ = "condition";
    // Contains the text of blockRootCondition_ as its beginning, so a search by prefix for
    // "condition" also finds names with this root.
    static constexpr const char* blockRootConditionTest_ = "conditionTest";
    static constexpr const char* blockRootEntry_ = "entry";
    static constexpr const char* blockRootExit_ = "exit";
    // The same text as falseString_. The block root and the literal are separate constants and can
    // be changed apart.
    static constexpr const char* blockRootFalse_ = "false";
    static constexpr const char* blockRootFalseBranch_ = "falseBranch";
    static constexpr const char* blockRootFinal_ = "final";
    static constexpr const char* blockRootIfBody_ = "ifBody";
    // Plain "body", the same text as bodyTag_, whereas the body of an if has the longer root
    // "ifBody".
    static constexpr const char* blockRootLoopBody_ = "body";
    static constexpr const char* blockRootLoopIteration_ = "iteration";
    static constexpr const char* blockRootLoopTest_ = "test";
    // Equal to blockRootLoopTest_, so a block name with the root "test" does not show whether a
    // loop was meant.
    static constexpr const char* blockRootTest_ = "test";
    static constexpr const char* blockRootTrue_ = "true";
    static constexpr const char* blockRootTrueBranch_ = "trueBranch";
    // The suffixes start with a capital and no separator, so they read on from a root in camel
    // case: "test" followed by "Loop" gives "testLoop".
    static constexpr const char* blockSuffixIf_ = "If";
    static constexpr const char* blockSuffixLoop_ = "Loop";
    static constexpr const char* blockSuffixSelection_ = "Selection";

    // Roots of the names of anonymous values.
    static constexpr const char* anonBasicBlockValueIdRoot_ = "_anonBasicBlockValue";
    static constexpr const char* anonBranchIdRoot_ = "_anonBranch";
    // Named as a whole identifier and not as a root, like anonContinueId_ and
    // anonVoidThrowawayId_.
    static constexpr const char* anonBreakId_ = "_anonBreak";
    static constexpr const char* anonConstantVectorIdRoot_ = "_anonConstantVec";
    static constexpr const char* anonContinueId_ = "_anonContinue";
    // This root and "_loopTest" lack the "_anon" that the other anonymous names begin with, so a
    // check for that prefix misses both.
    static constexpr const char* anonIfTestValueIdRoot_ = "_ifTest";
    static constexpr const char* anonJumpIdRoot_ = "_anonJump";
    static constexpr const char* anonLoopTestValueIdRoot_ = "_loopTest";
    static constexpr const char* anonMatrixIdRoot_ = "_anonMatrix";
    static constexpr const char* anonPhiEdgeIdRoot_ = "_anonPhiEdge";
    static constexpr const char* anonStoreIdRoot_ = "_anonStore";
    static constexpr const char* anonSwizzleIdRoot_ = "_anonSwizzle";
    static constexpr const char* anonTypeValueIdRoot_ = "_anonTypeValue";
    // Shorter than the member's name suggests: the text is "_anonCol", and it does not begin with
    // the "_anonVec" of whole vectors.
    static constexpr const char* anonVectorColIdRoot_ = "_anonCol";
    static constexpr const char* anonVectorIdRoot_ = "_anonVec";
    static constexpr const char* anonVoidThrowawayId_ = "_anonThrowaway";

    // Prefixes and suffixes of generated names.
    static constexpr const char* constant_ = "_constant";
    static constexpr const char* imagePrefix_ = "_img";
    // Has the same text as prefixLoadedValueId_. Whoever changes the mark for loaded values has to
    // change both, or the two will disagree.
    static constexpr const char* loadedPrefix_ = "_LD_";
    // Does not start with spillPrefix_, which is "_sp", so a prefix test for that one does not
    // catch it.
    static constexpr const char* outCoordSpill_ = "_ocSpill";
    static constexpr const char* prefixFinalValueId_ = "_final";
    static constexpr const char* prefixFunctionPointerId_ = "_FP_";
    static constexpr const char* prefixLoadedValueId_ = "_LD_";
    static constexpr const char* prefixPartialValueId_ = "_partial";
    // Upper case, unlike phiTag_. Comparisons that respect case keep "_PHI" and "phi" apart.
    static constexpr const char* prefixPhiId_ = "_PHI";
    static constexpr const char* prefixReturnValueId_ = "_RV";
    static constexpr const char* prefixShadowId_ = "_shadow";
    static constexpr const char* prefixTestValueId_ = "_test";
    static constexpr const char* spillPrefix_ = "_sp";
    // The suffixes from here to suffixSavedId_ start with a capital and have no underscore, while
    // the prefixes above begin with one. A prefix, a stem and a suffix therefore join without
    // further separators, as in "_test" and "Bool" giving "_testBool".
    static constexpr const char* suffixAtomicValueId_ = "AtomicValue";
    static constexpr const char* suffixBoolValueId_ = "Bool";
    static constexpr const char* suffixElemId_ = "Elem";
    static constexpr const char* suffixFloatValueId_ = "Float";
    static constexpr const char* suffixIntValueId_ = "Int";
    static constexpr const char* suffixResultId_ = "Result";
    static constexpr const char* suffixSavedId_ = "Saved";

    // Names of special values, functions and parameters.
    static constexpr const char* deadValueName_ = "_deadValue";
    // The one name in this group without a leading underscore.
    static constexpr const char* evaluatePixel_ = "evaluatePixel";
    static constexpr const char* indirectSamplerImageParamName_ = "_imageToSample";
    static constexpr const char* indirectSamplerLocParamName_ = "_locationToSample";
    static constexpr const char* indirectSamplerPixelName_ = "_pixelRemembered";
    static constexpr const char* indirectSamplerPrefix_ = "_indirect";
    // Three spellings concern returned values and none is a prefix of another: "_rvAsArg" here,
    // "_returnVal" below and "_RV" among the prefixes. Case matters between "_rv" and "_RV".
    static constexpr const char* returnArgumentName_ = "_rvAsArg";
    static constexpr const char* returnValue_ = "_returnVal";

    // Words of a listing.
    static constexpr const char* basicBlockTag_ = "basic_block";
    static constexpr const char* blockTag_ = "block";
    static constexpr const char* bodyTag_ = "body";
    static constexpr const char* constTag_ = "const";
    static constexpr const char* doTag_ = "do";
    static constexpr const char* elseTag_ = "else";
    static constexpr const char* endBasicBlockTag_ = "end_basic_block";
    static constexpr const char* endBodyTag_ = "end_body";
    static constexpr const char* endDoTag_ = "end_do";
    static constexpr const char* endForTag_ = "end_for";
    static constexpr const char* endIfTag_ = "end_if";
    static constexpr const char* endSelectionTag_ = "end_selection";
    static constexpr const char* endWhileTag_ = "end_while";
    static constexpr const char* falseString_ = "false";
    static constexpr const char* forTag_ = "for";
    static constexpr const char* functionTag_ = "function";
    // The plural headings and "MODULE" are in capitals, while the singular "function" and "global"
    // are in lower case, so a reader that ignores case would still tell them apart only by the
    // final S.
    static constexpr const char* functionsTag_ = "FUNCTIONS";
    static constexpr const char* globalTag_ = "global";
    static constexpr const char* globalsTag_ = "GLOBALS";
    static constexpr const char* ifTag_ = "if";
    static constexpr const char* inletsTag_ = "inlets";
    static constexpr const char* iterationTag_ = "iteration";
    static constexpr const char* moduleTag_ = "MODULE";
    static constexpr const char* outletsTag_ = "outlets";
    static constexpr const char* phiEdgeTag_ = "edge";
    static constexpr const char* phiTag_ = "phi";
    static constexpr const char* rangeTag_ = "range";
    // Begins with the whole of selectionTag_. A scanner that matches prefixes has to try this
    // longer word first, or it would stop after "selection".
    static constexpr const char* selectionCompleteTag_ = "selection_complete";
    static constexpr const char* selectionFalseTag_ = "select_on_false";
    static constexpr const char* selectionTag_ = "selection";
    static constexpr const char* selectionTrueTag_ = "select_on_true";
    static constexpr const char* thenTag_ = "then";
    static constexpr const char* transformationsTag_ = "TRANSFORMATIONS";
    static constexpr const char* trueString_ = "true";
    static constexpr const char* typeTag_ = "type";
    static constexpr const char* unresolvedTag_ = "unresolved";
    static constexpr const char* usedByTag_ = "usedBy";
    static constexpr const char* usesTag_ = "uses";
    static constexpr const char* whileTag_ = "while";

    // Type names of a listing.
    static constexpr const char* boolTypeString_ = "bool";
    static constexpr const char* floatTypeString_ = "float";
    // Begins with the text of imageTypeString_, so "imageRef" must be tried before "image"
    // wherever types are matched by prefix.
    static constexpr const char* imageRefTypeString_ = "imageRef";
    static constexpr const char* imageTypeString_ = "image";
    static constexpr const char* intTypeString_ = "int";
    static constexpr const char* regionTypeString_ = "region";
    static constexpr const char* voidTypeString_ = "void";

    // Words of the transformation profile.
    static constexpr const char* assignmentPathReduction_ = "APR";
    static constexpr const char* deadAllocationElimination_ = "DAE";
    static constexpr const char* deadCodeElimination_ = "DCE";
    static constexpr const char* deadStoreElimination_ = "DSE";
    static constexpr const char* optimization_ = "OPT";
    static constexpr const char* phiRemoval_ = "PHIREMOVAL";
    static constexpr const char* solidControlFlow_ = "SCF";
    static constexpr const char* ssaReduction_ = "INTOSSA";
};

}  // namespace Tarn::DazedIdarodar::ir
