#pragma once

// IR for tests, written as text.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/Expect.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {

using Tarn::Test::internalErrorOf;
using Tarn::Test::printed;

inline ModulePtr readListing(const std::string& text) {
    std::istringstream in(text);
    return Module::deserialize(in);
}

inline std::string listingOf(const std::string& functions, const std::string& globals = "") {
    return "MODULE: m TRANSFORMATIONS: GLOBALS: " + globals + " FUNCTIONS: " + functions;
}

/// A listing whose only function has these blocks as its body.
inline std::string listingWithBody(const std::string& blocks, const std::string& globals = "") {
    return listingOf("void evaluatePixel() body " + blocks + " end_body", globals);
}

inline std::string basic(const std::string& name, const std::string& operations = "") {
    return " basic_block " + name + " " + operations + " end_basic_block ";
}

inline BasicBlockPtr entryOf(const ModulePtr& pModule) {
    return pModule->functions().front()->body()->firstBasicBlock();
}

inline TypePtr typeNamed(const std::string& text) {
    return readListing(listingOf("", text + " g;"))->globals().front()->type();
}

/// A module with one function, `float f(float a)`, whose body is one empty basic block.
struct OneBlock {
    ModulePtr pModule = Module::create("m");
    FunctionPtr pFunction =
        Function::create("f", getFloatType(), {getFloatType()}, TarnVector<TarnString>{"a"}, pModule, false);
    ValuePtr pArgument = pFunction->arguments().front();
    BasicBlockPtr pBlock = BasicBlock::create("entry", pFunction);

    OneBlock() { pFunction->setBody(pBlock); }

    ValuePtr valueOf(const std::string& type) const { return UnresolvedValue::create("v", typeNamed(type), pFunction); }
};

}  // namespace Tarn::DazedIdarodar::ir
