#pragma once

#include <string>
#include <variant>
#include <vector>

namespace Host {

/// What the user asked for. The texts are as given, such as "gain=1,0.5".
struct Command {
    std::string verb;
    std::string what;  ///< the form that `print` is to show
    std::string file;
    std::string out;
    std::string on = "cpu";
    std::string size;
    std::string region;
    bool bNoSSE4 = false;
    bool bSIMD = false;
    std::vector<std::string> inputs;
    std::vector<std::string> settings;
    std::vector<std::string> libraries;
    std::vector<std::string> fused;
    std::vector<std::string> offsets;
    std::vector<std::string> pixelSizes;
};

/// "--size is given twice", or "--set w is given twice": an option or a name may be given one value only, since taking
/// the last would hide a slip.
std::string givenTwice(const std::string& what);

/// The command, or the exit status if the help or a complaint has been printed instead.
std::variant<Command, int> parseCommandLine(int argc, char** argv);

}  // namespace Host
