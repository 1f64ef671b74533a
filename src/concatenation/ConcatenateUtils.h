#pragma once

#include <functional>

#include "parser/tree/Nodes.h"

// Questions about trees and edits of them, which fusion and prepending share. Edit only a tree of your own.

namespace Tarn::DazedIdarodar {

bool isInput(const TIntermNode& node);
bool isSamplingCall(const TIntermNode& node);
/// Whether this is a sampling call on an input of the kernel, as opposed to a parameter of a function.
bool samplesInput(const TIntermNode& node);

/// The root's first function definition with this operator, or null.
TIntermAggregate* findDefinition(TIntermAggregate& root, TOperator op);
TIntermAggregate& bodyOf(TIntermAggregate& definition);

TIntermAggregatePtr makeAggregate(TOperator op, TIntermSequence children);
/// A call or a definition of a function.
TIntermAggregatePtr makeFunctionNode(TOperator op, TarnString signature, const TType& result, TIntermSequence children);

/// Raises the id of every symbol by a positive amount.
void changeVariableIds(TIntermNode& root, int shift);

/// Ends the function's name, in a call or a definition, with the suffix.
void renameFunctionWithSuffix(TIntermAggregate& function, const TarnString& suffix);

/// Whether a symbol is a variable that fusion renames: a parameter, a dependent or a global variable.
bool isRenamedVariable(const TIntermSymbol& symbol);

/// Gives every parameter, dependent and global variable the name that `variables` holds for it, and suffixes every
/// ordinary function. Images and entry points keep their names.
void renameSymbols(TIntermNode& root, const TarnMap<TarnString, TarnString>& variables, const TarnString& suffix);

/// Gives what is to stand in a node's place, which may be that very node.
using Replacer = std::function<TIntermTypedPtr(const TIntermTypedPtr&)>;

/// Offers each typed child to `replace`, in the order of `forEachChild`.
void replaceChildren(TIntermNode& node, const Replacer& replace);

/// Puts a copy of `replacement` in the place of every sample of an input.
void replaceSampling(TIntermNode& root, const TIntermTyped& replacement);

}  // namespace Tarn::DazedIdarodar
