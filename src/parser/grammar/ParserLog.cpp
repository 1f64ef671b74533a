/*
 * Formats the parser's reductions as text lines and appends them to a log file shared by the whole
 * process. A ParserTrace collects its lines in memory while its parse runs, and its destructor
 * writes them out in one piece under a mutex. The file is opened on first use, and without one the
 * trace methods return at once. The tables at the top decide which line number and name a
 * production shows.
 */
#include "parser/grammar/ParserLog.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <mutex>
#include <optional>

#include "common/TType.h"

namespace Tarn::DazedIdarodar {
namespace {

// Readers of traces know a production by its line and name, so these stay fixed however vornik.y is laid out.

// clang-format off
constexpr int kTraceLines[] = {
     352,  356,  368,  402,  405,  418,  423,  428,  434,  437,  // 1
     518,  521,  593,  603,  616,  722,  725,  747,  751,  758,  // 11
     762,  769,  775,  784,  792,  863,  872,  882,  892,  895,  // 21
     905,  915,  946,  947,  948,  953,  954,  962,  973,  974,  // 31
     982,  993,  997,  998, 1008, 1018, 1028, 1041, 1042, 1053,  // 41
    1067, 1071, 1075, 1079, 1080, 1093, 1094, 1107, 1108, 1121,  // 51
    1122, 1139, 1140, 1162, 1163, 1164, 1165, 1169, 1173, 1179,  // 61
    1187, 1188, 1196, 1204, 1278, 1281, 1288, 1306, 1337, 1358,  // 71
    1369, 1387, 1413, 1418, 1428, 1433, 1443, 1446, 1449, 1452,  // 81
    1458, 1465, 1468, 1491, 1513, 1534, 1567, 1603, 1626, 1629,  // 91
    1635, 1641, 1650, 1656, 1660, 1695, 1732, 1768, 1802, 1839,  // 101
    1885, 1935, 1981, 1991, 2017, 2020, 2025, 2030, 2036, 2042,  // 111
    2048, 2057, 2063, 2067, 2071, 2075, 2079, 2083, 2088, 2093,  // 121
    2098, 2103, 2108, 2113, 2118, 2123, 2128, 2133, 2138, 2143,  // 131
    2148, 2152, 2157, 2162, 2167, 2181, 2185, 2189, 2190, 2196,  // 141
    2197, 2198, 2199, 2200, 2204, 2205, 2205, 2205, 2213, 2214,  // 151
    2219, 2222, 2230, 2243, 2259, 2260, 2264, 2264, 2273, 2278,  // 161
    2289, 2294, 2311, 2311, 2316, 2316, 2323, 2323, 2336, 2339,  // 171
    2345, 2348, 2359, 2364, 2372, 2379, 2386, 2401, 2428, 2432,  // 181
    2436, 2443, 2446, 2453, 2463, 2467, 2484, 2490, 2499, 2502,  // 191
    2508, 2516, 2516, 2516, 2521, 2524, 2527, 2531, 2539, 2542,  // 201
    2542, 2546, 2550, 2567, 2570, 2573, 2580, 2583, 2589, 2593,  // 211
    2679, 1650,                                                  // 221
};
// clang-format on
static_assert(std::size(kTraceLines) == kProductionCount);

// Numbers here count from 1, as in reduction(). These productions write no line at all.
constexpr int kUntraced[] = {158, 167, 174, 176, 178, 202, 203, 205, 206, 207, 210, 222};
// These still write a line, with its number, but leave the name blank.
constexpr int kUnnamed[] = {17, 21, 91, 145, 157, 168, 169, 170, 171, 172, 179, 180, 181, 182};

/// Productions that are traced under another name than their left side's.
constexpr std::pair<int, std::string_view> kRenamed[] = {
    {100, "parameter_metadata_entry(str)"},
    {156, "compound_statement"},
    {173, "iteration_statement"},
    {175, "iteration_statement"},
    {177, "iteration_statement"},
    {198, "kernel_metadata_entry(str)"},
    {209, "library_definition"},
    {216, "external_declaration"},
    {220, "function_definition"},
};

bool contains(const auto& productions, int production) {
    return std::ranges::find(productions, production) != std::end(productions);
}

// A production found in neither table keeps the name of its left side: 100 gives
// "parameter_metadata_entry(str)", 17 gives an empty name.
std::string_view traceName(int production, std::string_view leftSide) {
    for (const auto& [renamed, name] : kRenamed) {
        if (renamed == production) return name;
    }
    return contains(kUnnamed, production) ? "" : leftSide;
}

// An unset and an empty variable both mean no log. Opening the file this way discards what an
// earlier run left in it.
std::optional<std::ofstream> openParserLog() {
    const char* pPath = std::getenv("IC_PARSER_LOG");
    if (!pPath || !*pPath) return std::nullopt;
    std::ofstream log(pPath);
    log.imbue(std::locale::classic());
    return log;
}

// The static is initialised once, even when several threads get here together, so a later change
// of the environment variable has no effect.
std::optional<std::ofstream>& parserLog() {
    static std::optional<std::ofstream> log = openParserLog();
    return log;
}

std::mutex& parserLogMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

bool parserLogEnabled() {
    return parserLog().has_value();
}

ParserTrace::ParserTrace() : bEnabled_(parserLogEnabled()) {
    // A stream starts with the global locale, which might group digits; the classic one keeps 1067
    // from becoming "1,067".
    lines_.imbue(std::locale::classic());
}

ParserTrace::~ParserTrace() {
    // This test must come first: without a log the optional is empty and must not be dereferenced
    // below.
    if (!bEnabled_) return;
    const std::lock_guard lock(parserLogMutex());
    const std::string_view lines = lines_.view();
    // The flush hands the finished trace to the system before the lock is released, so it does not
    // wait in the buffer for a later parse.
    parserLog()->write(lines.data(), std::ssize(lines)).flush();
}

// The production must lie between 1 and kProductionCount, since it indexes the table after
// subtracting 1: production 11 reads entry 10, which is 518.
void ParserTrace::reduction(int production, std::string_view leftSide) {
    constexpr int kLineWidth = 6;
    constexpr int kGapWidth = 14;
    if (!bEnabled_ || contains(kUntraced, production)) return;
    // setw holds for one output only, so it is given twice. The empty string padded to 14 makes
    // the gap between number and name.
    lines_ << "vornik.y, " << std::setw(kLineWidth) << kTraceLines[production - 1] << std::setw(kGapWidth) << ""
           << traceName(production, leftSide) << '\n';
}

void ParserTrace::constructorType(const TPublicType& type) {
    if (!bEnabled_) return;
    lines_ << "yyvsp[0].interm.type.type : " << type.type << '\n'
           << "yyvsp[0].interm.type.matrix : " << type.matrix << '\n'
           << "yyvsp[0].interm.type.size : " << type.size << '\n';
}

}  // namespace Tarn::DazedIdarodar
