// Whatever the front end accepts must convert, but for the refusals that are listed here.

#include <gtest/gtest.h>

#include <regex>

#include "Stages.h"
#include "parser/grammar/BuiltIns.h"
#include "support/Expect.h"
#include "tarnir/model/Model.h"
#include "tarnir/passes/Pipeline.h"

namespace Tarn::Test {
namespace {

// The text that internalErrorOf gives for an action that throws nothing, so success and refusal
// can be compared in the same way.
const char kConverts[] = "(no exception)";

const std::string kValueTypes[] = {"bool",  "bool2",  "bool3",  "bool4",  "int",      "int2",     "int3",     "int4",
                                   "float", "float2", "float3", "float4", "float2x2", "float3x3", "float4x4", "region"};

/// A kernel with the statement where there is a variable of every type, named after it: `a_float2`, `a_imageRef`.
/// In per-pixel code there are no regions and references.
KernelPtr kernelAround(const std::string& statement, bool bPerPixel) {
    // The variables are declared without initial values. In per-frame code a_imageRef is not among
    // them, as it is the parameter of the region function.
    std::string locals;
    for (const std::string& type : kValueTypes) {
        if (!bPerPixel || type != "region") locals += type + " a_" + type + "; ";
    }
    const std::string images =
        "input image1 a_image1; input image2 a_image2; input image3 a_image3; input image4 a_image4; ";
    if (bPerPixel) return tryCompileKernel(pixelKernelSource(locals + statement + " dst.x = 0.0;", images));
    return tryCompileKernel(pixelKernelSource(
        "dst.x = 0.0;",
        images + "region needed(region area, imageRef a_imageRef) {" + locals + statement + " return area; }"));
}

// Builds both modes in turn. The first exception ends the lambda, so a refusal per pixel hides
// whatever the per-frame build would have said.
std::string outcomeOf(const KernelPtr& pKernel) {
    return internalErrorOf([&] {
        DazedIdarodar::buildOptimizedModule(pKernel, kPerPixel);
        DazedIdarodar::buildOptimizedModule(pKernel, kPerFrame);
    });
}

TEST(Coverage, EveryBuiltInFunctionConverts) {
    const std::string prototypes = DazedIdarodar::builtInPrototypes().c_str();
    const std::regex prototype(R"((\w+)\s*\(([^)]*)\))");
    const std::regex parameter(R"((\w+)\s+\w+)");
    int nConverted = 0;
    // Turns a prototype into a call by replacing each parameter with the variable named after its
    // type: (float2 x, float y) becomes (a_float2, a_float). The iterator points into prototypes,
    // which therefore has to be a named string that outlives the loop.
    for (std::sregex_iterator match(prototypes.begin(), prototypes.end(), prototype), end; match != end; ++match) {
        const std::string name = (*match)[1];
        std::string call = name + "(" + std::regex_replace((*match)[2].str(), parameter, "a_$1") + ");";
        // The float forms of these two are there for the output.
        if (name.starts_with("pixel")) call = std::regex_replace(call, std::regex(R"(a_float\d?)"), "dst");

        // Sampling and outCoord are placed in per-pixel code, and every other function is called
        // from the region function, where variables of all the types exist.
        const KernelPtr pKernel = kernelAround(call, name.starts_with("sample") || name == "outCoord");
        ASSERT_TRUE(pKernel->isValid()) << call << printed(pKernel->errorsAndWarnings());
        EXPECT_EQ(outcomeOf(pKernel), kConverts) << call;
        ++nConverted;
    }
    // The exact count notices prototypes that the patterns fail to match and that would otherwise
    // go untested. It has to be updated when a built-in function is added or removed.
    EXPECT_EQ(nConverted, 250);
}

TEST(Coverage, EveryLegalOperationConverts) {
    std::vector<std::string> types(std::begin(kValueTypes), std::end(kValueTypes));
    types.insert(types.end(), {"imageRef", "image1", "image4"});

    std::vector<std::string> statements;
    for (const std::string& left : types) {
        for (const char* op : {"-", "+", "!", "++", "--"}) statements.push_back(op + ("a_" + left) + ";");
        for (const char* op : {"++", "--"}) statements.push_back("a_" + left + op + ";");
        // A constructor is tried for every pair of types, legal or not. Operators are limited to
        // pairs whose names share their first three letters, so float2 meets float3x3 and image1
        // meets imageRef, but int never meets float.
        for (const std::string& right : types) {
            statements.push_back(left + "(a_" + right + ");");
            // No operator mixes kinds of component.
            if (left.compare(0, 3, right, 0, 3) != 0) continue;
            for (const char* op :
                 {"+", "-", "*", "/", "<", ">", "<=", ">=", "==", "!=", "&&", "||", "^^", "=", "+=", "-=", "*=", "/="})
                statements.push_back("a_" + left + " " + op + " a_" + right + ";");
        }
    }

    // What the CPU has no instruction for is refused at its line.
    const std::pair<std::regex, const char*> kRefused[] = {
        {std::regex("a_region [=!]= a_region;"), "the CPU cannot compare regions: line 1 does"},
        {std::regex("a_image\\d != a_image\\d;"), "the CPU cannot compare images with !=: line 1 does"},
        {std::regex("a_image\\w+ = a_image\\w+;"), "the CPU cannot assign images: line 1 does"},
    };
    int nLegal = 0;
    for (const std::string& statement : statements) {
        const KernelPtr pKernel = kernelAround("a_int = 0; " + statement, false);
        // The front end decides what is legal, so a statement it rejects is skipped and not
        // counted.
        if (!pKernel->isValid()) continue;
        const char* expected = kConverts;
        // The whole statement must match. The pattern for != wants a digit after a_image and so
        // leaves out a_imageRef, as references can be compared, whereas the one for assignment
        // covers references too.
        for (const auto& [refused, refusal] : kRefused)
            if (std::regex_match(statement, refused)) expected = refusal;
        EXPECT_EQ(outcomeOf(pKernel), expected) << statement;
        ++nLegal;
    }
    // Without this bound a mistake in kernelAround that made every kernel invalid would skip all
    // statements and let the test pass.
    EXPECT_GT(nLegal, 350);
}

TEST(Coverage, WhatCannotBeConvertedIsRefused) {
    const struct {
        const char* statements;
        const char* declarations;
        const char* error;
    } kCases[] = {
        {"dst = float4(0.0);\n f(dst.x);", "void f(out float p) { p = 1.0; }",
         "In/out parameters must take whole values at present: line 2 gives a part of one"},
        {"f(dst.x);", "void g(inout float p) { p = 1.0; } void f(float p) { g(p); }",
         "the CPU cannot pass an in parameter on as out or inout: line 1 passes 'p'"},
    };
    for (const auto& [statements, declarations, error] : kCases)
        EXPECT_EQ(outcomeOf(compileKernel(pixelKernelSource(statements, declarations))), error) << statements;

    EXPECT_EQ(outcomeOf(tryCompileKernel(pixelKernelSource("dst = missing;"))),
              "isValid(): the kernel has errors, the first on line 1: 'missing' : undeclared identifier ");
}

}  // namespace
}  // namespace Tarn::Test
