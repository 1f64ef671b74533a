#pragma once

// The routines that move one group of four pixels between an image row and SOA form. A reader advances the cursor's
// input pointer; a writer stores output register 0 of the cursor's context and advances the output pointer and m_x.
// None touches a byte behind the row's last pixel (missing pixels read as zero), and none needs an aligned row.

#include "JexShaderCompiler/runtime/DataBlocks.h"

using JEXRowReader = void JEX_CALL(JEXRowCursor*, JEXSOARegister*) noexcept;
using JEXRowWriter = void JEX_CALL(JEXRowCursor*) noexcept;

JEXRowReader jexReadRowF1, jexReadRowF2, jexReadRowF3, jexReadRowF3SSE41, jexReadRowF4;
JEXRowReader jexReadRowU8C3, jexReadRowU8C4;
JEXRowWriter jexWriteRowF1, jexWriteRowF2, jexWriteRowF3, jexWriteRowF3SSE41, jexWriteRowF4;
JEXRowWriter jexWriteRowU8C3, jexWriteRowU8C4;

struct JEXRowFunctions {
    JEXRowReadFn reader = nullptr;
    JEXRowWriteFn writer = nullptr;
};

/// The routines of a pixel format; both null when it has none.
JEXRowFunctions jexFindRowFunctions(unsigned bytesPerChannel, unsigned nChannels, bool bSSE41);
