#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <sstream>
#include <stdexcept>

#include "ImageFiles.h"
#include "Printable.h"

namespace Host {
namespace {

const std::string kImageBound = "at most " + std::to_string(kMaxImageValues) + " values (width x height x channels)";

void addList(CLI::App& verb, const char* name, std::vector<std::string>& values, const char* form,
             const std::string& help) {
    verb.add_option(name, values, help)->type_name(form)->allow_extra_args(false);
}

void addSource(CLI::App& verb, Command& command) {
    verb.add_option("FILE", command.file, "The source text")->required();
    addList(verb, "--library", command.libraries, "FILE", "A function library that may be imported");
    addList(verb, "--then", command.fused, "KERNEL", "Fuse a point-wise kernel behind");
}

void addImagesAndParameters(CLI::App& verb, Command& command) {
    addList(verb, "--in", command.inputs, "NAME=FILE", "An input image, .png or .npy, of " + kImageBound);
    addList(verb, "--set", command.settings, "NAME=V,V,...", "A parameter's components; otherwise its default");
    // An image lies on the grid of its pixels: the library takes its offset in whole pixels.
    addList(verb, "--offset", command.offsets, "NAME=X,Y",
            "Where an input or the output lies, in whole pixels (integers, such as -2,3); otherwise 0,0");
    addList(verb, "--pixel-size", command.pixelSizes, "NAME=X,Y",
            "The size of its pixels (finite numbers no smaller than 1.17549435e-38, such as 2,0.5); otherwise 1,1");
}

}  // namespace

std::variant<Command, int> parseCommandLine(int argc, char** argv) {
    Command command;
    CLI::App app("Checks, compiles and runs Vornik image kernels.", "vornik");
    app.require_subcommand(1);

    auto& check = *app.add_subcommand(
        "check", "Print the diagnostics of a kernel, a function library, or a graph (*.xml) and the code in it");
    addSource(check, command);

    auto& print = *app.add_subcommand("print", "Print a kernel in one of the forms it passes through, or a graph");
    print.add_option("WHAT", command.what)
        ->required()
        ->check(CLI::IsMember({"interface", "tree", "ir", "glsl", "sm4", "asm", "bytecode", "graph"}));
    addSource(print, command);

    auto& bytecode = *app.add_subcommand("bytecode", "Write a kernel's Ostrel byte program");
    addSource(bytecode, command);
    bytecode.add_option("--out", command.out, "The file to write")->type_name("FILE")->required();

    auto& run = *app.add_subcommand("run", "Apply a kernel to images");
    addSource(run, command);
    addImagesAndParameters(run, command);
    run.add_option("--out", command.out, "The image to write, .png or .npy")->type_name("FILE")->required();
    run.add_option("--on", command.on, "Where to run it; otherwise on the CPU")->check(CLI::IsMember({"cpu", "gpu"}));
    run.add_option("--size", command.size, "The output's size, of " + kImageBound + "; otherwise the first input's")
        ->type_name("WxH");
    run.add_flag("--no-sse4", command.bNoSSE4, "Generate nothing newer than SSE2");
    run.add_flag("--simd", command.bSIMD, "Use SIMD-optimised image buffers");

    auto& regions = *app.add_subcommand("regions", "Evaluate a kernel's region functions");
    addSource(regions, command);
    addImagesAndParameters(regions, command);
    regions
        .add_option("--region", command.region, "The region to ask about, by its lower-left and upper-right corners")
        ->type_name("X0,Y0,X1,Y1")
        ->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // A refusal may quote an argument, such as a file's name; the help goes out as it is.
        std::stringstream refusal;
        const int status = app.exit(error, std::cout, refusal);
        for (std::string line; std::getline(refusal, line);) std::cerr << printable(line) << '\n';
        return status == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    command.verb = app.get_subcommands().front()->get_name();
    if ((command.verb == "run" || command.verb == "bytecode") && command.out.empty()) {
        throw std::runtime_error("an output needs a name");
    }
    return command;
}

}  // namespace Host
