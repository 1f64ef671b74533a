/*
 * Changes one place in a text by putting in a piece of the same kind from a donor text. The
 * function mutateTokens picks one way of cutting, applies it to both texts, picks a piece from
 * each and splices them. Pieces are views, so the texts they were cut from must outlive them.
 */
#include "fuzz/TokenMutator.h"

#include <cctype>
#include <random>
#include <vector>

namespace Tarn::Test {
namespace {

/// Views into one text, any of which might stand in another's place.
using Pieces = std::vector<std::string_view>;

template <class Predicate>
Pieces runsOf(std::string_view text, Predicate belongs) {
    Pieces runs;
    // The loop runs one step past the last character, so that a run reaching the end of the text
    // is closed as well.
    for (std::size_t end = 0, start = 0; end <= text.size(); ++end) {
        if (end < text.size() && belongs(static_cast<unsigned char>(text[end]))) continue;
        if (end > start) runs.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return runs;
}

Pieces words(std::string_view text) {
    return runsOf(text, [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

Pieces operators(std::string_view text) {
    return runsOf(text, [](char c) { return std::string_view("+-*/<>=!&|^").find(c) != std::string_view::npos; });
}

Pieces lines(std::string_view text) {
    return runsOf(text, [](char c) { return c != '\n'; });
}

/// The stretches with balanced brackets that begin behind one of `openers` and end before one of `closers`.
Pieces stretches(std::string_view text, std::string_view openers, std::string_view closers) {
    Pieces found;
    for (std::size_t opener = 0; (opener = text.find_first_of(openers, opener)) != text.npos;) {
        // The search moves on by one character at a time, so nested stretches are found too. In
        // "f(a, (b)+c);" the expressions are "a", " (b)+c" and "b".
        const std::size_t start = ++opener;
        int depth = 0;
        for (std::size_t end = start; end < text.size() && depth >= 0; ++end) {
            const char c = text[end];
            // The closer is tested before the depth changes, so a bracket that closes the
            // surrounding call can end a stretch. In "f()" this gives an empty stretch, where a
            // replacement is simply inserted.
            if (depth == 0 && closers.find(c) != closers.npos) {
                found.push_back(text.substr(start, end - start));
                break;
            }
            // A closing bracket without a partner takes the depth below zero, which ends the
            // search without a piece.
            depth += (c == '(' || c == '[' || c == '{') - (c == ')' || c == ']' || c == '}');
        }
    }
    return found;
}

Pieces expressions(std::string_view text) {
    return stretches(text, "([,=?", ")],;:");
}

Pieces statements(std::string_view text) {
    return stretches(text, ";{}", ";");
}

}  // namespace

std::string mutateTokens(std::string_view text, std::string_view donor, unsigned seed) {
    // The same texts and seed give the same result, so a mutation can be repeated.
    std::minstd_rand random(seed);
    const auto pick = [&](const auto& choices) { return choices[random() % std::size(choices)]; };

    // Words and expressions are listed twice and so are picked about twice as often as the other
    // kinds.
    constexpr Pieces (*kKinds[])(std::string_view) = {words,       words,       operators, lines,
                                                      expressions, expressions, statements};
    const auto piecesOf = pick(kKinds);
    const Pieces places = piecesOf(text);
    const Pieces material = piecesOf(donor);
    if (places.empty() || material.empty()) return std::string(text);

    const std::string_view place = pick(places);
    std::string replacement(pick(material));
    // About half the time the old piece is kept beside or inside the new one instead of being
    // lost.
    if (random() % 2 == 0) {
        // Replacing "x = 1" with "y = 2" gives "y = 2;x = 1", and the semicolon already in the
        // text ends the second statement.
        if (piecesOf == statements) replacement.append(";").append(place);
        if (piecesOf == lines) replacement.append("\n").append(place);
        if (piecesOf == expressions) {
            // The old expression becomes an operand of the new.
            const Pieces operands = words(replacement);
            if (!operands.empty()) {
                const std::string_view operand = pick(operands);
                // The operand is a view into replacement, so the pointer difference is its offset.
                // With the place "b" and the material "c + 1", picking c gives "(b) + 1"; the
                // parentheses keep the old expression whole.
                replacement.replace(operand.data() - replacement.data(), operand.size(),
                                    '(' + std::string(place) + ')');
            }
        }
    }
    return std::string(text).replace(place.data() - text.data(), place.size(), replacement);
}

}  // namespace Tarn::Test
