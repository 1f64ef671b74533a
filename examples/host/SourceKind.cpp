#include "SourceKind.h"

#include <algorithm>
#include <set>

namespace Host {
namespace {

bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameCharacter(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9');
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

/// Directives that leave the text that follows as it stands; `define` and `undef` are followed by name.
constexpr std::string_view kPlainDirectives[] = {"define", "undef", "line", "pragma", "extension", "version", "error"};

class Reader {
public:
    explicit Reader(std::string_view text) : rest_(text) {}

    SourceKind declaredKind() {
        for (bool bVersionRead = false; skipSpace();) {
            if (rest_.starts_with('#') && bLineStart_) {
                if (!skipDirective()) return SourceKind::unsure;
            } else if (rest_.starts_with('<') && !bVersionRead) {
                // The language version, which the front end reads before the declaration.
                const std::size_t end = rest_.find('>');
                if (end == rest_.npos) return SourceKind::unsure;
                rest_.remove_prefix(end + 1);
                bVersionRead = true;
                bLineStart_ = false;
            } else {
                const std::string_view word = name();
                if (macros_.contains(word)) return SourceKind::unsure;
                return word == "kernel"    ? SourceKind::kernel
                       : word == "library" ? SourceKind::library
                                           : SourceKind::unsure;
            }
        }
        return SourceKind::unsure;
    }

private:
    /// Skips blanks, line ends and comments; false at the end of the text or in a comment that does not end.
    bool skipSpace() {
        while (!rest_.empty()) {
            if (rest_.starts_with('\n')) {
                bLineStart_ = true;
                rest_.remove_prefix(1);
            } else if (isBlank(rest_.front())) {
                rest_.remove_prefix(1);
            } else if (rest_.starts_with("//")) {
                rest_.remove_prefix(std::min(rest_.find('\n'), rest_.size()));
            } else if (rest_.starts_with("/*")) {
                const std::size_t end = rest_.find("*/", 2);
                if (end == rest_.npos) return false;
                // A comment over several lines stands for a line end.
                if (rest_.substr(0, end).find('\n') != rest_.npos) bLineStart_ = true;
                rest_.remove_prefix(end + 2);
            } else {
                return true;
            }
        }
        return false;
    }

    std::string_view name() {
        std::size_t length = 0;
        if (!rest_.empty() && isNameStart(rest_.front())) {
            while (length < rest_.size() && isNameCharacter(rest_[length])) ++length;
        }
        const std::string_view word = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return word;
    }

    /// Skips a directive that leaves the text as it stands, and notes the macro that it defines.
    bool skipDirective() {
        const std::string_view line = rest_.substr(0, rest_.find('\n'));
        if (line.find("/*") != line.npos) return false;
        Reader directive(line.substr(1));
        directive.skipSpace();
        const std::string_view kind = directive.name();
        if (std::ranges::find(kPlainDirectives, kind) == std::end(kPlainDirectives)) return false;
        if (kind == "define" || kind == "undef") {
            directive.skipSpace();
            macros_.insert(directive.name());
        }
        rest_.remove_prefix(line.size());
        return true;
    }

    std::string_view rest_;
    bool bLineStart_ = true;
    /// Every name that has been a macro: one that is no longer is rare enough to leave the reading unsure.
    std::set<std::string_view> macros_;
};

}  // namespace

SourceKind declaredKind(std::string_view source) {
    return Reader(source).declaredKind();
}

}  // namespace Host
