#include "JexShaderCompiler/flow/BasicBlock.h"

#include "JexShaderCompiler/flow/FlowGraph.h"

namespace WGFShaderCompiler {

LaneMask WGFBasicBlock::liveLanesOf(const Quad& store) const {
    const ComponentRange written = container.accessedComponents(store);
    // Without the option, the runtime reads the arrays from the data block afterwards.
    const bool readByRuntime = store.arrayNumber != kNoArray && !flowGraph.hasOption(OPT_ELIMINATE_DEAD_STORES);
    return livenessKnown && !readByRuntime ? liveOut.test(written) : written.lanes;
}

}  // namespace WGFShaderCompiler
