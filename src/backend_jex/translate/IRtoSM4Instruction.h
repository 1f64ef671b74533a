#pragma once

#include <functional>
#include <optional>

#include "backend_jex/translate/SM4Assembler.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar {

/// What an entry function is to its runtime, which decides where the module's globals live.
enum class EntryRole {
    pixel,           ///< Runs in a loop along a row, and samples its inputs.
    pointwisePixel,  ///< The same, but takes every sample from the input row that runs beside it.
    producer,        ///< Runs once and leaves dependents, or a general-purpose program's outputs.
    region,          ///< Runs once, is given the dependents, and returns a region.
};

/// One fact about every image, in a constant slot of its own.
struct ImageTable {
    TarnString (*mapName)();
    TarnString (*registerName)(std::string_view image);
    int nComponents;
};

inline constexpr ImageTable kPixelSizeTable{pixelSizeImageRefMapName, pixelSizeRegisterName, 2};
inline constexpr ImageTable kDeltaTable{deltaImageRefMapName, deltaRegisterName, 2};
inline constexpr ImageTable kOffsetTable{offsetImageRefMapName, offsetRegisterName, 2};
inline constexpr ImageTable kDODTable{dodImageRefMapName, dodRegisterName, 4};

/// A call that passes an array to one of the kernel's own functions, which the CPU cannot do. Only dead calls are
/// removed before translation, so this is known no sooner. The back end that has the kernel's tree names the function
/// as the kernel does.
class ArrayArgumentException final : public BeyondLimitException {
public:
    ArrayArgumentException(const TarnString& function, std::size_t parameter)
        : BeyondLimitException(kText), function_(function), parameter_(parameter) {}

    static constexpr char kText[] = "the CPU cannot pass arrays to the kernel's own functions";

    /// The module's name for the function.
    const TarnString& function() const { return function_; }
    std::size_t parameter() const { return parameter_; }

private:
    TarnString function_;
    std::size_t parameter_;
};

/// Whether it is `evaluatePixel` or one of the four per-frame functions.
bool isSpecialFunctionName(std::string_view name);

/// Translates one entry function of an optimised module, and the functions it calls, into one SM4 program.
///
/// Every computed value has registers of its own and every instruction becomes a fixed sequence; optimisation is left
/// to the JIT. There is no call stack: the calls of a function share its argument and result registers.
///
/// A bool is zero when false, and 1 or all ones when true. A region is (x0, y0, x1, y1).
class IRtoSM4Instruction : private SM4::SM4Assembler {
public:
    IRtoSM4Instruction(const ir::Module& module, EntryRole role, int pixelsPerIteration = 1)
        : m_pModule(&module), m_role(role), m_pixelsPerIteration(pixelsPerIteration) {}

    /// A function that lacks only its machine code. A translator serves once.
    SharedPtr<JEXFunction> translateModule(const ir::Function& entry);

private:
    using Operand = SM4::Operand;
    using Instruction = ir::Instruction;

    /// What the branch at the end of a block belongs to.
    enum class Test { none, ofIf, ofLoop };

    struct FunctionInfo {
        uint32_t label;
        Operand result;
    };

    /// An instruction's result, `d`, and its operands in order.
    struct Operands {
        Operand d, a, b, c, e;
    };

    bool isPerPixel() const { return m_role == EntryRole::pixel || m_role == EntryRole::pointwisePixel; }

    // Registers.cpp
    void setupKernelRegisters();
    void addImages();
    void addGlobal(const ir::VariableValue& global);
    void addWritableGlobal(const ir::VariableValue& global);
    RegInfo& addConstantParameter(const TarnString& name, const ir::Type& type, TQualifier qualifier);
    RegInfo& addOutput(const TarnString& name, const ir::Type& type);
    RegInfo& publish(const TarnString& name, const RegInfo& info);
    Operand newTempFor(const ir::Type& type);
    Operand read(RegInfo& info);
    Operand read(const TarnString& name);
    Operand operandOf(const ir::Value& value);
    Operand constantOperand(const ir::Value& constant);
    static Operand registerOf(const RegInfo& info);

    // Control.cpp
    void translateFunction(const ir::Function& function);
    void translateBlock(ir::Block& block, Test test = Test::none);
    void translateLoop(const ir::LoopBlock& loop);
    void emitLoopWithStepAtTop(const std::function<void()>& translateStep);
    void translateInstruction(const Instruction& instruction, Test test);
    void translateOpcode(const Instruction& instruction, const Operands& operands);
    void translateCall(const Instruction& call);
    void translateReturn(const Instruction& ret);
    const FunctionInfo& functionInfoOf(const ir::Function& function);
    void emitOutputStores();
    void emitPixelLoop();
    void emitOutCoordSetup();

    // Each `translate` below answers false for an opcode that is not its own.

    // Arithmetic.cpp
    bool translateArithmetic(const Instruction& instruction, const Operands& operands);
    bool translateMathFunction(const Instruction& instruction, const Operands& operands);
    bool translateLogic(const Instruction& instruction, const Operands& operands);
    bool translateComparison(const Instruction& instruction, const Operands& operands);
    bool translateGeometry(const Instruction& instruction, const Operands& operands);
    void emitMatrixVectorDot(const Operand& d, const Operand& a, const Operand& b);
    void emitIntegerDivision(const Operand& d, const Operand& a, const Operand& b);
    void emitReduction(SM4::SM4Opcode opcode, const Operand& d, const Operand& vector);
    void emitDot(const Operand& d, const Operand& a, const Operand& b);
    void emitLength(const Operand& d, const Operand& a);

    // Regions.cpp
    bool translateRegionOperation(const Instruction& instruction, const Operands& operands);
    void emitRegionTransform(const Operand& d, const Operand& matrix, const Operand& region);

    // Access.cpp
    bool translateDataMove(const Instruction& instruction, const Operands& operands);
    bool translatePixelAccess(const Instruction& instruction, const Operands& operands);
    template <class Action>
    void atIndex(const Operand& index, uint32_t count, const char* rangeCheck, Action action);
    Operand elementOf(const Operand& array, const Operand& index);
    Operand imageFact(const ImageTable& table, const ir::Value& image);
    void emitSample(const Instruction& sample, const Operand& d, const Operand& position);
    void emitPointwiseSample(const Operand& d);

    const ir::Module* const m_pModule;
    const EntryRole m_role;
    const int m_pixelsPerIteration;

    /// What the runtime sees.
    SharedPtr<RegisterMap> m_pParamRegMap = makeShared<RegisterMap>();
    SharedPtr<TarnMap<TarnString, uint32_t>> m_pImageNameToIndexMap = makeShared<TarnMap<TarnString, uint32_t>>();

    /// The values that the code computes, and the variables that it writes.
    TarnHashMap<const ir::Value*, Operand> registerMap;
    /// The values that the runtime supplies or reads in place. A variable found here is loaded from here.
    TarnHashMap<const ir::Value*, RegInfo*> m_published;
    /// The variables that the code writes in place of the runtime's. Each group of pixels starts them at zero.
    TarnVector<Operand> m_writableGlobals;
    /// Output registers, each with the variable that it gets at the end.
    TarnVector<std::pair<Operand, Operand>> m_outputRegMap;
    TarnString m_outputName;

    TarnHashMap<const ir::Function*, FunctionInfo> m_functionInfos;
    TarnVector<const ir::Function*> m_functionsByLabel;
    const ir::Function* m_pFunction = nullptr;
    TarnHashSet<const ir::BasicBlock*> m_reachableBlocks;

    std::optional<Operand> m_outCoord;
    /// In point-wise code, the input at the current pixels.
    Operand m_streamedPixel;
};

}  // namespace Tarn::DazedIdarodar
