#include <gtest/gtest.h>

#include "Library.h"
#include "platform/Siblings.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const Tarn::AutoSiblings siblings;
    const Tarn::DazedIdarodar::AutoInitializer library;
    return RUN_ALL_TESTS();
}
