// The test programs' main: every test starts on a machine in its start-up state, whatever ran
// before it, so that the tests pass in any order.
#include <gtest/gtest.h>

#include "machine/reset.h"

namespace {

class ResetBeforeEachTest : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& /*test*/) override { platform::ResetMachine(); }
  // Also after it: nothing keeps pointing at the test's backend once the test is gone.
  void OnTestEnd(const testing::TestInfo& /*test*/) override { platform::ResetMachine(); }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
  return RUN_ALL_TESTS();
}
