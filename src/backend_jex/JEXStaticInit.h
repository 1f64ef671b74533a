#pragma once

/// The CPU road's share of the library's set-up and tear-down.
namespace Tarn::DazedIdarodar::JEXStaticInit {

/// Makes the JIT allocate from the framework's heap, for the rest of the process.
void initialize();
/// Deletes the runtime contexts that nobody is using.
void terminate();

}  // namespace Tarn::DazedIdarodar::JEXStaticInit
