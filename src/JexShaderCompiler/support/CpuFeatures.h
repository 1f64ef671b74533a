#pragma once

#include <cstdint>

/// The processor's identification, as CPUID reports it.
struct CpuInfo {
    uint32_t processorType;
    uint32_t family;
    uint32_t model;
    uint32_t extendedFamily;
    uint32_t extendedModel;
    uint32_t stepping;
    uint32_t featuresEdx;
    uint32_t featuresEcx;
    uint32_t brand;
    uint32_t flushLineSize;
    uint32_t additionalInfo;
    uint32_t extendedFeaturesEdx;
    uint32_t extendedFeaturesEcx;
    uint32_t addressSizes;
    uint32_t coreCountField;
};

/// Asks the processor on the first call. Fields of leaves that it does not have are zero.
const CpuInfo& probeCpuFeatures();

bool hasSSE41();
bool hasSSSE3();

/// Makes hasSSE41 answer no for the rest of the process.
void disableSSE41();
