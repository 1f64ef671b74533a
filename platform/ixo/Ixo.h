/*
 * Turns one list of expat's entry points into a struct of function pointers with a matching table
 * of names, which `initialize` publishes through Wux. Each row of `IXO_EXPAT_ENTRIES` pairs an
 * entry's name with the function behind it: the struct takes a member from the row, `kProcs` a
 * pair of strings, and the table's definition in the source file an address. As they all come from
 * the same rows, a row that is added, moved or dropped changes them in step. Each `initialize`
 * that answers 1 is to be matched by one `terminate`.
 */
#pragma once

#include <expat.h>

#include "platform/wux/Wux.h"

/// The XML wrapper: while it is switched on, Wux knows expat's entry points by name.
namespace Ixo {

// Packs the major number from bit 24 up, the minor one into bits 16 to 23 and the build into the
// low 16 bits. Nothing is masked, so a minor number above 255 or a build above 65535 spills into
// the field above: `makeVersion(2, 256, 0)` would read as major version 3. A major number up to
// 127 keeps the result positive.
constexpr int makeVersion(int major, int minor, int build) {
    return major << 24 | minor << 16 | build;
}
// This comes to 0x03050065. `initialize` compares the top byte alone, here 3, so a caller that
// passes 3.0.0 or 3.9.7 is served and one that passes 2.9.0 or 4.0.0 is refused. Raising the major
// number turns away the callers that still pass the old one.
constexpr int kVersion = makeVersion(3, 5, 101);

/// Switches the wrapper on for one more user and answers 1, also in `*pResult`; 0 for another major version.
int initialize(Wux::GetAddressProc getAddress, int version, int* pResult);
/// The last user's call takes the entry points out of Wux.
int terminate();

// Expat offers `XML_GetUserData` as a macro, which has no address to put in the table, so this
// function stands in for it. The macro reads the pointer at the very start of the parser, so
// `parser` must not be null.
void* getUserData(XML_Parser parser);
/// Stands for the entries that expat has no function for, and throws.
void notInExpat();

// clang-format off
#define IXO_EXPAT_ENTRIES(X)                                                 \
    X(DefaultCurrent, XML_DefaultCurrent)                                    \
    X(ErrorString, XML_ErrorString)                                          \
    X(ExpatVersion, XML_ExpatVersion)                                        \
    X(ExpatVersionInfo, XML_ExpatVersionInfo)                                \
    X(GetBase, XML_GetBase)                                                  \
    X(GetBuffer, XML_GetBuffer)                                              \
    X(GetCurrentByteCount, XML_GetCurrentByteCount)                          \
    X(GetCurrentByteIndex, XML_GetCurrentByteIndex)                          \
    X(GetCurrentColumnNumber, XML_GetCurrentColumnNumber)                    \
    X(GetCurrentLineNumber, XML_GetCurrentLineNumber)                        \
    X(GetErrorCode, XML_GetErrorCode)                                        \
    X(GetExtendedErrorCode, Ixo::notInExpat)                                 \
    X(GetFeatureList, XML_GetFeatureList)                                    \
    X(GetIdAttributeIndex, XML_GetIdAttributeIndex)                          \
    X(GetInputContext, XML_GetInputContext)                                  \
    X(GetSpecifiedAttributeCount, XML_GetSpecifiedAttributeCount)            \
    X(GetUserData, Ixo::getUserData)                                         \
    X(Parse, XML_Parse)                                                      \
    X(ParseBuffer, XML_ParseBuffer)                                          \
    X(ParserCreate, XML_ParserCreate)                                        \
    X(ParserCreateMM, XML_ParserCreate_MM)                                   \
    X(ParserCreateNS, XML_ParserCreateNS)                                    \
    X(ExternalEntityParserCreate, XML_ExternalEntityParserCreate)            \
    X(FreeContentModel, XML_FreeContentModel)                                \
    X(ExpatMemMalloc, XML_MemMalloc)                                         \
    X(ExpatMemRealloc, XML_MemRealloc)                                       \
    X(ExpatMemFree, XML_MemFree)                                             \
    X(ParserFree, XML_ParserFree)                                            \
    X(ParserReset, XML_ParserReset)                                          \
    X(SetBase, XML_SetBase)                                                  \
    X(SetUserData, XML_SetUserData)                                          \
    X(SetUserHandlerError, Ixo::notInExpat)                                  \
    X(UseForeignDTD, XML_UseForeignDTD)                                      \
    X(UseParserAsHandlerArg, XML_UseParserAsHandlerArg)                      \
    X(SetAttlistDeclHandler, XML_SetAttlistDeclHandler)                      \
    X(SetElementDeclHandler, XML_SetElementDeclHandler)                      \
    X(SetEntityDeclHandler, XML_SetEntityDeclHandler)                        \
    X(SetXmlDeclHandler, XML_SetXmlDeclHandler)                              \
    X(SetCdataSectionHandler, XML_SetCdataSectionHandler)                    \
    X(SetCharacterDataHandler, XML_SetCharacterDataHandler)                  \
    X(SetCommentHandler, XML_SetCommentHandler)                              \
    X(SetDefaultHandler, XML_SetDefaultHandler)                              \
    X(SetDefaultHandlerExpand, XML_SetDefaultHandlerExpand)                  \
    X(SetDoctypeDeclHandler, XML_SetDoctypeDeclHandler)                      \
    X(SetDocTypeNameHandler, Ixo::notInExpat)                                \
    X(SetDocTypePublicIDHandler, Ixo::notInExpat)                            \
    X(SetDocTypeSystemIDHandler, Ixo::notInExpat)                            \
    X(SetElementHandler, XML_SetElementHandler)                              \
    X(SetEncoding, XML_SetEncoding)                                          \
    X(SetEndCdataSectionHandler, XML_SetEndCdataSectionHandler)              \
    X(SetEndDoctypeDeclHandler, XML_SetEndDoctypeDeclHandler)                \
    X(SetEndElementHandler, XML_SetEndElementHandler)                        \
    X(SetEndNamespaceDeclHandler, XML_SetEndNamespaceDeclHandler)            \
    X(SetExternalEntityRefHandler, XML_SetExternalEntityRefHandler)          \
    X(SetExternalEntityRefHandlerArg, XML_SetExternalEntityRefHandlerArg)    \
    X(SetExtErrorParmHandler, Ixo::notInExpat)                               \
    X(SetInternalEntityDeclHandler, Ixo::notInExpat)                         \
    X(SetNamespaceDeclHandler, XML_SetNamespaceDeclHandler)                  \
    X(SetNotationDeclHandler, XML_SetNotationDeclHandler)                    \
    X(SetNotStandaloneHandler, XML_SetNotStandaloneHandler)                  \
    X(SetParamEntityParsing, XML_SetParamEntityParsing)                      \
    X(SetProcessingInstructionHandler, XML_SetProcessingInstructionHandler)  \
    X(SetPrologTokenRoleHandler, Ixo::notInExpat)                            \
    X(SetReturnNSTriplet, XML_SetReturnNSTriplet)                            \
    X(SetSkippedEntityHandler, XML_SetSkippedEntityHandler)                  \
    X(SetStartCdataSectionHandler, XML_SetStartCdataSectionHandler)          \
    X(SetStartDoctypeDeclHandler, XML_SetStartDoctypeDeclHandler)            \
    X(SetStartElementHandler, XML_SetStartElementHandler)                    \
    X(SetStartNamespaceDeclHandler, XML_SetStartNamespaceDeclHandler)        \
    X(SetUnknownEncodingHandler, XML_SetUnknownEncodingHandler)              \
    X(SetUnparsedEntityDeclHandler, XML_SetUnparsedEntityDeclHandler)        \
    X(SetNamespaceResolverHandler, Ixo::notInExpat)                          \
    X(GetLimit, Ixo::notInExpat)                                             \
    X(SetLimit, Ixo::notInExpat)                                             \
    X(SetLimitHandler, Ixo::notInExpat)                                      \
    X(IsValidXMLName, Ixo::notInExpat)
// clang-format on

struct ExpatInterface {
// The type comes from the function's own declaration, so `GetBase` becomes a `const XML_Char*
// (*)(XML_Parser)` and follows expat's header without an edit here. A row with `Ixo::notInExpat`
// gives a plain `void (*)()`, whatever arguments the entry's name suggests. The semicolon belongs
// to the macro, as the list puts nothing between its rows.
#define IXO_MEMBER(name, function) decltype(&function) name;
    IXO_EXPAT_ENTRIES(IXO_MEMBER)
#undef IXO_MEMBER

    static constexpr const char* kName = "ZIXO8ExpatInterface";
    // The row for `GetBase` gives the pair "GetBase" and "IXO8Expat_GetBase". The strings are made
    // from the first column, not from expat's own spelling: `XML_ParserCreate_MM` goes by
    // "IXO8Expat_ParserCreateMM", so renaming a row changes the name it is known by. The pairs
    // stand in the order of the members above. Being static, the table takes no room in an object,
    // which holds function pointers alone and can be filled from a plain list of addresses.
    static constexpr Wux::ProcName kProcs[] = {
#define IXO_NAMES(name, function) {#name, "IXO8Expat_" #name},
        IXO_EXPAT_ENTRIES(IXO_NAMES)
#undef IXO_NAMES
    };
};

}  // namespace Ixo
