#pragma once

#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

/// Sorts a kernel's function definitions into those that run per pixel and those that run per frame. Both results are
/// new sequences that share their children with the root; a function that both kinds call stands in both.
class ParseTreeSplitter {
public:
    explicit ParseTreeSplitter(TIntermNodePtr pRoot);

    const TIntermNodePtr& pRoot() const { return pRoot_; }
    const TIntermNodePtr& pPerPixelFunctionsParseTree() const { return pPerPixelFunctionsParseTree_; }
    const TIntermNodePtr& pPerFrameFunctionsParseTree() const { return pPerFrameFunctionsParseTree_; }

private:
    TIntermNodePtr pRoot_;
    TIntermNodePtr pPerPixelFunctionsParseTree_;
    TIntermNodePtr pPerFrameFunctionsParseTree_;
};

}  // namespace Tarn::DazedIdarodar
