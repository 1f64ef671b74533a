#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <numeric>
#include <stdexcept>

#include "ImageFiles.h"
#include "Printable.h"

namespace Host {
namespace {

const std::string kImageBound = "at most " + std::to_string(kMaxImageValues) + " values (width x height x channels)";

/// How many letters must be put in, taken out, changed or swapped with their neighbours to make one word of the
/// other.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // Three rows of the table suffice: a swap looks two back.
    std::vector<std::size_t> twoBack(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    std::iota(previous.begin(), previous.end(), 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const bool bSame = a[i - 1] == b[j - 1];
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + !bSame});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], twoBack[j - 2] + 1);
            }
        }
        std::swap(twoBack, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

/// "; did you mean NAME?" for the known name nearest to the word, where one is near enough to be meant; else "".
std::string nearestOf(std::string_view word, const std::vector<std::string>& known) {
    // The dashes of options tell nothing apart.
    const auto letters = [](std::string_view name) {
        return name.substr(std::min(name.find_first_not_of('-'), name.size()));
    };
    const std::string* pNearest = nullptr;
    std::size_t least = 0;
    for (const std::string& name : known) {
        const std::size_t distance = editDistance(letters(word), letters(name));
        if (!pNearest || distance < least) {
            pNearest = &name;
            least = distance;
        }
    }
    // A slip of a letter in a short name, of one in three in a longer one; never a name made anew.
    const std::size_t length = pNearest ? letters(*pNearest).size() : 0;
    const bool bNear = pNearest && least <= std::max<std::size_t>(1, length / 3) && least < length;
    return bNear ? "; did you mean " + *pNearest + "?" : "";
}

std::string listed(const std::vector<std::string>& names, const char* last = " or ") {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + names[i];
    return list;
}

/// Takes one of the names, and says which is nearest to another word.
CLI::Validator oneOf(const std::vector<std::string>& names) {
    return CLI::Validator(
        [names](const std::string& word) -> std::string {
            if (std::ranges::find(names, word) != names.end()) return {};
            return "'" + word + "' is none of " + listed(names) + nearestOf(word, names);
        },
        "{" + listed(names, ", ") + "}");
}

std::vector<std::string> subcommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* pVerb : app.get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(pVerb->get_name());
    return names;
}

std::vector<std::string> optionNames(const CLI::App& verb) {
    std::vector<std::string> names;
    for (const CLI::Option* pOption : verb.get_options()) {
        for (const std::string& name : pOption->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : pOption->get_snames()) names.push_back("-" + name);
    }
    return names;
}

/// What a word left over on the command line says of the user's mistake: a misspelt subcommand or option, or one
/// argument too many.
std::string leftOver(const CLI::App& app, const CLI::App* pVerb, const std::string& word) {
    if (word.starts_with('-')) {
        // "--name=value" is the option "--name".
        const std::string name = word.substr(0, word.find('='));
        const CLI::App& owner = pVerb ? *pVerb : app;
        const std::string hint = nearestOf(name, optionNames(owner));
        if (!pVerb) {
            return "there is no option '" + name + "' before a subcommand" +
                   (hint.empty() ? "; vornik --help lists the subcommands" : hint);
        }
        return pVerb->get_name() + " has no option '" + name + "'" +
               (hint.empty() ? "; vornik " + pVerb->get_name() + " --help lists its options" : hint);
    }
    if (!pVerb) {
        const std::vector<std::string> verbs = subcommandNames(app);
        const std::string hint = nearestOf(word, verbs);
        return "there is no subcommand '" + word + "'" +
               (hint.empty() ? "; the subcommands are " + listed(verbs, " and ") : hint);
    }
    std::vector<std::string> arguments;
    for (const CLI::Option* pOption : pVerb->get_options()) {
        if (!pOption->nonpositional()) arguments.push_back(pOption->get_name());
    }
    arguments.push_back("options");
    return "unexpected argument '" + word + "': " + pVerb->get_name() + " takes " + listed(arguments, " and ");
}

/// What an option's value must be: "NAME=FILE", or "cpu or gpu" for a choice.
std::string formOf(const CLI::Option& option) {
    std::string form = option.get_type_name();
    if (const std::size_t open = form.find(":{"); open != form.npos && form.ends_with('}')) {
        form = form.substr(open + 2, form.size() - open - 3);
        if (const std::size_t last = form.rfind(", "); last != form.npos) form.replace(last, 2, " or ");
    }
    return form;
}

/// "--in lacks its value, NAME=FILE, before --out" where an option was given no value: the parser takes the word after
/// it whatever that is, so another option of the verb becomes the value, and the words after it are left over. Else "".
std::string lackedValue(const CLI::App& verb) {
    const std::vector<std::string> names = optionNames(verb);
    for (const CLI::Option* pOption : verb.get_options()) {
        if (!pOption->nonpositional()) continue;
        for (const std::string& value : pOption->results()) {
            const std::string name = value.substr(0, value.find('='));
            if (name.starts_with('-') && std::ranges::find(names, name) != names.end())
                return pOption->get_name() + " lacks its value, " + formOf(*pOption) + ", before " + name;
        }
    }
    return {};
}

/// The same where the option was the last word.
std::string lackedLastValue(const CLI::App& verb, const CLI::ParseError& error) {
    const std::string_view text = error.what();
    if (!dynamic_cast<const CLI::ArgumentMismatch*>(&error) || !text.ends_with(" missing")) return {};
    for (const CLI::Option* pOption : verb.get_options()) {
        if (pOption->nonpositional() && text.starts_with(pOption->get_name() + ": "))
            return pOption->get_name() + " lacks its value, " + formOf(*pOption);
    }
    return {};
}

/// "--size is given twice" where an option that takes one value was given more; else "".
std::string repeatedOption(const CLI::App& verb, const CLI::ParseError& error) {
    const std::string_view text = error.what();
    if (!dynamic_cast<const CLI::ArgumentMismatch*>(&error)) return {};
    for (const CLI::Option* pOption : verb.get_options()) {
        if (pOption->nonpositional() && text.starts_with(pOption->get_name() + ": At Most "))
            return givenTwice(pOption->get_name());
    }
    return {};
}

/// The one line that says what is wrong with the command line. Words that no option took come first: a misspelt
/// option may have left a required one unset, or given its value to a place of its own.
std::string refusal(const CLI::App& app, const CLI::ParseError& error) {
    if (const std::vector<std::string> words = app.remaining(); !words.empty()) return leftOver(app, nullptr, words[0]);
    const std::vector<CLI::App*> verbs = app.get_subcommands();
    if (verbs.empty()) {
        return "a subcommand is needed: " + listed(subcommandNames(app)) + "; vornik --help tells what each does";
    }
    if (const std::string lacked = lackedValue(*verbs[0]); !lacked.empty()) return lacked;
    if (const std::vector<std::string> words = verbs[0]->remaining(); !words.empty())
        return leftOver(app, verbs[0], words[0]);
    if (const std::string lacked = lackedLastValue(*verbs[0], error); !lacked.empty()) return lacked;
    if (const std::string repeated = repeatedOption(*verbs[0], error); !repeated.empty()) return repeated;
    return error.what();
}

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

std::string givenTwice(const std::string& what) {
    return what + " is given twice";
}

std::variant<Command, int> parseCommandLine(int argc, char** argv) {
    Command command;
    CLI::App app("Checks, compiles and runs Vornik image kernels.", "vornik");
    app.require_subcommand(1);

    auto& check = *app.add_subcommand("check",
                                      "Print the diagnostics, and nothing else, of a kernel, a function library, or a "
                                      "graph (*.xml) with the kernels and programs in it");
    addSource(check, command);
    check.footer(
        "Each diagnostic is a line of standard error: the file, in a graph the kernel or node, then (N:LINE)\n"
        "ERROR: or WARNING: and what is wrong. N is 0, but for a library its place from 0 in the order of --library,\n"
        "a library FILE last; LINE counts from 1, and is 0 where the diagnostic has none. The exit status is 1\n"
        "where there is an error.");

    auto& print = *app.add_subcommand("print", "Print a kernel in one of the forms it passes through, or a graph");
    print.add_option("WHAT", command.what)
        ->required()
        ->check(oneOf({"interface", "tree", "ir", "glsl", "sm4", "asm", "bytecode", "graph"}));
    addSource(print, command);

    auto& bytecode = *app.add_subcommand("bytecode", "Write a kernel's Ostrel byte program");
    addSource(bytecode, command);
    bytecode.add_option("--out", command.out, "The file to write")->type_name("FILE")->required();

    auto& run = *app.add_subcommand("run", "Apply a kernel to images");
    addSource(run, command);
    addImagesAndParameters(run, command);
    run.add_option("--out", command.out, "The image to write, .png or .npy")->type_name("FILE")->required();
    run.add_option("--on", command.on, "Where to run it; otherwise on the CPU")->check(oneOf({"cpu", "gpu"}));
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
        // The help goes out as it is; a refusal may quote an argument, such as a file's name.
        if (error.get_exit_code() == 0) return app.exit(error, std::cout, std::cerr);
        std::cerr << "vornik: " << printable(refusal(app, error)) << '\n';
        return EXIT_FAILURE;
    }
    // With a value taken from another option, the parse may succeed.
    if (const std::string lacked = lackedValue(*app.get_subcommands().front()); !lacked.empty()) {
        std::cerr << "vornik: " << printable(lacked) << '\n';
        return EXIT_FAILURE;
    }
    command.verb = app.get_subcommands().front()->get_name();
    if ((command.verb == "run" || command.verb == "bytecode") && command.out.empty()) {
        throw std::runtime_error("an output needs a name");
    }
    return command;
}

}  // namespace Host
