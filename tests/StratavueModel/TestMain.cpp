#include "tests/support/TestApplication.h"

#include <gtest/gtest.h>

namespace {

// The application object is made before any test: queued calls need its event loop.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { stratavue::test::ensureApplication(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace
