#pragma once

/// Generated code is entered, and calls back, under the Windows x64 convention. Such functions are also noexcept:
/// nothing can unwind through a generated frame.
#define JEX_CALL __attribute__((ms_abi))

using JEXEntryPoint = void(JEX_CALL*)(void* dataBlock) noexcept;
