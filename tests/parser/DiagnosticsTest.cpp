#include <gtest/gtest.h>

#include "Parsing.h"
#include "support/Kernels.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;

struct Case {
    std::string source;
    // Reports in the order they are raised, joined by line breaks with none at the end. Trailing
    // and doubled blanks belong to the messages and are compared too.
    std::string reports;
};

void expectAll(EShLanguage language, std::string (*wrap)(std::string_view), const std::vector<Case>& cases) {
    for (const auto& [source, reports] : cases) {
        // The parse result is a temporary that lives until the end of this full expression, so the
        // reports have to be turned into a string within it.
        EXPECT_EQ(reportsOf(parse(wrap(source), language)->errorsAndWarnings()), reports) << source;
    }
}

// Gives sources that need no wrapping the signature that expectAll asks for.
std::string whole(std::string_view source) {
    return std::string(source);
}

// Fits only an operator on the first line, since the line number is fixed. The type names carry
// their qualifier: a parameter of the wrapper function is 'in float', a literal is 'const int'.
std::string noOperation(const std::string& op, const std::string& left, const std::string& right) {
    return "1: '" + op + "' :  wrong operand types  no operation '" + op +
           "' exists that takes a left-hand operand of type '" + left + "' and a right operand of type '" + right +
           "' (or there is no acceptable conversion)";
}

TEST(Diagnostics, OfTokensAndSyntax) {
    // Follows the syntax error when the offending token is a percent sign. The scanner has no
    // combined token for the assignment form, so 'i %= 2' is reported at '%' too, while '&='
    // further down is reported whole.
    const std::string noPercent = "(the language has no % operator; mod(x, y) gives the remainder)";
    // Covers the and, or, exclusive or and complement signs. A shift gets the bare syntax error at
    // its second '<', and the logical '^^' remains legal.
    const std::string noBits = "(the language has no bitwise operators)";
    // Integers end at 65535. The minus sign is an operator of its own, so -65536 is reported as
    // 65536, and octal 0200000 is the same number and fails as well. A stray character gives two
    // reports, one from the scanner and one from the parser. An unclosed comment is reported at
    // the line that opens it, 2, and the parser's complaint follows at the line where the source
    // ends, 4. The first row shows that octal and hexadecimal numbers, digraphs and a form feed
    // are accepted.
    expectAll(
        EShLangGeneralPurpose, inFunction,
        {
            {"i = 65535 + 0xff + 017; x = 1. + .5 + 1e3; <% v<:0:> = x; %>\f", ""},
            {"\n\nx = 1.0f;", "3: 'f' : syntax error "},
            {"i = i << 1;", "1: '<' : syntax error "},
            {"i = i % 2;", "1: '%' : syntax error " + noPercent},
            {"i %= 2;", "1: '%' : syntax error " + noPercent},
            {"i = i & 1;", "1: '&' : syntax error " + noBits},
            {"i = i | 1;", "1: '|' : syntax error " + noBits},
            {"i = i ^ 1;", "1: '^' : syntax error " + noBits},
            {"i = ~i;", "1: '~' : syntax error " + noBits},
            {"i &= 1;", "1: '&=' : syntax error " + noBits},
            {"b = b ^^ b;", ""},
            {"for (;b; i++, i++) ;", "1: ',' : syntax error "},
            {"i = 09;", "1: '009' : Invalid Octal number. "},
            {"i = -65535 - -0xffff;", ""},
            {"i = 65536;", "1: '65536' : integer constant overflow (the largest is 65535)"},
            {"i = -65536;", "1: '65536' : integer constant overflow (the largest is 65535)"},
            {"i = 0xffffffff;", "1: '0xffffffff' : integer constant overflow (the largest is 65535)"},
            {"i = 0200000;", "1: '0200000' : integer constant overflow (the largest is 65535)"},
            {"uniform float u;", "1: 'uniform' : Reserved word. \n1: 'uniform' : syntax error "},
            {"x = @;", "1: '@' : Unknown char  \n1: '@' : syntax error "},
            {"x = v. 1;", "1: '1' : Unknown char  \n1: '1' : syntax error "},
            // The source carries its length: a NUL is a stray character, not its end.
            {std::string("x = 1.0;\0 ((((", 14), "1: '\\x00' : Unknown char  \n1: '\\x00' : syntax error "},
            {"x = \x7f;", "1: '\\x7f' : Unknown char  \n1: '\\x7f' : syntax error "},
            {"x = (\n/* open\n\n",
             "2: '' : End of shader found before end of comment. \n4: 'pre-mature EOF' : syntax error "},
            {"x = 1.0; } .. {", "1: '.' : syntax error "},
        });
}

TEST(Diagnostics, OfExpressions) {
    expectAll(
        EShLangGeneralPurpose, inFunction,
        {
            {"y = 1.0;\ny = 2.0;", "1: 'y' : undeclared identifier "},
            {"x + 1;", noOperation("+", "in float", "const int")},
            {"b ? x : v;", noOperation(":", "in float", "in 2-component vector of float")},
            {"x += v;", noOperation("+=", "in float", "in 2-component vector of float") +
                            "\n1: 'assign' :  cannot convert from 'in 2-component vector of float' to 'in float'"},
            {"+b;",
             "1: '+' :  wrong operand type no operation '+' exists that takes an operand of type in bool "
             "(or there is no acceptable conversion)"},
            {"i ? x : x;", "1: '' : boolean expression expected "},
            {"(x + x) = x;", "1: 'assign' :  l-value required "},
            {"1.0++;", "1: '++' :  l-value required (can't modify a const)"},
            {"v.xx = v;", "1: 'assign' :  l-value of swizzle cannot have duplicate components "},
            {"g(x);", "1: 'g' : no matching overloaded function found "},
            {"mod(x, v);", "1: 'mod' : no matching overloaded function found "},
            {"f(x, i, b, v, m, a, src);", "1: 'f' : recursive call not allowed "},
            {"void g(out float y); g(\n1.0\n);",
             "3: 'assign' :  l-value required (can't modify a const)\n"
             "2: 'Error' : Constant value cannot be passed for 'out' or 'inout' parameters. "},
            {"void g(); void h(imageRef r); h(g());", "1: 'h' : no matching overloaded function found "},
            {"void g(); dod(g()); unread;",
             "1: 'Internal Error' :  wrong operand type built in unary operator function.  Type: void"},
            {"v.length();", "1: '' : methods are not supported \n1: 'length' : no matching overloaded function found "},
            {"\n#extension GL_3DL_array_objects : warn\na.length();",
             "3 warning: extension GL_3DL_array_objects is being used"},
        });
}

TEST(Diagnostics, OfIndexesAndFields) {
    const std::string constants = "const float2 c = float2(1.0); const float2x2 cm = float2x2(1.0); ";
    expectAll(
        EShLangGeneralPurpose, inFunction,
        {
            {constants + "x = v[b ? 0 : 1] + cm[i].x + cm[i][0] + c[int(c[i])] + (b ? c : v).x;", ""},
            {"v[x];", "1: '[]' : integer expression required "},
            {"x[0];", "1: 'x' :  left of '[' is not of type array, matrix, or vector  "},
            {"v[2];", "1: '[' :  field selection out of range '2'"},
            {"m[4];", "1: '[' :  field selection out of range '4'"},
            {"a[2];", "1: '[' :  array index out of range '2'"},
            {constants + "c[-1];", "1: '[' :  vector field selection out of range '-1'"},
            {constants + "cm[2];", "1: '[' :  matrix field selection out of range '2'"},
            {constants + "cm[-1];", "1: '[' :  matrix field selection out of range '-1'"},
            {constants + "c.zzzz + c.zzzz;",
             "1: 'zzzz' : vector field selection out of range \n1: 'zzzz' : vector field selection out of range "},
            {"v.xyxyx;", "1: 'xyxyx' : illegal vector field selection "},
            {"v.xg;", "1: 'xg' : illegal - vector component fields not from the same set "},
            {"m\n.\n_1;", "1: '.' :  non-scalar fields not implemented yet "},
            {"m._2;", "1: '_2' : matrix field selection out of range "},
            {"src.r;", "1: 'r' :  field selection requires structure, vector, or matrix on left hand side "},
        });
}

TEST(Diagnostics, OfConstructors) {
    // One scalar may fill a whole vector, as in float4(x); otherwise the components must add up,
    // so float3(x, x) has too few and float2(x, x, x) too many. The right total isn't enough:
    // float4(v, 3.0, 4.0) has 2 + 1 + 1 = 4 components and is still refused for its vector
    // argument. float2x2(v, v) is accepted. Where an image or a region is the argument, a
    // promotion report without a quoted token comes ahead of the constructor's own.
    expectAll(EShLangGeneralPurpose, inFunction,
              {
                  {"float2x2(v, v); int2(v); float4(m); bool3(x, i, b); region(float4(x));", ""},
                  {"float3(x, x);", "1: 'constructor' : not enough arguments "},
                  {"float2(x, x, x);", "1: 'constructor' : too many arguments "},
                  {"float4(v, 3.0, 4.0);", "1: 'constructor' : cannot convert vector type "},
                  {"float2x2(m);", "1: 'constructor' : constructing matrix from matrix (reserved)"},
                  {"float2(a);", "1: 'constructor' : constructing from a non-dereferenced array "},
                  {"void g(); float(g());", "1: 'constructor' : cannot convert a void "},
                  {"int4(src);", "1: Bad promotion node\n1: 'constructor' : can't convert "},
                  {"region(src);", "1: Bad promotion node\n1: 'constructor' : can't convert "},
                  {"imageRef(x);", "1: 'imageRef' : cannot construct this type "},
                  {"image4(x);", "1: 'image' : cannot construct this type "},
              });
}

TEST(Diagnostics, OfStatementsAndLocals) {
    expectAll(
        EShLangGeneralPurpose, inFunction,
        {
            {"break;", "1: '' : break statement only allowed in loops "},
            {"while (b) { continue; } continue;", "1: '' : continue statement only allowed in loops "},
            {"while (b)\nif (b) return;",
             "2: '' : return not allowed in loops \n2: '' : return not allowed in conditionals "},
            {"return x;", "1: 'return' : void function cannot return a value "},
            {"for (;;) x++;", "1: '' : for loop must have a condition "},
            {"x++;\n\nfor (int k = 0;\n; k++) x++;", "3: '' : for loop must have a condition "},
            {"do x++; while (i)\n;", "2: '' : boolean expression expected "},
            {"for (int k = 0; b;) { int k; }", "1: 'k' : redefinition "},
            {"for (int k = 0; b;) if (b) x++; k++;", "1: 'k' : undeclared identifier "},
            {"float sin;", "1 warning: 'sin' : function already exists with this name"},
            {"float p__q, gl_x;",
             "1 warning: Two consecutive underscores are reserved for future use.\n1: 'gl_' : reserved built-in name "},
            {"void y;", "1: 'y' : illegal use of type 'void' "},
            {"float y, z[];", "1: 'z' : illegal use of type 'void' "},
            {"float y = 1;", "1: '=' :  cannot convert from 'const int' to 'float'"},
            {"const float c; c = x;", "1: 'c' : variables with qualifier 'const' must be initialized "},
            {"const float c = x; c = x;", "1: '=' :  assigning non-constant to 'const float'"},
            {"const float c = 1;", "1: 'const' :  non-matching types for const initializer  "},
            {"const float c = float2(1.0)[i];", "1: '=' :  cannot assign to 'const float'"},
            {"float y, z[2];",
             "1: 'z' : no local arrays allowed (only parameter or dependent variable can be declared as an array) "},
            {"image4 y, z;", "1: 'y' : no local images allowed \n1: 'z' : no local images allowed "},
        });
}

TEST(Diagnostics, OfFunctionsAndPrograms) {
    expectAll(
        EShLangGeneralPurpose, whole,
        {
            {"#version 110\nvoid f(void) { return; }", ""},
            {"", "0: '' : no language version found "},
            {"void f() {}", "1: '' : function is empty: f"},
            {"float f(\n) {\n1.0; }", "2: '' : function does not return a value: f"},
            {"float f() { return 1; }", "1: 'return' : function return is not matching type "},
            {"void f() { return; }\nvoid f() { return; }", "2: 'f' : function already has a body "},
            {"void f(float x); int f(out float x);",
             "1: 'int' : overloaded functions must have the same return type \n"
             "1: 'out' : overloaded functions must have the same parameter qualifiers "},
            {"int main(int n) { return n; }",
             "1: 'main' : function cannot take any parameter(s) \n1: 'int' :  main function cannot return a value"},
            {"void f(int n, void);", "1: 'void' : cannot be an argument type except for '(void)' "},
            {"void f(const out int n);", "1: 'const' : qualifier not allowed with  out"},
            {"void f(const int n) { n++; }", "1: '++' :  l-value required \"n\" (can't modify a const)"},
            {"const int f();", "1: 'const' : no qualifiers allowed for function return "},
            {"void f(int n[2], float2 v) { v[n]; }", "1: '[]' : integer expression required "},
            {"void f(float a[]) { a.length(); }",
             "1: 'length' :  array must be declared with a size before using this method"},
            {"float a[]; void f() { a[5]; }\nfloat a[5]; float a[6]; float a[6];",
             "1: 'a' : cannot have array of unknown size \n2: 'a' : higher index value already used for the array \n"
             "2: 'a' : redeclaration of array with size "},
            {"parameter float p;", "1: 'parameter' :  supported in kernel code only  "},
            {librarySource("const int c = 1;"), "1: 'library' :  supported in library code only  "},
        });
    // Kernel sources are passed whole here because the version header itself is under test; it
    // needs the semicolon inside the brackets. A name repeated in an annotation list is a
    // redefinition even when the two values differ in type.
    expectAll(
        EShLangKernel, whole,
        {
            {"kernel K { const int c = 1; }", "0: '' : no language version found "},
            {"\n/* <languageVersion : 1.0;>\nkernel K { const int c = 1; }",
             "2: '' : End of shader found before end of comment. "},
            {"<languageVersion : 1.0> kernel K { const int c = 1; }",
             "0: '' : old style language version found, semicolon missing. Use <languageVersion : x.x;> "},
            {"<languageVersion : 1.0;> kernel K <a: 1;\na: \"b\";> { const int c = 1; }", "2: 'a' : redefinition "},
        });
}

TEST(Diagnostics, OfKernelDeclarations) {
    // The limit is on the sum. 4000 + 95 = 4095 still fits, and the dependent array's one element
    // makes it 4096, hence a single report. 32767 * 65535 is 2147385345, and two of those would
    // wrap to -196606 in a signed 32-bit sum and look small, so that row expects a report for each
    // array.
    const std::string tooLarge = "1: '' : combined size of arrays must be less than 4096 ";
    // The row of reserved names also holds two that pass, '_LD' and '_x', so a leading underscore
    // alone isn't refused. Metadata must match the parameter's type exactly: 0 is an int and
    // doesn't suit a float. A prototype such as 'void f();' is a syntax error in a kernel, though
    // legal elsewhere. For the functions 'needed' and 'changed' only the signature is reported;
    // the call to the undeclared 'nowhere' adds nothing.
    expectAll(
        EShLangKernel, kernelSource,
        {
            {"float g;", "1: 'g' : only parameters, dependents and constants allowed at kernel scope "},
            {"input float4 s;", "1: 's' : requires image input type "},
            {"output float4 a, b[2];", "1: 'b' : requires pixel or float output type "},
            {"dependent imageRef r;", "1: 'dependent' : can not have imageRef type "},
            // The back ends name variables of their own after the kernel's.
            {"input image4 _imgA; output float4 _LD_dst; parameter float _Region, _imgdst, _img, _LD, _x;"
             "dependent float _concatenateVar_1, _InputIndex;",
             "1: '_imgA' : name is reserved for the compiler \n1: '_LD_dst' : name is reserved for the compiler \n"
             "1: '_Region' : name is reserved for the compiler \n1: '_imgdst' : name is reserved for the compiler \n"
             "1: '_img' : name is reserved for the compiler \n"
             "1: '_concatenateVar_1' : name is reserved for the compiler \n"
             "1: '_InputIndex' : name is reserved for the compiler "},
            {"parameter int p[4];", "1: 'p' : only a float type of array is supported "},
            {"parameter float p = 1.0;", "1: 'global parameter' :  cannot initialize this type of qualifier  "},
            {"parameter float p[0];", "1: '' : array size must be a positive integer "},
            {"parameter int n; parameter float p[n];",
             "1: '' : constant expression required \n1: '' : array size must be a constant integer expression "},
            {"parameter float p[4000], q[95]; dependent float d[1];", tooLarge},
            {"parameter float p[32767 * 65535], q[32767 * 65535];", tooLarge + "\n" + tooLarge},
            {"parameter float p; void f() { p = 1.0; }",
             "1: 'assign' :  l-value required \"p\" (can't modify a parameter)"},
            {"void f() { output float4 o; return; }", "1: 'output' : only allowed at global scope "},
            {"parameter float p <minValue: 0; description: 1;>;", "1: 'p' : contains mismatched type and value "},
            {"parameter region r <defaultValue: 1.0;>;",
             "1: 'r' : contains mismatched type and value \n1: 'parameter' : can not have region type "},
            {"parameter image4 s <defaultValue: 1.0;>;",
             "1: 's' : contains mismatched type and value \n1: 'parameter' : can not have image type "},
            {"parameter float p <maxValue: sin(1.0);>;", "1: 'maxValue' : metadata must be constant "},
            {"dependent float d <note: 1;>;", "1: 'd' : parameter qualifier expected "},
            {"import Missing;", "1: 'Missing' : Could not import library "},
            {"void f();", "1: ';' : syntax error "},
            {"int evaluatePixel(float x) { return 1; }",
             "1: 'int' : Incorrect return type, function requires void return \n"
             "1: '' : evaluatePixel takes no parameters - this might be an old style ostrel program "},
            {"region needed(float r, out imageRef i) { return nowhere(); }",
             "1: 'i' : function must not have inout parameters \n1: 'r' : must be of type region "},
            {"region changed(region r, imageRef i, float x) { return r; }",
             "1: 'changed' : must have 2 parameters (possibly using old-style ostrel) "},
        });
}

TEST(Diagnostics, OfLibraries) {
    // Recursion is judged by overload, not by name: f(float) may call f(1), which picks f(int),
    // while f(int) calling itself is refused. evaluatePixel may take a parameter and return a
    // value here, which a kernel forbids. The wrapper's library is L, so some reports show a
    // function's name as 'L::main'.
    expectAll(
        EShLangLibrary, librarySource,
        {
            {"float g = 1.0;", "1: 'g' : only constants allowed at library scope "},
            {"void f(int n) { f(n); }", "1: 'f' : recursive call not allowed "},
            {"int f(int n) { return n; } int f(float x) { return f(1); } int evaluatePixel(int n) { return n; }", ""},
            // The rule for `main` holds in every kind of source, though a library's functions carry its name.
            {"void main() { float y = 1.0; }", ""},
            {"float main() { return 0.25; }", "1: 'float' :  main function cannot return a value"},
            {"void main(float x) { float y = x; }", "1: 'L::main' : function cannot take any parameter(s) "},
        });
}

}  // namespace
}  // namespace Tarn::Test
