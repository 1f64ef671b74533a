/*
 * Compiles small kernels, converts them to IR and compares the result with expected text. A test
 * looks at the list of globals, the operations of one function or the listing of the whole module,
 * depending on how much of the result matters to it. Conversion takes a mode, per pixel or per
 * frame, which decides how globals are represented. The last two tests leave the converter aside
 * and call the type mapping and the cloning of values directly. The expected listings contain
 * generated names and their order, so a change to naming or to the order of emission shows up
 * here.
 */
#include <gmock/gmock.h>

#include "Stages.h"
#include "support/Expect.h"
#include "tarnir/build/TypeUtils.h"
#include "tarnir/build/Utils.h"
#include "tarnir/model/Model.h"

namespace Tarn::Test {
namespace {

using DazedIdarodar::Type;
using testing::ElementsAre;
using testing::HasSubstr;

// Describes a global by its type and name, with a suffix if it is produced, for example "float* d"
// or "[3 x float] table produced". The order of the module is kept, and the tests compare it too.
std::vector<std::string> globalsOf(const ir::ModulePtr& pModule) {
    std::vector<std::string> globals;
    for (const ir::VariableValuePtr& pGlobal : pModule->globals()) {
        globals.push_back(printed(*pGlobal->type()) + ' ' + pGlobal->id().name().c_str() +
                          (pGlobal->isProduced() ? " produced" : ""));
    }
    return globals;
}

TEST(Converter, OnlyPerFrameCodeWritesDependents) {
    const KernelPtr pKernel = compileKernel(pixelKernelSource("dst = float4(d + table[0]);", R"(
        parameter float given[2]; input image3 src; dependent float d; dependent float table[3];
        void evaluateDependents() { d = given[0]; table[0] = given[1]; })"));
    // Per-pixel code just reads the dependents, so d is a plain float. Per-frame code writes them:
    // the scalar d becomes a pointer, while the array keeps its type and is marked as produced
    // instead. The output pointer dst exists per pixel alone, but its image _imgdst is there in
    // both modes, because region code may ask for its pixel size.
    EXPECT_THAT(globalsOf(convert(pKernel, kPerPixel)),
                ElementsAre("[2 x float] given", "image-3 src", "float d", "[3 x float] table", "image-4 _imgdst",
                            "float-4* dst"));
    EXPECT_THAT(globalsOf(convert(pKernel, kPerFrame)), ElementsAre("[2 x float] given", "image-3 src", "float* d",
                                                                    "[3 x float] table produced", "image-4 _imgdst"));
}

TEST(Converter, RegionFunctionsLoseTheirHiddenParameters) {
    const KernelPtr pKernel = compileKernel(pixelKernelSource("dst = sampleNearest(src, outCoord());", R"(
        input image4 src;
        region needed(region area, imageRef which) {
            return which == src ? outset(area, pixelSize(which) + pixelSize(dst)) : dod(which);
        })"));
    const ir::ModulePtr pModule = convert(pKernel, kPerFrame);
    // The source names area and which give way to the fixed names _Region and _InputIndex. The
    // pattern accepts any white space between the two parameters, so the layout of the listing
    // does not matter.
    EXPECT_THAT(printed(*pModule),
                testing::ContainsRegex(R"(region needed\(region _Region,\s+imageRef _InputIndex\))"));
    // The image src is turned into a reference by imtoir first, so that eq compares two
    // references. Both arms of the conditional are computed and select picks one, without any
    // branch. Compare the next test, where an arm calls a function of the kernel and a selection
    // with blocks of its own results.
    EXPECT_EQ(operationsOf(pModule, "needed"), R"(
_returnVal = alloc type(region) : region*
_LD__returnVal = load _returnVal : region
_imtoirResult%A = imtoir src : imageRef
_eqResult%A = eq _InputIndex, _imtoirResult%A : bool
_pixelExtentResult%A = pixelExtent _InputIndex : float-2
_pixelExtentResult%B = pixelExtent _imgdst : float-2
_addResult%A = add _pixelExtentResult%A, _pixelExtentResult%B : float-2
_outsetResult%A = outset _Region, _addResult%A : region
_dodResult%A = dod _InputIndex : region
_selectResult%A = select _eqResult%A, _outsetResult%A, _dodResult%A : region
_LD__returnVal = assign _selectResult%A : region
interiorReturn _selectResult%A : void
ret _LD__returnVal : void
)");
    // The callback inspects nothing, so this step fails only if running the stages does.
    forEachStage(pKernel, kPerFrame, [](const ir::ModulePtr&) {});
}

TEST(Converter, ListsAFunctionWithEveryKindOfBlock) {
    const KernelPtr pKernel =
        compileKernel(pixelKernelSource("float x = 0.0; for (int i = 0; i < 2; i++) if (x > 1.0) break; else x = i > 0 "
                                        "? step(x) : 1.0; dst.zx = float2(x);",
                                        "float step(inout float p) { return p; }"));
    // One converter serves all three conversions below, which is what the final comparison depends
    // on.
    ir::FrontEndToIRConverter converter;
    const std::string listing = printed(*converter.generateIRFromParseTree(pKernel, kPerPixel));
    // A variable lives in its _LD_ copy, loaded in the entry block. Before step is called, x is
    // stored, because the inout parameter receives the pointer, and afterwards it is loaded again
    // to pick up what the callee wrote. At the exit the parameter p and the output dst are stored,
    // since others see them, but the local x is not. The break leads from trueBranchIf%A straight
    // to basic%C, past the iteration block. The swizzle dst.zx becomes the indices (2, 0).
    EXPECT_EQ(listing, R"(MODULE: Test

TRANSFORMATIONS:
    SCF

GLOBALS:
    image-4 _imgdst;
    float-4* dst;

FUNCTIONS:

float step_f1_(float* p)
body
    basic_block entry%A outlets(basic%A)
        _returnVal = alloc type(float) : float*
        _LD__returnVal = load _returnVal : float
        _LD_p = load p : float
        jump block(basic%A) : void
    end_basic_block
    basic_block basic%A inlets(entry%A) outlets(exit%A)
        _LD__returnVal = assign _LD_p : float
        interiorReturn _LD_p : void
        jump block(exit%A) : void
    end_basic_block
    basic_block exit%A inlets(basic%A)
        store _LD_p, p : void
        ret _LD__returnVal : void
    end_basic_block
end_body

void evaluatePixel()
body
    basic_block entry%A outlets(basic%A)
        x = alloc type(float) : float*
        _LD_x = load x : float
        i = alloc type(int) : int*
        _LD_i = load i : int
        _LD_dst = load dst : float-4
        jump block(basic%A) : void
    end_basic_block
    basic_block basic%A inlets(entry%A) outlets(testLoop%A)
        _LD_x = assign const(float, 0) : float
        _LD_i = assign const(int, 0) : int
        jump block(testLoop%A) : void
    end_basic_block
    for testLoop%A inlets(basic%A, iterationLoop%A) outlets(conditionTestIf%A, basic%C)
        _ltResult%A = lt _LD_i, const(int, 2) : bool
        _testLoop%A = assign _ltResult%A : bool
        branch _testLoop%A, block(conditionTestIf%A), block(basic%C) : void
    body
        if conditionTestIf%A inlets(testLoop%A) outlets(trueBranchIf%A, conditionSelection%A)
            _gtResult%A = gt _LD_x, const(float, 1) : bool
            _testIf%A = assign _gtResult%A : bool
            branch _testIf%A, block(trueBranchIf%A), block(conditionSelection%A) : void
        then
            basic_block trueBranchIf%A inlets(conditionTestIf%A) outlets(basic%C)
                break : void
                jump block(basic%C) : void
            end_basic_block
        else
            selection
                basic_block conditionSelection%A inlets(conditionTestIf%A) outlets(trueSelection%A, falseSelection%A)
                    _gtResult%B = gt _LD_i, const(int, 0) : bool
                    _testSelection%A = assign _gtResult%B : bool
                    branch _testSelection%A, block(trueSelection%A), block(falseSelection%A) : void
                end_basic_block
            select_on_true
                basic_block trueSelection%A inlets(conditionSelection%A) outlets(finalSelection%A)
                    store _LD_x, x : void
                    _RVstep_f1_%A = call function(step_f1_), x : float
                    _LD_x = load x : float
                    _partialSelection%A = assign _RVstep_f1_%A : float
                    jump block(finalSelection%A) : void
                end_basic_block
            select_on_false
                basic_block falseSelection%A inlets(conditionSelection%A) outlets(finalSelection%A)
                    _partialSelection%A = assign const(float, 1) : float
                    jump block(finalSelection%A) : void
                end_basic_block
            selection_complete finalSelection%A inlets(trueSelection%A, falseSelection%A) outlets(basic%B)
                _finalSelection%A = assign _partialSelection%A : float
                jump block(basic%B) : void
            end_selection
            basic_block basic%B inlets(finalSelection%A) outlets(iterationLoop%A)
                _LD_x = assign _finalSelection%A : float
                jump block(iterationLoop%A) : void
            end_basic_block
        end_if
    iteration iterationLoop%A inlets(basic%B) outlets(testLoop%A)
        _inc_LD_iSaved%A = assign _LD_i : int
        _LD_i = inc _LD_i : int
        jump block(testLoop%A) : void
    end_for
    basic_block basic%C inlets(testLoop%A, trueBranchIf%A) outlets(exit%A)
        _anonVec%A = makeFloatVector _LD_x, _LD_x : float-2
        _swizzleLHSResult%A = swizzleLHS _LD_dst, const(int-2, (2, 0)), _anonVec%A : float-4
        _LD_dst = assign _swizzleLHSResult%A : float-4
        jump block(exit%A) : void
    end_basic_block
    basic_block exit%A inlets(basic%C)
        store _LD_dst, dst : void
        ret : void
    end_basic_block
end_body

)");

    // The argument dst.x is one component of a vector, which an out parameter cannot take, so this
    // conversion is abandoned partway through.
    const KernelPtr pRefused =
        compileKernel(pixelKernelSource("dst.y = 1.0 + f(dst.x);", "float f(out float p) { p = 1.0; return p; }"));
    EXPECT_EQ(internalErrorOf([&] { converter.generateIRFromParseTree(pRefused, kPerPixel); }),
              "In/out parameters must take whole values at present: line 1 gives a part of one");
    // After the failure the first kernel must give the identical listing, suffixes such as %A
    // included. A name counter or block that survived the exception would change it.
    EXPECT_EQ(printed(*converter.generateIRFromParseTree(pKernel, kPerPixel)), listing) << "state was left over";
}

TEST(Converter, MakesOneIndirectSamplerForEachFilterAndChannelCount) {
    const ir::ModulePtr pModule = convert(compileKernel(pixelKernelSource("dst = f(a) + f(b) + g(c);", R"(
        input image4 a; input image4 b; input image1 c;
        float4 f(image4 i) { return sampleLinear(i, outCoord()) + sampleLinear(i, -outCoord()); }
        float g(image1 i) { return sampleNearest(i, outCoord()); })")));
    // Three functions come from the kernel: f, g and evaluatePixel. The other two are samplers,
    // one for linear filtering of four channels, shared by both calls in f, and one for nearest
    // filtering of one channel.
    ASSERT_EQ(pModule->functions().size(), 5u);
    EXPECT_EQ(pModule->functions()[0]->name(), "_indirect_cc1_sampleNearest");
    EXPECT_EQ(pModule->functions()[1]->name(), "_indirect_cc4_sampleLinear");
    // The sampler compares the requested image with the candidates that have its channel count.
    // Here c is the sole one, so a and b do not appear. The zero assigned first is what is
    // returned if no candidate matches.
    EXPECT_EQ(operationsOf(pModule, "_indirect_cc1_sampleNearest"), R"(
_pixelRemembered = assign const(float, 0) : float
_ifTest = eq c, _imageToSample : bool
branch _ifTest, block(ifBody%A), block(basic%B) : void
_pixelRemembered = sampleNearest c, _locationToSample : float
ret _pixelRemembered : void
ret _pixelRemembered : void
)");
}

TEST(Converter, ChoosesOpcodesByTheOperands) {
    // The same operator can lead to different opcodes: m * m is a matrix product, v * m a plain
    // mul, and matrixCompMult the product by components. In clamp the scalars are not widened to
    // the vector's size. A constructor made of literals turns into a constant, grouped by column.
    const std::pair<const char*, const char*> kCases[] = {
        {"m * m", "matrixMul _LD_m, _LD_m : float-2-2"},
        {"matrixCompMult(m, m)", "matrixCompMul _LD_m, _LD_m : float-2-2"},
        {"m / m", "matrixCompDiv _LD_m, _LD_m : float-2-2"},
        {"v * m", "mul _LD_v, _LD_m : float-2"},
        {"atan(v.y, x)", "atan2 _LD_vElem%A, _LD_x : float"},
        {"bool2(v)", "ftob _LD_v : bool-2"},
        {"clamp(v, x, 1.0)", "clamp _LD_v, _LD_x, const(float, 1) : float-2"},
        {"x > 0.0 ? v / x : v", "select _gtResult%A, _divResult%A, _LD_v : float-2"},
        {"m + float2x2(1.0, 2.0, 3.0, 4.0)", "add _LD_m, const(float-2-2, ((1, 2), (3, 4))) : float-2-2"},
    };
    for (const auto& [expression, line] : kCases) {
        // The value of the expression is discarded, so the match depends on convert leaving unused
        // instructions in place.
        const std::string statements = std::string("float x; float2 v; float2x2 m; ") + expression + "; dst.x = x;";
        EXPECT_THAT(operationsOf(convert(compileKernel(pixelKernelSource(statements))), "evaluatePixel"),
                    HasSubstr(line));
    }
}

TEST(TypeMapping, LeadsBackForImagesScalarsAndVectors) {
    // The loop casts each number from BOOL to REGION to a type, so the enumerators between them
    // must stay contiguous. A type added inside that span is tested without further work.
    for (int number = Type::BOOL; number <= Type::REGION; ++number) {
        const Type type(static_cast<Type::BasicType>(number));
        const ir::TypePtr pType = ir::TypeUtils::getType(type);
        // Matrices and regions do have an IR type, but the way back from it is refused.
        if (type.isMatrix() || type.isRegion()) {
            EXPECT_EQ(internalErrorOf([&] { ir::TypeUtils::getFrontEndType(pType); }),
                      "Untranslatable type encountered");
        } else {
            EXPECT_EQ(ir::TypeUtils::getFrontEndType(pType), type);
        }
    }
    // The expected text is the failed condition itself, here the literal false.
    EXPECT_EQ(internalErrorOf([] { ir::TypeUtils::getType(Type::UNKNOWN); }), "false");
}

TEST(Cloning, GivesAVariableToAnotherModuleOnly) {
    const ir::ModulePtr pModule = convert(compileKernel(pixelKernelSource("dst.x = 1.0;")));
    const ir::ModulePtr pOther = ir::Module::create("other");
    const ir::VariableValuePtr pDst = pModule->lookupGlobal("dst");

    // The clone is returned as a general value and must be cast before the members of a variable
    // can be used.
    const auto pClone = ir::asShared<ir::VariableValue>(ir::Utils::createClone(pDst, nullptr, pOther));
    EXPECT_EQ(pClone->parentModule(), pOther);
    EXPECT_EQ(pClone->loadedNameOfMutableVariable(), "_LD_dst");
    // Cloning sets the parent module but does not enter the clone in that module's list of
    // globals. A caller who wants it listed has to add it.
    EXPECT_TRUE(pOther->globals().empty());
    EXPECT_EQ(internalErrorOf([&] { ir::Utils::createClone(pDst, nullptr, pModule); }),
              "pTargetModule && (pTargetModule != pVal->parentModule())");
}

}  // namespace
}  // namespace Tarn::Test
