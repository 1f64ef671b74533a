#include <gmock/gmock.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "JexShaderCompiler/support/CpuFeatures.h"
#include "JexShaderCompiler/support/Errors.h"
#include "platform/os/ExecutableMemory.h"
#include "x86/Assembler.h"

namespace WGFShaderCompiler {
namespace {

/// Counts the regions of executable memory, and refuses them once a budget is spent.
class ExecutableMemory : public testing::Test {
protected:
    ExecutableMemory() {
        budget = INT32_MAX;
        setExecutableMemoryHooks(
            [](size_t size) -> void* {
                if (budget-- <= 0) return nullptr;
                ++regions;
                return Tarn::OS::allocateExecutable(size);
            },
            [](void* address, size_t) {
                --regions;
                Tarn::OS::freeExecutable(address);
            });
    }
    ~ExecutableMemory() override {
        installCoreMemoryHooks();
        EXPECT_EQ(regions, 0);
    }

    static inline std::atomic<int> regions = 0, budget = 0;
};

TEST_F(ExecutableMemory, SmallBlocksShareChunks) {
    const auto manager = CJitMemoryManager::getInstance();
    for (const auto& [asked, given] : {std::pair(128u, 128u), {129, 256}, {2048, 2048}, {2049, 2049}})
        EXPECT_EQ(manager->allocate(asked).bytes().size(), given);

    std::vector<CodeBlock> blocks(65);
    for (CodeBlock& block : blocks) block = manager->allocate(100);
    EXPECT_EQ(regions, 2);
    blocks.pop_back();
    EXPECT_EQ(regions, 1);

    const uint8_t* freedFirst = blocks[7].bytes().data();
    blocks[7] = {};
    blocks[3] = {};
    EXPECT_EQ(manager->allocate(1).bytes().data(), freedFirst);
}

TEST_F(ExecutableMemory, EveryFailedAllocationThrows) {
    for (int allowed = 0;; ++allowed) {
        budget = allowed;
        Assembler assembler;
        for (int i = 0; i < 100; ++i) assembler.emit(x86::pshufd, x86::xmm9, x86::splat(i), 0);
        try {
            EXPECT_EQ(assembler.assemble().size(), 1000u);
            EXPECT_GE(allowed, 3) << "the first block, its growth and the room for constants";
            break;
        } catch (ErrorCode code) {
            EXPECT_EQ(code, kErrorOutOfMemory);
        }
    }
}

TEST_F(ExecutableMemory, ContainersComeAndGoOnSeveralThreads) {
    std::vector<std::jthread> threads;
    for (uint8_t id = 0; id < 4; ++id) {
        threads.emplace_back([id] {
            for (int i = 0; i < 2000; ++i) {
                CCodeContainer container;
                const auto block = container.allocateCode(100 + i % 2 * 100);
                std::ranges::fill(block, id);
                std::this_thread::yield();
                ASSERT_EQ(std::ranges::count(block, id), std::ssize(block));
            }
        });
    }
}

TEST(MemoryHooks, AlignedBlocksComeFromTheHeapWhenNoneIsInstalled) {
    setAlignedMemoryHooks(nullptr, nullptr);
    for (const uint32_t alignment : {1, 16, 64, 4096}) {
        const JEXAlignedPtr<char> block(static_cast<char*>(jexAlignedMalloc(100, alignment)));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % alignment, 0u);
        std::fill_n(block.get(), 100, 'x');
    }
    installCoreMemoryHooks();
}

TEST(CpuFeatures, AgreeWithTheCompilersProbeUntilSse41IsDisabled) {
    EXPECT_EQ(hasSSE41(), __builtin_cpu_supports("sse4.1") != 0);
    EXPECT_EQ(hasSSSE3(), __builtin_cpu_supports("ssse3") != 0);
    // The compiler's probe asks the system too whether it saves the AVX state.
    EXPECT_EQ(hasAVX(), __builtin_cpu_supports("avx") != 0);
    // In a process of its own, since there is no way back.
    EXPECT_EXIT((disableSSE41(), _exit(hasSSE41())), testing::ExitedWithCode(0), "");
}

TEST(ProfilerReport, NamesTheCodeOnlyWhileTheProfilerRuns) {
    namespace fs = std::filesystem;
    const fs::path map = "/tmp/perf-" + std::to_string(getpid()) + ".map";
    const auto reportUnder = [&](const char* profiler, const std::string& name) {
        setenv("VS_PROFILER", profiler, true);
        Assembler assembler;
        assembler.getCodeWriter().setModuleName(name);
        assembler.clear(x86::CodeCategory::vertexShader);
        assembler.emit(x86::ret);
        assembler.assemble();
        unsetenv("VS_PROFILER");

        std::string line;
        std::getline(std::ifstream(map), line);
        fs::remove(map);
        return line;
    };
    const std::string self = fs::read_symlink("/proc/self/exe");

    EXPECT_EQ(reportUnder("no such program", "a::b"), "");
    EXPECT_THAT(reportUnder(self.c_str(), ""), testing::MatchesRegex("[0-9a-f]+ 1 VertexShaderCode[0-9]+"));
    EXPECT_THAT(reportUnder(self.c_str(), std::string(300, 'k')), testing::EndsWith(" 1 " + std::string(99, 'k')));

    const fs::path victim = map.string() + ".victim";
    fs::create_symlink(victim, map);
    reportUnder(self.c_str(), "a::b");
    EXPECT_FALSE(fs::remove(victim));
}

}  // namespace
}  // namespace WGFShaderCompiler
