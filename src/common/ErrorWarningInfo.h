#pragma once

#include <iosfwd>

#include "common/TSourceLoc.h"
#include "platform/core/Containers.h"

namespace Tarn::DazedIdarodar {

enum InfoType { Error, Warning };

/// One problem found in a user's text.
struct ErrorWarningInfo {
    ErrorWarningInfo(int stringId, int lineNumber, TarnString text, InfoType infoType)
        : line(lineNumber), inputStringId(stringId), message(std::move(text)), type(infoType) {}

    bool operator==(const ErrorWarningInfo&) const = default;

    int line;           ///< 0 where no line applies
    int inputStringId;  ///< which of the texts given to the front end
    TarnString message;
    InfoType type;
};

/// Problems in the order in which they were found.
using Diagnostics = TarnVector<ErrorWarningInfo>;

void reportError(Diagnostics& diagnostics, TSourceLoc loc, TarnString message);
void append(Diagnostics& diagnostics, const Diagnostics& more);

bool isError(const ErrorWarningInfo& info);
bool isWarning(const ErrorWarningInfo& info);
int inputStringId(const ErrorWarningInfo& info);

int nErrors(const Diagnostics& diagnostics);
int nWarnings(const Diagnostics& diagnostics);
TarnSet<int> inputStringIds(const Diagnostics& diagnostics);
/// Those that belong to one text.
Diagnostics errorsAndWarnings(const Diagnostics& diagnostics, int inputStringId);

/// Renumbers a problem of a text that begins at `firstLine` of an enclosing one.
ErrorWarningInfo adjustLineNumber(const ErrorWarningInfo& info, int firstLine);
/// A stable sort, by line or else by input string.
void sortErrorsAndWarnings(Diagnostics& diagnostics, bool byLine);

std::ostream& operator<<(std::ostream& out, const ErrorWarningInfo& info);
std::ostream& operator<<(std::ostream& out, const Diagnostics& diagnostics);

}  // namespace Tarn::DazedIdarodar
