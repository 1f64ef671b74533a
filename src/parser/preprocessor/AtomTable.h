#pragma once

#include <string_view>

#include "parser/preprocessor/MemoryPool.h"
#include "parser/preprocessor/PreprocessorToken.h"

namespace Tarn::DazedIdarodar {

/// The atoms of the words that the preprocessor knows; they follow those of the punctuators.
enum KeywordAtom : Atom {
    AtomDefine = PpCodeCount,
    AtomDefined,
    AtomElif,
    AtomElse,
    AtomEndif,
    AtomError,
    AtomExtension,
    AtomIf,
    AtomIfdef,
    AtomIfndef,
    AtomLine,
    AtomPragma,
    AtomUndef,
    AtomVersion,
    AtomLineMacro,
    AtomFileMacro,
    AtomVersionMacro,
    FixedAtomCount
};

/// Numbers the texts of one compile, so that later stages copy and compare integers.
class AtomTable {
public:
    /// A table that holds the fixed atoms. `createAtomTable` must have run.
    AtomTable();

    Atom lookUpAddAtom(std::string_view text);

    /// The text stays valid as long as the table.
    std::string_view atomStringUnchecked(Atom atom) const { return index_.texts[atom]; }

    /// Texts by atom, and an open-addressing hash table over them that is never more than half full.
    struct Index {
        TarnVector<std::string_view> texts;
        TarnVector<Atom> slots;

        Atom& slotOf(std::string_view text);
        void rehash(size_t slotCount);
    };

private:
    Index index_;
    MemoryPool pool_;
};

/// Library set-up and tear-down: the fixed atoms are entered once, and every compile starts from a copy.
void createAtomTable();
void freeAtomTable();

}  // namespace Tarn::DazedIdarodar
