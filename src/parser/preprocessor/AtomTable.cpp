/*
 * Gives each distinct text a number and finds it again through a hash table with linear probing.
 * createAtomTable builds one shared index of punctuators and keywords; each AtomTable copies it
 * and then adds its own texts. Fixed atoms therefore have the same numbers in every table, while
 * added ones mean something only in their own.
 */
#include "parser/preprocessor/AtomTable.h"

#include <algorithm>
#include <optional>

#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

constexpr Atom kNoAtom = 0;
constexpr size_t kInitialSlotCount = 1024;
constexpr std::string_view kSingleCharacters = "~!%^&*()-+=|,.<>/?;:[]{}#";

constexpr std::pair<KeywordAtom, std::string_view> kKeywords[] = {
    {AtomDefine, "define"},
    {AtomDefined, "defined"},
    {AtomElif, "elif"},
    {AtomElse, "else"},
    {AtomEndif, "endif"},
    {AtomError, "error"},
    {AtomExtension, "extension"},
    {AtomIf, "if"},
    {AtomIfdef, "ifdef"},
    {AtomIfndef, "ifndef"},
    {AtomLine, "line"},
    {AtomPragma, "pragma"},
    {AtomUndef, "undef"},
    {AtomVersion, "version"},
    {AtomLineMacro, "__LINE__"},
    {AtomFileMacro, "__FILE__"},
    {AtomVersionMacro, "__VERSION__"},
};

std::optional<AtomTable::Index> atable;

const AtomTable::Index& fixedAtoms() {
    TARN_CHECK(atable.has_value(), "atable: the library is not initialized");
    return *atable;
}

}  // namespace

Atom& AtomTable::Index::slotOf(std::string_view text) {
    // Masking replaces a modulo, so the slot count must be a power of two. The probe ends at the
    // text's slot or at the free slot where it belongs, which requires that a free slot exists.
    const size_t mask = slots.size() - 1;
    size_t slot = std::hash<std::string_view>{}(text)&mask;
    while (slots[slot] != kNoAtom && texts[slots[slot]] != text) slot = (slot + 1) & mask;
    return slots[slot];
}

// Punctuators are known by their codes and never looked up, so they take no slots.
void AtomTable::Index::rehash(size_t slotCount) {
    slots.assign(slotCount, kNoAtom);
    for (Atom atom = PpCodeCount; atom < std::ssize(texts); ++atom) slotOf(texts[atom]) = atom;
}

AtomTable::AtomTable() : index_(fixedAtoms()) {}

Atom AtomTable::lookUpAddAtom(std::string_view text) {
    // Growing must come before slotOf, since rehash would invalidate the reference it returns.
    // With 1024 slots, the table doubles once there are 512 texts.
    if (2 * index_.texts.size() >= index_.slots.size()) index_.rehash(2 * index_.slots.size());

    Atom& atom = index_.slotOf(text);
    if (atom == kNoAtom) {
        // The caller's text may not outlive the call, so the index refers to a copy in the pool.
        const std::span<char> copy = pool_.allocate(text.size());
        std::ranges::copy(text, copy.begin());
        index_.texts.emplace_back(copy.data(), copy.size());
        atom = static_cast<Atom>(index_.texts.size() - 1);
    }
    return atom;
}

void createAtomTable() {
    TARN_CHECK(!atable, "!atable");
    AtomTable::Index& index = atable.emplace();
    index.texts.assign(FixedAtomCount, "<undefined>");
    // A single character's atom is its own character code. The loop variable is a reference
    // because the stored view points at it; a view of a copy would dangle.
    for (const char& character : kSingleCharacters) index.texts[character] = {&character, 1};
    for (const auto& [text, code] : kPunctuators) index.texts[code] = text;
    for (const auto& [atom, text] : kKeywords) index.texts[atom] = text;
    index.rehash(kInitialSlotCount);
}

void freeAtomTable() {
    TARN_CHECK(atable.has_value(), "atable: the library is not initialized");
    atable.reset();
}

}  // namespace Tarn::DazedIdarodar
