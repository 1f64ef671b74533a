#include "common/ErrorWarningInfo.h"

#include <algorithm>
#include <climits>
#include <ostream>

#include "common/NumberText.h"

namespace Tarn::DazedIdarodar {

void reportError(Diagnostics& diagnostics, TSourceLoc loc, TarnString message) {
    diagnostics.emplace_back(loc.inputStringId, loc.line, std::move(message), Error);
}

void append(Diagnostics& diagnostics, const Diagnostics& more) {
    diagnostics.insert(diagnostics.end(), more.begin(), more.end());
}

bool isError(const ErrorWarningInfo& info) {
    return info.type == Error;
}

bool isWarning(const ErrorWarningInfo& info) {
    return info.type == Warning;
}

int inputStringId(const ErrorWarningInfo& info) {
    return info.inputStringId;
}

int nErrors(const Diagnostics& diagnostics) {
    return static_cast<int>(std::ranges::count_if(diagnostics, isError));
}

int nWarnings(const Diagnostics& diagnostics) {
    return static_cast<int>(std::ranges::count_if(diagnostics, isWarning));
}

TarnSet<int> inputStringIds(const Diagnostics& diagnostics) {
    TarnSet<int> ids;
    for (const auto& info : diagnostics) ids.insert(info.inputStringId);
    return ids;
}

Diagnostics errorsAndWarnings(const Diagnostics& diagnostics, int inputStringId) {
    Diagnostics chosen;
    for (const auto& info : diagnostics)
        if (info.inputStringId == inputStringId) chosen.push_back(info);
    return chosen;
}

ErrorWarningInfo adjustLineNumber(const ErrorWarningInfo& info, int firstLine) {
    // A #line directive can put a problem on the very last line that an int can count.
    const auto line = std::clamp<long long>(info.line - 1LL + firstLine, INT_MIN, INT_MAX);
    return {info.inputStringId, static_cast<int>(line), info.message, info.type};
}

void sortErrorsAndWarnings(Diagnostics& diagnostics, bool byLine) {
    std::ranges::stable_sort(diagnostics, {}, byLine ? &ErrorWarningInfo::line : &ErrorWarningInfo::inputStringId);
}

std::ostream& operator<<(std::ostream& out, const ErrorWarningInfo& info) {
    return out << '(' << toText(info.inputStringId) << ':' << toText(info.line) << ") "
               << (isError(info) ? "ERROR: " : "WARNING: ") << info.message;
}

std::ostream& operator<<(std::ostream& out, const Diagnostics& diagnostics) {
    for (const auto& info : diagnostics) out << info << '\n';
    return out;
}

}  // namespace Tarn::DazedIdarodar
