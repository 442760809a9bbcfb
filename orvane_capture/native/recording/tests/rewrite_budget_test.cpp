#include <gtest/gtest.h>

#include <orvane_capture/native/recording/rewrite_budget.h>

namespace orvane {
namespace {

struct BudgetCase {
  const char* name;
  double cost;    // processor seconds of a rewrite started at 100 s
  double asked;   // when the next one is asked for
  bool due;
};
void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.name; }

class RewriteBudgetPacing : public ::testing::TestWithParam<BudgetCase> {};

// With a share of 2 %, a rewrite that cost c waits 50 c from its start.
TEST_P(RewriteBudgetPacing, WaitsInProportionToTheLastCost) {
  const BudgetCase& c = GetParam();
  RewriteBudget budget(0.02);
  ASSERT_TRUE(budget.Due(100));
  budget.Spent(100, c.cost);
  EXPECT_EQ(budget.Due(c.asked), c.due);
}

INSTANTIATE_TEST_SUITE_P(
    Costs, RewriteBudgetPacing,
    ::testing::Values(BudgetCase{"CheapIsDueAtTheNextFragment", 0.004, 101, true},
                      BudgetCase{"CheapNotBeforeItsShare", 0.004, 100.1, false},
                      BudgetCase{"CostlyWaits", 0.4, 119, false},
                      BudgetCase{"CostlyDueOnceItsShareIsPaid", 0.4, 120, true},
                      BudgetCase{"ANegativeReadingCountsAsFree", -1, 100, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
