// One Qt application (offscreen) for every test of the layer.
#include <gtest/gtest.h>

#include <mfc/app.h>

namespace {
class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { mfc::ensureApplication(); }
};
[[maybe_unused]] ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new AppEnvironment);
}  // namespace
