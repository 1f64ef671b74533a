#pragma once

#include <algorithm>

#include "JexShaderCompiler/runtime/DataBlocks.h"

/// How many registers of each kind a compiled function needs. A negative count is not known.
struct JEXContextInfo {
    JEXContextInfo() = default;
    JEXContextInfo(int inputs, int outputs, int constantBuffers, int temps)
        : m_numInputs(inputs), m_numOutputs(outputs), m_numConstantBuffers(constantBuffers), m_numTemps(temps) {}

    JEXContextInfo& applyDefaults() {
        if (m_numInputs < 0) m_numInputs = 16;
        if (m_numOutputs < 0) m_numOutputs = 1024;
        if (m_numConstantBuffers < 0) m_numConstantBuffers = kJEXNumConstantBuffers;
        if (m_numTemps < 0) m_numTemps = kJEXNumTemps;
        return *this;
    }

    JEXContextInfo& maximize(const JEXContextInfo& other) {
        m_numInputs = std::max(m_numInputs, other.m_numInputs);
        m_numOutputs = std::max(m_numOutputs, other.m_numOutputs);
        m_numConstantBuffers = std::max(m_numConstantBuffers, other.m_numConstantBuffers);
        m_numTemps = std::max(m_numTemps, other.m_numTemps);
        return *this;
    }

    /// Constant buffers are not compared: they live outside the context.
    bool fitsIn(const JEXContextInfo& other) const {
        return m_numInputs <= other.m_numInputs && m_numOutputs <= other.m_numOutputs && m_numTemps <= other.m_numTemps;
    }

    /// Such a function needs no context.
    bool isEmpty() const { return m_numInputs < 0 && m_numOutputs < 0 && m_numTemps < 0; }

    bool operator==(const JEXContextInfo&) const = default;

    int m_numInputs = -1;
    int m_numOutputs = -1;
    int m_numConstantBuffers = 0;
    int m_numTemps = -1;
};
