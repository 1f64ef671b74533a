/* The grammar of kernels, function libraries and general-purpose programs.
 *
 * The order of the productions is their numbering in the trace (ParserLog.cpp), so the empty markers are written out
 * as rules of their own, in the places where mid-rule actions would be numbered. */

%require "3.8"
%define api.pure full
%define api.location.type {Tarn::DazedIdarodar::TSourceLoc}
%token-table
%locations
%parse-param {ParseContext& context} {Scanner& scanner} {KeptValues& keep} {ParserTrace& trace}
%lex-param {Scanner& scanner}

/* The dangling else, which shifts. */
%expect 1

%code requires {
#include "parser/grammar/KeptValues.h"
#include "parser/grammar/actions/Calls.h"
#include "parser/grammar/actions/Declarations.h"
#include "parser/grammar/actions/Expressions.h"

namespace Tarn::DazedIdarodar {
class ParserTrace;
class Scanner;
}
using namespace Tarn;
using namespace Tarn::DazedIdarodar;
}

%code {
#include "parser/grammar/ParserLog.h"
#include "parser/grammar/Scanner.h"
#include "parser/grammar/actions/Constructors.h"
#include "parser/grammar/actions/Functions.h"
#include "parser/grammar/actions/Indexing.h"
#include "parser/grammar/actions/Metadata.h"
#include "parser/grammar/actions/Program.h"
#include "parser/grammar/actions/Statements.h"
#include "parser/grammar/actions/Types.h"

static_assert(std::is_trivial_v<YYSTYPE> && std::is_trivial_v<YYLTYPE>);

// A phrase stands where its first token does. This runs before the action of every reduction, so it also writes the
// trace; `yyn` is the rule, and the generator's own first rule comes before ours.
#define YYLLOC_DEFAULT(loc, rhs, length)                                                                            \
    do {                                                                                                            \
        (loc) = (rhs)[(length) ? 1 : 0];                                                                            \
        if (trace.enabled()) trace.reduction(yyn - 1, yysymbol_name(static_cast<yysymbol_kind_t>(yyr1[yyn])));      \
    } while (false)

static int yylex(YYSTYPE* pValue, YYLTYPE* pLoc, Scanner& scanner) { return scanner.scan(*pValue, *pLoc); }

static void yyerror(YYLTYPE* pLoc, ParseContext& context, Scanner& scanner, KeptValues&, ParserTrace&,
                    std::string_view what) {
    // The stacks are bounded as the tree is, and running out of them is the same mistake, made at the last token read.
    if (what != "syntax error") return context.treeBuilder.reportTooDeep(*pLoc);
    scanner.reportSyntaxError();
}

/// Moves the full stacks to twice the room. That room is kept like any value, so no exception can leak it.
template <class... Entry>
static bool growStacks(KeptValues& keep, ptrdiff_t& capacity, Entry*&... pStacks) {
    constexpr ptrdiff_t kMaxCapacity = 10000;
    if (capacity == kMaxCapacity) return false;
    const ptrdiff_t used = std::exchange(capacity, std::min(2 * capacity, kMaxCapacity));
    ((pStacks = std::copy_n(pStacks, used, keep(TarnVector<Entry>(capacity))->data()) - used), ...);
    return true;
}

#define yyoverflow(message, ppStates, stateBytes, ppValues, valueBytes, ppLocs, locBytes, pCapacity) \
    if (!growStacks(keep, *(pCapacity), *(ppStates), *(ppValues), *(ppLocs))) YYNOMEM
}

%initial-action { @$ = {}; }

%union {
    bool boolean;
    IntegerLiteral integer;
    float real;
    const TarnString* text;
    TOperator op;
    TQualifier qualifier;
    TPublicType type;
    const TIntermNodePtr* node;
    const TIntermTypedPtr* typed;
    const TIntermNodePair* pair;
    const TFunctionPtr* function;
    TParameter* parameter;
    Call* call;
    DeclarationList* declarations;
    const MetadataItem* item;
    Metadata* metadata;
}

%token CONST_QUAL BOOL_TYPE FLOAT_TYPE INT_TYPE BREAK CONTINUE DO ELSE FOR IF RETURN
%token BOOL2 BOOL3 BOOL4 INT2 INT3 INT4 FLOAT2 FLOAT3 FLOAT4 FLOAT2X2 FLOAT3X3 FLOAT4X4
%token IN_QUAL OUT_QUAL INOUT_QUAL UNIFORM VARYING STRUCT VOID_TYPE WHILE
%token <text> IDENTIFIER TYPE_NAME <real> FLOATCONSTANT <integer> INTCONSTANT <boolean> BOOLCONSTANT
%token <text> FIELD_SELECTION
%token INC_OP DEC_OP LE_OP GE_OP EQ_OP NE_OP AND_OP OR_OP XOR_OP
%token MUL_ASSIGN DIV_ASSIGN ADD_ASSIGN AND_ASSIGN XOR_ASSIGN OR_ASSIGN SUB_ASSIGN
%token LEFT_PAREN RIGHT_PAREN LEFT_BRACKET RIGHT_BRACKET LEFT_BRACE RIGHT_BRACE
%token DOT COMMA COLON DOUBLE_COLON EQUAL SEMICOLON BANG DASH TILDE PLUS STAR SLASH PERCENT
%token LEFT_ANGLE RIGHT_ANGLE CARET AMPERSAND QUESTION VERTICAL_BAR
%token TARN_KERNEL LIBRARY IMPORT PARAMETER DEPENDENT IMAGE1 IMAGE2 IMAGE3 IMAGE4 REGION_TYPE IMAGE_REF_TYPE
%token <text> STRING_CONSTANT
%token INPUT_IMAGE OUTPUT_IMAGE LANGUAGE_VERSION

%type <text> variable_identifier1
%type <op> unary_operator assignment_operator
%type <typed> variable_identifier primary_expression postfix_expression function_call unary_expression
%type <typed> multiplicative_expression additive_expression shift_expression relational_expression equality_expression
%type <typed> and_expression exclusive_or_expression inclusive_or_expression logical_and_expression
%type <typed> logical_xor_expression logical_or_expression conditional_expression assignment_expression expression
%type <typed> constant_expression initializer condition conditionopt
%type <call> function_call_or_method function_call_generic function_call_header_no_parameters
%type <call> function_call_header_with_parameters function_call_header function_identifier
%type <function> function_prototype function_declarator function_header_with_parameters function_header
%type <parameter> parameter_declarator parameter_declaration parameter_type_specifier
%type <qualifier> parameter_qualifier type_qualifier
%type <type> fully_specified_type type_specifier type_specifier_nonarray
%type <declarations> init_declarator_list single_declaration
%type <item> parameter_metadata_entry
%type <metadata> parameter_metadata_entries parameter_metadata
%type <pair> selection_rest_statement for_rest_statement
%type <node> declaration declaration_without_functions declaration_statement statement simple_statement
%type <node> compound_statement statement_no_new_scope compound_statement_no_new_scope statement_list
%type <node> expression_statement selection_statement iteration_statement for_init_statement jump_statement
%type <node> external_declarations external_declaration kernel_definition library_definition top_level_declarations
%type <node> kernel_level_declaration function_definition function_body_begin

%start translation_unit

%%

/* ---- Expressions ---- */

variable_identifier1
    : IDENTIFIER
    | IDENTIFIER DOUBLE_COLON IDENTIFIER  { $$ = keep(qualifiedName(*$1, *$3)); }
    ;

variable_identifier
    : variable_identifier1  { $$ = keep(useVariable(context, *$1, @1)); }
    ;

primary_expression
    : variable_identifier
    | INTCONSTANT                        { $$ = keep(literal(context, $1, @1)); }
    | FLOATCONSTANT                      { $$ = keep(literal(context, $1, @1)); }
    | BOOLCONSTANT                       { $$ = keep(literal(context, constUnion($1), @1)); }
    | LEFT_PAREN expression RIGHT_PAREN  { $$ = $2; }
    ;

postfix_expression
    : primary_expression
    | postfix_expression LEFT_BRACKET expression RIGHT_BRACKET  { $$ = keep(selectElement(context, *$1, *$3, @2)); }
    | function_call
    | postfix_expression DOT FIELD_SELECTION  { $$ = keep(selectField(context, *$1, @2, *$3, @3)); }
    | postfix_expression INC_OP               { $$ = keep(increment(context, EOpPostIncrement, *$1, @2)); }
    | postfix_expression DEC_OP               { $$ = keep(increment(context, EOpPostDecrement, *$1, @2)); }
    ;

function_call
    : function_call_or_method  { $$ = keep(finishCall(context, *$1, @1)); if (!*$$) YYABORT; }
    ;

function_call_or_method
    : function_call_generic
    | postfix_expression DOT function_call_generic  { makeMethodCall(context, *$3, *$1, @3); $$ = $3; @$ = @3; }
    ;

function_call_generic
    : function_call_header_with_parameters RIGHT_PAREN  { $$ = $1; @$ = @2; }
    | function_call_header_no_parameters RIGHT_PAREN    { $$ = $1; @$ = @2; }
    ;

function_call_header_no_parameters
    : function_call_header VOID_TYPE
    | function_call_header
    ;

function_call_header_with_parameters
    : function_call_header assignment_expression                        { addArgument(context, *$1, *$2, @2); $$ = $1; }
    | function_call_header_with_parameters COMMA assignment_expression  { addArgument(context, *$1, *$3, @2); $$ = $1; }
    ;

function_call_header
    : function_identifier LEFT_PAREN
    ;

function_identifier
    : type_specifier                      { trace.constructorType($1); $$ = keep(beginConstructor(context, $1)); }
    | IDENTIFIER                          { $$ = keep(beginCall(context, *$1, @1)); }
    | IDENTIFIER DOUBLE_COLON IDENTIFIER  { $$ = keep(beginLibraryCall(context, *$1, *$3, @1)); }
    | FIELD_SELECTION                     { $$ = keep(beginCall(context, *$1, @1)); }
    ;

unary_expression
    : postfix_expression
    | INC_OP unary_expression          { $$ = keep(increment(context, EOpPreIncrement, *$2, @1)); }
    | DEC_OP unary_expression          { $$ = keep(increment(context, EOpPreDecrement, *$2, @1)); }
    | unary_operator unary_expression  { $$ = keep(unary(context, $1, *$2, @1)); }
    ;

unary_operator
    : PLUS  { $$ = EOpPositive; }
    | DASH  { $$ = EOpNegative; }
    | BANG  { $$ = EOpLogicalNot; }
    ;

multiplicative_expression
    : unary_expression
    | multiplicative_expression STAR unary_expression   { $$ = keep(arithmetic(context, EOpMul, *$1, *$3, @2)); }
    | multiplicative_expression SLASH unary_expression  { $$ = keep(arithmetic(context, EOpDiv, *$1, *$3, @2)); }
    ;

additive_expression
    : multiplicative_expression
    | additive_expression PLUS multiplicative_expression  { $$ = keep(arithmetic(context, EOpAdd, *$1, *$3, @2)); }
    | additive_expression DASH multiplicative_expression  { $$ = keep(arithmetic(context, EOpSub, *$1, *$3, @2)); }
    ;

shift_expression
    : additive_expression
    ;

relational_expression
    : shift_expression
    | relational_expression LEFT_ANGLE shift_expression
        { $$ = keep(predicate(context, EOpLessThan, *$1, *$3, @2)); }
    | relational_expression RIGHT_ANGLE shift_expression
        { $$ = keep(predicate(context, EOpGreaterThan, *$1, *$3, @2)); }
    | relational_expression LE_OP shift_expression
        { $$ = keep(predicate(context, EOpLessThanEqual, *$1, *$3, @2)); }
    | relational_expression GE_OP shift_expression
        { $$ = keep(predicate(context, EOpGreaterThanEqual, *$1, *$3, @2)); }
    ;

equality_expression
    : relational_expression
    | equality_expression EQ_OP relational_expression  { $$ = keep(predicate(context, EOpEqual, *$1, *$3, @2)); }
    | equality_expression NE_OP relational_expression  { $$ = keep(predicate(context, EOpNotEqual, *$1, *$3, @2)); }
    ;

and_expression
    : equality_expression
    ;

exclusive_or_expression
    : and_expression
    ;

inclusive_or_expression
    : exclusive_or_expression
    ;

logical_and_expression
    : inclusive_or_expression
    | logical_and_expression AND_OP inclusive_or_expression
        { $$ = keep(predicate(context, EOpLogicalAnd, *$1, *$3, @2)); }
    ;

logical_xor_expression
    : logical_and_expression
    | logical_xor_expression XOR_OP logical_and_expression
        { $$ = keep(predicate(context, EOpLogicalXor, *$1, *$3, @2)); }
    ;

logical_or_expression
    : logical_xor_expression
    | logical_or_expression OR_OP logical_xor_expression
        { $$ = keep(predicate(context, EOpLogicalOr, *$1, *$3, @2)); }
    ;

conditional_expression
    : logical_or_expression
    | logical_or_expression QUESTION expression COLON assignment_expression
        { $$ = keep(conditional(context, *$1, *$3, *$5, @2)); }
    ;

assignment_expression
    : conditional_expression
    | unary_expression assignment_operator assignment_expression  { $$ = keep(assignment(context, $2, *$1, *$3, @2)); }
    ;

assignment_operator
    : EQUAL       { $$ = EOpAssign; }
    | MUL_ASSIGN  { $$ = EOpMulAssign; }
    | DIV_ASSIGN  { $$ = EOpDivAssign; }
    | ADD_ASSIGN  { $$ = EOpAddAssign; }
    | SUB_ASSIGN  { $$ = EOpSubAssign; }
    ;

expression
    : assignment_expression
    ;

constant_expression
    : conditional_expression  { checkConstant(context, **$1); $$ = $1; }
    ;

/* ---- Declarations ---- */

declaration
    : function_prototype SEMICOLON    { $$ = &kNoNode; }
    | init_declarator_list SEMICOLON  { $$ = keep(asSequence($1->pInitializers)); }
    ;

declaration_without_functions
    : init_declarator_list SEMICOLON  { $$ = keep(asSequence($1->pInitializers)); }
    ;

function_prototype
    : function_declarator RIGHT_PAREN  { declareFunction(context, *$1, @2); $$ = $1; @$ = @2; }
    ;

function_declarator
    : function_header
    | function_header_with_parameters
    ;

function_header_with_parameters
    : function_header parameter_declaration  { addFirstParameter(context, **$1, *$2, @2); $$ = $1; }
    | function_header_with_parameters COMMA parameter_declaration
        { addNextParameter(context, **$1, @2, *$3, @3); $$ = $1; }
    ;

function_header
    : fully_specified_type IDENTIFIER LEFT_PAREN  { $$ = keep(beginFunction(context, $1, *$2, @2)); }
    ;

parameter_declarator
    : type_specifier IDENTIFIER
        { $$ = keep(makeParameter(context, $1, Declarator(*$2, @2))); @$ = @2; }
    | type_specifier IDENTIFIER LEFT_BRACKET constant_expression RIGHT_BRACKET
        { $$ = keep(makeParameter(context, $1, Declarator(*$2, @2).array(@3, *$4))); @$ = @2; }
    | type_specifier IDENTIFIER LEFT_BRACKET RIGHT_BRACKET
        { $$ = keep(makeParameter(context, $1, Declarator(*$2, @2).array(@3))); @$ = @2; }
    ;

parameter_declaration
    : type_qualifier parameter_qualifier parameter_declarator
        { checkParameterQualifiers(context, *$3, $1, $2, @3); $$ = $3; @$ = @3; }
    | parameter_qualifier parameter_declarator
        { checkParameterQualifiers(context, *$2, EvqTemporary, $1, @2); $$ = $2; @$ = @2; }
    | type_qualifier parameter_qualifier parameter_type_specifier
        { checkParameterQualifiers(context, *$3, $1, $2, @3); $$ = $3; @$ = @3; }
    | parameter_qualifier parameter_type_specifier
        { checkParameterQualifiers(context, *$2, EvqTemporary, $1, @2); $$ = $2; @$ = @2; }
    ;

parameter_qualifier
    : %empty      { $$ = EvqIn; }
    | IN_QUAL     { $$ = EvqIn; }
    | OUT_QUAL    { $$ = EvqOut; }
    | INOUT_QUAL  { $$ = EvqInOut; }
    ;

parameter_type_specifier
    : type_specifier  { $$ = keep(TParameter{{}, TType($1)}); }
    ;

init_declarator_list
    : single_declaration
    | init_declarator_list COMMA IDENTIFIER
        { $$ = declare(context, $1, Declarator(*$3, @3)); }
    | init_declarator_list COMMA IDENTIFIER LEFT_BRACKET RIGHT_BRACKET
        { context.reportParseError(@3, kIllegalUseOfVoid, *$3); $$ = $1; }
    | init_declarator_list COMMA IDENTIFIER LEFT_BRACKET constant_expression RIGHT_BRACKET
        { $$ = declare(context, $1, Declarator(*$3, @3).array(@4, *$5)); }
    | init_declarator_list COMMA IDENTIFIER LEFT_BRACKET RIGHT_BRACKET EQUAL initializer
        { $$ = declare(context, $1, Declarator(*$3, @3).array(@4).initializer(@6, *$7)); }
    | init_declarator_list COMMA IDENTIFIER LEFT_BRACKET constant_expression RIGHT_BRACKET EQUAL initializer
        { $$ = declare(context, $1, Declarator(*$3, @3).array(@4, *$5).initializer(@7, *$8)); }
    | init_declarator_list COMMA IDENTIFIER EQUAL initializer
        { $$ = declare(context, $1, Declarator(*$3, @3).initializer(@4, *$5)); }
    ;

parameter_metadata_entry
    : IDENTIFIER COLON assignment_expression SEMICOLON
        { $$ = keep(makeExpressionMetadataEntry(context, *$1, *$3, @1)); }
    | IDENTIFIER COLON STRING_CONSTANT SEMICOLON
        { $$ = keep(makeMetadataEntry(*$1, *$3)); }
    ;

parameter_metadata_entries
    : parameter_metadata_entry  { $$ = keep(Metadata()); addMetadataEntry(context, *$$, *$1, @1); }
    | parameter_metadata_entries parameter_metadata_entry  { addMetadataEntry(context, *$1, *$2, @2); $$ = $1; }
    ;

parameter_metadata
    : LEFT_ANGLE parameter_metadata_begin parameter_metadata_entries RIGHT_ANGLE
        { context.insideParameterMetadata = false; $$ = $3; }
    ;

single_declaration
    : fully_specified_type
        { $$ = keep(DeclarationList($1)); }
    | fully_specified_type IDENTIFIER
        { $$ = declare(context, keep(DeclarationList($1)), Declarator(*$2, @2)); }
    | fully_specified_type IDENTIFIER parameter_metadata
        { $$ = declare(context, keep(DeclarationList($1)), Declarator(*$2, @2).metadata(*$3)); }
    | fully_specified_type IDENTIFIER LEFT_BRACKET RIGHT_BRACKET
        { $$ = declare(context, keep(DeclarationList($1)), Declarator(*$2, @2).array(@3)); }
    | fully_specified_type IDENTIFIER LEFT_BRACKET constant_expression RIGHT_BRACKET
        { $$ = declare(context, keep(DeclarationList($1)), Declarator(*$2, @2).array(@3, *$4)); }
    | fully_specified_type IDENTIFIER LEFT_BRACKET constant_expression RIGHT_BRACKET parameter_metadata
        { $$ = declare(context, keep(DeclarationList($1)), Declarator(*$2, @2).array(@3, *$4).metadata(*$6)); }
    | fully_specified_type IDENTIFIER LEFT_BRACKET RIGHT_BRACKET EQUAL initializer
        { $$ = declare(context, keep(DeclarationList($1)), Declarator(*$2, @2).array(@3).initializer(@5, *$6)); }
    | fully_specified_type IDENTIFIER LEFT_BRACKET constant_expression RIGHT_BRACKET EQUAL initializer
        { $$ = declare(context, keep(DeclarationList($1)), Declarator(*$2, @2).array(@3, *$4).initializer(@6, *$7)); }
    | fully_specified_type IDENTIFIER EQUAL initializer
        { $$ = declare(context, keep(DeclarationList($1)), Declarator(*$2, @2).initializer(@3, *$4)); }
    ;

/* ---- Types. The scanner delivers no VARYING, UNIFORM or TYPE_NAME: those are reserved. ---- */

fully_specified_type
    : type_specifier
    | type_qualifier type_specifier  { $$ = qualifiedType(context, $1, $2); }
    ;

type_qualifier
    : CONST_QUAL    { $$ = EvqConst; }
    | VARYING       { $$ = EvqVarying; checkGlobalScope(context, "varying", @1); }
    | UNIFORM       { $$ = EvqUniform; checkGlobalScope(context, "uniform", @1); }
    | PARAMETER     { $$ = EvqGlobalParameter; checkKernelScope(context, "parameter", @1); }
    | DEPENDENT     { $$ = EvqGlobalDependent; checkKernelScope(context, "dependent", @1); }
    | INPUT_IMAGE   { $$ = EvqGlobalInput; checkKernelScope(context, "input", @1); }
    | OUTPUT_IMAGE  { $$ = EvqGlobalOutput; checkKernelScope(context, "output", @1); }
    ;

type_specifier
    : type_specifier_nonarray
    ;

type_specifier_nonarray
    : VOID_TYPE       { $$ = scalarType(context, EbtVoid, @1); }
    | FLOAT_TYPE      { $$ = scalarType(context, EbtFloat, @1); }
    | INT_TYPE        { $$ = scalarType(context, EbtInt, @1); }
    | BOOL_TYPE       { $$ = scalarType(context, EbtBool, @1); }
    | REGION_TYPE     { $$ = scalarType(context, EbtRegion, @1); }
    | FLOAT2          { $$ = vectorType(context, EbtFloat, 2, @1); }
    | FLOAT3          { $$ = vectorType(context, EbtFloat, 3, @1); }
    | FLOAT4          { $$ = vectorType(context, EbtFloat, 4, @1); }
    | BOOL2           { $$ = vectorType(context, EbtBool, 2, @1); }
    | BOOL3           { $$ = vectorType(context, EbtBool, 3, @1); }
    | BOOL4           { $$ = vectorType(context, EbtBool, 4, @1); }
    | INT2            { $$ = vectorType(context, EbtInt, 2, @1); }
    | INT3            { $$ = vectorType(context, EbtInt, 3, @1); }
    | INT4            { $$ = vectorType(context, EbtInt, 4, @1); }
    | IMAGE1          { $$ = imageType(context, 1, @1); }
    | IMAGE2          { $$ = imageType(context, 2, @1); }
    | IMAGE3          { $$ = imageType(context, 3, @1); }
    | IMAGE4          { $$ = imageType(context, 4, @1); }
    | IMAGE_REF_TYPE  { $$ = scalarType(context, EbtImageRef, @1); }
    | FLOAT2X2        { $$ = matrixType(context, 2, @1); }
    | FLOAT3X3        { $$ = matrixType(context, 3, @1); }
    | FLOAT4X4        { $$ = matrixType(context, 4, @1); }
    | TYPE_NAME       { $$ = scalarType(context, EbtStruct, @1); }
    ;

initializer
    : assignment_expression
    ;

/* ---- Statements ---- */

declaration_statement
    : declaration
    ;

statement
    : compound_statement
    | simple_statement
    ;

simple_statement
    : declaration_statement
    | expression_statement
    | selection_statement
    | iteration_statement
    | jump_statement
    ;

compound_statement: LEFT_BRACE RIGHT_BRACE  { $$ = &kNoNode; } ;
compound_scope_begin: %empty                { context.symbolTable.push(); } ;
compound_scope_end: %empty                  { context.symbolTable.pop(); } ;
compound_statement
    : LEFT_BRACE compound_scope_begin statement_list compound_scope_end RIGHT_BRACE  { $$ = keep(asSequence(*$3)); }
    ;

statement_no_new_scope
    : compound_statement_no_new_scope
    | simple_statement
    ;

compound_statement_no_new_scope
    : LEFT_BRACE RIGHT_BRACE                 { $$ = &kNoNode; }
    | LEFT_BRACE statement_list RIGHT_BRACE  { $$ = keep(asSequence(*$2)); }
    ;

statement_list
    : statement                 { $$ = keep(beginList(context, *$1)); }
    | statement_list statement  { $$ = keep(extendList(context, *$1, *$2)); }
    ;

expression_statement
    : SEMICOLON             { $$ = &kNoNode; }
    | expression SEMICOLON  { $$ = keep(TIntermNodePtr(*$1)); }
    ;

selection_begin: %empty  { ++context.conditionalDepth; } ;
selection_statement
    : IF LEFT_PAREN selection_begin expression RIGHT_PAREN selection_rest_statement
        { $$ = keep(finishIf(context, *$4, *$6, @1)); }
    ;

selection_rest_statement
    : statement ELSE statement  { $$ = keep(TIntermNodePair{*$1, *$3}); }
    | statement                 { $$ = keep(TIntermNodePair{*$1, nullptr}); }
    ;

condition
    : expression  { checkBoolean(context, (*$1)->getType(), (*$1)->sourceLoc()); $$ = $1; }
    | fully_specified_type IDENTIFIER EQUAL initializer
        { $$ = keep(declareCondition(context, $1, Declarator(*$2, @2).initializer(@3, *$4))); }
    ;

while_begin: %empty  { beginScopedLoop(context); } ;
iteration_statement
    : WHILE LEFT_PAREN while_begin condition RIGHT_PAREN statement_no_new_scope
        { $$ = keep(finishWhile(context, *$4, *$6, @1)); }
    ;

do_begin: %empty  { ++context.loopDepth; } ;
iteration_statement
    : DO do_begin statement WHILE LEFT_PAREN expression RIGHT_PAREN SEMICOLON
        { checkBoolean(context, (*$6)->getType(), @8); $$ = keep(finishDo(context, *$3, *$6, @4)); }
    ;

for_begin: %empty  { beginScopedLoop(context); } ;
iteration_statement
    : FOR LEFT_PAREN for_begin for_init_statement for_rest_statement RIGHT_PAREN statement_no_new_scope
        { $$ = keep(finishFor(context, *$4, *$5, *$7, @1)); }
    ;

for_init_statement
    : expression_statement
    | declaration_statement
    ;

conditionopt
    : condition
    // An empty phrase stands where the one before it does: the loop's first statement, on the line of the loop.
    | %empty  { context.reportParseError(@$, "for loop must have a condition"); $$ = keep(TIntermTypedPtr()); }
    ;

for_rest_statement
    : conditionopt SEMICOLON             { $$ = keep(TIntermNodePair{*$1, nullptr}); }
    | conditionopt SEMICOLON expression  { $$ = keep(TIntermNodePair{*$1, *$3}); }
    ;

jump_statement
    : CONTINUE SEMICOLON           { $$ = keep(loopJump(context, EOpContinue, @1)); }
    | BREAK SEMICOLON              { $$ = keep(loopJump(context, EOpBreak, @1)); }
    | RETURN SEMICOLON             { $$ = keep(returnStatement(context, nullptr, @1)); }
    | RETURN expression SEMICOLON  { $$ = keep(returnStatement(context, *$2, @1)); }
    ;

/* ---- Kernels, libraries and programs ---- */

translation_unit
    : language_version kernel_definition   { context.root = *$2; }
    | language_version library_definition  { context.root = *$2; }
    | external_declarations                { context.root = *$1; }
    ;

language_version
    : LEFT_ANGLE LANGUAGE_VERSION COLON FLOATCONSTANT SEMICOLON RIGHT_ANGLE  { context.languageVersion = $4; }
    | LEFT_ANGLE LANGUAGE_VERSION COLON FLOATCONSTANT RIGHT_ANGLE            { reportOldStyleVersion(context); }
    | %empty                                                                 { reportMissingVersion(context); }
    ;

external_declarations
    : external_declaration
    | external_declarations external_declaration  { $$ = keep(extendList(context, *$1, *$2)); }
    ;

kernel_metadata_entry
    : IDENTIFIER COLON INTCONSTANT SEMICOLON
        { addMetadataEntry(context, context.kernelMetadata, makeMetadataEntry(*$1, $3.value), @1); }
    | IDENTIFIER COLON STRING_CONSTANT SEMICOLON
        { addMetadataEntry(context, context.kernelMetadata, makeMetadataEntry(*$1, *$3), @1); }
    ;

kernel_metadata_entries
    : kernel_metadata_entry
    | kernel_metadata_entry kernel_metadata_entries
    ;

/* This reduces without a lookahead, so a metadata-only compile reads nothing behind the ">". */
kernel_metadata
    : LEFT_ANGLE kernel_metadata_entries RIGHT_ANGLE  { if (context.metadataOnly) scanner.stopInput(); }
    ;

kernel_body_begin: %empty  { ++context.kernelDepth; } ;
kernel_body_end: %empty    { --context.kernelDepth; } ;
kernel_definition
    : TARN_KERNEL IDENTIFIER LEFT_BRACE kernel_body_begin top_level_declarations kernel_body_end RIGHT_BRACE
        { checkKernelCode(context, "kernel", @1); context.kernelName = *$2; $$ = $5; }
    ;

kernel_name_seen: %empty            { context.kernelName = *$<text>0; } ;
kernel_metadata_body_begin: %empty  { ++context.kernelDepth; } ;
kernel_metadata_body_end: %empty    { --context.kernelDepth; } ;
kernel_definition
    : TARN_KERNEL IDENTIFIER kernel_name_seen kernel_metadata
      LEFT_BRACE kernel_metadata_body_begin top_level_declarations kernel_metadata_body_end RIGHT_BRACE
        { checkKernelCode(context, "kernel", @1); $$ = $7; }
    ;

library_body_begin: %empty  { context.libraryName = *$<text>-1; ++context.libraryDepth; } ;
library_body_end: %empty    { --context.libraryDepth; } ;
library_definition
    : LIBRARY IDENTIFIER LEFT_BRACE library_body_begin top_level_declarations library_body_end RIGHT_BRACE
        { checkLibraryCode(context, "library", @1); $$ = $5; }
    ;

top_level_declarations
    : kernel_level_declaration
    | top_level_declarations kernel_level_declaration  { $$ = keep(extendList(context, *$1, *$2)); }
    ;

kernel_level_declaration
    : function_definition
    | declaration_without_functions
    | import_statement  { $$ = &kNoNode; }
    ;

external_declaration
    : function_definition
    | declaration
    ;

import_statement
    : IMPORT IDENTIFIER SEMICOLON  { importLibrary(context, *$2, @1); }
    ;

function_body_begin: %empty  { $$ = keep(beginFunctionBody(context, **$<function>0, @0)); } ;
function_definition
    : function_prototype function_body_begin compound_statement_no_new_scope
        { $$ = keep(finishFunction(context, **$1, *$2, *$3, @1)); }
    ;

/* Last, so that the productions above keep the numbers by which the trace knows them. */
parameter_metadata_begin: %empty  { context.insideParameterMetadata = true; } ;

%%

static_assert(YYNRULES == kProductionCount + 1);
