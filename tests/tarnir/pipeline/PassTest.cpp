#include <gmock/gmock.h>

#include <set>
#include <unordered_map>
#include <unordered_set>

#include "Stages.h"
#include "support/Expect.h"
#include "tarnir/Listings.h"
#include "tarnir/build/InstructionBuilder.h"
#include "tarnir/model/Model.h"
#include "tarnir/passes/AssignmentPathReduction.h"
#include "tarnir/passes/DeadAllocationElimination.h"
#include "tarnir/passes/DeadCodeElimination.h"
#include "tarnir/passes/DeadStoreElimination.h"
#include "tarnir/passes/PhiRemover.h"
#include "tarnir/passes/Pipeline.h"
#include "tarnir/passes/Rewriting.h"

namespace Tarn::Test {
namespace {

using testing::HasSubstr;
using testing::Not;

/// A solidified module whose function `f(float a, bool c)` has these blocks.
ir::ModulePtr moduleOfBlocks(const std::string& blocks) {
    const ir::ModulePtr pModule =
        ir::readListing(ir::listingOf("void f(float a, bool c) body " + blocks + " end_body", "float* g;"));
    pModule->performControlFlowSolidification();
    return pModule;
}

/// The operations of a one-block function in SSA form, after one run of the pass.
std::string afterOneRun(const ir::OptimizationPtr& pPass, const std::string& operations) {
    const ir::ModulePtr pModule = moduleOfBlocks("basic_block b" + operations + "ret : void end_basic_block");
    pModule->convertToSSAForm();
    pPass->runOptimization(pModule->findFunction("f"));
    return operationsOf(pModule, "f");
}

/// Reports a change on each of its first runs.
struct CountingPass : ir::Optimization {
    explicit CountingPass(int nChangingRuns) : nChangingRuns(nChangingRuns) {}
    unsigned runOptimization(const ir::FunctionPtr&) const override { return nRuns++ < nChangingRuns; }
    TarnString signature() const override { return "N"; }

    int nChangingRuns;
    mutable int nRuns = 0;
};

TEST(Coordinator, RepeatsEachPassAsItWasAdded) {
    const auto pOnce = makeShared<CountingPass>(9);
    const auto pLimited = makeShared<CountingPass>(9);
    const auto pSettling = makeShared<CountingPass>(1000);
    const auto pNested = makeShared<CountingPass>(3);

    const auto pSequence = ir::OptimizationSequence::create();
    pSequence->addLimitedRepeatingOptimization(pNested, 2);
    const auto pCoordinator = ir::OptimizationCoordinator::create();
    pCoordinator->addNonRepeatableOptimization(pOnce);
    pCoordinator->addLimitedRepeatingOptimization(pLimited, 3);
    pCoordinator->addRepeatUntilDoneOptimization(pSettling);
    pCoordinator->addRepeatUntilDoneOptimization(pSequence);

    const ir::ModulePtr pModule = moduleOfBlocks("basic_block b ret : void end_basic_block");
    EXPECT_EQ(pCoordinator->optimize(pModule), 1u + 3 + 1000 + 3);
    EXPECT_THAT((std::array{pOnce->nRuns, pLimited->nRuns, pSettling->nRuns, pNested->nRuns}),
                testing::ElementsAre(1, 3, 1001, 5));
    EXPECT_EQ(pModule->transformationProfile(), "SCF OPT(N N^3 N* {N^2}*)");
}

TEST(Coordinator, RefusesBadListsAndPassesThatNeverSettle) {
    const auto pCoordinator = ir::OptimizationCoordinator::create();
    const auto pRestless = makeShared<CountingPass>(1001);
    EXPECT_EQ(internalErrorOf([&] { pCoordinator->addNonRepeatableOptimization(nullptr); }), "pOpt");
    EXPECT_EQ(internalErrorOf([&] { pCoordinator->addLimitedRepeatingOptimization(pRestless, -1); }),
              "pOpt && (maxRepetitions > 0)");

    pCoordinator->addRepeatUntilDoneOptimization(pRestless);
    const ir::ModulePtr pModule = moduleOfBlocks("basic_block b ret : void end_basic_block");
    EXPECT_EQ(internalErrorOf([&] { pCoordinator->optimize(pModule); }), "iterations < 1001");
    EXPECT_EQ(pModule->transformationProfile(), "SCF");
}

TEST(Coordinator, LeavesTheUsersOfEveryValueCurrent) {
    const ir::ModulePtr pModule = DazedIdarodar::buildOptimizedModule(
        compileKernel(
            pixelKernelSource("float dead = -p; dst.x = p + f();", "parameter float p; float f() { return -p; }")),
        kPerPixel);
    EXPECT_EQ(pModule->lookupGlobal("p")->numUses(), 2u);
}

// A global's users are counted afresh too, by the function's operations of the moment alone, also after a pass that
// has counted the whole module in its own order.
TEST(Coordinator, GivesAHostsPassCurrentUsersOnEveryRun) {
    struct DropFirstOperation : ir::Optimization {
        explicit DropFirstOperation(bool bCountsModule) : bCountsModule(bCountsModule) {}
        unsigned runOptimization(const ir::FunctionPtr& pFunction) const override {
            usersSeen.push_back(pFunction->arguments().front()->numUses());
            usersOfGlobalSeen.push_back(pFunction->parentModule()->lookupGlobal("g")->numUses());
            if (usersSeen.back() == 0) return 0;
            if (bCountsModule) pFunction->calculateUses();
            const ir::BasicBlockPtr pBlock = pFunction->body()->firstBasicBlock();
            setOperations(pBlock, {pBlock->beginOperations() + 1, pBlock->endOperations()});
            return 1;
        }
        TarnString signature() const override { return "DROP"; }
        bool bCountsModule;
        mutable std::vector<std::size_t> usersSeen, usersOfGlobalSeen;
    };
    for (const bool bCountsModule : {false, true}) {
        const auto pPass = makeShared<DropFirstOperation>(bCountsModule);
        const auto pCoordinator = ir::OptimizationCoordinator::create();
        pCoordinator->addRepeatUntilDoneOptimization(pPass);
        // The second function's store counts as well, before and after the first's.
        const ir::ModulePtr pModule = ir::readListing(ir::listingOf(
            "void f(float a, bool c) body" +
                ir::basic("b", "x = add a, a : float  store a, g : void  store x, g : void  ret : void") +
                "end_body void e(float a, bool c) body" + ir::basic("b", "store a, g : void  ret : void") + "end_body",
            "float* g;"));
        pModule->performControlFlowSolidification();
        pCoordinator->optimize(pModule);
        EXPECT_THAT(pPass->usersSeen, testing::ElementsAre(3, 1, 0, 1, 0)) << bCountsModule;
        EXPECT_THAT(pPass->usersOfGlobalSeen, testing::ElementsAre(3, 3, 2, 2, 1)) << bCountsModule;
        EXPECT_EQ(pModule->lookupGlobal("g")->numUses(), 1u) << bCountsModule;
    }
}

// A list of passes inside the list counts the users for itself after each of its passes, and the list around it adds
// no count of its own, which would find uses by operations made since it last looked.
TEST(Coordinator, CountsUsersOnceBehindANestedList) {
    struct RenewStore : ir::Optimization {
        unsigned runOptimization(const ir::FunctionPtr& pFunction) const override {
            usersOfGlobalSeen.push_back(pFunction->parentModule()->lookupGlobal("g")->numUses());
            if (usersOfGlobalSeen.size() > 2) return 0;
            const ir::BasicBlockPtr pBlock = pFunction->body()->firstBasicBlock();
            const ir::ValuePtr pOld = *std::ranges::find_if(pBlock->operations(), [](const ir::ValuePtr& pOperation) {
                return ir::hasOpcode(pOperation, ir::Instruction::Store);
            });
            const auto& operands = ir::as<ir::Instruction>(pOld)->operands();
            ir::InstructionBuilder::createStore(operands[0], operands[1], pBlock);
            ir::ValueVector operations;
            std::ranges::remove_copy(pBlock->operations(), std::back_inserter(operations), pOld);
            setOperations(pBlock, std::move(operations));
            return 1;
        }
        TarnString signature() const override { return "RENEW"; }
        mutable std::vector<std::size_t> usersOfGlobalSeen;
    };
    const auto pPass = makeShared<RenewStore>();
    const auto pSequence = ir::OptimizationSequence::create();
    pSequence->addLimitedRepeatingOptimization(pPass, 1);
    const auto pCoordinator = ir::OptimizationCoordinator::create();
    pCoordinator->addRepeatUntilDoneOptimization(pSequence);
    const ir::ModulePtr pModule = moduleOfBlocks(ir::basic("b", "store a, g : void  ret : void"));
    pCoordinator->optimize(pModule);
    EXPECT_THAT(pPass->usersOfGlobalSeen, testing::ElementsAre(1, 1, 1));
}

bool isStore(const ir::ValuePtr& pOperation) {
    return ir::hasOpcode(pOperation, ir::Instruction::Store);
}

/// The users of the value as its list has them, in the list's order or sorted.
ir::ValueVector usersOf(const ir::Value& value, bool bSorted = false) {
    ir::ValueVector users;
    for (const WeakPtr<ir::Value>& pUse : value.uses()) users.push_back(pUse.lock());
    if (bSorted) std::ranges::sort(users, {}, &ir::ValuePtr::get);
    return users;
}

// Functions that store to one global drop their stores one a run, some at once and some never, while every pass
// sees the global's true users. The whole module is counted only when the coordinator starts and when it is done,
// unless a pass counts it itself, and each list ends as a fresh count has it, after a round with changes and after
// one without.
TEST(Coordinator, KeepsTheUsersOfAGlobalExactWithoutCountingTheModuleAgain) {
    struct DropAStore : ir::Optimization {
        explicit DropAStore(bool bCountsModule) : bCountsModule(bCountsModule) {}
        unsigned runOptimization(const ir::FunctionPtr& pFunction) const override {
            const ir::ModulePtr pModule = pFunction->parentModule();
            ir::ValueVector stores;
            for (const ir::FunctionPtr& pEach : pModule->functions())
                std::ranges::copy_if(pEach->body()->firstBasicBlock()->operations(), std::back_inserter(stores),
                                     isStore);
            std::ranges::sort(stores, {}, &ir::ValuePtr::get);
            EXPECT_EQ(usersOf(*pModule->lookupGlobal("g"), true), stores) << pFunction->name();

            // Now and then the whole module is counted in the middle of a function's turn.
            if (bCountsModule && ++nRuns % 7 == 0) {
                pFunction->calculateUses();
                ++nModuleCounts;
            }
            const ir::BasicBlockPtr pBlock = pFunction->body()->firstBasicBlock();
            ir::ValueVector operations = pBlock->operations();
            if (std::ranges::count_if(operations, isStore) < 2) return 0;
            operations.erase(std::ranges::find_if(operations, isStore));
            setOperations(pBlock, std::move(operations));
            return 1;
        }
        TarnString signature() const override { return "DROP"; }
        bool bCountsModule;
        mutable int nRuns = 0, nModuleCounts = 0;
    };
    constexpr int kFunctions = 30;
    std::string functions;
    for (int i = 0; i < kFunctions; ++i) {
        std::string stores;
        for (int j = 0; j <= i % 4; ++j) stores += "store a, g : void  ";
        functions +=
            "void f" + std::to_string(i) + "(float a) body" + ir::basic("b", stores + "ret : void") + "end_body ";
    }
    // The pass alone, within a list of passes, which counts for itself, and counting the module itself.
    for (const bool bCountsModule : {false, true}) {
        const auto pDrop = makeShared<DropAStore>(bCountsModule);
        const auto pSequence = ir::OptimizationSequence::create();
        pSequence->addRepeatUntilDoneOptimization(pDrop);
        for (const ir::OptimizationPtr& pPass : {ir::OptimizationPtr(pDrop), ir::OptimizationPtr(pSequence)}) {
            const ir::ModulePtr pModule = ir::readListing(ir::listingOf(functions, "float* g;"));
            pModule->performControlFlowSolidification();
            const auto pCoordinator = ir::OptimizationCoordinator::create();
            pCoordinator->addRepeatUntilDoneOptimization(pPass);
            const ir::VariableValuePtr pGlobal = pModule->lookupGlobal("g");

            for (const unsigned nExpectedChanges : {43u, 0u}) {
                const std::string row = std::string(pPass->signature()) + ' ' + std::to_string(bCountsModule) + ' ' +
                                        std::to_string(nExpectedChanges);
                const std::uint64_t nCountsBefore = pModule->usesCalculated();
                const int nPassCountsBefore = pDrop->nModuleCounts;
                EXPECT_EQ(pCoordinator->optimize(pModule), nExpectedChanges) << row;
                // Each count by the pass costs one more, which puts the lists in order again.
                EXPECT_LE(pModule->usesCalculated() - nCountsBefore,
                          2u + 2 * (pDrop->nModuleCounts - nPassCountsBefore))
                    << row;
                const ir::ValueVector users = usersOf(*pGlobal);
                EXPECT_EQ(users.size(), std::size_t{kFunctions}) << row;
                pModule->calculateUses();
                EXPECT_EQ(users, usersOf(*pGlobal)) << row;
                // Nor does it leave its notes behind.
                EXPECT_EQ(pGlobal->sharedUsesSlot(), 0u) << row;
                for (const ir::FunctionPtr& pFunction : pModule->functions()) {
                    for (const ir::ValuePtr& pOperation : pFunction->body()->firstBasicBlock()->operations())
                        EXPECT_FALSE(pOperation->isBeingCounted()) << row;
                }
            }
        }
        EXPECT_EQ(pDrop->nModuleCounts > 0, bCountsModule);
    }
}

/// Compares the users that each value lists with those that the model's own count finds afresh: the module's globals,
/// its functions' arguments, their operations and all that these read. The count is that of `Module::calculateUses`
/// but for its tally, which a coordinator watches, and every list is put back as it was, in whatever order the
/// coordinator keeps it while it works.
struct UsersCheck {
    /// While passes run a list may lie in any order; once a coordinator is done, in the order of a fresh count.
    void expectCurrent(const ir::Module& module, const std::string& when, bool bInOrder) {
        ir::ValueVector values;
        std::unordered_set<const ir::Value*> seen;
        const auto note = [&](const ir::ValuePtr& pValue) {
            if (seen.insert(pValue.get()).second) values.push_back(pValue);
        };
        std::ranges::for_each(module.globals(), note);
        std::unordered_map<const ir::Value*, const ir::Function*> functionOf;
        for (const ir::FunctionPtr& pFunction : module.functions()) {
            std::ranges::for_each(pFunction->arguments(), note);
            if (!pFunction->body()) continue;
            ir::forEachOperation(*pFunction->body(), [&](const ir::ValuePtr& pOperation) {
                note(pOperation);
                functionOf[pOperation.get()] = pFunction.get();
                ir::forEachOperand(*pOperation, note);
            });
        }

        std::vector<ir::ValueVector> listed, counted;
        for (const ir::ValuePtr& pValue : values) {
            listed.push_back(usersOf(*pValue));
            pValue->clearUses();
        }
        for (const ir::FunctionPtr& pFunction : module.functions()) {
            if (pFunction->body()) pFunction->body()->calculateUses();
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            counted.push_back(usersOf(*values[i]));
            values[i]->clearUses();
            for (const ir::ValuePtr& pUser : listed[i]) {
                if (pUser) values[i]->addUse(pUser);
            }
        }

        std::size_t nStale = 0;
        std::string first;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!bInOrder) {
                std::ranges::sort(listed[i], {}, &ir::ValuePtr::get);
                std::ranges::sort(counted[i], {}, &ir::ValuePtr::get);
            }
            if (listed[i] == counted[i]) continue;
            if (nStale++ == 0)
                first = std::to_string(listed[i].size()) + " users where a fresh count finds " +
                        std::to_string(counted[i].size()) + ": " + printed(*values[i]);
        }
        if (nStale != 0 && nStaleChecks++ == 0)
            firstStale = when + ", " + std::to_string(nStale) + " of " + std::to_string(values.size()) +
                         " values list other users than a fresh count; the first lists " + first;

        // That the lists were worth the look: a global that operations of two functions read. The globals come first.
        const auto isShared = [&](const ir::ValueVector& users) {
            std::unordered_set<const ir::Function*> functions;
            for (const ir::ValuePtr& pUser : users) functions.insert(functionOf[pUser.get()]);
            return functions.size() > 1;
        };
        bSharedGlobalSeen = std::any_of(counted.begin(), counted.begin() + std::ssize(module.globals()), isShared);
    }

    int nStaleChecks = 0;
    std::string firstStale;
    bool bSharedGlobalSeen = false;
};

/// A pass of the pipeline that first sees to what the coordinator promises every pass: the users of every value are
/// current, also after a run of a pass that changed the function and left the coordinator to count them again.
struct CheckedPass : ir::Optimization {
    struct Record {
        UsersCheck users;
        std::set<TarnString> functionsSeen;
        const ir::Function* pChanged = nullptr;  ///< Whose pass changed something last.
        int nChecksAfterRecounts = 0;            ///< Of which some global had users in two functions.
    };

    CheckedPass(ir::OptimizationPtr pPass, Record& record) : pPass(std::move(pPass)), record(record) {}

    unsigned runOptimization(const ir::FunctionPtr& pFunction) const override {
        record.users.expectCurrent(*pFunction->parentModule(),
                                   std::string(pFunction->name()) + ", before " + std::string(pPass->signature()),
                                   false);
        record.functionsSeen.insert(pFunction->name());
        if (record.pChanged == pFunction.get() && record.users.bSharedGlobalSeen) ++record.nChecksAfterRecounts;
        const unsigned nChanges = pPass->runOptimization(pFunction);
        if (nChanges != 0) record.pChanged = pFunction.get();
        return nChanges;
    }
    bool isModifierOfUses() const override { return pPass->isModifierOfUses(); }
    TarnString signature() const override { return pPass->signature(); }

    ir::OptimizationPtr pPass;
    Record& record;
};

// The pipeline's own passes, on kernels whose functions read the same globals, each find every value's users as a
// fresh count of the module has them, on every run; and every list is in that count's order between the stages.
TEST(Coordinator, GivesEveryPassTheUsersThatAFreshCountFinds) {
    std::string chain = "float f0(float x) { return x + p; }";
    for (int i = 1; i < 12; ++i) {
        const std::string body = "{ float a = x * p; float b = a; float c = b + p; float d = c; return f";
        chain += "float f" + std::to_string(i) + "(float x) " + body + std::to_string(i - 1) + "(d); }";
    }
    const struct {
        const char* name;
        std::string source;
        ir::FrontEndToIRConverter::SourceType sourceType;
    } kernels[] = {
        {"helpers",
         pixelKernelSource("float a = twice(p); float b = a; float dead = b * p; dst.rgb = shade(b); dst.a = p;",
                           "parameter float p; float twice(float x) { float y = x; return y + y + p; } "
                           "float3 shade(float s) { float t = s * p; float u = t; while (u > p) u *= 0.5; "
                           "return float3(u, t, p); }"),
         kPerPixel},
        {"chain", pixelKernelSource("float unused = f11(p); dst.x = f11(1.0);", "parameter float p;" + chain),
         kPerPixel},
        {"dependents", pixelKernelSource("dst = float4(p + q + table[0]);", R"(
            dependent float p; dependent float q; dependent float table[3];
            float peek() { float seen = p; return seen; }
            float fill(int i) { float was = table[i]; table[i] = peek(); return was; }
            void evaluateDependents() { p = 2.0; q = peek(); int i = 0; fill(i); p = 3.0; fill(1); table[i++] += q; })"),
         kPerFrame},
    };
    for (const auto& [name, source, sourceType] : kernels) {
        SCOPED_TRACE(name);
        const KernelPtr pKernel = compileKernel(source);
        CheckedPass::Record record;
        const auto checked = [&](const ir::OptimizationPtr& pPass) { return makeShared<CheckedPass>(pPass, record); };
        const auto followedByDeadCode = [&](const ir::OptimizationPtr& pPass) {
            const auto pSequence = ir::OptimizationSequence::create();
            pSequence->addNonRepeatableOptimization(checked(pPass));
            pSequence->addRepeatUntilDoneOptimization(checked(ir::DeadCodeElimination::create()));
            return pSequence;
        };

        const ir::ModulePtr pModule = convert(pKernel, sourceType);
        pModule->convertToSSAForm();
        record.users.expectCurrent(*pModule, "in SSA form", true);
        const auto pFolding = ir::OptimizationCoordinator::create();
        pFolding->addRepeatUntilDoneOptimization(checked(ir::DeadCodeElimination::create()));
        pFolding->addRepeatUntilDoneOptimization(followedByDeadCode(ir::AssignmentPathReduction::create()));
        pFolding->optimize(pModule);
        record.users.expectCurrent(*pModule, "with assignments folded", true);
        ir::PhiRemover::create()->transform(pModule);
        record.users.expectCurrent(*pModule, "without phi functions", true);
        const auto pSweeping = ir::OptimizationCoordinator::create();
        pSweeping->addNonRepeatableOptimization(checked(ir::DeadAllocationElimination::create()));
        pSweeping->addRepeatUntilDoneOptimization(followedByDeadCode(ir::DeadStoreElimination::create()));
        pSweeping->optimize(pModule);
        record.users.expectCurrent(*pModule, "at the end", true);

        // These are the pipeline's passes, and the checks left its course as it was.
        EXPECT_EQ(pModule->transformationProfile(),
                  "SCF INTOSSA OPT(DCE* {APR DCE*}*) PHIREMOVAL OPT(DAE {DSE DCE*}*)");
        EXPECT_EQ(printed(*pModule), printed(*DazedIdarodar::buildOptimizedModule(pKernel, sourceType)));
        EXPECT_EQ(record.users.nStaleChecks, 0) << record.users.firstStale;
        EXPECT_GE(record.functionsSeen.size(), 3u);
        EXPECT_GT(record.nChecksAfterRecounts, 0);
    }
}

TEST(DeadCode, GoesWithAllThatOnlyItUsed) {
    EXPECT_EQ(afterOneRun(ir::DeadCodeElimination::create(), R"(
        slot = alloc type(float) : float*
        x = load slot : float
        kept = neg a : float
        y = add x, kept : float
        z = mul y, y : float
        store kept, g : void
    )"),
              R"(
slot-0 = alloc type(float) : float*
kept-0 = neg a-0 : float
store kept-0, g-0 : void
ret : void
)");
}

TEST(DeadCode, IncludesCallsWithoutEffects) {
    const ir::ModulePtr pModule =
        DazedIdarodar::buildOptimizedModule(compileKernel(pixelKernelSource("outer(1.0); dst.x = 1.0;", R"(
            float inner(inout float p) { p += 1.0; return p; }
            float outer(float p) { float q = p; return inner(q); })")),
                                            kPerPixel);
    EXPECT_THAT(operationsOf(pModule, "evaluatePixel"), Not(HasSubstr("call")));
}

TEST(DeadStores, AreExactRepeatsOfTheOperationBefore) {
    EXPECT_EQ(afterOneRun(ir::DeadStoreElimination::create(), R"(
        store a, g : void
        store a, g : void
        store a, g : void
        x = load g : float
        store a, g : void
        store const(float, 1), g : void
        store const(float, 2), g : void
    )"),
              R"(
store a-0, g-0 : void
x-0 = load g-0 : float
store a-0, g-0 : void
store const(float, 1), g-0 : void
store const(float, 2), g-0 : void
ret : void
)");
}

TEST(DeadAllocations, AreNotEvenStoredTo) {
    EXPECT_EQ(afterOneRun(ir::DeadAllocationElimination::create(), R"(
        unused = alloc type(float) : float*
        written = alloc type(float) : float*
        store a, written : void
    )"),
              R"(
written-0 = alloc type(float) : float*
store a-0, written-0 : void
ret : void
)");
}

TEST(AssignmentPaths, FoldOnlyMovableValuesWithOneUser) {
    EXPECT_EQ(afterOneRun(ir::AssignmentPathReduction::create(), R"(
        t = neg a : float
        loaded = load g : float
        x = assign t : float
        y = assign x : float
        z = assign loaded : float
        shared = add y, z : float
        w = assign shared : float
        store shared, g : void
    )"),
              R"(
t-0 = neg a-0 : float
loaded-0 = load g-0 : float
x-0 = neg a-0 : float
y-0 = neg a-0 : float
z-0 = assign loaded-0 : float
shared-0 = add y-0, z-0 : float
w-0 = assign shared-0 : float
store shared-0, g-0 : void
ret : void
)");
}

/// `a` is redefined in one arm, `x` is defined in that arm alone, and `t` is local to each block that has it.
const char kDiamond[] = R"(
    basic_block entry end_basic_block
    if test
        t = assign c : bool
    then
        basic_block arm
            t = not c : bool
            a = neg a : float
            x = neg a : float
        end_basic_block
    end_if
    basic_block join
        sum = add a, x : float
        ret : void
    end_basic_block)";

TEST(SSAConstruction, MergesOnlyNamesThatLiveAcrossBlocks) {
    const ir::ModulePtr pModule = moduleOfBlocks(kDiamond);
    pModule->convertToSSAForm();
    EXPECT_EQ(operationsOf(pModule, "f"), R"(
t-0 = assign c-0 : bool
branch t-0, block(arm), block(join) : void
t-1 = not c-0 : bool
a-1 = neg a-0 : float
x-0 = neg a-1 : float
x-1 = phi edge(_deadValue, test), edge(x-0, arm)      : float
a-2 = phi edge(a-0, test), edge(a-1, arm)      : float
sum-0 = add a-2, x-1 : float
ret : void
)");
}

// `x` and `y` are read after the inner join only, so neither is merged at the outer join. Nested selections would
// otherwise get a phi function for each of their values at every join that encloses it.
TEST(SSAConstruction, MergesANameOnlyWhereItIsStillRead) {
    const ir::ModulePtr pModule = moduleOfBlocks(R"(
        basic_block entry end_basic_block
        if outer
            t = assign c : bool
        then
            if inner
                u = assign c : bool
            then
                basic_block deep
                    x = neg a : float
                    y = neg a : float
                end_basic_block
            end_if
            basic_block middle
                z = add x, y : float
                store z, g : void
            end_basic_block
        end_if
        basic_block join
            ret : void
        end_basic_block)");
    pModule->convertToSSAForm();
    EXPECT_EQ(operationsOf(pModule, "f"), R"(
t-0 = assign c-0 : bool
branch t-0, block(inner), block(join) : void
u-0 = assign c-0 : bool
branch u-0, block(deep), block(middle) : void
x-0 = neg a-0 : float
y-0 = neg a-0 : float
y-1 = phi edge(_deadValue, inner), edge(y-0, deep)      : float
x-1 = phi edge(_deadValue, inner), edge(x-0, deep)      : float
z-0 = add x-1, y-1 : float
store z-0, g-0 : void
ret : void
)");
}

TEST(SSAConstruction, IgnoresInletsThatControlCannotReach) {
    const ir::ModulePtr pModule = moduleOfBlocks(R"(
        basic_block entry end_basic_block
        for test
            t = assign c : bool
        body
            basic_block leave
                a = neg a : float
                break : void
            end_basic_block
        iteration step
            a = inc a : float
        end_for
        basic_block exit
            store a, g : void
            ret : void
        end_basic_block)");
    pModule->convertToSSAForm();
    EXPECT_THAT(operationsOf(pModule, "f"), HasSubstr("a-1 = neg a-0"));
    EXPECT_THAT(operationsOf(pModule, "f"), HasSubstr("a-2 = phi edge(a-0, test), edge(a-1, leave) "));
}

TEST(SSAConstruction, RefusesReadsThatItCannotBind) {
    const auto errorOfReading = [](const std::vector<ir::TypePtr>& types) {
        const ir::ModulePtr pModule = moduleOfBlocks("basic_block b ret : void end_basic_block");
        const ir::FunctionPtr pFunction = pModule->findFunction("f");
        for (const ir::TypePtr& pType : types) {
            const ir::ValuePtr pRead = ir::UnresolvedValue::create(TarnString("missing"), pType, pFunction);
            ir::InstructionBuilder::createUnary(ir::Instruction::Negate, pType, pRead, TarnString("x"),
                                                ir::entryOf(pModule));
        }
        return internalErrorOf([&] { pFunction->convertToSSAForm(); });
    };
    EXPECT_EQ(errorOfReading({ir::getFloatType()}), "pResolvedOperand");
    EXPECT_EQ(errorOfReading({ir::getFloatType(), ir::getIntType()}), "*(variableTypes[y]) == *(pOperand->type())");
}

// One long loop is the worst case for the recursion that the limit bounds.
TEST(SSAConstruction, TakesFunctionsUpToTheBlockLimit) {
    const auto errorWith = [](int nBlocks) {
        std::string body;
        for (int i = 3; i < nBlocks; ++i) body += ir::basic("b" + std::to_string(i));
        const ir::ModulePtr pModule = moduleOfBlocks(ir::basic("entry") + "while test t = assign c : bool body" + body +
                                                     "end_while" + ir::basic("exit", "ret : void"));
        return internalErrorOf([&] { pModule->convertToSSAForm(); });
    };
    EXPECT_EQ(errorWith(32768), "(no exception)");
    EXPECT_EQ(errorWith(32769), "Function has too many basic blocks");
}

TEST(PhiRemoval, StoresBehindDefinitionsAndSkipsDeadEdges) {
    const ir::ModulePtr pModule = moduleOfBlocks(kDiamond);
    pModule->convertToSSAForm();
    ir::PhiRemover::create()->transform(pModule);
    EXPECT_EQ(operationsOf(pModule, "f"), R"(
_PHIx%A-0 = alloc type(float) : float*
_PHIa%A-0 = alloc type(float) : float*
store a-0, _PHIa%A-0 : void
t-0 = assign c-0 : bool
branch t-0, block(arm), block(join) : void
t-1 = not c-0 : bool
a-1 = neg a-0 : float
store a-1, _PHIa%A-0 : void
x-0 = neg a-1 : float
store x-0, _PHIx%A-0 : void
x-1 = load _PHIx%A-0 : float
a-2 = load _PHIa%A-0 : float
sum-0 = add a-2, x-1 : float
ret : void
)");
}

/// Removes the first phi function of each block, and notes how many users its load then has.
struct SinglePhiRemover : ir::PhiRemover {
    void transformBasicBlock(const ir::BasicBlockPtr& pBlock) override {
        const auto pPhi = ir::asShared<ir::PhiFunction>(pBlock->operations().front());
        if (!pPhi) return;
        const ir::ValuePtr pLoad = transformPhiFunctionIntoStoresAndALoad(pPhi);
        *pBlock->beginOperations() = pLoad;
        nUsersOfLoad = pLoad->numUses();
    }
    void performEndOfFunctionWork() override { Transformer::performEndOfFunctionWork(); }

    std::size_t nUsersOfLoad = 0;
};

TEST(PhiRemoval, OfASinglePhiFunctionKeepsItsUsers) {
    const auto loopAfter = [](const std::string& entryOperations) {
        const ir::ModulePtr pModule =
            moduleOfBlocks(ir::basic("entry", entryOperations) + "while test t = lt a, const(float, 9) : bool body" +
                           ir::basic("step", "a = inc a : float") + "end_while" + ir::basic("exit", "ret : void"));
        pModule->convertToSSAForm();
        return pModule;
    };
    SinglePhiRemover remover;
    EXPECT_EQ(internalErrorOf([&] { remover.transform(loopAfter("")); }), "pValueDefinitionBlock");

    const ir::ModulePtr pModule = loopAfter("a = neg const(float, 1) : float");
    remover.transform(pModule);
    EXPECT_EQ(remover.nUsersOfLoad, 2u);
    EXPECT_EQ(operationsOf(pModule, "f"), R"(
_PHIa%A-0 = alloc type(float) : float*
a-1 = neg const(float, 1) : float
store a-1, _PHIa%A-0 : void
a-2 = load _PHIa%A-0 : float
t-0 = lt a-2, const(float, 9) : bool
branch t-0, block(step), block(exit) : void
a-3 = inc a-2 : float
store a-3, _PHIa%A-0 : void
ret : void
)");
}

}  // namespace
}  // namespace Tarn::Test
