/*
 * Keeps one question's answers in a doubly linked list whose cursor may rest on any node.
 * Recording and appending walk to the tail first, and release walks back from it, so callers need
 * not position the cursor.
 */
#include "dialogue/answer_history.h"

#include <new>

AnswerNode* createHistory()
{
    return new (std::nothrow) AnswerNode{};
}

namespace {

void recordLast(AnswerNode** cursor, int value, bool hasValue)
{
    if (*cursor == nullptr)
        return;
    *cursor = lastAnswer(*cursor);
    (*cursor)->value = value;
    (*cursor)->hasValue = hasValue;
}

} // namespace

void recordAnswer(AnswerNode** cursor, int value)
{
    recordLast(cursor, value, true);
}

void recordNoNumber(AnswerNode** cursor)
{
    recordLast(cursor, 0, false);
}

AnswerNode* appendAnswer(AnswerNode* cursor, int value)
{
    // Checked before allocating, so a null history leaves no node behind without an owner.
    if (cursor == nullptr)
        return nullptr;
    auto* node = new (std::nothrow) AnswerNode{};
    if (node == nullptr)
        return nullptr;
    // The new node's next is already null from its initialization, which makes it the tail that
    // later walks stop at.
    AnswerNode* last = lastAnswer(cursor);
    last->next = node;
    node->prev = last;
    node->value = value;
    node->hasValue = true;
    return node;
}

AnswerNode* firstAnswer(AnswerNode* cursor)
{
    while (cursor != nullptr && cursor->prev != nullptr)
        cursor = cursor->prev;
    return cursor;
}

AnswerNode* lastAnswer(AnswerNode* cursor)
{
    while (cursor != nullptr && cursor->next != nullptr)
        cursor = cursor->next;
    return cursor;
}

void releaseHistory(AnswerNode** cursor)
{
    AnswerNode* node = lastAnswer(*cursor);
    while (node != nullptr) {
        // Read before the delete, since the link goes with the node.
        AnswerNode* before = node->prev;
        delete node;
        node = before;
    }
    *cursor = nullptr;
}
