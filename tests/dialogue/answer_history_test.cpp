/*
 * Exercises the answer history, a doubly linked list reached through a cursor that may stand on
 * any of its nodes. One helper builds a list the way the dialogue does, the other reads it back
 * and checks the links in both directions. The tests then cover recording, appending, searching
 * and releasing, from inner nodes and from a null cursor too. Releasing takes the cursor's address
 * and leaves it null.
 */
#include "dialogue/answer_history.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// Records the answers as the dialogue does: each one is recorded when read,
// and every answer but the last (the accepted one) is followed by a new node.
AnswerNode* historyOf(const std::vector<int>& answers)
{
    // The list starts with a node, so n answers need n - 1 appended ones. For {2, 0}, 2 goes into
    // the first node, the appended node starts as a copy of 2, and 0 then overwrites it.
    AnswerNode* cursor = createHistory();
    for (std::size_t i = 0; i < answers.size(); ++i) {
        recordAnswer(&cursor, answers[i]);
        if (i + 1 < answers.size())
            cursor = appendAnswer(cursor, answers[i]);
    }
    // This is the last node, which the tests that append or rewind rely on.
    return cursor;
}

// The values from the first node on, checking on the way that every link
// forward is matched by the link back and that the ends are null.
std::vector<int> valuesOf(AnswerNode* cursor)
{
    std::vector<int> values;
    // The cursor must not be null, as the first node is read before the loop tests it.
    AnswerNode* node = firstAnswer(cursor);
    EXPECT_EQ(node->prev, nullptr);
    for (; node != nullptr; node = node->next) {
        values.push_back(node->value);
        if (node->next != nullptr) {
            EXPECT_EQ(node->next->prev, node);
        }
    }
    return values;
}

// The answers must not be empty, since the test reads the last of them.
struct HistoryCase {
    const char* name;
    std::vector<int> answers;
};

// GoogleTest finds this through the type's namespace and shows the case by name in its messages
// instead of dumping its bytes.
void PrintTo(const HistoryCase& historyCase, std::ostream* stream)
{
    *stream << historyCase.name;
}

class AnswerHistoryTest : public testing::TestWithParam<HistoryCase> {};

TEST_P(AnswerHistoryTest, HoldsOneNodePerAnswerInTheOrderTyped)
{
    AnswerNode* cursor = historyOf(GetParam().answers);
    EXPECT_EQ(valuesOf(cursor), GetParam().answers);
    EXPECT_EQ(lastAnswer(cursor)->value, GetParam().answers.back());
    releaseHistory(&cursor);
}

// The values include 0, -1 and the largest int, which must be kept like any other answer. The case
// names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Dialogues, AnswerHistoryTest,
    testing::Values(HistoryCase{"AcceptedAtOnce", {13}},
                    HistoryCase{"JokeQuestionAnsweredTwoThenZero", {2, 0}},
                    HistoryCase{"ThreeRejectionsThenAcceptance", {7, -1, 2147483647, 5}},
                    HistoryCase{"ZeroAcceptedAtOnce", {0}}),
    [](const testing::TestParamInfo<HistoryCase>& info) { return std::string(info.param.name); });

TEST(AnswerHistory, StartsAsOneNodeHoldingZero)
{
    AnswerNode* cursor = createHistory();
    // Stops the test here on null, as the next lines read through the pointer.
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->next, nullptr);
    EXPECT_EQ(cursor->prev, nullptr);
    EXPECT_EQ(cursor->value, 0);
    releaseHistory(&cursor);
}

TEST(AnswerHistory, AppendedNodeHoldsTheRejectedValueUntilTheNextAnswerIsRecorded)
{
    AnswerNode* first = createHistory();
    AnswerNode* cursor = first;
    recordAnswer(&cursor, 40);
    cursor = appendAnswer(cursor, 40);
    EXPECT_NE(cursor, first);
    EXPECT_EQ(cursor->value, 40);
    EXPECT_EQ(first->value, 40);

    // Recording from the first node still lands on the last one.
    AnswerNode* fromFirst = first;
    // The cursor is passed by address because recording also moves it to the node written.
    recordAnswer(&fromFirst, 31);
    EXPECT_EQ(fromFirst, cursor);
    EXPECT_EQ(cursor->value, 31);
    EXPECT_EQ(first->value, 40);
    releaseHistory(&cursor);
}

TEST(AnswerHistory, LineWithoutANumberIsAnEntryWithoutAValue)
{
    // 2, a line of letters, then 0.
    AnswerNode* cursor = createHistory();
    EXPECT_FALSE(cursor->hasValue);
    recordAnswer(&cursor, 2);
    cursor = appendAnswer(cursor, 2);
    // The node came with a copy of 2; the values expected below show that this resets it to 0.
    recordNoNumber(&cursor);
    cursor = appendAnswer(cursor, 0);
    recordAnswer(&cursor, 0);

    std::vector<bool> hasValue;
    for (AnswerNode* node = firstAnswer(cursor); node != nullptr; node = node->next)
        hasValue.push_back(node->hasValue);
    // Only this flag tells the line of letters from the typed 0, as both nodes hold the value 0.
    EXPECT_EQ(hasValue, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(valuesOf(cursor), (std::vector<int>{2, 0, 0}));
    releaseHistory(&cursor);
}

TEST(AnswerHistory, AppendingFromAnInnerNodeLinksAfterTheLast)
{
    AnswerNode* cursor = historyOf({1, 2, 3});
    // The node holding 2. Linking the new one directly after it would lose or misplace the 3.
    AnswerNode* inner = firstAnswer(cursor)->next;
    AnswerNode* added = appendAnswer(inner, 4);
    EXPECT_EQ(added->prev, cursor);
    EXPECT_EQ(cursor->next, added);
    EXPECT_EQ(valuesOf(added), (std::vector<int>{1, 2, 3, 4}));
    releaseHistory(&added);
}

TEST(AnswerHistory, FirstAndLastAreFoundFromEveryNode)
{
    AnswerNode* cursor = historyOf({10, 20, 30, 40});
    AnswerNode* first = firstAnswer(cursor);
    AnswerNode* last = lastAnswer(cursor);
    EXPECT_EQ(first->value, 10);
    EXPECT_EQ(last->value, 40);
    // Compares addresses, so that a different node with an equal value would not pass.
    for (AnswerNode* node = first; node != nullptr; node = node->next) {
        EXPECT_EQ(firstAnswer(node), first) << "from " << node->value;
        EXPECT_EQ(lastAnswer(node), last) << "from " << node->value;
    }
    releaseHistory(&cursor);
}

TEST(AnswerHistory, ReleasingFromAnyNodeLeavesTheCursorNull)
{
    for (int position = 0; position < 3; ++position) {
        // Each round builds a new list, the last one being released, and rewinds to its first node
        // before stepping to the position under test.
        AnswerNode* cursor = firstAnswer(historyOf({5, 6, 7}));
        for (int step = 0; step < position; ++step)
            cursor = cursor->next;
        releaseHistory(&cursor);
        EXPECT_EQ(cursor, nullptr) << "released from node " << position;
    }
}

TEST(AnswerHistory, NullCursorIsLeftAlone)
{
    AnswerNode* cursor = nullptr;
    recordAnswer(&cursor, 3);
    recordNoNumber(&cursor);
    // Appending to no list gives null and does not start a new one.
    EXPECT_EQ(appendAnswer(cursor, 3), nullptr);
    EXPECT_EQ(firstAnswer(cursor), nullptr);
    EXPECT_EQ(lastAnswer(cursor), nullptr);
    releaseHistory(&cursor);
    EXPECT_EQ(cursor, nullptr);
}

} // namespace
