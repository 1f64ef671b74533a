#include "Library.h"

#include "backend_jex/JEXStaticInit.h"
#include "common/LegalOperations.h"
#include "glue/WuxGlue.h"
#include "parser/BuiltInSymbols.h"
#include "parser/preprocessor/AtomTable.h"
#include "platform/Siblings.h"
#include "platform/core/Exceptions.h"
#include "tarnir/build/InstructionBuilder.h"
#include "vornik/VornikParameter.h"

namespace Tarn::DazedIdarodar {
namespace {

void requireSiblings() {
    TARN_CHECK(Core::Library::isInitialized(), "Core::Library::isInitialized(): the core library is not initialized");
    TARN_CHECK(DataFlow::Library::isInitialized(),
               "DataFlow::Library::isInitialized(): the data-flow library is not initialized");
    TARN_CHECK(OGL::Library::isInitialized(), "OGL::Library::isInitialized(): the OpenGL library is not initialized");
}

void initializeBuiltIns() {
    Diagnostics diagnostics;
    initializeBuiltInSymbolTables(diagnostics);
    TARN_CHECK(diagnostics.empty(), "Unable to parse built-ins");
}

}  // namespace

bool Library::bInitialized_ = false;

// Built from the top, freed from the bottom.
const Library::Step Library::kSteps[] = {
    {createAtomTable, freeAtomTable},
    {initializeBuiltIns, freeBuiltInSymbolTables},
    {VornikParameter::initialize, VornikParameter::terminate},
    {ir::Instruction::initialize, ir::Instruction::terminate},
    {ir::InstructionBuilder::initialize, ir::InstructionBuilder::terminate},
    {JEXStaticInit::initialize, JEXStaticInit::terminate},
    {initializeLegalOperations, terminateLegalOperations},
};

void Library::initialize() {
    TARN_CHECK(!bInitialized_, "!bInitialized_: the library is initialized already");
    requireSiblings();

    ScopedWuxInitializer wux(GetWUXGetAddressProc());
    bInitialized_ = true;
    wux.release();

    for (const Step& step : kSteps) step.initialize();
}

void Library::terminate() {
    TARN_CHECK(bInitialized_, "bInitialized_: the library is not initialized");
    requireSiblings();

    for (auto step = std::rbegin(kSteps); step != std::rend(kSteps); ++step) step->terminate();

    UnbindWUXInterfaces();
    bInitialized_ = false;
}

AutoInitializer::~AutoInitializer() {
    try {
        if (bOwner_) Library::terminate();
    } catch (...) {
        // The host has already terminated this library or one that it stands on.
    }
}

}  // namespace Tarn::DazedIdarodar
