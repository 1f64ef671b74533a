#include "NpyHeader.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Printable.h"

namespace Host {
namespace {

/// The sizes of a shape as they are written, so that a message shows a size too large to hold as it stands.
using Sizes = std::vector<std::string_view>;

/// The header's text, taken token by token from the front. Blanks may stand between any two.
class Reader {
public:
    explicit Reader(std::string_view text) : rest_(text) {}

    /// Takes the token if it comes next.
    bool take(std::string_view token) {
        skipBlanks();
        if (!rest_.starts_with(token)) return false;
        rest_.remove_prefix(token.size());
        return true;
    }

    /// A string in single or double quotes. NumPy writes no escapes, and none is taken.
    std::optional<std::string_view> string() {
        skipBlanks();
        for (const char quote : {'\'', '"'}) {
            if (!rest_.starts_with(quote)) continue;
            const char ends[] = {quote, '\\'};
            const std::size_t end = rest_.find_first_of(std::string_view(ends, 2), 1);
            if (end == rest_.npos || rest_[end] != quote) return std::nullopt;
            const std::string_view value = rest_.substr(1, end - 1);
            rest_.remove_prefix(end + 1);
            return value;
        }
        return std::nullopt;
    }

    /// A tuple of whole numbers, such as `(4, 5, 3)` or `(4,)`.
    std::optional<Sizes> sizes() {
        if (!take("(")) return std::nullopt;
        Sizes values;
        if (take(")")) return values;
        for (;;) {
            skipBlanks();
            const std::size_t length = std::min(rest_.find_first_not_of("0123456789"), rest_.size());
            if (length == 0) return std::nullopt;
            values.push_back(rest_.substr(0, length));
            rest_.remove_prefix(length);
            const bool bComma = take(",");
            if (take(")")) return values;
            if (!bComma) return std::nullopt;
        }
    }

    bool atEnd() {
        skipBlanks();
        return rest_.empty();
    }

private:
    void skipBlanks() { rest_.remove_prefix(std::min(rest_.find_first_not_of(" \t\r\n"), rest_.size())); }

    std::string_view rest_;
};

std::string shapeText(const Sizes& sizes) {
    std::string text = "(";
    for (std::size_t i = 0; i < sizes.size(); ++i) text += (i == 0 ? "" : ", ") + std::string(sizes[i]);
    return text + (sizes.size() == 1 ? ",)" : ")");
}

/// The header's text in quotes. What it holds is made printable with the rest of the message, as it is thrown.
std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

}  // namespace

NpyShape readNpyHeader(std::string_view header, const std::string& what) {
    const auto refuse = [&](const std::string& reason) { throw PrintableError(what + ": the header " + reason); };

    std::optional<std::string_view> descr;
    std::optional<bool> fortranOrder;
    std::optional<Sizes> shape;
    Reader reader(header);
    if (!reader.take("{")) refuse("is not a dictionary, which begins with '{'");
    for (bool bEnded = reader.take("}"); !bEnded;) {
        const std::optional<std::string_view> key = reader.string();
        if (!key) refuse("wants a key in quotes, or the '}' that ends its dictionary");
        const std::string name = quoted(*key);
        if (!reader.take(":")) refuse("wants ':' behind the key " + name);

        const auto once = [&](const auto& value) {
            if (value) refuse("gives " + name + " twice");
        };
        if (*key == "descr") {
            once(descr);
            if (!(descr = reader.string())) refuse("gives 'descr' no type in quotes, such as '<f4'");
        } else if (*key == "fortran_order") {
            once(fortranOrder);
            if (reader.take("False"))
                fortranOrder = false;
            else if (reader.take("True"))
                fortranOrder = true;
            else
                refuse("gives 'fortran_order' neither False nor True");
        } else if (*key == "shape") {
            once(shape);
            if (!(shape = reader.sizes())) refuse("gives 'shape' no tuple of sizes, such as (height, width, channels)");
        } else {
            refuse("holds the key " + name + ", which is none of 'descr', 'fortran_order' and 'shape'");
        }

        const bool bComma = reader.take(",");
        bEnded = reader.take("}");
        if (!bComma && !bEnded) refuse("wants ',' or '}' behind the value of " + name);
    }
    if (!reader.atEnd()) refuse("holds more than blanks behind its dictionary");

    if (!descr) refuse("lacks 'descr'");
    if (!fortranOrder) refuse("lacks 'fortran_order'");
    if (!shape) refuse("lacks 'shape'");
    if (*descr != "<f4") {
        refuse("gives values of " + quoted(*descr) + "; the host reads '<f4', little-endian floats, only");
    }
    if (*fortranOrder) refuse("gives the values in Fortran order; the host reads rows in C order only");
    if (shape->size() != 3) refuse("gives the shape " + shapeText(*shape) + ", not (height, width, channels)");
    std::int64_t sizes[3];
    for (int i = 0; i < 3; ++i) {
        const std::string_view text = (*shape)[i];
        if (std::from_chars(text.data(), text.data() + text.size(), sizes[i]).ec != std::errc()) {
            refuse("gives the shape " + shapeText(*shape) + ", whose size " + std::string(text) + " is too large");
        }
    }
    if (sizes[0] == 0 || sizes[1] == 0) refuse("gives the shape " + shapeText(*shape) + ", which holds no pixel");
    return {sizes[0], sizes[1], sizes[2]};
}

}  // namespace Host
