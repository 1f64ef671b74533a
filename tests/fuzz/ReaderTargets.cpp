/*
 * Feeds outside input to the graph compiler, the IR reader with its passes, and the byte-code
 * printer. For IR and byte code an InternalException counts as a refusal and ends the run quietly.
 * Printed text is thrown away; printing serves to walk through what was read.
 */
#include "backend_obc/OBCPrettyPrinter.h"
#include "fuzz/Targets.h"
#include "graph/GraphCompiler.h"
#include "platform/core/Exceptions.h"
#include "support/Expect.h"
#include "tarnir/model/Module.h"
#include "tarnir/passes/Pipeline.h"

namespace Tarn::Test {

using namespace DazedIdarodar;

namespace {

ir::ModulePtr readModule(std::string_view text) {
    std::istringstream in{std::string(text)};
    return ir::Module::deserialize(in);
}

}  // namespace

// Nothing is caught here, so bad graphs must be reported through errorsAndWarnings.
void fuzzGraph(std::string_view text) {
    const SharedPtr<Graph> pGraph = GraphCompiler(TarnString(text)).pGraph();
    printed(pGraph->errorsAndWarnings());
    if (nErrors(pGraph->errorsAndWarnings()) == 0) printed(*pGraph);
}

void fuzzIR(std::string_view text) {
    ir::ModulePtr pModule;
    try {
        pModule = readModule(text);
    } catch (const InternalException&) {
        return;
    }
    // This step and the printing stand outside both try blocks, so an exception from them gets out
    // and counts as a failure.
    pModule->calculateUses();
    printed(*pModule);

    // The reader takes more than makes sense, so the passes may refuse what it has read.
    try {
        if (pModule->transformationProfile().empty()) pModule->performControlFlowSolidification();
        optimizeModuleForJEX(pModule);
    } catch (const InternalException&) {
        return;
    }
    printed(*pModule);
}

void fuzzBytes(std::string_view bytes) {
    try {
        printed(OBCPrettyPrinter(OBCPerPixelCompiledFunctions(OBCProgram(bytes.begin(), bytes.end()))));
    } catch (const InternalException&) {
        // The bytes are no program.
    }
}

}  // namespace Tarn::Test
