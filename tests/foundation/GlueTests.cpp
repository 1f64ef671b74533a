/*
 * Checks how the expat and WUX function tables are bound, go stale and are looked up again.
 * Switching an IxoInitializer on and off moves a counter, after which tables found earlier are
 * stale. The WUX tests start unbound and stale, offer lookups that lack one procedure, and put the
 * program's own binding back at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "glue/IxoGlue.h"
#include "glue/WuxGlue.h"
#include "support/Expect.h"

namespace {

using Tarn::GetWUXGetAddressProc;
using Tarn::Test::internalErrorOf;

// The handler gets the counter through the user data, since a plain function pointer cannot
// capture. Names arrive with their namespace in front, as in urn:graph:node, and only those are
// counted. Text that does not parse gives -1.
int countElements(const std::string& xml) {
    const IxoInitializer ixo;
    int count = 0;
    ixo.expat().SetUserData(ixo.pParser(), &count);
    ixo.expat().SetStartElementHandler(ixo.pParser(), [](void* pCount, const char* name, const char**) {
        *static_cast<int*>(pCount) += std::string_view(name).starts_with("urn:graph:");
    });
    return ixo.expat().Parse(ixo.pParser(), xml.data(), xml.size(), true) == XML_STATUS_OK ? count : -1;
}

TEST(Ixo, ParsesThroughTheBoundTableAlsoAfterItWentStale) {
    std::string xml = "<graph xmlns='urn:graph'>";
    // 500 nodes and the root make the 501 elements expected below.
    for (int i = 0; i < 500; ++i) xml += "<node id='n" + std::to_string(i) + "'/>";

    const auto countBefore = GetWUXUnregisterCount();
    EXPECT_EQ(countElements(xml + "</graph>"), 501);
    EXPECT_NE(GetWUXUnregisterCount(), countBefore);
    EXPECT_FALSE(EnsureIXO8ExpatInterface());
    EXPECT_EQ(countElements(xml + "</graph>"), 501);
    EXPECT_EQ(countElements(xml), -1);

    const IxoInitializer ixo;
    EXPECT_EQ(internalErrorOf(ixo.expat().SetLimit), "expat has no such function");
}

/// Takes the test program's own binding away, and offers a registry that lacks one procedure.
class WuxBinding : public testing::Test {
protected:
    // Stale first, so that the next bind has to ask for the procedures anew and cannot use tables
    // found earlier.
    WuxBinding() {
        makeTablesStale();
        UnbindWUXInterfaces();
    }
    ~WuxBinding() override { BindWUXInterfaces(GetWUXGetAddressProc()); }

    static void makeTablesStale() { const IxoInitializer switchedOnAndOff; }

    static Wux::GetAddressProc without(std::string_view longName) {
        // Static because the lambda becomes a plain function pointer. A new call therefore also
        // changes the name for lookups handed out before.
        static std::string_view missing;
        missing = longName;
        return [](const char* interface, const char* shortName, const char* longName) {
            return longName == missing ? nullptr : GetWUXGetAddressProc()(interface, shortName, longName);
        };
    }
};

TEST_F(WuxBinding, AFailedBindFailsAgainOnTheRetry) {
    EXPECT_EQ(BindWUXInterfaces(nullptr), 0);
    // Lacking one of these makes the bind return 0, while lacking one of the two further down
    // makes it throw.
    for (const char* missing : {"WUXIsMultiThreaded", "WUXNewErrorProc", "WUXGetCStringProc"}) {
        EXPECT_EQ(BindWUXInterfaces(without(missing)), 0) << missing;
        EXPECT_EQ(internalErrorOf([&] { const ScopedWuxInitializer wux(without(missing)); }), "nResult != 0");
    }
    for (const char* missing : {"WUXGetInstanceProc", "WUXMemFreeProc"}) {
        try {
            BindWUXInterfaces(without(missing));
            ADD_FAILURE() << missing;
        } catch (const WUX_T_NMT::CWUXError& error) {
            EXPECT_STREQ(error.what(), "Missing Interface");
        }
    }
    EXPECT_EQ(BindWUXInterfaces(GetWUXGetAddressProc()), 1);
}

TEST_F(WuxBinding, AnObjectThatFailsToInitialiseUndoesThoseBeforeIt) {
    struct : WUX_T_NMT::LazyTerminate {
        bool initialize() override { throw std::bad_alloc(); }
    } failing;
    // Declared after the failing object, yet terminated once: the newer is initialised first and
    // undone when the older throws. The bind answers 0 and does not pass the exception on.
    struct : WUX_T_NMT::LazyTerminate {
        void terminate() override { ++nTerminations; }
        int nTerminations = 0;
    } newer;
    EXPECT_EQ(BindWUXInterfaces(GetWUXGetAddressProc()), 0);
    EXPECT_EQ(newer.nTerminations, 1);
}

TEST_F(WuxBinding, LooksTablesUpAgainOnlyWhenTheCounterHasMoved) {
    ASSERT_EQ(BindWUXInterfaces(GetWUXGetAddressProc()), 1);
    UnbindWUXInterfaces();
    // Succeeds although the lookup lacks a procedure, because the tables are still current and it
    // is not consulted.
    EXPECT_EQ(BindWUXInterfaces(without("WUXNewErrorProc")), 1);
    makeTablesStale();
    UnbindWUXInterfaces();
    EXPECT_EQ(BindWUXInterfaces(without("WUXNewErrorProc")), 0);
}

}  // namespace
