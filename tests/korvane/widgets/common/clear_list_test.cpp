/*
 * Checks that clear_list empties a vector or a deque, and calls close() on the items, last to
 * first, only when asked to. Rows append their ids to one shared vector, so the order of closing
 * can be compared.
 */
#include "korvane/widgets/common/clear_list.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace {

struct Row {
    int id;
    std::vector<int>* closed;
    void close() { closed->push_back(id); }
};

}  // namespace

TEST(ClearList, EmptiesFromTheLastAndClosesOnRequest) {
    std::vector<int> closed;
    std::vector<Row> rows = {{1, &closed}, {2, &closed}, {3, &closed}};
    korvane::clear_list(rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(closed.empty());

    std::deque<Row> more = {{1, &closed}, {2, &closed}, {3, &closed}};
    korvane::clear_list(more, true);
    EXPECT_TRUE(more.empty());
    EXPECT_EQ(closed, (std::vector<int>{3, 2, 1}));

    // Items held by pointer, as widget rows are.
    closed.clear();
    std::vector<std::unique_ptr<Row>> owned;
    owned.push_back(std::make_unique<Row>(Row{7, &closed}));
    // The null entry between 7 and 8 must be passed over, so closing leaves just 8, 7.
    owned.push_back(nullptr);
    owned.push_back(std::make_unique<Row>(Row{8, &closed}));
    korvane::clear_list(owned, true);
    EXPECT_TRUE(owned.empty());
    EXPECT_EQ(closed, (std::vector<int>{8, 7}));

    std::vector<int> plain = {1, 2};
    korvane::clear_list(plain, true);  // nothing to close
    EXPECT_TRUE(plain.empty());
}
