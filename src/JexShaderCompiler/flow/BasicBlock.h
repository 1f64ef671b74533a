#pragma once

#include <cstdint>
#include <vector>

#include "JexShaderCompiler/dag/DAGContainer.h"
#include "JexShaderCompiler/passes/Program.h"

namespace WGFShaderCompiler {

class WGFFlowGraph;

/// What a block's last record is.
enum class Terminator : uint8_t {
    Empty,
    Other,
    Loop,
    Break,
    BreakC,
    ContinueC,
    Continue,
    EndLoop,
    If,
    Else,
    EndIf,
    Switch,
    Case,
    Default,
    EndSwitch,
    CallC,
    Call,
    RetC,
    Ret,
    Label,
};

/// The saved execution masks whose intersection is a block's mask. Level 0 stands for none.
struct EnclosingMasks {
    uint32_t switchLevel = 0;
    uint32_t loopLevel = 0;
    uint32_t ifLevel = 0;
    bool returned = false;  ///< Some pixels may have returned, so the return mask takes part.
};

/// A run of records that is entered at the top and left at the bottom, with its DAG and the analyses' findings.
/// A conditional record, or an emit in SOA code, ends the block it is in; any other control record is a block alone.
class WGFBasicBlock {
public:
    WGFBasicBlock(WGFFlowGraph& flowGraph, uint32_t label) : flowGraph(flowGraph), label(label) {}
    WGFBasicBlock(const WGFBasicBlock&) = delete;

    const SM4Instruction& lastRecord() const { return *records.back(); }

    template <class... Kinds>
    bool endsIn(Kinds... kinds) const {
        return ((terminator == kinds) || ...);
    }

    /// Calls `visit` with every block that control may pass to.
    template <class Visit>
    void forEachSuccessor(Visit visit) const {
        if (successor) visit(*successor);
        if (branchTarget && branchTarget != successor) visit(*branchTarget);
        for (WGFBasicBlock* extra : extraSuccessors) visit(*extra);
    }

    /// Those of the lanes that a register store writes that can be read after the block.
    LaneMask liveLanesOf(const Quad& store) const;

    WGFFlowGraph& flowGraph;
    const uint32_t label;  ///< The instruction-list label of the block's code.
    uint32_t number = 0;   ///< The position in the flow graph.
    RecordSpan records;    ///< Empty in a loop's preheader.
    Terminator terminator = Terminator::Empty;
    bool inMainProgram = true;
    CDAGContainer container{*this};

    WGFBasicBlock* previous = nullptr;  ///< In program order.
    WGFBasicBlock* next = nullptr;
    WGFBasicBlock* successor = nullptr;  ///< Where control falls through. SOA code can fall through any jump.
    WGFBasicBlock* branchTarget = nullptr;
    std::vector<WGFBasicBlock*> extraSuccessors;  ///< A switch's cases, or the places a subroutine returns to.
    std::vector<WGFBasicBlock*> predecessors;

    /// The other end of an if, loop or switch, from either end. For a subroutine's return, its label block.
    WGFBasicBlock* structureEnd = nullptr;
    /// The if, loop or switch that this block is part of or leaves. For an if with an else, the else block.
    WGFBasicBlock* structureHeader = nullptr;
    bool hasElse = false;     ///< Of an if.
    bool hasDefault = false;  ///< Of a switch.

    bool livenessKnown = false;  ///< Until it is, everything counts as live.
    CComponentSet liveIn;
    CComponentSet liveOut;

    // The rest is set for SOA code only.
    bool varyingMask = false;        ///< Some pixels may be inactive while the block runs.
    bool divergent = false;          ///< The terminator works on masks.
    bool needsContinueMask = false;  ///< Of a loop; the mask is at `maskLevel` + 1.
    uint32_t maskLevel = 0;          ///< The saved mask that a divergent terminator works on.
    EnclosingMasks masks;            ///< At the start of the block.
};

}  // namespace WGFShaderCompiler
