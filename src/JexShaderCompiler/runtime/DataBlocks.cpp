/*
 * Compilation stops here when a field of the shared records moves, because machine code has the
 * offsets built in. The rest sets up the two data blocks, whose constructors fill the guard
 * register and whose setRowFunctions share one helper, as both blocks hold the same call state at
 * different offsets.
 */
#include "JexShaderCompiler/runtime/DataBlocks.h"

#define PIN_OFFSET(Record, field, offset) static_assert(offsetof(Record, field) == (offset))

static_assert(sizeof(JEXRowCursor) == 56);
PIN_OFFSET(JEXRowCursor, m_x, 8);
PIN_OFFSET(JEXRowCursor, m_pIn, 16);
PIN_OFFSET(JEXRowCursor, m_xEnd, 24);
PIN_OFFSET(JEXRowCursor, m_pContext, 40);
PIN_OFFSET(JEXRowCursor, m_bWriteAroundCaches, 48);

static_assert(sizeof(JEXResourceDesc) == 128);
PIN_OFFSET(JEXResourceDesc, m_height, 8);
PIN_OFFSET(JEXResourceDesc, m_nLevels, 24);
PIN_OFFSET(JEXResourceDesc, m_pfnSampleNearest, 48);
PIN_OFFSET(JEXResourceDesc, m_pfnSampleBilinear, 56);
PIN_OFFSET(JEXResourceDesc, m_pData, 64);
PIN_OFFSET(JEXResourceDesc, m_nChannels, 72);
PIN_OFFSET(JEXResourceDesc, m_rowStride, 96);
PIN_OFFSET(JEXResourceDesc, m_pixelSize, 112);

static_assert(sizeof(JEXScalarRuntimeData) == 135504 && alignof(JEXScalarRuntimeData) == 16);
// The 8198 registers of 16 bytes before it take up 0x20060 bytes, so a change to kJEXNumRegisters
// shifts every later field.
PIN_OFFSET(JEXScalarRuntimeData, m_pInputs, 0x20060);
PIN_OFFSET(JEXScalarRuntimeData, m_pConstantBuffers, 0x20068);
PIN_OFFSET(JEXScalarRuntimeData, m_pOutputs, 0x20468);
PIN_OFFSET(JEXScalarRuntimeData, m_pImmediateConstants, 0x20470);
// The pointer before it ends at 0x20478, and the guard's 16-byte alignment moves it up to 0x20480.
PIN_OFFSET(JEXScalarRuntimeData, m_guard, 0x20480);
PIN_OFFSET(JEXScalarRuntimeData, m_pZeroRegisters, 0x204d0);
PIN_OFFSET(JEXScalarRuntimeData, m_pResources, 0x204d8);
PIN_OFFSET(JEXScalarRuntimeData, m_pResourceBuffers, 0x20558);
PIN_OFFSET(JEXScalarRuntimeData, m_constantBufferSizes, 0x205e0);
PIN_OFFSET(JEXScalarRuntimeData, m_call.m_pSavedStack, 0x207e0);
PIN_OFFSET(JEXScalarRuntimeData, m_call.m_pRowCursor, 0x207f0);
PIN_OFFSET(JEXScalarRuntimeData, m_call.m_pExceptionFlag, 0x20808);
PIN_OFFSET(JEXScalarRuntimeData, m_laneMasks, 0x21050);

static_assert(sizeof(JEXSOARuntimeData) == 530816);
// Registers take 64 bytes here, so 8198 of them end at 0x80180 and no later offset matches the
// scalar block's.
PIN_OFFSET(JEXSOARuntimeData, m_pInputs, 0x80180);
PIN_OFFSET(JEXSOARuntimeData, m_pConstantBuffers, 0x80188);
PIN_OFFSET(JEXSOARuntimeData, m_pOutputs, 0x80588);
PIN_OFFSET(JEXSOARuntimeData, m_pImmediateConstants, 0x80590);
PIN_OFFSET(JEXSOARuntimeData, m_guard, 0x805a0);
PIN_OFFSET(JEXSOARuntimeData, m_pZeroRegisters, 0x806e0);
PIN_OFFSET(JEXSOARuntimeData, m_pResources, 0x80700);
PIN_OFFSET(JEXSOARuntimeData, m_pResourceBuffers, 0x80780);
PIN_OFFSET(JEXSOARuntimeData, m_constantBufferSizes, 0x80810);
PIN_OFFSET(JEXSOARuntimeData, m_call.m_pSavedStack, 0x81010);
PIN_OFFSET(JEXSOARuntimeData, m_call.m_pRowCursor, 0x81020);
PIN_OFFSET(JEXSOARuntimeData, m_call.m_pExceptionFlag, 0x81038);
PIN_OFFSET(JEXSOARuntimeData, m_executionMasks, 0x81060);
// The 129 execution masks of 16 bytes take 0x810 bytes from 0x81060.
PIN_OFFSET(JEXSOARuntimeData, m_returnMask, 0x81870);
PIN_OFFSET(JEXSOARuntimeData, m_laneMasks, 0x81880);

namespace {

// Each word carries its lane number, so 0xbad2bad2 read through an unset pointer came from z.
constexpr JEXVector kGuardWords = {{0xbad0bad0, 0xbad1bad1, 0xbad2bad2, 0xbad3bad3}};

void setRowFunctionsOf(JEXCallState& call, JEXRowCursor* pCursor, JEXRowWriteFn writer, JEXRowReadFn reader) {
    call.m_pRowCursor = pCursor;
    call.m_pfnRowWriter = writer;
    call.m_pfnRowReader = reader;
}

}  // namespace

// The default member initialisers point the unset pointers at this block's own guard, so a block
// must stay at the address where it was constructed.
JEXScalarRuntimeData::JEXScalarRuntimeData() : m_guard(kGuardWords) {}

void JEXScalarRuntimeData::setRowFunctions(JEXRowCursor* pCursor, JEXRowWriteFn writer, JEXRowReadFn reader) {
    setRowFunctionsOf(m_call, pCursor, writer, reader);
}

// Broadcasting gives all four pixels the same guard words: the z component holds 0xbad2bad2 four
// times.
JEXSOARuntimeData::JEXSOARuntimeData() : m_guard(JEXSOARegister::broadcast(kGuardWords)) {}

void JEXSOARuntimeData::setRowFunctions(JEXRowCursor* pCursor, JEXRowWriteFn writer, JEXRowReadFn reader) {
    setRowFunctionsOf(m_call, pCursor, writer, reader);
}
